/*
 * Browses for servers and hands the names out as a doubly linked list that the process owns, not
 * the caller. A successful browse rewrites the one shared chain under its lock, so pointers from
 * an earlier call go stale.
 */
#include "vaultdb/network/net_commands.h"
#include "vaultdb/vaultdb.h"

#include "vaultdb/core/kavo_sync.h"

#include <vector>

// The chain handed out by KavoBrowseServer, rebuilt at each browse.
namespace {
struct BrowseChain {
  CKavoCriticalSection Lock;
  std::vector<std::string> Names;
  std::vector<KavoServerNameNode> Nodes;
  KavoServerNameList List{};
};
} // namespace

static BrowseChain &browseChain() {
  static BrowseChain *Chain = new BrowseChain; // lives as long as the process
  return *Chain;
}

DWORD KavoBrowseServer(HWND, KavoServerNameList **List) {
  if (!List)
    return 0x20000914;
  const std::vector<std::string> *Names = nullptr;
  if (DWORD R = NetBrowse(&Names))
    return R;
  BrowseChain &C = browseChain();
  CKavoCriticalSectionLock Lock(&C.Lock);
  C.Names = *Names;
  C.Nodes.assign(C.Names.size(), KavoServerNameNode{});
  // Nodes borrow their text from Names, so both vectors have their final size before linking
  // starts. With two names, node 0 gets no Prev and node 1 no Next.
  for (size_t I = 0; I < C.Nodes.size(); ++I) {
    C.Nodes[I].Name = C.Names[I].c_str();
    C.Nodes[I].Prev = I ? &C.Nodes[I - 1] : nullptr;
    C.Nodes[I].Next = I + 1 < C.Nodes.size() ? &C.Nodes[I + 1] : nullptr;
  }
  C.List.Head = C.Nodes.empty() ? nullptr : &C.Nodes.front();
  C.List.Tail = C.Nodes.empty() ? nullptr : &C.Nodes.back();
  C.List.Count = uint32_t(C.Nodes.size());
  *List = &C.List;
  return 0;
}
