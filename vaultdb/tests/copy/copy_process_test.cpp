// A source recorded or played by another process: the recording tests'
// tape client (vaultdb_tape_client) records or reads the tape while this
// process copies and moves it.
#include "copy/copy_fixture.h"
#include "support/tape_client.h"

#include "vaultdb/kavo_codes.h"

#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

class CopyProcesses : public CopyTest {};

} // namespace

TEST_F(CopyProcesses, ASourceRecordedOrPlayedElsewhere) {
  DWORD Tape = createTape("live");
  {
    // About two seconds of recording.
    TapeClient Recorder(Root.path(), "recorder", "write " + std::to_string(Tape) + " 3000000");
    ASSERT_EQ(Recorder.waitFor("opened"), 0);
    for (DWORD Cabinet : {SecondCabinet, OtherCabinet}) {
      EXPECT_EQ(KavoCopyVideoCapsule(Me, Tape, Cabinet, nullptr), DWORD(KAVO_E_TAPE_BEING_RECORDED));
      EXPECT_EQ(KavoSetTapeTapelibEx(Me, Tape, Cabinet, nullptr), DWORD(KAVO_E_TAPE_BEING_RECORDED));
    }
    ASSERT_TRUE(Recorder.finished(60000));
    ASSERT_EQ(Recorder.waitFor("closed"), 0);
  }
  EXPECT_EQ(tapesNamed("live"), std::vector<DWORD>{Tape});
  TapeData Recorded = readData(Tape);
  ASSERT_EQ(Recorded.Movie.size(), 3000000u);

  // A reader that asks for more than there is keeps the tape open.
  TapeClient Viewer(Root.path(), "viewer", "read " + std::to_string(Tape) + " 999999999");
  ASSERT_EQ(Viewer.waitFor("opened"), 0);
  ASSERT_GT(Viewer.waitFor("first"), 0);
  EXPECT_EQ(KavoSetTapeTapelibEx(Me, Tape, OtherCabinet, nullptr), DWORD(KAVO_E_TAPE_BEING_PLAYED));
  EXPECT_EQ(KavoSetTapeTapelib(Me, Tape, OtherCabinet), DWORD(KAVO_E_TAPE_BEING_PLAYED));
  ASSERT_EQ(KavoCopyVideoCapsule(Me, Tape, OtherCabinet, nullptr), 0u) << "a tape being played is copied";
  std::vector<DWORD> Named = tapesNamed("live");
  ASSERT_EQ(Named.size(), 2u);
  EXPECT_EQ(readData(Named[0] == Tape ? Named[1] : Named[0]), Recorded);
}
