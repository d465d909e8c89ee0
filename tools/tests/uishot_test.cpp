// tavisk-uishot, run as its own program on a resource library: a picture and
// a description per dialog template, and the reason for one it cannot make.
#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"

#include "tools/testing/temp_machine_root.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a search for expected words in it fails.
std::string readAll(const fs::path &Path) {
  std::ifstream In(Path);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

class TaviskUishot : public tavisk::testing::TempMachineRoot {};

} // namespace

TEST_F(TaviskUishot, PicturesAndDescribesEveryTemplate) {
  const fs::path Folder = fs::path(rootHostPath()) / "shots";
  // Program and library are passed as suite paths, but the folder stays a host path because the
  // tool uses it through std::filesystem.
  const std::string Program = tavisk::kernel::suitePathFromHostPath(TAVISK_BIN_DIR "/tavisk-uishot");
  std::string CommandLine = "\"" + Program + "\" \"" +
                            tavisk::kernel::suitePathFromHostPath(UISHOT_LIBRARY) + "\" \"" +
                            Folder.string() + "\"";
  STARTUPINFOA Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Process{};
  ASSERT_TRUE(CreateProcess(Program.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &Startup, &Process));
  // A plain wait is enough here: the tool draws only its own windows and needs no messages served
  // by this process.
  ASSERT_EQ(WaitForSingleObject(Process.hProcess, 60000), WAIT_OBJECT_0);
  // 999 is no status the tool returns, so a failed query cannot pass for the expected 1.
  DWORD Exit = 999;
  GetExitCodeProcess(Process.hProcess, &Exit);
  CloseHandle(Process.hThread);
  CloseHandle(Process.hProcess);
  EXPECT_EQ(Exit, 1u) << "one template (8) could not be made";

  ASSERT_TRUE(fs::exists(Folder / "dialog-7.png"));
  std::ifstream Png(Folder / "dialog-7.png", std::ios::binary);
  char Signature[8] = {};
  Png.read(Signature, 8);
  // The first byte of a PNG signature is not a letter, so the name is read from index 1; a shorter
  // file leaves zeros there and fails.
  EXPECT_EQ(std::string(Signature + 1, 3), "PNG");
  const std::string Described = readAll(Folder / "dialog-7.txt");
  EXPECT_NE(Described.find("Shown"), std::string::npos) << Described;
  EXPECT_NE(Described.find("Edit"), std::string::npos) << Described;
  EXPECT_NE(Described.find("text"), std::string::npos) << Described;
  // For a dialog it cannot make, the tool writes the reason and moves on before rendering.
  EXPECT_FALSE(fs::exists(Folder / "dialog-8.png"));
  EXPECT_NE(readAll(Folder / "dialog-8.txt").find("could not be made"), std::string::npos);

  // The focus the description documents: on the first control that takes it.
  const std::string FocusLine = Described.substr(0, Described.find(" focus\n"));
  EXPECT_NE(Described.find(" focus\n"), std::string::npos) << Described;
  // Picks the line that carries the first focus mark: the text after the last newline before it.
  // If that is the very first line, rfind gives npos, and npos + 1 wraps to 0, so the whole prefix
  // is taken.
  EXPECT_NE(FocusLine.substr(FocusLine.rfind('\n') + 1).find("\"Edit\" id=10"), std::string::npos) << Described;
  // A common control's template and a page's are pictured too.
  for (const char *Made : {"dialog-9", "dialog-10"}) {
    SCOPED_TRACE(Made);
    EXPECT_TRUE(fs::exists(Folder / (std::string(Made) + ".png")));
    EXPECT_EQ(readAll(Folder / (std::string(Made) + ".txt")).find("could not be made"), std::string::npos);
  }
  EXPECT_NE(readAll(Folder / "dialog-9.txt").find("SysListView32"), std::string::npos);
  EXPECT_NE(readAll(Folder / "dialog-10.txt").find("\"page\""), std::string::npos);
}
