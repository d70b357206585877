// Writes a few small valid inputs into <dir>/<target>/ to start each fuzz target from.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/ogg_decode_fixture.h"
#include "stb_image_write.h"

namespace {

// Creates the target's folder first, so no seed folder needs to exist beforehand; an existing seed
// of the same name is overwritten.
void Put(const std::filesystem::path& dir, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

// U16 appends v low byte first: 0x1234 gives bytes 0x34 then 0x12. U32 appends its low half, then
// its high half.
void U16(std::string& s, unsigned v) { s += char(v & 255), s += char(v >> 8 & 255); }
void U32(std::string& s, unsigned v) { U16(s, v & 0xffff), U16(s, v >> 16); }

// Builds a 22050 Hz PCM RIFF file with a 16-byte fmt chunk. Wav(2, 16, 40) has 160 data bytes, a
// byte rate of 88200, a block align of 4, and a RIFF size of 4 + 24 + 168 = 196.
std::string Wav(int channels, int bits, int frames) {
  std::string data;
  for (int i = 0; i < frames * channels; ++i) {
    bits == 8 ? void(data += char(128 + i % 50)) : U16(data, unsigned(i * 300));
  }
  std::string fmt;
  U16(fmt, 1), U16(fmt, unsigned(channels)), U32(fmt, 22050);
  U32(fmt, unsigned(22050 * channels * bits / 8)), U16(fmt, unsigned(channels * bits / 8));
  U16(fmt, unsigned(bits));
  std::string chunks = "fmt ";
  U32(chunks, unsigned(fmt.size()));
  chunks += fmt + "data";
  U32(chunks, unsigned(data.size()));
  chunks += data;
  std::string riff = "RIFF";
  U32(riff, unsigned(4 + chunks.size()));
  return riff + "WAVE" + chunks;
}

// Matches the stb writers' callback; each encoded piece is appended to the std::string passed as
// context.
void Append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <corpus folder>\n");
    return 2;
  }
  std::filesystem::path root = argv[1];
  Put(root / "wav_reader_fuzz", "mono8.wav", Wav(1, 8, 40));
  Put(root / "wav_reader_fuzz", "stereo16.wav", Wav(2, 16, 40));
  // Gives each channel a sine whose frequency rises with the channel index.
  auto tone = [](int ch, long i) { return 0.3f * std::sin(float(i) * 0.05f * float(ch + 1)); };
  Put(root / "ogg_reader_fuzz", "mono.ogg", EncodeOggVorbis(1, 22050, 2000, tone));
  Put(root / "ogg_reader_fuzz", "stereo.ogg", EncodeOggVorbis(2, 44100, 3000, tone));
  // One 4×4 RGBA buffer of 64 bytes (0, 4, …, 252). The TGA reads its first 48 bytes as RGB and
  // the BMP its first 16 as grey; the PNG stride is 4 pixels × 4 bytes.
  unsigned char px[4 * 4 * 4];
  for (int i = 0; i < 64; ++i) px[i] = (unsigned char)(i * 4);
  std::string png, tga, bmp;
  stbi_write_png_to_func(Append, &png, 4, 4, 4, px, 16);
  stbi_write_tga_to_func(Append, &tga, 4, 4, 3, px);
  stbi_write_bmp_to_func(Append, &bmp, 4, 4, 1, px);
  Put(root / "image_load_fuzz", "rgba.png", png);
  Put(root / "image_load_fuzz", "rgb.tga", tga);
  Put(root / "image_load_fuzz", "grey.bmp", bmp);
  Put(root / "text_decode_fuzz", "mixed.txt", "caf\xC3\xA9 \xE2\x82\xAC \xFF\xFE plain");
  // The explicit length 6 keeps the embedded zero bytes, which a plain string literal would end
  // at.
  Put(root / "text_decode_fuzz", "utf16.txt", std::string("\xFF\xFE" "a\0b\0", 6));
  Put(root / "url_parse_fuzz", "full.txt", "http://u:p@host.example:8080/a/b?q=1#frag");
  Put(root / "url_parse_fuzz", "host.txt", "host.example");
  // The answer target takes its piece sizes from the end of the input.
  Put(root / "http_answer_fuzz", "ok.txt",
      "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nX-A: 1\r\n\r\nhello\xff\xff\xff\xff");
  // A lower-case version, bare LF line ends and no Content-Length.
  Put(root / "http_answer_fuzz", "split.txt", "http/1.1 404 Not Found\n\nno\x05\x05\x05\x05");
  // The score service's request heads: the game's, and keep-alive ones with a body.
  Put(root / "scores_http_fuzz", "game.txt",
      "GET //Scores.php?Game=0617&Score=abc*!J!*def HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
  Put(root / "scores_http_fuzz", "post.txt",
      "\r\nPOST /replays HTTP/1.1\r\nHost: s\r\nConnection: keep-alive, close\r\n"
      "Expect: 100-continue\r\nContent-Length: 3\r\n\r\nabc");
  return 0;
}
