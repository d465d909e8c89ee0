/*
 * Gives each test a temporary machine root and an initialised COM thread, then checks that no
 * object outlived the test. SetUp has to point TAVISK_ROOT at the new directory and reset the root
 * before writing the drives, and starts COM last. TearDown compares the live objects with the
 * count taken at the start, then unloads servers while COM is still running. The helpers register
 * a server and read class values through the ordinary registry calls.
 */
#include "com_fixture.h"

#include "platform/kernel/internal/drives.h"
#include "platform/kernel/internal/paths.h"
#include "platform/kernel/internal/root.h"

#include <cstdlib>
#include <filesystem>

namespace tavisk::com::test {

void ComTest::SetUp() {
  std::string Template = (std::filesystem::temp_directory_path() / "com-test-XXXXXX").string();
  ASSERT_NE(mkdtemp(Template.data()), nullptr);
  Root = Template;
  setenv("TAVISK_ROOT", Root.c_str(), 1);
  tavisk::kernel::resetMachineRootForTests();
  ASSERT_EQ(tavisk::kernel::writeDefaultDrives(), DWORD(ERROR_SUCCESS));
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  LiveAtStart = liveObjects();
}

void ComTest::TearDown() {
  // Every test releases what it made: a leak shows here.
  EXPECT_EQ(liveObjects(), LiveAtStart);
  CoFreeUnusedLibraries();
  CoUninitialize();
  std::error_code Ignored;
  std::filesystem::remove_all(Root, Ignored);
}

std::string ComTest::modulePath(const char *Name) {
  return tavisk::kernel::suitePathFromHostPath(std::string(COM_TEST_MODULE_DIR) + "/" + Name + ".so");
}

void ComTest::registerServerPath(REFCLSID Clsid, const std::string &ServerPath) {
  // A GUID in braces takes 38 characters, 39 with the terminator.
  char Text[40];
  StringFromGUID2(Clsid, Text, sizeof Text);
  HKEY Key = nullptr;
  std::string Name = std::string("CLSID\\") + Text + "\\InprocServer32";
  ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, Name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr),
            ERROR_SUCCESS);
  // The size of a REG_SZ value includes the terminator, hence the + 1.
  RegSetValueEx(Key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(ServerPath.c_str()),
                DWORD(ServerPath.size() + 1));
  RegCloseKey(Key);
}

std::string ComTest::classesRootValue(const std::string &Key, const char *Name) {
  HKEY Handle = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, Key.c_str(), 0, KEY_READ, &Handle) != ERROR_SUCCESS)
    return "<missing>";
  char Value[512];
  DWORD Size = sizeof Value, Type = 0;
  LONG Error = RegQueryValueEx(Handle, Name, nullptr, &Type, reinterpret_cast<BYTE *>(Value), &Size);
  RegCloseKey(Handle);
  if (Error != ERROR_SUCCESS || Type != REG_SZ)
    return "<missing>";
  // Size bounds the search, so text stored without a terminator is not read past its end.
  return std::string(Value, strnlen(Value, Size));
}

} // namespace tavisk::com::test
