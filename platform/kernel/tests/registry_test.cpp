// The registry: keys and values, the size rules of queries and listings,
// case, deletion and access rights.
#include "platform/kernel/kernel.h"
#include "platform/kernel/registry_batch.h"
#include "support/temp_root.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tavisk::kernel::test;

namespace {

// Runs the registry calls against a fresh temporary root for each test. The helpers wrap creating,
// opening, writing and listing, so a test body holds only the calls whose result codes or sizes it
// is about. Handles gained through create and open gather in one list, which TearDown closes after
// the test body, while the root member still exists. Tests that want a call to fail either go
// through open, which hands back the result code, or make the call directly, since create and
// setString treat failure as a test failure.
class RegistryTest : public ::testing::Test {
protected:
  // The results are ignored on purpose: by now the list can hold a handle whose key was deleted,
  // as in the deletion test.
  void TearDown() override {
    for (HKEY K : Open)
      RegCloseKey(K);
  }
  // A failed create is reported but does not stop the test. The caller then gets whatever the call
  // left in Key, which starts out null.
  HKEY create(HKEY Parent, const char *Path, DWORD *Disposition = nullptr, REGSAM Sam = KEY_ALL_ACCESS) {
    HKEY Key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(Parent, Path, 0, nullptr, REG_OPTION_NON_VOLATILE, Sam, nullptr, &Key, Disposition),
              ERROR_SUCCESS)
        << Path;
    Open.push_back(Key);
    return Key;
  }
  // Returns the result code unchecked, so a test can expect a failure. Only a successful open is
  // recorded for closing, which lets a test reuse one HKEY variable for several opens without
  // losing the earlier handle.
  LONG open(HKEY Parent, const char *Path, HKEY &Key, REGSAM Sam = KEY_ALL_ACCESS) {
    LONG Rc = RegOpenKeyEx(Parent, Path, 0, Sam, &Key);
    if (Rc == ERROR_SUCCESS)
      Open.push_back(Key);
    return Rc;
  }
  // The length counts the terminating NUL, so "value" is stored as 6 bytes. A null Name addresses
  // the key's default value. The ASSERT leaves only this helper, so the calling test goes on after
  // a failure here.
  void setString(HKEY Key, const char *Name, const std::string &Value) {
    ASSERT_EQ(RegSetValueEx(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Value.c_str()),
                            static_cast<DWORD>(Value.size() + 1)),
              ERROR_SUCCESS);
  }
  // Lists names by counting the index up until the call answers ERROR_NO_MORE_ITEMS, so the result
  // keeps the enumeration order and tests can compare it directly.
  std::vector<std::string> subkeys(HKEY Key) {
    std::vector<std::string> Names;
    for (DWORD I = 0;; ++I) {
      char Name[256];
      // Size goes in as the buffer's capacity and comes back as the name's length without the NUL,
      // so it has to be set again on each pass.
      DWORD Size = sizeof Name;
      LONG Rc = RegEnumKeyEx(Key, I, Name, &Size, nullptr, nullptr, nullptr, nullptr);
      if (Rc == ERROR_NO_MORE_ITEMS)
        break;
      EXPECT_EQ(Rc, ERROR_SUCCESS);
      EXPECT_EQ(Size, std::strlen(Name));
      Names.push_back(Name);
    }
    return Names;
  }
  std::vector<std::string> valueNames(HKEY Key) {
    std::vector<std::string> Names;
    for (DWORD I = 0;; ++I) {
      // Passing null for type and data asks for names alone, so the size of a value's data cannot
      // make this listing fail.
      char Name[256];
      DWORD Size = sizeof Name;
      LONG Rc = RegEnumValue(Key, I, Name, &Size, nullptr, nullptr, nullptr, nullptr);
      if (Rc == ERROR_NO_MORE_ITEMS)
        break;
      EXPECT_EQ(Rc, ERROR_SUCCESS);
      Names.push_back(Name);
    }
    return Names;
  }

  TempRoot Root;
  std::vector<HKEY> Open;
};

TEST_F(RegistryTest, NestedKeysAreCreatedAtOnceAndOpenWithoutRegardToCase) {
  DWORD Disposition = 0;
  HKEY Deep = create(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk\\Deck", &Disposition);
  EXPECT_EQ(Disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  // The same path in another case and with a trailing backslash has to reach the existing key,
  // which the disposition shows.
  create(HKEY_LOCAL_MACHINE, "SOFTWARE\\corvane corporation\\TAVISK\\deck\\", &Disposition);
  EXPECT_EQ(Disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  setString(Deep, "Name", "value");

  HKEY Again = nullptr;
  ASSERT_EQ(open(HKEY_LOCAL_MACHINE, "software\\CORVANE CORPORATION\\tavisk\\DECK", Again, KEY_READ), ERROR_SUCCESS);
  char Buffer[16];
  DWORD Size = sizeof Buffer;
  ASSERT_EQ(RegQueryValueEx(Again, "NAME", nullptr, nullptr, reinterpret_cast<BYTE *>(Buffer), &Size), ERROR_SUCCESS);
  EXPECT_STREQ(Buffer, "value");
  // Names keep their first spelling.
  HKEY Corvane = nullptr;
  ASSERT_EQ(open(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation", Corvane), ERROR_SUCCESS);
  // One entry proves that the second create added no sibling "TAVISK" beside the first.
  EXPECT_EQ(subkeys(Corvane), std::vector<std::string>{"Tavisk"});
  // Relative to an open key; a missing one is not found; a leading backslash is no name.
  HKEY Relative = nullptr;
  EXPECT_EQ(open(Corvane, "Tavisk\\Deck", Relative), ERROR_SUCCESS);
  EXPECT_EQ(open(Corvane, "Tavisk\\Nothing", Relative), ERROR_FILE_NOT_FOUND);
  HKEY Bad = nullptr;
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "\\Lead", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Bad, nullptr),
            ERROR_BAD_PATHNAME);
  // The user's keys are apart from the machine's.
  EXPECT_EQ(open(HKEY_CURRENT_USER, "Software\\Corvane Corporation", Relative), ERROR_FILE_NOT_FOUND);
}

struct TypedValue {
  const char *Label;
  DWORD Type;
  std::string Data;
};

TEST_F(RegistryTest, EveryTypeKeepsItsBytes) {
  const DWORD Dword = 0x12345678;
  const uint64_t Qword = 0x0102030405060708ULL;
  // The lengths are given because a std::string made from a bare literal stops at the first NUL,
  // which would leave the binary case empty. They count bytes: the "ä" takes two in UTF-8, so that
  // value is 10 + 2 + 1 characters' bytes and a NUL, 14 in all. The first string carries two NULs,
  // its own and the literal's, and both must come back.
  const TypedValue Values[] = {
      {"string", REG_SZ, std::string("C:\\Program Files\\Tavisk\0", 25)},
      {"expandable", REG_EXPAND_SZ, std::string("%SystemRoot%\\x\0", 15)},
      {"dword", REG_DWORD, std::string(reinterpret_cast<const char *>(&Dword), 4)},
      {"qword", REG_QWORD, std::string(reinterpret_cast<const char *>(&Qword), 8)},
      {"binary", REG_BINARY, std::string("\0\1\2\377\0", 5)},
      {"empty binary", REG_BINARY, std::string()},
      {"multi", REG_MULTI_SZ, std::string("one\0two\0\0", 9)},
      {"utf-8", REG_SZ, std::string("Fernsehgerät\0", 14)},
  };
  HKEY Key = create(HKEY_CURRENT_USER, "Software\\Types");
  // All values are written before any is read, so the second loop also shows that they do not
  // disturb one another.
  for (const TypedValue &V : Values)
    ASSERT_EQ(RegSetValueEx(Key, V.Label, 0, V.Type, reinterpret_cast<const BYTE *>(V.Data.data()),
                            static_cast<DWORD>(V.Data.size())),
              ERROR_SUCCESS)
        << V.Label;
  for (const TypedValue &V : Values) {
    SCOPED_TRACE(V.Label);
    // The first query has no buffer and only reports type and size. The second then reads into a
    // string of exactly that size, which for the empty value means zero bytes.
    DWORD Type = 0, Size = 0;
    ASSERT_EQ(RegQueryValueEx(Key, V.Label, nullptr, &Type, nullptr, &Size), ERROR_SUCCESS);
    EXPECT_EQ(Type, V.Type);
    EXPECT_EQ(Size, V.Data.size());
    std::string Got(Size, '?');
    ASSERT_EQ(RegQueryValueEx(Key, V.Label, nullptr, nullptr, reinterpret_cast<BYTE *>(Got.data()), &Size),
              ERROR_SUCCESS);
    EXPECT_EQ(Got, V.Data);
  }
  EXPECT_EQ(valueNames(Key).size(), std::size(Values));
}

TEST_F(RegistryTest, QueriesFollowTheSizeRules) {
  HKEY Key = create(HKEY_CURRENT_USER, "Software\\Sizes");
  setString(Key, "Path", "C:\\Vault"); // 9 bytes with the NUL
  BYTE Buffer[32];
  // Size is what the caller claims to have and SizeAfter what the call must report. The 9 bytes
  // are 8 characters and the NUL. With 4 offered the call fails but still reports 9, so a caller
  // can allocate and ask again; with 32 offered the size shrinks to 9.
  struct Case {
    const char *Label;
    BYTE *Data;
    DWORD Size;
    LONG Result;
    DWORD SizeAfter;
  } Cases[] = {
      {"size only", nullptr, 0, ERROR_SUCCESS, 9},
      {"too small", Buffer, 4, ERROR_MORE_DATA, 9},
      {"exact", Buffer, 9, ERROR_SUCCESS, 9},
      {"larger", Buffer, 32, ERROR_SUCCESS, 9},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Label);
    DWORD Size = C.Size;
    EXPECT_EQ(RegQueryValueEx(Key, "path", nullptr, nullptr, C.Data, &Size), C.Result);
    EXPECT_EQ(Size, C.SizeAfter);
  }
  // A buffer without a size is refused, while leaving out both, as in the next call, is a plain
  // test for existence.
  EXPECT_EQ(RegQueryValueEx(Key, "Path", nullptr, nullptr, Buffer, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueEx(Key, "Missing", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);

  // The default value answers to a null and to an empty name.
  DWORD Size = sizeof Buffer;
  // A key just created has no default value until one is set.
  EXPECT_EQ(RegQueryValueEx(Key, nullptr, nullptr, nullptr, Buffer, &Size), ERROR_FILE_NOT_FOUND);
  setString(Key, nullptr, "default");
  Size = sizeof Buffer;
  ASSERT_EQ(RegQueryValueEx(Key, "", nullptr, nullptr, Buffer, &Size), ERROR_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char *>(Buffer), "default");

  // A string stored without its NUL gets one when the buffer has room.
  ASSERT_EQ(RegSetValueEx(Key, "Bare", 0, REG_SZ, reinterpret_cast<const BYTE *>("abc"), 3), ERROR_SUCCESS);
  // The filling makes the check honest: the NUL after "abc" can only come from the query. The
  // reported size stays 3, so the added NUL is not counted.
  std::memset(Buffer, 'x', sizeof Buffer);
  Size = sizeof Buffer;
  ASSERT_EQ(RegQueryValueEx(Key, "Bare", nullptr, nullptr, Buffer, &Size), ERROR_SUCCESS);
  EXPECT_EQ(Size, 3u);
  EXPECT_STREQ(reinterpret_cast<char *>(Buffer), "abc");
  // A null pointer with a length of 4 is an error and not an empty value.
  EXPECT_EQ(RegSetValueEx(Key, "Null", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
}

TEST_F(RegistryTest, ValuesKeepTheirFirstSpellingAndPlace) {
  HKEY Key = create(HKEY_CURRENT_USER, "Software\\Order");
  setString(Key, "Zeta", "1");
  setString(Key, "Alpha", "2");
  setString(Key, "Mid", "3");
  setString(Key, "ALPHA", "4"); // an update, not a new value
  // Values list in the order they were first set, unlike subkeys, which are sorted. The update
  // through "ALPHA" changed neither the spelling nor the position.
  EXPECT_EQ(valueNames(Key), (std::vector<std::string>{"Zeta", "Alpha", "Mid"}));
  char Name[4];
  DWORD NameSize = sizeof Name, DataSize = 0, Type = 0;
  // "Alpha" needs 6 bytes with its NUL and the buffer has 4, so the name alone causes the failure.
  EXPECT_EQ(RegEnumValue(Key, 1, Name, &NameSize, nullptr, &Type, nullptr, &DataSize), ERROR_MORE_DATA);
  NameSize = sizeof Name;
  BYTE Data[1];
  DataSize = sizeof Data;
  // Here "Mid" and its NUL fit the 4 bytes exactly, so the failure comes from the data: "3" and
  // its NUL need 2 bytes and 1 is offered.
  EXPECT_EQ(RegEnumValue(Key, 2, Name, &NameSize, nullptr, &Type, Data, &DataSize), ERROR_MORE_DATA);
  EXPECT_EQ(DataSize, 2u);
  EXPECT_EQ(RegDeleteValue(Key, "alpha"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(Key, "alpha"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(valueNames(Key), (std::vector<std::string>{"Zeta", "Mid"}));
}

TEST_F(RegistryTest, SubkeysListInThePlatformsOrderWithTheirSizes) {
  HKEY Key = create(HKEY_CURRENT_USER, "Software\\List");
  for (const char *Name : {"b", "A", "_under", "c", "Zz", "a1"})
    create(Key, Name);
  // Compared in upper case: '_' (0x5F) sorts after the letters.
  EXPECT_EQ(subkeys(Key), (std::vector<std::string>{"A", "a1", "b", "c", "Zz", "_under"}));
  char Small[2];
  DWORD Size = sizeof Small;
  // Index 5 is "_under", the last in sorted order, which needs 7 bytes.
  EXPECT_EQ(RegEnumKeyEx(Key, 5, Small, &Size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  // Name and data lengths are counted differently below: the longest name is 10 characters without
  // a NUL, the longest data 11 bytes with it.
  setString(Key, "LongerName", "0123456789");
  DWORD SubKeys = 0, MaxSubKey = 0, Values = 0, MaxValueName = 0, MaxValue = 0;
  FILETIME Written{};
  ASSERT_EQ(RegQueryInfoKey(Key, nullptr, nullptr, nullptr, &SubKeys, &MaxSubKey, nullptr, &Values, &MaxValueName,
                            &MaxValue, nullptr, &Written),
            ERROR_SUCCESS);
  EXPECT_EQ(SubKeys, 6u);
  EXPECT_EQ(MaxSubKey, 6u); // "_under"
  EXPECT_EQ(Values, 1u);
  EXPECT_EQ(MaxValueName, 10u);
  EXPECT_EQ(MaxValue, 11u);
  // A FILETIME counts 100-nanosecond steps from 1601, so the high half is nonzero for any
  // present-day time. This checks that a time was filled in, not which one.
  EXPECT_NE(Written.dwHighDateTime, 0u);
}

TEST_F(RegistryTest, DeletingRefusesKeysWithSubkeysAndStalesOpenHandles) {
  // Despite its name, Parent is the handle to the Child key; Del is the key above it.
  HKEY Parent = create(HKEY_CURRENT_USER, "Software\\Del\\Child");
  HKEY Del = nullptr;
  ASSERT_EQ(open(HKEY_CURRENT_USER, "Software\\Del", Del), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Del"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKey(Del, "CHILD"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(Del, "Child"), ERROR_FILE_NOT_FOUND);
  // The handle to the deleted child now fails everywhere.
  BYTE One = 1;
  EXPECT_EQ(RegSetValueEx(Parent, "x", 0, REG_BINARY, &One, 1), ERROR_KEY_DELETED);
  EXPECT_EQ(RegQueryValueEx(Parent, "x", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  HKEY Below = nullptr;
  EXPECT_EQ(RegCreateKeyEx(Parent, "Below", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Below, nullptr),
            ERROR_KEY_DELETED);
  // A new key of the same name is another key: the old handle stays stale.
  create(Del, "Child");
  EXPECT_EQ(RegQueryValueEx(Parent, "x", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  // An empty path names the root itself, which cannot be deleted.
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, HandlesCarryTheirRights) {
  create(HKEY_CURRENT_USER, "Software\\Rights");
  HKEY ReadOnly = nullptr, WriteOnly = nullptr;
  ASSERT_EQ(open(HKEY_CURRENT_USER, "Software\\Rights", ReadOnly, KEY_READ), ERROR_SUCCESS);
  // KEY_SET_VALUE grants writing only, so the query through this handle is refused further down
  // although the value exists by then.
  ASSERT_EQ(open(HKEY_CURRENT_USER, "Software\\Rights", WriteOnly, KEY_SET_VALUE), ERROR_SUCCESS);
  BYTE One = 1;
  EXPECT_EQ(RegSetValueEx(ReadOnly, "x", 0, REG_BINARY, &One, 1), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegSetValueEx(WriteOnly, "x", 0, REG_BINARY, &One, 1), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueEx(WriteOnly, "x", nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
  // Both handles refer to one key: the value written through WriteOnly shows here, and only the
  // rights differ.
  EXPECT_EQ(RegQueryValueEx(ReadOnly, "x", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(ReadOnly, "x"), ERROR_ACCESS_DENIED);

  HKEY Bogus = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x7FFFF0));
  EXPECT_EQ(RegQueryValueEx(Bogus, "x", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
  HKEY Once = nullptr;
  // Opened without the helper because the test closes this handle itself; in the list it would be
  // closed once more by TearDown.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &Once), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(Once), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(Once), ERROR_INVALID_HANDLE);
  // Closing a predefined root succeeds and leaves it usable, as the flush that follows shows.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ClassesRootIsTheMachinesSoftwareClasses) {
  HKEY Clsid = create(HKEY_CLASSES_ROOT, "CLSID\\{00000000-0000-0000-0000-000000000001}\\InprocServer32");
  // Written through one root and read back through the other, so the two paths must lead to the
  // same key and not to a copy made earlier.
  setString(Clsid, nullptr, "C:\\bin\\capgraph.dll");
  HKEY Same = nullptr;
  ASSERT_EQ(open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\CLSID\\{00000000-0000-0000-0000-000000000001}\\InprocServer32",
                 Same),
            ERROR_SUCCESS);
  char Path[64];
  DWORD Size = sizeof Path;
  ASSERT_EQ(RegQueryValueEx(Same, nullptr, nullptr, nullptr, reinterpret_cast<BYTE *>(Path), &Size), ERROR_SUCCESS);
  EXPECT_STREQ(Path, "C:\\bin\\capgraph.dll");
}

TEST_F(RegistryTest, ABatchKeepsEveryCallThatSucceededInIt) {
  HKEY Base = create(HKEY_CURRENT_USER, "Software\\Batch");
  HKEY ReadOnly = nullptr;
  ASSERT_EQ(open(HKEY_CURRENT_USER, "Software\\Batch", ReadOnly, KEY_READ), ERROR_SUCCESS);
  {
    tavisk::kernel::RegistryBatch Outer;
    setString(Base, "first", "1");
    {
      tavisk::kernel::RegistryBatch Inner; // the outer batch commits
      setString(create(Base, "Child"), "second", "2");
      EXPECT_EQ(Inner.end(), ERROR_SUCCESS);
    }
    // Calls that fail, or only read, undo their own part and nothing else.
    HKEY Refused = nullptr;
    // Refused because ReadOnly was opened with KEY_READ. This failure and the next come between
    // two writes, so "first" must survive them and "third" must still be accepted.
    EXPECT_EQ(RegCreateKeyEx(ReadOnly, "Refused", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Refused, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(Base, "Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueEx(Base, "first", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    setString(Base, "third", "3");
    EXPECT_EQ(Outer.end(), ERROR_SUCCESS);
  }
  {
    // Another root and back: the store is opened afresh, so what shows now
    // was committed.
    TempRoot Elsewhere("registry-batch");
    // The batch has ended by this point. Not finding the key here shows that the other root really
    // is in use, so the later reads cannot be answered from it.
    HKEY Absent = nullptr;
    EXPECT_EQ(open(HKEY_CURRENT_USER, "Software\\Batch", Absent), ERROR_FILE_NOT_FOUND);
  }
  HKEY Again = nullptr;
  ASSERT_EQ(open(HKEY_CURRENT_USER, "Software\\Batch", Again, KEY_READ), ERROR_SUCCESS);
  // Both writes around the failed calls are there, and the list below holds no "Refused".
  EXPECT_EQ(valueNames(Again), (std::vector<std::string>{"first", "third"}));
  EXPECT_EQ(subkeys(Again), std::vector<std::string>{"Child"});
  HKEY Child = nullptr;
  ASSERT_EQ(open(Again, "Child", Child, KEY_READ), ERROR_SUCCESS);
  // This value was set inside the inner batch, so it shows that work done there is kept by the
  // outer commit.
  EXPECT_EQ(valueNames(Child), std::vector<std::string>{"second"});
}

} // namespace
