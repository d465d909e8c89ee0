// The general-purpose thread's decisions, step by step (200 ms each): the
// signal counted after 2 s, the display mode the viewer is told, the TV
// sound after a channel change with "MuteTime" 1000 and 0, and the tuning
// component's scan.
#include "capgraph/signal_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using capgraph::CSignalWatch;
using capgraph::SignalStepFacts;
using capgraph::TvSound;

struct Scenario {
  const char *Name;
  DWORD MuteTime;
  // One letter a step: L locked, u unlocked, c a channel change seen (locked),
  // x one seen without lock, a the tuning component scanning (locked).
  std::string Steps;
  // One letter a step: + sound on, - sound off, . sound left alone.
  std::string Sound;
  std::vector<std::pair<int, DWORD>> Posted; // step, display mode
};

void run(const Scenario &S, bool Running = true) {
  SCOPED_TRACE(S.Name);
  ASSERT_EQ(S.Steps.size(), S.Sound.size());
  CSignalWatch Watch(S.MuteTime, true);
  std::string Sound;
  std::vector<std::pair<int, DWORD>> Posted;
  for (size_t I = 0; I < S.Steps.size(); ++I) {
    SignalStepFacts Facts;
    const char Step = S.Steps[I];
    Facts.Locked = Step != 'u' && Step != 'x';
    Facts.ChannelChanged = Step == 'c' || Step == 'x';
    Facts.AutoTuning = Step == 'a';
    Facts.Running = Running;
    const auto Do = Watch.step(Facts);
    Sound += Do.Sound == TvSound::On ? '+' : Do.Sound == TvSound::Off ? '-' : '.';
    if (Do.DisplayMode)
      Posted.emplace_back(int(I), *Do.DisplayMode);
  }
  EXPECT_EQ(Sound, S.Sound);
  const std::vector<std::pair<int, DWORD>> None;
  EXPECT_EQ(Posted, Running ? S.Posted : None);
}

const std::string Lost9(9, 'u'), Lost10(10, 'u'), Locked10(10, 'L');

const Scenario Scenarios[] = {
    {"signal lost 1.8 s changes nothing", 1000, "LL" + Lost9 + "LL", "+++++++++++++", {}},
    {"signal lost 2 s mutes and tells; its return unmutes at once, tells after 2 s",
     1000,
     "LL" + Lost10 + Locked10 + "L",
     "++" + std::string(9, '+') + "-" + std::string(11, '+'),
     {{11, 3}, {21, 0}}},
    {"MuteTime 1000: the sound returns at the fifth step after the change", 1000, "LLcLLLLLL", "++.....++", {}},
    {"MuteTime 0: the sound returns at the step that sees the change", 0, "LLcL", "++++", {}},
    {"a change over several steps restarts the count", 1000, "LLcccLLLLLL", "++.......++", {}},
    {"a change without signal leaves the sound off", 0, Lost10 + "uuuxu",
     std::string(9, '+') + "----.-", {{9, 3}}},
    {"while the component scans the sound stays off and the picture is never hidden", 1000,
     Lost10 + "aaL", std::string(9, '+') + "---+", {{9, 3}, {10, 0}}},
};

TEST(SignalWatch, SignalSoundAndDisplayModeStepByStep) {
  for (const Scenario &S : Scenarios)
    run(S);
}

// The display mode is told only while the graph runs; the sound decisions
// are the same.
TEST(SignalWatch, NothingIsToldWhileTheGraphIsStopped) {
  for (const Scenario &S : Scenarios)
    run(S, false);
}

// A graph without a renderer (the recorder's, the set-up's) only counts the
// signal: no sound switching, no display mode.
TEST(SignalWatch, AGraphWithoutRendererOnlyCountsTheSignal) {
  CSignalWatch Watch(0, false);
  EXPECT_FALSE(Watch.showsPictures());
  for (int Step = 0; Step < 12; ++Step) {
    SignalStepFacts Facts;
    Facts.Running = true;
    Facts.ChannelChanged = true;
    const auto Do = Watch.step(Facts);
    EXPECT_EQ(Do.Sound, TvSound::Keep);
    EXPECT_FALSE(Do.DisplayMode.has_value());
  }
  EXPECT_EQ(Watch.signalFlag(), 0u);
}

// Until the first tuning ends, the sound is left to the tuning.
TEST(SignalWatch, TheFirstTuneLeavesTheSoundAlone) {
  CSignalWatch Watch(1000, true);
  SignalStepFacts Facts;
  Facts.Locked = true;
  Facts.FirstTune = true;
  EXPECT_EQ(Watch.step(Facts).Sound, TvSound::Keep);
  Facts.FirstTune = false;
  EXPECT_EQ(Watch.step(Facts).Sound, TvSound::On);
}

} // namespace
