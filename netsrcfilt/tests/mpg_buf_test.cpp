// The live ring buffer: which bytes become readable as pack headers pass
// through it, where its clock puts the read position, and what a clock
// that goes backwards does.
#include "live_packs.h"
#include "netsrcfilt/mpg_buf.h"
#include "tools/testing/temp_machine_root.h"

#include <gtest/gtest.h>

#include <vector>

namespace netsrc {
namespace {

constexpr uint32_t Rate = 4000000; // mux rate 10,000
constexpr size_t PackBytes = 2048;

class MpgBufTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    ASSERT_EQ(Buffer.Init(1 << 20), 1 << 20);
    Buffer.SetStreamKind(true, Rate);
  }
  void write(const std::vector<uint8_t> &Bytes) { ASSERT_TRUE(Buffer.Write(int32_t(Bytes.size()), Bytes.data())); }
  CMpgBuf Buffer;
};

TEST_F(MpgBufTest, BytesBecomeReadableUpToTheNewestCountedPack) {
  struct Case {
    const char *Name;
    std::vector<std::vector<uint8_t>> Writes; // each one Write
    int32_t Readable;                         // the most CanRead allows (-1: not even 0)
  };
  const std::vector<uint8_t> A = pack2(0, 10000), B = pack2(3600, 10000), C = pack2(7200, 10000);
  const std::vector<uint8_t> AB = join({A, B});
  // Mux rate 9,936 lacks bit 6 of 10,000's upper bits: not counted.
  const std::vector<uint8_t> Odd = pack2(3600, 10000 - 64);
  const Case Cases[] = {
      {"nothing before a counted pack", {std::vector<uint8_t>(5000, 0)}, -1},
      {"one pack is not readable yet", {A}, -1},
      {"the first pack once a second begins", {A, B}, int32_t(PackBytes) - 1},
      {"a header split across writes", {std::vector<uint8_t>(AB.begin(), AB.begin() + PackBytes + 6),
                                         std::vector<uint8_t>(AB.begin() + PackBytes + 6, AB.end())},
       int32_t(PackBytes) - 1},
      {"a header split after its first byte", {std::vector<uint8_t>(AB.begin(), AB.begin() + PackBytes + 1),
                                                std::vector<uint8_t>(AB.begin() + PackBytes + 1, AB.end())},
       int32_t(PackBytes) - 1},
      {"a mux rate lacking a bit is not counted", {A, Odd}, -1},
      {"until a counted pack follows", {A, Odd, C}, int32_t(2 * PackBytes) - 1},
      {"after counted ones, data before it stays readable", {A, B, Odd}, int32_t(PackBytes) - 1},
  };
  for (const Case &T : Cases) {
    CMpgBuf Ring;
    ASSERT_EQ(Ring.Init(1 << 16), 1 << 16);
    Ring.SetStreamKind(true, Rate);
    for (const auto &W : T.Writes)
      ASSERT_TRUE(Ring.Write(int32_t(W.size()), W.data())) << T.Name;
    if (T.Readable < 0) {
      EXPECT_FALSE(Ring.CanRead(0)) << T.Name;
      continue;
    }
    EXPECT_TRUE(Ring.CanRead(T.Readable)) << T.Name;
    EXPECT_FALSE(Ring.CanRead(T.Readable + 1)) << T.Name;
    std::vector<uint8_t> Got(size_t(T.Readable) + 1);
    EXPECT_EQ(Ring.Read(Got.data(), T.Readable + 1), 0) << T.Name << ": a refused read moves nothing";
    // Nothing asked reads nothing into no buffer (a sanitizer build sees a copy of nothing from a null one).
    EXPECT_EQ(Ring.Read(nullptr, 0), 0) << T.Name;
    EXPECT_TRUE(Ring.CanRead(T.Readable)) << T.Name << ": a read of nothing moves nothing";
    ASSERT_EQ(Ring.Read(Got.data(), T.Readable), T.Readable) << T.Name;
    EXPECT_EQ(Got[0], 0x00);
    EXPECT_EQ(Got[3], 0xBA);
  }
}

TEST_F(MpgBufTest, TheReadPositionLiesWhereItsClockPutsIt) {
  // Clock 90,000 (one second) at 500,000 bytes a second: 500,000, rounded up
  // to a whole pack.
  write(join({pack2(90000, 10000), pack2(93600, 10000)}));
  EXPECT_EQ(Buffer.ScanPosition(), 501760);
  // Bytes before the first pack count back from it.
  CMpgBuf Ring;
  Ring.Init(1 << 16);
  Ring.SetStreamKind(true, Rate);
  const std::vector<uint8_t> Lead(100, 0x11);
  const std::vector<uint8_t> Bytes = join({Lead, pack2(90000, 10000), pack2(93600, 10000)});
  Ring.Write(int32_t(Bytes.size()), Bytes.data());
  EXPECT_EQ(Ring.ScanPosition(), 501760 - 100);
  // A skip lands on the pack and reads from there; behind, or past what is
  // readable, nothing moves.
  EXPECT_FALSE(Ring.SkipTo(501760 - 101));
  EXPECT_FALSE(Ring.SkipTo(501760 + 5000));
  EXPECT_TRUE(Ring.SkipTo(501760));
  EXPECT_EQ(Ring.ScanPosition(), 501760);
  std::vector<uint8_t> Got(4);
  ASSERT_EQ(Ring.Read(Got.data(), 4), 4);
  EXPECT_EQ(Got, (std::vector<uint8_t>{0, 0, 1, 0xBA}));
  // With nothing counted ahead there is no position.
  CMpgBuf Empty;
  Empty.Init(4096);
  EXPECT_EQ(Empty.ScanPosition(), -1);
}

TEST_F(MpgBufTest, AClockGoingBackwardsMarksTheRestartOnlyWithAWindow) {
  WNDCLASS Class{};
  Class.lpfnWndProc = DefWindowProc;
  Class.lpszClassName = "MpgBufTest";
  RegisterClass(&Class);
  HWND Window = CreateWindowEx(0, "MpgBufTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(Window, nullptr);
  const std::vector<uint8_t> Stream =
      join({pack2(900000, 10000), pack2(903600, 10000), pack2(1800, 10000), pack2(5400, 10000)});
  for (bool WithWindow : {false, true}) {
    CMpgBuf Ring;
    Ring.Init(1 << 16);
    Ring.SetStreamKind(true, Rate);
    std::atomic<int32_t> Reset{0};
    Ring.SetResetFlag(&Reset);
    if (WithWindow)
      Ring.SetNotifyWindow(Window);
    ASSERT_TRUE(Ring.Write(int32_t(Stream.size()), Stream.data()));
    MSG Message{};
    const bool Posted = PeekMessage(&Message, Window, 0x04C8, 0x04C8, PM_REMOVE);
    EXPECT_EQ(Posted, WithWindow);
    EXPECT_EQ(Reset.load(), WithWindow ? 1 : 0);
    EXPECT_EQ(Ring.HasMark(), WithWindow);
    // The mark stops reads before the restarted pack until passing is allowed.
    std::vector<uint8_t> Got(3 * PackBytes);
    EXPECT_EQ(Ring.CanRead(int32_t(2 * PackBytes + 10)), !WithWindow);
    if (!WithWindow)
      continue;
    Ring.SetPassMark(true);
    EXPECT_TRUE(Ring.CanRead(int32_t(2 * PackBytes + 10)));
    Ring.SetPassMark(false);
    Ring.JumpToMark();
    EXPECT_FALSE(Ring.HasMark());
    EXPECT_EQ(Ring.ScanPosition(), 10240); // clock 1,800: 10,000 bytes, up to whole packs
    ASSERT_EQ(Ring.Read(Got.data(), 4), 4);
    EXPECT_EQ(Got[3], 0xBA);
  }
  DestroyWindow(Window);
}

TEST_F(MpgBufTest, WritesNeverOvertakeTheReader) {
  CMpgBuf Ring;
  Ring.Init(3 * int32_t(PackBytes));
  Ring.SetStreamKind(true, Rate);
  const std::vector<uint8_t> Two = join({pack2(0, 10000), pack2(3600, 10000)});
  ASSERT_TRUE(Ring.Write(int32_t(Two.size()), Two.data()));
  // Filling the last byte would make the full ring look empty.
  const std::vector<uint8_t> More = pack2(7200, 10000);
  EXPECT_FALSE(Ring.HasSpace(int32_t(More.size())));
  EXPECT_FALSE(Ring.Write(int32_t(More.size()), More.data()));
  EXPECT_EQ(Ring.Buffered(), int64_t(Two.size()));
  ASSERT_TRUE(Ring.Write(int32_t(More.size()) - 1, More.data()));
  EXPECT_EQ(Ring.Buffered(), int64_t(Two.size() + More.size() - 1));
  std::vector<uint8_t> Got(PackBytes);
  ASSERT_EQ(Ring.Read(Got.data(), int32_t(PackBytes) - 1), int32_t(PackBytes) - 1);
  EXPECT_EQ(Got[3], 0xBA);
  EXPECT_TRUE(Ring.HasSpace(int32_t(PackBytes) - 1));
}

} // namespace
} // namespace netsrc
