// Per-thread initialisation, object creation and the process's class tables:
// classes registered by the process itself and server modules loaded for
// classes found in the registry.
#include "platform/com/objbase.h"

#include "platform/com/internal/class_keys.h"
#include "platform/com/testing.h"
#include "platform/kernel/kernel.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

namespace tavisk::com {
namespace {

// Nested initialisations on this thread: the first returns S_OK, later ones S_FALSE, and
// CoGetClassObject refuses to work at zero. Each thread counts for itself, so one thread's
// initialisation does not cover another.
thread_local long InitCount = 0;

// The start-up faults (testing.h): a test's own list, else the variable's.
struct StartupFaults {
  std::mutex Lock;
  std::optional<std::string> Set;
};

StartupFaults &startupFaults() {
  // Allocated once and never deleted, so it stays usable while static destructors run at exit.
  // tables() does the same.
  static auto *Faults = new StartupFaults;
  return *Faults;
}

// Whether Call is on the list of start-up calls that fail.
bool startupFails(std::string_view Call) {
  std::string List;
  {
    StartupFaults &F = startupFaults();
    std::lock_guard<std::mutex> Guard(F.Lock);
    if (F.Set)
      List = *F.Set;
    else if (const char *Given = std::getenv("TAVISK_COM_FAULT"))
      List = Given;
  }
  // Items are matched whole and without regard to case; blanks are not trimmed. For
  // "CoInitialize,OleInitialize" the first item is characters 0 to 11, the comma is at 12 and the
  // next item starts at 13; after it At is 27, past the size of 26, and the loop ends.
  for (size_t At = 0; At <= List.size();) {
    size_t End = List.find(',', At);
    if (End == std::string::npos)
      End = List.size();
    const std::string_view Item(List.data() + At, End - At);
    if (Item.size() == Call.size() && strncasecmp(Item.data(), Call.data(), Call.size()) == 0)
      return true;
    At = End + 1;
  }
  return false;
}

struct RegisteredClass {
  CLSID Clsid;
  IUnknown *Object;
  DWORD Context;
};

// A server module loaded for a class; kept until CoFreeUnusedLibraries finds
// that it can go.
struct LoadedServer {
  std::string SuitePath;
  HMODULE Module;
};

// Lock guards all the other fields. Each Registered entry owns one reference to its object, given
// back by CoRevokeClassObject.
struct ClassTables {
  std::mutex Lock;
  std::map<DWORD, RegisteredClass> Registered;
  DWORD NextCookie = 1;
  std::vector<LoadedServer> Servers;
};

ClassTables &tables() {
  static auto *Tables = new ClassTables;
  return *Tables;
}

bool allowsInProcess(DWORD Context) { return (Context & CLSCTX_INPROC) != 0; }

// A class object this process registered, with a reference taken.
IUnknown *registeredObject(REFCLSID Clsid, DWORD Context) {
  ClassTables &T = tables();
  std::lock_guard<std::mutex> Guard(T.Lock);
  // The map is ordered by cookie, so of several matching registrations the one with the lowest
  // cookie wins. One shared context bit is enough for a match.
  for (auto &[Cookie, Entry] : T.Registered) {
    if (Entry.Clsid == Clsid && (Entry.Context & Context) != 0) {
      // The reference is taken under the lock; otherwise a revoke on another thread could end the
      // object before the caller uses it.
      Entry.Object->AddRef();
      return Entry.Object;
    }
  }
  return nullptr;
}

// The server module for SuitePath, loading it the first time it is asked for.
HRESULT serverModule(const std::string &SuitePath, HMODULE *Module) {
  // The lock stays held across LoadLibrary so that two threads asking for one path cannot add it
  // twice. Code that runs during the load must therefore not enter these tables.
  ClassTables &T = tables();
  std::lock_guard<std::mutex> Guard(T.Lock);
  for (const LoadedServer &S : T.Servers) {
    if (strcasecmp(S.SuitePath.c_str(), SuitePath.c_str()) == 0) {
      *Module = S.Module;
      return S_OK;
    }
  }
  HMODULE Loaded = LoadLibrary(SuitePath.c_str());
  // The error code becomes a failing result: 126 (0x7E) turns into 0x8007007E.
  if (!Loaded)
    return HRESULT_FROM_WIN32(GetLastError());
  T.Servers.push_back({SuitePath, Loaded});
  *Module = Loaded;
  return S_OK;
}

HRESULT registryClassObject(REFCLSID Clsid, REFIID Iid, void **Object) {
  std::string Key = "CLSID\\" + guidText(Clsid) + "\\InprocServer32";
  std::optional<std::string> Path = readClassesRootString(Key.c_str(), nullptr);
  if (!Path || Path->empty())
    return REGDB_E_CLASSNOTREG;
  HMODULE Module = nullptr;
  if (HRESULT Result = serverModule(*Path, &Module); FAILED(Result))
    return Result;
  auto GetClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(reinterpret_cast<void *>(GetProcAddress(Module, "DllGetClassObject")));
  if (!GetClassObject)
    return CO_E_ERRORINDLL;
  return GetClassObject(Clsid, Iid, Object);
}

} // namespace

void setStartupFaults(const std::string &List) {
  StartupFaults &F = startupFaults();
  std::lock_guard<std::mutex> Guard(F.Lock);
  F.Set = List;
}

void clearStartupFaults() {
  StartupFaults &F = startupFaults();
  std::lock_guard<std::mutex> Guard(F.Lock);
  F.Set.reset();
}

} // namespace tavisk::com

using namespace tavisk::com;

extern "C" {

// Both arguments are ignored. The fault check comes before the count, so a failed call needs no
// matching CoUninitialize.
HRESULT CoInitializeEx(LPVOID, DWORD) {
  if (startupFails("CoInitialize"))
    return E_OUTOFMEMORY;
  return InitCount++ == 0 ? S_OK : S_FALSE;
}
HRESULT CoInitialize(LPVOID Reserved) { return CoInitializeEx(Reserved, COINIT_APARTMENTTHREADED); }
// Surplus calls are ignored, which keeps the count from going below zero.
void CoUninitialize(void) {
  if (InitCount > 0)
    --InitCount;
}
// Can fail under either name: a fault listed for CoInitialize also fails this call, through
// CoInitializeEx.
HRESULT OleInitialize(LPVOID Reserved) {
  if (startupFails("OleInitialize"))
    return E_OUTOFMEMORY;
  return CoInitializeEx(Reserved, COINIT_APARTMENTTHREADED);
}
void OleUninitialize(void) { CoUninitialize(); }

HRESULT OleRun(LPUNKNOWN Unknown) { return Unknown ? S_OK : E_INVALIDARG; }

HRESULT CoGetClassObject(REFCLSID Clsid, DWORD ClsContext, LPVOID, REFIID Iid, LPVOID *Object) {
  if (!Object)
    return E_POINTER;
  *Object = nullptr;
  if (InitCount == 0)
    return CO_E_NOTINITIALIZED;
  if (!allowsInProcess(ClsContext))
    return REGDB_E_CLASSNOTREG;
  // Classes the process registered itself take precedence over the registry, so no module is
  // loaded for them.
  if (IUnknown *Registered = registeredObject(Clsid, ClsContext)) {
    HRESULT Result = Registered->QueryInterface(Iid, Object);
    // Gives back the reference from registeredObject; on success the caller holds the one
    // QueryInterface took.
    Registered->Release();
    return Result;
  }
  return registryClassObject(Clsid, Iid, Object);
}

HRESULT CoCreateInstance(REFCLSID Clsid, LPUNKNOWN Outer, DWORD ClsContext, REFIID Iid, LPVOID *Object) {
  if (!Object)
    return E_POINTER;
  *Object = nullptr;
  IClassFactory *Factory = nullptr;
  HRESULT Result =
      CoGetClassObject(Clsid, ClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void **>(&Factory));
  if (FAILED(Result))
    return Result;
  Result = Factory->CreateInstance(Outer, Iid, Object);
  Factory->Release();
  return Result;
}

HRESULT CoRegisterClassObject(REFCLSID Clsid, LPUNKNOWN Object, DWORD ClsContext, DWORD, LPDWORD Cookie) {
  if (!Object || !Cookie)
    return E_INVALIDARG;
  ClassTables &T = tables();
  std::lock_guard<std::mutex> Guard(T.Lock);
  Object->AddRef();
  DWORD Mine = T.NextCookie++;
  T.Registered[Mine] = {Clsid, Object, ClsContext};
  *Cookie = Mine;
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD Cookie) {
  IUnknown *Object = nullptr;
  {
    ClassTables &T = tables();
    std::lock_guard<std::mutex> Guard(T.Lock);
    auto It = T.Registered.find(Cookie);
    if (It == T.Registered.end())
      return CO_E_OBJNOTREG;
    Object = It->second.Object;
    T.Registered.erase(It);
  }
  // Released outside the lock: the object's end may call back into COM.
  Object->Release();
  return S_OK;
}

void CoFreeUnusedLibraries(void) {
  // Modules are dropped from the table under the lock but freed after it, so their unload code can
  // call COM functions that take the lock. DllCanUnloadNow itself runs under the lock and must
  // not. A module that does not export it stays loaded.
  std::vector<HMODULE> Unload;
  {
    ClassTables &T = tables();
    std::lock_guard<std::mutex> Guard(T.Lock);
    for (auto It = T.Servers.begin(); It != T.Servers.end();) {
      auto CanUnload = reinterpret_cast<LPFNCANUNLOADNOW>(reinterpret_cast<void *>(GetProcAddress(It->Module, "DllCanUnloadNow")));
      if (CanUnload && CanUnload() == S_OK) {
        Unload.push_back(It->Module);
        It = T.Servers.erase(It);
      } else {
        ++It;
      }
    }
  }
  for (HMODULE Module : Unload)
    FreeLibrary(Module);
}

void CoFreeUnusedLibrariesEx(DWORD, DWORD) { CoFreeUnusedLibraries(); }
}
