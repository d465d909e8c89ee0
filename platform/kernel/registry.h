// The registry: keys and typed values under HKEY_LOCAL_MACHINE,
// HKEY_CURRENT_USER, HKEY_CLASSES_ROOT and HKEY_USERS, kept in the machine
// root's registry.sqlite and shared by every process of the root. The calls
// return their error code (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ...); they do
// not set the last error.
#pragma once

#include "platform/kernel/types.h"

// A plain DWORD, so the compiler cannot tell an access mask from any other DWORD argument beside
// it.
typedef DWORD REGSAM;
typedef LONG LSTATUS;

// The predefined keys: 32-bit values with the top bit set, sign-extended to
// pointer size as on the original platform.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
// The cast to LONG makes the value negative before it is widened, so on a 64-bit build this key is
// 0xFFFFFFFF80000001, not 0x0000000080000001. A handle built without that cast would not compare
// equal to it.
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))

// Value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
// The same number as REG_DWORD, so a switch over value types can name only one of the two;
// REG_QWORD and its little-endian twin share 11 likewise.
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_QWORD 11
#define REG_QWORD_LITTLE_ENDIAN 11

// Access rights of key handles.
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
// 0x20019 is KEY_QUERY_VALUE (0x1), KEY_ENUMERATE_SUB_KEYS (0x8) and KEY_NOTIFY (0x10) on top of
// 0x20000. KEY_WRITE has that high bit too, so test for write access with KEY_SET_VALUE or
// KEY_CREATE_SUB_KEY, not with "mask & KEY_WRITE".
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_EXECUTE 0x20019
// The low part 0x3F covers the six rights from KEY_QUERY_VALUE to KEY_CREATE_LINK; the two WOW64
// flags lie outside it and must be added by name.
#define KEY_ALL_ACCESS 0xF003F
#ifndef MAXIMUM_ALLOWED
#define MAXIMUM_ALLOWED 0x02000000
#endif

// RegCreateKeyEx options and dispositions.
#define REG_OPTION_NON_VOLATILE 0x0000
#define REG_OPTION_VOLATILE 0x0001
// Both dispositions are non-zero, so a variable set to 0 beforehand shows whether one was stored.
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

#ifndef ERROR_NOACCESS
#define ERROR_NOACCESS 998L
#endif

extern "C" {
// The const applies to the pointer, since the typedef already is one; the signature does not
// promise that the structure stays unchanged.
TAVISK_PLATFORM_API LONG RegCreateKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                                        REGSAM samDesired, const LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                        PHKEY phkResult, LPDWORD lpdwDisposition);
// ulOptions and samDesired are both DWORDs side by side: swapping them compiles without a warning.
TAVISK_PLATFORM_API LONG RegOpenKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                      PHKEY phkResult);
TAVISK_PLATFORM_API LONG RegCloseKey(HKEY hKey);
TAVISK_PLATFORM_API LONG RegFlushKey(HKEY hKey);
TAVISK_PLATFORM_API LONG RegDeleteKey(HKEY hKey, LPCSTR lpSubKey);
TAVISK_PLATFORM_API LONG RegQueryValueEx(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                         LPBYTE lpData, LPDWORD lpcbData);
TAVISK_PLATFORM_API LONG RegSetValueEx(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                                       const BYTE *lpData, DWORD cbData);
TAVISK_PLATFORM_API LONG RegDeleteValue(HKEY hKey, LPCSTR lpValueName);
TAVISK_PLATFORM_API LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                                      LPDWORD lpReserved, LPSTR lpClass, LPDWORD lpcchClass,
                                      PFILETIME lpftLastWriteTime);
TAVISK_PLATFORM_API LONG RegEnumValue(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                                      LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
TAVISK_PLATFORM_API LONG RegQueryInfoKey(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                         LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                         LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                         LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime);
}

// Both spellings reach one exported function. These are macros, so they also rename any other
// identifier spelled this way after the include. RegCloseKey and RegFlushKey take no text and have
// no such alias.
#define RegCreateKeyExA RegCreateKeyEx
#define RegOpenKeyExA RegOpenKeyEx
#define RegDeleteKeyA RegDeleteKey
#define RegQueryValueExA RegQueryValueEx
#define RegSetValueExA RegSetValueEx
#define RegDeleteValueA RegDeleteValue
#define RegEnumKeyExA RegEnumKeyEx
#define RegEnumValueA RegEnumValue
#define RegQueryInfoKeyA RegQueryInfoKey
