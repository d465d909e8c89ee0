// The ".SCX" file of a capsule copied from a server: a 324-byte summary of
// the capsule header at the start of its index file. A Long Play capsule
// (MPEG-1) gets the fixed picture and rate values of that quality.
#pragma once

#include <cstdint>
#include <string>

namespace roamview {

constexpr size_t CapsuleHeaderSize = 328;
constexpr size_t CapsuleSummarySize = 324;

// Header must hold CapsuleHeaderSize bytes.
std::string FormatCapsuleSummary(const uint8_t *Header, uint32_t Quality);
// Written beside Path and renamed over it; true when written.
bool WriteCapsuleSummary(const std::string &Path, const uint8_t *Header, uint32_t Quality);

} // namespace roamview
