// The remote's key table and its WinDVD variant.
#include "irremote/key_table.h"

#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <string>

namespace {

using namespace irremote;
using K = RemoteActionKind;
// Stands in the range Windows uses for registered messages. Both table makers take it as an
// argument, and the rows have to carry it through unchanged.
constexpr uint32_t Remlink = 0xC123;

// One expected row: the viewer's action, the DVD action of the plain table, and the DVD action of
// the WinDVD table. ViewerW is compared only for a posted message, and the last two fields only
// for a keystroke.
struct Expect {
  uint16_t Key;
  const char *Label;
  K Viewer;
  uint32_t ViewerW;
  K Dvd;
  uint32_t DvdMessage, DvdW, DvdL;
  K WinDvd;
  uint16_t WinDvdVk;
  int32_t WinDvdCtrl;
};

// One row of every shape: commands, Remlink with the 0x11 lParams, the
// start-or-exit rows, the volume rows, Escape, the keys with no DVD action.
const Expect Rows[] = {
    {20, "A-1", K::PostMessage, 32854, K::MuteToggle, 0, 0, 0, K::MuteToggle, 0, 0},
    {44, "D-1", K::None, 0, K::None, 0, 0, 0, K::None, 0, 0},
    {0, "A-2", K::PostMessage, 34000, K::PostMessage, Remlink, 1, 1, K::Keystroke, '1', 0},
    {35, "D-2", K::StartOrExit, 0, K::None, 0, 0, 0, K::None, 0, 0},
    {58, "D-3", K::None, 0, K::StartOrExit, 0, 0, 0, K::StartOrExit, 0, 0},
    {9, "A-5", K::PostMessage, 34009, K::None, 0, 0, 0, K::Keystroke, '0', 0},
    {43, "A-7", K::PostMessage, 32853, K::PostMessage, Remlink, 44, 44, K::Keystroke, 'A', 1},
    {18, "C-6", K::PostMessage, 32827, K::VolumeUp, 0, 0, 0, K::VolumeUp, 0, 0},
    {19, "C-7", K::PostMessage, 32828, K::VolumeDown, 0, 0, 0, K::VolumeDown, 0, 0},
    {37, "C-8", K::PostMessage, 32813, K::PostMessage, Remlink, 14, 0x1100000E, K::Keystroke, 'Z', 0},
    {38, "D-8", K::PostMessage, 32844, K::PostMessage, Remlink, 16, 0x11000010, K::Keystroke, 'Q', 0},
    {31, "C-10", K::None, 0, K::PostMessage, Remlink, 25, 25, K::Keystroke, 33, 0},
    {26, "B-11", K::PostMessage, 32814, K::PostMessage, Remlink, 27, 27, K::Keystroke, 'P', 1},
    {53, "A-14", K::Keystroke, 0, K::Keystroke, 0, 0, 0, K::Keystroke, 27, 0},
    {55, "D-14", K::None, 0, K::PostMessage, Remlink, 15, 15, K::Keystroke, 13, 1},
    {63, "UC-5", K::PostMessage, 32899, K::None, 0, 0, 0, K::None, 0, 0},
    {116, "QuillG1-B-8", K::PostMessage, 32914, K::None, 0, 0, 0, K::None, 0, 0},
};

TEST(RemoteKeyTable, RowsByKeyCode) {
  const RemoteKeyTable Table = makeRemoteKeyTable(Remlink);
  const RemoteKeyTable WinDvd = makeWinDvdKeyTable(Remlink);
  for (const Expect &E : Rows) {
    SCOPED_TRACE(E.Label);
    // One index serves both tables, so they must keep the same row order. Stopping at a missing
    // row keeps the dereference below valid.
    const auto Row = findKeyRow(Table, E.Key);
    ASSERT_TRUE(Row);
    const RemoteKeyEntry &R = Table[*Row];
    EXPECT_STREQ(R.label, E.Label);
    EXPECT_EQ(R.category, 5722);
    EXPECT_EQ(R.viewerAction.kind, E.Viewer);
    if (E.Viewer == K::PostMessage) {
      // 273 is WM_COMMAND, so wParam carries the command number.
      EXPECT_EQ(R.viewerAction.message, 273u);
      EXPECT_EQ(R.viewerAction.wParam, E.ViewerW);
      EXPECT_EQ(R.viewerAction.lParam, 0u);
    }
    EXPECT_EQ(R.dvdAction.kind, E.Dvd);
    EXPECT_EQ(R.dvdAction.message, E.DvdMessage);
    EXPECT_EQ(R.dvdAction.wParam, E.DvdW);
    // Usually the same number as wParam. The C-8 and D-8 rows add 0x11 in the top byte: 14 becomes
    // 0x1100000E.
    EXPECT_EQ(R.dvdAction.lParam, E.DvdL);
    const RemoteKeyAction &W = WinDvd[*Row].dvdAction;
    EXPECT_EQ(W.kind, E.WinDvd);
    if (E.WinDvd == K::Keystroke) {
      // For example A-7 becomes Ctrl+A, C-10 Page Up (33) and A-14 Escape (27).
      EXPECT_EQ(W.virtualKey, E.WinDvdVk);
      EXPECT_EQ(W.ctrl, E.WinDvdCtrl);
      EXPECT_EQ(W.alt, 0);
      EXPECT_EQ(W.shift, 0);
    }
  }
  // The expected rows have no field for the viewer's virtual key, so its single keystroke row is
  // checked here: 27 is Escape.
  EXPECT_EQ(Table[44].viewerAction.virtualKey, 27);
}

TEST(RemoteKeyTable, KeysAndLabelsAreUniqueAndUnknownKeysFindNothing) {
  const RemoteKeyTable Table = makeRemoteKeyTable(Remlink);
  // Sets drop duplicates, so a repeated code or label would bring the size below 54.
  std::set<uint16_t> Keys;
  std::set<std::string> Labels;
  int StartRows = 0, ViewerKeystrokes = 0;
  for (const RemoteKeyEntry &R : Table) {
    Keys.insert(R.keyCode);
    Labels.insert(R.label);
    // Counts both columns. The two hits are key 35 for the viewer and key 58 for the DVD player.
    StartRows += R.viewerAction.kind == K::StartOrExit;
    StartRows += R.dvdAction.kind == K::StartOrExit;
    ViewerKeystrokes += R.viewerAction.kind == K::Keystroke;
  }
  EXPECT_EQ(Keys.size(), 54u);
  EXPECT_EQ(Labels.size(), 54u);
  EXPECT_EQ(StartRows, 2);
  EXPECT_EQ(ViewerKeystrokes, 1);
  EXPECT_EQ(findKeyRow(Table, 35), 5);
  EXPECT_EQ(findKeyRow(Table, 58), 9);
  // 42 and 64 lie among the codes in use, 117 directly above the last tested one, and 0xFFFF is
  // the largest a key code can be.
  for (uint16_t Unknown : {42, 64, 117, 0xFFFF})
    EXPECT_FALSE(findKeyRow(Table, Unknown)) << Unknown;
}

// The variant changes the DVD column only, and only in its keystroke rows.
TEST(RemoteKeyTable, WinDvdVariantKeepsEverythingButDvdKeystrokes) {
  const RemoteKeyTable Table = makeRemoteKeyTable(Remlink);
  const RemoteKeyTable WinDvd = makeWinDvdKeyTable(Remlink);
  int Changed = 0;
  for (int I = 0; I < RemoteKeyCount; ++I) {
    const RemoteKeyEntry &A = Table[I], &B = WinDvd[I];
    EXPECT_STREQ(A.label, B.label);
    EXPECT_STREQ(A.caption, B.caption);
    EXPECT_EQ(A.keyCode, B.keyCode);
    EXPECT_EQ(A.category, B.category);
    // Comparing whole actions byte by byte also covers fields added later, padding included.
    EXPECT_EQ(0, std::memcmp(&A.viewerAction, &B.viewerAction, sizeof A.viewerAction)) << I;
    if (std::memcmp(&A.dvdAction, &B.dvdAction, sizeof A.dvdAction) != 0) {
      ++Changed;
      // The rule concerns the result, not the start: A-5 has no DVD action in the plain table and
      // becomes the keystroke 0 in the variant.
      EXPECT_EQ(B.dvdAction.kind, K::Keystroke) << I;
    }
  }
  // Rows equal in both tables, such as the volume keys, are not counted. Adding or changing a
  // WinDVD keystroke means updating this number.
  EXPECT_EQ(Changed, 30);
}

} // namespace
