// The receiver's reports: the 6-byte input report of a key, and the 6-byte
// output reports that set its device categories and its data transfer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace irremote {

struct KeyReport {
  uint16_t key;      // 0-127
  uint16_t category; // 13 bits
  bool released;
};

// A key report, or none for any other report (wrong report ID, byte 1 or
// byte 5 not 0, fewer than 6 bytes).
std::optional<KeyReport> decodeKeyReport(const uint8_t *Report, size_t Length);

using ReceiverReport = std::array<uint8_t, 6>;

ReceiverReport allowTransferReport();
ReceiverReport refuseTransferReport();
ReceiverReport receiverQueryReport();
// The two reports that give video input Input (1 or 2) the category Category
// (0: the input is disabled).
std::array<ReceiverReport, 2> videoCategoryReports(int Input, uint16_t Category,
                                                   bool HasPcCategory);
// The PC categories by "PCCategoryCodeID".
std::optional<uint16_t> pcCategoryCode(int Id);
std::array<ReceiverReport, 2> pcCategoryReports(uint16_t Category);

} // namespace irremote
