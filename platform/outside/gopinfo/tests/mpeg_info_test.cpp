// The kind and byte rate of a stream from its first bytes, on headers
// written by hand from the standards' layouts.
#include "platform/outside/gopinfo/mpeg_info.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using gopinfo::MpegKind;
using gopinfo::mpegKindOf;

// An MPEG-2 pack header declaring Units x 50 bytes a second.
std::vector<uint8_t> mpeg2Pack(uint32_t Units) {
  return {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, uint8_t(Units >> 14), uint8_t(Units >> 6),
          uint8_t(((Units << 2) & 0xFC) | 3), 0xF8};
}

std::vector<uint8_t> mpeg1Pack(uint32_t Units) {
  return {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, uint8_t(0x80 | ((Units >> 15) & 0x7F)), uint8_t(Units >> 7),
          uint8_t(((Units << 1) & 0xFE) | 1)};
}

// A 352 x 240 sequence header of Units x 400 bit/s, with or without the
// MPEG-2 sequence extension after it.
std::vector<uint8_t> sequence(uint32_t Units, bool Extension) {
  std::vector<uint8_t> S = {0, 0, 1, 0xB3, 0x16, 0x00, 0xF0, 0x14, uint8_t(Units >> 10), uint8_t(Units >> 2),
                            uint8_t(((Units << 6) & 0xC0) | 0x20), 0x00};
  if (Extension)
    S.insert(S.end(), {0, 0, 1, 0xB5, 0x14, 0x8A, 0x00, 0x01, 0x00, 0x00});
  S.insert(S.end(), {0, 0, 1, 0xB8, 0x00, 0x08, 0x00, 0x00});
  return S;
}

TEST(MpegKind, FromTheFirstPackOrSequenceHeader) {
  struct Row {
    const char *Name;
    std::vector<uint8_t> Data;
    std::optional<MpegKind> Kind;
  };
  std::vector<uint8_t> Led = {0, 0, 0};
  const std::vector<uint8_t> Pack2 = mpeg2Pack(25200);
  Led.insert(Led.end(), Pack2.begin(), Pack2.end());
  const Row Rows[] = {
      {"MPEG-2 pack", mpeg2Pack(25200), MpegKind{2, 1260000}},
      {"MPEG-2 pack of the largest rate", mpeg2Pack(0x3FFFFF), MpegKind{2, 0x3FFFFFu * 50}},
      {"zeros before the pack", Led, MpegKind{2, 1260000}},
      {"MPEG-1 pack of a VideoCD", mpeg1Pack(3528), MpegKind{1, 176400}},
      {"MPEG-1 video", sequence(2875, false), MpegKind{1, 143750}},
      {"MPEG-2 video", sequence(20000, true), MpegKind{2, 1000000}},
      {"MPEG-2 pack cut short", std::vector<uint8_t>(Pack2.begin(), Pack2.begin() + 13), std::nullopt},
      {"a packet first", {0, 0, 1, 0xE0, 0, 0}, std::nullopt},
      {"no start code", std::vector<uint8_t>(64, 0xFF), std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const Row &R : Rows) {
    const std::optional<MpegKind> Kind = mpegKindOf(R.Data.data(), R.Data.size());
    ASSERT_EQ(Kind.has_value(), R.Kind.has_value()) << R.Name;
    if (Kind) {
      EXPECT_EQ(Kind->Kind, R.Kind->Kind) << R.Name;
      EXPECT_EQ(Kind->ByteRate, R.Kind->ByteRate) << R.Name;
    }
  }
}

} // namespace
