// Access tokens and privileges. The machine root is one user's and nothing is
// enforced (security.h), so a process's token is a handle that closes like
// any other, every privilege has a name, and enabling one succeeds and
// changes nothing.
#pragma once

#include "platform/kernel/types.h"

#define TOKEN_ADJUST_PRIVILEGES 0x0020u
#define TOKEN_QUERY 0x0008u

#define SE_PRIVILEGE_ENABLED 0x00000002u
#define SE_SHUTDOWN_NAME "SeShutdownPrivilege"

#ifndef ERROR_NO_SUCH_PRIVILEGE
#define ERROR_NO_SUCH_PRIVILEGE 1313L
#endif

typedef struct _LUID {
  DWORD LowPart;
  LONG HighPart;
} LUID, *PLUID;

typedef struct _LUID_AND_ATTRIBUTES {
  LUID Luid;
  DWORD Attributes;
} LUID_AND_ATTRIBUTES;

typedef struct _TOKEN_PRIVILEGES {
  DWORD PrivilegeCount;
  LUID_AND_ATTRIBUTES Privileges[1];
} TOKEN_PRIVILEGES, *PTOKEN_PRIVILEGES;

extern "C" {

TAVISK_PLATFORM_API BOOL OpenProcessToken(HANDLE Process, DWORD Access, PHANDLE Token);
// Known privilege names ("Se...Privilege") get a stable LUID; others fail
// with ERROR_NO_SUCH_PRIVILEGE.
TAVISK_PLATFORM_API BOOL LookupPrivilegeValue(LPCSTR System, LPCSTR Name, PLUID Luid);
// Succeeds and leaves last error 0 (ERROR_SUCCESS), as callers test it.
TAVISK_PLATFORM_API BOOL AdjustTokenPrivileges(HANDLE Token, BOOL DisableAll, PTOKEN_PRIVILEGES NewState,
                                               DWORD BufferLength, PTOKEN_PRIVILEGES PreviousState,
                                               PDWORD ReturnLength);

} // extern "C"

#define LookupPrivilegeValueA LookupPrivilegeValue
