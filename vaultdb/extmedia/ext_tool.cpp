// The network player files that a medium may carry so that another computer
// can play its tapes: compared with, and copied from, the installation. The
// installer lists them under "NimbelPlayerPath" as pairs "source;destination;"
// (source relative to "InstalledPath", destination to the medium's root).
// These exports touch no shared state and take no lock.
#include "vaultdb/core/table_store.h"
#include "vaultdb/vaultdb.h"

#include "vaultdb/core/platform.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace vaultdb;

namespace {

constexpr const char *PlayerKey = "software\\corvane corporation\\Vidmora";
constexpr size_t InstalledPathMax = 260;
constexpr size_t ListMax = 32768;

struct ToolFile {
  std::string Installed;
  std::string OnMedium;
};

bool queryString(HKEY Key, const char *Name, size_t Max, std::string &Value) {
  DWORD Type = 0, Size = 0;
  if (RegQueryValueEx(Key, Name, nullptr, &Type, nullptr, &Size) != ERROR_SUCCESS || Type != REG_SZ ||
      Size > Max + 1)
    return false;
  std::string Buffer(Size, '\0');
  if (RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(Buffer.data()), &Size) != ERROR_SUCCESS)
    return false;
  Buffer.resize(std::min<size_t>(Size, Buffer.size()));
  Value.assign(Buffer.c_str());
  return true;
}

std::string withBackslash(std::string Path) {
  if (Path.empty() || Path.back() != '\\')
    Path += '\\';
  return Path;
}

// The pairs of the list; 11009 when the key or a value cannot be read.
DWORD readToolList(const char *DriveRoot, std::vector<ToolFile> &Files) {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, PlayerKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return KAVO_E_EXT_TOOL_LIST;
  std::string List, Installed;
  bool Read = queryString(Key, "NimbelPlayerPath", ListMax, List) &&
              queryString(Key, "InstalledPath", InstalledPathMax, Installed);
  RegCloseKey(Key);
  if (!Read)
    return KAVO_E_EXT_TOOL_LIST;
  std::string InstalledRoot = withBackslash(Installed);
  std::string MediumRoot = withBackslash(DriveRoot ? DriveRoot : "");
  std::vector<std::string> Entries;
  for (size_t From = 0; From < List.size();) {
    size_t End = List.find(';', From);
    if (End == std::string::npos)
      End = List.size();
    Entries.push_back(List.substr(From, End - From));
    From = End + 1;
  }
  for (size_t I = 0; I + 1 < Entries.size(); I += 2) {
    if (Entries[I].empty() || Entries[I + 1].empty())
      break;
    Files.push_back({InstalledRoot + Entries[I], MediumRoot + Entries[I + 1]});
  }
  return KAVO_OK;
}

// The "FileVersion" text of a player file's Japanese string table, which is
// what the installer stamps; empty when the file has no version block or no
// such value, so two files without one count as the same version.
std::string playerVersionText(const std::string &Path) {
  DWORD Handle = 0;
  const DWORD Size = GetFileVersionInfoSize(Path.c_str(), &Handle);
  if (Size == 0)
    return {};
  std::vector<char> Block(Size);
  if (!GetFileVersionInfo(Path.c_str(), Handle, Size, Block.data()))
    return {};
  LPVOID Value = nullptr;
  UINT Length = 0;
  if (!VerQueryValue(Block.data(), "\\StringFileInfo\\041104b0\\FileVersion", &Value, &Length) || !Value)
    return {};
  return std::string(static_cast<const char *>(Value));
}

// A fresh medium has none of the player's folders yet: each missing level
// below the drive root is made.
void makeFoldersFor(const std::string &Path) {
  for (size_t Slash = Path.find('\\', 3); Slash != std::string::npos; Slash = Path.find('\\', Slash + 1)) {
    std::string Folder = Path.substr(0, Slash);
    if (!tableStore().isDirectory(Folder))
      tableStore().createDirectory(Folder);
  }
}

} // namespace

DWORD KavoGetExtToolInfo(HWND, const char *DriveRoot, ExtToolInfo *Info) {
  if (!Info)
    return KAVO_E_MISSING;
  *Info = ExtToolInfo{1, 0, 0, 0};
  std::vector<ToolFile> Files;
  if (DWORD Result = readToolList(DriveRoot, Files))
    return Result;
  for (size_t I = 0; I < Files.size(); ++I) {
    const ToolFile &File = Files[I];
    uint64_t InstalledSize = 0, MediumSize = 0;
    auto Installed = openDbFile(File.Installed, OpenRead);
    if (!Installed)
      return KAVO_E_EXT_COPY_OPEN;
    if (!Installed->size(InstalledSize))
      return KAVO_E_EXT_TOOL_FILE;
    auto OnMedium = openDbFile(File.OnMedium, OpenRead);
    if (!OnMedium) {
      Info->IsPresent = 0;
      continue;
    }
    if (!OnMedium->size(MediumSize))
      return KAVO_E_EXT_TOOL_FILE;
    if (MediumSize != InstalledSize)
      Info->IsSizeDifferent = 1;
    Info->TotalSize += uint32_t(InstalledSize);
    // The main program comes first in the list; its version stands for the
    // whole player.
    if (I == 0 && playerVersionText(File.Installed) != playerVersionText(File.OnMedium))
      Info->IsVersionDifferent = 1;
  }
  return KAVO_OK;
}

DWORD KavoCopyExtTool(HWND, const char *DriveRoot) {
  std::vector<ToolFile> Files;
  if (DWORD Result = readToolList(DriveRoot, Files))
    return Result;
  DWORD Last = KAVO_OK;
  for (const ToolFile &File : Files) {
    auto In = openDbFile(File.Installed, OpenRead);
    if (!In)
      return KAVO_E_EXT_COPY_OPEN;
    if (tableStore().exists(File.OnMedium)) {
      SetFileAttributes(File.OnMedium.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (!tableStore().remove(File.OnMedium))
        return KAVO_E_EXT_TOOL_COPY;
    }
    makeFoldersFor(File.OnMedium);
    auto Out = openDbFile(File.OnMedium, CreateWrite);
    if (!Out)
      return KAVO_E_EXT_TOOL_COPY;
    char Block[1024];
    for (uint64_t Offset = 0;;) {
      uint32_t Got = 0;
      if (!In->read(Offset, Block, sizeof(Block), Got)) {
        Last = KAVO_E_EXT_TOOL_COPY;
        break;
      }
      if (Got == 0)
        break;
      if (!Out->write(Offset, Block, Got)) {
        Last = KAVO_E_EXT_TOOL_COPY;
        break;
      }
      Offset += Got;
    }
  }
  return Last;
}
