#include "vaultdb/core/kavo_version.h"

#include "vaultdb/vaultdb.h"

#include <cstring>

namespace vaultdb {
const KavoVersionInfo LibraryVersion = {2, 0, 0, {'1', '9', '9', '9', '0', '9', '2', '9', '1', 0, 0, 0}};
} // namespace vaultdb

// A number of the version value: the digits before the next '.', read as
// decimal from the start (a stray character ends the number, as a C reader
// of the original files would stop there).
static uint32_t readVersionNumber(const char *From, const char *To) {
  uint32_t Value = 0;
  for (const char *P = From; P < To && *P >= '0' && *P <= '9'; ++P)
    Value = Value * 10 + uint32_t(*P - '0');
  return Value;
}

DWORD _KavoParseFileVersion(const char *Text, KavoVersion *Version) {
  if (!Text || !Version)
    return KAVO_E_BAD_VERSION;
  const char *Cursor = Text;
  uint32_t *Numbers[3] = {&Version->Major, &Version->Minor, &Version->Build};
  for (uint32_t *Number : Numbers) {
    const char *Dot = std::strchr(Cursor, '.');
    const char *LineEnd = std::strpbrk(Cursor, "\r\n");
    // A '.' on a later line belongs to another line, not to this value.
    if (!Dot || (LineEnd && LineEnd < Dot))
      return KAVO_E_BAD_VERSION;
    *Number = readVersionNumber(Cursor, Dot);
    Cursor = Dot + 1;
  }
  const char *Cr = std::strchr(Cursor, '\r');
  if (!Cr)
    return KAVO_E_BAD_VERSION;
  size_t DateLength = size_t(Cr - Cursor);
  const char *Century;
  if (DateLength > 0 && Cursor[0] == '9')
    Century = "19";
  else if (DateLength > 0 && Cursor[0] >= '0' && Cursor[0] <= '8')
    Century = "20";
  else
    return KAVO_E_BAD_VERSION;
  if (2 + DateLength >= sizeof(Version->Date))
    return KAVO_E_BAD_VERSION;
  std::memcpy(Version->Date, Century, 2);
  std::memcpy(Version->Date + 2, Cursor, DateLength);
  Version->Date[2 + DateLength] = '\0';
  return KAVO_OK;
}

int _KavoCompareVersion(const KavoVersion &A, const KavoVersion &B) {
  const uint32_t Left[3] = {A.Major, A.Minor, A.Build};
  const uint32_t Right[3] = {B.Major, B.Minor, B.Build};
  for (int I = 0; I < 3; ++I) {
    if (Left[I] != Right[I])
      return Left[I] < Right[I] ? -1 : 1;
  }
  return 0;
}

DWORD KavoGetVersionInfo(HWND, DWORD Out[6]) {
  if (!Out)
    return KAVO_E_MISSING;
  std::memcpy(Out, &vaultdb::LibraryVersion, sizeof(KavoVersionInfo));
  return KAVO_OK;
}
