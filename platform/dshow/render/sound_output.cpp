#include "platform/dshow/render/sound_output.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"

#include <alsa/asoundlib.h>
#include <algorithm>
#include <mutex>
#include <cstdio>
#include <sys/stat.h>

namespace tavisk::dshow::render {

namespace {

// Room for the 100 ms the renderer keeps ahead of the clock, and a little
// over, so a write never waits on a device that keeps time.
constexpr unsigned kLatencyUs = 120000;
constexpr int kWaitMs = 10;

snd_pcm_t *pcmOf(void *P) { return static_cast<snd_pcm_t *>(P); }

// ALSA's own messages go to stderr by default; the renderer says in one
// line of its own what went wrong.
void quietLibrary(const char *, int, const char *, int, const char *, ...) {}

// The host's configuration, with the machine root's "asoundrc" read over
// it; null when the host's cannot be read.
snd_config_t *configuration() {
  snd_config_t *Host = nullptr;
  if (snd_config_update_ref(&Host) < 0 || !Host)
    return nullptr;
  snd_config_t *Mine = nullptr;
  const int Copied = snd_config_copy(&Mine, Host);
  snd_config_unref(Host);
  if (Copied < 0)
    return nullptr;
  const std::string Own = tavisk::kernel::machineRoot() + "/asoundrc";
  struct stat Info {};
  if (::stat(Own.c_str(), &Info) == 0) {
    snd_input_t *In = nullptr;
    if (snd_input_stdio_open(&In, Own.c_str(), "r") >= 0) {
      const int Loaded = snd_config_load(Mine, In);
      snd_input_close(In);
      if (Loaded < 0) {
        snd_config_delete(Mine);
        return nullptr;
      }
    }
  }
  return Mine;
}

} // namespace

// ALSA keeps the host's configuration, once read, in a cache of its own
// (and with it a reference of the library to itself) until it is told to
// let it go. This module, and the library with it, is unloaded with the
// last graph that played: the cache would outlive every device and be lost
// with the library. The last user of the library lets it go instead; the
// next open reads the configuration afresh.
class SoundOutput::LibraryUse {
public:
  LibraryUse() {
    std::lock_guard<std::mutex> Hold(lock());
    ++users();
  }
  ~LibraryUse() {
    std::lock_guard<std::mutex> Hold(lock());
    if (--users() == 0)
      snd_config_update_free_global();
  }
  LibraryUse(const LibraryUse &) = delete;
  LibraryUse &operator=(const LibraryUse &) = delete;

private:
  static std::mutex &lock() {
    static std::mutex Lock;
    return Lock;
  }
  static int &users() {
    static int Count = 0;
    return Count;
  }
};

SoundOutput::SoundOutput(void *Pcm, void *Config, unsigned Rate, std::unique_ptr<LibraryUse> Use)
    : Pcm(Pcm), Config(Config), Use(std::move(Use)), Rate(Rate) {}

std::unique_ptr<SoundOutput> SoundOutput::open(unsigned Rate, std::string &Why) {
  // The handler is this module's: it is put back before the module could
  // be unloaded under a library that stays.
  struct Quiet {
    Quiet() { snd_lib_error_set_handler(quietLibrary); }
    ~Quiet() { snd_lib_error_set_handler(nullptr); }
  } Hush;
  auto Use = std::make_unique<LibraryUse>();
  snd_config_t *Config = configuration();
  if (!Config) {
    Why = "the ALSA configuration cannot be read";
    return nullptr;
  }
  snd_pcm_t *Pcm = nullptr;
  int Result = snd_pcm_open_lconf(&Pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK, Config);
  if (Result < 0) {
    snd_config_delete(Config);
    Why = std::string("\"default\" does not open: ") + snd_strerror(Result);
    return nullptr;
  }
  Result = snd_pcm_set_params(Pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, Rate, 1, kLatencyUs);
  if (Result < 0) {
    snd_pcm_close(Pcm);
    snd_config_delete(Config);
    Why = "\"default\" refuses 16-bit stereo at " + std::to_string(Rate) + " Hz: " + snd_strerror(Result);
    return nullptr;
  }
  return std::unique_ptr<SoundOutput>(new SoundOutput(Pcm, Config, Rate, std::move(Use)));
}

SoundOutput::~SoundOutput() {
  snd_pcm_drop(pcmOf(Pcm));
  snd_pcm_close(pcmOf(Pcm));
  // The device's plug-ins may keep pointers into the configuration it was
  // opened from: it goes last.
  snd_config_delete(static_cast<snd_config_t *>(Config));
  Use.reset();
}

bool SoundOutput::recover(int Error) {
  // An underrun (the stream was late) or a suspended device starts again.
  return snd_pcm_recover(pcmOf(Pcm), Error, 1) >= 0;
}

bool SoundOutput::write(const int16_t *Data, size_t Frames, const std::atomic<bool> &Cancel) {
  while (Frames > 0 && !Cancel.load()) {
    const snd_pcm_sframes_t Done = snd_pcm_writei(pcmOf(Pcm), Data, snd_pcm_uframes_t(Frames));
    if (Done == -EAGAIN) {
      snd_pcm_wait(pcmOf(Pcm), kWaitMs);
      continue;
    }
    if (Done < 0) {
      if (!recover(int(Done)))
        return false;
      continue;
    }
    Data += size_t(Done) * 2;
    Frames -= size_t(Done);
    Written += Done;
  }
  snd_pcm_sframes_t Delay = 0;
  if (!Paces && snd_pcm_delay(pcmOf(Pcm), &Delay) >= 0 && Delay > 0)
    Paces = true;
  return true;
}

int64_t SoundOutput::played() {
  snd_pcm_sframes_t Delay = 0;
  if (snd_pcm_delay(pcmOf(Pcm), &Delay) < 0)
    return -1;
  return std::max<int64_t>(0, Written - Delay);
}

void SoundOutput::drain(const std::atomic<bool> &Cancel) {
  while (!Cancel.load()) {
    snd_pcm_sframes_t Delay = 0;
    if (snd_pcm_delay(pcmOf(Pcm), &Delay) < 0 || Delay <= 0)
      return;
    Sleep(kWaitMs);
  }
}

} // namespace tavisk::dshow::render
