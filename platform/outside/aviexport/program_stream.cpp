/*
 * Splits an MPEG program stream into packs and packets and hands the payloads of the first video
 * and first audio stream id it meets to the two sinks. Put appends a block to Held, and Drain
 * consumes the units that are whole and leaves a cut one for the next Put. A sink returning false
 * ends the loop and becomes Put's result.
 */
#include "platform/outside/aviexport/program_stream.h"

namespace aviexport {

namespace {

// Bytes of a packet's header before its payload, or 0 when it is not one
// this reader understands (MPEG-2 or MPEG-1 syntax).
size_t payloadStart(const uint8_t *P, size_t Size) {
  if (Size < 9)
    return 0;
  // MPEG-2 syntax: P[8] counts the header bytes after the fixed nine, so 5 there gives 14. The sum
  // may pass Size; Drain checks for that.
  if ((P[6] & 0xC0) == 0x80)
    return 9 + size_t(P[8]);
  size_t At = 6;
  while (At < Size && P[At] == 0xFF && At < 6 + 16)
    ++At;
  if (At < Size && (P[At] & 0xC0) == 0x40)
    At += 2;
  if (At >= Size)
    return 0;
  if ((P[At] & 0xF0) == 0x20)
    return At + 5;
  if ((P[At] & 0xF0) == 0x30)
    return At + 10;
  if (P[At] == 0x0F)
    return At + 1;
  return 0;
}

} // namespace

bool ProgramStream::Put(const uint8_t *Data, size_t Size) {
  Held.insert(Held.end(), Data, Data + Size);
  return Drain(false);
}

bool ProgramStream::Drain(bool) {
  size_t At = 0;
  bool Ok = true;
  while (Ok) {
    // The next start code.
    while (At + 4 <= Held.size() && !(Held[At] == 0 && Held[At + 1] == 0 && Held[At + 2] == 1 && Held[At + 3] >= 0xB9))
      ++At;
    if (At + 6 > Held.size())
      break;
    const uint8_t Id = Held[At + 3];
    const uint8_t *P = Held.data() + At;
    if (Id == 0xB9) { // program end
      At += 4;
      continue;
    }
    if (Id == 0xBA) {
      if (At + 14 > Held.size())
        break;
      const size_t Length = (P[4] & 0xC0) == 0x40 ? 14 + (P[13] & 7) : 12;
      if (At + Length > Held.size())
        break;
      At += Length;
      continue;
    }
    // The length field counts the bytes after itself: 07 EC is 2028, so the packet spans 2034.
    const size_t Length = 6 + (size_t(P[4]) << 8 | P[5]);
    if (At + Length > Held.size())
      break;
    const bool IsVideo = Id >= 0xE0 && Id <= 0xEF, IsAudio = Id >= 0xC0 && Id <= 0xDF;
    if (IsVideo && VideoId < 0)
      VideoId = Id;
    if (IsAudio && AudioId < 0)
      AudioId = Id;
    if (Id == VideoId || Id == AudioId) {
      const size_t Start = payloadStart(P, Length);
      if (Start > 0 && Start < Length)
        Ok = Id == VideoId ? Video(P + Start, Length - Start) : Audio(P + Start, Length - Start);
    }
    At += Length;
  }
  Held.erase(Held.begin(), Held.begin() + std::ptrdiff_t(std::min(At, Held.size())));
  return Ok;
}

} // namespace aviexport
