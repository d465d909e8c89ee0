// A machine of its own with the recordings database open for one client
// window, and the tape queries over it: tapes are stored with the database's
// own writes and the queries read them back as the viewer would.
#pragma once

#include "tvdeck/queries/tape_queries.h"

#include "tools/testing/temp_machine_root.h"
#include "vaultdb/vaultdb.h"

#include <memory>
#include <string>
#include <vector>

namespace tvdeck::test {

// The application object as the queries see it.
class QueryHost : public ITapeQueryHost {
public:
  HWND queryMainWindow() override { return Window; }
  void queryTrace(const std::string &Message) override { Trace.push_back(Message); }
  bool queryIsRecordingTape() override { return Recording; }
  int queryDefaultTapeQuality() override { return DefaultQuality; }

  HWND Window = nullptr;
  bool Recording = false;
  int DefaultQuality = 17;
  std::vector<std::string> Trace;
};

class TapeQueriesTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override;
  void TearDown() override;

  // A new tape of Quality holding Data as its movie data; its ID.
  DWORD tapeWith(const std::vector<uint8_t> &Data, DWORD Quality = 1);
  // The host path of a tape's movie file.
  std::string movieFile(DWORD TapeID);

  HWND Window = nullptr;
  QueryHost Host;
  std::unique_ptr<CTapeQueries> Queries;
  int TapeCount = 0;
};

// Blocks of 2,048 bytes, each a 14-byte MPEG-2 pack header followed by a
// video PES packet stamped FirstStamp + n x FrameTicks (modulo 2^33).
inline constexpr int64_t FrameTicks = 3003;
std::vector<uint8_t> stampedPacks(size_t Blocks, int64_t FirstStamp);
// Takes the stamp off blocks From to To (their first packet is sound).
void unstamp(std::vector<uint8_t> &Data, size_t From, size_t To);
// Blocks of an MPEG-1 system stream: 12-byte pack headers declaring
// MuxRateUnits x 50 bytes a second.
std::vector<uint8_t> mpeg1Packs(size_t Blocks, uint32_t MuxRateUnits);

} // namespace tvdeck::test
