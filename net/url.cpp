/*
 * Parses a URL by position: it bounds the authority and path at the first '?' or '#', then takes
 * scheme, user info, host, port and path from left to right, resetting every field to its default
 * first.
 */
#include "net/url.h"

Url* Url::New(const String& url, const String& scheme_, int port_) {
  defaultScheme = scheme_;
  defaultPort = port_;
  Set(url);
  return this;
}

void Url::Set(const String& url) {
  text = url;
  scheme = defaultScheme;
  username = password = domain = String();
  port = defaultPort;
  path = String("/");
  query = fragment = String();

  const int n = url.Length();
  int hash = url.Find(String("#"));
  int quest = url.Find(String("?"));
  if (hash >= 0 && quest > hash) quest = -1;  // a "?" inside the fragment is the fragment's
  int end = quest >= 0 ? quest : n;
  // Example: for "h/p#a?b" hash is 3 and quest 5, which follows the hash, so quest becomes -1 and
  // end becomes 3; the query stays empty and the fragment is "a?b".
  if (hash >= 0 && hash < end) end = hash;

  int s = 0;
  int sep = url.Find(String("://"));
  if (sep >= 0 && sep < end) {
    scheme = url.Slice(0, sep);
    s = sep + 3;
  }

  int at = url.Find(String("@"), s);
  if (at >= 0 && at < end) {
    int colon = url.Find(String(":"), s);
    if (colon >= 0 && colon < at) {
      username = url.Slice(s, colon);
      password = url.Slice(colon + 1, at);
    } else {
      username = url.Slice(s, at);
    }
    s = at + 1;
  }

  int c = url.Find(String(":"), s);
  int p = url.Find(String("/"), s);
  bool hasC = c >= 0 && c < end;
  bool hasP = p >= 0 && p < end;
  if (!hasC && !hasP) {
    domain = url.Slice(s, end);
  } else if (hasC && hasP && c < p) {
    domain = url.Slice(s, c);
    port = url.Slice(c + 1, p).ToInt();
    path = url.Slice(p, end);
  } else if (hasP) {
    domain = url.Slice(s, p);
    path = url.Slice(p, end);
  } else {
    domain = url.Slice(s, c);
    port = url.Slice(c + 1, end).ToInt();
  }

  if (quest >= 0) query = url.Slice(quest + 1, hash >= 0 ? hash : n);
  if (hash >= 0) fragment = url.Slice(hash + 1);
}

String Url::FullPath() const {
  String out = path;
  if (!query.Empty()) out += String("?") + query;
  if (!fragment.Empty()) out += String("#") + fragment;
  return out;
}
