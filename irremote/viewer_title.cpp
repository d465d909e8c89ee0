/*
 * Works out which window title the installed viewer uses. getViewerVersion goes from the registry
 * path to the program's version block and hands its FileVersion text to parseFileVersion;
 * chooseViewerTitleId turns a version into a string id. A step that fails yields no version, for
 * which chooseViewerTitleId still has an answer.
 */
#include "irremote/viewer_title.h"

#include "irremote/key_map.h"
#include "platform/kernel/kernel.h"

#include <cstdio>
#include <string>
#include <vector>

namespace irremote {

std::optional<ViewerVersion> parseFileVersion(std::string_view Text) {
  size_t Commas[3];
  size_t From = 0;
  for (size_t &Comma : Commas) {
    Comma = Text.find(',', From);
    if (Comma == std::string_view::npos)
      return std::nullopt;
    From = Comma + 1;
  }
  return ViewerVersion{clampedNumber(Text.substr(0, Commas[0])),
                       clampedNumber(Text.substr(Commas[0] + 1, Commas[1] - Commas[0] - 1))};
}

unsigned chooseViewerTitleId(std::optional<ViewerVersion> Version, bool Pellum) {
  if (Pellum)
    return Version && Version->major == 1 && Version->minor == 0 ? TitleOldViewer
                                                                 : TitlePellumViewer;
  // 4.5 still counts as old and 4.6 as current; an unknown version is taken as current.
  if (Version && (Version->major <= 3 || (Version->major == 4 && Version->minor < 6)))
    return TitleOldViewer;
  return TitleCurrentViewer;
}

std::optional<ViewerVersion> getViewerVersion() {
  HKEY Key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, KEY_READ,
                    &Key) != ERROR_SUCCESS)
    return std::nullopt;
  char Path[261] = {};
  // One byte is held back so that the zeroed buffer stays terminated even if the stored string has
  // no null.
  DWORD Size = sizeof Path - 1;
  DWORD Type = 0;
  const LONG Read = RegQueryValueExA(Key, "zqrpath", nullptr, &Type,
                                     reinterpret_cast<BYTE *>(Path), &Size);
  RegCloseKey(Key);
  if (Read != ERROR_SUCCESS || Type != REG_SZ)
    return std::nullopt;
  DWORD Ignored = 0;
  const DWORD BlockSize = GetFileVersionInfoSizeA(Path, &Ignored);
  if (BlockSize == 0)
    return std::nullopt;
  std::vector<char> Block(BlockSize);
  if (!GetFileVersionInfoA(Path, 0, BlockSize, Block.data()))
    return std::nullopt;
  WORD *Translation = nullptr;
  UINT Length = 0;
  // A language and a code page, one WORD each, make up an entry, hence at least 4 bytes; only the
  // first entry is used.
  if (!VerQueryValueA(Block.data(), "\\VarFileInfo\\Translation",
                      reinterpret_cast<LPVOID *>(&Translation), &Length) ||
      Length < 4)
    return std::nullopt;
  char Query[64];
  std::snprintf(Query, sizeof Query, "\\StringFileInfo\\%04x%04x\\FileVersion", Translation[0],
                Translation[1]);
  char *Text = nullptr;
  if (!VerQueryValueA(Block.data(), Query, reinterpret_cast<LPVOID *>(&Text), &Length) || !Text)
    return std::nullopt;
  return parseFileVersion(std::string(Text, strnlen(Text, std::min<UINT>(Length, 1024))));
}

} // namespace irremote
