// The handle counter: tags, wrap-around and numbers still held.
#include "dbaccess/capsule_handles.h"

#include <gtest/gtest.h>

namespace dbaccess {
namespace {

// A made-up address used as an identity: it may be compared but never dereferenced.
TapeInfo *fake(uintptr_t N) { return reinterpret_cast<TapeInfo *>(N); }

TEST(CapsuleHandles, TagsAndKindTests) {
  CapsuleHandles Handles;
  // The kinds share one counter, so the order of the rows matters: the numbers run from 1000 to
  // 1003 and each kind's tag bits are added on top. The second row gives 0x3E9 | 0x3000000 =
  // 0x30003E9.
  const struct {
    HandleKind Kind;
    LONG Expected;
    bool Mpeg1, Mpeg2, Playlist;
  } Cases[] = {
      {HandleKind::Read, 1000, false, false, false},
      {HandleKind::Mpeg1Write, 1001 | 0x3000000, true, false, false},
      {HandleKind::Mpeg2Write, 1002 | 0xC00000, false, true, false},
      {HandleKind::PlaylistWrite, 1003 | 0xC000000, false, false, true},
  };
  for (const auto &C : Cases) {
    LONG Handle = Handles.issue(C.Kind, fake(1));
    EXPECT_EQ(Handle, C.Expected);
    EXPECT_EQ(isMpeg1WriteHandle(Handle), C.Mpeg1);
    EXPECT_EQ(isMpeg2WriteHandle(Handle), C.Mpeg2);
    EXPECT_EQ(isPlaylistWriteHandle(Handle), C.Playlist);
    EXPECT_EQ(Handles.find(Handle), fake(1));
  }
  EXPECT_EQ(Handles.find(1001), nullptr) << "a number without its tag is another handle";
}

TEST(CapsuleHandles, WrapsFromFFFFFToF0000AndSkipsNumbersStillHeld) {
  CapsuleHandles Handles;
  Handles.setNextNumberForTests(0xFFFFE);
  EXPECT_EQ(Handles.issue(HandleKind::Read, fake(1)), 0xFFFFE);
  EXPECT_EQ(Handles.issue(HandleKind::Read, fake(2)), 0xFFFFF);
  // After 0xFFFFF the count resumes at 0xF0000, not at 1000 where a new counter starts.
  EXPECT_EQ(Handles.issue(HandleKind::Mpeg1Write, fake(3)), 0xF0000 | 0x3000000);
  // Round again: 0xF0000 is still open, so the next free number is used and
  // the open capsule keeps its entry.
  EXPECT_EQ(Handles.take(0xFFFFE), fake(1));
  // The counter now points at a number that fake(2) holds, and the one after it belongs to fake(3)
  // under a write tag. Both are passed over for a read handle, so a number counts as held whatever
  // its tag.
  Handles.setNextNumberForTests(0xFFFFF);
  EXPECT_EQ(Handles.issue(HandleKind::Read, fake(4)), 0xF0001);
  EXPECT_EQ(Handles.find(0xF0000 | 0x3000000), fake(3));
  EXPECT_EQ(Handles.find(0xFFFFF), fake(2));
}

} // namespace
} // namespace dbaccess
