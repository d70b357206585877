// Makes Ogg Vorbis files in memory with libvorbisenc, for the decode benchmark and the
// reader tests: the exact frame count and the signal are known to the caller.
// Header-only; link vorbisenc, vorbis and ogg.
#pragma once

#include <cmath>
#include <functional>
#include <string>

#include <vorbis/vorbisenc.h>

// `signal(channel, frame)` gives each sample in -1..1. Empty on an encoder failure.
inline std::string EncodeOggVorbis(int channels, int hertz, long frames,
                                   const std::function<float(int, long)>& signal,
                                   float quality = 0.4f) {
  std::string out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, hertz, quality) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1234);
  ogg_page og;
  ogg_packet op;
  auto emit = [&](const ogg_page& page) {
    out.append(reinterpret_cast<const char*>(page.header), size_t(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), size_t(page.body_len));
  };

  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  while (ogg_stream_flush(&os, &og) != 0) emit(og);  // audio starts on a page of its own

  const long chunk = 4096;
  long done = 0;
  bool eos = false;
  while (!eos) {
    long n = frames - done < chunk ? frames - done : chunk;
    if (n > 0) {
      float** buf = vorbis_analysis_buffer(&vd, int(n));
      for (int c = 0; c < channels; ++c) {
        for (long i = 0; i < n; ++i) buf[c][i] = signal(c, done + i);
      }
      vorbis_analysis_wrote(&vd, int(n));
      done += n;
    } else {
      vorbis_analysis_wrote(&vd, 0);  // end of stream
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og) != 0) {
          emit(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

// A two-voice tune with a little noise, so the encoder has real work: a 3-minute stereo
// 44.1 kHz file of it is the benchmark's music.
inline float TuneSample(int channel, long frame, int hertz) {
  double t = double(frame) / hertz;
  double melody = std::sin(2 * M_PI * (220.0 + 110.0 * (long(t * 4) % 5)) * t);
  double bass = std::sin(2 * M_PI * (55.0 + 27.5 * (long(t) % 3)) * t);
  unsigned noise = unsigned(frame) * 1103515245u + 12345u * unsigned(channel + 1);
  double hiss = (double((noise >> 8) & 0xffff) / 32768.0 - 1.0) * 0.05;
  return float(0.35 * (channel ? bass : melody) + 0.2 * (channel ? melody : bass) + hiss);
}
