#include "platform/shell/internal/item_list.h"

#include "platform/com/objbase.h"

#include <cstring>

namespace tavisk::shell {

// An item: cb, the tag, the path with its NUL. The tag tells our lists from
// any other bytes a caller might pass; the list ends with a zero cb.
static constexpr char Tag[4] = {'T', 'K', 'S', 'P'};
static constexpr size_t Head = sizeof(USHORT) + sizeof Tag;
static constexpr size_t MaxPath = 0xFFFF - Head - 1;

LPITEMIDLIST makeItemList(const std::string &Path) {
  if (Path.size() > MaxPath)
    return nullptr;
  const size_t Item = Head + Path.size() + 1;
  auto *Bytes = static_cast<BYTE *>(CoTaskMemAlloc(Item + sizeof(USHORT)));
  if (!Bytes)
    return nullptr;
  const USHORT Cb = static_cast<USHORT>(Item);
  std::memcpy(Bytes, &Cb, sizeof Cb);
  std::memcpy(Bytes + sizeof Cb, Tag, sizeof Tag);
  std::memcpy(Bytes + Head, Path.c_str(), Path.size() + 1);
  std::memset(Bytes + Item, 0, sizeof(USHORT));
  return reinterpret_cast<LPITEMIDLIST>(Bytes);
}

std::optional<std::string> itemListPath(LPCITEMIDLIST List) {
  if (!List)
    return std::nullopt;
  const auto *Bytes = reinterpret_cast<const BYTE *>(List);
  USHORT Cb = 0;
  std::memcpy(&Cb, Bytes, sizeof Cb);
  if (Cb < Head + 1 || std::memcmp(Bytes + sizeof Cb, Tag, sizeof Tag) != 0)
    return std::nullopt;
  const char *Path = reinterpret_cast<const char *>(Bytes + Head);
  const size_t Length = Cb - Head - 1;
  if (Path[Length] != 0 || std::memchr(Path, 0, Length))
    return std::nullopt;
  return std::string(Path, Length);
}

} // namespace tavisk::shell
