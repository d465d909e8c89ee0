// Access-unit parsers of the multiplexer core: they find the access units in
// the bytes a stream appends, stamp them with DTS and PTS and hand complete
// ones on in coded order.
#pragma once

#include <cstdint>

#include "codec/psmux/access_unit.h"

namespace psmux {

using ParsedRing = AuRing;

// The bytes of one take-in: Data[0..Length) are new; Flags[0..FlagCount) are
// the picture flags not yet taken in (Flags may be null).
struct TakeInBytes {
  const uint8_t *Data;
  uint32_t Length;
  const uint8_t *Flags;
  uint32_t FlagCount;
  bool End;  // these are the stream's last bytes
};

struct TakeInResult {
  bool Ok;
  uint32_t FlagsUsed;
};

// MPEG-1/MPEG-2 video: one access unit per picture (from its picture start
// code to the next picture, sequence or GOP start code) and one per run of
// sequence and GOP headers. DTS follows the picture clock; an I or P picture
// waits for the next I or P picture, whose DTS is its PTS.
class VideoParser {
public:
  void restart(uint64_t StartTicks, uint64_t FramePeriod);
  TakeInResult takeIn(const TakeInBytes &In, ParsedRing &Out);

private:
  struct Pending {
    AccessUnit Au;
    bool Complete;  // its end has been seen
    bool PtsKnown;
  };
  bool startUnit(uint32_t Type, uint64_t Abs, uint64_t Dts, uint32_t Flag);
  void finishUnit(uint64_t Abs);
  bool release(ParsedRing &Out);

  FixedRing<Pending, ReorderSlots> Reorder;  // units not yet released, in coded order
  uint64_t Clock = 0;                // DTS of the latest picture
  uint64_t Period = 0;
  uint64_t Taken = 0;       // absolute bytes taken in
  uint64_t UnitStart = 0;   // absolute start of the unit in progress
  bool InUnit = false;      // a unit is in progress (its end not yet seen)
  bool SawSequence = false; // inside a header unit
  bool SawGop = false;
  bool Ended = false;
  bool InHeaders = false;   // the unit in progress holds sequence/GOP headers
  int HeldIndex = -1;       // reorder index of the I or P picture waiting for its PTS
};

// MPEG-1 audio (Layers I to III): one access unit per frame; PTS = DTS = the
// audio clock, which advances by the exact frame duration in ticks.
class AudioParser {
public:
  void restart(uint64_t StartTicks);
  // Data[0..Length) starts at the first byte not yet framed and covers the
  // bytes taken in earlier as well as the new ones. FramedBytes tells how
  // many of them now belong to complete frames.
  TakeInResult takeIn(const TakeInBytes &In, ParsedRing &Out, uint32_t &FramedBytes);

private:
  uint64_t Clock = 0;
  uint32_t FortyNinths = 0;  // accumulated 49ths of a tick (44.1 kHz)
  bool Ended = false;
};

// Frame length of an MPEG-1 audio frame, 0 when the header is not valid.
uint32_t mpegAudioFrameLength(const uint8_t *Header, uint32_t *Layer = nullptr, uint32_t *Frequency = nullptr);

} // namespace psmux
