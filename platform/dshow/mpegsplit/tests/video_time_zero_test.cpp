// Where a video stream's time zero lies, from its packets' payloads and
// stamps written by hand: start codes with temporal references, in stream
// order, some packets stamped and some not.
#include "platform/dshow/mpegsplit/video_time_zero.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavisk::dshow::mpegsplit::test {
namespace {

constexpr REFERENCE_TIME kPeriod = 400000;  // 25 pictures a second: 3600 ticks
constexpr int64_t kTicks = 3600;

// A payload of start codes: 'S' a sequence header, 'G' a group, a digit a
// picture of that temporal reference.
std::vector<uint8_t> payload(const char *Codes) {
  std::vector<uint8_t> Bytes;
  for (const char *C = Codes; *C; ++C) {
    Bytes.insert(Bytes.end(), {0, 0, 1});
    if (*C == 'S')
      Bytes.insert(Bytes.end(), {0xB3, 0x16, 0x00, 0xF0, 0x13});
    else if (*C == 'G')
      Bytes.insert(Bytes.end(), {0xB8, 0x00, 0x08, 0x00, 0x40});
    else
      Bytes.insert(Bytes.end(), {0x00, uint8_t((*C - '0') >> 2), uint8_t(((*C - '0') & 3) << 6 | 0x08), 0xFF});
    Bytes.insert(Bytes.end(), {0x12, 0x34});  // picture data
  }
  return Bytes;
}

struct Packet {
  const char *Codes;
  bool Stamped;
};

struct Case {
  const char *Name;
  std::vector<Packet> Packets;
  int64_t StampedAt;  // the stamp the stamped packet carries
  int64_t Zero;       // the time zero expected
};

TEST(VideoTimeZero, FirstPictureOfTheFirstSequenceIsTimeZero) {
  const int64_t X = 900000;
  const Case Cases[] = {
      {"the header's packet stamped", {{"SG0", true}, {"31", true}}, X, X},
      {"unstamped head, then a B picture", {{"SG03", false}, {"1", true}}, X, X - 1 * kTicks},
      {"stamp only in the second group", {{"SG0", false}, {"21", false}, {"G0", true}}, X, X - 3 * kTicks},
      {"open first group", {{"SG2", false}, {"0", true}}, X, X + 2 * kTicks},
      {"a packet with no picture start", {{"SG0", false}, {"", true}, {"31", true}}, X, X - 3 * kTicks},
      {"pictures before the first header do not count", {{"0G1", true}, {"SG0", false}, {"2", true}}, X, X - 2 * kTicks},
      {"across the 33-bit wrap", {{"SG03", false}, {"1", true}}, 1000, (int64_t(1) << 33) + 1000 - kTicks},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    VideoTimeZero Zero;
    for (const Packet &P : C.Packets) {
      const std::vector<uint8_t> Bytes = payload(P.Codes);
      Zero.take(Bytes.data(), Bytes.size(), P.Stamped, uint64_t(C.StampedAt));
    }
    ASSERT_TRUE(Zero.known());
    EXPECT_EQ(int64_t(Zero.stamp(kPeriod)), C.Zero);
  }
}

TEST(VideoTimeZero, UnknownWithoutAStampedPictureAfterTheHeader) {
  VideoTimeZero Zero;
  for (const char *Codes : {"SG0", "31", "2"}) {
    const std::vector<uint8_t> Bytes = payload(Codes);
    Zero.take(Bytes.data(), Bytes.size(), false, 0);
  }
  EXPECT_FALSE(Zero.known());
}

}  // namespace
}  // namespace tavisk::dshow::mpegsplit::test
