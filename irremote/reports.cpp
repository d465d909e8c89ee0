/*
 * Builds the receiver's six-byte output reports and decodes its key reports, keeping no state and
 * touching no device. A category is split over two bytes, low five bits first: bytes 4 and 5 going
 * out, bytes 3 and 4 coming in.
 */
#include "irremote/reports.h"

namespace irremote {
namespace {

constexpr uint8_t KindVideo = 0x95;
constexpr uint8_t KindVideoSecond = 0xAE;
constexpr uint8_t KindPc = 0xAC;

ReceiverReport report(uint8_t Command, uint8_t Slot, uint8_t Kind, uint16_t Category) {
  return {1, Command, Slot, Kind, static_cast<uint8_t>(Category & 0x1F),
          static_cast<uint8_t>(Category >> 5)};
}

} // namespace

// Example: 1,0,95,1a,b2,0 in hex is key 0x15, released, with category 0x1A | 0xB2 << 5 = 5722.
std::optional<KeyReport> decodeKeyReport(const uint8_t *Report, size_t Length) {
  if (Length < 6 || Report[0] != 1 || Report[1] != 0 || Report[5] != 0)
    return std::nullopt;
  // Byte 3 is taken whole, as the receiver sends it.
  return KeyReport{static_cast<uint16_t>(Report[2] & 0x7F),
                   static_cast<uint16_t>(Report[3] | (Report[4] << 5)),
                   (Report[2] & 0x80) != 0};
}

ReceiverReport allowTransferReport() { return {1, 3, 0, 0, 0, 0}; }
ReceiverReport refuseTransferReport() { return {1, 1, 0, 0, 0, 0}; }
ReceiverReport receiverQueryReport() { return {1, 3, 0, 0, 0, 0}; }

std::array<ReceiverReport, 2> videoCategoryReports(int Input, uint16_t Category,
                                                   bool HasPcCategory) {
  // With a PC category the inputs move up one slot, since pcCategoryReports writes slot 1: input 1
  // then uses slots 2 and 4 instead of 1 and 4.
  const auto Slot = static_cast<uint8_t>(HasPcCategory ? Input + 1 : Input);
  const auto Second = static_cast<uint8_t>(Input + 3);
  if (Category == 0)
    return {report(3, Slot, 0, 0), report(3, Second, 0, 0)};
  return {report(3, Slot, KindVideo, Category), report(3, Second, KindVideoSecond, Category)};
}

std::optional<uint16_t> pcCategoryCode(int Id) {
  static const uint16_t Codes[] = {5722, 1658, 1914};
  if (Id < 0 || Id > 2)
    return std::nullopt;
  return Codes[Id];
}

std::array<ReceiverReport, 2> pcCategoryReports(uint16_t Category) {
  return {report(7, 1, KindPc, Category), report(3, 1, KindPc, Category)};
}

} // namespace irremote
