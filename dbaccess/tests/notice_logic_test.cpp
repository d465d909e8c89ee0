// The recording-start notice driven by notices and timer calls.
#include "dbaccess/rec_start_notice.h"

#include "vaultdb/kavo_codes.h"

#include <gtest/gtest.h>

#include <map>

namespace dbaccess {
namespace {

// Drives RecStartNotice with no window, timer or database behind it. World stands behind the
// hooks: it answers from plain fields and a map and records what is posted and how the timer is
// used. A table row feeds notices and timer firings in order, then compares the complete list of
// posts, so an extra post fails as surely as a missing one. Further tests cover the wait, the
// settings, the placeholder's name and the module strings that follow the locale.
constexpr DWORD Own = 10, Other = 1;
constexpr const char *Placeholder = "Preparing for recording.";

struct World {
  bool TargetAlive = true;
  std::vector<std::pair<WPARAM, LPARAM>> Posts;
  std::vector<UINT> TimerStarts;
  int TimerStops = 0;
  std::map<DWORD, RecStartNotice::TapeFacts> Tapes;
  DWORD PlaceholderQuality = 2;

  // The hooks capture this World by address, so it has to stay in place and outlive the notice
  // made from it. They read its fields when called, so a change made after make() still counts.
  RecStartNotice make(NoticeSettings Settings = {}) {
    RecStartNotice::Hooks H;
    H.TargetIsWindow = [this] { return TargetAlive; };
    H.Post = [this](WPARAM W, LPARAM L) { Posts.emplace_back(W, L); };
    H.StartTimer = [this](UINT Ms) { TimerStarts.push_back(Ms); };
    H.StopTimer = [this] { ++TimerStops; };
    H.ReadTape = [this](DWORD ID) -> std::optional<RecStartNotice::TapeFacts> {
      auto Found = Tapes.find(ID);
      if (Found == Tapes.end())
        return std::nullopt;
      return Found->second;
    };
    H.PlaceholderQuality = [this] { return PlaceholderQuality; };
    return RecStartNotice(Settings, Placeholder, H);
  }
};

struct Step {
  DWORD Sender, Code, Value;
};
using Posts = std::vector<std::pair<WPARAM, LPARAM>>;

// A start is expected as {0, tape ID} and only once the timer fires, while codes 39 and 28 post at
// once, without a timer step. Tape 99 is left out of the map on purpose: its facts cannot be read,
// and it is announced all the same.
TEST(RecStartNotice, EdgeCases) {
  const struct Case {
    const char *What;
    std::vector<Step> Steps; // a Code of 0 stands for the timer firing
    Posts Expected;
    bool TargetAlive = true;
    NoticeSettings Settings = {};
  } Cases[] = {
      {"two starts, both after the timer, in order", {{Other, 24, 7}, {Other, 24, 8}, {0, 0, 0}}, {{0, 7}, {0, 8}}},
      {"nothing before the timer", {{Other, 24, 7}}, {}},
      {"a deleted start is not announced", {{Other, 24, 7}, {Other, 24, 8}, {Other, 2, 7}, {0, 0, 0}}, {{0, 8}}},
      {"the placeholder is not announced", {{Other, 24, 20}, {0, 0, 0}}, {}},
      {"the placeholder's name with another quality is", {{Other, 24, 21}, {0, 0, 0}}, {{0, 21}}},
      {"the name with -0003 is the placeholder", {{Other, 24, 22}, {0, 0, 0}}, {}},
      {"with five digits it is not", {{Other, 24, 23}, {0, 0, 0}}, {{0, 23}}},
      {"with letters it is not", {{Other, 24, 24}, {0, 0, 0}}, {{0, 24}}},
      {"an unreadable tape is announced", {{Other, 24, 99}, {0, 0, 0}}, {{0, 99}}},
      {"starts by this server's own objects are ignored", {{Own, 24, 7}, {0, 0, 0}}, {}},
      {"timer recording", {{Other, 39, 5}}, {{1, 0}}},
      {"code 28 passes its value", {{Other, 28, 1234}}, {{2, 1234}}},
      {"other codes are ignored", {{Other, 1, 7}, {Other, 23, 7}, {0, 0, 0}}, {}},
      {"no target window: dropped, not queued", {{Other, 24, 7}, {Other, 39, 0}, {0, 0, 0}}, {}, false},
      {"disabled: nothing", {{Other, 24, 7}, {Other, 39, 0}, {0, 0, 0}}, {}, true, {false, 11}},
  };
  for (const Case &C : Cases) {
    // Each row gets a fresh World, so posts and queued starts cannot leak into the next one.
    World W;
    W.TargetAlive = C.TargetAlive;
    W.Tapes[7] = {0, "news"};
    W.Tapes[8] = {0, "film"};
    // Quality 2 equals World's PlaceholderQuality. Tape 21 below has the same name but quality 1,
    // which is enough to have it announced.
    W.Tapes[20] = {2, Placeholder};
    W.Tapes[21] = {1, Placeholder};
    W.Tapes[22] = {2, std::string(Placeholder) + "-0003"};
    W.Tapes[23] = {2, std::string(Placeholder) + "-00003"};
    W.Tapes[24] = {2, std::string(Placeholder) + "-ab"};
    RecStartNotice Notice = W.make(C.Settings);
    for (const Step &S : C.Steps) {
      if (S.Code == 0)
        Notice.onTimer();
      else
        Notice.onNotice(S.Sender, S.Code, S.Value, Own);
    }
    EXPECT_EQ(W.Posts, C.Expected) << C.What;
  }
}

TEST(RecStartNotice, EachStartRestartsTheWait) {
  World W;
  W.Tapes[7] = {0, "news"};
  RecStartNotice Notice = W.make({true, 30});
  Notice.onNotice(Other, KAVO_BC_MOVIE_OPENED_WRITE, 7, Own);
  // Tape 8 has no facts in this World, yet its start sets the timer again: 30 seconds are asked
  // for as 30000 ms, once per start.
  Notice.onNotice(Other, KAVO_BC_MOVIE_OPENED_WRITE, 8, Own);
  EXPECT_EQ(W.TimerStarts, (std::vector<UINT>{30000, 30000}));
  Notice.onTimer();
  EXPECT_EQ(W.TimerStops, 1);
  EXPECT_TRUE(Notice.pending().empty());
}

TEST(RecStartNotice, SettingsFromTheRegistryValues) {
  // An absent first value enables the notice, 0 disables it and 7 counts as on. Delays of 0 and 5
  // are raised to 11, 30 stays, and 0xFFFFFFFF stays too, so the comparison has to be unsigned.
  const struct {
    std::optional<DWORD> Simul, Delay;
    bool Enabled;
    DWORD Seconds;
  } Cases[] = {
      {std::nullopt, std::nullopt, true, 11}, {0u, std::nullopt, false, 11}, {1u, 5u, true, 11},
      {7u, 30u, true, 30},                    {std::nullopt, 0u, true, 11},  {std::nullopt, 0xFFFFFFFFu, true, 0xFFFFFFFFu},
  };
  for (const auto &C : Cases) {
    NoticeSettings S = noticeSettingsFrom(C.Simul, C.Delay);
    EXPECT_EQ(S.Enabled, C.Enabled);
    EXPECT_EQ(S.DelaySeconds, C.Seconds);
  }
}

TEST(RecStartNotice, PlaceholderNames) {
  const struct {
    const char *Name;
    bool Is;
  } Cases[] = {{"P", true},       {"P-", true},     {"P-1", true},  {"P-0003", true}, {"P-00003", false},
               {"P-ab", false},   {"P-12a", false}, {"P x", false}, {"", false},      {"Q", false}};
  for (const auto &C : Cases)
    EXPECT_EQ(isPlaceholderName(C.Name, "P"), C.Is) << C.Name;
}

} // namespace
} // namespace dbaccess

#include "dbaccess/module_state.h"

#include <cstdlib>

namespace dbaccess {
namespace {

// The placeholder's name is string 206, in Japanese for a Japanese user.
TEST(ModuleStrings, PlaceholderNameFollowsTheUsersLanguage) {
  const char *Before = std::getenv("LC_ALL");
  // Copied because the setenv calls below may invalidate what getenv returned; afterwards Before
  // only tells whether the variable was set.
  std::string Saved = Before ? Before : "";
  ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
  EXPECT_EQ(moduleString(IDS_PREPARING), "録画準備中");
  EXPECT_EQ(moduleString(IDS_MPEG2_480), "MPEG2 480") << "only 206 differs";
  ::setenv("LC_ALL", "en_US.UTF-8", 1);
  // The locale changed within the same process, so a string kept from the Japanese call would fail
  // here.
  EXPECT_EQ(moduleString(IDS_PREPARING), "Preparing for recording.");
  EXPECT_EQ(moduleString(IDS_PROJNAME), "dbaccess");
  if (Before)
    ::setenv("LC_ALL", Saved.c_str(), 1);
  else
    ::unsetenv("LC_ALL");
}

} // namespace
} // namespace dbaccess
