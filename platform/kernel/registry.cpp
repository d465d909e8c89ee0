// The registry calls over the SQLite store (internal/registry_db.h).
//
// Divisions, in order: key handles; walking key paths; the exported calls.
#include "platform/kernel/registry.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/internal/clock.h"
#include "platform/kernel/internal/ini.h"
#include "platform/kernel/internal/object.h"
#include "platform/kernel/internal/paths.h"
#include "platform/kernel/internal/registry_db.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace tavisk::kernel {

// ---- Key handles -----------------------------------------------------------

namespace {
// The object behind an opened key handle. It holds just a row id and the rights granted, both
// const, so the store is asked again on each use and rights never change after opening.
class RegistryKey final : public KernelObject {
public:
  RegistryKey(int64_t Id, REGSAM Access) : Id(Id), Access(Access) {}
  const char *typeName() const override { return "Key"; }
  const int64_t Id;
  const REGSAM Access;
};

// What a key handle names: a row id (or HKEY_CLASSES_ROOT, resolved in the
// store) and the rights the handle was opened with.
struct KeyRef {
  // Left at 0 and ignored when Classes is set; keyIdOf then finds the row by walking from
  // HKEY_LOCAL_MACHINE.
  int64_t Id = 0;
  bool Classes = false;
  REGSAM Access = KEY_ALL_ACCESS;
};
} // namespace

// Limits one name between backslashes, in bytes, not the whole path. A name of exactly 255 bytes
// passes and 256 fails.
static constexpr size_t MaxKeyNameLength = 255;
static constexpr size_t MaxValueNameLength = 16383;

// Adds the registry rights that the generic bits stand for, so later checks need test only
// specific bits such as KEY_QUERY_VALUE. The generic bits stay set. For example, 0xC0000000 gains
// both KEY_READ and KEY_WRITE.
static REGSAM mapGenericAccess(REGSAM Sam) {
  if (Sam & 0x80000000u) // GENERIC_READ
    Sam |= KEY_READ;
  if (Sam & 0x40000000u) // GENERIC_WRITE
    Sam |= KEY_WRITE;
  if (Sam & (0x10000000u | MAXIMUM_ALLOWED)) // GENERIC_ALL
    Sam |= KEY_ALL_ACCESS;
  return Sam;
}

// Turns a caller's key into a KeyRef without touching the store, so a result does not prove that
// the row still exists; keyIdOf checks that under the lock. Error is written only on failure.
static std::optional<KeyRef> keyRefOf(HKEY Key, LONG &Error) {
  auto Value = reinterpret_cast<uintptr_t>(Key);
  // The predefined keys are constants, not entries in the handle table, so they must be matched
  // before the lookup. They carry full rights.
  if (Key == HKEY_CLASSES_ROOT)
    return KeyRef{0, true, KEY_ALL_ACCESS};
  if (Key == HKEY_CURRENT_USER)
    return KeyRef{RootCurrentUser, false, KEY_ALL_ACCESS};
  if (Key == HKEY_LOCAL_MACHINE)
    return KeyRef{RootLocalMachine, false, KEY_ALL_ACCESS};
  if (Key == HKEY_USERS)
    return KeyRef{RootUsers, false, KEY_ALL_ACCESS};
  DWORD Saved = GetLastError(); // registry calls report through their result only
  // A null key skips the lookup and ends as ERROR_INVALID_HANDLE, as does a handle to another kind
  // of object.
  std::shared_ptr<RegistryKey> Object = Value ? lookupHandleAs<RegistryKey>(reinterpret_cast<HANDLE>(Value)) : nullptr;
  SetLastError(Saved);
  if (!Object) {
    Error = ERROR_INVALID_HANDLE;
    return std::nullopt;
  }
  return KeyRef{Object->Id, false, Object->Access};
}

// Compares handle values only. A handle that RegCreateKeyEx made for a root with an empty subkey
// is not predefined by this test, though it names the same row.
static bool isPredefined(HKEY Key) {
  return Key == HKEY_CLASSES_ROOT || Key == HKEY_CURRENT_USER || Key == HKEY_LOCAL_MACHINE || Key == HKEY_USERS;
}

// The caller owns the handle and ends it with RegCloseKey. Generic rights are mapped here, so the
// stored mask is ready for the access checks.
static HKEY newKeyHandle(int64_t Id, REGSAM Access) {
  return reinterpret_cast<HKEY>(insertHandle(std::make_shared<RegistryKey>(Id, mapGenericAccess(Access))));
}

// ---- Walking key paths -----------------------------------------------------

static bool keyExists(sqlite3 *Db, int64_t Id) {
  Statement S(Db, "SELECT 1 FROM keys WHERE id = ?");
  S.bind(1, Id);
  return S.step() == SQLITE_ROW;
}

// Gives nullopt both when there is no such child and when the statement fails; callers treat the
// two alike.
static std::optional<int64_t> childKey(sqlite3 *Db, int64_t Parent, const std::string &Name) {
  Statement S(Db, "SELECT id FROM keys WHERE parent = ? AND name = ?");
  S.bind(1, Parent).bind(2, Name);
  if (S.step() != SQLITE_ROW)
    return std::nullopt;
  return S.integer(0);
}

// Adds a key stamped with the current time and returns its row id. It does not look for an
// existing child, so callers try childKey first in the same transaction.
static std::optional<int64_t> insertKey(sqlite3 *Db, int64_t Parent, const std::string &Name,
                                        const std::string &Class) {
  Statement S(Db, "INSERT INTO keys(parent, name, class, written) VALUES(?, ?, ?, ?)");
  S.bind(1, Parent).bind(2, Name).bind(3, Class).bind(4, currentFileTime());
  if (S.step() != SQLITE_DONE)
    return std::nullopt;
  // Must be read before any other insert on this connection, which would replace the id.
  return sqlite3_last_insert_rowid(Db);
}

// Stamps the key's last write time. An update that matches no row also ends in SQLITE_DONE, so
// true does not show that the key exists; callers have already checked that with keyIdOf.
static bool touchKey(sqlite3 *Db, int64_t Id) {
  Statement S(Db, "UPDATE keys SET written = ? WHERE id = ?");
  S.bind(1, currentFileTime()).bind(2, Id);
  return S.step() == SQLITE_DONE;
}

// Splits a subkey path at backslashes; empty names (a trailing or doubled
// backslash) are skipped. False for a name longer than the platform allows.
static bool splitKeyPath(const char *Path, std::vector<std::string> &Names) {
  // A null path gives an empty list, which callers take to mean the key itself. "A\\B\" gives A
  // and B: the empty name between the two backslashes is dropped, and the last backslash leaves
  // Rest empty, which ends the loop.
  Names.clear();
  if (!Path)
    return true;
  std::string_view Rest = Path;
  while (!Rest.empty()) {
    size_t Cut = Rest.find('\\');
    std::string_view Name = Rest.substr(0, Cut);
    // Names may already hold earlier parts when this fails, so callers use it only after true.
    // They also pick their own error: RegCreateKeyEx reports a bad parameter, while opening and
    // deleting report that nothing was found.
    if (Name.size() > MaxKeyNameLength)
      return false;
    if (!Name.empty())
      Names.emplace_back(Name);
    if (Cut == std::string_view::npos)
      break;
    Rest.remove_prefix(Cut + 1);
  }
  return true;
}

// The row of a KeyRef, checked to still exist. HKEY_CLASSES_ROOT is made on
// demand when Create is set (it is HKLM\SOFTWARE\Classes).
static std::optional<int64_t> keyIdOf(sqlite3 *Db, const KeyRef &Ref, bool Create, LONG &Error) {
  if (!Ref.Classes) {
    // A handle can outlive its row, because RegDeleteKey removes rows without regard to open
    // handles.
    if (!keyExists(Db, Ref.Id)) {
      Error = ERROR_KEY_DELETED;
      return std::nullopt;
    }
    return Ref.Id;
  }
  int64_t Id = RootLocalMachine;
  for (const char *Name : {"SOFTWARE", "Classes"}) {
    std::optional<int64_t> Child = childKey(Db, Id, Name);
    // The new rows belong to the caller's transaction, so a caller passing Create must open it for
    // writing and commit it.
    if (!Child && Create)
      Child = insertKey(Db, Id, Name, "");
    if (!Child) {
      // With Create set, a child still missing means the insert failed. Without it, the key is
      // simply not there, which the enumeration calls turn into an empty list.
      Error = Create ? ERROR_CANTWRITE : ERROR_FILE_NOT_FOUND;
      return std::nullopt;
    }
    Id = *Child;
  }
  return Id;
}

// Runs Body with the store locked; Body returns the call's result.
template <class Fn> static LONG withStore(Fn &&Body) {
  // Declared outside Body so that the lock outlasts the statements and transaction Body creates;
  // they are destroyed before Guard releases it.
  std::unique_lock<std::mutex> Guard;
  LONG Error = ERROR_SUCCESS;
  sqlite3 *Db = RegistryDb::instance().acquire(Guard, Error);
  if (!Db)
    return Error;
  return Body(Db);
}

// Chars counts the NUL on entry but not on return. "Run" with *Chars 3 gives ERROR_MORE_DATA and
// leaves *Chars at 3; with 4 it is copied and *Chars becomes 3.
static LONG copyName(const std::string &Name, LPSTR Buffer, LPDWORD Chars) {
  if (!Buffer || !Chars)
    return ERROR_INVALID_PARAMETER;
  if (Name.size() + 1 > *Chars)
    return ERROR_MORE_DATA;
  std::memcpy(Buffer, Name.c_str(), Name.size() + 1);
  *Chars = static_cast<DWORD>(Name.size());
  return ERROR_SUCCESS;
}

static bool isStringType(DWORD Type) { return Type == REG_SZ || Type == REG_EXPAND_SZ || Type == REG_MULTI_SZ; }

// Hands out a value's data with the platform's size rules: no buffer asks for
// the size; a short buffer gets ERROR_MORE_DATA and the size needed. A string
// stored without its NUL gets one when the buffer has room for it.
static LONG copyData(DWORD Type, const std::string &Data, LPBYTE Buffer, LPDWORD Size) {
  // Neither buffer nor size is a valid request: the caller wants only the type or to know that the
  // value exists.
  if (!Size)
    return Buffer ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  // The buffer's size must be saved before *Size is overwritten with the data's size, which is
  // reported even when the copy does not happen.
  DWORD Have = *Size;
  *Size = static_cast<DWORD>(Data.size());
  if (!Buffer)
    return ERROR_SUCCESS;
  if (Data.size() > Have)
    return ERROR_MORE_DATA;
  if (!Data.empty())
    std::memcpy(Buffer, Data.data(), Data.size());
  // "abc" stored as 3 bytes gets a NUL in a 4-byte buffer, yet *Size stays 3. In a 3-byte buffer
  // it is returned without one and still succeeds. REG_MULTI_SZ also gets at most one NUL.
  if (isStringType(Type) && Data.size() < Have && (Data.empty() || Data.back() != '\0'))
    Buffer[Data.size()] = 0;
  return ERROR_SUCCESS;
}

// Reads all the children at once because the order comes from lessNoCase, not from SQL. The list
// is rebuilt on each call, so an index moves if subkeys are added or removed between calls.
static std::vector<std::pair<std::string, int64_t>> sortedChildren(sqlite3 *Db, int64_t Id) {
  std::vector<std::pair<std::string, int64_t>> Children;
  Statement S(Db, "SELECT name, id FROM keys WHERE parent = ?");
  S.bind(1, Id);
  while (S.step() == SQLITE_ROW)
    Children.emplace_back(S.text(0), S.integer(1));
  // Subkeys list in the platform's order: names compared in upper case.
  std::sort(Children.begin(), Children.end(),
            [](const auto &A, const auto &B) { return lessNoCase(A.first, B.first); });
  return Children;
}

} // namespace tavisk::kernel

using namespace tavisk::kernel;

// ---- The exported calls ----------------------------------------------------

LONG RegCreateKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR lpClass, DWORD, REGSAM samDesired,
                    const LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult)
    return ERROR_INVALID_PARAMETER;
  // Only creation refuses a leading backslash; RegOpenKeyEx and RegDeleteKey skip the empty name
  // it produces.
  if (lpSubKey && lpSubKey[0] == '\\')
    return ERROR_BAD_PATHNAME;
  std::vector<std::string> Names;
  if (!splitKeyPath(lpSubKey, Names))
    return ERROR_INVALID_PARAMETER;
  LONG Error = ERROR_SUCCESS;
  std::optional<KeyRef> Ref = keyRefOf(hKey, Error);
  if (!Ref)
    return Error;
  return withStore([&](sqlite3 *Db) -> LONG {
    // One write transaction covers the whole walk, so looking for a child and inserting it are not
    // split by another writer.
    Transaction T(Db, true);
    if (!T.began())
      return ERROR_BUSY;
    LONG Err = ERROR_SUCCESS;
    std::optional<int64_t> Id = keyIdOf(Db, *Ref, true, Err);
    if (!Id)
      return Err;
    bool Created = false;
    // Opens each name that exists and inserts each that does not. With no names the loop does
    // nothing and the result is a new handle to hKey's own key, reported as existing.
    for (size_t I = 0; I < Names.size(); ++I) {
      std::optional<int64_t> Child = childKey(Db, *Id, Names[I]);
      if (!Child) {
        if (I == 0 && !(Ref->Access & KEY_CREATE_SUB_KEY))
          return ERROR_ACCESS_DENIED;
        bool Last = I + 1 == Names.size();
        // Only the last key gets the caller's class. For "A\B\C" with A present, B is inserted
        // with an empty class and C with lpClass. The class of an existing key is left as it is.
        Child = insertKey(Db, *Id, Names[I], Last && lpClass ? lpClass : "");
        if (!Child)
          return ERROR_CANTWRITE;
        Created = true;
      }
      Id = Child;
    }
    // The handle is made only after the commit succeeds, so a failed create gives the caller
    // nothing to close.
    if (!T.commit())
      return ERROR_CANTWRITE;
    *phkResult = newKeyHandle(*Id, samDesired);
    if (lpdwDisposition)
      *lpdwDisposition = Created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  });
}

LONG RegOpenKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult)
    return ERROR_INVALID_PARAMETER;
  std::vector<std::string> Names;
  if (!splitKeyPath(lpSubKey, Names))
    return ERROR_FILE_NOT_FOUND;
  LONG Error = ERROR_SUCCESS;
  std::optional<KeyRef> Ref = keyRefOf(hKey, Error);
  if (!Ref)
    return Error;
  // A predefined key opened without a subkey is handed back as it is, without consulting the store
  // or samDesired. RegCloseKey accepts it and does nothing.
  if (Names.empty() && isPredefined(hKey)) {
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  return withStore([&](sqlite3 *Db) -> LONG {
    Transaction T(Db, false);
    LONG Err = ERROR_SUCCESS;
    // Opening never creates HKEY_CLASSES_ROOT, so if its keys are missing the call ends in
    // ERROR_FILE_NOT_FOUND.
    std::optional<int64_t> Id = keyIdOf(Db, *Ref, false, Err);
    if (!Id)
      return Err;
    for (const std::string &Name : Names) {
      Id = childKey(Db, *Id, Name);
      if (!Id)
        return ERROR_FILE_NOT_FOUND;
    }
    *phkResult = newKeyHandle(*Id, samDesired);
    return ERROR_SUCCESS;
  });
}

LONG RegCloseKey(HKEY hKey) {
  if (isPredefined(hKey))
    return ERROR_SUCCESS;
  HANDLE H = reinterpret_cast<HANDLE>(hKey);
  DWORD Saved = GetLastError(); // registry calls leave the last error alone
  // The type is checked before removal, so a file or other handle passed here by mistake is
  // refused and stays open.
  bool Ok = lookupHandleAs<RegistryKey>(H) && removeHandle(H);
  SetLastError(Saved);
  return Ok ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegFlushKey(HKEY hKey) {
  // Every change is committed when its call returns; there is nothing to
  // flush. The handle is still checked.
  LONG Error = ERROR_SUCCESS;
  // Checks the handle alone; the store is not opened, so a key whose row has been deleted still
  // gives success.
  return keyRefOf(hKey, Error) ? ERROR_SUCCESS : Error;
}

LONG RegDeleteKey(HKEY hKey, LPCSTR lpSubKey) {
  // Null is refused, but an empty string is accepted and deletes the key that hKey itself names.
  if (!lpSubKey)
    return ERROR_INVALID_PARAMETER;
  std::vector<std::string> Names;
  if (!splitKeyPath(lpSubKey, Names))
    return ERROR_FILE_NOT_FOUND;
  if (Names.empty() && isPredefined(hKey))
    return ERROR_ACCESS_DENIED;
  LONG Error = ERROR_SUCCESS;
  std::optional<KeyRef> Ref = keyRefOf(hKey, Error);
  if (!Ref)
    return Error;
  return withStore([&](sqlite3 *Db) -> LONG {
    Transaction T(Db, true);
    if (!T.began())
      return ERROR_BUSY;
    LONG Err = ERROR_SUCCESS;
    std::optional<int64_t> Id = keyIdOf(Db, *Ref, false, Err);
    if (!Id)
      return Err;
    for (const std::string &Name : Names) {
      Id = childKey(Db, *Id, Name);
      if (!Id)
        return ERROR_FILE_NOT_FOUND;
    }
    // Catches roots that the earlier test misses, such as an ordinary handle obtained by
    // RegCreateKeyEx on HKEY_CURRENT_USER with an empty subkey.
    if (*Id == RootCurrentUser || *Id == RootLocalMachine || *Id == RootUsers)
      return ERROR_ACCESS_DENIED;
    // A key with subkeys stays: they must be deleted first.
    Statement Kids(Db, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
    Kids.bind(1, *Id);
    if (Kids.step() == SQLITE_ROW)
      return ERROR_ACCESS_DENIED;
    Statement DropValues(Db, "DELETE FROM vals WHERE key = ?");
    DropValues.bind(1, *Id);
    Statement DropKey(Db, "DELETE FROM keys WHERE id = ?");
    DropKey.bind(1, *Id);
    // The tests run left to right and stop at the first failure, so the commit is reached only
    // when both the values and the key were deleted.
    if (DropValues.step() != SQLITE_DONE || DropKey.step() != SQLITE_DONE || !T.commit())
      return ERROR_CANTWRITE;
    return ERROR_SUCCESS;
  });
}

LONG RegQueryValueEx(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                     LPDWORD lpcbData) {
  if (lpReserved || (lpData && !lpcbData))
    return ERROR_INVALID_PARAMETER;
  LONG Error = ERROR_SUCCESS;
  std::optional<KeyRef> Ref = keyRefOf(hKey, Error);
  if (!Ref)
    return Error;
  if (!(Ref->Access & KEY_QUERY_VALUE))
    return ERROR_ACCESS_DENIED;
  // A null name and an empty one both mean the key's default value, stored under the empty name.
  // The set and delete calls do the same.
  std::string Name = lpValueName ? lpValueName : "";
  return withStore([&](sqlite3 *Db) -> LONG {
    Transaction T(Db, false);
    LONG Err = ERROR_SUCCESS;
    std::optional<int64_t> Id = keyIdOf(Db, *Ref, false, Err);
    if (!Id)
      return Err;
    Statement S(Db, "SELECT type, data FROM vals WHERE key = ? AND name = ?");
    S.bind(1, *Id).bind(2, Name);
    if (S.step() != SQLITE_ROW)
      return ERROR_FILE_NOT_FOUND;
    DWORD Type = static_cast<DWORD>(S.integer(0));
    // Set before the data is copied, so a caller that gets ERROR_MORE_DATA still learns the type
    // along with the size needed.
    if (lpType)
      *lpType = Type;
    return copyData(Type, S.blob(1), lpData, lpcbData);
  });
}

LONG RegSetValueEx(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE *lpData, DWORD cbData) {
  // Null data with a zero size is allowed and stores an empty value.
  if (!lpData && cbData)
    return ERROR_NOACCESS;
  std::string Name = lpValueName ? lpValueName : "";
  if (Name.size() > MaxValueNameLength)
    return ERROR_INVALID_PARAMETER;
  LONG Error = ERROR_SUCCESS;
  std::optional<KeyRef> Ref = keyRefOf(hKey, Error);
  if (!Ref)
    return Error;
  if (!(Ref->Access & KEY_SET_VALUE))
    return ERROR_ACCESS_DENIED;
  return withStore([&](sqlite3 *Db) -> LONG {
    Transaction T(Db, true);
    if (!T.began())
      return ERROR_BUSY;
    LONG Err = ERROR_SUCCESS;
    // Create is set, so writing a value directly on HKEY_CLASSES_ROOT makes its keys if they are
    // missing.
    std::optional<int64_t> Id = keyIdOf(Db, *Ref, true, Err);
    if (!Id)
      return Err;
    // An update keeps the row, so the value keeps its place and first spelling.
    Statement S(Db, "INSERT INTO vals(key, name, type, data) VALUES(?, ?, ?, ?) "
                    "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    S.bind(1, *Id).bind(2, Name).bind(3, static_cast<int64_t>(dwType)).bindBlob(4, lpData, cbData);
    // The value and the key's new write time are committed together.
    if (S.step() != SQLITE_DONE || !touchKey(Db, *Id) || !T.commit())
      return ERROR_CANTWRITE;
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValue(HKEY hKey, LPCSTR lpValueName) {
  std::string Name = lpValueName ? lpValueName : "";
  LONG Error = ERROR_SUCCESS;
  std::optional<KeyRef> Ref = keyRefOf(hKey, Error);
  if (!Ref)
    return Error;
  if (!(Ref->Access & KEY_SET_VALUE))
    return ERROR_ACCESS_DENIED;
  return withStore([&](sqlite3 *Db) -> LONG {
    Transaction T(Db, true);
    if (!T.began())
      return ERROR_BUSY;
    LONG Err = ERROR_SUCCESS;
    std::optional<int64_t> Id = keyIdOf(Db, *Ref, false, Err);
    if (!Id)
      return Err;
    Statement S(Db, "DELETE FROM vals WHERE key = ? AND name = ?");
    S.bind(1, *Id).bind(2, Name);
    if (S.step() != SQLITE_DONE)
      return ERROR_CANTWRITE;
    // Must be read before touchKey, whose update would replace the count. Zero rows means there
    // was no such value, and the key's write time is left alone.
    if (sqlite3_changes(Db) == 0)
      return ERROR_FILE_NOT_FOUND;
    if (!touchKey(Db, *Id) || !T.commit())
      return ERROR_CANTWRITE;
    return ERROR_SUCCESS;
  });
}

LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPSTR lpClass,
                  LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (lpReserved || !lpName || !lpcchName)
    return ERROR_INVALID_PARAMETER;
  LONG Error = ERROR_SUCCESS;
  std::optional<KeyRef> Ref = keyRefOf(hKey, Error);
  if (!Ref)
    return Error;
  if (!(Ref->Access & KEY_ENUMERATE_SUB_KEYS))
    return ERROR_ACCESS_DENIED;
  return withStore([&](sqlite3 *Db) -> LONG {
    Transaction T(Db, false);
    LONG Err = ERROR_SUCCESS;
    std::optional<int64_t> Id = keyIdOf(Db, *Ref, false, Err);
    // An HKEY_CLASSES_ROOT that has not been made yet lists as an empty key instead of failing.
    if (!Id)
      return Ref->Classes && Err == ERROR_FILE_NOT_FOUND ? ERROR_NO_MORE_ITEMS : Err;
    std::vector<std::pair<std::string, int64_t>> Children = sortedChildren(Db, *Id);
    if (dwIndex >= Children.size())
      return ERROR_NO_MORE_ITEMS;
    const auto &[Name, ChildId] = Children[dwIndex];
    Statement S(Db, "SELECT class, written FROM keys WHERE id = ?");
    S.bind(1, ChildId);
    if (S.step() != SQLITE_ROW)
      return ERROR_NO_MORE_ITEMS;
    // ERROR_SUCCESS is zero, so the branch is taken only on failure. A short name buffer fails the
    // call without reporting the length needed; RegQueryInfoKey gives the longest name.
    if (LONG Rc = copyName(Name, lpName, lpcchName))
      return Rc;
    // The class is copied only when both pointers are given. If it does not fit, the call fails
    // although the name has already been written.
    if (lpClass && lpcchClass)
      if (LONG Rc = copyName(S.text(0), lpClass, lpcchClass))
        return Rc;
    if (lpftLastWriteTime) {
      // The time is stored as one 64-bit number and split into halves: 0x0000000200000001 gives a
      // low part of 1 and a high part of 2.
      uint64_t Written = static_cast<uint64_t>(S.integer(1));
      *lpftLastWriteTime = FILETIME{static_cast<DWORD>(Written), static_cast<DWORD>(Written >> 32)};
    }
    return ERROR_SUCCESS;
  });
}

LONG RegEnumValue(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                  LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpReserved || !lpValueName || !lpcchValueName || (lpData && !lpcbData))
    return ERROR_INVALID_PARAMETER;
  LONG Error = ERROR_SUCCESS;
  std::optional<KeyRef> Ref = keyRefOf(hKey, Error);
  if (!Ref)
    return Error;
  if (!(Ref->Access & KEY_QUERY_VALUE))
    return ERROR_ACCESS_DENIED;
  return withStore([&](sqlite3 *Db) -> LONG {
    Transaction T(Db, false);
    LONG Err = ERROR_SUCCESS;
    std::optional<int64_t> Id = keyIdOf(Db, *Ref, false, Err);
    if (!Id)
      return Ref->Classes && Err == ERROR_FILE_NOT_FOUND ? ERROR_NO_MORE_ITEMS : Err;
    // Values list in the order they were first set.
    Statement S(Db, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY rowid LIMIT 1 OFFSET ?");
    // The index is the number of rows to skip, so 2 gives the third value. Deleting a value during
    // a listing moves the later ones down by one; deleting from the highest index avoids skipping
    // any.
    S.bind(1, *Id).bind(2, static_cast<int64_t>(dwIndex));
    if (S.step() != SQLITE_ROW)
      return ERROR_NO_MORE_ITEMS;
    // The name goes first, so when it does not fit, the type, data and data size are left
    // untouched.
    if (LONG Rc = copyName(S.text(0), lpValueName, lpcchValueName))
      return Rc;
    DWORD Type = static_cast<DWORD>(S.integer(1));
    if (lpType)
      *lpType = Type;
    return copyData(Type, S.blob(2), lpData, lpcbData);
  });
}

LONG RegQueryInfoKey(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                     LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                     LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                     PFILETIME lpftLastWriteTime) {
  if (lpReserved || (lpClass && !lpcchClass))
    return ERROR_INVALID_PARAMETER;
  LONG Error = ERROR_SUCCESS;
  std::optional<KeyRef> Ref = keyRefOf(hKey, Error);
  if (!Ref)
    return Error;
  if (!(Ref->Access & KEY_QUERY_VALUE))
    return ERROR_ACCESS_DENIED;
  return withStore([&](sqlite3 *Db) -> LONG {
    Transaction T(Db, true); // made on demand for HKEY_CLASSES_ROOT
    if (!T.began())
      return ERROR_BUSY;
    LONG Err = ERROR_SUCCESS;
    std::optional<int64_t> Id = keyIdOf(Db, *Ref, true, Err);
    if (!Id)
      return Err;
    Statement Key(Db, "SELECT class, written FROM keys WHERE id = ?");
    Key.bind(1, *Id);
    if (Key.step() != SQLITE_ROW)
      return ERROR_KEY_DELETED;
    // The cast makes length count bytes instead of characters, as buffer sizes need: a two-byte
    // UTF-8 letter counts as 2. coalesce turns the null maximum of a key without children into 0.
    // The lengths leave out the NUL, so callers add one for a name buffer.
    Statement Kids(Db, "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0), "
                       "coalesce(max(length(CAST(class AS BLOB))), 0) FROM keys WHERE parent = ?");
    Kids.bind(1, *Id);
    Statement Vals(Db, "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0), "
                       "coalesce(max(length(data)), 0) FROM vals WHERE key = ?");
    Vals.bind(1, *Id);
    // A count without grouping yields one row even for an empty key, so a missing row here means
    // the query failed.
    if (Kids.step() != SQLITE_ROW || Vals.step() != SQLITE_ROW)
      return ERROR_BADDB;
    if (lpClass) {
      // With a buffer the class is copied under copyName's rules; with only a length pointer, the
      // length is reported without the NUL.
      if (LONG Rc = copyName(Key.text(0), lpClass, lpcchClass))
        return Rc;
    } else if (lpcchClass) {
      *lpcchClass = static_cast<DWORD>(Key.text(0).size());
    }
    if (lpcSubKeys)
      *lpcSubKeys = static_cast<DWORD>(Kids.integer(0));
    if (lpcbMaxSubKeyLen)
      *lpcbMaxSubKeyLen = static_cast<DWORD>(Kids.integer(1));
    if (lpcbMaxClassLen)
      *lpcbMaxClassLen = static_cast<DWORD>(Kids.integer(2));
    if (lpcValues)
      *lpcValues = static_cast<DWORD>(Vals.integer(0));
    if (lpcbMaxValueNameLen)
      *lpcbMaxValueNameLen = static_cast<DWORD>(Vals.integer(1));
    if (lpcbMaxValueLen)
      *lpcbMaxValueLen = static_cast<DWORD>(Vals.integer(2));
    if (lpcbSecurityDescriptor)
      *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) {
      uint64_t Written = static_cast<uint64_t>(Key.integer(1));
      *lpftLastWriteTime = FILETIME{static_cast<DWORD>(Written), static_cast<DWORD>(Written >> 32)};
    }
    // Keeps the keys keyIdOf may have inserted for HKEY_CLASSES_ROOT; the other statements here
    // only read.
    T.commit();
    return ERROR_SUCCESS;
  });
}
