// tavisk-demo on a machine that was never set up, and again on the same one.
#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"

#include "tools/testing/temp_machine_root.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class TaviskDemo : public tavisk::testing::TempMachineRoot {
protected:
  DWORD runDemo() {
    std::string Program = tavisk::kernel::suitePathFromHostPath(TAVISK_BIN_DIR "/tavisk-demo");
    std::string CommandLine = "\"" + Program + "\"";
    STARTUPINFOA Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Process{};
    EXPECT_TRUE(CreateProcess(Program.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0,
                              nullptr, nullptr, &Startup, &Process));
    // 10 s recorded and played on the real clock, the set-up, and a timer
    // recording that starts at a whole minute (up to 80 s away) and is
    // stopped after 10 s.
    EXPECT_EQ(WaitForSingleObject(Process.hProcess, 280000), WAIT_OBJECT_0);
    DWORD Exit = 999;
    GetExitCodeProcess(Process.hProcess, &Exit);
    CloseHandle(Process.hThread);
    CloseHandle(Process.hProcess);
    return Exit;
  }
};

TEST_F(TaviskDemo, SetsUpAFreshMachineAndShowsItsTables) {
  // A machine root nobody has set up: a folder of its own inside ours.
  std::string Fresh = rootHostPath() + "/fresh";
  std::filesystem::create_directories(Fresh);
  tavisk::kernel::test::silenceSound(Fresh); // the demo plays its tape
  ::setenv("TAVISK_ROOT", Fresh.c_str(), 1);
  EXPECT_EQ(runDemo(), 0u);
  EXPECT_EQ(runDemo(), 0u); // and reuses it
  ::setenv("TAVISK_ROOT", rootHostPath().c_str(), 1);

  // The area set-up made the table, in the machine's installation.
  std::string Table = tavisk::kernel::suitePathFromHostPath(Fresh + "/drives/C/Program Files/Tavisk/CHANNEL.SDB");
  EXPECT_NE(GetFileAttributes(Table.c_str()), INVALID_FILE_ATTRIBUTES);
  // The played picture the recording and playback left.
  std::string Frame = tavisk::kernel::suitePathFromHostPath(Fresh + "/drives/C/Tavisk/tavisk-demo-frame.png");
  EXPECT_NE(GetFileAttributes(Frame.c_str()), INVALID_FILE_ATTRIBUTES);
}

} // namespace
