/*
 * Gives each test its own database client: SetUp writes the drives and registry values first, then
 * creates the window that the database calls here pass along. A capsule is stored by creating a
 * tape, opening it, writing once and closing it, so a source made afterwards finds a finished
 * recording. If an ASSERT ends SetUp early, GoogleTest still runs TearDown.
 */
#include "database_fixture.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "platform/user/user.h"

namespace capsource::test {

static bool setSuiteValue(const char *Name, const std::string &Value) {
  HKEY Key = nullptr;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0, KEY_ALL_ACCESS,
                     nullptr, &Key, nullptr) != ERROR_SUCCESS)
    return false;
  // The size counts the terminating null, which REG_SZ data must include: C:\DB is stored as 6
  // bytes.
  const LONG Result = RegSetValueEx(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Value.c_str()),
                                    DWORD(Value.size() + 1));
  RegCloseKey(Key);
  return Result == ERROR_SUCCESS;
}

void CapsuleDatabaseTest::SetUp() {
  ASSERT_EQ(tavisk::kernel::writeDefaultDrives(), DWORD(ERROR_SUCCESS));
  ASSERT_TRUE(setSuiteValue("VAULTDBPath", "C:\\DB"));
  ASSERT_TRUE(setSuiteValue("RESOURCEPATH", tavisk::kernel::suitePathFromHostPath(CAPSOURCE_TEST_TEXTS)));
  ASSERT_TRUE(setSuiteValue("INSTALLEDPATH", tavisk::kernel::suitePathFromHostPath(TAVISK_BIN_DIR)));
  WNDCLASS Class{};
  Class.lpfnWndProc = DefWindowProc;
  Class.lpszClassName = "CapsourceTestClient";
  RegisterClass(&Class);
  Window = CreateWindowEx(0, Class.lpszClassName, "capsource test", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                          nullptr);
  ASSERT_NE(Window, nullptr);
  SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  ASSERT_EQ(KavoDBInitialize(Window, KAVO_CLIENT_VIEWER), 0u);
}

void CapsuleDatabaseTest::TearDown() {
  // Filters go first, because a source may still be reading a tape through the client that
  // KavoDBClose ends.
  for (IBaseFilter *F : Held) {
    F->Stop();
    F->Release();
  }
  KavoDBClose(Window);
  DestroyWindow(Window);
}

TapeInfo *CapsuleDatabaseTest::createForWriting(DWORD *TapeID) {
  EXPECT_EQ(KavoCreateTape(Window, TapeID, "capsule", 1, "tests", 0, 1), 0u);
  TapeInfo *Writer = nullptr;
  EXPECT_EQ(KavoOpenTape(Window, &Writer, *TapeID, 1), 0u);
  return Writer;
}

void CapsuleDatabaseTest::write(TapeInfo *Writer, const std::vector<uint8_t> &Data) {
  ULONGLONG Written = 0;
  // The byte count is passed as low and high 32-bit halves; 614400 bytes give 614400 and 0.
  ASSERT_EQ(KavoWriteMovieData(Window, Data.data(), DWORD(Data.size()), DWORD(uint64_t(Data.size()) >> 32), &Written,
                               Writer),
            0u);
  ASSERT_EQ(Written, Data.size());
}

DWORD CapsuleDatabaseTest::storeCapsule(const std::vector<uint8_t> &Data) {
  DWORD TapeID = 0;
  TapeInfo *Writer = createForWriting(&TapeID);
  if (!Writer)
    return 0;
  // A failed ASSERT in write returns only from write, so the tape is still closed and its ID
  // returned.
  write(Writer, Data);
  EXPECT_EQ(KavoCloseTape(Window, Writer), 0u);
  return TapeID;
}

CapsourceFilter *CapsuleDatabaseTest::makeSource() {
  HRESULT Result = S_OK;
  auto *Filter = new CapsourceFilter(nullptr, makeDatabaseTapeAccess(), &Result);
  IBaseFilter *AsFilter = nullptr;
  // The filter starts with no references; this query adds the one Held owns, so callers must not
  // release the pointer they get.
  Filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void **>(&AsFilter));
  Held.push_back(AsFilter);
  return Filter;
}

}  // namespace capsource::test
