/*
 * Finds strings and typed resources in tables that a module exports as data symbols, and reads
 * them in place. Each lookup goes through ownTable, which checks the handle before it asks the
 * loader for the symbol. FindResource returns the address of a directory entry as an HRSRC;
 * LoadResource and SizeofResource cast it back, so their argument must come from FindResource or
 * FindResourceEx and the module must stay loaded while the handle or its data is in use. Failed
 * lookups set the last error, which tells a missing table from a missing entry.
 */
#include "platform/kernel/resource.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/modules.h"
#include "platform/kernel/utf8.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <dlfcn.h>
#include <link.h>

// A table the module itself exports (not one of a library it uses, which
// dlsym would also search).
// Whether Instance is the handle of a module loaded in this process (the
// program's included): anything else would make dlsym read a wild pointer.
static bool loadedModule(HINSTANCE Instance) {
  if (!Instance)
    return false;
  if (Instance == GetModuleHandle(nullptr))
    return true;
  // With glibc a dlopen handle is the address of the module's link_map, so comparing addresses
  // along the loader's list is enough. Instance itself is not read through, which is why a wild
  // value can be passed in.
  for (const struct link_map *M = _r_debug.r_map; M; M = M->l_next)
    if (reinterpret_cast<const void *>(M) == static_cast<const void *>(Instance))
      return true;
  return false;
}

static const void *ownTable(HINSTANCE Instance, const char *Name) {
  if (!loadedModule(Instance))
    return nullptr;
  void *Symbol = ::dlsym(Instance, Name);
  if (!Symbol)
    return nullptr;
  struct link_map *Map = nullptr;
  Dl_info Info{};
  // dladdr gives the base of the object that really holds the symbol; a base other than the
  // module's own means dlsym found it in a dependency. A program linked at a fixed address has
  // l_addr 0 while its base is not 0, so the comparison is skipped for it.
  if (::dlinfo(Instance, RTLD_DI_LINKMAP, &Map) == 0 && Map && ::dladdr(Symbol, &Info) &&
      Map->l_addr != 0 && reinterpret_cast<uintptr_t>(Info.dli_fbase) != Map->l_addr)
    return nullptr;
  return Symbol;
}

static const TaviskStringTable *stringTableOf(HINSTANCE Instance) {
  return static_cast<const TaviskStringTable *>(ownTable(Instance, TAVISK_STRING_TABLE_SYMBOL));
}

// A resource name or type as a number: MAKEINTRESOURCE(n) or "#n".
static std::optional<WORD> resourceNumber(LPCSTR Name) {
  // Must come before Name[0] is read: a numeric name is not an address.
  if (IS_INTRESOURCE(Name))
    return static_cast<WORD>(reinterpret_cast<ULONG_PTR>(Name));
  if (Name[0] != '#')
    return std::nullopt;
  unsigned Value = 0;
  const char *End = Name + std::strlen(Name);
  auto [Stop, Error] = std::from_chars(Name + 1, End, Value);
  // The whole text must be digits: "#241" gives 241, while "#24x", "#", "#0" and "#65536" give
  // nothing. Without the upper bound the cast would wrap, and "#65537" would find resource 1.
  if (Error != std::errc() || Stop != End || Value == 0 || Value > 0xFFFF)
    return std::nullopt;
  return static_cast<WORD>(Value);
}

namespace tavisk::kernel {

const TaviskResource *findResource(HMODULE Module, LPCSTR Type, LPCSTR Name) {
  // MAKEINTRESOURCE(0) is a null pointer too, so number 0 ends here as well.
  if (!Type || !Name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!Module)
    Module = GetModuleHandle(nullptr);
  const auto *Directory =
      static_cast<const TaviskResourceDirectory *>(ownTable(Module, TAVISK_RESOURCES_SYMBOL));
  if (!Directory || Directory->Count == 0) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  const TaviskResource *Begin = Directory->Entries, *End = Begin + Directory->Count;
  std::optional<WORD> TypeNumber = resourceNumber(Type);
  // Resources have numbers only: a type or name by text is never found.
  const TaviskResource *First = End, *Last = End;
  if (TypeNumber) {
    // The table is sorted by type: the run of the type asked for.
    First = std::partition_point(Begin, End, [&](const TaviskResource &R) { return R.Type < *TypeNumber; });
    // Searching from First is what makes this valid: from there on, the equal types come first.
    // For types 3, 3, 5, 5, 6 and a wanted 5, First is index 2 and Last index 4.
    Last = std::partition_point(First, End, [&](const TaviskResource &R) { return R.Type == *TypeNumber; });
  }
  if (First == Last) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  std::optional<WORD> Id = resourceNumber(Name);
  // Last stands for "not found", both for an id absent from the run and for a name that is no
  // number.
  const TaviskResource *Found =
      Id ? std::find_if(First, Last, [&](const TaviskResource &R) { return R.Id == *Id; }) : Last;
  if (Found == Last) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return Found;
}

} // namespace tavisk::kernel

static const char *findString(const TaviskStringTable &Table, UINT Id) {
  // A linear scan, because string entries may be in any order.
  for (UINT I = 0; I < Table.Count; ++I)
    if (Table.Entries[I].Id == Id)
      return Table.Entries[I].Text;
  return nullptr;
}

extern "C" int LoadString(HINSTANCE Instance, UINT Id, LPSTR Buffer, int BufferMax) {
  if (!Buffer || BufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!Instance)
    Instance = GetModuleHandle(nullptr);
  const TaviskStringTable *Table = stringTableOf(Instance);
  // Only the low 16 bits count: id 65541 looks up string 5.
  const char *Text = Table ? findString(*Table, Id & 0xFFFF) : nullptr;
  if (!Text) {
    // With BufferMax 0 a missing string leaves Buffer untouched, so the caller must check for a
    // return of 0 before using the pointer.
    if (BufferMax > 0)
      Buffer[0] = 0;
    SetLastError(Table ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  size_t Length = std::strlen(Text);
  if (BufferMax == 0) {
    // Here Buffer is really the address of a const char * and must have room for a pointer,
    // although BufferMax says 0.
    std::memcpy(Buffer, &Text, sizeof Text);
    return static_cast<int>(Length);
  }
  // One byte is kept for the NUL. "aé" takes 3 bytes, so with BufferMax 3 the limit is 2 and only
  // "a" fits whole.
  size_t Copied = tavisk::kernel::utf8PrefixLength(std::string_view(Text, Length),
                                                  static_cast<size_t>(BufferMax) - 1);
  std::memcpy(Buffer, Text, Copied);
  Buffer[Copied] = 0;
  return static_cast<int>(Copied);
}

extern "C" {

// Name comes before Type here, but after it in FindResourceEx and findResource; both are LPCSTR,
// so a mix-up compiles.
HRSRC FindResource(HMODULE Module, LPCSTR Name, LPCSTR Type) {
  return reinterpret_cast<HRSRC>(
      const_cast<TaviskResource *>(tavisk::kernel::findResource(Module, Type, Name)));
}

// The language is ignored: a directory entry has none.
HRSRC FindResourceEx(HMODULE Module, LPCSTR Type, LPCSTR Name, WORD) {
  return FindResource(Module, Name, Type);
}

HGLOBAL LoadResource(HMODULE, HRSRC Resource) {
  if (!Resource) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The const is dropped only to fit HGLOBAL; callers must not write through the result.
  return const_cast<void *>(reinterpret_cast<const TaviskResource *>(Resource)->Data);
}

LPVOID LockResource(HGLOBAL Data) { return Data; }

DWORD SizeofResource(HMODULE, HRSRC Resource) {
  if (!Resource) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return reinterpret_cast<const TaviskResource *>(Resource)->Size;
}

BOOL FreeResource(HGLOBAL) { return FALSE; }

BOOL EnumResourceNames(HMODULE Module, LPCSTR Type, ENUMRESNAMEPROC Proc, LONG_PTR Param) {
  // Unlike findResource, this takes no "#n" text for the type.
  if (!Proc || !Type || !IS_INTRESOURCE(Type)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  if (!Module)
    Module = GetModuleHandle(nullptr);
  const auto *Directory =
      static_cast<const TaviskResourceDirectory *>(ownTable(Module, TAVISK_RESOURCES_SYMBOL));
  if (!Directory) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return FALSE;
  }
  const WORD Wanted = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(Type));
  bool Any = false;
  for (UINT I = 0; I < Directory->Count; ++I) {
    const TaviskResource &R = Directory->Entries[I];
    if (R.Type != Wanted)
      continue;
    Any = true;
    // Stopping early still returns TRUE, since an entry was found.
    if (!Proc(Module, Type, MAKEINTRESOURCE(R.Id), Param))
      return TRUE;
  }
  // An empty directory ends here with the type error, where findResource reports the missing-data
  // one.
  if (!Any)
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return Any;
}
}
