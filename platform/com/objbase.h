// Starting COM on a thread, creating objects, class objects registered in the
// process, task memory, ProgIDs. There are no apartments and no marshalling:
// every thread may call every interface pointer directly; the concurrency
// model a thread asks for is accepted and not enforced.
#pragma once

#include "platform/com/unknown.h"

typedef DWORD CLSCTX;
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#define COINIT_SPEED_OVER_MEMORY 0x8

#define REGCLS_SINGLEUSE 0
#define REGCLS_MULTIPLEUSE 1
#define REGCLS_MULTI_SEPARATE 2
#define REGCLS_SUSPENDED 4

extern "C" {

// Counted per thread: the first call on a thread gives S_OK, later ones
// S_FALSE; each successful call wants one CoUninitialize.
TAVISK_PLATFORM_API HRESULT CoInitialize(LPVOID Reserved);
TAVISK_PLATFORM_API HRESULT CoInitializeEx(LPVOID Reserved, DWORD CoInit);
TAVISK_PLATFORM_API void CoUninitialize(void);
TAVISK_PLATFORM_API HRESULT OleInitialize(LPVOID Reserved);
TAVISK_PLATFORM_API void OleUninitialize(void);
// Puts an object into its running state. Every object of this layer is in
// process, and an in-process object runs from its creation: S_OK for any
// object, E_INVALIDARG for none.
TAVISK_PLATFORM_API HRESULT OleRun(LPUNKNOWN Unknown);

// Both need an initialised thread (CO_E_NOTINITIALIZED) and a context that
// allows an in-process server or handler (else REGDB_E_CLASSNOTREG). Classes
// registered in the process come first; then HKEY_CLASSES_ROOT
// "CLSID\{clsid}\InprocServer32", whose default value is the server module's
// suite path, loaded once per process.
TAVISK_PLATFORM_API HRESULT CoCreateInstance(REFCLSID Clsid, LPUNKNOWN Outer, DWORD ClsContext, REFIID Iid,
                                             LPVOID *Object);
TAVISK_PLATFORM_API HRESULT CoGetClassObject(REFCLSID Clsid, DWORD ClsContext, LPVOID ServerInfo, REFIID Iid,
                                             LPVOID *Object);
TAVISK_PLATFORM_API HRESULT CoRegisterClassObject(REFCLSID Clsid, LPUNKNOWN Object, DWORD ClsContext, DWORD Flags,
                                                  LPDWORD Cookie);
TAVISK_PLATFORM_API HRESULT CoRevokeClassObject(DWORD Cookie);
// Unloads every module loaded for a class whose DllCanUnloadNow says S_OK.
TAVISK_PLATFORM_API void CoFreeUnusedLibraries(void);
TAVISK_PLATFORM_API void CoFreeUnusedLibrariesEx(DWORD UnloadDelay, DWORD Reserved);

TAVISK_PLATFORM_API LPVOID CoTaskMemAlloc(SIZE_T Size);
TAVISK_PLATFORM_API LPVOID CoTaskMemRealloc(LPVOID Block, SIZE_T Size);
TAVISK_PLATFORM_API void CoTaskMemFree(LPVOID Block);

// Braced text forms in task memory.
TAVISK_PLATFORM_API HRESULT StringFromCLSID(REFCLSID Clsid, LPOLESTR *Text);
TAVISK_PLATFORM_API HRESULT StringFromIID(REFIID Iid, LPOLESTR *Text);

// HKEY_CLASSES_ROOT "ProgID\CLSID"; a version-independent ProgID without its
// own CLSID key follows its "CurVer". Unknown: CO_E_CLASSSTRING.
TAVISK_PLATFORM_API HRESULT CLSIDFromProgID(LPCOLESTR ProgId, LPCLSID Clsid);
// HKEY_CLASSES_ROOT "CLSID\{clsid}\ProgID", in task memory.
TAVISK_PLATFORM_API HRESULT ProgIDFromCLSID(REFCLSID Clsid, LPOLESTR *ProgId);
}
