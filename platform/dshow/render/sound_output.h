// Sound output through ALSA's "default" PCM (which reaches PulseAudio or
// PipeWire where they run): interleaved 16-bit stereo at the stream's rate
// with room for about 120 ms of sound (the renderer keeps 30 to 100 ms in it).
//
// The device is opened from the host's ALSA configuration, with the
// machine root's "asoundrc" laid over it when there is one, so a machine
// root (a test's, say) can send the sound to a file or nowhere without
// touching the host's set-up.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tavisk::dshow::render {

class SoundOutput {
public:
  // The device, or null (with Why filled) when there is none or it refuses
  // the format.
  static std::unique_ptr<SoundOutput> open(unsigned Rate, std::string &Why);
  ~SoundOutput();
  SoundOutput(const SoundOutput &) = delete;
  SoundOutput &operator=(const SoundOutput &) = delete;

  // Writes Frames stereo frames, waiting while the device's buffer is full
  // until Cancel is set. False when the device failed for good.
  bool write(const int16_t *Data, size_t Frames, const std::atomic<bool> &Cancel);
  // Frames the device has played since it was opened; -1 when it cannot
  // tell.
  int64_t played();
  // True once the device has shown it plays in real time (it holds written
  // sound in a buffer before playing it); a sink that takes everything at
  // once never does, and its position says nothing about time.
  bool paces() const { return Paces; }
  // Lets what was written play out, waiting until Cancel is set at most.
  void drain(const std::atomic<bool> &Cancel);
  unsigned rate() const { return Rate; }
  // Frames written since the device was opened.
  int64_t written() const { return Written; }

private:
  class LibraryUse;
  SoundOutput(void *Pcm, void *Config, unsigned Rate, std::unique_ptr<LibraryUse> Use);
  bool recover(int Error);

  void *Pcm;    // snd_pcm_t and snd_config_t, kept out of the header
  void *Config;
  std::unique_ptr<LibraryUse> Use; // lets ALSA's cache go with the last device
  unsigned Rate;
  int64_t Written = 0;
  bool Paces = false;
};

} // namespace tavisk::dshow::render
