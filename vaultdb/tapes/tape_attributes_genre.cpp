// The table-wide default tape quality, and the genres: a tape's codes and
// the genre name file (a private-profile file whose section "GENRE" maps
// codes to names and whose sections "Subgenre<g>" do the same for the
// subgenres of genre g).
#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/db_session.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/tape_attributes.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_table.h"
#include "vaultdb/vaultdb.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/profile.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace vaultdb;

DWORD KavoSetTapeStandardInfo(HWND Window, DWORD Quality) {
  if (QualtabGetMuxBitrate(int(Quality)) < 0)
    return KAVO_E_NO_MUX_BITRATE;
  {
    TableLockGuard Lock(LockTape);
    if (!Lock.Taken())
      return KAVO_E_TAPE_LOCK_TIMEOUT;
    TapeTableHeader Header;
    if (DWORD Result = readTapeTableHeader(Header))
      return Result;
    if (Header.DefaultQuality == Quality)
      return KAVO_OK;
    Header.DefaultQuality = Quality;
    auto File = openDbFile(dbPaths().TapeTable, OpenReadWrite);
    if (!File)
      return KAVO_E_TABLE_OPEN;
    if (DWORD Result = writeTapeTableHeader(*File, Header))
      return Result;
  }
  return _KavoBroadcast(Window, KAVO_BC_DEFAULT_QUALITY_CHANGED, Quality);
}

DWORD KavoGetTapeStandardInfo(HWND, DWORD *Quality) {
  if (!Quality)
    return KAVO_E_MISSING;
  TableLockGuard Lock(LockTape);
  if (!Lock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  TapeTableHeader Header;
  if (DWORD Result = readTapeTableHeader(Header))
    return Result;
  *Quality = Header.DefaultQuality;
  return KAVO_OK;
}

DWORD KavoGetTapeGenreCode(HWND Window, DWORD TapeID, DWORD *Genre, DWORD *Subgenre) {
  if (!Genre || !Subgenre)
    return KAVO_E_MISSING;
  TapeInfo *Tape = nullptr;
  if (DWORD Result = readTapeInfo(Window, TapeID, TapeReadDepth::Light, &Tape))
    return Result;
  *Genre = DWORD(Tape->Genre);
  *Subgenre = DWORD(Tape->Subgenre);
  freeTapeInfo(Tape);
  return KAVO_OK;
}

namespace {

constexpr DWORD ValueBufferSize = 4096;
constexpr DWORD KeyListBufferSize = 256 * 1024;
constexpr DWORD NoGenre = 99999;

std::string genreFile() { return sessionSettings().GenreFilePath; }

std::string subgenreSection(DWORD Genre) { return "Subgenre" + std::to_string(Genre); }

// The value of Key in Section; empty when either is missing.
std::string profileValue(const std::string &Section, const std::string &Key) {
  std::vector<char> Value(ValueBufferSize);
  GetPrivateProfileString(Section.c_str(), Key.c_str(), "", Value.data(), ValueBufferSize, genreFile().c_str());
  return Value.data();
}

// The keys of Section in file order.
std::vector<std::string> profileKeys(const std::string &Section) {
  std::vector<char> List(KeyListBufferSize);
  DWORD Size = GetPrivateProfileString(Section.c_str(), nullptr, "", List.data(), KeyListBufferSize,
                                       genreFile().c_str());
  std::vector<std::string> Keys;
  for (DWORD At = 0; At < Size && List[At];) {
    Keys.emplace_back(List.data() + At);
    At += DWORD(Keys.back().size()) + 1;
  }
  return Keys;
}

// A key that is a decimal code, or -1.
long keyCode(const std::string &Key) {
  if (Key.empty() || Key.size() > 9)
    return -1;
  for (char C : Key)
    if (C < '0' || C > '9')
      return -1;
  return std::strtol(Key.c_str(), nullptr, 10);
}

// The code whose name in Section is Name, byte for byte (its low 16 bits,
// as codes are); false when no key has it.
bool findCode(const std::string &Section, const char *Name, DWORD &Code) {
  for (const std::string &Key : profileKeys(Section)) {
    long Number = keyCode(Key);
    if (Number >= 0 && profileValue(Section, Key) == Name) {
      Code = DWORD(Number) & 0xFFFF;
      return true;
    }
  }
  return false;
}

// A heap copy the caller frees with KavoFreeGenreString.
char *heapText(const std::string &Text) {
  char *Copy = static_cast<char *>(std::malloc(Text.size() + 1));
  if (Copy)
    std::memcpy(Copy, Text.c_str(), Text.size() + 1);
  return Copy;
}

} // namespace

DWORD KavoGenreCodeToString(HWND, DWORD Genre, char **Name) {
  if (!Name)
    return KAVO_E_MISSING;
  *Name = heapText(profileValue("GENRE", std::to_string(Genre)));
  return *Name ? KAVO_OK : KAVO_E_NO_MEMORY;
}

// A block of this library's heap, as the other freeing exports take.
DWORD KavoFreeGenreString(HWND, char *Name) {
  std::free(Name);
  return KAVO_OK;
}

DWORD KavoGenreStringToCode(HWND, const char *Name, DWORD *Genre) {
  if (!Name || !Genre)
    return KAVO_E_MISSING;
  *Genre = NoGenre;
  return findCode("GENRE", Name, *Genre) ? DWORD(KAVO_OK) : DWORD(KAVO_E_GENRE_NOT_FOUND);
}

DWORD KavoGenreCodeToString2(HWND, DWORD Genre, DWORD Subgenre, KavoGenreNamePair **Out) {
  if (!Out)
    return KAVO_E_MISSING;
  *Out = nullptr;
  auto *Pair = static_cast<KavoGenreNamePair *>(std::calloc(1, sizeof(KavoGenreNamePair)));
  if (!Pair)
    return KAVO_E_NO_MEMORY;
  Pair->Genre = heapText(profileValue("GENRE", std::to_string(Genre)));
  Pair->Subgenre = heapText(profileValue(subgenreSection(Genre), std::to_string(Subgenre)));
  if (!Pair->Genre || !Pair->Subgenre) {
    KavoFreeGenreString2(nullptr, Pair);
    return KAVO_E_NO_MEMORY;
  }
  *Out = Pair;
  return KAVO_OK;
}

DWORD KavoFreeGenreString2(HWND, KavoGenreNamePair *Pair) {
  if (!Pair)
    return KAVO_OK;
  std::free(Pair->Genre);
  std::free(Pair->Subgenre);
  std::free(Pair);
  return KAVO_OK;
}

DWORD KavoGenreStringToCode2(HWND, const char *GenreName, const char *SubgenreName, DWORD *Genre,
                             DWORD *Subgenre) {
  if (!GenreName || !SubgenreName || !Genre || !Subgenre)
    return KAVO_E_MISSING;
  *Genre = NoGenre;
  *Subgenre = NoGenre;
  if (!findCode("GENRE", GenreName, *Genre))
    return KAVO_E_GENRE_NOT_FOUND;
  return findCode(subgenreSection(*Genre), SubgenreName, *Subgenre) ? DWORD(KAVO_OK) : DWORD(KAVO_E_SUBGENRE_NOT_FOUND);
}

DWORD KavoGetTapeGenreCodeList(HWND, KavoGenreCodeList *List) {
  if (!List)
    return KAVO_E_MISSING;
  std::memset(List, 0, sizeof *List);
  for (const std::string &Key : profileKeys("GENRE")) {
    long Code = keyCode(Key);
    // The count has 16 bits; a file with more keys than that is cut there.
    if (Code < 0 || Code > 0xFFFF || List->Count == 0xFFFF)
      continue;
    List->Codes[List->Count++] = uint32_t(Code);
  }
  return List->Count ? DWORD(KAVO_OK) : DWORD(KAVO_E_NO_GENRE_CODES);
}
