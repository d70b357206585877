#include "net/url.h"

#include <gtest/gtest.h>

namespace {

TEST(Url, SplitsIntoItsParts) {
  struct Case {
    const char* url;
    const char *scheme, *user, *password, *domain;
    int port;
    const char *path, *query, *fragment, *fullPath;
  } cases[] = {
      {"https://example.com:8080/a/b.php?x=1&y=2#top", "https", "", "", "example.com", 8080,
       "/a/b.php", "x=1&y=2", "top", "/a/b.php?x=1&y=2#top"},
      {"example.com", "http", "", "", "example.com", 80, "/", "", "", "/"},
      {"ftp://ann:secret@files.test/pub", "ftp", "ann", "secret", "files.test", 80, "/pub", "",
       "", "/pub"},
      {"bob@host/p", "http", "bob", "", "host", 80, "/p", "", "", "/p"},
      // A "?" after the "#" belongs to the fragment.
      {"host/p#frag?notquery", "http", "", "", "host", 80, "/p", "", "frag?notquery",
       "/p#frag?notquery"},
      {"host:81", "http", "", "", "host", 81, "/", "", "", "/"},
      {"host:/p", "http", "", "", "host", 0, "/p", "", "", "/p"},  // empty port reads as 0
      {"host/a:b", "http", "", "", "host", 80, "/a:b", "", "", "/a:b"},  // ":" after the "/"
      // Separators past the end of the address part do not count.
      {"host?u=a@b:c/d://e", "http", "", "", "host", 80, "/", "u=a@b:c/d://e", "",
       "/?u=a@b:c/d://e"},
      {"HOST/Path?Q#F", "http", "", "", "HOST", 80, "/Path", "Q", "F", "/Path?Q#F"},
  };
  for (const Case& c : cases) {
    Url u(String(c.url), String("http"), 80);
    SCOPED_TRACE(c.url);
    EXPECT_EQ(u.text, String(c.url));
    EXPECT_EQ(u.scheme, String(c.scheme));
    EXPECT_EQ(u.username, String(c.user));
    EXPECT_EQ(u.password, String(c.password));
    EXPECT_EQ(u.Domain(), String(c.domain));
    EXPECT_EQ(u.Port(), c.port);
    EXPECT_EQ(u.path, String(c.path));
    EXPECT_EQ(u.query, String(c.query));
    EXPECT_EQ(u.fragment, String(c.fragment));
    EXPECT_EQ(u.FullPath(), String(c.fullPath));
  }
}

TEST(Url, SetStartsAfreshFromTheDefaults) {
  Url u(String("https://a:b@x:9/p?q#f"), String("http"), 80);
  u.Set(String("y"));
  EXPECT_EQ(u.scheme, String("http"));
  EXPECT_EQ(u.username, String());
  EXPECT_EQ(u.password, String());
  EXPECT_EQ(u.Port(), 80);
  EXPECT_EQ(u.FullPath(), String("/"));
}

}  // namespace
