/*
 * Writes and removes the registry entries through which COM finds the module's four classes, their
 * interfaces and the type library. Registering hands each class row to the platform layer, then
 * writes the TypeLib and Interface keys itself; it stops at the first failure and leaves in place
 * what was already written. Unregistering goes through the same two tables but carries on past
 * failures, so that as much as possible is removed. A new class therefore needs a row in both
 * tables.
 */
#include "dbaccess/type_library.h"

#include "dbaccess/dbaccess.h"

namespace dbaccess {

namespace {

struct ClassRow {
  const CLSID *Clsid;
  const char *Name;
  const char *ProgId;
  const char *IndependentProgId;
};

const ClassRow ClassRows[] = {
    {&CLSID_QvxserviceRtn, "QvxserviceRtn Class", DBACCESS_PROGID_RTN, "Dbaccess.QvxserviceRtn"},
    {&CLSID_QvxserviceRtn2, "QvxserviceRtn2 Class", DBACCESS_PROGID_RTN2, "Dbaccess.QvxserviceRtn2"},
    {&CLSID_QvxserviceRtn3, "QvxserviceRtn3 Class", DBACCESS_PROGID_RTN3, "Dbaccess.QvxserviceRtn3"},
    {&CLSID_QvxserviceRtn4, "QvxserviceRtn4 Class", DBACCESS_PROGID_RTN4, "Dbaccess.QvxserviceRtn4"},
};

struct InterfaceRow {
  const IID *Iid;
  const char *Name;
};

const InterfaceRow InterfaceRows[] = {
    {&IID_IQvxserviceRtn, "IQvxserviceRtn"},
    {&IID_IQvxserviceRtn2, "IQvxserviceRtn2"},
    {&IID_IQvxserviceRtn3, "IQvxserviceRtn3"},
    {&IID_IQvxserviceRtn4, "IQvxserviceRtn4"},
};

// Dual interfaces are marshalled by the automation marshaller.
constexpr const char *AutomationMarshaller = "{00020424-0000-0000-C000-000000000046}";

// Gives the braced form used in key names: 38 characters and the terminator, which fit in the 40
// bytes.
std::string text(REFGUID Guid) {
  char Buffer[40] = {};
  StringFromGUID2(Guid, Buffer, sizeof Buffer);
  return Buffer;
}

bool setString(const std::string &Key, const char *Name, const std::string &Value) {
  HKEY Handle = nullptr;
  if (RegCreateKeyEx(HKEY_CLASSES_ROOT, Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Handle, nullptr) !=
      ERROR_SUCCESS)
    return false;
  // A null Name sets the key's default value. The size includes the terminating zero, as REG_SZ
  // requires: "1.0" is stored as four bytes.
  LONG Error = RegSetValueEx(Handle, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Value.c_str()),
                             DWORD(Value.size() + 1));
  RegCloseKey(Handle);
  return Error == ERROR_SUCCESS;
}

// Removes Key and everything under it; a missing key is no error.
bool deleteTree(const std::string &Key) {
  HKEY Handle = nullptr;
  LONG Opened = RegOpenKeyEx(HKEY_CLASSES_ROOT, Key.c_str(), 0, KEY_ALL_ACCESS, &Handle);
  if (Opened == ERROR_FILE_NOT_FOUND)
    return true;
  if (Opened != ERROR_SUCCESS)
    return false;
  for (;;) {
    char Child[256];
    DWORD Length = sizeof Child;
    // Always asks for index 0, because the child found last time has been deleted and the rest
    // have moved up; a rising index would skip keys. Length is reset each round since the call
    // overwrites it.
    if (RegEnumKeyEx(Handle, 0, Child, &Length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    if (!deleteTree(Key + "\\" + Child)) {
      // A child that cannot be deleted would stay at index 0 and be found again without end, so
      // the loop gives up here.
      RegCloseKey(Handle);
      return false;
    }
  }
  RegCloseKey(Handle);
  return RegDeleteKey(HKEY_CLASSES_ROOT, Key.c_str()) == ERROR_SUCCESS;
}

tavisk::com::ClassRegistration registration(const ClassRow &Row, const std::string &ModulePath) {
  tavisk::com::ClassRegistration R;
  R.Clsid = *Row.Clsid;
  R.Name = Row.Name;
  R.ServerPath = ModulePath;
  R.ThreadingModel = "Apartment";
  R.ProgId = Row.ProgId;
  R.VersionIndependentProgId = Row.IndependentProgId;
  R.TypeLib = LIBID_DBACCESSLib;
  return R;
}

bool registerTypeLibrary(const std::string &ModulePath) {
  const std::string Lib = text(LIBID_DBACCESSLib);
  const std::string Version = "TypeLib\\" + Lib + "\\1.0";
  // For C:\App\dbaccess.dll this is C:\App; a path without a backslash is kept whole.
  std::string Folder = ModulePath.substr(0, ModulePath.find_last_of('\\'));
  if (!setString(Version, nullptr, "dbaccess 1.0 Type Library") ||
      !setString(Version + "\\0\\win32", nullptr, ModulePath) || !setString(Version + "\\FLAGS", nullptr, "0") ||
      !setString(Version + "\\HELPDIR", nullptr, Folder))
    return false;
  for (const InterfaceRow &Row : InterfaceRows) {
    const std::string Key = "Interface\\" + text(*Row.Iid);
    if (!setString(Key, nullptr, Row.Name) || !setString(Key + "\\ProxyStubClsid32", nullptr, AutomationMarshaller) ||
        !setString(Key + "\\TypeLib", nullptr, Lib) || !setString(Key + "\\TypeLib", "Version", "1.0"))
      return false;
  }
  return true;
}

} // namespace

HRESULT registerModule(const std::string &ModulePath) {
  for (const ClassRow &Row : ClassRows)
    if (HRESULT Result = tavisk::com::registerClass(registration(Row, ModulePath)); FAILED(Result))
      return Result;
  return registerTypeLibrary(ModulePath) ? S_OK : SELFREG_E_TYPELIB;
}

HRESULT unregisterModule() {
  HRESULT Result = S_OK;
  for (const ClassRow &Row : ClassRows)
    if (FAILED(tavisk::com::unregisterClass(registration(Row, ""))))
      Result = SELFREG_E_CLASS;
  bool Removed = deleteTree("TypeLib\\" + text(LIBID_DBACCESSLib));
  // The deletion stands to the left of &&, so it runs even when an earlier one has failed.
  for (const InterfaceRow &Row : InterfaceRows)
    Removed = deleteTree("Interface\\" + text(*Row.Iid)) && Removed;
  // A class failure takes precedence over one in the library keys.
  if (!Removed && Result == S_OK)
    Result = SELFREG_E_TYPELIB;
  return Result;
}

} // namespace dbaccess
