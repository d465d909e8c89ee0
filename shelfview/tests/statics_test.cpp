// A program linking the explorer's library touches no machine root while its
// statics are made: which root a process uses is chosen later (a test sets
// its own), and a window table opened before that choice was the user's
// own, shared by every test process at once (their keys and clicks crossed).
#include "shelfview/lib/explorer_messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace shelfview::test {
namespace {

TEST(ExplorerStatics, StartingTheProgramTouchesNoMachineRoot) {
  char Home[] = "/tmp/shelfview-statics-XXXXXX";
  ASSERT_NE(mkdtemp(Home), nullptr);
  char Self[4096] = {};
  const ssize_t Length = readlink("/proc/self/exe", Self, sizeof Self - 1);
  ASSERT_GT(Length, 0);
  // Only the statics run: the program lists its tests and ends.
  const std::string Command = std::string("env -u TAVISK_ROOT -u XDG_DATA_HOME HOME=") + Home + " '" + Self +
                              "' --gtest_list_tests > /dev/null 2>&1";
  EXPECT_EQ(std::system(Command.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(std::string(Home) + "/.local/share/tavisk"));
  std::filesystem::remove_all(Home);
}

TEST(ExplorerStatics, TheMainWindowsMessagesHoldTheirNumbersOnceRegistered) {
  const UINT *Numbers = explorerMessages();
  EXPECT_EQ(WmSelectTape, Numbers[1]);
  EXPECT_EQ(WmMountCabinet, Numbers[17]);
  EXPECT_EQ(WmShowMessage, Numbers[18]);
  EXPECT_NE(WmSelectTape, 0xFFFFFFFFu);
}

} // namespace
} // namespace shelfview::test
