// The capsule drop: the explorer's tape format before its list format, the
// play request to the main window, and data that is foreign, empty or too
// short for a tape ID refused without reading past the block.
#include "tvdeck/view/capsule_drop_target.h"

#include "tvdeck/app/command_line.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using tvdeck::CCapsuleDropTarget;

HGLOBAL capsuleBlock(const std::vector<uint8_t> &Bytes) {
  HGLOBAL Block = GlobalAlloc(GMEM_MOVEABLE, Bytes.size());
  if (!Bytes.empty())
    std::memcpy(GlobalLock(Block), Bytes.data(), Bytes.size());
  GlobalUnlock(Block);
  return Block;
}

std::vector<uint8_t> tapeBytes(uint32_t Tape) {
  std::vector<uint8_t> Bytes(4);
  std::memcpy(Bytes.data(), &Tape, 4);
  return Bytes;
}

class CapsuleDrop : public ::testing::Test {
protected:
  void SetUp() override {
    Main = CreateWindowEx(0, "STATIC", "main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(Main, nullptr);
  }
  void TearDown() override { DestroyWindow(Main); }
  // Drops data in the named formats; whether it was taken and the tape the
  // play request named (-1: none posted).
  std::pair<bool, long> drop(const std::vector<std::pair<const char *, std::vector<uint8_t>>> &Formats) {
    CCapsuleDropTarget Target([this] { return Main; });
    COleDataSource Source;
    for (const auto &[Name, Bytes] : Formats)
      Source.CacheGlobalData(CLIPFORMAT(RegisterClipboardFormat(Name)), capsuleBlock(Bytes));
    COleDataObject Data;
    Data.Attach(Source.GetInterface(), FALSE);
    const DROPEFFECT Effect = Target.OnDragOver(nullptr, &Data, 0, CPoint(5, 5));
    const bool Taken = Target.OnDrop(nullptr, &Data, Effect, CPoint(5, 5)) != FALSE;
    MSG Msg;
    long Tape = -1;
    if (PeekMessage(&Msg, Main, tvdeck::WM_PLAY_TAPE, tvdeck::WM_PLAY_TAPE, PM_REMOVE))
      Tape = long(Msg.wParam);
    LastEffect = Effect;
    return {Taken, Tape};
  }

  tavisk::kernel::test::TempRoot Root{"tvdeck-drop"};
  HWND Main = nullptr;
  DROPEFFECT LastEffect = DROPEFFECT_NONE;
};

TEST_F(CapsuleDrop, TheTapeFormatPlaysBeforeTheListFormat) {
  EXPECT_EQ(drop({{"VidmoraCapsuleList", tapeBytes(43)}, {"VidmoraCapsuleTape", tapeBytes(42)}}),
            std::make_pair(true, 42L));
  EXPECT_EQ(LastEffect, DROPEFFECT(DROPEFFECT_COPY));
  EXPECT_EQ(drop({{"VidmoraCapsuleList", tapeBytes(43)}}), std::make_pair(true, 43L));
  // More than the tape ID: the first four bytes count.
  EXPECT_EQ(drop({{"VidmoraCapsuleTape", {7, 0, 0, 0, 9, 9}}}), std::make_pair(true, 7L));
}

// Another program's data: foreign formats, an empty block or one shorter
// than a tape ID are refused and nothing is played.
TEST_F(CapsuleDrop, ForeignEmptyOrShortDataIsRefused) {
  EXPECT_EQ(drop({{"SomethingElse", tapeBytes(42)}}), std::make_pair(false, -1L));
  EXPECT_EQ(LastEffect, DROPEFFECT(DROPEFFECT_NONE));
  EXPECT_EQ(drop({}), std::make_pair(false, -1L));
  for (const std::vector<uint8_t> &Short : {std::vector<uint8_t>{}, std::vector<uint8_t>{1}, std::vector<uint8_t>{1, 2, 3}}) {
    EXPECT_EQ(drop({{"VidmoraCapsuleTape", Short}}), std::make_pair(false, -1L)) << Short.size();
    EXPECT_EQ(drop({{"VidmoraCapsuleList", Short}}), std::make_pair(false, -1L)) << Short.size();
  }
}

} // namespace
