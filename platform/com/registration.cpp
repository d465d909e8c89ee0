/*
 * Writes and removes the registry entries by which a COM class is found: its key under CLSID and
 * up to two ProgID keys that point back to it. Both directions run as a chain in which the first
 * registry error stops the later steps, and callers see just S_OK or SELFREG_E_CLASS. Removal
 * deletes the ProgID keys before the class key.
 */
#include "platform/com/registration.h"

#include "platform/com/internal/class_keys.h"
#include "platform/kernel/kernel.h"

#include <dlfcn.h>

namespace tavisk::com {

// registerClass passes an empty CurVer for the versioned name, which skips that subkey, and the
// versioned name itself for the version-independent one.
static LONG writeProgId(const std::string &ProgId, const ClassRegistration &Class, const std::string &CurVer) {
  LONG Error = writeClassesRootString(ProgId, nullptr, Class.Name);
  if (Error == ERROR_SUCCESS)
    Error = writeClassesRootString(ProgId + "\\CLSID", nullptr, guidText(Class.Clsid));
  if (Error == ERROR_SUCCESS && !CurVer.empty())
    Error = writeClassesRootString(ProgId + "\\CurVer", nullptr, CurVer);
  return Error;
}

HRESULT registerClass(const ClassRegistration &Class) {
  const std::string Key = "CLSID\\" + guidText(Class.Clsid);
  LONG Error = writeClassesRootString(Key, nullptr, Class.Name);
  if (Error == ERROR_SUCCESS)
    Error = writeClassesRootString(Key + "\\InprocServer32", nullptr, Class.ServerPath);
  if (Error == ERROR_SUCCESS && !Class.ThreadingModel.empty())
    Error = writeClassesRootString(Key + "\\InprocServer32", "ThreadingModel", Class.ThreadingModel);
  if (Error == ERROR_SUCCESS && !Class.ProgId.empty())
    Error = writeClassesRootString(Key + "\\ProgID", nullptr, Class.ProgId);
  if (Error == ERROR_SUCCESS && !Class.VersionIndependentProgId.empty())
    Error = writeClassesRootString(Key + "\\VersionIndependentProgID", nullptr, Class.VersionIndependentProgId);
  if (Error == ERROR_SUCCESS && Class.TypeLib)
    Error = writeClassesRootString(Key + "\\TypeLib", nullptr, guidText(*Class.TypeLib));
  if (Error == ERROR_SUCCESS && !Class.ProgId.empty())
    Error = writeProgId(Class.ProgId, Class, "");
  if (Error == ERROR_SUCCESS && !Class.VersionIndependentProgId.empty())
    Error = writeProgId(Class.VersionIndependentProgId, Class, Class.ProgId);
  return Error == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

// A ProgID key goes only while it still names this class: another server
// may have taken the name over since.
static LONG removeProgId(const std::string &ProgId, REFCLSID Clsid) {
  if (ProgId.empty())
    return ERROR_SUCCESS;
  std::optional<std::string> Named = readClassesRootString((ProgId + "\\CLSID").c_str(), nullptr);
  CLSID Other{};
  // Deletion is skipped just when the stored CLSID parses and differs. A name with no CLSID, or
  // with text that does not parse, is deleted as well.
  if (Named && SUCCEEDED(CLSIDFromString(Named->c_str(), &Other)) && Other != Clsid)
    return ERROR_SUCCESS;
  return deleteClassesRootTree(ProgId);
}

HRESULT unregisterClass(const ClassRegistration &Class) {
  LONG Error = removeProgId(Class.ProgId, Class.Clsid);
  if (Error == ERROR_SUCCESS)
    Error = removeProgId(Class.VersionIndependentProgId, Class.Clsid);
  if (Error == ERROR_SUCCESS)
    Error = deleteClassesRootTree("CLSID\\" + guidText(Class.Clsid));
  return Error == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

std::string moduleSuitePath(const void *Address) {
  Dl_info Info{};
  if (!::dladdr(Address, &Info) || !Info.dli_fname)
    return {};
  // RTLD_NOLOAD yields a handle only to a module already loaded; it still takes a reference, which
  // the dlclose below gives back.
  void *Handle = ::dlopen(Info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (!Handle)
    return {};
  char Path[MAX_PATH * 4];
  DWORD Length = GetModuleFileName(static_cast<HMODULE>(Handle), Path, sizeof Path);
  ::dlclose(Handle);
  // A length equal to the buffer size means truncation, so it gives an empty string instead of a
  // cut path.
  return Length > 0 && Length < sizeof Path ? std::string(Path, Length) : std::string();
}

} // namespace tavisk::com
