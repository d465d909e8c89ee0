// Sound and pictures in step over whole recordings through the capture
// component, on the synthetic card's stereo station (tone A left, tone B
// right). The card stamps its samples exactly, so nothing may be stretched:
// each second of the tape sounds the station's tones at their own pitch,
// and the pictures begin and end with the sound. When the card's sound
// clock runs off ("Audio Skew"), the encoder follows it: the sound is
// shortened or lengthened so that it still ends with the pictures.
#include "capgraph/tests/recorder_fixture.h"
#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/dshow/tvcard/card.h"
#include "platform/dshow/tvcard/picture.h"
#include "platform/dshow/tvcard/tones.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using encmux::test::Ref;

// Antenna channel 4 in region 1: the set-up's second station, in stereo.
constexpr uint16_t StereoChannel = 4;
constexpr uint32_t StereoStation = 2;
constexpr int Rate = 48000;
constexpr double FramePeriod = 1001.0 / 30000;
constexpr double ClockRate = 3.0;

std::string run(const std::string &Command) {
  std::string Out;
  FILE *P = popen(Command.c_str(), "r");
  if (!P)
    return Out;
  char Buffer[4096];
  size_t N;
  while ((N = fread(Buffer, 1, sizeof Buffer, P)) > 0)
    Out.append(Buffer, N);
  pclose(P);
  return Out;
}

// The pitch of one channel of interleaved stereo over [From, To): rising
// zero crossings, placed between their samples, counted over the time from
// the first to the last.
double pitch(const std::vector<int16_t> &Stereo, int Channel, size_t From, size_t To) {
  double First = -1, Last = -1;
  long Crossings = 0;
  for (size_t N = From + 1; N < To; ++N) {
    double Before = Stereo[2 * (N - 1) + size_t(Channel)], Now = Stereo[2 * N + size_t(Channel)];
    if (!(Before < 0 && Now >= 0))
      continue;
    double At = double(N - 1) + Before / (Before - Now);
    if (First < 0)
      First = At;
    Last = At;
    ++Crossings;
  }
  return Crossings > 1 ? double(Crossings - 1) * Rate / (Last - First) : 0;
}

// The presentation times ffprobe reads for one stream ("v:0", "a:0").
std::vector<double> times(const std::string &File, const char *Stream) {
  std::istringstream In(run(std::string("ffprobe -v error -select_streams ") + Stream +
                            " -show_entries frame=best_effort_timestamp_time -of csv=p=0 '" + File + "'"));
  std::vector<double> Times;
  for (std::string Line; std::getline(In, Line);)
    if (!Line.empty() && Line != "N/A")
      Times.push_back(std::atof(Line.c_str()));
  std::sort(Times.begin(), Times.end());
  return Times;
}

class SoundSync : public capgraph::test::RecorderTest {
protected:
  // Records Seconds of the stereo station, the clock at ClockRate, and
  // reads back what the tape holds: its sound as 48 kHz stereo, and where
  // its pictures and sound begin and end.
  void recordAndRead(int Seconds) {
    const DWORD Quality = DWORD(QualtabGetDefaultTapeQuality());
    const auto BitRate = uint32_t(QualtabGetVideoBitrate(int(Quality)));
    DWORD TapeID = createTape();
    ASSERT_NE(TapeID, 0u);
    Ref<ICapgraph> Capgraph;
    Capgraph.P = createComponent();
    ASSERT_NE(Capgraph.P, nullptr);
    uint16_t Channel = 0;
    ASSERT_EQ(CHANDB_CHANDBtoKavo(StereoChannel, 0, &Channel), 0);
    recordThroughComponent(Capgraph.P, TapeID, Quality, Channel, Seconds, ClockRate);
    if (HasFatalFailure())
      return;
    checkCapsule(TapeID, 1, Seconds, BitRate);
    if (HasFatalFailure())
      return;
    const std::string Pcm = rootHostPath() + "/sound.raw";
    run("ffmpeg -nostdin -v error -y -i '" + movieFile() + "' -f s16le -ac 2 -ar 48000 '" + Pcm + "' 2>&1");
    std::ifstream In(Pcm, std::ios::binary);
    std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    Sound.resize(Bytes.size() / 2);
    std::memcpy(Sound.data(), Bytes.data(), Sound.size() * 2);
    Pictures = times(movieFile(), "v:0");
    Blocks = times(movieFile(), "a:0");
    ASSERT_FALSE(Pictures.empty());
    ASSERT_FALSE(Blocks.empty());
    Frames = cardFrames();
    ASSERT_EQ(Frames.size(), Pictures.size());
  }

  // The card's frame number each picture shows, in the order shown: read
  // from the strip in its upper third, counted on past 255.
  std::vector<int64_t> cardFrames() const {
    const std::string Strips = rootHostPath() + "/strips.gray";
    run("ffmpeg -nostdin -v error -y -i '" + movieFile() + "' -vsync 0 -vf crop=720:192:0:0 -f rawvideo -pix_fmt gray '" +
        Strips + "' 2>&1");
    std::ifstream In(Strips, std::ios::binary);
    std::vector<uint8_t> Luma(720 * 192);
    std::vector<int64_t> Numbers;
    while (In.read(reinterpret_cast<char *>(Luma.data()), std::streamsize(Luma.size()))) {
      const int64_t Low = tavisk::tvcard::readStrip(Luma.data(), 720, 720, 192, tavisk::tvcard::Box{0, 0, 720, 480}) & 0xFF;
      int64_t Number = Low;
      if (!Numbers.empty())
        Number = Numbers.back() + ((Low - Numbers.back()) & 0xFF);
      Numbers.push_back(Number);
    }
    return Numbers;
  }

  // The pitch of each whole second of the sound, left and right, from the
  // first sample the tone reaches (the sound decoder's filter bank opens
  // with some 480 samples of near silence).
  std::vector<std::pair<double, double>> pitchPerSecond() const {
    std::vector<std::pair<double, double>> Seconds;
    for (size_t From = followedFrom(0); (From + Rate) * 2 <= Sound.size(); From += Rate)
      Seconds.push_back({pitch(Sound, 0, From, From + Rate), pitch(Sound, 1, From, From + Rate)});
    return Seconds;
  }
  // The first sample of the sound's second S, counted from the first
  // sample the tone reaches.
  size_t followedFrom(size_t S) const {
    size_t Lead = 0;
    while (2 * Lead < Sound.size() && std::abs(Sound[2 * Lead]) < 4000)
      ++Lead;
    return Lead + S * Rate;
  }
  // Where the first picture begins against the first sound sample, and
  // where the last picture ends against the last sound sample (a sound
  // block is 1152 samples), in seconds: positive when the picture is later.
  double startOffset() const { return Pictures.front() - Blocks.front(); }
  double endOffset() const { return (Pictures.back() + FramePeriod) - (Blocks.back() + 1152.0 / Rate); }
  // How late picture I is shown against the sound the card took with it.
  // The card's sound and pictures both start at stream time 0; this holds
  // while the sound goes through unstretched (which the pitch shows), so
  // that it is shown from its first block on as it came.
  double pictureLag(size_t I) const {
    return (Pictures[I] - Blocks.front()) - double(Frames[I]) * FramePeriod;
  }

  void report(const char *Name, const std::vector<std::pair<double, double>> &Seconds) {
    std::string Line;
    char Buffer[64];
    for (const auto &[Left, Right] : Seconds) {
      std::snprintf(Buffer, sizeof Buffer, " %.2f/%.2f", Left, Right);
      Line += Buffer;
    }
    std::snprintf(Buffer, sizeof Buffer, " start %+.1f ms end %+.1f ms", startOffset() * 1000, endOffset() * 1000);
    Line += Buffer;
    std::snprintf(Buffer, sizeof Buffer, " picture lag first %+.1f ms last %+.1f ms", pictureLag(0) * 1000,
                  pictureLag(Pictures.size() - 1) * 1000);
    Line += Buffer;
    RecordProperty(Name, Line);
    std::printf("%s:%s\n", Name, Line.c_str());
  }

  void expectInStep(int Seconds, const char *Name);
  void expectSkewFollowed(LONG Skew, const char *Name);

  std::vector<int16_t> Sound;
  std::vector<double> Pictures, Blocks; // presentation times, in order
  std::vector<int64_t> Frames;          // the card frame each picture shows
};

// With exact stamps nothing is stretched, from the first second to the
// last, and the pictures span the sound within a frame at both ends.
void SoundSync::expectInStep(int Seconds, const char *Name) {
  const auto Tones = tavisk::tvcard::toneOfStation(StereoStation, tavisk::tvcard::ToneLayout::Stereo);
  recordAndRead(Seconds);
  if (HasFatalFailure())
    return;
  const auto PerSecond = pitchPerSecond();
  report(Name, PerSecond);
  ASSERT_GE(PerSecond.size(), size_t(Seconds - 1));
  for (size_t S = 0; S < PerSecond.size(); ++S) {
    EXPECT_NEAR(PerSecond[S].first, Tones.FrequencyA, Tones.FrequencyA * 0.001) << "left, second " << S;
    EXPECT_NEAR(PerSecond[S].second, Tones.FrequencyB, Tones.FrequencyB * 0.001) << "right, second " << S;
  }
  // The multiplexer shows the first picture one frame period after the
  // first sound sample; within that frame, pictures and the sound taken
  // with them stay together from the first to the last.
  const double Frame = FramePeriod + 0.001;
  EXPECT_LE(std::fabs(startOffset()), Frame) << "first picture against first sound";
  EXPECT_LE(std::fabs(endOffset()), Frame) << "last picture against last sound";
  for (size_t I = 0; I < Pictures.size(); ++I)
    if (std::fabs(pictureLag(I)) > Frame) {
      ADD_FAILURE() << "picture " << I << " (card frame " << Frames[I] << ") is " << pictureLag(I) * 1000
                    << " ms late against its sound";
      break;
    }
}

// The card's sound clock runs Skew parts per million fast (negative: slow):
// the encoder takes out or puts in what the clock gained or lost, so once
// it follows, the tones come out that much higher or lower, and the sound
// still ends with the pictures.
void SoundSync::expectSkewFollowed(LONG Skew, const char *Name) {
  const auto Tones = tavisk::tvcard::toneOfStation(StereoStation, tavisk::tvcard::ToneLayout::Stereo);
  constexpr int Seconds = 20;
  HKEY Card = nullptr;
  const std::string Key = std::string(tavisk::tvcard::CardSettingsKey) + "\\0";
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, Key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &Card, nullptr),
            ERROR_SUCCESS);
  const DWORD Value = DWORD(Skew);
  EXPECT_EQ(RegSetValueEx(Card, "Audio Skew", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof Value),
            ERROR_SUCCESS);
  RegCloseKey(Card);
  recordAndRead(Seconds);
  if (HasFatalFailure())
    return;
  const auto PerSecond = pitchPerSecond();
  report(Name, PerSecond);
  ASSERT_GE(PerSecond.size(), size_t(Seconds - 1));
  // Until the drift reaches the encoder's threshold (20 ms: 4 s at half a
  // percent) the sound is left alone; from the eighth second on it follows.
  //
  // It follows a batch at a time: a batch whose drift passed the threshold
  // loses or gains that drift, at most 1 % of the batch ("Supply Max
  // Percent"), and the next ones are left alone until the drift passes it
  // again. A batch is what the card delivered while the encoder worked on
  // the last one: how long that was depends on the machine's speed against
  // a clock run three times as fast (under the sanitizers the encoder lags
  // and its batches grow), not on the stream. So one second may hold one
  // correction more than the next: 48 samples of a tenth of a second's
  // batch are already the 0.1 % of a second's pitch. What holds whatever
  // the batches are: over the seconds it follows, the drift it leaves stays
  // between the threshold and one correction past it, so their pitch is
  // the clock's within 0.1 %; and no second is stretched the wrong way or
  // by more than 1 %.
  const double Scale = 1.0 + double(Skew) / 1e6;
  const double Least = Skew > 0 ? 1.0 : 0.99, Most = Skew > 0 ? 1.01 : 1.0;
  for (size_t S = 8; S < PerSecond.size(); ++S) {
    EXPECT_GE(PerSecond[S].first, Tones.FrequencyA * (Least - 0.001)) << "left, second " << S;
    EXPECT_LE(PerSecond[S].first, Tones.FrequencyA * (Most + 0.001)) << "left, second " << S;
    EXPECT_GE(PerSecond[S].second, Tones.FrequencyB * (Least - 0.001)) << "right, second " << S;
    EXPECT_LE(PerSecond[S].second, Tones.FrequencyB * (Most + 0.001)) << "right, second " << S;
  }
  const size_t From = followedFrom(8), To = From + (PerSecond.size() - 8) * Rate;
  EXPECT_NEAR(pitch(Sound, 0, From, To), Tones.FrequencyA * Scale, Tones.FrequencyA * 0.001) << "left, followed";
  EXPECT_NEAR(pitch(Sound, 1, From, To), Tones.FrequencyB * Scale, Tones.FrequencyB * 0.001) << "right, followed";
  EXPECT_LE(std::fabs(startOffset()), FramePeriod + 0.001) << "first picture against first sound";
  EXPECT_LE(std::fabs(endOffset()), FramePeriod + 0.001) << "last picture against last sound";
}

TEST_F(SoundSync, TenSecondsKeepTheirPitchAndPicturesSpanTheSound) { expectInStep(10, "Pitch10"); }
TEST_F(SoundSync, SixtySecondsKeepTheirPitchAndPicturesSpanTheSound) { expectInStep(60, "Pitch60"); }
TEST_F(SoundSync, ASoundClockHalfAPercentFastIsFollowed) { expectSkewFollowed(5000, "PitchSkewFast"); }
TEST_F(SoundSync, ASoundClockHalfAPercentSlowIsFollowed) { expectSkewFollowed(-5000, "PitchSkewSlow"); }

} // namespace
