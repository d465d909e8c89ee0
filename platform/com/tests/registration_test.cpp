// What a server's registration writes and removes, and ProgIDs.
#include "com_fixture.h"
#include "test_server.h"

namespace tavisk::com::test {
namespace {

using Registration = ComTest;

const char *const CounterKey = "CLSID\\{6F1D2B10-8C3A-4E55-9A71-2B4C1D0E9F01}";

// Both self-registration exports take no arguments and return an HRESULT, so one function pointer
// type serves for either name. A module that does not load and an export that is not found both
// give E_FAIL, which the S_OK checks in the tests then report.
HRESULT callExport(const std::string &Module, const char *Name) {
  HMODULE Handle = LoadLibrary(Module.c_str());
  if (!Handle)
    return E_FAIL;
  auto Call = reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void *>(GetProcAddress(Handle, Name)));
  HRESULT Result = Call ? Call() : E_FAIL;
  // The load made here is given back after the call, so what a test checks next is what the export
  // left in the registry.
  FreeLibrary(Handle);
  return Result;
}

TEST_F(Registration, WritesTheExactKeys) {
  const std::string Server = modulePath("com_test_server");
  ASSERT_EQ(callExport(Server, "DllRegisterServer"), S_OK);
  const std::string K = CounterKey;
  // The table is walked twice: after registration for the values, and after removal, when the same
  // places must be empty. A null Name means the key's default value.
  struct Expected {
    std::string Key;
    const char *Name;
    std::string Value;
  } Rows[] = {
      {K, nullptr, "Test Counter"},
      {K + "\\InprocServer32", nullptr, Server},
      {K + "\\InprocServer32", "ThreadingModel", "Both"},
      {K + "\\ProgID", nullptr, "Tavisk.TestCounter.1"},
      {K + "\\VersionIndependentProgID", nullptr, "Tavisk.TestCounter"},
      {"Tavisk.TestCounter.1", nullptr, "Test Counter"},
      {"Tavisk.TestCounter.1\\CLSID", nullptr, "{6F1D2B10-8C3A-4E55-9A71-2B4C1D0E9F01}"},
      {"Tavisk.TestCounter", nullptr, "Test Counter"},
      {"Tavisk.TestCounter\\CLSID", nullptr, "{6F1D2B10-8C3A-4E55-9A71-2B4C1D0E9F01}"},
      {"Tavisk.TestCounter\\CurVer", nullptr, "Tavisk.TestCounter.1"},
  };
  for (const Expected &Row : Rows)
    EXPECT_EQ(classesRootValue(Row.Key, Row.Name), Row.Value) << Row.Key << " " << (Row.Name ? Row.Name : "");
  // The server registers no type library for its class. The "<missing>" text keeps an absent value
  // apart from one that is present but empty.
  EXPECT_EQ(classesRootValue(K + "\\TypeLib"), "<missing>");

  // Registered this way, the class can be created.
  ITestCounter *Counter = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter, (void **)&Counter),
            S_OK);
  Counter->Release();

  ASSERT_EQ(callExport(Server, "DllUnregisterServer"), S_OK);
  for (const Expected &Row : Rows)
    EXPECT_EQ(classesRootValue(Row.Key, Row.Name), "<missing>") << Row.Key;
  // Missing values alone would not show that the key itself is gone, so it is opened directly.
  HKEY Key = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, CounterKey, 0, KEY_READ, &Key), ERROR_FILE_NOT_FOUND);
  // Unregistering again is no error.
  EXPECT_EQ(callExport(Server, "DllUnregisterServer"), S_OK);
}

TEST_F(Registration, TypeLibraryAndAProgIdTakenOver) {
  ClassRegistration Class;
  // This test calls registerClass directly and creates no object, so the server path need not lead
  // to a real file. CLSID_TestBroken serves here just as a distinct identifier for the type
  // library.
  Class.Clsid = CLSID_TestSolitary;
  Class.Name = "Solitary";
  Class.ServerPath = "C:\\Suite\\solitary.dll";
  Class.ProgId = "Tavisk.Shared.1";
  Class.TypeLib = CLSID_TestBroken;
  ASSERT_EQ(registerClass(Class), S_OK);
  EXPECT_EQ(classesRootValue("CLSID\\{6F1D2B10-8C3A-4E55-9A71-2B4C1D0E9F02}\\TypeLib"),
            "{6F1D2B10-8C3A-4E55-9A71-2B4C1D0E9F03}");
  // Class sets no threading model, so no such value may be written.
  EXPECT_EQ(classesRootValue("CLSID\\{6F1D2B10-8C3A-4E55-9A71-2B4C1D0E9F02}\\InprocServer32", "ThreadingModel"),
            "<missing>");

  // Another class takes the ProgID over; removing the first leaves it.
  ClassRegistration Other = Class;
  // The copy keeps the ProgID and changes only the class. After the second registration
  // "Tavisk.Shared.1" therefore leads to CLSID_TestUnserved, and removing Class must not take it
  // away.
  Other.Clsid = CLSID_TestUnserved;
  ASSERT_EQ(registerClass(Other), S_OK);
  ASSERT_EQ(unregisterClass(Class), S_OK);
  CLSID Found{};
  ASSERT_EQ(CLSIDFromProgID("Tavisk.Shared.1", &Found), S_OK);
  EXPECT_EQ(Found, CLSID_TestUnserved);
  ASSERT_EQ(unregisterClass(Other), S_OK);
  // With its current holder removed, the ProgID must go too.
  EXPECT_EQ(CLSIDFromProgID("Tavisk.Shared.1", &Found), CO_E_CLASSSTRING);
}

TEST_F(Registration, ProgIds) {
  ASSERT_EQ(callExport(modulePath("com_test_server"), "DllRegisterServer"), S_OK);
  struct Case {
    const char *ProgId;
    HRESULT Expected;
  } Cases[] = {
      {"Tavisk.TestCounter.1", S_OK},
      {"Tavisk.TestCounter", S_OK},
      {"tavisk.testcounter", S_OK}, // registry names ignore case
      {"Tavisk.Nothing", CO_E_CLASSSTRING},
      {"", CO_E_CLASSSTRING},
  };
  for (const Case &C : Cases) {
    CLSID Found{};
    EXPECT_EQ(CLSIDFromProgID(C.ProgId, &Found), C.Expected) << C.ProgId;
    // Found has a meaning only after success, so the failing rows check just the result.
    if (C.Expected == S_OK) {
      EXPECT_EQ(Found, CLSID_TestCounter) << C.ProgId;
    }
  }
  EXPECT_EQ(CLSIDFromProgID(nullptr, nullptr), E_INVALIDARG);

  // A version-independent ProgID that names only its current version.
  ASSERT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "Tavisk.TestCounter\\CLSID"), ERROR_SUCCESS);
  // With its CLSID subkey deleted, the lookup has to go the long way: "Tavisk.TestCounter" to its
  // CurVer, from there to "Tavisk.TestCounter.1", and then to that key's CLSID.
  CLSID Found{};
  EXPECT_EQ(CLSIDFromProgID("Tavisk.TestCounter", &Found), S_OK);
  EXPECT_EQ(Found, CLSID_TestCounter);

  LPOLESTR Name = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_TestCounter, &Name), S_OK);
  EXPECT_STREQ(Name, "Tavisk.TestCounter.1");
  CoTaskMemFree(Name);
  // Name still holds the pointer freed above, so the null check after this call shows that a
  // failing lookup clears it.
  EXPECT_EQ(ProgIDFromCLSID(CLSID_TestBroken, &Name), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(Name, nullptr);

  LPOLESTR Text = nullptr;
  ASSERT_EQ(StringFromCLSID(CLSID_TestCounter, &Text), S_OK);
  EXPECT_STREQ(Text, "{6F1D2B10-8C3A-4E55-9A71-2B4C1D0E9F01}");
  CoTaskMemFree(Text);
  // Removal must succeed even though one of the registered subkeys was already deleted above.
  ASSERT_EQ(callExport(modulePath("com_test_server"), "DllUnregisterServer"), S_OK);
}

} // namespace
} // namespace tavisk::com::test
