// A walk over the short items of a report descriptor (long items are
// skipped), adding up each report's bits by report ID.
#include "platform/hid/report_descriptor.h"

#include <algorithm>
#include <map>

namespace tavisk::hid {

// Reads the descriptor item by item, keeping the global values from one item to the next and the
// usage until the next main item. Input and output items add size times count to the total of the
// current report ID, and the longest report of each direction gives the lengths. The first
// outermost collection supplies the usage. A truncated item ends the walk, and what was gathered
// so far is still returned.
DescriptorSummary summariseDescriptor(const uint8_t *Data, size_t Length) {
  DescriptorSummary Out;
  uint32_t UsagePage = 0, ReportSize = 0, ReportCount = 0;
  uint8_t ReportId = 0;
  uint32_t Usage = 0;
  bool HaveUsage = false, UsageExtended = false, TopFound = false, FirstInputSeen = false;
  int Depth = 0;
  std::map<uint8_t, uint64_t> InputBits, OutputBits;
  size_t I = 0;
  while (I < Length) {
    const uint8_t Prefix = Data[I++];
    if (Prefix == 0xFE) { // long item: size, tag, data
      if (I >= Length)
        break;
      I += 2 + static_cast<size_t>(Data[I]);
      continue;
    }
    static const size_t Sizes[] = {0, 1, 2, 4};
    // The low two bits code the data size, with 3 meaning four bytes. For 0x95 0x08 the size is 1,
    // the type 1 and the tag 9, so ReportCount becomes 8.
    const size_t Size = Sizes[Prefix & 3];
    if (Size > Length - I)
      break;
    uint32_t Value = 0;
    for (size_t B = 0; B < Size; ++B)
      Value |= static_cast<uint32_t>(Data[I + B]) << (8 * B);
    I += Size;
    const uint8_t Type = (Prefix >> 2) & 3, Tag = Prefix >> 4;
    if (Type == 1) { // global
      if (Tag == 0)
        UsagePage = Value;
      else if (Tag == 7)
        ReportSize = Value;
      else if (Tag == 8)
        ReportId = static_cast<uint8_t>(Value);
      else if (Tag == 9)
        ReportCount = Value;
    } else if (Type == 2) { // local
      // The first usage before a main item is the one kept. A four-byte usage carries its own page
      // in the upper half: 0x000C0001 is page 0x0C, usage 1.
      if (Tag == 0 && !HaveUsage) {
        Usage = Value;
        UsageExtended = Size == 4;
        HaveUsage = true;
      }
    } else if (Type == 0) { // main
      // Widened before multiplying, as two 32-bit values can overflow 32 bits.
      const uint64_t Bits = static_cast<uint64_t>(ReportSize) * ReportCount;
      if (Tag == 0xA) { // collection
        if (Depth == 0 && !TopFound) {
          TopFound = true;
          Out.UsagePage = static_cast<uint16_t>(HaveUsage && UsageExtended ? Usage >> 16 : UsagePage);
          Out.Usage = static_cast<uint16_t>(Usage);
        }
        ++Depth;
      } else if (Tag == 0xC) {
        Depth = std::max(0, Depth - 1);
      } else if (Tag == 8) { // input
        InputBits[ReportId] += Bits;
        if (!FirstInputSeen) {
          FirstInputSeen = true;
          Out.ReportId = ReportId;
        }
      } else if (Tag == 9) {
        OutputBits[ReportId] += Bits;
      }
      HaveUsage = false;
    }
  }
  auto longest = [](const std::map<uint8_t, uint64_t> &Reports) -> uint16_t {
    uint64_t Max = 0;
    for (const auto &[Id, Bits] : Reports)
      Max = std::max(Max, Bits);
    if (Reports.empty())
      return 0;
    // Rounds up to whole bytes and adds one for the ID byte, even when reports are unnumbered: 63
    // bits give 8 + 1 = 9. The cap keeps the result within 16 bits.
    return static_cast<uint16_t>(std::min<uint64_t>((Max + 7) / 8 + 1, 0xFFFF));
  };
  Out.InputReportLength = longest(InputBits);
  Out.OutputReportLength = longest(OutputBits);
  return Out;
}

} // namespace tavisk::hid
