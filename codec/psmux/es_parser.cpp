#include "codec/psmux/es_parser.h"

namespace psmux {

// ---------------------------------------------------------------- video

void VideoParser::restart(uint64_t StartTicks, uint64_t FramePeriod) {
  Reorder.clear();
  Period = FramePeriod;
  Clock = StartTicks - FramePeriod;  // the first picture's DTS is the start time
  Taken = UnitStart = 0;
  InUnit = InHeaders = SawSequence = SawGop = Ended = false;
  HeldIndex = -1;
}

bool VideoParser::startUnit(uint32_t Type, uint64_t Abs, uint64_t Dts, uint32_t Flag) {
  Pending P{};
  P.Au.Type = Type;
  P.Au.Dts = P.Au.Pts = Dts;
  P.Au.Flag = Flag;
  P.PtsKnown = Type != AU_I && Type != AU_P;
  if (!Reorder.push(P))
    return false;
  UnitStart = Abs;
  InUnit = true;
  return true;
}

void VideoParser::finishUnit(uint64_t Abs) {
  if (!InUnit)
    return;
  Pending &P = Reorder.back();
  P.Au.Size = uint32_t(Abs - UnitStart);
  P.Complete = true;
  InUnit = InHeaders = SawSequence = SawGop = false;
}

bool VideoParser::release(ParsedRing &Out) {
  while (!Reorder.empty() && Reorder.front().Complete && Reorder.front().PtsKnown) {
    if (!Out.push(Reorder.front().Au))
      return false;
    Reorder.popFront();
    if (HeldIndex >= 0)
      --HeldIndex;
  }
  return true;
}

static bool isStartCode(const uint8_t *P) { return P[0] == 0 && P[1] == 0 && P[2] == 1; }

static bool opensUnit(uint8_t Code) { return Code == 0xB3 || Code == 0xB8 || Code == 0x00; }

TakeInResult VideoParser::takeIn(const TakeInBytes &In, ParsedRing &Out) {
  TakeInResult R{false, 0};
  if (Ended)
    return R.Ok = In.Length == 0, R;
  if (In.Length > 0 && (In.Length < 4 || !isStartCode(In.Data) || !opensUnit(In.Data[3])))
    return R;

  const uint8_t *D = In.Data;
  uint32_t I = 0;
  while (I + 3 < In.Length) {
    if (!isStartCode(D + I)) {
      ++I;
      continue;
    }
    const uint8_t Code = D[I + 3];
    const uint64_t Abs = Taken + I;
    if (Code == 0xB3 || Code == 0xB8) {
      const bool Sequence = Code == 0xB3;
      if (InHeaders) {
        // One run of headers holds at most one sequence header, before the GOP header.
        if (Sequence && (SawSequence || SawGop))
          return R;
      } else {
        finishUnit(Abs);
        if (!startUnit(AU_HEADERS, Abs, 0, 0))
          return R;
        InHeaders = true;
      }
      (Sequence ? SawSequence : SawGop) = true;
    } else if (Code == 0x00) {
      if (I + 5 >= In.Length)
        return R;  // picture header cut short
      const uint32_t CodingType = (D[I + 5] >> 3) & 7;
      if (CodingType < 1 || CodingType > 3)
        return R;
      Clock += Period;
      if (InHeaders)
        Reorder.back().Au.Dts = Reorder.back().Au.Pts = Clock;  // headers go with their picture
      finishUnit(Abs);
      uint32_t Flag = 0;
      if (In.Flags && R.FlagsUsed < In.FlagCount)
        Flag = In.Flags[R.FlagsUsed++];
      const uint32_t Type = CodingType == 1 ? AU_I : CodingType == 2 ? AU_P : AU_B;
      if (!startUnit(Type, Abs, Clock, Flag))
        return R;
      if (Type != AU_B) {
        if (HeldIndex >= 0) {
          Reorder[uint32_t(HeldIndex)].Au.Pts = Clock;
          Reorder[uint32_t(HeldIndex)].PtsKnown = true;
        }
        HeldIndex = int(Reorder.size()) - 1;
      }
    }
    // Hand on what is complete as soon as it is, so the reorder slots only
    // ever hold the pictures around one reference picture.
    if (!release(Out))
      return R;
    I += 4;
  }
  Taken += In.Length;

  if (In.End) {
    // The rest forms the last unit; a held reference picture is shown one
    // period after the last decoded one.
    finishUnit(Taken);
    if (HeldIndex >= 0) {
      Reorder[uint32_t(HeldIndex)].Au.Pts = Clock + Period;
      Reorder[uint32_t(HeldIndex)].PtsKnown = true;
      HeldIndex = -1;
    }
    if (!Reorder.empty() && !Reorder.back().Complete)
      return R;  // cannot happen: finishUnit completed it
    Ended = true;
  }
  R.Ok = release(Out);
  return R;
}

// ---------------------------------------------------------------- audio

// Bit rates of MPEG-1 audio in kbit/s by layer (1-3) and index (1-14).
static const uint16_t AudioBitRates[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};
static const uint32_t AudioFrequencies[3] = {44100, 48000, 32000};

uint32_t mpegAudioFrameLength(const uint8_t *H, uint32_t *Layer, uint32_t *Frequency) {
  if (H[0] != 0xFF || (H[1] & 0xF0) != 0xF0 || !(H[1] & 0x08))
    return 0;  // no sync, or not MPEG-1
  const uint32_t LayerBits = (H[1] >> 1) & 3;
  const uint32_t RateIndex = H[2] >> 4;
  const uint32_t FreqIndex = (H[2] >> 2) & 3;
  if (LayerBits == 0 || RateIndex == 0 || RateIndex == 15 || FreqIndex == 3)
    return 0;
  const uint32_t L = 4 - LayerBits;  // 1, 2 or 3
  const uint32_t Padding = (H[2] >> 1) & 1;
  const uint32_t BitRate = AudioBitRates[L - 1][RateIndex] * 1000u;
  const uint32_t F = AudioFrequencies[FreqIndex];
  if (Layer)
    *Layer = L;
  if (Frequency)
    *Frequency = F;
  if (L == 1)
    return (12 * BitRate / F + Padding) * 4;
  return 144 * BitRate / F + Padding;
}

void AudioParser::restart(uint64_t StartTicks) {
  Clock = StartTicks;
  FortyNinths = 0;
  Ended = false;
}

// Frame duration in ticks: 384 or 1152 samples at 27 MHz. At 44.1 kHz the
// duration is not whole: 2/49 (Layer I) or 6/49 (Layers II, III) of a tick
// accumulate and add one tick each time they reach 49.
static void advanceAudioClock(uint64_t &Clock, uint32_t &FortyNinths, uint32_t Layer, uint32_t Frequency) {
  const bool LayerOne = Layer == 1;
  switch (Frequency) {
  case 48000:
    Clock += LayerOne ? 216000 : 648000;
    return;
  case 32000:
    Clock += LayerOne ? 324000 : 972000;
    return;
  default:
    Clock += LayerOne ? 235102 : 705306;
    FortyNinths += LayerOne ? 2 : 6;
    if (FortyNinths >= 49) {
      FortyNinths -= 49;
      Clock += 1;
    }
    return;
  }
}

TakeInResult AudioParser::takeIn(const TakeInBytes &In, ParsedRing &Out, uint32_t &FramedBytes) {
  TakeInResult R{false, 0};
  FramedBytes = 0;
  if (Ended)
    return R.Ok = In.Length == 0, R;
  uint32_t Pos = 0;
  while (In.Length - Pos >= 4) {
    uint32_t Layer = 0, Frequency = 0;
    const uint32_t Length = mpegAudioFrameLength(In.Data + Pos, &Layer, &Frequency);
    if (Length == 0)
      return R;
    if (In.Length - Pos < Length)
      break;
    AccessUnit Au{};
    Au.Type = AU_I;
    Au.Size = Length;
    Au.Dts = Au.Pts = Clock;
    if (!Out.push(Au))
      return R;
    advanceAudioClock(Clock, FortyNinths, Layer, Frequency);
    Pos += Length;
  }
  FramedBytes = Pos;
  if (In.End) {
    if (Pos != In.Length)
      return R;  // the final block ends inside a frame
    Ended = true;
  }
  R.Ok = true;
  return R;
}

} // namespace psmux
