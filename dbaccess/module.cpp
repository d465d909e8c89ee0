// The module: its entry points, its string table, its registration and what
// it keeps for all its objects.
#include "dbaccess/classes.h"
#include "dbaccess/module_state.h"
#include "dbaccess/type_library.h"
#include "lookup/qualtab/qualtab.h"

#include <atomic>

// 206 in Japanese lives at JapaneseOffset + 206: a table has one text per id.
static constexpr UINT JapaneseOffset = 0x8000;

TAVISK_STRING_TABLE({dbaccess::IDS_PROJNAME, "dbaccess"}, {dbaccess::IDS_MPEG2_HIGH, "MPEG2 HIGH"},
                    {dbaccess::IDS_MPEG2_NORMAL, "MPEG2 NORMAL"}, {dbaccess::IDS_MPEG1_VCD, "MPEG1 VCD"},
                    {dbaccess::IDS_PLAYLIST, "PlayList"}, {dbaccess::IDS_UNKNOWN, "Unknown"},
                    {dbaccess::IDS_MPEG2_480, "MPEG2 480"}, {dbaccess::IDS_PREPARING, "Preparing for recording."},
                    {JapaneseOffset + dbaccess::IDS_PREPARING, "録画準備中"});

namespace dbaccess {

namespace {

std::atomic<HINSTANCE> ModuleInstance{nullptr};
std::atomic<DWORD> ClientType{0};

} // namespace

std::string moduleString(UINT Id) {
  HINSTANCE Instance = ModuleInstance;
  const char *Text = nullptr;
  int Length = 0;
  if (Id == IDS_PREPARING && PRIMARYLANGID(GetUserDefaultLangID()) == LANG_JAPANESE)
    Length = LoadString(Instance, JapaneseOffset + Id, reinterpret_cast<LPSTR>(&Text), 0);
  if (Length <= 0)
    Length = LoadString(Instance, Id, reinterpret_cast<LPSTR>(&Text), 0);
  return Length > 0 && Text ? std::string(Text, size_t(Length)) : std::string();
}

DWORD moduleClientType() { return ClientType; }
void setModuleClientType(DWORD Type) { ClientType = Type; }

} // namespace dbaccess

TAVISK_EXPORT BOOL DllMain(HINSTANCE Instance, DWORD Reason, LPVOID) {
  if (Reason == DLL_PROCESS_ATTACH) {
    dbaccess::ModuleInstance = Instance;
    // Quality lookups must see the current tables.
    QualtabReload();
  }
  return TRUE;
}

TAVISK_EXPORT HRESULT DllGetClassObject(REFCLSID Clsid, REFIID Iid, void **Object) {
  return tavisk::com::getClassObject(dbaccess::Classes, Clsid, Iid, Object);
}

// What LoadTypeLib and LoadRegTypeLib read of this module.
TAVISK_EXPORT const tavisk::com::TypeLibraryDescription *TaviskTypeLibrary() { return &dbaccess::typeLibrary(); }

TAVISK_EXPORT HRESULT DllCanUnloadNow() { return tavisk::com::moduleCanUnloadNow(); }

TAVISK_EXPORT HRESULT DllRegisterServer() {
  std::string Path = tavisk::com::moduleSuitePath(reinterpret_cast<const void *>(&DllRegisterServer));
  if (Path.empty())
    return SELFREG_E_CLASS;
  return dbaccess::registerModule(Path);
}

TAVISK_EXPORT HRESULT DllUnregisterServer() { return dbaccess::unregisterModule(); }
