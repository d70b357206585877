// Url: splits a URL text into scheme, user, password, host, port, path, query, fragment.
//
// Nothing is decoded, validated or changed in case. Main thread.
#pragma once

#include "host/vt_object.h"
#include "host/vt_string.h"

class Url : public Object {
 public:
  Url() = default;
  Url(const String& url, const String& defaultScheme, int defaultPort) {
    New(url, defaultScheme, defaultPort);
  }
  Url* New(const String& url, const String& defaultScheme, int defaultPort);
  void Set(const String& url);
  // path, then "?query" and "#fragment" when they are not empty.
  String FullPath() const;
  String Domain() const { return domain; }
  int Port() const { return port; }

  String defaultScheme;
  int defaultPort = 0;
  String text;
  String scheme;
  String username, password;
  String domain;
  int port = 0;
  String path;
  String query;
  String fragment;
};
