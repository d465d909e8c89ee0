// What a server's registration writes under HKEY_CLASSES_ROOT, and removes:
//   CLSID\{clsid}                         (default) = Name
//     InprocServer32                      (default) = the module's suite path,
//                                         "ThreadingModel" = the model, when given
//     ProgID                              (default) = ProgId
//     VersionIndependentProgID            (default) = VersionIndependentProgId
//     TypeLib                             (default) = {libid}
//   <ProgId>                              (default) = Name; CLSID (default) = {clsid}
//   <VersionIndependentProgId>            (default) = Name; CLSID (default) = {clsid};
//                                         CurVer (default) = ProgId
// The threading model is recorded only; every thread calls every object.
#pragma once

#include "platform/com/unknown.h"

#include <optional>
#include <string>

namespace tavisk::com {

struct ClassRegistration {
  CLSID Clsid{};
  std::string Name;
  std::string ServerPath;
  std::string ThreadingModel;
  std::string ProgId;
  std::string VersionIndependentProgId;
  std::optional<GUID> TypeLib;
};

// SELFREG_E_CLASS when a key cannot be written.
TAVISK_PLATFORM_API HRESULT registerClass(const ClassRegistration &Class);
// Removes the class key and the ProgID keys that still name this class;
// S_OK also when nothing was there.
TAVISK_PLATFORM_API HRESULT unregisterClass(const ClassRegistration &Class);

// The braced, upper-case text of a GUID, as class keys name it.
TAVISK_PLATFORM_API std::string guidText(REFGUID Guid);

// Deletes HKEY_CLASSES_ROOT\Key with every key and value under it; a
// missing key is no error. Returns the registry's error code.
TAVISK_PLATFORM_API LONG deleteClassesRootTree(const std::string &Key);

// The suite path of the loaded module that holds Address (a function or
// variable of that module): what its registration names as its server.
TAVISK_PLATFORM_API std::string moduleSuitePath(const void *Address);

} // namespace tavisk::com
