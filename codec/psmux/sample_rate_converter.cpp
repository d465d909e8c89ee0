/*
 * Converts 16-bit PCM between nine sample rates and leaves two-channel output in byte rings that
 * read drains. put checks the format, flushes the old one if it changed and cuts the input into
 * pieces. At equal rates a piece is only copied; otherwise it joins the frames left in History and
 * passes one or two polyphase filters, with Inter between them. Frames a filter still needs stay
 * at the front of its buffer for the next piece. setUp has to succeed before the first put, and
 * flush brings out the tail after the last.
 */
#include "codec/psmux/sample_rate_converter.h"

#include <algorithm>
#include <new>

namespace psmux {

// ------------------------------------------------------------------ kernels

static int16_t clampQ15(int64_t Y) { return int16_t(std::clamp<int64_t>(Y >> 15, -32768, 32767)); }

// The taps of a phase sum to 32768, so a steady input of 1000 adds up to 32768000 and the shift
// gives 1000 again. One product fits 32 bits but eight together may not, hence the 64-bit sum.
// Negative taps can push a loud signal past full scale, so the result is clamped.
static int16_t monoKernel(const int16_t *X, const int16_t *T) {
  int64_t Y = 0;
  for (int K = 0; K < 8; ++K)
    Y += int32_t(X[K]) * T[K];
  return clampQ15(Y);
}

static void stereoKernel(const int16_t *X, const int16_t *T, int16_t *L, int16_t *R) {
  int64_t Yl = 0, Yr = 0;
  for (int K = 0; K < 8; ++K) {
    Yl += int32_t(X[2 * K]) * T[K];
    Yr += int32_t(X[2 * K + 1]) * T[K];
  }
  *L = clampQ15(Yl);
  *R = clampQ15(Yr);
}

ResampleKernels plainResampleKernels() { return {monoKernel, stereoKernel}; }

// ------------------------------------------------------------------ ratios

namespace {

// Up and Ratio are set up alike; only Down turns a table round. None marks a missing second stage.
enum class Kind : uint8_t { None, Up, Down, Ratio };

struct StageSpec {
  Kind K;
  ResampleTable Table;
};

// Two stages go through a rate in between: 11025 to 32000 is first raised by 4 to 44100, then
// taken 441:320 to 32000.
struct RatioRow {
  uint32_t In, Out;
  StageSpec First, Second;
};

constexpr StageSpec None{Kind::None, ResampleTable::T2};
constexpr StageSpec Up2{Kind::Up, ResampleTable::T2};
constexpr StageSpec Up4{Kind::Up, ResampleTable::T4};
constexpr StageSpec Down2{Kind::Down, ResampleTable::T2};
constexpr StageSpec Down4{Kind::Down, ResampleTable::T4};
constexpr StageSpec R3To2{Kind::Ratio, ResampleTable::T3To2};
constexpr StageSpec R441To320{Kind::Ratio, ResampleTable::T441To320};
constexpr StageSpec R160To147{Kind::Ratio, ResampleTable::T160To147};
constexpr StageSpec R320To441{Kind::Ratio, ResampleTable::T320To441};
constexpr StageSpec R147To160{Kind::Ratio, ResampleTable::T147To160};
constexpr StageSpec R2To3{Kind::Ratio, ResampleTable::T2To3};

// Every conversion the converter holds a filter for.
constexpr RatioRow Ratios[] = {
    {8000, 32000, Up4, None},         {11025, 32000, Up4, R441To320}, {12000, 32000, Up4, R3To2},
    {16000, 32000, Up2, None},        {22050, 32000, Up2, R441To320}, {24000, 32000, Up2, R3To2},
    {44100, 32000, R441To320, None},  {48000, 32000, R3To2, None},
    {8000, 44100, Up4, R320To441},    {11025, 44100, Up4, None},      {12000, 44100, Up4, R160To147},
    {16000, 44100, Up2, R320To441},   {22050, 44100, Up2, None},      {24000, 44100, Up2, R160To147},
    {32000, 44100, R320To441, None},  {48000, 44100, R160To147, None},
    {8000, 48000, Up4, R2To3},        {11025, 48000, Up4, R147To160}, {12000, 48000, Up4, None},
    {16000, 48000, Up2, R2To3},       {22050, 48000, Up2, R147To160}, {24000, 48000, Up2, None},
    {32000, 48000, R2To3, None},      {44100, 48000, R147To160, None},
    {16000, 8000, Down2, None},       {32000, 8000, Down4, None},     {44100, 8000, R441To320, Down4},
    {48000, 8000, R3To2, Down4},
    {22050, 11025, Down2, None},      {32000, 11025, R320To441, Down4}, {44100, 11025, Down4, None},
    {48000, 11025, R160To147, Down4},
    {24000, 12000, Down2, None},      {32000, 12000, R2To3, Down4},   {44100, 12000, R147To160, Down4},
    {48000, 12000, Down4, None},
    {8000, 16000, Up2, None},         {32000, 16000, Down2, None},    {44100, 16000, R441To320, Down2},
    {48000, 16000, R3To2, Down2},
    {11025, 22050, Up2, None},        {32000, 22050, R320To441, Down2}, {44100, 22050, Down2, None},
    {48000, 22050, R160To147, Down2},
    {12000, 24000, Up2, None},        {32000, 24000, R2To3, Down2},   {44100, 24000, R147To160, Down2},
    {48000, 24000, Down2, None},
};

constexpr uint32_t Rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

// Two known rates do not make a conversion: 22050 to 24000 has no row in Ratios, so put asks
// findRatio as well.
bool knownRate(uint32_t Rate) { return std::find(std::begin(Rates), std::end(Rates), Rate) != std::end(Rates); }

const RatioRow *findRatio(uint32_t In, uint32_t Out) {
  for (const RatioRow &R : Ratios)
    if (R.In == In && R.Out == Out)
      return &R;
  return nullptr;
}

void ratioOf(ResampleTable T, uint32_t &E, uint32_t &C) {
  switch (T) {
  case ResampleTable::T3To2: E = 3, C = 2; return;
  case ResampleTable::T441To320: E = 441, C = 320; return;
  case ResampleTable::T160To147: E = 160, C = 147; return;
  case ResampleTable::T320To441: E = 320, C = 441; return;
  case ResampleTable::T147To160: E = 147, C = 160; return;
  case ResampleTable::T2To3: E = 2, C = 3; return;
  case ResampleTable::T2: E = 1, C = 2; return;
  case ResampleTable::T4: E = 1, C = 4; return;
  case ResampleTable::Count: break;
  }
  E = C = 1;
}

} // namespace

// ------------------------------------------------------------------ set-up

int SampleRateConverter::setUp(uint32_t MaxFrames, uint32_t OutputRate, uint32_t OutChannels, uint32_t,
                               uint32_t RingExponent, bool InterleavedOutput, bool UseMmx) {
  if (!knownRate(OutputRate) || OutChannels != 2 || MaxFrames == 0)
    return 1;
  Max = MaxFrames;
  OutRate = OutputRate;
  Interleaved = InterleavedOutput;
  Mmx = UseMmx;
  Kernels = plainResampleKernels();  // the SIMD build of these kernels gives the same samples
  // With the output rate as the previous one, the first put finds nothing to flush. Input at
  // another rate still counts as a change and gets its filters primed.
  PrevRate = OutRate;
  PrevChannels = 1;
  HistoryFill = InterFill = 0;
  // Slack beyond a piece: the unconverted rest of the last piece (under
  // E + 8 frames, E at most 441) and the 8 zero frames of a flush.
  const size_t Slack = 512;
  try {
    History.assign((PieceFrames + Slack) * 2, 0);
    // The factors are the largest growth up to each point: a first stage makes at most 4 frames of
    // one, and 8000 to 48000 makes 6. The doubling is for two channels; OutB holds only the right
    // one.
    Inter.assign((PieceFrames * 4 + Slack) * 2, 0);
    OutA.assign((PieceFrames * 6 + Slack) * 2, 0);
    OutB.assign(PieceFrames * 6 + Slack, 0);
  } catch (const std::bad_alloc &) {
    return 1;
  }
  if (!Left.allocate(RingExponent) || (!Interleaved && !Right.allocate(RingExponent)))
    return 1;
  return 0;
}

bool SampleRateConverter::chooseStages(uint32_t Rate) {
  const RatioRow *Row = findRatio(Rate, OutRate);
  if (!Row)
    return false;
  auto make = [](const StageSpec &Spec, Stage &S) {
    uint32_t E = 1, C = 1;
    ratioOf(Spec.Table, E, C);
    const PhaseTable T = resampleTable(Spec.Table);
    S.Taps = T.Taps;
    // T4 is listed as 1 in, 4 out. Swapped, it is 4 in, 1 out, so a cycle has a single step.
    if (Spec.K == Kind::Down) {
      S.E = C;  // down k: k inputs, one output with phase 0 of Tk
      S.C = 1;
    } else {
      S.E = E;
      S.C = C;
    }
  };
  // A single stage is put in Last, not First, so that convertPiece and flush can always finish
  // with Last.
  TwoStages = Row->Second.K != Kind::None;
  if (TwoStages) {
    make(Row->First, First);
    make(Row->Second, Last);
  } else {
    make(Row->First, Last);
  }
  return true;
}

void SampleRateConverter::buildSteps(Stage &S, uint32_t N) {
  S.Steps.resize(S.C);
  for (uint32_t I = 0; I < S.C; ++I) {
    // A step is the distance from the input position of one output to the next, both rounded up.
    // For 3:2 the steps are 2 and 1, which add up to E. They count samples, so stereo makes them 4
    // and 2, and a change of channels needs new steps.
    const uint32_t A = (S.E * (I + 1) + S.C - 1) / S.C;
    const uint32_t B = (S.E * I + S.C - 1) / S.C;
    S.Steps[I] = N * (A - B);
  }
}

// ------------------------------------------------------------------ convert

// Runs up to Outputs outputs from Src (Fill frames) starting at frame Pos:
// whole cycles while Pos + E + 8 < Fill when Outputs is unlimited, else the
// given count. Writes interleaved (or mono) to A, or left to A and right to B.
uint32_t SampleRateConverter::runStage(const Stage &S, const int16_t *Src, uint32_t Fill, uint32_t Outputs,
                                       bool Separate, int16_t *A, int16_t *B, uint32_t &Pos) const {
  const uint32_t N = Channels;
  uint32_t Made = 0;
  auto one = [&](uint32_t Phase, const int16_t *X) {
    const int16_t *Taps = S.Taps + size_t(Phase) * 8;
    if (N == 1) {
      A[Made++] = Kernels.Mono(X, Taps);
      return;
    }
    if (Separate)
      Kernels.Stereo(X, Taps, &A[Made], &B[Made]);
    else
      Kernels.Stereo(X, Taps, &A[2 * Made], &A[2 * Made + 1]);
    ++Made;
  };
  if (Outputs == UINT32_MAX) {
    // Each output reads 8 frames, and this test keeps the whole cycle's reads inside Fill. With
    // 3:2 and 20 frames, cycles start at 0, 3 and 6; at 9 the sum is 20, not below Fill, so it
    // stops with 6 outputs and 11 frames left.
    while (Pos + S.E + 8 < Fill) {
      const int16_t *X = Src + size_t(Pos) * N;
      for (uint32_t I = 0; I < S.C; ++I) {
        one(I, X);
        X += S.Steps[I];
      }
      Pos += S.E;
    }
    return Made;
  }
  // A counted run (flush): whole cycles, then a partial one.
  while (Made + S.C <= Outputs) {
    const int16_t *X = Src + size_t(Pos) * N;
    for (uint32_t I = 0; I < S.C; ++I) {
      one(I, X);
      X += S.Steps[I];
    }
    Pos += S.E;
  }
  // Pos is not moved for the partial cycle, as flushStage discards the rest of the buffer anyway.
  const int16_t *X = Src + size_t(Pos) * N;
  for (uint32_t I = 0; Made < Outputs; ++I) {
    one(I, X);
    X += S.Steps[I];
  }
  return Made;
}

void SampleRateConverter::compact(std::vector<int16_t> &Block, uint32_t &Fill, uint32_t Pos) const {
  // Moves the unread tail to the front: of 20 frames with Pos at 9, 11 remain. The target lies
  // before the source, so a forward copy works when they overlap.
  std::copy(Block.begin() + long(Pos) * Channels, Block.begin() + long(Fill) * Channels, Block.begin());
  Fill -= Pos;
}

void SampleRateConverter::writeOutput(uint32_t Frames, bool Separate) {
  if (Frames == 0)
    return;
  // Mono input is written twice, so both output channels carry the same samples. Ring lengths are
  // in bytes: 2 for a sample, 4 for a stereo frame.
  if (Channels == 1) {
    if (Interleaved) {
      for (uint32_t I = 0; I < Frames; ++I) {
        const int16_t Pair[2] = {OutA[I], OutA[I]};
        Left.write(Pair, 4);
      }
      return;
    }
    Left.write(OutA.data(), Frames * 2);
    Right.write(OutA.data(), Frames * 2);
    return;
  }
  if (!Separate) {
    Left.write(OutA.data(), Frames * 4);
    return;
  }
  Left.write(OutA.data(), Frames * 2);
  Right.write(OutB.data(), Frames * 2);
}

void SampleRateConverter::convertPiece(const int16_t *Samples, uint32_t Frames) {
  // New frames go behind the unread ones, so filter windows run across the border between pieces
  // without a seam.
  std::copy(Samples, Samples + size_t(Frames) * Channels, History.begin() + long(HistoryFill) * Channels);
  HistoryFill += Frames;
  const bool Separate = Channels == 2 && !Interleaved;
  uint32_t Pos = 0;
  if (TwoStages) {
    // The first stage never splits the channels, since the second reads Inter in the same layout
    // as History. Its output goes behind what the second stage left unread last time.
    const uint32_t Made = runStage(First, History.data(), HistoryFill, UINT32_MAX, false,
                                   Inter.data() + size_t(InterFill) * Channels, nullptr, Pos);
    InterFill += Made;
    compact(History, HistoryFill, Pos);
    Pos = 0;
    const uint32_t Out = runStage(Last, Inter.data(), InterFill, UINT32_MAX, Separate, OutA.data(), OutB.data(), Pos);
    compact(Inter, InterFill, Pos);
    writeOutput(Out, Separate);
    return;
  }
  const uint32_t Out = runStage(Last, History.data(), HistoryFill, UINT32_MAX, Separate, OutA.data(), OutB.data(), Pos);
  compact(History, HistoryFill, Pos);
  writeOutput(Out, Separate);
}

void SampleRateConverter::passThrough(const int16_t *Samples, uint32_t Frames) {
  if (Channels == 1 || Interleaved) {
    std::copy(Samples, Samples + size_t(Frames) * Channels, OutA.begin());
    writeOutput(Frames, false);
    return;
  }
  for (uint32_t I = 0; I < Frames; ++I) {  // the split: no filtering
    OutA[I] = Samples[2 * I];
    OutB[I] = Samples[2 * I + 1];
  }
  writeOutput(Frames, true);
}

int SampleRateConverter::put(const int16_t *Samples, uint32_t Frames, uint32_t Rate, uint32_t InChannels) {
  if (Frames == 0)
    return PutOk;
  if (Frames > Max)
    return PutTooLong;
  // Tested before state changes, so a refused call leaves the pending input and the current format
  // as they were.
  if (!knownRate(Rate) || (InChannels != 1 && InChannels != 2) || (Rate != OutRate && !findRatio(Rate, OutRate)))
    return PutBadFormat;
  const bool Changed = Rate != PrevRate || InChannels != PrevChannels;
  if (Changed) {
    // The old tail must be converted while Channels and the stages still describe the old format,
    // so this comes before both are replaced.
    if (PrevRate != OutRate)
      flush();
    HistoryFill = InterFill = 0;
  }
  Channels = InChannels;
  if (Rate == OutRate) {
    for (uint32_t Done = 0; Done < Frames; Done += std::min(PieceFrames, Frames - Done))
      passThrough(Samples + size_t(Done) * Channels, std::min(PieceFrames, Frames - Done));
  } else {
    // Runs on each call but sets only Taps, E and C in a stage. Steps stay valid from the last
    // format change, which is when they are rebuilt.
    chooseStages(Rate);
    if (Changed) {
      if (TwoStages)
        buildSteps(First, Channels);
      buildSteps(Last, Channels);
      // The filters start from four frames of silence.
      std::fill(History.begin(), History.begin() + 4 * Channels, 0);
      std::fill(Inter.begin(), Inter.begin() + 4 * Channels, 0);
      HistoryFill = InterFill = 4;
    }
    for (uint32_t Done = 0; Done < Frames; Done += std::min(PieceFrames, Frames - Done))
      convertPiece(Samples + size_t(Done) * Channels, std::min(PieceFrames, Frames - Done));
  }
  PrevRate = Rate;
  PrevChannels = InChannels;
  return PutOk;
}

// Converts what the history holds, padded with 8 frames of silence, into
// truncate(fill x C / E) outputs.
void SampleRateConverter::flushStage(const Stage &S, std::vector<int16_t> &Src, uint32_t &Fill, bool Separate,
                                     int16_t *A, int16_t *B, uint32_t &Produced) {
  std::fill(Src.begin() + long(Fill) * Channels, Src.begin() + long(Fill + 8) * Channels, 0);
  // With 11 frames left at 3:2 this is 22 / 3, so 7 outputs: three whole cycles and one output of
  // a fourth. The silence added above gives the last windows something to read past the real
  // input.
  const uint32_t Outputs = uint32_t(uint64_t(Fill) * S.C / S.E);
  uint32_t Pos = 0;
  Produced = runStage(S, Src.data(), Fill + 8, Outputs, Separate, A, B, Pos);
  Fill = 0;
}

void SampleRateConverter::flush() {
  if (PrevRate == OutRate)
    return;  // same rate: nothing is pending
  const bool Separate = Channels == 2 && !Interleaved;
  uint32_t Made = 0;
  if (TwoStages) {
    // The first stage is emptied before the second, because its last outputs join Inter and still
    // have to pass through Last.
    flushStage(First, History, HistoryFill, false, Inter.data() + size_t(InterFill) * Channels, nullptr, Made);
    InterFill += Made;
  }
  flushStage(Last, TwoStages ? Inter : History, TwoStages ? InterFill : HistoryFill, Separate, OutA.data(),
             OutB.data(), Made);
  writeOutput(Made, Separate);
  // Start again from silence should more input follow at the same rate.
  std::fill(History.begin(), History.begin() + 4 * Channels, 0);
  std::fill(Inter.begin(), Inter.begin() + 4 * Channels, 0);
  // put primes the buffers only on a format change, so the silent frames have to be counted in
  // here for further input in the same format.
  HistoryFill = InterFill = 4;
}

uint32_t SampleRateConverter::read(uint32_t Count, int16_t *LeftOut, int16_t *RightOut) {
  if (Interleaved)
    return Left.read(LeftOut, Count * 4) / 4;
  // Right is asked for just as many frames as Left gave, which keeps the two rings in step when
  // fewer than Count are waiting.
  const uint32_t N = Left.read(LeftOut, Count * 2) / 2;
  Right.read(RightOut, N * 2);
  return N;
}

} // namespace psmux
