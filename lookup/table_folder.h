// The folder a machine keeps its channel and station tables in when the
// registry names none. On an installed suite the recordings database library
// sits in the installation folder, so "beside the library" meant "in this
// machine's installation". Here the libraries and programs of one build serve
// every machine root, so their folder is shared: the machine's own
// installation folder ("INSTALLEDPATH") comes first, and the library's (or the
// running program's) folder only serves a machine that has none.
#pragma once

#include "lookup/regvalue.h"
#include "platform/kernel/kernel.h"

#include <string>

namespace lookup {

// The folder with its trailing backslash, or "" when no folder is known.
inline std::string defaultTableFolder() {
  if (std::optional<std::string> Installed =
          readRegString(HKEY_LOCAL_MACHINE, SuiteKey, "INSTALLEDPATH", MAX_PATH);
      Installed && !Installed->empty())
    return Installed->back() == '\\' ? *Installed : *Installed + "\\";
  char Module[MAX_PATH] = "";
  DWORD N = GetModuleFileName(GetModuleHandle("VAULTDB.DLL"), Module, MAX_PATH);
  std::string Path(Module, N < MAX_PATH ? N : 0);
  size_t Slash = Path.rfind('\\');
  return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

} // namespace lookup
