// LoadLibrary and friends over dlopen, with the load and unload hooks.
//
// The libraries that a load brings into the process with it (those it
// links, not loaded before) are attached first, dependencies first; one that
// refuses fails the load with ERROR_DLL_INIT_FAILED, and the ones already
// attached are detached again. They are detached after the library itself
// when it is freed.
#include "platform/kernel/modules.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/internal/module_files.h"
#include "platform/kernel/internal/paths.h"
#include "platform/kernel/internal/self.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavisk::kernel {

namespace {
struct LoadedModule {
  std::string HostPath;
  unsigned References = 0;
  // Libraries this one brought in whose attach hooks ran on its load, in
  // attach order; each holds one reference of ours and one of dlopen's.
  std::vector<void *> Brought;
};

// Modules loaded through LoadLibrary, by dlopen handle. The lock is never held
// while a DllMain runs: a hook may load or free other libraries.
struct ModuleTable {
  std::recursive_mutex Lock;
  std::map<void *, LoadedModule> Modules;
};
} // namespace

static ModuleTable &modules() {
  static ModuleTable *Table = new ModuleTable;
  return *Table;
}

static bool isFile(const std::string &Path) {
  struct stat St {};
  return ::stat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

// The entry of Folder named Name without regard to case, or empty.
static std::string findInFolder(const std::string &Folder, const std::string &Name) {
  std::string Exact = Folder + "/" + Name;
  if (isFile(Exact))
    return Exact;
  DIR *Dir = ::opendir(Folder.c_str());
  if (!Dir)
    return {};
  std::string Found;
  while (struct dirent *E = ::readdir(Dir)) {
    if (strcasecmp(E->d_name, Name.c_str()) == 0 && isFile(Folder + "/" + E->d_name)) {
      Found = Folder + "/" + E->d_name;
      break;
    }
  }
  ::closedir(Dir);
  return Found;
}

// "X.dll", "X.ax", "X" -> "X.so"; a name ending in "." has no extension.
static std::string hostLibraryName(std::string Name) {
  if (!Name.empty() && Name.back() == '.')
    Name.pop_back();
  size_t Dot = Name.rfind('.');
  if (Dot != std::string::npos && strcasecmp(Name.c_str() + Dot, ".so") == 0)
    return Name;
  if (Dot != std::string::npos)
    Name.erase(Dot);
  return Name + ".so";
}

static bool hasFolderPart(const std::string &Name) {
  return Name.find_first_of("\\/:") != std::string::npos;
}

static void appendFolders(std::vector<std::string> &Folders, const char *List) {
  if (!List)
    return;
  std::string_view Rest(List);
  while (!Rest.empty()) {
    size_t Colon = Rest.find(':');
    if (Colon != 0)
      Folders.emplace_back(Rest.substr(0, Colon));
    if (Colon == std::string_view::npos)
      break;
    Rest.remove_prefix(Colon + 1);
  }
}

// The host file a library name stands for, or empty.
static std::string findLibrary(const std::string &Name) {
  if (hasFolderPart(Name)) {
    size_t Slash = Name.find_last_of("\\/");
    std::string Folder = Slash == std::string::npos ? Name.substr(0, 2) : Name.substr(0, Slash + 1);
    std::string File = Name.substr(Slash == std::string::npos ? 2 : Slash + 1);
    for (const std::string &Candidate : {Folder + hostLibraryName(File), Name}) {
      std::optional<std::string> Host = hostPathFromSuitePath(Candidate);
      if (Host && isFile(*Host))
        return *Host;
    }
    return {};
  }
  std::vector<std::string> Folders{hostProgramFolder(), "."};
  appendFolders(Folders, std::getenv("TAVISK_LIBRARY_PATH"));
  appendFolders(Folders, std::getenv("PATH"));
  std::string HostName = hostLibraryName(Name);
  for (const std::string &Folder : Folders) {
    std::string Found = findInFolder(Folder, HostName);
    if (!Found.empty())
      return Found;
  }
  return {};
}

std::string moduleHostFile(const std::string &Name) {
  std::string Found = findLibrary(Name);
  if (!Found.empty())
    return Found;
  // A program: the same name without its extension, or the file as named.
  std::string Program = Name;
  size_t Dot = Program.rfind('.');
  if (Dot != std::string::npos && Program.find_first_of("\\/", Dot) == std::string::npos &&
      strcasecmp(Program.c_str() + Dot, ".exe") == 0)
    Program.erase(Dot);
  if (hasFolderPart(Program)) {
    for (const std::string &Candidate : {Program, Name}) {
      std::optional<std::string> Host = hostPathFromSuitePath(Candidate);
      if (Host && isFile(*Host))
        return *Host;
    }
    return {};
  }
  return findInFolder(hostProgramFolder(), Program);
}

// A symbol the library itself defines (dlsym also searches the libraries it
// depends on, and a hook found there would not be this library's).
static void *ownSymbol(void *Handle, const char *Name) {
  void *Symbol = ::dlsym(Handle, Name);
  if (!Symbol)
    return nullptr;
  struct link_map *Map = nullptr;
  Dl_info Info{};
  if (::dlinfo(Handle, RTLD_DI_LINKMAP, &Map) != 0 || !Map || !::dladdr(Symbol, &Info))
    return Symbol;
  return reinterpret_cast<uintptr_t>(Info.dli_fbase) == Map->l_addr || Map->l_addr == 0 ? Symbol
                                                                                          : nullptr;
}

static std::string hostPathOfHandle(void *Handle) {
  struct link_map *Map = nullptr;
  if (::dlinfo(Handle, RTLD_DI_LINKMAP, &Map) != 0 || !Map || !Map->l_name || !*Map->l_name)
    return hostProgramPath();
  return Map->l_name;
}

// Libraries attached by TaviskAttachLinkedLibraries, in attach order.
static std::vector<void *> &linkedAttached() {
  static auto *List = new std::vector<void *>;
  return *List;
}

static int collectLoaded(struct dl_phdr_info *Info, size_t, void *Data) {
  auto *Names = static_cast<std::vector<std::string> *>(Data);
  if (Info->dlpi_name && Info->dlpi_name[0] == '/')
    Names->emplace_back(Info->dlpi_name);
  return 0;
}

static void detachLinkedLibraries() {
  std::vector<void *> &List = linkedAttached();
  for (auto It = List.rbegin(); It != List.rend(); ++It)
    if (auto *Hook = reinterpret_cast<TAVISK_DLLMAIN>(ownSymbol(*It, "DllMain")))
      Hook(static_cast<HMODULE>(*It), DLL_PROCESS_DETACH, nullptr);
  List.clear();
}

static std::vector<std::string> loadedHostFiles() {
  std::vector<std::string> Names;
  ::dl_iterate_phdr(collectLoaded, &Names);
  return Names;
}

// Drops one of our references to a library brought in by another; the last
// one runs its detach hook.
static void releaseBrought(void *Handle) {
  ModuleTable &T = modules();
  {
    std::lock_guard<std::recursive_mutex> Guard(T.Lock);
    auto It = T.Modules.find(Handle);
    if (It == T.Modules.end())
      return;
    if (--It->second.References > 0) {
      ::dlclose(Handle);
      return;
    }
    T.Modules.erase(It);
  }
  if (auto *Hook = reinterpret_cast<TAVISK_DLLMAIN>(ownSymbol(Handle, "DllMain")))
    Hook(static_cast<HMODULE>(Handle), DLL_PROCESS_DETACH, nullptr);
  ::dlclose(Handle);
}

static void releaseAllBrought(const std::vector<void *> &Brought) {
  for (auto It = Brought.rbegin(); It != Brought.rend(); ++It)
    releaseBrought(*It);
}

// Runs the attach hooks of the libraries that loading Self brought into the
// process (those not in Before), dependencies first, before the library's own
// hook, so that a library may rely on what it links being set up. Fills Brought with
// the attached ones. False when one refuses: it is detached, and so are the
// ones attached before it.
static bool attachBrought(void *Self, const std::vector<std::string> &Before, std::vector<void *> *Brought) {
  std::vector<std::string> After = loadedHostFiles();
  // The loader lists each library before the ones it needs: backwards,
  // dependencies come first.
  for (auto It = After.rbegin(); It != After.rend(); ++It) {
    if (std::find(Before.begin(), Before.end(), *It) != Before.end())
      continue;
    void *Handle = ::dlopen(It->c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!Handle)
      continue;
    auto *Hook = reinterpret_cast<TAVISK_DLLMAIN>(ownSymbol(Handle, "DllMain"));
    if (Handle == Self || !Hook) {
      ::dlclose(Handle);
      continue;
    }
    ModuleTable &T = modules();
    {
      std::lock_guard<std::recursive_mutex> Guard(T.Lock);
      LoadedModule &Module = T.Modules[Handle];
      if (Module.References++ > 0) {
        Brought->push_back(Handle); // attached meanwhile: just share it
        continue;
      }
      Module.HostPath = *It;
    }
    if (!Hook(static_cast<HMODULE>(Handle), DLL_PROCESS_ATTACH, nullptr)) {
      Hook(static_cast<HMODULE>(Handle), DLL_PROCESS_DETACH, nullptr);
      {
        std::lock_guard<std::recursive_mutex> Guard(T.Lock);
        T.Modules.erase(Handle);
      }
      ::dlclose(Handle);
      releaseAllBrought(*Brought);
      Brought->clear();
      return false;
    }
    Brought->push_back(Handle);
  }
  return true;
}

static HMODULE programHandle() {
  static void *Program = ::dlopen(nullptr, RTLD_NOW);
  return static_cast<HMODULE>(Program);
}

} // namespace tavisk::kernel

using namespace tavisk::kernel;

extern "C" {

HMODULE LoadLibrary(LPCSTR FileName) {
  if (!FileName || !*FileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string Path = findLibrary(FileName);
  if (Path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::vector<std::string> Before = loadedHostFiles();
  void *Handle = ::dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!Handle) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  ModuleTable &T = modules();
  {
    std::lock_guard<std::recursive_mutex> Guard(T.Lock);
    LoadedModule &Module = T.Modules[Handle];
    if (Module.References++ > 0)
      return static_cast<HMODULE>(Handle); // dlopen counted it too
    Module.HostPath = Path;
  }
  std::vector<void *> Brought;
  auto refuse = [&] {
    {
      std::lock_guard<std::recursive_mutex> Guard(T.Lock);
      T.Modules.erase(Handle);
    }
    ::dlclose(Handle);
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
  };
  if (!attachBrought(Handle, Before, &Brought))
    return refuse();
  auto *Hook = reinterpret_cast<TAVISK_DLLMAIN>(ownSymbol(Handle, "DllMain"));
  HMODULE Module = static_cast<HMODULE>(Handle);
  if (Hook && !Hook(Module, DLL_PROCESS_ATTACH, nullptr)) {
    Hook(Module, DLL_PROCESS_DETACH, nullptr);
    releaseAllBrought(Brought);
    return refuse();
  }
  {
    std::lock_guard<std::recursive_mutex> Guard(T.Lock);
    T.Modules[Handle].Brought = std::move(Brought);
  }
  return Module;
}

HMODULE LoadLibraryEx(LPCSTR FileName, HANDLE, DWORD) { return LoadLibrary(FileName); }

void TaviskAttachLinkedLibraries(void) {
  static std::once_flag Once;
  std::call_once(Once, [] {
    // The loader lists the program, then each library before the libraries
    // it needs: backwards, dependencies come first.
    std::vector<std::string> Names;
    ::dl_iterate_phdr(collectLoaded, &Names);
    std::atexit(detachLinkedLibraries);
    ModuleTable &T = modules();
    for (auto It = Names.rbegin(); It != Names.rend(); ++It) {
      void *Handle = ::dlopen(It->c_str(), RTLD_NOW | RTLD_NOLOAD);
      if (!Handle)
        continue;
      auto *Hook = reinterpret_cast<TAVISK_DLLMAIN>(ownSymbol(Handle, "DllMain"));
      {
        std::lock_guard<std::recursive_mutex> Guard(T.Lock);
        LoadedModule &Module = T.Modules[Handle];
        // Already attached through LoadLibrary, or no hook: nothing to run.
        if (Module.References++ > 0 || !Hook)
          continue;
        Module.HostPath = *It;
      }
      if (!Hook(static_cast<HMODULE>(Handle), DLL_PROCESS_ATTACH, nullptr)) {
        Hook(static_cast<HMODULE>(Handle), DLL_PROCESS_DETACH, nullptr);
        std::fprintf(stderr, "tavisk: %s refused to load\n", It->c_str());
        std::exit(1);
      }
      linkedAttached().push_back(Handle);
    }
  });
}

BOOL FreeLibrary(HMODULE Module) {
  if (!Module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (Module == programHandle())
    return TRUE;
  ModuleTable &T = modules();
  std::vector<void *> Brought;
  {
    std::lock_guard<std::recursive_mutex> Guard(T.Lock);
    auto It = T.Modules.find(Module);
    if (It == T.Modules.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (--It->second.References > 0) {
      ::dlclose(Module);
      return TRUE;
    }
    Brought = std::move(It->second.Brought);
    T.Modules.erase(It);
  }
  if (auto *Hook = reinterpret_cast<TAVISK_DLLMAIN>(ownSymbol(Module, "DllMain")))
    Hook(Module, DLL_PROCESS_DETACH, nullptr);
  releaseAllBrought(Brought);
  ::dlclose(Module);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE Module, LPCSTR ProcName) {
  // Names below 64K are ordinals, which our libraries do not have.
  if (!Module || reinterpret_cast<uintptr_t>(ProcName) < 0x10000) {
    SetLastError(!Module ? ERROR_INVALID_HANDLE : ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (void *Symbol = ::dlsym(Module, ProcName))
    return reinterpret_cast<FARPROC>(Symbol);
  // Decorated names of the platform's standard calling convention:
  // "_Name@12" (and "Name@12") name the export Name.
  std::string Name = ProcName;
  size_t At = Name.rfind('@');
  if (At != std::string::npos && At + 1 < Name.size() &&
      Name.find_first_not_of("0123456789", At + 1) == std::string::npos) {
    Name.erase(At);
    if (!Name.empty() && Name[0] == '_')
      Name.erase(0, 1);
    if (!Name.empty())
      if (void *Symbol = ::dlsym(Module, Name.c_str()))
        return reinterpret_cast<FARPROC>(Symbol);
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

HMODULE GetModuleHandle(LPCSTR ModuleName) {
  if (!ModuleName)
    return programHandle();
  std::string Path = findLibrary(ModuleName);
  void *Handle = Path.empty() ? nullptr : ::dlopen(Path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!Handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // RTLD_NOLOAD counted a reference; GetModuleHandle takes none.
  ::dlclose(Handle);
  return static_cast<HMODULE>(Handle);
}

DWORD GetModuleFileName(HMODULE Module, LPSTR FileName, DWORD Size) {
  std::string Host;
  if (!Module || Module == programHandle()) {
    Host = hostProgramPath();
  } else {
    ModuleTable &T = modules();
    std::lock_guard<std::recursive_mutex> Guard(T.Lock);
    auto It = T.Modules.find(Module);
    Host = It != T.Modules.end() ? It->second.HostPath : hostPathOfHandle(Module);
  }
  char Real[PATH_MAX];
  if (::realpath(Host.c_str(), Real))
    Host = Real;
  std::string Suite = suitePathFromHostPath(Host);
  if (Suite.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  if (!FileName || Size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (Suite.size() >= Size) {
    std::memcpy(FileName, Suite.data(), Size - 1);
    FileName[Size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return Size;
  }
  std::memcpy(FileName, Suite.c_str(), Suite.size() + 1);
  return static_cast<DWORD>(Suite.size());
}
}
