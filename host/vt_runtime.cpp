/*
 * Writes console text as UTF-8 and drives the runtime-error report. vtError and the signal handler
 * both end in RuntimeErrorReport, which prints the banner and the debug location and then hands
 * control to vtDebugStop's line protocol on the standard streams. The report loops, so a debugger
 * reply that resumes only prints the report again. The debug location and the object lookup are
 * module globals that their setters fill and the report reads.
 */
#include "host/vt_runtime.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

const char* const kVtErrorBanner = "Vantix Runtime Error : ";

static std::string g_printBuffer;  // reused across vtPrint calls
static String g_debugLocation;
static VtObjectLookup g_objectLookup = nullptr;

void vtExit(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Only the low byte is kept, so -1 ends the process with status 255. _Exit skips destructors and
  // does not flush, which is why both streams are flushed first.
  std::_Exit(status & 0xFF);
}

void vtPrint(const String& text) {
  g_printBuffer.clear();
  vtAppendUtf8(g_printBuffer, text.Data(), text.Length());
  g_printBuffer.push_back('\n');
  std::fwrite(g_printBuffer.data(), 1, g_printBuffer.size(), stdout);
  std::fflush(stdout);
}

void vtDebugLog(const String& text) { vtPrint(text); }

void vtSetDebugLocation(const String& where) { g_debugLocation = where; }

String vtStackTrace() {
  if (g_debugLocation.Empty()) return String();
  return g_debugLocation + "\n";
}

void vtSetObjectLookup(VtObjectLookup lookup) { g_objectLookup = lookup; }

// Prints the location between {{~~ and ~~}} on stderr, then reads one whole line at a time. A '?'
// line reads again and '@name' prints the found object's debug text, or an empty line if there is
// none. e, l, r and s return 0 and q exits with 0. End of input, a line longer than the buffer, or
// any other first character exits with -1.
int vtDebugStop() {
  std::string where = g_debugLocation.ToUtf8();
  std::fprintf(stderr, "{{~~%s~~}}\n\n", where.c_str());
  std::fflush(stderr);
  char line[256];
  for (;;) {
    if (!std::fgets(line, sizeof line, stdin)) vtExit(-1);
    size_t len = std::strlen(line);
    if (len == 0 || line[len - 1] != '\n') vtExit(-1);
    switch (line[0]) {
      case '?':
        continue;
      case '@': {
        line[len - 1] = 0;
        // The trailing newline is cut first, so the name is the text after '@'.
        const Object* obj = g_objectLookup ? g_objectLookup(String(line + 1)) : nullptr;
        std::string text = obj ? obj->debug().ToUtf8() : std::string();
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
        continue;
      }
      case 'e':
      case 'l':
      case 'r':
      case 's':
        return 0;
      case 'q':
        vtExit(0);
      default:
        line[len - 1] = 0;
        std::fprintf(stdout, "????? %s ?????", line);
        std::fflush(stdout);
        vtExit(-1);
    }
  }
}

[[noreturn]] static void RuntimeErrorReport(const String& text) {
  for (;;) {
    vtPrint(String(kVtErrorBanner) + text);
    vtPrint(vtStackTrace());
    vtDebugStop();
  }
}

void vtError(const String& message) {
  // An empty message ends the process quietly with status 0 and prints no report.
  if (message.Empty()) vtExit(0);
  // The report shows each character's low 8 bits.
  std::u16string narrowed;
  for (char16_t c : message) narrowed.push_back(char16_t(c & 0xFF));
  RuntimeErrorReport(String(std::u16string_view(narrowed)));
}

const char* vtSignalText(int sig) {
  switch (sig) {
    case SIGILL: return "Illegal instruction";
    case SIGFPE: return "Floating point exception";
    case SIGSEGV: return "Memory access violation";
    default: return "Unknown signal";
  }
}

void vtSignalError(int sig) { RuntimeErrorReport(String(vtSignalText(sig))); }

static void SignalHandler(int sig) { vtSignalError(sig); }

void vtInstallSignalHandlers() {
  std::signal(SIGSEGV, SignalHandler);
  std::signal(SIGILL, SignalHandler);
  std::signal(SIGFPE, SignalHandler);
}
