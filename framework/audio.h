// The audio module: the game's face of the audio device. Paths get the data scheme, loaded
// samples are wrapped in Sound objects, and channel and music calls go to `device`.
//
// The module's only state is `device`, installed by the application delegate at game start.
// Main thread only.
#pragma once

#include <memory>

#include "devices/gxtk_audio.h"
#include "host/vt_object.h"

class Sound : public Object {
 public:
  Sound() = default;
  explicit Sound(std::shared_ptr<gxtkSample> s) : sample(std::move(s)) {}
  std::shared_ptr<gxtkSample> sample;  // kept alive while the sound lives
};

namespace audiomod {
extern std::shared_ptr<gxtkAudio> device;  // none before game start
}

void audioInit();  // every global of the module to its initial value; registers the readers

int SetAudioDevice(std::shared_ptr<gxtkAudio> dev);
std::shared_ptr<Sound> LoadSound(const String& path);  // none when the file cannot be read
int PlaySound(const std::shared_ptr<Sound>& sound, int channel, int flags);
int StopChannel(int channel);
int PauseChannel(int channel);
int ResumeChannel(int channel);
int ChannelState(int channel);
int SetChannelVolume(int channel, float volume);
int SetChannelPan(int channel, float pan);  // radians
int SetChannelRate(int channel, float rate);
int PlayMusic(const String& path, int flags);  // 0, or -1 when the file could not be loaded
int StopMusic();
int PauseMusic();
int ResumeMusic();
int MusicState();
int SetMusicVolume(float volume);
