// The credits roll: entries of five lines zooming in and out over rotating rings.
// Runs while KELO_OptCred is 2. Main thread only.
#pragma once

#include "host/vt_string.h"

constexpr int kCredLines = 1024;
extern String KELO_Cred[kCredLines];  // five lines per entry
extern int KELO_Creds;                // lines in use
extern int KELO_CredTickA;            // animation angle, degrees
extern int KELO_CredTickB;            // first line of the entry on show

// Appends one entry; entries that no longer fit are dropped.
void AddCredit(const String& line1, const String& line2, const String& line3,
               const String& line4, const String& line5);
// The framework's own thirteen entries.
void DefaultCredits();
// One tick of the credits screen.
void Credits();

void keloCreditsInit();
