/*
 * Keeps replay files in kReplayDir and reads them back. ReplayKeep shifts the last-N files down by
 * renaming and writes the new one as last-1. It then reads back the header of the difficulty's
 * best file through ReplayReadFile and ReplayDecode, and overwrites that file when the new score
 * is higher or no readable best exists. Every write goes through WriteAtomic's temporary file and
 * rename. ReplayBestKept checks best-1 to best-3 in the same way.
 */
#include "game/replay_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "game/replay.h"

namespace {

std::string Path(const std::string& name) { return std::string(kReplayDir) + "/" + name; }
std::string BestName(int difficulty) { return "best-" + std::to_string(difficulty) + ".hwr"; }
std::string LastName(int i) { return "last-" + std::to_string(i) + ".hwr"; }

// Each step runs even after an earlier one failed, so the file is always closed. fsync puts the
// data on disk before the rename replaces the old file. On any failure the temporary is removed
// and the old file stays as it was.
bool WriteAtomic(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string tmp = path + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fflush(f) == 0 && ok;
  ok = fsync(fileno(f)) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

// The header of a kept file, when it reads back whole.
bool KeptHeader(const std::string& path, ReplayHeader& h) {
  std::vector<uint8_t> bytes;
  std::string error;
  Replay r;
  if (!ReplayReadFile(path, bytes, error) || !ReplayDecode(bytes.data(), bytes.size(), r, error))
    return false;
  h = r.header;
  return true;
}

}  // namespace

bool ReplayReadFile(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot be opened";
    return false;
  }
  // The buffer is one byte over the limit, so a larger file comes back with kReplayMaxBytes + 1
  // bytes and ReplayDecode can tell it is too big. A short read at end of file is not an error.
  out.resize(kReplayMaxBytes + 1);
  size_t n = std::fread(out.data(), 1, out.size(), f);
  bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) {
    error = "cannot be read";
    return false;
  }
  out.resize(n);
  return true;
}

bool ReplayKeep(const std::vector<uint8_t>& bytes, const ReplayHeader& header) {
  if (bytes.empty() || bytes.size() > kReplayMaxBytes) return false;
  mkdir(kReplayDir, 0755);  // a failure shows in the writes, which fail quietly
  // Newest first: each older file moves one place down and the fifth drops out.
  for (int i = kReplayLastKept - 1; i >= 1; --i)
    std::rename(Path(LastName(i)).c_str(), Path(LastName(i + 1)).c_str());
  WriteAtomic(Path(LastName(1)), bytes);

  ReplayHeader best;
  const std::string bestPath = Path(BestName(header.difficulty));
  // A missing or unreadable best counts as none, and an equal score keeps the older file.
  if (KeptHeader(bestPath, best) && header.score <= best.score) return false;
  WriteAtomic(bestPath, bytes);
  return true;
}

std::string ReplayBestKept() {
  std::string found;
  int top = -1;
  // top starts at -1 so a score of 0 still counts. On equal scores the lower difficulty, found
  // first, is kept.
  for (int d = 1; d <= 3; ++d) {
    ReplayHeader h;
    std::string path = Path(BestName(d));
    if (KeptHeader(path, h) && h.score > top) {
      top = h.score;
      found = path;
    }
  }
  return found;
}
