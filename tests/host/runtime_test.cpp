/*
 * Checks the runtime's printing, error reports and signal handling, running each case in a child
 * process through RunInChild and comparing its exit status and captured standard output and error.
 * Runtime errors end with status 255 unless the debug-stop protocol, fed through the child's
 * standard input, gets a quit command. Inspection lines starting with "@" use the lookup set by
 * vtSetObjectLookup to find named objects.
 */
#include "host/vt_runtime.h"

#include <gtest/gtest.h>

#include <csignal>

#include "support/test_support.h"

// Each call ends its text with a newline, and the é comes out as its two UTF-8 bytes.
TEST(RuntimeTest, PrintWritesUtf8Lines) {
  auto r = RunInChild([] {
    vtPrint(String::FromUtf8("caf\xC3\xA9"));
    vtDebugLog("second");
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "caf\xC3\xA9\nsecond\n");
}

// An empty message ends with status 0 and nothing on either stream.
TEST(RuntimeTest, EmptyErrorQuitsSilently) {
  auto r = RunInChild([] { vtError(String()); });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST(RuntimeTest, ErrorWithoutDebuggerExits255) {
  // Characters are cut to their low 8 bits (U+0100 becomes U+0000).
  EXPECT_VT_ERROR(vtError(String::FromUtf8("Bad \xC4\x80 thing")),
                  std::string("Bad \0 thing", 11));
}

// The debug-stop line protocol, driven through standard input.
TEST(RuntimeTest, DebugStopProtocol) {
  struct Case {
    const char* input;
    int status;
    int banners;           // how often the report was printed
    const char* outTail;   // what standard output ends with
  } cases[] = {
      {"", 255, 1, "\n\n"},
      {"?\nq\n", 0, 1, "\n\n"},              // ignored line, then quit
      {"e\nr\n", 255, 3, "\n\n"},            // each return repeats the report
      {"zap\n", 255, 1, "????? zap ?????"},  // unknown command
      {"q", 255, 1, "\n\n"},                 // no newline: no command
  };
  // Each case gets a fresh child, with the case's text as its standard input.
  for (const auto& c : cases) {
    auto r = RunInChild([] { vtError("oops"); }, c.input);
    EXPECT_EQ(r.status, c.status) << c.input;
    // Counts the report line by searching again from one past each hit; for "e\nr\n" that gives 3,
    // the first report plus one per line.
    size_t banners = 0;
    for (size_t at = r.out.find("Vantix Runtime Error : oops\n"); at != std::string::npos;
         at = r.out.find("Vantix Runtime Error : oops\n", at + 1))
      ++banners;
    EXPECT_EQ(int(banners), c.banners) << c.input;
    EXPECT_TRUE(r.out.ends_with(c.outTail)) << c.input << ": " << r.out;
  }
}

TEST(RuntimeTest, InspectionLineWritesObjectDebugText) {
  auto r = RunInChild(
      [] {
        // Static, so the captureless lookup can return its address and it outlives the lambda.
        static Object named;
        vtSetObjectLookup([](const String& name) -> const Object* {
          return name == "thing" ? &named : nullptr;
        });
        vtError("inspect");
      },
      "@thing\n@nothing\nq\n");
  EXPECT_EQ(r.status, 0);
  // Both inspection lines write to standard error, and the q that follows still ends with status
  // 0.
  EXPECT_EQ(r.err, "{{~~~~}}\n\n+Object\n\n\n");
}

TEST(RuntimeTest, SignalsBecomeRuntimeErrors) {
  struct Case {
    int sig;
    const char* text;
  } cases[] = {{SIGSEGV, "Memory access violation"},
               {SIGILL, "Illegal instruction"},
               {SIGFPE, "Floating point exception"}};
  for (const auto& c : cases) {
    // The handlers are installed inside each child, so raising the signal there turns it into a
    // runtime error with the case's text.
    EXPECT_VT_ERROR(
        {
          vtInstallSignalHandlers();
          std::raise(c.sig);
        },
        c.text);
  }
  // Any signal other than these three maps to this text.
  EXPECT_STREQ(vtSignalText(SIGTERM), "Unknown signal");
}
