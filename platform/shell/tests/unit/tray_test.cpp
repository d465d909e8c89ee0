// The tray model: what Shell_NotifyIcon keeps, what a click and a restart of
// the tray host send, and the records it refuses.
#include "support/fixture.h"

#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace tavisk::user::test;
using tavisk::shell::TrayIcon;

namespace {

constexpr UINT CallbackMessage = WM_USER + 500; // 1524, as the scheduler's frame uses

// One message as the window procedure got it. The tests compare the raw wParam and lParam because
// their layout changes with the icon's version.
struct Heard {
  UINT Message;
  WPARAM W;
  LPARAM L;
};
// Global because ownerProc is a plain function with no way to reach the fixture. SetUp empties it,
// and a test that clicks twice must empty it again, or index 0 would still be the first click.
std::vector<Heard> HeardMessages;

// Keeps messages from WM_USER (1024) up. That takes in the callback, 1524, and registered messages
// such as "TaskbarCreated", which start at 0xC000, while the system's own window traffic below
// 1024 stays out of the list.
LRESULT CALLBACK ownerProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message >= WM_USER)
    HeardMessages.push_back({Message, Wp, Lp});
  return DefWindowProc(W, Message, Wp, Lp);
}

class TrayTest : public ::testing::Test {
protected:
  // The results of RegisterClass go unchecked: when several tests share a process the class is
  // already registered, and CreateWindowEx works with the one there.
  void SetUp() override {
    testRoot();
    WNDCLASS C{};
    C.lpfnWndProc = ownerProc;
    C.lpszClassName = "TrayOwner";
    RegisterClass(&C);
    Owner = CreateWindowEx(0, "TrayOwner", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                           nullptr, nullptr, nullptr);
    ASSERT_NE(Owner, nullptr);
    HeardMessages.clear();
  }
  // Some tests end with their icon still added. Once the owner is destroyed, the next call that
  // sweeps the model drops those rows.
  void TearDown() override { DestroyWindow(Owner); }

  // Size is just the claim written to cbSize. The storage is a full NOTIFYICONDATA whatever it
  // says, so a test may claim 88 or 4096 bytes without a buffer of that size.
  NOTIFYICONDATA record(DWORD Size, UINT Flags, const char *Tip = "") {
    NOTIFYICONDATA D{};
    D.cbSize = Size;
    D.hWnd = Owner;
    D.uID = 100;
    D.uFlags = Flags;
    D.uCallbackMessage = CallbackMessage;
    D.hIcon = reinterpret_cast<HICON>(static_cast<uintptr_t>(0x129));
    std::strncpy(D.szTip, Tip, sizeof D.szTip);
    return D;
  }

  HWND Owner = nullptr;
};

TEST_F(TrayTest, AddModifyDeleteShowInTheModel) {
  NOTIFYICONDATA D = record(488, NIF_MESSAGE | NIF_ICON | NIF_TIP, "Recorder: 2 pending");
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &D));
  std::vector<TrayIcon> Icons = tavisk::shell::trayIcons();
  ASSERT_EQ(Icons.size(), 1u);
  EXPECT_EQ(Icons[0].Owner, Owner);
  EXPECT_EQ(Icons[0].Id, 100u);
  EXPECT_EQ(Icons[0].CallbackMessage, CallbackMessage);
  EXPECT_EQ(Icons[0].Icon, 0x129u);
  EXPECT_EQ(Icons[0].Tip, "Recorder: 2 pending");

  // A second add of the same icon fails; a modify changes only what its
  // flags name.
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &D));
  // This record's tip is empty but NIF_TIP is not set, so the stored tip has to survive the
  // modify.
  NOTIFYICONDATA M = record(488, NIF_ICON);
  M.hIcon = reinterpret_cast<HICON>(static_cast<uintptr_t>(0x140));
  ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &M));
  Icons = tavisk::shell::trayIcons();
  ASSERT_EQ(Icons.size(), 1u);
  EXPECT_EQ(Icons[0].Icon, 0x140u);
  EXPECT_EQ(Icons[0].Tip, "Recorder: 2 pending");

  // A delete goes by window and id, so M serves as well as D. The second delete and the modify
  // after it then find no icon.
  ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &M));
  EXPECT_TRUE(tavisk::shell::trayIcons().empty());
  EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, &M));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &M));
}

TEST_F(TrayTest, RecordSizesDecideTheTipFieldAndUnknownSizesFail) {
  struct Case {
    DWORD Size;
    bool Accepted;
    size_t TipKept; // of a tip longer than any field
  };
  // Each kept length is the tip field less its NUL: 64 gives 63, 128 gives 127. 487 is one byte
  // short of a known form, which shows that sizes are matched exactly and not as a minimum.
  const Case Cases[] = {
      {88, true, 63},   {488, true, 127}, {504, true, 127},
      {508, true, 127}, {static_cast<DWORD>(NOTIFYICONDATA_V1_SIZE), true, 63},
      {static_cast<DWORD>(NOTIFYICONDATA_V2_SIZE), true, 127},
      {static_cast<DWORD>(sizeof(NOTIFYICONDATA)), true, 127},
      {0, false, 0},    {487, false, 0},  {4096, false, 0},
  };
  const std::string Long(200, 'x');
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Size);
    NOTIFYICONDATA D = record(C.Size, NIF_TIP);
    // Fills the 128 bytes with 'x'. Under an 88-byte claim just the first 64 belong to the tip, so
    // 63 characters are expected although more follow in memory.
    std::memcpy(D.szTip, Long.data(), sizeof D.szTip); // no NUL in the field
    EXPECT_EQ(Shell_NotifyIcon(NIM_ADD, &D), C.Accepted ? TRUE : FALSE);
    if (!C.Accepted) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
      continue;
    }
    std::vector<TrayIcon> Icons = tavisk::shell::trayIcons();
    ASSERT_EQ(Icons.size(), 1u);
    EXPECT_EQ(Icons[0].Tip.size(), C.TipKept);
    // Without this delete the next accepted size would be refused as a duplicate of the same
    // window and id.
    ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &D));
  }
}

TEST_F(TrayTest, TipIsCutAtACharacterBoundary) {
  // 126 ASCII bytes and a three-byte character would end at byte 129: the
  // character does not fit the 127 bytes and goes whole.
  std::string Tip(126, 'a');
  Tip += "\xE9\x8C\xB2"; // a CJK character
  NOTIFYICONDATA D = record(488, NIF_TIP);
  // The copy stops at 128 bytes, so the field holds the 126 letters and the first two bytes of the
  // character. A plain cut at 127 would leave one stray byte of it.
  std::memcpy(D.szTip, Tip.data(), sizeof D.szTip);
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &D));
  EXPECT_EQ(tavisk::shell::trayIcons().at(0).Tip, std::string(126, 'a'));
}

TEST_F(TrayTest, DoubleClickReachesTheOwnerAsItsCallbackMessage) {
  NOTIFYICONDATA D = record(488, NIF_MESSAGE | NIF_TIP, "tip");
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &D));
  ASSERT_TRUE(tavisk::shell::clickTrayIcon(Owner, 100, WM_LBUTTONDBLCLK));
  // The click is posted, not sent, so the owner hears it once this thread pumps its messages.
  ASSERT_TRUE(pumpUntil([] { return !HeardMessages.empty(); }, 5000));
  EXPECT_EQ(HeardMessages[0].Message, CallbackMessage);
  EXPECT_EQ(HeardMessages[0].W, 100u);
  // 515 is WM_LBUTTONDBLCLK (0x203); before version 4 it fills lParam alone and the id is in
  // wParam.
  EXPECT_EQ(HeardMessages[0].L, 515);

  // Under version 4 the id rides in the high word of lParam.
  HeardMessages.clear();
  D.uVersion = NOTIFYICON_VERSION_4;
  ASSERT_TRUE(Shell_NotifyIcon(NIM_SETVERSION, &D));
  ASSERT_TRUE(tavisk::shell::clickTrayIcon(Owner, 100, WM_LBUTTONDBLCLK, POINT{10, 20}));
  ASSERT_TRUE(pumpUntil([] { return !HeardMessages.empty(); }, 5000));
  EXPECT_EQ(HeardMessages[0].L, MAKELPARAM(WM_LBUTTONDBLCLK, 100));
  EXPECT_EQ(HeardMessages[0].W, MAKEWPARAM(10, 20));

  EXPECT_FALSE(tavisk::shell::clickTrayIcon(Owner, 7, WM_LBUTTONDBLCLK));
}

TEST_F(TrayTest, IconsOfADeadOwnerAreRemovedAndADeadOwnerCannotAdd) {
  HWND Other = CreateWindowEx(0, "TrayOwner", "other", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                              nullptr, nullptr, nullptr, nullptr);
  NOTIFYICONDATA D = record(488, NIF_TIP, "mine");
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &D));
  // The same id under another window is a separate icon, so this add succeeds beside the first.
  D.hWnd = Other;
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &D));
  DestroyWindow(Other);
  std::vector<TrayIcon> Icons = tavisk::shell::trayIcons();
  ASSERT_EQ(Icons.size(), 1u);
  EXPECT_EQ(Icons[0].Owner, Owner);
  // D still names the destroyed window. The window check comes before the look-up, hence the
  // invalid-handle error and not "not found".
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &D));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(TrayTest, HostRestartEmptiesTheTrayAndAnnouncesTaskbarCreated) {
  NOTIFYICONDATA D = record(488, NIF_MESSAGE);
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &D));
  // Registering the same string again gives the same number, so this matches what restartTrayHost
  // posts.
  const UINT Created = RegisterWindowMessage("TaskbarCreated");
  // At least one, not exactly one: other top-level windows may be told as well.
  EXPECT_GE(tavisk::shell::restartTrayHost(), 1);
  EXPECT_TRUE(tavisk::shell::trayIcons().empty());
  ASSERT_TRUE(pumpUntil([] { return !HeardMessages.empty(); }, 5000));
  EXPECT_EQ(HeardMessages[0].Message, Created);
  // The program adds its icon again, as it does on that message.
  EXPECT_TRUE(Shell_NotifyIcon(NIM_ADD, &D));
}

} // namespace
