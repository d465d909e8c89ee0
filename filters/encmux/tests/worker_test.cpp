// The worker's tables: the state requests, start alignment, batch planning,
// drift correction and null mode, stretching, queue thinning, the steps
// psmux is given and the samples delivered, with a psmux of our own.
#include "filters/encmux/worker.h"

#include "fake_psmux.h"

#include "filters/common/capsule_format.h"
#include "filters/encmux/enc_params.h"
#include "filters/encmux/encmux.h"

#include "platform/kernel/testing.h"
#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace encmux;
using encmux::test::FakePsmux;

namespace {

// ---- State table ----------------------------------------------------------------

TEST(WorkerState, RequestsMoveTheStateAsTheTableSays) {
  using S = EncmuxState;
  using R = WorkerRequest;
  const S States[] = {S::StartRequested, S::Encoding, S::Lagging, S::Idle, S::Overflowed, S::Failed};
  struct Row {
    R Request;
    S Next[6]; // for each state above
  } Rows[] = {
      {R::Start, {S::Failed, S::Failed, S::Failed, S::StartRequested, S::Failed, S::Failed}},
      {R::Encoding, {S::Encoding, S::Failed, S::Failed, S::Failed, S::Overflowed, S::Failed}},
      {R::Lagging, {S::Failed, S::Lagging, S::Lagging, S::Idle, S::Overflowed, S::Failed}},
      {R::Stop, {S::StartRequested, S::Idle, S::Idle, S::Idle, S::Overflowed, S::Failed}},
      {R::Overflow, {S::Overflowed, S::Overflowed, S::Overflowed, S::Idle, S::Overflowed, S::Failed}},
      {R::Fail, {S::Failed, S::Failed, S::Failed, S::Failed, S::Failed, S::Failed}},
  };
  for (const Row &Row : Rows)
    for (int I = 0; I < 6; ++I)
      EXPECT_EQ(nextState(States[I], Row.Request), Row.Next[I])
          << "request " << int(Row.Request) << " in state " << uint32_t(States[I]);
}

// ---- Correction, null mode and stretching -----------------------------------------

constexpr REFERENCE_TIME Ms = 10000;

// A block of 19200 samples (48 kHz): five records of 80 ms, the last of
// which starts after 15360 of them. driftBy corrects it when that last
// record is stamped H samples later than the sound so far reaches.
constexpr uint64_t Block = 19200, BeforeLast = Block - 3840;
Correction driftBy(BatchPlanner &P, int64_t H) {
  return P.correct(Block, BeforeLast, (int64_t(BeforeLast) + H) * Ms * 1000 / 48000 + 1);
}

TEST(Correction, DriftIsCorrectedByAtMostOnePercentOutsideNullMode) {
  EncmuxTuning Tuning;
  BatchPlanner P;
  P.startRun(Tuning, 4, 48000, 2, 16);
  P.setRunValues(100, 0, 0, 0, 0, false);
  struct Case {
    int64_t Drift;
    uint64_t Corrected;
    int64_t Interval;
  } Cases[] = {
      {1440, 19392, 99},  // 30 ms: 1 percent, 19200 / 193
      {-1440, 19008, 99},
      {959, 19200, 0},    // below 20 ms: left alone
      {100, 19200, 0},
  };
  for (const Case &C : Cases) {
    Correction Fixed = driftBy(P, C.Drift);
    EXPECT_EQ(Fixed.Samples, C.Corrected) << C.Drift;
    EXPECT_EQ(Fixed.Interval, C.Interval) << C.Drift;
    EXPECT_FALSE(P.nullMode());
  }
}

TEST(Correction, NullModeStartsAbove4800SamplesAndEndsBelow2400) {
  EncmuxTuning Tuning;
  BatchPlanner P;
  P.startRun(Tuning, 4, 48000, 2, 16);
  P.setRunValues(100, 0, 0, 0, 0, false);
  struct Step {
    int64_t Drift;
    bool NullAfter;
    uint64_t Corrected;
  } Steps[] = {
      {4800, false, 19392}, {4801, true, 20160}, // 5 percent in null mode
      {3000, true, 20160},  {2400, true, 20160}, {2399, false, 19392},
  };
  for (const Step &S : Steps) {
    Correction Fixed = driftBy(P, S.Drift);
    EXPECT_EQ(P.nullMode(), S.NullAfter) << S.Drift;
    EXPECT_EQ(Fixed.Samples, S.Corrected) << S.Drift;
  }
}

TEST(Correction, ZeroDivisorsFromTheRegistryKeepTheirDefaults) {
  EncmuxTuning Tuning;
  Tuning.SupplyGo = 0;
  Tuning.SupplyNullStart = 0;
  Tuning.SupplyNullStop = 0;
  BatchPlanner P;
  P.startRun(Tuning, 4, 48000, 2, 16);
  P.setRunValues(100, 0, 0, 0, 0, false);
  EXPECT_EQ(driftBy(P, 959).Interval, 0) << "below 20 ms";
  EXPECT_EQ(driftBy(P, 1440).Samples, 19392u);
  driftBy(P, 4801);
  EXPECT_TRUE(P.nullMode()) << "above 100 ms";
}

TEST(Correction, NullBufferSettingDeliversSilenceOfTheCorrectedLength) {
  EncmuxTuning Tuning;
  Tuning.IsSupplyNullBuffer = 1;
  BatchPlanner P;
  P.startRun(Tuning, 4, 48000, 2, 16);
  P.setRunValues(100, 0, 0, 0, 0, true);
  Correction Fixed = driftBy(P, 6000);
  EXPECT_EQ(Fixed.Samples, 19200u + 960);
  EXPECT_EQ(Fixed.Interval, -1);
  std::vector<int16_t> In(19200 * 2, 1234), Out(Fixed.Samples * 2, 99);
  P.stretch(In.data(), 19200, Fixed.Samples, Fixed.Interval, 2, Out.data());
  EXPECT_TRUE(std::all_of(Out.begin(), Out.end(), [](int16_t S) { return S == 0; }));
  EXPECT_EQ(P.stretchTotal(), 960);
}

TEST(Stretch, AddsOrRemovesBlendedSamplesEveryInterval) {
  EncmuxTuning Tuning;
  struct Case {
    uint64_t Count, Target;
    int64_t Interval;
    std::vector<int16_t> Out;
  } Cases[] = {
      // In = 0, 100, 200, ... (mono). At i = 4 and 8 a blend of in[i] and
      // in[i-1] weighted (S - i) : i is put before in[i].
      {10, 12, 4, {0, 100, 200, 300, 360, 400, 500, 600, 700, 720, 800, 900}},
      // Removing: the blend overwrites the sample before, in[i] is skipped.
      {10, 8, 4, {0, 100, 200, 360, 500, 600, 720, 900}},
      {10, 10, 4, {0, 100, 200, 300, 400, 500, 600, 700, 800, 900}},
  };
  for (const Case &C : Cases) {
    BatchPlanner P;
    P.startRun(Tuning, 4, 48000, 1, 16);
    std::vector<int16_t> In(C.Count);
    for (size_t I = 0; I < In.size(); ++I)
      In[I] = int16_t(I * 100);
    std::vector<int16_t> Out(C.Target);
    P.stretch(In.data(), C.Count, C.Target, C.Interval, 1, Out.data());
    EXPECT_EQ(Out, C.Out) << C.Target;
    EXPECT_EQ(P.stretchTotal(), int64_t(C.Target) - int64_t(C.Count));
  }
}

// ---- A run with a psmux of our own -------------------------------------------------

struct Delivery {
  uint16_t Tag;
  size_t Length;
};

struct Host final : WorkerHost {
  std::vector<Delivery> Delivered;
  std::vector<std::pair<WPARAM, LPARAM>> Notices;
  bool Running = true;
  HRESULT deliver(uint16_t Tag, const uint8_t *, size_t Length) override {
    Delivered.push_back({Tag, Length});
    return S_OK;
  }
  HRESULT isRunning(bool &R) override {
    R = Running;
    return S_OK;
  }
  void stopInputs() override {}
  void notify(WPARAM Code, LPARAM Value) override { Notices.push_back({Code, Value}); }
};

constexpr REFERENCE_TIME Frame = 333667;

struct RunFixture : ::testing::Test {
  tavisk::kernel::test::TempRoot Root{"encmux-worker"};
  FakePsmux Fake;
  Host TheHost;
  SampleQueue Video, Sound;
  EncmuxTuning Tuning;
  OwnedEncParams Params;
  std::unique_ptr<EncmuxWorker> Worker;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> Buffers;

  void SetUp() override { tavisk::kernel::setMonotonicClockRate(1000); }
  void TearDown() override {
    Worker.reset();
    tavisk::kernel::clearTestMonotonicClock();
  }
  void make() { Worker = std::make_unique<EncmuxWorker>(TheHost, Video, Sound, Fake.binding(), Tuning); }
  void picture(REFERENCE_TIME Start, uint32_t Repeat = 0) {
    Buffers.push_back(std::make_unique<std::vector<uint8_t>>(16, 0x80));
    Video.push({nullptr, Buffers.back()->data(), 16, Start, Start + Frame, Repeat});
  }
  void sound(REFERENCE_TIME Start, size_t Samples, int16_t Value = 7) {
    auto Block = std::make_unique<std::vector<uint8_t>>(Samples * 4);
    auto *Pcm = reinterpret_cast<int16_t *>(Block->data());
    std::fill(Pcm, Pcm + Samples * 2, Value);
    Buffers.push_back(std::move(Block));
    Sound.push({nullptr, Buffers.back()->data(), LONG(Samples * 4), Start, Start, 1});
  }
  void start() {
    make();
    ASSERT_EQ(Worker->setUpRun(Params.setup(), nullptr), S_OK);
    ASSERT_EQ(Worker->state(), EncmuxState::StartRequested);
    ASSERT_TRUE(Worker->beginRun([] { return true; }));
  }
};

TEST_F(RunFixture, ARunDeliversStartRecordHeaderPassesAndTheEndThenNotice2) {
  start();
  for (int I = 0; I < 30; ++I)
    picture(I * Frame);
  for (int I = 0; I < 10; ++I)
    sound(I * 48000LL * Ms / 1000 * 100 / 100 * 0 + REFERENCE_TIME(I) * 4800 * Ms * 1000 / 48000, 4800);
  Worker->encodeRound();
  EXPECT_EQ(Worker->state(), EncmuxState::Encoding);
  EXPECT_GT(Fake.Pictures.size(), 0u);
  Worker->request(WorkerRequest::Stop);
  Worker->drainRun();

  ASSERT_GE(TheHost.Delivered.size(), 4u);
  EXPECT_EQ(TheHost.Delivered[0].Tag, 0);
  EXPECT_EQ(TheHost.Delivered[0].Length, sizeof(tavisk::capsule::CapsinkStartRecord));
  EXPECT_EQ(TheHost.Delivered[1].Tag, 1);
  EXPECT_EQ(TheHost.Delivered[1].Length, 2048u);
  for (size_t I = 2; I + 1 < TheHost.Delivered.size(); ++I) {
    EXPECT_NE(TheHost.Delivered[I].Tag, 0) << I;
    if (TheHost.Delivered[I].Tag == 2) {
      EXPECT_EQ(TheHost.Delivered[I].Length, 4u + 7200) << I;
      // Stream bytes always follow a thumbnail, so its record never points
      // at the end of the stream.
      EXPECT_EQ(TheHost.Delivered[I + 1].Tag, 1) << I;
      EXPECT_NE(TheHost.Delivered[I + 1].Length, 4u) << I;
    }
  }
  EXPECT_EQ(TheHost.Delivered.back().Tag, 1);
  EXPECT_EQ(TheHost.Delivered.back().Length, 4u);
  EXPECT_TRUE(std::any_of(TheHost.Delivered.begin(), TheHost.Delivered.end(),
                          [](const Delivery &D) { return D.Tag == 2; }));
  EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{{1, 0}, {2, 0}}), TheHost.Notices);
  EXPECT_EQ(Fake.Exits, 1);
  ASSERT_FALSE(Fake.Pictures.empty());
  EXPECT_EQ(Fake.Pictures.back().Last, 1u);
  EXPECT_EQ(Fake.Blocks.back().Last, 1u);
  EXPECT_EQ(Video.size(), 0u);
  EXPECT_EQ(Sound.size(), 0u);
  // Frame numbers run on without gaps.
  DWORD Next = 0;
  for (const FakePsmux::Picture &P : Fake.Pictures) {
    EXPECT_EQ(P.Frame, Next);
    Next += P.CopiesAfter + 1;
  }
}

TEST_F(RunFixture, ARepeatOf13GoesToPsmuxAsThreePictures) {
  start();
  picture(0, 13);
  sound(0, 22423); // just over 14 frames of sound
  Worker->request(WorkerRequest::Stop);
  Worker->drainRun();
  ASSERT_EQ(Fake.Pictures.size(), 3u);
  EXPECT_EQ(Fake.Pictures[0].CopiesAfter, 5u);
  EXPECT_EQ(Fake.Pictures[1].CopiesAfter, 5u);
  EXPECT_EQ(Fake.Pictures[2].CopiesAfter, 1u);
  EXPECT_EQ(Fake.Pictures[2].Last, 1u);
  ASSERT_EQ(Fake.Blocks.size(), 3u);
  EXPECT_EQ(Fake.Blocks[0].Samples, 6u * 1601);
  EXPECT_EQ(Fake.Blocks[1].Samples, 6u * 1601);
  EXPECT_EQ(Fake.Blocks[2].Samples, 22423u - 12 * 1601);
  EXPECT_EQ(TheHost.Notices.back().first, 2u);
}

TEST_F(RunFixture, AFinalBatchWithoutPicturesStillEndsTheStream) {
  start();
  picture(0);
  picture(Frame);
  picture(2 * Frame);
  sound(0, 1602 * 2);
  sound(2 * Frame, 1602);
  sound(3 * Frame, 1602);
  Worker->encodeRound();
  ASSERT_EQ(Fake.Pictures.size(), 2u);
  // The picture left is gone too (a flush): the final batch finds none.
  while (Video.size() > 0)
    Video.popFront();
  Worker->request(WorkerRequest::Stop);
  Worker->drainRun();
  EXPECT_TRUE(Fake.VideoEnded);
  EXPECT_TRUE(Fake.AudioEnded);
  EXPECT_EQ(TheHost.Delivered.back().Length, 4u) << "the end code is delivered";
  EXPECT_EQ(Fake.Exits, 1);
  EXPECT_EQ(TheHost.Notices.back().first, 2u);
}

TEST_F(RunFixture, StartsAreAlignedOnTheFirstBatch) {
  struct Case {
    REFERENCE_TIME PictureStart;
    size_t PicturesLeft;
    uint32_t FirstRepeat;
    REFERENCE_TIME TimeBase;
  } Cases[] = {
      {0, 4, 0, 0},
      {3 * Frame, 4, 3, 3 * Frame - 3 * 333666},            // pictures start late: the first repeats
      {-3 * Frame, 1, 0, 0 * Frame},                        // pictures start early: three dropped
      {-Frame * 3 / 2 - Ms, 2, 0, -Frame * 3 / 2 - Ms + 2 * Frame}, // 1.5 frames early rounds to 2
  };
  for (const Case &C : Cases) {
    Video.clear();
    Sound.clear();
    start();
    for (int I = 0; I < 4; ++I)
      picture(C.PictureStart + I * Frame);
    sound(0, 10);
    sound(10000, 10);
    Worker->encodeRound(); // too little sound to encode: only the alignment happens
    EXPECT_EQ(Video.size(), C.PicturesLeft) << C.PictureStart;
    EXPECT_EQ(Video.at(0).Word, C.FirstRepeat) << C.PictureStart;
    EXPECT_NEAR(double(Worker->planner().timeBase()), double(C.TimeBase), 2.0) << C.PictureStart;
  }
}

// The card's blocks as they come: 80 ms of sound stamped by a sound clock
// Skew parts per million fast (negative: slow) and the pictures of the same
// stretch on an exact clock, encoded round by round for Seconds.
struct CardFeed {
  RunFixture &Run;
  int64_t Skew;
  uint64_t SamplesSent = 0, PicturesSent = 0;

  REFERENCE_TIME soundStamp(uint64_t Sample) const {
    return REFERENCE_TIME(__int128(Sample) * 10000000 * 1000000 / (__int128(48000) * (1000000 + Skew)));
  }
  static REFERENCE_TIME pictureStamp(uint64_t Picture) { return REFERENCE_TIME(Picture * 10000000 * 1001 / 30000); }
  void feed(int Seconds) {
    while (soundStamp(SamplesSent) < REFERENCE_TIME(Seconds) * 10000000) {
      Run.sound(soundStamp(SamplesSent), 3840);
      SamplesSent += 3840;
      while (pictureStamp(PicturesSent) < soundStamp(SamplesSent))
        Run.picture(pictureStamp(PicturesSent++));
      Run.Worker->encodeRound();
    }
  }
};

// Exact stamps read as no drift: the sound goes through as it came, from
// the first batch on. A real skew of the sound clock is followed: what it
// gained or lost is taken out or put in, all but the threshold's 20 ms.
TEST_F(RunFixture, OnlyARealSoundClockSkewIsCorrected) {
  for (int64_t Skew : {0, 5000, -5000}) {
    SCOPED_TRACE(Skew);
    Video.clear();
    Sound.clear();
    Buffers.clear();
    start();
    CardFeed Card{*this, Skew};
    Card.feed(20);
    const BatchPlanner &P = Worker->planner();
    ASSERT_GT(P.plannedTotal(), 19u * 48000);
    const double Gained = double(Skew) * 1e-6 * double(P.plannedTotal());
    if (Skew == 0)
      EXPECT_EQ(P.stretchTotal(), 0);
    else
      EXPECT_NEAR(double(P.stretchTotal()), -Gained, 960 + 40);
    EXPECT_FALSE(P.nullMode());
  }
}

TEST_F(RunFixture, A61PictureQueueIsThinnedTo2WithTheirFramesRepeated) {
  start();
  for (int I = 0; I < 61; ++I)
    picture(I * Frame);
  // The sound starts with the 60th picture: the alignment moves nothing.
  sound(59 * Frame, 1);
  sound(59 * Frame + 10, 1);
  Worker->encodeRound();
  ASSERT_EQ(Video.size(), 2u);
  EXPECT_EQ(Video.at(0).Word, 59u);
  EXPECT_EQ(Video.at(0).Start, 59 * Frame);
}

TEST_F(RunFixture, ALongSoundQueueIsToldOnceAsLagging) {
  start();
  for (int I = 0; I < 3; ++I)
    picture(I * Frame);
  for (int I = 0; I < 101; ++I)
    sound(I * 10, 1);
  Worker->encodeRound();
  Worker->encodeRound();
  EXPECT_EQ(Worker->state(), EncmuxState::Lagging);
  EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{{1, 0}, {3, 0}}), TheHost.Notices);
}

TEST_F(RunFixture, AFailedSetupIsTheErrorWordAndChangesNoState) {
  make();
  Fake.FailSetup = 0x07010014;
  EXPECT_EQ(Worker->setUpRun(Params.setup(), nullptr), E_FAIL);
  EXPECT_EQ(Worker->errorWord(), 0x07010014u);
  EXPECT_EQ(Worker->state(), EncmuxState::Idle);
  EXPECT_EQ(Fake.Exits, 1);
}

TEST_F(RunFixture, AnOverflowEndsTheRunWithNotice5AndEmptyQueues) {
  start();
  picture(0);
  sound(0, 10);
  Worker->request(WorkerRequest::Overflow);
  Worker->finishRun();
  EXPECT_EQ(TheHost.Notices.back().first, 5u);
  EXPECT_EQ(Video.size(), 0u);
  EXPECT_EQ(Fake.Exits, 1);
}

TEST_F(RunFixture, StopBeforeTheGraphRunsCancelsTheRunQuietly) {
  make();
  TheHost.Running = false;
  ASSERT_EQ(Worker->setUpRun(Params.setup(), nullptr), S_OK);
  int Polls = 0;
  EXPECT_FALSE(Worker->beginRun([&] {
    if (++Polls == 2) {
      EXPECT_TRUE(Worker->cancelWaitingRun());
    }
    return false;
  }));
  EXPECT_EQ(Worker->state(), EncmuxState::Idle);
  EXPECT_EQ(Fake.Exits, 1);
  EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{{1, 0}}), TheHost.Notices);
  // The next run starts.
  TheHost.Running = true;
  ASSERT_EQ(Worker->setUpRun(Params.setup(), nullptr), S_OK);
  EXPECT_TRUE(Worker->beginRun([] { return true; }));
}

// The video input's last picture can ask for the stop while the worker is
// still waiting to see the graph run: the run begins, stops at once, and
// ends with its stream whole and notice 2, like any other. The sound that
// came is less than a frame, so the one queued picture ends the video.
TEST_F(RunFixture, AStopBeforeEncodingBeganEndsTheRunAsSoonAsItBegins) {
  make();
  TheHost.Running = false;
  ASSERT_EQ(Worker->setUpRun(Params.setup(), nullptr), S_OK);
  ASSERT_TRUE(Worker->beginRun([&] {
    // The graph runs and the inputs stop before the worker looks again.
    picture(0);
    sound(0, 1601);
    Worker->request(WorkerRequest::Stop);
    EXPECT_EQ(Worker->state(), EncmuxState::StartRequested);
    TheHost.Running = true;
    return false;
  }));
  EXPECT_EQ(Worker->state(), EncmuxState::Idle) << "stopped as soon as it began";
  Worker->drainRun();
  EXPECT_EQ(Worker->state(), EncmuxState::Idle) << std::hex << Worker->errorWord();
  EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{{1, 0}, {2, 0}}), TheHost.Notices);
  ASSERT_GE(TheHost.Delivered.size(), 3u);
  EXPECT_EQ(TheHost.Delivered[0].Tag, 0);
  EXPECT_EQ(TheHost.Delivered.back().Tag, 1);
  EXPECT_EQ(TheHost.Delivered.back().Length, 4u) << "the stream's end";
  ASSERT_EQ(Fake.Pictures.size(), 1u);
  EXPECT_EQ(Fake.Pictures[0].Last, 1u);
  EXPECT_EQ(Fake.Exits, 1);

  // The stop belonged to that run: the next one encodes until its own.
  Worker->goIdle();
  ASSERT_EQ(Worker->setUpRun(Params.setup(), nullptr), S_OK);
  ASSERT_TRUE(Worker->beginRun([] { return true; }));
  EXPECT_EQ(Worker->state(), EncmuxState::Encoding);
}

} // namespace
