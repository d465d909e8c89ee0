// Where a video stream's last picture in display order ends, from tails
// written by hand: start codes with temporal references in stream order,
// some packets stamped and some not, some start codes cut between packets.
#include "platform/dshow/mpegsplit/video_time_end.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavisk::dshow::mpegsplit::test {
namespace {

constexpr REFERENCE_TIME kEndPeriod = 400000; // 25 pictures a second: 3600 ticks
constexpr uint64_t kEndTicks = 3600;
constexpr uint64_t kEndBase = 900000;

// Start codes: 'S' a sequence header, 'G' a group, a digit a picture of that
// temporal reference, each followed by two bytes of data.
std::vector<uint8_t> tailBytes(const char *Codes) {
  std::vector<uint8_t> Bytes;
  for (const char *C = Codes; *C; ++C) {
    Bytes.insert(Bytes.end(), {0, 0, 1});
    if (*C == 'S')
      Bytes.insert(Bytes.end(), {0xB3, 0x16, 0x00, 0xF0, 0x13});
    else if (*C == 'G')
      Bytes.insert(Bytes.end(), {0xB8, 0x00, 0x08, 0x00, 0x40});
    else
      Bytes.insert(Bytes.end(), {0x00, uint8_t((*C - '0') >> 2), uint8_t(((*C - '0') & 3) << 6 | 0x08), 0xFF});
    Bytes.insert(Bytes.end(), {0x12, 0x34});
  }
  return Bytes;
}

struct TailPacket {
  const char *Codes;
  int Stamp; // the stamped picture's place in display order from the base, or -1
};

TEST(VideoTimeEnd, TheLastPictureShownEndsTheStream) {
  struct Case {
    const char *Name;
    std::vector<TailPacket> Packets;
    int Pictures; // the end, in pictures from the base
  };
  const Case Cases[] = {
      {"a picture a packet, each stamped", {{"SG0", 0}, {"1", 1}, {"2", 2}}, 3},
      {"two pictures share each stamped packet", {{"SG01", 0}, {"23", 2}}, 4},
      {"the last shown after its B pictures, unstamped", {{"SG2", 2}, {"0", 0}, {"13", 1}}, 4},
      {"packets without a stamp after the last stamp", {{"SG0", 0}, {"1", -1}, {"2", -1}}, 3},
      {"a later group counts from its own stamp", {{"SG0", 0}, {"12", 1}, {"G1", 4}, {"02", 3}}, 6},
      {"a stamp whose packet starts no picture is nobody's", {{"SG0", 0}, {"", 20}, {"1", -1}}, 2},
      {"pictures of a group not reached by a stamp are not timed", {{"SG0", 0}, {"G0", -1}, {"1", -1}}, 1},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    VideoTimeEnd End(kEndBase, kEndPeriod);
    for (const TailPacket &P : C.Packets) {
      const std::vector<uint8_t> Bytes = tailBytes(P.Codes);
      End.take(Bytes.data(), Bytes.size(), P.Stamp >= 0, kEndBase + uint64_t(P.Stamp) * kEndTicks);
    }
    ASSERT_TRUE(End.known());
    EXPECT_EQ(End.end(), C.Pictures * kEndPeriod);
  }
}

// A start code cut at any byte between two packets is still read whole, and
// it takes the stamp of the packet it started in, not of the next.
TEST(VideoTimeEnd, AStartCodeCutBetweenPacketsIsReadWhole) {
  const std::vector<uint8_t> Head = tailBytes("SG0");
  const std::vector<uint8_t> Last = tailBytes("1");
  for (size_t Cut = 0; Cut < Last.size(); ++Cut) {
    SCOPED_TRACE(Cut);
    for (bool CutStamped : {true, false}) {
      SCOPED_TRACE(CutStamped);
      VideoTimeEnd End(kEndBase, kEndPeriod);
      End.take(Head.data(), Head.size(), true, kEndBase);
      // The last picture starts in this packet unless Cut is 0.
      End.take(Last.data(), Cut, CutStamped, kEndBase + kEndTicks);
      // The rest: its stamp is the last picture's only when it starts here;
      // otherwise it is nobody's, and taken it would move the end.
      const uint64_t RestStamp = kEndBase + (Cut == 0 ? 1 : 7) * kEndTicks;
      End.take(Last.data() + Cut, Last.size() - Cut, true, RestStamp);
      ASSERT_TRUE(End.known());
      EXPECT_EQ(End.end(), 2 * kEndPeriod);
    }
  }
}

TEST(VideoTimeEnd, UnknownWithoutAStampedPicture) {
  VideoTimeEnd End(kEndBase, kEndPeriod);
  for (const char *Codes : {"SG0", "1", "2"}) {
    const std::vector<uint8_t> Bytes = tailBytes(Codes);
    End.take(Bytes.data(), Bytes.size(), false, 0);
  }
  EXPECT_FALSE(End.known());
}

} // namespace
} // namespace tavisk::dshow::mpegsplit::test
