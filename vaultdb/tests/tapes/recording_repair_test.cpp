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
  std::string P = {0, 0, 1, char(0xBA), 0x44, 0, 4, 0, 4, 1, 1, char(0x89), char(0xC3), char(0xF8)};
  size_t Payload = Size - P.size() - 6;
  P += {0, 0, 1, char(0xE0), char(Payload >> 8), char(Payload & 0xFF)};
  P.append(Payload, char(Fill));
  return P;
}

// An MPEG-1 pack of Size bytes.
std::string pack1(size_t Size = 2048) {
  std::string P = {0, 0, 1, char(0xBA), 0x21, 0, 1, 0, 1, char(0x80), 0, 1};
  size_t Payload = Size - P.size() - 6;
  P += {0, 0, 1, char(0xC0), char(Payload >> 8), char(Payload & 0xFF)};
  P.append(Payload, char(0x33));
  return P;
}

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

TEST(RecordingRepair, TheMovieDataEndsAfterItsLastWholePack) {
  const std::string Three = pack2() + pack2() + pack2();
  std::string BadMarker = pack2();
  BadMarker[4] = char(0x84);
  struct Case {
    const char *What;
    std::string Bytes;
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
  for (int I = 0; I < 8; ++I)
    R[8 + I] = char((Position >> (8 * I)) & 0xFF);
  return R;
}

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

} // namespace
