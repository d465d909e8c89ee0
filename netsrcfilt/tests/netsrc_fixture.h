// A machine root with the module registered, COM initialised, and helpers
// for the streams the tests read: MPEG files made of synthetic packs, whose
// headers the filter's scan finds.
#pragma once

#include "netsrcfilt/filter.h"
#include "netsrcfilt/synthetic_stream.h"
#include "tools/testing/temp_machine_root.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace netsrc::test {

// SCR 0, mux rate 10,000 (4,000,000 bit/s).
inline const PackHeader Mpeg2Rate10000 = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04,
                                          0x00, 0x04, 0x01, 0x00, 0x9C, 0x43, 0xF8};
inline const PackHeader Mpeg1Rate3528 = {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x1B, 0x91, 0, 0};

// The first Size bytes of a stream that starts like the synthetic one of
// First, then counts (so that a read shows where it came from).
std::vector<uint8_t> mpegBytes(const PackHeader &First, size_t Size);

class NetSourceTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override;
  void TearDown() override;

  // Writes Bytes to the suite path Path.
  void writeFile(const std::string &Path, const std::vector<uint8_t> &Bytes);
  // A filter made in this process (not through COM), for its C++ side.
  CNetSourceFilter *makeFilter();
  CNetSourcePin *pinOf(CNetSourceFilter *Filter) { return static_cast<CNetSourcePin *>(Filter->GetPin(0)); }

  std::vector<CNetSourceFilter *> Made;
};

} // namespace netsrc::test
