// The rules a database keeps after the first client's start-up work,
// whatever a kill cut short: every tape of the table reads, has its
// capsule-list entry and a record file that describes it (same name, write
// protection and length), and is listed once in its cabinet; no two tapes
// share a UID; every capsule-list entry in use belongs to a tape; every
// cabinet member is a tape. Each broken rule is a test failure that names
// Where.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vaultdb::test {

// Checks the rules through the current table store; ExtraCabinets are
// cabinets (central IDs) whose members are checked besides those of the
// tapes' cabinets and cabinet 1.
void expectConsistentDatabase(const std::string &Where, const std::vector<uint32_t> &ExtraCabinets = {});

} // namespace vaultdb::test
