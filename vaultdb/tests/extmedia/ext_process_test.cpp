// Removable media seen from two processes: the shared table of mounted
// media, and pending tapes that belong to the process that created them.
#include "extmedia/ext_fixture.h"

#include "vaultdb/extmedia/ext_tape_files.h"
#include "vaultdb/extmedia/ext_tapes.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_info.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

// Library IDs start at 33000 and give each drive letter a block of 1000. E is the fifth letter, so
// its library is 33000 + 4 * 1000 = 37000, and tape 1 on it is 37001.
constexpr DWORD BaseE = 33000 + 4 * 1000;

// Runs the helper to its end (at most 60 s) and returns its report as
// "key" -> "rest of the line".
std::map<std::string, std::string> runSecondProcess(const std::string &RootPath, DWORD Pending, DWORD Source) {
  std::string ReportPath = RootPath + "/ext_client.report";
  // The helper's path is a host path, so CreateProcess gets it as a Z: path with backslashes.
  // ReportPath stays a host path because the helper opens it with fopen.
  std::string Program = "Z:" + std::string(VAULTDB_EXT_HELPER) ;
  std::replace(Program.begin(), Program.end(), '/', '\\');
  // The first word becomes argv[0], which puts the report path at argv[1], where the helper looks
  // for it.
  std::string Line = "vaultdb_ext_client " + ReportPath + " E " + std::to_string(Pending) + " " +
                     std::to_string(Source);
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Info{};
  std::map<std::string, std::string> Report;
  // An empty map makes Report["ready"] an empty string in the caller, so its first assertion
  // fails.
  if (!CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Info))
    return Report;
  if (WaitForSingleObject(Info.hProcess, 60000) != WAIT_OBJECT_0) {
    // A helper that hangs is ended before its report is read, and the lines it got to disk still
    // count.
    TerminateProcess(Info.hProcess, 1);
    WaitForSingleObject(Info.hProcess, 10000);
  }
  CloseHandle(Info.hThread);
  CloseHandle(Info.hProcess);
  std::ifstream In(ReportPath);
  for (std::string Text; std::getline(In, Text);) {
    size_t Blank = Text.find(' ');
    // Only the first blank splits the line: "create 0 37002" becomes "create" -> "0 37002".
    Report[Text.substr(0, Blank)] = Blank == std::string::npos ? "" : Text.substr(Blank + 1);
  }
  return Report;
}

class ExtTwoProcesses : public ExtMediaTest {};

TEST_F(ExtTwoProcesses, MountsAreSharedAndPendingTapesStayWithTheirCreator) {
  insert('E', newMedium("card"));
  ASSERT_EQ(KavoInitializeExtMedia(Me, "E", "Shared", 0), 0u);
  ASSERT_EQ(KavoMountExtMedia(Me, "E", nullptr), 0u);
  TapeInfo *Source = newBlankTapeInfo();
  Source->ID = BaseE + 1;
  Source->libID = BaseE;
  Source->Name = strdup("Source");
  Source->Status = 0;
  std::string SourcePath = extTapeFilePath('E', 1, "SDB");
  ASSERT_EQ(_KavoWriteTapeRecordFile(Me, SourcePath.c_str(), Source), 0u);
  freeTapeInfo(Source);
  DWORD Pending = 0;
  // The tape must be pending before the helper starts, since the helper is given its ID and tries
  // to open it for writing.
  ASSERT_EQ(KavoCreateExternalTape(Me, &Pending, "First process", "E", 3, 1000, 0, 100, 0, BaseE + 1), 0u);

  std::map<std::string, std::string> Report = runSecondProcess(Root.path(), Pending, BaseE + 1);
  ASSERT_EQ(Report["ready"], "0");
  EXPECT_EQ(Report["mounted"], "1") << "the mount made here is seen there";
  EXPECT_EQ(Report["openwrite"], std::to_string(KAVO_E_EXT_PLACEHOLDER)) << "another process's pending tape";
  std::string Created = Report["create"];
  ASSERT_EQ(Created.substr(0, 2), "0 ");
  EXPECT_NE(Created.substr(2), std::to_string(Pending)) << "two creations never share a number";

  TapeInfo *Writer = nullptr;
  // The refused attempt in the helper must not have used up the one write-open.
  ASSERT_EQ(_KavoOpenExtTape(Me, Pending, 1, 0, &Writer), 0u) << "the creator still can";
  EXPECT_EQ(_KavoCloseExtTape(Me, Writer), 0u);
}

} // namespace
