/*
 * Splits a ";"-separated address list into its items and decides from an allow and a deny list
 * whether a peer is admitted.
 */
#include "tvserver/app/address_list.h"

#include <algorithm>

namespace tvserver {

std::vector<std::string> splitAddressList(std::string_view Value) {
  std::vector<std::string> Items;
  while (!Value.empty()) {
    size_t End = Value.find(';');
    std::string_view Item = Value.substr(0, End);
    if (!Item.empty())
      Items.emplace_back(Item);
    if (End == std::string_view::npos)
      break;
    // Drops the item with its separator, so "a;;b;" yields a and b, and the closing ";" leaves
    // nothing and ends the loop.
    Value.remove_prefix(End + 1);
  }
  return Items;
}

static bool holds(const std::vector<std::string> &List, const std::string &Item) {
  return std::find(List.begin(), List.end(), Item) != List.end();
}

bool admittedBy(const std::vector<std::string> &Allow, const std::vector<std::string> &Deny,
                const std::string &DottedPeer) {
  if (holds(Deny, DottedPeer))
    return false;
  return Allow.empty() || holds(Allow, DottedPeer);
}

} // namespace tvserver
