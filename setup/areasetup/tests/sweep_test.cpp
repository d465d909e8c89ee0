// The frequency sweep over a scripted tuner: its settings, the fine
// searches, what it posts and hands over, and its dump files.
#include "setup/areasetup/auto_tune_messages.h"
#include "setup/areasetup/auto_tune_sweep.h"
#include "setup/areasetup/tests/scripted_tuner.h"

#include "setup/common/area_keys.h"
#include "setup/common/reg_values.h"
#include "setup/common/testing/suite_files.h"

#include "platform/kernel/testing.h"
#include "tools/testing/temp_machine_root.h"

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace areasetup {
namespace {

using test::RecordingDecoder;
using test::RecordingTuner;
using test::ScriptedTuning;
using test::StandardLog;

// Drives the sweep engine against recording fakes and compares what it leaves behind. A test
// writes its settings under this registry key, scripts the tuner's answers in Tuning, then calls
// run(), which builds an engine, binds the fixture's members to it and sweeps. The results come
// back as messages and found channels in Listener, as standard changes in Standards, as measured
// frequencies in Tuning and as text files in the suite's folder. Settings and the stop event must
// be in place before run(). The FineSearch tests need neither registry nor engine: they feed the
// search functions from a fixed list of answers.
const std::string TuneKey = "Software\\Corvane Corporation\\Tavisk\\Capgraph\\TVTune";

struct Posted {
  UINT Message;
  WPARAM W;
  bool operator==(const Posted &) const = default;
};

// Keeps what the engine reports in arrival order, in two separate lists, so the order between a
// message and a found channel is not recorded. The pair {0, true} is the marker that a sweep
// succeeded; channels() leaves it out so that tests can compare plain frequencies.
struct RecordingListener : SweepListener {
  std::vector<Posted> Messages;
  std::vector<std::pair<ULONG, bool>> Found;
  void post(UINT Message, WPARAM W) override { Messages.push_back({Message, W}); }
  HRESULT addFoundChannel(ULONG Hz, bool NoChannel) override {
    Found.push_back({Hz, NoChannel});
    return S_OK;
  }
  std::vector<ULONG> channels() const {
    std::vector<ULONG> Out;
    for (auto [Hz, None] : Found) {
      if (!None)
        Out.push_back(Hz);
    }
    return Out;
  }
  std::vector<Posted> of(UINT Message) const {
    std::vector<Posted> Out;
    for (const Posted &P : Messages) {
      if (P.Message == Message)
        Out.push_back(P);
    }
    return Out;
  }
};

class Sweep : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    // A fatal failure in the base set-up only returns from that function, so it has to be tested
    // here before going on.
    if (HasFatalFailure())
      return;
    // Tuner and decoder write to one log, so Calls shows the order of their calls relative to each
    // other.
    Tuner.Log = &Standards;
    Decoder.Log = &Standards;
    tavisk::kernel::resetMessageBoxes();
  }
  void TearDown() override {
    // Only tests that called makeStopEvent() have a handle to close.
    if (StopEvent)
      CloseHandle(StopEvent);
    TempMachineRoot::TearDown();
  }

  // The ASSERT_ macros return from this helper only: after a failed write the calling test is
  // marked as failed but still runs on.
  static void set(const std::string &Key, const char *Name, DWORD Value) {
    areatables::RegKey K;
    ASSERT_TRUE(K.create(Key));
    ASSERT_TRUE(K.setDword(Name, Value));
  }
  // A narrow PAL range, so a sweep takes a few dozen steps.
  static void palRange(DWORD Min, DWORD Max) {
    set(TuneKey + "\\PAL", "Min Freq Set Value", Min);
    set(TuneKey + "\\PAL", "Max Freq Set Value", Max);
  }
  // A manual-reset event, initially not set: once set it stays set, so every later wait on it sees
  // the stop too. The handle is not passed to the engine; the name is what connects them.
  void makeStopEvent() { StopEvent = CreateEvent(nullptr, TRUE, FALSE, AutoTuneStopEventName); }

  // Builds a fresh engine each time, so registry values written between two calls take effect in
  // the second. Region 49 gives a PAL sweep by default.
  bool run(int Region = 49) {
    CAutoTuneSweep Engine(Region);
    Engine.Bind(&Listener, &Tuning, nullptr, &Tuner, &Decoder);
    return Engine.Run();
  }

  // Needs INSTALLEDPATH to be present, as the optional is dereferenced unchecked. A file that does
  // not exist reads as "<missing>".
  std::string installFile(const char *Name) {
    std::string Folder = *areatables::readRegString(areatables::SuiteKey, "INSTALLEDPATH", MAX_PATH);
    return areatables::testing::readSuiteFile(Folder + "\\" + Name);
  }

  ScriptedTuning Tuning;
  StandardLog Standards;
  RecordingTuner Tuner;
  RecordingDecoder Decoder;
  RecordingListener Listener;
  HANDLE StopEvent = nullptr;
};

// The region alone picks the standard when the registry says nothing: 49 gives PAL, 1 and 81 NTSC,
// 33 SECAM.
TEST_F(Sweep, DefaultsAreOnePalSweepUpwardsWithTheFerrinRules) {
  CAutoTuneSweep Engine(49);
  const SweepSettings &S = Engine.settings();
  EXPECT_TRUE(S.Upward);
  EXPECT_EQ(S.Standards, uint32_t(ScanPal));
  ASSERT_TRUE(Engine.LoadStandardSettings(ScanPal));
  ASSERT_TRUE(Engine.LoadStandardSettings(ScanSecam)) << "not selected: nothing to load";
  EXPECT_FALSE(Engine.LoadStandardSettings(3)) << "not a standard";
  EXPECT_EQ(S.MinHz, 45250000u);
  EXPECT_EQ(S.MaxHz, 864250000u);
  EXPECT_EQ(S.StepHz, 500000u);
  EXPECT_TRUE(S.Ferrin && S.FerrinOpt1 && !S.Tamsel && !S.TamselOpt1 && S.CarrierJump);
  EXPECT_EQ(CAutoTuneSweep(1).settings().Standards, uint32_t(ScanNtsc));
  EXPECT_EQ(CAutoTuneSweep(81).settings().Standards, uint32_t(ScanNtsc));
  EXPECT_EQ(CAutoTuneSweep(33).settings().Standards, uint32_t(ScanSecam));
}

TEST_F(Sweep, StandardSettingsAreCheckedAndRounded) {
  struct Case {
    const char *What;
    std::map<std::string, DWORD> Values;
    bool Ok;
    const char *Box; // the message shown, or null
  } Cases[] = {
      {"min below the tuner", {{"Min Freq Set Value", 45000000}}, false,
       "Invalid min freqency value. (under 45.25MHz or over 864.25MHz)"},
      {"max above the tuner", {{"Max Freq Set Value", 864250001}}, false,
       "Invalid max freqency value. (under 45.25MHz or over 864.25MHz)"},
      {"min tested first", {{"Min Freq Set Value", 1}, {"Max Freq Set Value", 1}}, false,
       "Invalid min freqency value. (under 45.25MHz or over 864.25MHz)"},
      {"Tamsel with the double check", {{"Algorithm", 4}, {"Precision", 1}}, false,
       "You only select one of precisions."},
      {"Tamsel with Ferrin", {{"Algorithm", 5}}, false, "You only select one of precisions."},
      {"Tamsel alone", {{"Algorithm", 12}}, true, nullptr},
      {"no rules at all", {{"Algorithm", 0}}, true, nullptr},
      {"rounded down", {{"Min Freq Set Value", 48300000}, {"Max Freq Set Value", 100999999}}, true, nullptr},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    // Values of the case before would otherwise still be there and mix with this one's.
    RegDeleteKey(HKEY_LOCAL_MACHINE, (TuneKey + "\\PAL").c_str());
    for (const auto &[Name, Value] : C.Values)
      set(TuneKey + "\\PAL", Name.c_str(), Value);
    CAutoTuneSweep Engine(49);
    EXPECT_EQ(Engine.LoadStandardSettings(ScanPal), C.Ok);
    std::vector<tavisk::kernel::ShownMessageBox> Shown = tavisk::kernel::takeShownMessageBoxes();
    // Exactly one box for a refused setting, even where both limits are wrong: the case with 1 for
    // min and max shows the text for min only.
    ASSERT_EQ(Shown.size(), C.Box ? 1u : 0u);
    if (C.Box) {
      EXPECT_EQ(Shown[0].Text, C.Box);
    }
  }
  // The key still holds the last case's values, since it is cleared only at the start of a case.
  // Both limits go down to a multiple of 250 kHz: 48300000 becomes 48250000 and 100999999 becomes
  // 100750000.
  CAutoTuneSweep Engine(49);
  ASSERT_TRUE(Engine.LoadStandardSettings(ScanPal));
  EXPECT_EQ(Engine.settings().MinHz, 48250000u);
  EXPECT_EQ(Engine.settings().MaxHz, 100750000u);
}

// The names are right but the values are strings, not DWORDs. Read as numbers they would give a
// minimum of 1 Hz, another algorithm and a step of 0; each setting must keep its default instead.
TEST_F(Sweep, ValuesOfTheWrongTypeKeepTheirDefaults) {
  areatables::RegKey K;
  ASSERT_TRUE(K.create(TuneKey + "\\PAL"));
  ASSERT_TRUE(K.setString("Min Freq Set Value", "1"));
  ASSERT_TRUE(K.setString("Algorithm", "4"));
  ASSERT_TRUE(K.setString("Step Freq", "0"));
  CAutoTuneSweep Engine(49);
  ASSERT_TRUE(Engine.LoadStandardSettings(ScanPal));
  EXPECT_EQ(Engine.settings().MinHz, 45250000u);
  EXPECT_TRUE(Engine.settings().Ferrin && !Engine.settings().Tamsel);
  EXPECT_EQ(Engine.settings().StepHz, 500000u);
}

// Fine searches over a fixed sequence of (offset, lock) answers.
struct Sequence {
  std::vector<std::pair<int32_t, uint32_t>> Answers;
  std::vector<int64_t> Asked;
  // The returned function holds a pointer to this Sequence, which must therefore outlive it.
  MeasureFn fn() {
    return [this](int64_t Hz) {
      Asked.push_back(Hz);
      size_t I = Asked.size() - 1;
      // Past the end the last answer repeats, so a short list can stand for an endless one;
      // Answers must not be empty.
      auto [O, L] = I < Answers.size() ? Answers[I] : Answers.back();
      return Measurement{O, L};
    };
  }
};

// Upwards the search moves by 62500 Hz and looks for the offset turning negative, then takes the
// frequency before the turn: offsets 0, 0, -1 at S, S + 62500 and S + 125000 give S + 62500.
// Downwards it looks for a positive offset, and 0 then 1 gives S, but -1 then 1 gives the
// frequency just measured, S - 62500. A failed search returns 0 Hz and offset 3.
TEST(FineSearch, DecidesOnTheOffsetSequence) {
  constexpr int64_t S = 100000000;
  struct Case {
    const char *What;
    bool Up;
    std::vector<std::pair<int32_t, uint32_t>> Answers;
    bool Found;
    int64_t Hz;
    int32_t Offset;
  } Cases[] = {
      {"0, 0, -1: the second frequency", true, {{0, 1}, {0, 1}, {-1, 1}}, true, S + 62500, 0},
      {"1, 0, -2", true, {{1, 1}, {0, 1}, {-2, 1}}, true, S + 62500, 0},
      {"1 then -1 at once", true, {{1, 1}, {-1, 1}}, true, S, 1},
      {"no lock at the start", true, {{0, 0}}, false, 0, 3},
      {"0 then 1 is the wrong side", true, {{0, 1}, {1, 1}}, false, 0, 3},
      {"an offset out of range", true, {{0, 1}, {5, 1}}, false, 0, 3},
      {"lock lost while moving on", true, {{2, 1}, {1, 0}}, false, 0, 3},
      {"lock lost where the sign turns still decides", true, {{0, 1}, {-1, 0}}, true, S, 0},
      {"never decided: fails at the limit", true, {{2, 1}, {-2, 1}}, false, 0, 3},
      {"down: 0, 1", false, {{0, 1}, {1, 1}}, true, S, 0},
      {"down: -1, 1 takes the current", false, {{-1, 1}, {1, 1}}, true, S - 62500, 1},
      {"down: 1, 2", false, {{1, 1}, {2, 1}}, true, S, 1},
      {"down: 2, 2 fails", false, {{2, 1}, {2, 1}}, false, 0, 3},
      {"down: never decided: fails at the limit", false, {{-2, 1}, {-2, 1}, {2, 1}}, false, 0, 3},
  };
  for (const Case &C : Cases) {
    Sequence Seq{C.Answers, {}};
    FineResult R = C.Up ? searchUp(Seq.fn(), S) : searchDown(Seq.fn(), S);
    EXPECT_EQ(R.Found, C.Found) << C.What;
    EXPECT_EQ(R.FrequencyHz, C.Hz) << C.What;
    EXPECT_EQ(R.Offset, C.Offset) << C.What;
    // The undecided cases would go on for ever without a limit: at most 33 measurements upwards
    // and 17 downwards.
    EXPECT_LE(Seq.Asked.size(), C.Up ? 33u : 17u) << C.What;
  }
}

// The ten measurements are taken only while all is well. An offset of -2 ends the check at the
// third one, and a lost lock fails it as well.
TEST(FineSearch, RecheckNeedsTenGoodMeasurements) {
  Sequence Good{{{1, 1}}, {}};
  EXPECT_TRUE(recheckLock(Good.fn(), 5));
  EXPECT_EQ(Good.Asked.size(), 10u);
  Sequence Bad{{{0, 1}, {0, 1}, {-2, 1}}, {}};
  EXPECT_FALSE(recheckLock(Bad.fn(), 5));
  EXPECT_EQ(Bad.Asked.size(), 3u);
  Sequence Lost{{{0, 1}, {0, 0}}, {}};
  EXPECT_FALSE(recheckLock(Lost.fn(), 5));
}

TEST_F(Sweep, FindsEveryStationOfTheBandBothWays) {
  const std::vector<ULONG> Carriers = {48250000, 55250000, 62250000, 175250000};
  for (DWORD Direction : {1u, 0u}) {
    SCOPED_TRACE(Direction ? "up" : "down");
    set(TuneKey, "Direction", Direction);
    palRange(45250000, 180000000);
    Tuning.stations(Carriers);
    Listener = {};
    // Assigned in place, so the pointers to this log that SetUp gave to the tuner and the decoder
    // stay valid.
    Standards = {};
    ASSERT_TRUE(run());
    std::vector<ULONG> Want = Carriers;
    // A downward sweep meets the highest carrier first.
    if (!Direction)
      std::reverse(Want.begin(), Want.end());
    EXPECT_EQ(Listener.channels(), Want);
    EXPECT_EQ(Listener.Found.back(), (std::pair<ULONG, bool>{0, true})) << "the success marker comes last";
    EXPECT_EQ(Listener.Messages.back(), (Posted{WM_AUTOTUNE_DONE, 0}));
    EXPECT_EQ(Standards.Calls, (std::vector<std::pair<char, long>>{{'C', 49}, {'F', AnalogVideo_PAL_B}}));
  }
}

// Both ends of the range are swept: 45.25, 45.75, 46.25, 46.75 and 47.25 MHz. The range is 2 MHz
// wide, so one percent is 20000 Hz and the progress runs 0, 25, 50, 75, 100.
TEST_F(Sweep, PostsAFrequencyAndAProgressForEveryStep) {
  palRange(45250000, 47250000); // five steps of 500 kHz, nothing on the air
  Tuning.stations({});
  ASSERT_TRUE(run());
  std::vector<Posted> Want;
  for (int I = 0; I < 5; ++I) {
    Want.push_back({WM_AUTOTUNE_FREQUENCY, WPARAM(45250000 + 500000 * I)});
    Want.push_back({WM_AUTOTUNE_PROGRESS, WPARAM(I * 500000 / 20000)});
  }
  Want.push_back({WM_AUTOTUNE_DONE, 0});
  EXPECT_EQ(Listener.Messages, Want);
  EXPECT_EQ(Listener.Found, (std::vector<std::pair<ULONG, bool>>{{0, true}})) << "nothing found still succeeds";
}

// With both limits equal the range has no width to take a percentage of; the one step must report
// 100.
TEST_F(Sweep, OneFrequencyRangeReportsFullProgress) {
  palRange(100000000, 100000000);
  Tuning.stations({});
  ASSERT_TRUE(run());
  EXPECT_EQ(Listener.of(WM_AUTOTUNE_PROGRESS), (std::vector<Posted>{{WM_AUTOTUNE_PROGRESS, 100}}));
}

TEST_F(Sweep, StopEndsThisStandardAfterItsStepAndTheNextAfterOne) {
  set(TuneKey, "Scan Color Standard", ScanPal | ScanSecam);
  makeStopEvent();
  Tuning.stations({});
  Tuning.AfterMeasure = [this](size_t N) {
    // Set during the third measurement, and never reset, so the event is still set when the SECAM
    // sweep begins.
    if (N == 3)
      SetEvent(StopEvent);
  };
  EXPECT_FALSE(run());
  // PAL: three steps; SECAM: one.
  EXPECT_EQ(Listener.of(WM_AUTOTUNE_FREQUENCY).size(), 4u);
  // Each standard logs two calls, a 'C' with the country and an 'F' with the video format, so
  // entry 2 is the start of SECAM.
  EXPECT_EQ(Standards.Calls.size(), 4u) << "both standards were set";
  EXPECT_EQ(Standards.Calls[2], (std::pair<char, long>{'C', 33}));
  EXPECT_EQ(Listener.Messages.back(), (Posted{WM_AUTOTUNE_FAILED, 0}));
  EXPECT_TRUE(Listener.Found.empty()) << "a stopped sweep gives no success marker";
}

TEST_F(Sweep, InvalidSettingsFailTheRun) {
  palRange(45000000, 100000000);
  EXPECT_FALSE(run());
  // The limits are checked before the first step: no frequency is posted, only the failure.
  EXPECT_EQ(Listener.Messages, (std::vector<Posted>{{WM_AUTOTUNE_FAILED, 0}}));
  EXPECT_EQ(tavisk::kernel::takeShownMessageBoxes().size(), 1u);
}

TEST_F(Sweep, FormatTestEndsAtTheRangeEnd) {
  // Locked everywhere with offset 0 then -1: without a bound the format
  // test would count upwards for ever.
  palRange(45250000, 50000000);
  set(TuneKey + "\\PAL", "Precision", 2);
  set(TuneKey, "Record FreqTbl", 1);
  // The offset is 0 at multiples of 125 kHz and -1 halfway between them. An upward search from
  // 45250000 therefore reads 0, then -1 at 45312500, and succeeds at once.
  Tuning.Answer = [](ULONG Hz) -> std::pair<LONG, BOOL> { return {Hz % 125000 ? -1 : 0, TRUE}; };
  ASSERT_TRUE(run());
  // A fine search may run past the upper limit, but by no more than 33 steps of 62500 Hz: nothing
  // above 52062500 Hz may be measured.
  for (ULONG Hz : Tuning.Measured)
    EXPECT_LE(Hz, 50000000u + 62500u * 33);
  EXPECT_NE(installFile("paltbl.txt").find(",Video Format is 1)."), std::string::npos);
  EXPECT_GE(Standards.Calls.size(), 6u) << "switched to SECAM and back";
  EXPECT_EQ(Standards.Calls[2], (std::pair<char, long>{'C', 33}));
}

TEST_F(Sweep, DumpFilesHoldTheExactLines) {
  palRange(48000000, 49000000);
  set(TuneKey, "Record All", 1);
  set(TuneKey, "Record FreqTbl", 1);
  Tuning.stations({48250000});
  ASSERT_TRUE(run());
  std::string All = installFile("palall.txt");
  EXPECT_EQ(All.substr(0, 84 * 2),
            "   1th time : the frequency is  48000000 Hz (PLLOffset is   2,Video-Locked is 1).\r\n"
            "   2th time : the frequency is  48250000 Hz (PLLOffset is   0,Video-Locked is 1).\r\n");
  EXPECT_EQ(installFile("paltbl.txt"),
            "The frequency of the  1th channel is  48250000 Hz (PLLOffset is 0,Video-Locked is 1).\r\n");
  // Only PAL is selected for region 49, so no SECAM file is written.
  EXPECT_EQ(installFile("secamall.txt"), "<missing>");
}

TEST_F(Sweep, FailedSearchesAreNoted) {
  palRange(48000000, 48500000);
  set(TuneKey, "Record FreqTbl", 1);
  // Locked, offset 0, but the sign never turns: an interference.
  Tuning.Answer = [](ULONG) -> std::pair<LONG, BOOL> { return {0, TRUE}; };
  ASSERT_TRUE(run());
  // A failed search yields 0 Hz, which must not be handed over as a channel. The note below shows
  // that same 0.
  EXPECT_TRUE(Listener.channels().empty()) << "no channel at 0 Hz";
  EXPECT_EQ(installFile("paltbl.txt").substr(0, 80),
            "Note: Can't find the Correct Frequency at         0 Hz. (interference or fake)\r\n");
}

} // namespace
} // namespace areasetup
