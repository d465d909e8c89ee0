/*
 * Builds the clipboard blocks for dragging capsules and reads such blocks back. A single capsule
 * travels as its bare ID, several as a count followed by pairs of kind and ID, with numbers stored
 * low byte first. The readers check the size before they touch the bytes, so a short or missing
 * block gives no value, or the caller's default for a flag.
 */
#include "shelfview/lib/capsule_formats.h"

#include "shelfview/lib/tape_api.h"

namespace shelfview {

namespace {

void putWord(std::vector<uint8_t> &Block, size_t At, uint32_t Value) {
  for (int B = 0; B < 4; ++B)
    Block[At + size_t(B)] = uint8_t(Value >> (8 * B));
}

uint32_t word(const uint8_t *Bytes) {
  return uint32_t(Bytes[0]) | uint32_t(Bytes[1]) << 8 | uint32_t(Bytes[2]) << 16 | uint32_t(Bytes[3]) << 24;
}

bool playable(CTapeApi &Api, DWORD Tape) { return !Api.IsReservedCapsule(Tape) && !Api.IsUnplayableCapsule(Tape); }

} // namespace

// The values must stand in the order of the struct's members. Registering a name again returns the
// same number, so this can run for each drag.
CapsuleFormats CapsuleFormats::Register() {
  return {RegisterClipboardFormat(CapsuleTapeFormat),    RegisterClipboardFormat(CapsuleListFormat),
          RegisterClipboardFormat(CapsuleMultiFormat),   RegisterClipboardFormat(CapsuleNotPlayFormat),
          RegisterClipboardFormat(LocalCabinetFormat),   RegisterClipboardFormat(DemoCabinetFormat)};
}

DragBlocks BuildDragBlocks(CTapeApi &Api, const std::vector<uint32_t> &Tapes, bool MarkDemo) {
  DragBlocks Blocks;
  if (Tapes.empty())
    return Blocks;
  const CapsuleFormats Formats = CapsuleFormats::Register();
  if (Tapes.size() == 1) {
    const DWORD Tape = Tapes.front();
    // Playability is tested first, so a list that cannot be played is marked NotPlay, not List.
    Blocks.CapsuleFormat = !playable(Api, Tape)      ? Formats.NotPlay
                           : Api.IsListCapsule(Tape) ? Formats.List
                                                     : Formats.Tape;
    Blocks.Capsules.assign(4, 0);
    putWord(Blocks.Capsules, 0, Tape);
  } else {
    Blocks.CapsuleFormat = Formats.Multi;
    // Twelve bytes per capsule is more than the 4 + 8 * N that get filled: three capsules take 36
    // bytes, of which 28 are used and the rest stay zero.
    Blocks.Capsules.assign(12 * Tapes.size(), 0);
    putWord(Blocks.Capsules, 0, uint32_t(Tapes.size()));
    for (size_t I = 0; I < Tapes.size(); ++I) {
      putWord(Blocks.Capsules, 4 + 8 * I, Api.IsListCapsule(Tapes[I]) ? MultiKindList : MultiKindOther);
      putWord(Blocks.Capsules, 8 + 8 * I, Tapes[I]);
    }
  }
  // A single capsule outside the local cabinets clears the flag for the whole drag.
  for (uint32_t Tape : Tapes)
    if (!Api.IsLocalCabinet(Tape, true)) {
      Blocks.Local = 0;
      break;
    }
  if (MarkDemo) {
    // The first capsule's cabinet decides for all; a negative number means no demo mark.
    const int Cabinet = Api.GetCabinetOfCapsule(Tapes.front());
    Blocks.Demo = Cabinet >= 0 && Api.IsDemoCabinet(DWORD(Cabinet));
  }
  return Blocks;
}

std::optional<uint32_t> ReadCapsuleId(const uint8_t *Bytes, size_t Size) {
  if (!Bytes || Size < 4)
    return std::nullopt;
  return word(Bytes);
}

std::optional<std::vector<uint32_t>> ReadCapsuleList(const uint8_t *Bytes, size_t Size) {
  if (!Bytes || Size < 4)
    return std::nullopt;
  const uint64_t Count = word(Bytes);
  // The entries the block can hold after its count; the count is never
  // believed beyond them.
  if (Count == 0 || Count > (Size - 4) / 8)
    return std::nullopt;
  std::vector<uint32_t> Tapes;
  Tapes.reserve(size_t(Count));
  for (uint64_t I = 0; I < Count; ++I)
    Tapes.push_back(word(Bytes + 8 + 8 * I));
  return Tapes;
}

uint32_t ReadFlag(const uint8_t *Bytes, size_t Size, uint32_t Default) {
  return Bytes && Size >= 4 ? word(Bytes) : Default;
}

} // namespace shelfview
