// Converts blocks of 16-bit PCM (mono or interleaved stereo, nine input
// rates) to the stream's output rate with 8-tap polyphase filters in Q15, in
// one or two stages, and leaves separate left and right sample streams (or
// one interleaved stream) in PcmRings for the audio encoder to read.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/psmux/pcm_ring.h"
#include "codec/psmux/resample_tables.h"

namespace psmux {

// One output sample from 8 consecutive samples (or frames) and 8 taps.
struct ResampleKernels {
  int16_t (*Mono)(const int16_t *X, const int16_t *Taps);
  void (*Stereo)(const int16_t *X, const int16_t *Taps, int16_t *Left, int16_t *Right);
};
ResampleKernels plainResampleKernels();

class SampleRateConverter {
public:
  enum : int { PutOk = 0, PutTooLong = 1, PutBadFormat = 2 };

  // Returns 0, or 1 when an allocation fails or the output rate is not one
  // of the nine rates. OutChannels must be 2; the MMX flag asks for the
  // SIMD kernels, which give the same samples as the plain ones.
  int setUp(uint32_t MaxFrames, uint32_t OutRate, uint32_t OutChannels, uint32_t Reserved, uint32_t RingExponent,
            bool Interleaved, bool Mmx);
  int put(const int16_t *Samples, uint32_t Frames, uint32_t Rate, uint32_t Channels);
  void flush();
  uint32_t held() const { return Left.held(); }
  uint32_t read(uint32_t Count, int16_t *LeftOut, int16_t *RightOut);

  // Input frames converted per piece: bounds every block however long the
  // caller's block is (up-sampling by 4 then 2:3 makes 6 outputs per input).
  static constexpr uint32_t PieceFrames = 4096;

private:
  struct Stage {
    uint32_t E = 1, C = 1;
    const int16_t *Taps = nullptr;   // C phases of 8 taps
    std::vector<uint32_t> Steps;     // samples to advance after output i
  };
  bool chooseStages(uint32_t Rate);
  void buildSteps(Stage &S, uint32_t Channels);
  void convertPiece(const int16_t *Samples, uint32_t Frames);
  uint32_t runStage(const Stage &S, const int16_t *Src, uint32_t Fill, uint32_t Outputs, bool Separate,
                    int16_t *A, int16_t *B, uint32_t &Pos) const;
  void flushStage(const Stage &S, std::vector<int16_t> &Src, uint32_t &Fill, bool Separate, int16_t *A, int16_t *B,
                  uint32_t &Produced);
  void writeOutput(uint32_t Frames, bool Separate);
  void passThrough(const int16_t *Samples, uint32_t Frames);
  void compact(std::vector<int16_t> &Block, uint32_t &Fill, uint32_t Pos) const;

  PcmRing Left, Right;
  bool Interleaved = false;
  bool Mmx = false;
  ResampleKernels Kernels{};
  uint32_t Max = 0;
  uint32_t OutRate = 0;
  uint32_t Channels = 1;      // of the current input
  uint32_t PrevRate = 0;
  uint32_t PrevChannels = 1;
  bool TwoStages = false;
  Stage First, Last;
  std::vector<int16_t> History, Inter;  // interleaved as the input
  uint32_t HistoryFill = 0, InterFill = 0;  // frames
  std::vector<int16_t> OutA, OutB;     // left (or interleaved / mono) and right output blocks
};

} // namespace psmux
