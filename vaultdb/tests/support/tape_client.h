// One run of vaultdb_tape_client, the helper program that records, reads or
// creates a tape in a process of its own and reports what it did as lines
// "word number ..." in a report file. The run is stopped when the object
// goes, if it has not ended by then. Test programs that use it define
// VAULTDB_HELPER_DIR (the folder of the helper programs).
#pragma once

#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vaultdb::test {

// What a helper process needs in the test's machine root: the database's
// folder, and the folder the suite is installed in (a host path).
inline bool writeHelperSettings(const char *InstalledHostPath) {
  HKEY Key = nullptr;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0, KEY_ALL_ACCESS,
                     nullptr, &Key, nullptr) != ERROR_SUCCESS)
    return false;
  const char DbRoot[] = "C:\\TvDb";
  std::string Installed = tavisk::kernel::suitePathFromHostPath(InstalledHostPath);
  bool Written =
      RegSetValueEx(Key, "VAULTDBPath", 0, REG_SZ, reinterpret_cast<const BYTE *>(DbRoot), sizeof DbRoot) ==
          ERROR_SUCCESS &&
      RegSetValueEx(Key, "INSTALLEDPATH", 0, REG_SZ, reinterpret_cast<const BYTE *>(Installed.c_str()),
                    DWORD(Installed.size() + 1)) == ERROR_SUCCESS;
  RegCloseKey(Key);
  return Written;
}

class TapeClient {
public:
  TapeClient(const std::string &RootPath, const std::string &Name, const std::string &Arguments)
      : ReportPath(RootPath + "/" + Name + ".report") {
    std::string Program = "Z:" + std::string(VAULTDB_HELPER_DIR) + "/vaultdb_tape_client";
    std::replace(Program.begin(), Program.end(), '/', '\\');
    std::string Line = "vaultdb_tape_client " + Arguments + " " + ReportPath;
    STARTUPINFO Startup{};
    Startup.cb = sizeof Startup;
    if (!CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Info))
      Info = PROCESS_INFORMATION{};
  }
  ~TapeClient() {
    if (!Info.hProcess)
      return;
    DWORD Code = 0;
    if (GetExitCodeProcess(Info.hProcess, &Code) && Code == STILL_ACTIVE) {
      TerminateProcess(Info.hProcess, 1);
      WaitForSingleObject(Info.hProcess, 10000);
    }
    CloseHandle(Info.hThread);
    CloseHandle(Info.hProcess);
  }
  TapeClient(const TapeClient &) = delete;
  TapeClient &operator=(const TapeClient &) = delete;

  bool started() const { return Info.hProcess != nullptr; }
  bool finished(DWORD TimeoutMs) { return WaitForSingleObject(Info.hProcess, TimeoutMs) == WAIT_OBJECT_0; }

  // The numbers of the first report line that starts with Word (none yet:
  // empty).
  std::vector<unsigned long long> line(const std::string &Word) const {
    std::ifstream In(ReportPath);
    for (std::string Text; std::getline(In, Text);) {
      if (Text.rfind(Word + " ", 0) != 0)
        continue;
      std::istringstream Numbers(Text.substr(Word.size()));
      std::vector<unsigned long long> Values;
      for (unsigned long long V; Numbers >> V;)
        Values.push_back(V);
      return Values;
    }
    return {};
  }

  // Waits up to 20 s for a report line starting with Word; its first number
  // (-1 when none came).
  long long waitFor(const std::string &Word) const {
    for (int Tries = 0; Tries < 400; ++Tries) {
      std::ifstream In(ReportPath);
      for (std::string Text; std::getline(In, Text);)
        if (Text.rfind(Word + " ", 0) == 0)
          return std::stoll(Text.substr(Word.size() + 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

private:
  std::string ReportPath;
  PROCESS_INFORMATION Info{};
};

} // namespace vaultdb::test
