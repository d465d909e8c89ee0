// Loadable modules: the suite's libraries are host shared libraries. A name
// "X.dll" (or "X", or another extension) is looked for as "X.so", without
// regard to case, in the running program's folder, the current directory,
// then the host folders listed in TAVISK_LIBRARY_PATH (colon-separated) and
// PATH. A full suite path ("C:\Suite\X.dll") names the file directly.
//
// Load and unload hooks: a library that exports
//   BOOL DllMain(HINSTANCE Instance, DWORD Reason, LPVOID Reserved)
// (extern "C") is called with DLL_PROCESS_ATTACH when first loaded and with
// DLL_PROCESS_DETACH when its last reference is freed. Returning FALSE from
// the attach call refuses the load: the library is called with
// DLL_PROCESS_DETACH, unloaded, and LoadLibrary fails with
// ERROR_DLL_INIT_FAILED.
#pragma once

#include "platform/kernel/types.h"

#define DLL_PROCESS_DETACH 0u
#define DLL_PROCESS_ATTACH 1u
#define DLL_THREAD_ATTACH 2u
#define DLL_THREAD_DETACH 3u

// LoadLibraryEx flags. A library's own dependencies are found through the
// folder it was built into, so the altered search path changes nothing.
#define DONT_RESOLVE_DLL_REFERENCES 0x00000001u
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u

typedef BOOL(WINAPI *TAVISK_DLLMAIN)(HINSTANCE Instance, DWORD Reason, LPVOID Reserved);

extern "C" {

TAVISK_PLATFORM_API HMODULE LoadLibrary(LPCSTR FileName);
// Flags are accepted and ignored.
TAVISK_PLATFORM_API HMODULE LoadLibraryEx(LPCSTR FileName, HANDLE Reserved, DWORD Flags);
TAVISK_PLATFORM_API BOOL FreeLibrary(HMODULE Module);
// Plain names, and decorated ones: "_Name@12" and "Name@12" find Name.
TAVISK_PLATFORM_API FARPROC GetProcAddress(HMODULE Module, LPCSTR ProcName);
// NULL: the running program. Otherwise a library already loaded, named as
// for LoadLibrary.
TAVISK_PLATFORM_API HMODULE GetModuleHandle(LPCSTR ModuleName);
// The suite path of the module's host file (through the drive that holds it,
// Z: for the whole host), with the host's name ("X.so", a program without
// ".exe"). A buffer too small receives the path cut to Size - 1 characters;
// the call then returns Size with ERROR_INSUFFICIENT_BUFFER.
TAVISK_PLATFORM_API DWORD GetModuleFileName(HMODULE Module, LPSTR FileName, DWORD Size);

// Not a platform call: the program entry calls it first thing. Runs the
// attach hooks of the libraries the program was linked with (they are loaded
// before main, when no hook can run yet), dependencies first, once per
// process; their detach hooks run at exit, in reverse order. A library that
// refuses ends the process with exit code 1 after naming it on standard
// error. LoadLibrary of such a library later does not attach it again.
TAVISK_PLATFORM_API void TaviskAttachLinkedLibraries(void);
}

#define LoadLibraryA LoadLibrary
#define LoadLibraryExA LoadLibraryEx
#define GetModuleHandleA GetModuleHandle
#define GetModuleFileNameA GetModuleFileName
