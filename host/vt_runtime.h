// Console output and the runtime-error path.
//
// vtPrint reuses one byte buffer and is for the main thread only; so is vtError.
// A runtime error prints "Vantix Runtime Error : <text>", the stack trace line, then runs
// the debug-stop line protocol on the standard streams; with no debugger attached
// (standard input closed or empty) the process ends with status -1 (255).
#pragma once

#include "host/vt_object.h"
#include "host/vt_string.h"

extern const char* const kVtErrorBanner;  // "Vantix Runtime Error : "

void vtPrint(const String& text);
void vtDebugLog(const String& text);
[[noreturn]] void vtError(const String& message);
int vtDebugStop();

// The text describing the current debug location; nothing in the game sets it.
void vtSetDebugLocation(const String& where);
String vtStackTrace();

// Installs the handler for SIGSEGV, SIGILL and SIGFPE.
void vtInstallSignalHandlers();
// The report for a signal, as the handler runs it; exposed for tests.
[[noreturn]] void vtSignalError(int signal);
const char* vtSignalText(int signal);

// Object inspection for the debug stop's "@" lines: finds an object by the name the
// debugger gives (nothing registers names here, so every lookup fails).
using VtObjectLookup = const Object* (*)(const String& name);
void vtSetObjectLookup(VtObjectLookup lookup);

// Ends the process now: flushes the standard streams and exits without running
// destructors (a GL or AL device may still be live under the caller).
[[noreturn]] void vtExit(int status);
