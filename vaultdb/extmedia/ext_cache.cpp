/*
 * Keeps local copies of the index pieces of tapes on external media, one file per tape, in a
 * folder under the user's local application data. buildExtIndexCache goes through the tapes of a
 * drive letter, and cacheOneTape joins the pieces of each into its cache file. The folder is made
 * on first use and its path remembered under a mutex until forgetCacheDirectory clears it. An
 * existing cache file is kept as it is, so deleteExtCacheFiles must run before a changed tape can
 * be cached anew.
 */
#include "vaultdb/extmedia/ext_cache.h"

#include "vaultdb/core/kavo_report.h"
#include "vaultdb/core/process_objects.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/extmedia/ext_tape_files.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace vaultdb {

namespace {

struct CacheDirectory {
  std::mutex Mutex;
  std::string Path; // empty until made
};

void forgetCacheDirectory();
CacheDirectory &cacheDirectory() {
  // The initialiser runs once, so the hook is registered once. The state is never deleted, which
  // leaves it valid whenever the hook runs.
  static CacheDirectory *State = [] {
    keepsProcessObjects(forgetCacheDirectory);
    return new CacheDirectory;
  }();
  return *State;
}

constexpr uint32_t CopyBlock = 102400;

DWORD makeCacheDirectory(std::string &Path) {
  char Base[MAX_PATH + 1] = {};
  if (SHGetFolderPath(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, Base) != S_OK) {
    reportError("キャッシュディレクトリの作成に失敗\n");
    return KAVO_E_CACHE_DIRECTORY;
  }
  Path = Base;
  for (const char *Level : {"Corvane Corporation", "Vidmora", "3.0", "ExtCache"}) {
    Path += "\\";
    Path += Level;
    if (tableStore().isDirectory(Path))
      continue;
    if (tableStore().exists(Path)) {
      reportError("キャッシュディレクトリの作成に失敗(ファイルがある)\n");
      return KAVO_E_CACHE_DIRECTORY;
    }
    // Another process may make the same level after the check above; the creation then fails
    // although the folder is there, so it is looked for once more.
    if (!tableStore().createDirectory(Path) && !tableStore().isDirectory(Path)) {
      reportError("キャッシュディレクトリの作成に失敗\n");
      return KAVO_E_CACHE_DIRECTORY;
    }
  }
  return KAVO_OK;
}

DWORD cacheDirectoryPath(std::string &Path) {
  CacheDirectory &State = cacheDirectory();
  std::lock_guard<std::mutex> Guard(State.Mutex);
  if (State.Path.empty()) {
    // Built in a local because makeCacheDirectory changes its argument even when it fails;
    // State.Path stays empty then, and the next call tries again.
    std::string Made;
    if (DWORD Result = makeCacheDirectory(Made))
      return Result;
    State.Path = Made;
  }
  Path = State.Path;
  return KAVO_OK;
}

// Appends every piece to Out in blocks; false when one cannot be read whole.
bool copyPieces(const std::vector<ExtPiece> &Pieces, TableFile &Out) {
  std::vector<char> Block(CopyBlock);
  uint64_t Written = 0;
  for (const ExtPiece &Piece : Pieces) {
    auto In = openDbFile(Piece.Path, OpenRead);
    if (!In)
      return false;
    // A piece of 250000 bytes is asked for as 102400, 102400 and 45200. A shorter read only moves
    // Offset by what arrived.
    for (uint64_t Offset = 0; Offset < Piece.Size;) {
      uint32_t Want = uint32_t(Piece.Size - Offset < CopyBlock ? Piece.Size - Offset : CopyBlock);
      uint32_t Got = 0;
      // Nothing read before Piece.Size is reached means the piece is shorter than listed; without
      // this test the loop would never end.
      if (!In->read(Offset, Block.data(), Want, Got) || Got == 0)
        return false;
      if (!Out.write(Written, Block.data(), Got))
        return false;
      Offset += Got;
      Written += Got;
    }
  }
  return true;
}

void cacheOneTape(char Letter, DWORD Number, const std::string &CachePath) {
  if (tableStore().exists(CachePath))
    return;
  std::vector<ExtPiece> Movie, Index;
  bool Copied = false;
  // Out lives only inside this block, so the file is closed before the removal below.
  if (auto Out = openDbFile(CachePath, CreateWrite)) {
    Copied = gatherExtPieces(Letter, Number, false, Movie, Index) == 0 && copyPieces(Index, *Out);
  }
  // A partial file left here would pass the exists() test next time and be taken for a finished
  // copy.
  if (!Copied)
    tableStore().remove(CachePath);
}

} // namespace

DWORD extCacheFilePath(char Letter, DWORD Number, std::string &Path) {
  std::string Directory;
  if (DWORD Result = cacheDirectoryPath(Directory))
    return Result;
  char Name[32];
  // Letter E and number 42 give "\E0042.SSX"; the remainder keeps the number to four digits.
  std::snprintf(Name, sizeof(Name), "\\%c%04u.SSX", Letter, unsigned(Number % 10000));
  Path = Directory + Name;
  return KAVO_OK;
}

DWORD deleteExtCacheFiles(char Letter) {
  std::string Directory;
  if (DWORD Result = cacheDirectoryPath(Directory))
    return Result;
  std::string Pattern = Directory + "\\" + std::string(1, Letter) + "*.SSX";
  // Names are collected first, so that nothing is deleted while the search is still running.
  std::vector<std::string> Names;
  WIN32_FIND_DATA Found;
  HANDLE Find = FindFirstFile(Pattern.c_str(), &Found);
  if (Find != INVALID_HANDLE_VALUE) {
    do {
      if (!(Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        Names.push_back(Directory + "\\" + Found.cFileName);
    } while (FindNextFile(Find, &Found));
    FindClose(Find);
  }
  // A file that cannot be removed is reported and skipped; the result stays KAVO_OK.
  for (const std::string &Name : Names)
    if (!tableStore().remove(Name))
      reportError("ファイル(%s)の削除に失敗\n", Name.c_str());
  return KAVO_OK;
}

DWORD buildExtIndexCache(const ExtMediaTableInfo &Entry, char Letter, DWORD Number) {
  if (!Entry.IsMounted)
    return KAVO_E_EXT_NOT_MOUNTED;
  // Tapes on a fixed drive get no cache file.
  if (Entry.DriveType == DRIVE_FIXED)
    return KAVO_OK;
  std::vector<DWORD> Numbers;
  // Number 0 stands for every tape listed for the letter. A tape whose copy fails is left without
  // a cache file and does not change the result.
  if (Number)
    Numbers.push_back(Number);
  else
    Numbers = listExtTapeNumbers(Letter);
  for (DWORD Tape : Numbers) {
    std::string CachePath;
    if (DWORD Result = extCacheFilePath(Letter, Tape, CachePath))
      return Result;
    cacheOneTape(Letter, Tape, CachePath);
  }
  return KAVO_OK;
}

namespace {

void forgetCacheDirectory() {
  CacheDirectory &State = cacheDirectory();
  std::lock_guard<std::mutex> Guard(State.Mutex);
  State.Path.clear();
}

} // namespace

} // namespace vaultdb

DWORD _KavoEnsureCacheDirectory(HWND, char *Path) {
  std::string Directory;
  if (DWORD Result = vaultdb::cacheDirectoryPath(Directory))
    return Result;
  // Path may be null when only the folder is wanted; otherwise it needs room for MAX_PATH
  // characters. strncpy adds no terminator to a text that fills the limit, so the last one is set
  // by hand.
  if (Path) {
    std::strncpy(Path, Directory.c_str(), MAX_PATH - 1);
    Path[MAX_PATH - 1] = '\0';
  }
  return KAVO_OK;
}
