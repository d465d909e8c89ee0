/*
 * Gives each test a freshly initialized database and short ways to register tapes, add a second
 * folder and read raw list records. The set-up resets state left by earlier tests and writes the
 * registry values first, since the initialization at its end runs against them. A check that fails
 * inside a helper is recorded but ends at most that helper, not the calling test.
 */
#include "capsules/capsule_fixture.h"

#include "vaultdb/catalogue/catalogue_texts.h"
#include "vaultdb/tapes/tape_register.h"

#include "platform/kernel/machine.h"

#include <cstring>

namespace vaultdb::test {

void setSuiteValue(HKEY Root, const char *Name, const char *Value) {
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(Root, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &Key, nullptr),
            ERROR_SUCCESS);
  // The size counts the closing null. The result of a delete is ignored, so an absent value is no
  // failure.
  if (Value)
    EXPECT_EQ(RegSetValueEx(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Value), DWORD(std::strlen(Value) + 1)),
              ERROR_SUCCESS);
  else
    RegDeleteValue(Key, Name);
  RegCloseKey(Key);
}

void CapsuleTest::SetUp() {
  TableTest::SetUp();
  resetDbPathsForTests();
  resetCatalogueTextsForTests();
  setSuiteValue(HKEY_LOCAL_MACHINE, "VAULTDBPath", "C:\\DB");
  // The quality tables (a movie tape needs its quality's bit rate) lie
  // beside the built libraries.
  setSuiteValue(HKEY_LOCAL_MACHINE, "INSTALLEDPATH", tavisk::kernel::suitePathFromHostPath(TAVISK_BIN_DIR).c_str());
  Windows[10] = FakeWindow{};
  ASSERT_EQ(KavoDBInitialize(Me, KAVO_CLIENT_EXPLORER), 0u);
}

DWORD CapsuleTest::registerTape(const char *Name, DWORD Type, DWORD CabinetID) {
  DWORD Id = 0;
  LastResult = _KavoRegisterTape(Me, &Id, Name, CabinetID, "tests", Type, 1, nullptr);
  return LastResult ? 0 : Id;
}

DWORD CapsuleTest::addOtherFolder() {
  Store.Directories.insert("D:\\Other");
  DWORD Folder = 0;
  EXPECT_EQ(KavoAddFolder(Me, "D:\\Other", "Other", &Folder), 0u);
  DWORD Cabinet = 0;
  EXPECT_EQ(KavoAddCabinet(Me, &Cabinet, "Elsewhere", Folder), 0u);
  return Cabinet;
}

std::string CapsuleTest::listRecord(const std::string &ListPath, uint32_t CapsuleID) {
  const std::string &Bytes = file(ListPath);
  // IDs count from 1. ID 0 wraps to an offset far past the end and gives an empty string, as a
  // list cut short does.
  size_t At = CapsuleListHeaderSize + size_t(CapsuleID - 1) * CapsuleRecordSize;
  return Bytes.size() < At + CapsuleRecordSize ? std::string() : Bytes.substr(At, CapsuleRecordSize);
}

TapeFields CapsuleTest::tape(DWORD TapeID) {
  TapeFields Fields;
  EXPECT_EQ(readTapeRecord(TapeID, Fields), 0u);
  return Fields;
}

} // namespace vaultdb::test
