// Resources of a module in our own compact form, and LoadString.
//
// A resource library (or any module, the program included) carries its
// string table as one exported C symbol, "tavisk_string_table":
//
//   #include "platform/kernel/resource.h"
//   TAVISK_STRING_TABLE(
//       {IDS_TITLE, "Schedule Manager"},
//       {IDS_ASK_DELETE, "Delete the recording \"%s\"?"});
//
// Ids are 16-bit, each at most once; texts are UTF-8, NUL-terminated, in any
// order. The table is read in place: nothing is copied at load time.
#pragma once

#include "platform/kernel/resource_types.h"
#include "platform/kernel/types.h"

struct TaviskStringResource {
  UINT Id;
  const char *Text;
};

struct TaviskStringTable {
  UINT Count;
  const TaviskStringResource *Entries;
};

#define TAVISK_STRING_TABLE_SYMBOL "tavisk_string_table"

#define TAVISK_STRING_TABLE(...)                                                                 \
  static const TaviskStringResource TaviskStringEntries_[] = {__VA_ARGS__};                      \
  TAVISK_EXPORT const TaviskStringTable tavisk_string_table = {                                  \
      sizeof(TaviskStringEntries_) / sizeof(TaviskStringEntries_[0]), TaviskStringEntries_}

DECLARE_HANDLE(HRSRC);
typedef void *HGLOBAL;
typedef UINT *PUINT;

extern "C" {

// The typed resources of a module (nullptr: the program), from the directory
// its resource script wrote. Names and types are numbers (MAKEINTRESOURCE) or
// "#123". Errors: no directory 1812, no resource of the type 1813, no such id
// 1814. LoadResource and LockResource give the data in place; nothing needs
// freeing.
TAVISK_PLATFORM_API HRSRC FindResource(HMODULE Module, LPCSTR Name, LPCSTR Type);
TAVISK_PLATFORM_API HRSRC FindResourceEx(HMODULE Module, LPCSTR Type, LPCSTR Name, WORD Language);
TAVISK_PLATFORM_API HGLOBAL LoadResource(HMODULE Module, HRSRC Resource);
TAVISK_PLATFORM_API LPVOID LockResource(HGLOBAL Data);
TAVISK_PLATFORM_API DWORD SizeofResource(HMODULE Module, HRSRC Resource);
TAVISK_PLATFORM_API BOOL FreeResource(HGLOBAL Data);

// Calls Proc with every id of a type in the module (as MAKEINTRESOURCE), in
// order, until it returns FALSE. FALSE when the module has none of the type.
typedef BOOL(CALLBACK *ENUMRESNAMEPROC)(HMODULE Module, LPCSTR Type, LPSTR Name, LONG_PTR Param);
TAVISK_PLATFORM_API BOOL EnumResourceNames(HMODULE Module, LPCSTR Type, ENUMRESNAMEPROC Proc,
                                           LONG_PTR Param);

// Copies string Id of the module into Buffer (BufferMax bytes, the NUL
// included) and returns the bytes copied without the NUL. A longer string is
// cut at BufferMax - 1 bytes, never inside a UTF-8 character. BufferMax 0:
// Buffer receives a read-only pointer to the string itself (a const char *)
// and the call returns its length. A missing string (or an empty one) returns
// 0, with an empty Buffer and ERROR_RESOURCE_NAME_NOT_FOUND when missing.
TAVISK_PLATFORM_API int LoadString(HINSTANCE Instance, UINT Id, LPSTR Buffer, int BufferMax);
}

#define LoadStringA LoadString
#define FindResourceA FindResource
#define FindResourceExA FindResourceEx
#define EnumResourceNamesA EnumResourceNames

namespace tavisk::kernel {
// The directory entry of a module's resource, or nullptr with the last error
// set as FindResource sets it.
TAVISK_PLATFORM_API const TaviskResource *findResource(HMODULE Module, LPCSTR Type, LPCSTR Name);
} // namespace tavisk::kernel
