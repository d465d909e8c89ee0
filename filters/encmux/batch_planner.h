// Keeping sound and pictures in step: the run values of the worker and the
// three steps of each batch. Planning chooses which queued pictures go with
// which stretch of sound (aligning the starts on the first batch);
// correcting measures how far the sound has drifted from the clock and
// decides how many samples to add or remove, or to enter null mode;
// stretching adds or removes those samples evenly through the block.
#pragma once

#include "filters/encmux/sample_queue.h"
#include "filters/encmux/tuning.h"

#include <cstdint>

namespace encmux {

struct Batch {
  size_t VideoRecords = 0; // from the head of the video queue
  int64_t Frames = 0;      // D: frames to encode
  size_t SoundRecords = 0; // from the head of the sound queue
  uint64_t RawSamples = 0;
  uint64_t CorrectedSamples = 0;
  int64_t Interval = 0;    // 0 unchanged, -1 silence, else every this many samples
  bool Final = false;
};

struct Correction {
  uint64_t Samples;
  int64_t Interval;
};

class BatchPlanner {
public:
  // A new run: FrameRateCode 3 is 25 frames a second, anything else NTSC.
  void startRun(const EncmuxTuning &Tuning, uint32_t FrameRateCode, uint32_t InputRate, uint32_t Channels,
                uint32_t BitsPerSample);

  // The next batch, or false when nothing is ready yet. Aligning and, on
  // the final batch, the frames still owed change the video queue.
  bool plan(SampleQueue &Video, SampleQueue &Sound, bool Final, Batch &Out);
  // Raw samples of a block whose last sound record starts at T, Before of
  // them ahead of that record.
  Correction correct(uint64_t Raw, uint64_t Before, REFERENCE_TIME T);
  // Stretches Count stereo-or-mono frames of In to Target frames into Out
  // (Target frames, zeroed first), adding or removing a sample every
  // Interval; notes the change in the run's stretch total.
  void stretch(const int16_t *In, uint64_t Count, uint64_t Target, int64_t Interval, uint32_t Channels,
               int16_t *Out);
  void noteEncoded(uint64_t Frames, uint64_t Samples) {
    FramesEncoded += Frames;
    SamplesEncoded += Samples;
  }

  uint64_t framesEncoded() const { return FramesEncoded; }
  uint64_t samplesEncoded() const { return SamplesEncoded; }
  int64_t stretchTotal() const { return StretchTotal; }
  uint64_t plannedTotal() const { return PlannedTotal; }
  REFERENCE_TIME timeBase() const { return TimeBase; }
  bool nullMode() const { return NullMode; }
  double framePeriodMs() const { return FramePeriodMs; }
  double samplesPerFrame() const { return SamplesPerFrame; }
  uint32_t bytesPerSampleFrame() const { return BytesPerSampleFrame; }
  bool silentInNullMode() const { return Tuning.IsSupplyNullBuffer != 0; }

  // For tests: where a run stands.
  void setRunValues(uint64_t Frames, uint64_t Samples, uint64_t Planned, int64_t Stretched, REFERENCE_TIME Base,
                    bool Null) {
    FramesEncoded = Frames;
    SamplesEncoded = Samples;
    PlannedTotal = Planned;
    StretchTotal = Stretched;
    TimeBase = Base;
    NullMode = Null;
    Aligned = true;
  }

private:
  bool align(SampleQueue &Video, SampleQueue &Sound);
  // Steps 4 and 5 for the first K sound records summing to Sum samples
  // (after the samples encoded), the last of them Last samples long and
  // starting at T; fills Out when the pictures cover them.
  bool tryBatch(SampleQueue &Video, size_t K, uint64_t Sum, uint64_t Last, REFERENCE_TIME T, bool Final,
                size_t VideoWalk, Batch &Out);
  uint64_t recordSamples(const EncmuxSampleRecord &Record) const;
  REFERENCE_TIME frameDuration100ns() const { return REFERENCE_TIME(FramePeriodMs * 10000); }

  EncmuxTuning Tuning;
  uint64_t FramesEncoded = 0;
  uint64_t SamplesEncoded = 0;
  uint64_t FramesAtLastStretch = 0;
  int64_t StretchTotal = 0;
  uint64_t PlannedTotal = 0;
  REFERENCE_TIME TimeBase = 0;
  bool Aligned = false;
  double FramePeriodMs = 33.36666666666667;
  double SamplePeriodMs = 1000.0 / 48000;
  double SamplesPerFrame = 1601.6;
  uint32_t BytesPerSampleFrame = 4;
  uint32_t GoThreshold = 960;
  uint32_t NullStartThreshold = 4800;
  uint32_t NullStopThreshold = 2400;
  bool NullMode = false;
};

} // namespace encmux
