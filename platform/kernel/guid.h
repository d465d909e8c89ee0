// GUIDs: making them, and their two text forms.
//   braced, upper-case (StringFromGUID2):  {6B29FC40-CA47-1067-B31D-00DD010662DA}
//   unbraced, lower-case (UuidToString):   6b29fc40-ca47-1067-b31d-00dd010662da
// Both parsers accept either case.
#pragma once

#include "platform/kernel/types.h"

// Result codes live with the COM family; the kernel uses a few of them.
#include "platform/com/result.h"
#define RPC_S_OK 0L
#define RPC_S_INVALID_STRING_UUID 1705L
#define RPC_S_OUT_OF_MEMORY 14L

typedef unsigned char *RPC_CSTR;
typedef long RPC_STATUS;
typedef char *LPOLESTR;
typedef const char *LPCOLESTR;
typedef CLSID *LPCLSID;
typedef GUID *LPGUID;

extern "C" {

// A random (version 4) GUID from the host's random source.
TAVISK_PLATFORM_API HRESULT CoCreateGuid(GUID *Guid);
TAVISK_PLATFORM_API RPC_STATUS UuidCreate(UUID *Uuid);

// Writes the braced form and its NUL (39 characters); returns 39, or 0 when
// Max is smaller.
TAVISK_PLATFORM_API int StringFromGUID2(REFGUID Guid, LPOLESTR Text, int Max);
// The braced form only; CO_E_CLASSSTRING for anything else.
TAVISK_PLATFORM_API HRESULT CLSIDFromString(LPCOLESTR Text, LPCLSID Clsid);
TAVISK_PLATFORM_API HRESULT IIDFromString(LPCOLESTR Text, IID *Iid);

// A new string in the unbraced form, freed with RpcStringFree.
TAVISK_PLATFORM_API RPC_STATUS UuidToString(const UUID *Uuid, RPC_CSTR *Text);
// The unbraced form; NULL gives the nil UUID.
TAVISK_PLATFORM_API RPC_STATUS UuidFromString(RPC_CSTR Text, UUID *Uuid);
TAVISK_PLATFORM_API RPC_STATUS RpcStringFree(RPC_CSTR *Text);
}

inline bool operator==(const GUID &A, const GUID &B) {
  if (A.Data1 != B.Data1 || A.Data2 != B.Data2 || A.Data3 != B.Data3)
    return false;
  for (int I = 0; I < 8; ++I)
    if (A.Data4[I] != B.Data4[I])
      return false;
  return true;
}
inline bool operator!=(const GUID &A, const GUID &B) { return !(A == B); }
inline BOOL IsEqualGUID(REFGUID A, REFGUID B) { return A == B; }
inline BOOL IsEqualIID(REFIID A, REFIID B) { return A == B; }
inline BOOL IsEqualCLSID(REFCLSID A, REFCLSID B) { return A == B; }

#define UuidToStringA UuidToString
#define UuidFromStringA UuidFromString
#define RpcStringFreeA RpcStringFree
