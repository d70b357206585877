/*
 * Gives relative game paths the data scheme and leaves rooted, dot-relative and scheme-bearing
 * paths unchanged.
 */
#include "framework/data.h"

String FixDataPath(const String& path) {
  int colon = path.Find(":");
  if (path.Contains(":/") && colon >= 0 && path.Find("/") == colon + 1) return path;
  if (path.StartsWith("./") || path.StartsWith("/")) return path;
  return String("vantix://data/") + path;
}
