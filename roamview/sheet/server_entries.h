// The server capsule page's reading of the server's lists: capsule entries
// ("<id> <cabinet> <mark> N=<name>") that count for the server's function
// mask, cabinet entries ("<id> N=<name>"), and the local name a server
// capsule goes by on this computer ("<temporary folder><host> (<id>)"),
// under which the player keeps its resume position.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roamview::sheet {

struct CapsuleEntry {
  int32_t Id = 0;
  int32_t Cabinet = 0;
  char Mark = 0; // 'N' a finished capsule, '*' one being recorded
  std::string Name;
};

struct CabinetEntry {
  int32_t Id = 0;
  std::string Name;
};

// Names are cut at 512 bytes; an entry missing a part is no entry.
std::optional<CapsuleEntry> parseCapsuleEntry(std::string_view Text);
std::optional<CabinetEntry> parseCabinetEntry(std::string_view Text);
// Finished capsules count when the server offers playback (mask bit 0x01),
// capsules being recorded when it offers playing them while they grow (0x02).
bool capsuleCounts(const CapsuleEntry &Entry, uint32_t FunctionMask);
// The counting capsules of a cabinet, in list order.
std::vector<CapsuleEntry> capsulesOfCabinet(const std::vector<std::string> &CapsuleList, int32_t Cabinet,
                                            uint32_t FunctionMask);

// The host as a part of a file name: every character that could end a
// folder, name a drive or is not allowed in a name becomes '_', so a
// server's name cannot place or delete a file outside the folder it is put in.
std::string hostForFileName(std::string_view Host);
// "%s%s (%d)": TempFolder (with its trailing backslash), the host, the id.
std::string capsuleLocalName(const std::string &TempFolder, std::string_view Host, int32_t Id);

// The capsule to select first: the items of the profile text "CapsuleInfo"
// ("<...><...>") in order, the first listed capsule whose local name equals
// an item; 0 (the first) without a match. -1 for an empty list.
int capsuleToSelect(const std::vector<CapsuleEntry> &Listed, const std::string &CapsuleInfo,
                    const std::string &TempFolder, std::string_view Host);

// A growing capsule's length in milliseconds from its movie size and the
// bit rate of its quality: 0 when the quality is unknown (no bit rate), not
// a division by zero.
int64_t growingCapsuleLengthMs(uint64_t MovieBytes, uint32_t BitRate);

} // namespace roamview::sheet
