#include "filters/encmux/batch_planner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace encmux {

// A divisor from the registry that is 0 keeps its default.
static uint32_t threshold(uint32_t Rate, DWORD Divisor, DWORD Default) { return Rate / (Divisor ? Divisor : Default); }

void BatchPlanner::startRun(const EncmuxTuning &NewTuning, uint32_t FrameRateCode, uint32_t InputRate,
                            uint32_t Channels, uint32_t BitsPerSample) {
  Tuning = NewTuning;
  FramesEncoded = SamplesEncoded = FramesAtLastStretch = PlannedTotal = 0;
  StretchTotal = 0;
  TimeBase = 0;
  Aligned = false;
  NullMode = false;
  FramePeriodMs = FrameRateCode == 3 ? 40.0 : 33.36666666666667;
  SamplePeriodMs = 1000.0 / (InputRate ? InputRate : 48000);
  SamplesPerFrame = FramePeriodMs / SamplePeriodMs;
  BytesPerSampleFrame = Channels * BitsPerSample / 8;
  if (BytesPerSampleFrame == 0)
    BytesPerSampleFrame = 4;
  GoThreshold = threshold(InputRate, Tuning.SupplyGo, 50);
  NullStartThreshold = threshold(InputRate, Tuning.SupplyNullStart, 10);
  NullStopThreshold = threshold(InputRate, Tuning.SupplyNullStop, 20);
}

uint64_t BatchPlanner::recordSamples(const EncmuxSampleRecord &Record) const {
  return uint64_t(std::max<LONG>(Record.Length, 0)) / BytesPerSampleFrame;
}

bool BatchPlanner::align(SampleQueue &Video, SampleQueue &Sound) {
  if (Video.size() == 0 || Sound.size() == 0)
    return false;
  EncmuxSampleRecord Picture = Video.at(0);
  int64_t D = (Picture.Start - Sound.at(0).Start) / 10000; // whole ms
  int64_t N = int64_t(double(D) / FramePeriodMs);
  if (std::llabs(D - int64_t(double(N) * FramePeriodMs)) >= int64_t(FramePeriodMs * 0.5))
    N += D >= 0 ? 1 : -1;
  if (N > 0) {
    Video.setWord(0, Picture.Word + uint32_t(N));
    Video.setStart(0, Picture.Start - N * frameDuration100ns());
  } else if (N < 0) {
    // Pictures before the sound began are dropped from the head.
    int64_t Drop = -N;
    while (Drop > 0 && Video.size() > 0) {
      EncmuxSampleRecord Head = Video.at(0);
      int64_t Frames = int64_t(Head.Word) + 1;
      if (Drop >= Frames) {
        Drop -= Frames;
        Video.popFront();
        continue;
      }
      Video.setWord(0, Head.Word - uint32_t(Drop));
      Video.setStart(0, Head.Start + Drop * frameDuration100ns());
      Drop = 0;
    }
    if (Video.size() == 0)
      return false;
  }
  TimeBase = Video.at(0).Start;
  Aligned = true;
  return true;
}

Correction BatchPlanner::correct(uint64_t Raw, uint64_t Before, REFERENCE_TIME T) {
  int64_t D = int64_t(Raw);
  // The drift is measured where the card stamped a sample: the start of the
  // block's last record. What came before that sample is what the earlier
  // batches and this block's first records hold; the last record itself
  // lies after it and must not count, or exact stamps would read as a whole
  // record of drift and the sound would be squeezed until under the
  // threshold.
  int64_t Expected = int64_t(double(T - TimeBase) * 0.0001 / SamplePeriodMs);
  int64_t H = Expected - int64_t(PlannedTotal) - StretchTotal - int64_t(Before);
  int64_t Size = std::llabs(H);
  if (!NullMode && Size > int64_t(NullStartThreshold))
    NullMode = true;
  else if (NullMode && Size < int64_t(NullStopThreshold))
    NullMode = false;
  if (!NullMode && Size < int64_t(GoThreshold))
    return {Raw, 0};
  DWORD Percent = NullMode ? Tuning.SupplyNullMaxPercent : Tuning.SupplyMaxPercent;
  int64_t Largest = int64_t(double(Percent) * 0.01 * double(D));
  H = std::clamp(H, -Largest, Largest);
  if (Tuning.IsSupplyNullBuffer && NullMode)
    return {uint64_t(D + H), -1};
  int64_t Interval = D / (std::llabs(H) + 1);
  if (Interval >= 2)
    return {uint64_t(D + H), Interval};
  // Too many corrections to spread: half the block at most.
  return {uint64_t(H > 0 ? D + (D / 2 - 1) : D + (1 - D / 2)), 2};
}

void BatchPlanner::stretch(const int16_t *In, uint64_t Count, uint64_t Target, int64_t Interval,
                           uint32_t Channels, int16_t *Out) {
  std::memset(Out, 0, size_t(Target) * Channels * sizeof(int16_t));
  StretchTotal += int64_t(Target) - int64_t(Count);
  FramesAtLastStretch = FramesEncoded;
  if (Tuning.IsSupplyNullBuffer && NullMode)
    return;
  bool Removing = Target < Count;
  uint64_t Corrections = Removing ? Count - Target : Target - Count;
  uint64_t O = 0;
  auto Put = [&](uint64_t At, const int16_t *Frame) {
    if (At < Target)
      std::memcpy(Out + At * Channels, Frame, Channels * sizeof(int16_t));
  };
  for (uint64_t I = 0; I < Count; ++I) {
    const int16_t *Frame = In + I * Channels;
    if (I > 0 && Interval > 0 && I % uint64_t(Interval) == 0 && Corrections > 0) {
      --Corrections;
      // A sample between this one and the last, weighted by where the
      // block stands.
      int16_t Blend[8];
      for (uint32_t C = 0; C < Channels && C < 8; ++C) {
        int64_t Mixed = (int64_t(Count - I) * In[I * Channels + C] + int64_t(I) * In[(I - 1) * Channels + C]) /
                        int64_t(Count);
        Blend[C] = int16_t(std::clamp<int64_t>(Mixed, -32768, 32767));
      }
      if (Removing) {
        if (O > 0)
          Put(O - 1, Blend);
        continue;
      }
      Put(O++, Blend);
      Put(O++, Frame);
      continue;
    }
    Put(O++, Frame);
  }
}

bool BatchPlanner::tryBatch(SampleQueue &Video, size_t K, uint64_t Sum, uint64_t Last, REFERENCE_TIME T,
                            bool Final, size_t VideoWalk, Batch &Out) {
  uint64_t Raw = Sum - SamplesEncoded;
  Correction Fixed{Raw, 0};
  if (NullMode || FramesEncoded >= FramesAtLastStretch + Tuning.SupplyEveryFrame)
    Fixed = correct(Raw, Raw - Last, T);
  int64_t D = int64_t(double(SamplesEncoded + Fixed.Samples) / SamplesPerFrame - double(FramesEncoded));
  if (D <= 0)
    return false;
  int64_t Left = D;
  size_t Counted = 0;
  while (Left > 0 && Counted < VideoWalk) {
    Left -= int64_t(Video.at(Counted).Word) + 1;
    ++Counted;
  }
  if (Left > 0) {
    if (!Final || Counted == 0)
      return false;
    Video.setWord(Counted - 1, Video.at(Counted - 1).Word + uint32_t(Left));
  }
  Out = {Counted, D, K, Raw, Fixed.Samples, Fixed.Interval, Final};
  return true;
}

bool BatchPlanner::plan(SampleQueue &Video, SampleQueue &Sound, bool Final, Batch &Out) {
  if (!Aligned && !align(Video, Sound))
    return false;
  size_t VideoCount = Video.size();
  size_t SoundCount = Sound.size();
  size_t VideoWalk = Final ? VideoCount : (VideoCount ? VideoCount - 1 : 0);
  size_t SoundWalk = Final ? SoundCount : (SoundCount ? SoundCount - 1 : 0);

  uint64_t Frames = FramesEncoded;
  for (size_t I = 0; I < VideoWalk; ++I)
    Frames += uint64_t(Video.at(I).Word) + 1;
  uint64_t Budget = uint64_t(double(Frames) * SamplesPerFrame);

  // The fewest sound records whose samples pass the budget, and the sum of
  // the ones before them.
  uint64_t Sum = SamplesEncoded, SumBefore = SamplesEncoded;
  uint64_t Last = 0, LastBefore = 0; // the samples of record k, of record k - 1
  REFERENCE_TIME T = 0, TBefore = 0;
  size_t K = 0;
  bool Passed = false;
  for (size_t I = 0; I < SoundWalk; ++I) {
    SumBefore = Sum;
    TBefore = T;
    LastBefore = Last;
    EncmuxSampleRecord Block = Sound.at(I);
    Last = recordSamples(Block);
    Sum += Last;
    T = Block.Start;
    K = I + 1;
    if (Sum > Budget) {
      Passed = true;
      break;
    }
  }

  bool Found = false;
  if (Passed) {
    Found = tryBatch(Video, K, Sum, Last, T, Final, VideoWalk, Out);
    if (!Found && K > 1)
      Found = tryBatch(Video, K - 1, SumBefore, LastBefore, TBefore, Final, VideoWalk, Out);
  } else if (K >= 1) {
    // Every record fits the budget: all of them, as the k - 1 of a record
    // that would pass it.
    Found = tryBatch(Video, K, Sum, Last, T, Final, VideoWalk, Out);
  }

  if (!Final) {
    if (!Found || Out.VideoRecords >= VideoCount || Out.SoundRecords >= SoundCount)
      return false;
    PlannedTotal += Out.RawSamples;
    return true;
  }
  if (Found) {
    PlannedTotal += Out.RawSamples;
    return true;
  }
  if (SoundCount == 0)
    return false;
  // The last batch: the first sound record alone, uncorrected, and every
  // picture it needs.
  uint64_t First = recordSamples(Sound.at(0));
  int64_t D = int64_t(double(SamplesEncoded + First) / SamplesPerFrame - double(FramesEncoded));
  int64_t Left = D;
  size_t Counted = 0;
  while (Left > 0 && Counted < VideoCount) {
    Left -= int64_t(Video.at(Counted).Word) + 1;
    ++Counted;
  }
  if (Left > 0 && Counted > 0)
    Video.setWord(Counted - 1, Video.at(Counted - 1).Word + uint32_t(Left));
  Out = {Counted, std::max<int64_t>(D, 0), 1, First, First, 0, true};
  PlannedTotal += First;
  return true;
}

} // namespace encmux
