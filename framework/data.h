// The `data` module: where the game's data files are found. The lowest unit of the
// application framework; graphics and audio load through it, the app module sits above.
#pragma once

#include "host/vt_string.h"

// A relative path gets the data scheme: "common/x.png" becomes "vantix://data/common/x.png".
// Paths starting with "./" or "/", and any path with a scheme, come back unchanged.
String FixDataPath(const String& path);
