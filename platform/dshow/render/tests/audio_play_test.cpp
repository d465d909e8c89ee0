// The audio renderer plays through ALSA: the machine root's asoundrc sends
// "default" into a file, which holds what a sound card would have played.
#include "block_source.h"
#include "graph_fixture.h"

#include "platform/dshow/render/audio_clock.h"
#include "platform/dshow/render_interfaces.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <iterator>

namespace tavisk::dshow::test {
namespace {

constexpr LONG kBlocks = 12;
constexpr int kRate = 48000;
constexpr int kBlockFrames = 1600; // one frame time at 48 kHz
constexpr double kLeftTone = 1000, kRightTone = 1500;

// The share of Frequency in Samples' power (Goertzel).
double toneShare(const std::vector<double> &Samples, double Frequency) {
  const double Coefficient = 2 * std::cos(2 * M_PI * Frequency / kRate);
  double S1 = 0, S2 = 0, Energy = 0;
  for (double X : Samples) {
    const double S0 = X + Coefficient * S1 - S2;
    S2 = S1;
    S1 = S0;
    Energy += X * X;
  }
  const double Power = S1 * S1 + S2 * S2 - Coefficient * S1 * S2;
  return Energy > 0 ? 2 * Power / (Energy * double(Samples.size())) : 0;
}

double rms(const std::vector<double> &Samples) {
  double Sum = 0;
  for (double X : Samples)
    Sum += X * X;
  return Samples.empty() ? 0 : std::sqrt(Sum / double(Samples.size()));
}

CMediaType pcmType(WORD Channels, WORD Bits) {
  CMediaType Pcm(&MEDIATYPE_Audio);
  Pcm.SetSubtype(&MEDIASUBTYPE_PCM);
  Pcm.SetFormatType(&FORMAT_WaveFormatEx);
  auto *Wave = reinterpret_cast<WAVEFORMATEX *>(Pcm.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  const WORD Align = WORD(Channels * Bits / 8);
  *Wave = WAVEFORMATEX{WAVE_FORMAT_PCM, Channels, kRate, DWORD(kRate) * Align, Align, Bits, 0};
  Pcm.SetSampleSize(ULONG(kBlockFrames) * Align);
  return Pcm;
}

// Tones of 1000 Hz left and 1500 Hz right (8 bits: the left one on the one
// channel), a third of full scale.
void fillTones(const CMediaType &Type, LONG Block, BYTE *Data) {
  const auto *Wave = reinterpret_cast<const WAVEFORMATEX *>(Type.Format());
  for (int F = 0; F < kBlockFrames; ++F) {
    const double T = double(Block * kBlockFrames + F) / kRate;
    const double L = std::sin(2 * M_PI * kLeftTone * T) / 3, R = std::sin(2 * M_PI * kRightTone * T) / 3;
    if (Wave->wBitsPerSample == 8) {
      Data[F] = BYTE(std::lround(128 + 127 * L));
      continue;
    }
    const int16_t Pair[2] = {int16_t(std::lround(32767 * L)), int16_t(std::lround(32767 * R))};
    std::memcpy(Data + size_t(F) * Wave->nBlockAlign, Pair, Wave->nBlockAlign);
  }
}

class AudioPlayTest : public GraphTest {
protected:
  void SetUp() override {
    GraphTest::SetUp();
    ASSERT_EQ(registerModule(std::string(TAVISK_BIN_DIR) + "/dshowrender.so"), S_OK);
    Played = tavisk::kernel::machineRoot() + "/played.raw";
  }
  void TearDown() override {
    tavisk::kernel::clearTestMonotonicClock();
    GraphTest::TearDown();
  }
  void asoundrc(const std::string &Text) { std::ofstream(tavisk::kernel::machineRoot() + "/asoundrc") << Text; }
  void toFile() {
    asoundrc("pcm.!default { type file slave.pcm \"null\" file \"" + Played + "\" format \"raw\" }\n");
  }
  // The renderer fed Blocks of Type; its IBasicAudio.
  IBasicAudio *renderTones(const CMediaType &Type) {
    IBaseFilter *Renderer = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void **>(&Renderer)),
              S_OK);
    if (!Renderer)
      return nullptr;
    add(Renderer, "Audio Renderer");
    IBaseFilter *Source =
        add(asFilter(new BlockSource(Type, kBlocks, [Type](LONG B, BYTE *D) { fillTones(Type, B, D); })), "Source");
    IPin *Out = pinOf(Source, PINDIR_OUTPUT), *In = pinOf(Renderer, PINDIR_INPUT);
    EXPECT_EQ(Graph->ConnectDirect(Out, In, nullptr), S_OK);
    Out->Release();
    In->Release();
    IBasicAudio *Audio = nullptr;
    EXPECT_EQ(Renderer->QueryInterface(IID_IBasicAudio, reinterpret_cast<void **>(&Audio)), S_OK);
    return Audio;
  }
  void runToEnd() {
    ASSERT_EQ(Control->Run(), S_OK);
    LONG Code = 0;
    ASSERT_EQ(Events->WaitForCompletion(30000, &Code), S_OK);
    EXPECT_EQ(Code, EC_COMPLETE);
    ASSERT_EQ(Control->Stop(), S_OK); // the device closes: the file is whole
  }
  // The file's samples, left and right.
  void readPlayed(std::vector<double> &Left, std::vector<double> &Right) {
    std::ifstream In(Played, std::ios::binary);
    std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    for (size_t At = 0; At + 4 <= Bytes.size(); At += 4) {
      int16_t Pair[2];
      std::memcpy(Pair, &Bytes[At], 4);
      Left.push_back(Pair[0]);
      Right.push_back(Pair[1]);
    }
  }

  std::string Played;
};

struct Setting {
  const char *Name;
  WORD Channels, Bits;
  LONG Volume, Balance;
  double LeftLevel, RightLevel; // RMS relative to the source's left tone; 0: silent
  double RightTone;             // the tone heard on the right
};

TEST_F(AudioPlayTest, PlaysEveryBlockWithVolumeAndBalance) {
  const double Full = 32767 / 3.0 / std::sqrt(2.0);
  const std::vector<Setting> Settings = {
      {"stereo as it is", 2, 16, 0, 0, 1, 1, kRightTone},
      {"muted", 2, 16, -10000, 0, 0, 0, 0},
      {"6 dB down", 2, 16, -600, 0, 0.501, 0.501, kRightTone},
      {"right only", 2, 16, 0, 10000, 0, 1, kRightTone},
      {"left 20 dB down", 2, 16, 0, 2000, 0.1, 1, kRightTone},
      {"8-bit mono on both sides", 1, 8, 0, 0, 1, 1, kLeftTone},
  };
  for (const Setting &S : Settings) {
    SCOPED_TRACE(S.Name);
    toFile();
    IBasicAudio *Audio = renderTones(pcmType(S.Channels, S.Bits));
    ASSERT_NE(Audio, nullptr);
    ASSERT_EQ(Audio->put_Volume(S.Volume), S_OK);
    ASSERT_EQ(Audio->put_Balance(S.Balance), S_OK);
    ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
    runToEnd();
    Audio->Release();

    std::vector<double> Left, Right;
    readPlayed(Left, Right);
    // Every frame once, nothing added: the length is the stream's.
    EXPECT_EQ(Left.size(), size_t(kBlocks) * kBlockFrames);
    const double Tolerance = S.Bits == 8 ? 0.03 : 0.01;
    EXPECT_NEAR(rms(Left) / Full, S.LeftLevel, Tolerance);
    EXPECT_NEAR(rms(Right) / Full, S.RightLevel, Tolerance);
    if (S.LeftLevel == 0) {
      EXPECT_EQ(rms(Left), 0.0) << "silence is exact";
    }
    if (S.LeftLevel > 0.05) {
      EXPECT_GT(toneShare(Left, kLeftTone), 0.9);
    }
    if (S.RightLevel > 0) {
      EXPECT_GT(toneShare(Right, S.RightTone), 0.9);
      EXPECT_LT(toneShare(Right, S.RightTone == kLeftTone ? kRightTone : kLeftTone), 0.05);
    }
    for (IBaseFilter *Each : Added) {
      Graph->RemoveFilter(Each);
      Each->Release();
    }
    Added.clear();
  }
}

// Without a device the renderer keeps time on its own clock, which the
// graph takes, and the stream ends as before.
TEST_F(AudioPlayTest, WithoutADeviceTheGraphStillEnds) {
  for (const char *Config : {"pcm.!default { type hw card 99 }\n", "pcm.!default { type nonsense }\n"}) {
    SCOPED_TRACE(Config);
    asoundrc(Config);
    IBasicAudio *Audio = renderTones(pcmType(2, 16));
    ASSERT_NE(Audio, nullptr);
    Audio->Release();
    ASSERT_EQ(Graph->SetDefaultSyncSource(), S_OK);
    IReferenceClock *GraphClock = nullptr, *Own = nullptr;
    ASSERT_EQ(Filter->GetSyncSource(&GraphClock), S_OK);
    ASSERT_EQ(Added.front()->QueryInterface(IID_IReferenceClock, reinterpret_cast<void **>(&Own)), S_OK);
    EXPECT_EQ(GraphClock, Own) << "the audio renderer is the graph's clock";
    GraphClock->Release();
    Own->Release();
    tavisk::kernel::setMonotonicClockRate(40);
    runToEnd();
    tavisk::kernel::clearTestMonotonicClock();
    ITaviskRenderProbe *Probe = nullptr;
    ASSERT_EQ(Added.front()->QueryInterface(IID_ITaviskRenderProbe, reinterpret_cast<void **>(&Probe)), S_OK);
    LONG Rendered = 0;
    EXPECT_EQ(Probe->GetRenderedCount(&Rendered), S_OK);
    EXPECT_EQ(Rendered, kBlocks);
    Probe->Release();
    EXPECT_FALSE(std::ifstream(Played).good());
    for (IBaseFilter *Each : Added) {
      Graph->RemoveFilter(Each);
      Each->Release();
    }
    Added.clear();
  }
}

// The system clock, counting the advises a renderer asks of it.
class CountingClock final : public IReferenceClock {
public:
  CountingClock() {
    CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                     reinterpret_cast<void **>(&Inner));
  }
  ~CountingClock() {
    if (Inner)
      Inner->Release();
  }
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override {
    if (Iid != IID_IUnknown && Iid != IID_IReferenceClock)
      return E_NOINTERFACE;
    *Object = static_cast<IReferenceClock *>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++References; }
  STDMETHODIMP_(ULONG) Release() override { return --References; } // the test's to delete
  STDMETHODIMP GetTime(REFERENCE_TIME *Time) override { return Inner->GetTime(Time); }
  STDMETHODIMP AdviseTime(REFERENCE_TIME Base, REFERENCE_TIME Stream, HEVENT Event, DWORD_PTR *Cookie) override {
    ++Advises;
    return Inner->AdviseTime(Base, Stream, Event, Cookie);
  }
  STDMETHODIMP AdvisePeriodic(REFERENCE_TIME Start, REFERENCE_TIME Period, HSEMAPHORE Semaphore,
                              DWORD_PTR *Cookie) override {
    ++Advises;
    return Inner->AdvisePeriodic(Start, Period, Semaphore, Cookie);
  }
  STDMETHODIMP Unadvise(DWORD_PTR Cookie) override { return Inner->Unadvise(Cookie); }

  IReferenceClock *Inner = nullptr;
  std::atomic<int> Advises{0};
  std::atomic<ULONG> References{1};
};

// Playing on a device, the renderer times its own waits (one wake-up for
// the blocks that fill the device's buffer) rather than asking the graph's
// clock for an advise a block, which wakes the clock's thread twice more;
// it still lets no block go more than the buffer's 100 ms before its time.
// Without a device the clock paces every block as before.
TEST_F(AudioPlayTest, WithADeviceTheRendererTimesItselfOnTheClock) {
  struct Case {
    const char *Name;
    bool Device;
    int Advises;
  };
  for (const Case &C : {Case{"a device", true, 0}, Case{"no device", false, kBlocks}}) {
    SCOPED_TRACE(C.Name);
    if (C.Device)
      toFile();
    else
      asoundrc("pcm.!default { type hw card 99 }\n");
    IBasicAudio *Audio = renderTones(pcmType(2, 16));
    ASSERT_NE(Audio, nullptr);
    Audio->Release();
    CountingClock Clock;
    ASSERT_NE(Clock.Inner, nullptr);
    ASSERT_EQ(Filter->SetSyncSource(&Clock), S_OK);
    tavisk::kernel::setMonotonicClockRate(20);
    REFERENCE_TIME Began = 0, Ended = 0;
    Clock.GetTime(&Began);
    ASSERT_EQ(Control->Run(), S_OK);
    LONG Code = 0;
    ASSERT_EQ(Events->WaitForCompletion(30000, &Code), S_OK);
    Clock.GetTime(&Ended);
    ASSERT_EQ(Control->Stop(), S_OK);
    tavisk::kernel::clearTestMonotonicClock();
    EXPECT_EQ(Code, EC_COMPLETE);
    EXPECT_EQ(Clock.Advises.load(), C.Advises);
    // The end comes once the last block is let go: at most 100 ms (and the
    // block's own length) before the sound's end.
    EXPECT_GE(Ended - Began, REFERENCE_TIME(kBlocks) * FrameTime - 100 * 10000 - FrameTime);
    if (C.Device) {
      std::vector<double> Left, Right;
      readPlayed(Left, Right);
      EXPECT_EQ(Left.size(), size_t(kBlocks) * kBlockFrames);
    }
    ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
    for (IBaseFilter *Each : Added) {
      Graph->RemoveFilter(Each);
      Each->Release();
    }
    Added.clear();
    EXPECT_EQ(Clock.References.load(), 1u) << "the graph let the clock go";
  }
}

// ALSA keeps the configuration it read, and a reference of the library to
// itself, until it is told to let them go. Once the last renderer is gone
// and its module unloaded, nothing of ALSA's stays: were the library kept
// by its own cache, or unloaded under it, its configuration would be lost
// memory (which the leak checker reported at the end of every program that
// played, then unloaded the renderer).
TEST_F(AudioPlayTest, OnceItsModuleIsUnloadedNothingOfAlsaStays) {
  const auto loaded = [] {
    void *Handle = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (Handle)
      ::dlclose(Handle);
    return Handle != nullptr;
  };
  ASSERT_FALSE(loaded()) << "this program must not link the sound library";
  for (bool Device : {true, false}) {
    SCOPED_TRACE(Device ? "a device" : "no device");
    if (Device)
      toFile();
    else
      asoundrc("pcm.!default { type hw card 99 }\n");
    IBasicAudio *Audio = renderTones(pcmType(2, 16));
    ASSERT_NE(Audio, nullptr);
    Audio->Release();
    ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
    runToEnd();
    for (IBaseFilter *Each : Added) {
      Graph->RemoveFilter(Each);
      Each->Release();
    }
    Added.clear();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(loaded());
  }
}

// A host whose default device works (here ALSA's file plugin, as a sound
// card would take the sound) is not heard from a test's machine root unless
// the test asks for a device: the root comes without one.
TEST_F(AudioPlayTest, ATestRootPlaysNothingOnTheHostsDevice) {
  const std::string Heard = tavisk::kernel::machineRoot() + "/host-heard.raw";
  const std::string Host = tavisk::kernel::machineRoot() + "/host-alsa.conf";
  std::ofstream(Host) << "pcm.!default { type file slave.pcm \"null\" file \"" << Heard << "\" format \"raw\" }\n";
  ::setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + Host).c_str(), 1);
  IBasicAudio *Audio = renderTones(pcmType(2, 16));
  ASSERT_NE(Audio, nullptr);
  Audio->Release();
  tavisk::kernel::setMonotonicClockRate(40);
  runToEnd();
  tavisk::kernel::clearTestMonotonicClock();
  EXPECT_FALSE(std::ifstream(Heard).good()) << "the host's device played the test's sound";

  // The same host configuration is heard where the root names no device.
  for (IBaseFilter *Each : Added) {
    Graph->RemoveFilter(Each);
    Each->Release();
  }
  Added.clear();
  std::remove((tavisk::kernel::machineRoot() + "/asoundrc").c_str());
  Audio = renderTones(pcmType(2, 16));
  ASSERT_NE(Audio, nullptr);
  Audio->Release();
  ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
  runToEnd();
  ::unsetenv("ALSA_CONFIG_PATH");
  EXPECT_TRUE(std::ifstream(Heard).good()) << "the stand-in host device works";
}

// Steered after a device, the clock moves a little at a time and never
// goes back.
TEST(AudioClockTest, SteersInSmallStepsAndNeverGoesBack) {
  struct Owner : IUnknown {
    STDMETHODIMP QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
  } Outer;
  tavisk::kernel::setMonotonicClockRate(0);
  {
    render::AudioClock Clock(&Outer);
    REFERENCE_TIME Before = 0, After = 0;
    Clock.GetTime(&Before);
    for (int I = 0; I < 10; ++I)
      Clock.steer(Before + 100 * 10000); // the device is 100 ms ahead
    Clock.GetTime(&After);
    EXPECT_GT(After, Before);
    EXPECT_LE(After - Before, 10 * 2 * 10000) << "at most 2 ms a step";
    for (int I = 0; I < 50; ++I)
      Clock.steer(Before - 1000 * 10000); // and now far behind
    REFERENCE_TIME Later = 0;
    Clock.GetTime(&Later);
    EXPECT_GE(Later, After) << "the time never goes back";
    EXPECT_LT(Clock.offset(), 0);
  }
  tavisk::kernel::clearTestMonotonicClock();
}

} // namespace
} // namespace tavisk::dshow::test
