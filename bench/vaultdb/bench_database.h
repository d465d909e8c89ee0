// The database benchmarks' set-up: a machine root of their own in a fresh
// folder, the settings the database reads, and a registered client window.
// VAULTDB_BENCH_TEXTS and VAULTDB_BENCH_BIN_DIR name the resource library
// and the suite's program folder (host paths).
#pragma once

#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "platform/user/user.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vaultdb_bench {

inline bool setSuiteValue(const char *Name, const std::string &Value) {
  HKEY Key = nullptr;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0, KEY_ALL_ACCESS,
                     nullptr, &Key, nullptr) != ERROR_SUCCESS)
    return false;
  LONG Result = RegSetValueEx(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Value.c_str()),
                              DWORD(Value.size() + 1));
  RegCloseKey(Key);
  return Result == ERROR_SUCCESS;
}

// The machine root's host folder and the registered client window; Window
// is null when the set-up failed (it says why on standard output).
struct BenchDatabase {
  std::string Root;
  HWND Window = nullptr;
};

// Makes a root under Base (named Prefix-XXXXXX) and registers a window of
// ClassName with the database at C:\Bench as a client of ClientType.
inline BenchDatabase openBenchDatabase(const std::filesystem::path &Base, const char *Prefix,
                                       const char *ClassName, DWORD ClientType = 1) {
  BenchDatabase Db;
  Db.Root = (Base / (std::string(Prefix) + "-XXXXXX")).string();
  if (!mkdtemp(Db.Root.data())) {
    std::printf("cannot make a machine root under %s\n", Base.c_str());
    return Db;
  }
  setenv("TAVISK_ROOT", Db.Root.c_str(), 1);
  if (tavisk::kernel::writeDefaultDrives() != ERROR_SUCCESS || !setSuiteValue("VAULTDBPath", "C:\\Bench") ||
      !setSuiteValue("RESOURCEPATH", tavisk::kernel::suitePathFromHostPath(VAULTDB_BENCH_TEXTS)) ||
      !setSuiteValue("INSTALLEDPATH", tavisk::kernel::suitePathFromHostPath(VAULTDB_BENCH_BIN_DIR))) {
    std::printf("cannot set the machine root up\n");
    return Db;
  }
  WNDCLASS Class{};
  Class.lpfnWndProc = DefWindowProc;
  Class.lpszClassName = ClassName;
  RegisterClass(&Class);
  HWND Window = CreateWindowEx(0, ClassName, "bench", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  if (DWORD Result = KavoDBInitialize(Window, ClientType)) {
    std::printf("KavoDBInitialize: %lu\n", (unsigned long)Result);
    DestroyWindow(Window);
    return Db;
  }
  Db.Window = Window;
  return Db;
}

} // namespace vaultdb_bench
