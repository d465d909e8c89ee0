// The clipboard, the tray model and scripted dialogs across real processes
// of one machine root (helpers/shell_peer.cpp).
#include "support/fixture.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "platform/shell/shell.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

using namespace tavisk::user::test;

namespace {

// Runs shell_peer as a child process and checks from here what two processes of one machine root
// see of each other: clipboard bytes, an open clipboard, tray icons and dialog answers. Peers that
// end by themselves are waited for and judged by exit code or output. Peers that hold something
// are polled for with pumpUntil, then killed and reaped before the test looks for what they left
// behind.
class ShellProcessTest : public ::testing::Test {
protected:
  void SetUp() override { testRoot(); }
};

TEST_F(ShellProcessTest, TwoProcessesShareClipboardDataInARegisteredFormat) {
  {
    // The hex argument is the bytes in memory order: 2a 00 00 00 read as a little-endian uint32_t
    // is 42. The writer has exited before the read below, so the data has to outlive the process
    // that set it.
    Child Writer("shell_peer", {"clip-set", "VidmoraCapsuleTape", "2a000000"});
    ASSERT_EQ(Writer.wait(20000), 0);
  }
  const UINT Format = RegisterClipboardFormat("VidmoraCapsuleTape");
  EXPECT_TRUE(IsClipboardFormatAvailable(Format));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE Data = GetClipboardData(Format);
  ASSERT_NE(Data, nullptr);
  uint32_t Id = 0;
  ASSERT_EQ(GlobalSize(Data), sizeof Id);
  std::memcpy(&Id, GlobalLock(Data), sizeof Id);
  GlobalUnlock(Data);
  EXPECT_EQ(Id, 42u);

  // And back: what this process puts there, another reads.
  ASSERT_TRUE(EmptyClipboard());
  // In memory this is 0d 0c 0b 0a on a little-endian machine, the order the reader prints.
  const uint32_t Mine = 0x0A0B0C0D;
  HGLOBAL Block = GlobalAlloc(GMEM_FIXED, sizeof Mine);
  std::memcpy(Block, &Mine, sizeof Mine);
  // Once the set succeeds the block belongs to the clipboard, so it is not freed here.
  ASSERT_NE(SetClipboardData(Format, Block), nullptr);
  ASSERT_TRUE(CloseClipboard());
  Child Reader("shell_peer", {"clip-get", "VidmoraCapsuleTape"}, true);
  ASSERT_EQ(Reader.wait(20000), 0);
  EXPECT_EQ(Reader.output(), "0d0c0b0a\n");
}

TEST_F(ShellProcessTest, AClipboardHeldByADeadProcessIsFreed) {
  Child Holder("shell_peer", {"clip-hold"});
  // Wait until the peer holds it: our open fails.
  ASSERT_TRUE(pumpUntil(
      [] {
        // Getting it open means the peer has not taken it yet. It must be closed again at once, or
        // this test would itself keep the peer out.
        if (!OpenClipboard(nullptr))
          return true;
        CloseClipboard();
        return false;
      },
      20000));
  Holder.kill();
  Holder.reap();
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(ShellProcessTest, TrayIconsOfAnotherProcessShowAndGoWithIt) {
  Child Peer("shell_peer", {"tray-add", "from the peer"});
  ASSERT_TRUE(pumpUntil([] { return tavisk::shell::trayIcons().size() == 1; }, 20000));
  tavisk::shell::TrayIcon Icon = tavisk::shell::trayIcons().at(0);
  EXPECT_EQ(Icon.Id, 7u);
  EXPECT_EQ(Icon.Tip, "from the peer");
  DWORD Pid = 0;
  GetWindowThreadProcessId(Icon.Owner, &Pid);
  EXPECT_EQ(static_cast<pid_t>(Pid), Peer.pid());
  // A killed peer cannot remove its own icon, so the list has to empty without its help.
  Peer.kill();
  Peer.reap();
  ASSERT_TRUE(pumpUntil([] { return tavisk::shell::trayIcons().empty(); }, 20000));
}

TEST_F(ShellProcessTest, DialogAnswersComeFromTheEnvironment) {
  std::ofstream(*tavisk::kernel::hostPathFromSuitePath("C:\\there.txt")) << "x";
  // Answers are split at the bar: missing.txt, which was never made, is passed over and there.txt
  // is taken.
  Child Peer("shell_peer", {"open-dialog"}, true,
             {"TAVISK_FILEDIALOG_ANSWERS=missing.txt|there.txt"});
  ASSERT_EQ(Peer.wait(20000), 0);
  EXPECT_EQ(Peer.output(), "C:\\there.txt\n");
  // An empty first answer is a cancel, so there.txt behind it is not used.
  Child Cancelled("shell_peer", {"open-dialog"}, true, {"TAVISK_FILEDIALOG_ANSWERS=|there.txt"});
  ASSERT_EQ(Cancelled.wait(20000), 0);
  EXPECT_EQ(Cancelled.output(), "cancel\n");
}

} // namespace
