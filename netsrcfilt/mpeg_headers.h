// The small MPEG program-stream helpers the sources share: what kind of
// pack header a stream starts with, its mux rate, where its video sequence
// header lies, and the mapping of compact-disc sectors (2324 stored bytes
// shown as 2352) that MPEG-1 sources present.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace netsrc {

constexpr size_t PackHeaderBytes = 14;     // as captured from offset 0 of a source
constexpr size_t SequenceCopyBytes = 82;   // header after its code, one matrix, the extension
constexpr size_t Mpeg2PackBytes = 2048;
constexpr size_t Mpeg1SectorBytes = 2324;  // the bytes of a sector a file keeps
constexpr size_t Mpeg1PresentedSector = 2352;

using PackHeader = std::array<uint8_t, PackHeaderBytes>;
using SequenceCopy = std::array<uint8_t, SequenceCopyBytes>;

enum class PackKind { Mpeg1, Mpeg2 };

// 00 00 01 BA with the MPEG-2 marker bits in byte 4; anything else counts as
// MPEG-1.
bool isMpeg2PackHeader(const PackHeader &Header);
inline PackKind kindOf(const PackHeader &Header) {
  return isMpeg2PackHeader(Header) ? PackKind::Mpeg2 : PackKind::Mpeg1;
}
// In units of 50 bytes per second.
uint32_t muxRate(const PackHeader &Header);
// The length taken for a stream whose end is not known yet: 13 hours at its
// mux rate.
int64_t assumedLength(const PackHeader &Header);

// The picture format of a stream, from its sequence header copy.
struct StreamParams {
  uint16_t Width = 720;
  uint16_t Height = 480;
  uint8_t Aspect = 2;
  uint8_t FrameRate = 4;
  uint32_t BitRate = 9175; // units of 400 bit/s
  uint8_t Progressive = 0;
};
StreamParams streamParams(const SequenceCopy &Copy);
// A copy whose fields give the defaults of StreamParams.
SequenceCopy defaultSequenceCopy();

// Looks for a video sequence header in one pack (MPEG-2, 2048 bytes) or one
// sector (MPEG-1, 2324 bytes); the walk never leaves Pack, and a header
// whose 82 bytes do not all lie inside it is not taken.
bool findSequenceHeader(std::span<const uint8_t> Pack, PackKind Kind, SequenceCopy *Copy);

// Reads Length bytes at Position of a stream into Buffer; the count read,
// 0 at the end or on failure.
using ReadAt = std::function<size_t(int64_t Position, uint8_t *Buffer, size_t Length)>;
// The header scan of a stream that begins with a pack: its first 14 bytes
// are the first pack header, then the first of the first 500 sectors
// (MPEG-1, 2324 bytes) or packs (MPEG-2, 2048 bytes) that holds a sequence
// header gives the copy. False when there is no whole first header or no
// sequence header within that reach.
bool scanStreamHeaders(const ReadAt &Read, PackHeader *First, SequenceCopy *Copy);

// The six bytes of an MPEG-2 pack's clock field for the pack at Position of
// a stream of constant rate whose first pack is First, and that clock in
// 27 MHz units.
struct PackClock {
  std::array<uint8_t, 6> Bytes;
  uint64_t Clock27;
  uint64_t clock90() const { return Clock27 / 300; }
};
PackClock clockForPosition(const PackHeader &First, int64_t Position);

// The sector mapping of MPEG-1 sources. A read that follows the one before
// it by 32,768 presented bytes continues the stored bytes where they ended,
// as the splitter's sequential reads do.
class SectorScaling {
public:
  // Saturates: a stated length too long to scale stays the largest.
  static int64_t presentedLength(int64_t Stored) {
    const int64_t Sectors = Stored / int64_t(Mpeg1SectorBytes);
    return Sectors > INT64_MAX / int64_t(Mpeg1PresentedSector) ? INT64_MAX : Sectors * int64_t(Mpeg1PresentedSector);
  }
  // The stored position for presented position P.
  int64_t map(int64_t P);
  int64_t lastAsked() const { return LastAsked; }
  int64_t stored() const { return Stored; }

private:
  int64_t LastAsked = 0;
  int64_t Stored = 0;
};

} // namespace netsrc
