#include "platform/kernel/resource.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/modules.h"
#include "platform/kernel/utf8.h"

#include <cstring>
#include <dlfcn.h>
#include <link.h>

// The string table the module itself exports (not one of a library it uses).
static const TaviskStringTable *stringTableOf(HINSTANCE Instance) {
  void *Symbol = ::dlsym(Instance, TAVISK_STRING_TABLE_SYMBOL);
  if (!Symbol)
    return nullptr;
  struct link_map *Map = nullptr;
  Dl_info Info{};
  if (::dlinfo(Instance, RTLD_DI_LINKMAP, &Map) == 0 && Map && ::dladdr(Symbol, &Info) &&
      Map->l_addr != 0 && reinterpret_cast<uintptr_t>(Info.dli_fbase) != Map->l_addr)
    return nullptr;
  return static_cast<const TaviskStringTable *>(Symbol);
}

static const char *findString(const TaviskStringTable &Table, UINT Id) {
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
  const char *Text = Table ? findString(*Table, Id & 0xFFFF) : nullptr;
  if (!Text) {
    if (BufferMax > 0)
      Buffer[0] = 0;
    SetLastError(Table ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  size_t Length = std::strlen(Text);
  if (BufferMax == 0) {
    std::memcpy(Buffer, &Text, sizeof Text);
    return static_cast<int>(Length);
  }
  size_t Copied = tavisk::kernel::utf8PrefixLength(std::string_view(Text, Length),
                                                  static_cast<size_t>(BufferMax) - 1);
  std::memcpy(Buffer, Text, Copied);
  Buffer[Copied] = 0;
  return static_cast<int>(Copied);
}
