// Measuring a recording cut off by a kill: the movie data to its last whole
// pack, the index data to its last whole record that points into it.
#include "vaultdb/tapes/recording_repair.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace vaultdb;

namespace {

// An MPEG-2 pack of Size bytes: header, then one video packet filling it.
std::string pack2(size_t Size = 2048, uint8_t Fill = 0x5A) {
  // The braces make a list of chars, so the zero bytes count as data instead of ending the string.
  // This header is 14 bytes, and the low three bits of its last byte, 0xF8, say that no stuffing
  // follows.
  std::string P = {0, 0, 1, char(0xBA), 0x44, 0, 4, 0, 4, 1, 1, char(0x89), char(0xC3), char(0xF8)};
  // The packet's length field leaves out its own six leading bytes: 2048 - 14 - 6 = 2028, stored
  // high byte first as 07 EC. Size must be at least 20, or this unsigned subtraction wraps.
  size_t Payload = Size - P.size() - 6;
  P += {0, 0, 1, char(0xE0), char(Payload >> 8), char(Payload & 0xFF)};
  P.append(Payload, char(Fill));
  return P;
}

// An MPEG-1 pack of Size bytes.
std::string pack1(size_t Size = 2048) {
  // An MPEG-1 header has 12 bytes and starts its fifth byte with bits 0010, where MPEG-2 has 01.
  // The default payload is therefore 2030 bytes.
  std::string P = {0, 0, 1, char(0xBA), 0x21, 0, 1, 0, 1, char(0x80), 0, 1};
  size_t Payload = Size - P.size() - 6;
  P += {0, 0, 1, char(0xC0), char(Payload >> 8), char(Payload & 0xFF)};
  P.append(Payload, char(0x33));
  return P;
}

// The reader keeps a reference to Bytes, so the string must outlive it. It answers like a file: a
// short count near the end and 0 from the end on.
ByteReader readerOf(const std::string &Bytes) {
  return [&Bytes](uint64_t Offset, uint8_t *Buffer, uint32_t Length) -> uint32_t {
    if (Offset >= Bytes.size())
      return 0;
    uint32_t N = uint32_t(std::min<uint64_t>(Length, Bytes.size() - Offset));
    std::memcpy(Buffer, Bytes.data() + Offset, N);
    return N;
  };
}

uint64_t wholeEnd(const std::string &Bytes, uint64_t From) {
  return wholeProgramStreamEnd(readerOf(Bytes), Bytes.size(), From);
}

// The wanted sizes are pack boundaries: 3 * 2048 = 6144, plus 4 when an end code follows. In the
// case cut into pre-allocated zeros the broken pack's stated length still fits in the file, so
// comparing it with the file size is not enough to reject it.
TEST(RecordingRepair, TheMovieDataEndsAfterItsLastWholePack) {
  const std::string Three = pack2() + pack2() + pack2();
  std::string BadMarker = pack2();
  // 0x84 starts with bits 10, which is neither the MPEG-2 nor the MPEG-1 form, while the start
  // code before it stays intact.
  BadMarker[4] = char(0x84);
  struct Case {
    const char *What;
    std::string Bytes;
    // Passed as From. It may lie inside a pack: 3000 falls in the second one, and 6844 is exactly
    // where the cut fourth pack stops.
    uint64_t Stamp;
    uint64_t Whole;
  } Cases[] = {
      {"whole packs to the end", Three, 0, 6144},
      {"the fourth pack cut in its packet", Three + pack2().substr(0, 1000), 0, 6144},
      {"the fourth pack cut in its header", Three + pack2().substr(0, 9), 0, 6144},
      {"the fourth pack cut in its packet length", Three + pack2().substr(0, 19), 0, 6144},
      {"the end code counts, what follows does not", Three + std::string("\0\0\1\xB9", 4) + "junk", 0, 6148},
      {"a stamp inside a whole pack", Three + pack2().substr(0, 700), 3000, 6144},
      {"a stamp at a cut does not vouch for the cut pack", Three + pack2().substr(0, 700), 6844, 6144},
      {"the zeros of a pre-allocated file", Three + std::string(5000, '\0'), 0, 6144},
      {"a pack cut short into pre-allocated zeros", Three + pack2().substr(0, 900) + std::string(5000, '\0'), 0,
       6144},
      {"MPEG-1 packs", pack1() + pack1() + pack1().substr(0, 100), 0, 4096},
      {"a header with wrong marker bits stops the walk", pack2() + BadMarker + pack2(), 0, 2048},
      {"data that is no program stream keeps its stamp", std::string(9000, 'x'), 5000, 5000},
      {"nothing stamped and no whole pack", pack2().substr(0, 1000), 0, 0},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(wholeEnd(C.Bytes, C.Stamp), C.Whole) << C.What;
}

// An index record whose head names movie position Position.
std::string indexRecord(uint64_t Position) {
  std::string R(7220, '\x49');
  // The position is stored low byte first in bytes 8 to 15: 2048 becomes 00 08 and six zeros.
  for (int I = 0; I < 8; ++I)
    R[8 + I] = char((Position >> (8 * I)) & 0xFF);
  return R;
}

// A record pointing exactly at the movie's end goes too: with 4096 whole bytes, the records at 0
// and 2048 stay and the one at 4096 is dropped, leaving 328 + 14440 = 14768.
TEST(RecordingRepair, TheIndexKeepsWholeRecordsThatPointIntoTheWholeMovie) {
  const std::string Header(328, 'H');
  const std::string Three = Header + indexRecord(0) + indexRecord(2048) + indexRecord(4096);
  struct Case {
    const char *What;
    std::string Bytes;
    uint64_t Movie;
    uint64_t Whole;
  } Cases[] = {
      {"no whole header", Header.substr(0, 300), 6144, 0},
      {"a header alone", Header, 6144, 328},
      {"every record points into the movie", Three, 6144, 328 + 3 * 7220},
      {"a record cut short", Three + indexRecord(6144).substr(0, 5000), 8192, 328 + 3 * 7220},
      {"records beyond the whole movie go", Three, 4096, 328 + 2 * 7220},
      {"no movie at all", Three, 0, 328},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(wholeIndexEnd(readerOf(C.Bytes), C.Bytes.size(), C.Movie), C.Whole) << C.What;
}

// The five bytes of a presentation time stamp, with the prefix bits Prefix.
std::string stamp(uint64_t Pts, uint8_t Prefix = 0x20) {
  // The 33 bits are split 3, 8, 7, 8 and 7, with a marker bit of 1 closing the first, third and
  // fifth bytes. A Pts of 900 gives 21 00 01 07 09.
  return {char(Prefix | ((Pts >> 29) & 0x0E) | 1), char((Pts >> 22) & 0xFF), char(((Pts >> 14) & 0xFE) | 1),
          char((Pts >> 7) & 0xFF), char(((Pts << 1) & 0xFE) | 1)};
}

// An MPEG-2 pack of 2048 bytes holding one packet of Stream, stamped Pts
// (none when Pts is negative).
std::string stampedPack2(int64_t Pts, uint8_t Stream = 0xE0) {
  std::string P = {0, 0, 1, char(0xBA), 0x44, 0, 4, 0, 4, 1, 1, char(0x89), char(0xC3), char(0xF8)};
  // The second byte's top bit announces a time stamp and the third counts the header bytes that
  // follow, 5 or 0.
  std::string Head = Pts >= 0 ? std::string{char(0x80), char(0x80), 5} + stamp(uint64_t(Pts))
                              : std::string{char(0x80), 0, 0};
  size_t Payload = 2048 - P.size() - 6;
  P += {0, 0, 1, char(Stream), char(Payload >> 8), char(Payload & 0xFF)};
  P += Head;
  // Head is part of the packet's stated length, so the filler shrinks by its size and the pack
  // stays 2048 bytes.
  P.append(Payload - Head.size(), char(0x5A));
  return P;
}

// An MPEG-1 pack with one video packet stamped Pts after a stuffing byte
// and a buffer size.
std::string stampedPack1(uint64_t Pts) {
  std::string P = {0, 0, 1, char(0xBA), 0x21, 0, 1, 0, 1, char(0x80), 0, 1};
  // 0xFF is the stuffing and 60 20 the buffer size; a parser has to step over both to reach the
  // stamp.
  std::string Head = std::string{char(0xFF), 0x60, 0x20} + stamp(Pts);
  size_t Payload = 2048 - P.size() - 6;
  P += {0, 0, 1, char(0xE0), char(Payload >> 8), char(Payload & 0xFF)};
  P += Head;
  P.append(Payload - Head.size(), char(0x33));
  return P;
}

std::string stampedPacks(std::initializer_list<int64_t> Stamps) {
  std::string Bytes;
  for (int64_t Pts : Stamps)
    Bytes += stampedPack2(Pts);
  return Bytes;
}

int64_t spanOf(const std::string &Bytes) { return videoSpanMs(readerOf(Bytes), Bytes.size()); }

TEST(RecordingRepair, TheLengthIsTheSpanOfThePicturesTimeStamps) {
  // Stamps tick at 90 kHz, so dividing by 90 gives milliseconds, and they wrap at 2^33. From Wrap
  // - 9000 to 9000 is 18000 ticks, or 200 ms.
  constexpr int64_t Frame = 3003, Wrap = int64_t(1) << 33;
  std::string Long;
  // 2.5 MB: the last stamp lies beyond the first megabyte.
  for (int64_t N = 0; N < 1250; ++N)
    Long += stampedPack2(N % 4 == 0 ? 90000 + N / 4 * Frame : -1);
  struct Case {
    const char *What;
    std::string Bytes;
    // The span runs from the lowest stamp to the highest, not from first to last: frames 3 1 2 6 4
    // 5 span five frames, 15015 / 90 = 166 after truncation. -1 means no span was found.
    int64_t Ms;
  } Cases[] = {
      {"pictures in order", stampedPacks({90000, 90000 + Frame, 90000 + 90 * Frame}), 90 * Frame / 90},
      {"pictures stamped out of order within groups",
       stampedPacks({3 * Frame, 1 * Frame, 2 * Frame, 6 * Frame, 4 * Frame, 5 * Frame}), 5 * Frame / 90},
      {"packets without a stamp count for nothing", stampedPacks({900, -1, 900 + 9000, -1}), 100},
      {"the sound's stamps count for nothing",
       stampedPacks({900, 900 + 9000}) + stampedPack2(900 + 900000, 0xC0), 100},
      {"across the stamp's wrap", stampedPacks({Wrap - 9000, Wrap - 9000 + Frame, 9000}), 200},
      {"MPEG-1 packets", stampedPack1(45000) + stampedPack1(45000 + 45000), 500},
      {"the end of a long recording", Long, (1249 / 4) * Frame / 90},
      {"no stamped picture", stampedPacks({-1, -1}), -1},
      {"no program stream", std::string(5000, 'x'), -1},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(spanOf(C.Bytes), C.Ms) << C.What;
}

} // namespace
