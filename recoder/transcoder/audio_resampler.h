// Converts 16-bit (or 8-bit) PCM to the audio encoder's sampling rate with an
// 8-tap polyphase filter and splits it into a left and a right sample ring.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "recoder/transcoder/resample_tables.h"
#include "recoder/transcoder/sample_ring.h"

enum : int32_t {
  RESAMPLE_OK = 0,
  RESAMPLE_NO_MEMORY = 65537,
  RESAMPLE_UNSUPPORTED = 65538,  // rate pair, channel count, sample size or call size
};

class AudioResampler {
public:
  // The most frames one process call takes, whatever the maximum opened with.
  static constexpr int32_t kMaxFramesPerCall = 100000;

  // Opens a resampler from Source to Target Hz (equal rates of 32000, 44100
  // or 48000 only split the channels). Out receives it, or nullptr on failure.
  static int32_t open(int32_t MaxFrames, int32_t Source, int32_t Target, int32_t Channels, int32_t Bits,
                      int32_t RingExponent, std::unique_ptr<AudioResampler> &Out);

  // Takes Frames interleaved frames; output lands in the rings. Output that
  // does not fit a ring is dropped (size the rings for the encoder's pace).
  int32_t process(const void *Samples, int32_t Frames);

  // Input frames that still wait in the filter's history and come out only
  // after this many further frames (0 when the rates are equal).
  int32_t tailFrames() const { return Pair ? Pair->P + 8 : 0; }

  SampleRing &left() { return Left; }
  SampleRing &right() { return Right; }
  int32_t channels() const { return Channels; }

private:
  AudioResampler(int32_t MaxFrames, int32_t Channels, int32_t Bits, int32_t RingExponent, const RatePair *Pair);
  void split(const int16_t *In, int32_t Frames);
  template <int32_t Ch> int32_t filterBlocks();

  int32_t MaxFrames, Channels, Bits;
  const RatePair *Pair;         // nullptr: equal rates
  std::vector<int16_t> Filter;  // Q rows of 8 taps
  std::vector<int32_t> Steps;   // input frames to advance after output i
  std::vector<int16_t> Input;   // history and new frames, interleaved
  std::vector<int16_t> Converted;  // 8-bit input widened
  std::vector<int16_t> LeftPlane, RightPlane;
  int32_t Held = 0;
  bool FirstCall = true;
  SampleRing Left, Right;
};
