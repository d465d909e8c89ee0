// The address lists "AllowAddress" and "DenyAddress": dotted IPv4 texts
// separated by ";". Items are compared as exact texts with the peer's dotted
// form, so an item with a blank or a leading zero never matches.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvserver {

// The items in order; empty items between separators disappear.
std::vector<std::string> splitAddressList(std::string_view Value);

// Refused when the deny list holds the peer, or the allow list is not empty
// and does not hold it (the deny list is tested first).
bool admittedBy(const std::vector<std::string> &Allow, const std::vector<std::string> &Deny,
                const std::string &DottedPeer);

} // namespace tvserver
