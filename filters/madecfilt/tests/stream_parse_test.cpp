// The PES header walk and the frame start search, on hand-made bytes.
#include "filters/madecfilt/stream_parse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace madecfilt {
namespace {

using Bytes = std::vector<uint8_t>;

// A packet of stream 0xC0 whose length field says Length, holding Header
// then Payload; Extra bytes follow it in the sample.
Bytes packet(const Bytes &Header, size_t PayloadBytes, int LengthAdjust = 0, size_t Extra = 0) {
  Bytes P(6 + Header.size() + PayloadBytes, 0xAB);
  const size_t Length = P.size() - 6 + LengthAdjust;
  const uint8_t Start[6] = {0x00, 0x00, 0x01, 0xC0, uint8_t(Length >> 8), uint8_t(Length)};
  std::copy(Start, Start + 6, P.begin());
  std::copy(Header.begin(), Header.end(), P.begin() + 6);
  P.resize(P.size() + Extra, 0xCD);
  return P;
}

TEST(PesHeader, WalkIsBoundedByTheSample) {
  const Bytes Pts = {0x21, 0, 1, 0, 1};
  const Bytes PtsDts = {0x31, 0, 1, 0, 1, 0x11, 0, 1, 0, 1};
  struct Case {
    const char *What;
    Bytes Sample;
    bool Valid;
    size_t Offset, Length;
  } Cases[] = {
      {"STD field, then no stamps", packet({0x40, 0x20, 0x0F}, 100), true, 9, 100},
      {"no stamps", packet({0x0F}, 10), true, 7, 10},
      {"stuffing and a PTS", packet({0xFF, 0xFF, 0x21, 0, 1, 0, 1}, 50), true, 13, 50},
      {"STD and PTS and DTS",
       packet({0x40, 0x20, 0x31, 0, 1, 0, 1, 0x11, 0, 1, 0, 1}, 5), true, 18, 5},
      {"PTS alone, empty payload", packet(Pts, 0), true, 11, 0},
      {"PTS and DTS alone", packet(PtsDts, 1), true, 16, 1},
      {"a packet shorter than its sample", packet({0x0F}, 10, 0, 30), true, 7, 10},
      {"marker 0x10", packet({0x10}, 100), false, 0, 0},
      {"marker 0x20 without its low bit", packet({0x20, 0, 1, 0, 1}, 10), false, 0, 0},
      {"a length past the sample", packet({0x0F}, 10, 1), false, 0, 0},
      {"stuffing to the packet's end", packet({0xFF, 0xFF, 0xFF}, 0), false, 0, 0},
      {"STD field at the packet's end", packet({0x40, 0x20}, 0), false, 0, 0},
      {"a PTS cut by the packet's end", packet({0x21, 0, 1}, 0), false, 0, 0},
      {"a DTS cut by the packet's end", packet({0x31, 0, 1, 0, 1, 0x11}, 0), false, 0, 0},
      {"a PTS cut by the sample's end, length beyond", packet({0x21, 0, 1}, 0, 2), false, 0, 0},
      {"no header at all", Bytes{0x00, 0x00, 0x01, 0xC0, 0x00}, false, 0, 0},
      {"an empty packet", packet({}, 0), false, 0, 0},
  };
  for (const Case &C : Cases) {
    // The sample is copied to memory of exactly its size, so a read past it
    // shows under the address sanitizer.
    std::unique_ptr<uint8_t[]> Exact(new uint8_t[C.Sample.size()]);
    std::copy(C.Sample.begin(), C.Sample.end(), Exact.get());
    const PesPayload P = walkPesHeader(Exact.get(), C.Sample.size());
    EXPECT_EQ(P.Valid, C.Valid) << C.What;
    if (!C.Valid)
      continue;
    EXPECT_EQ(P.Offset, C.Offset) << C.What;
    EXPECT_EQ(P.Length, C.Length) << C.What;
  }
}

TEST(FrameHeader, LengthsAndPadding) {
  struct Case {
    uint8_t Second, Third;
    uint32_t Length, Padding;
  } Cases[] = {
      {0xFD, 0xA4, 576, 0},  // Layer II, 192 kbit/s, 48 kHz
      {0xFD, 0xA6, 576, 1},  // the same, padded
      {0xFD, 0x90, 522, 0},  // Layer II, 160 kbit/s, 44.1 kHz (522.4)
      {0xFF, 0xC4, 384, 0},  // Layer I, 384 kbit/s, 48 kHz
      {0xFF, 0xC2, 417, 4},  // Layer I, 384 kbit/s, 44.1 kHz, padded
      {0xFB, 0x94, 384, 0},  // Layer III, 128 kbit/s (160 in Layer II's table), 48 kHz
      {0xFD, 0x04, 0, 0},    // free format
      {0xFD, 0xF4, 0, 0},    // forbidden rate
      {0xFD, 0xAC, 0, 0},    // reserved frequency
      {0xF9, 0xA4, 0, 0},    // reserved layer
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(frameLengthOf(C.Second, C.Third), C.Length) << std::hex << int(C.Second) << " " << int(C.Third);
    EXPECT_EQ(paddingOf(C.Second, C.Third), C.Padding) << std::hex << int(C.Second) << " " << int(C.Third);
  }
}

// A buffer with a Layer II frame (576 bytes) at Real, another header after
// it, and whatever the case puts before it.
Bytes withFrameAt(size_t Real, const Bytes &Before) {
  Bytes B(Real + 576 + 4, 0x11);
  std::copy(Before.begin(), Before.end(), B.begin());
  const Bytes Header = {0xFF, 0xFD, 0xA4, 0x00};
  std::copy(Header.begin(), Header.end(), B.begin() + Real);
  std::copy(Header.begin(), Header.end(), B.begin() + Real + 576);
  return B;
}

TEST(FrameSearch, HeaderCheckSkipsFalseSyncWords) {
  struct Case {
    const char *What;
    Bytes Buffer;
    bool Check;
    bool Found;
    size_t At;
    bool CheckAfter;
  } Cases[] = {
      {"a frame at the start", withFrameAt(0, {}), false, true, 0, false},
      {"junk before it", withFrameAt(7, {0x00, 0xFF, 0x12, 0x47}), false, true, 7, false},
      {"without the check, a false sync is taken", withFrameAt(40, {0xFF, 0xFD, 0xA4, 0x00}), false, true, 0, false},
      {"with it, one not repeated a frame later is skipped", withFrameAt(40, {0xFF, 0xFD, 0xA4, 0x00}), true, true,
       40, false},
      {"a false sync with a forbidden rate", withFrameAt(40, {0xFF, 0xFD, 0xF4, 0x00}), true, true, 40, false},
      {"a false sync with the reserved frequency", withFrameAt(40, {0xFF, 0xFD, 0xAC, 0x00}), true, true, 40, false},
      {"a second byte below 0xF8 is no sync", withFrameAt(40, {0xFF, 0xF5, 0xA4, 0x00}), false, true, 40, false},
      {"a candidate whose next header is past the end is taken", Bytes{0xFF, 0xFD, 0xA4, 0x00, 0x01}, true, true, 0,
       false},
      {"no sync at all", Bytes(100, 0x42), false, false, 0, false},
  };
  for (const Case &C : Cases) {
    bool Check = C.Check;
    const FrameSearch F = findFrameStart(C.Buffer.data(), 0, C.Buffer.size(), Check);
    EXPECT_EQ(F.Found, C.Found) << C.What;
    if (C.Found) {
      EXPECT_EQ(F.At, C.At) << C.What;
    }
    EXPECT_EQ(Check, C.CheckAfter) << C.What;
  }
}

TEST(FrameSearch, KeepsWhatMayStillBecomeAFrame) {
  struct Case {
    Bytes Buffer;
    bool Check;
    size_t Keep;
  } Cases[] = {
      {{0x10, 0x20, 0x30}, false, 3},           // nothing worth keeping
      {{0x10, 0x20, 0xFF}, false, 2},           // a last 0xFF may begin a sync word
      {{0x10, 0xFF, 0xFD}, true, 1},            // a candidate whose fields are still to come
      {{0x10, 0xFF, 0xFD, 0xF4, 0x00}, true, 5},  // a refused candidate is not kept
  };
  for (const Case &C : Cases) {
    bool Check = C.Check;
    const FrameSearch F = findFrameStart(C.Buffer.data(), 0, C.Buffer.size(), Check);
    EXPECT_FALSE(F.Found);
    EXPECT_EQ(F.Keep, C.Keep);
  }
}

}  // namespace
}  // namespace madecfilt
