/*
 * Sets up a recordings database with one client window for each test, stores tapes in it, and
 * builds the synthetic streams those tapes hold. A test makes its bytes with one of the pack
 * builders, may take stamps off some blocks, and hands them to the tape writer, which returns the
 * ID the queries are then asked about. The window made during set-up is shared by the database
 * calls, the host object and the queries, so it has to exist before them and go after them.
 */
#include "tvdeck/queries/tests/queries_fixture.h"

#include "platform/kernel/machine.h"
#include "platform/user/user.h"

#include <gtest/gtest.h>

namespace tvdeck::test {

void TapeQueriesTest::SetUp() {
  TempMachineRoot::SetUp();
  // A fatal failure in the base's SetUp returns only from that function, so it has to be checked
  // here before going on.
  if (HasFatalFailure())
    return;
  WNDCLASS Class{};
  Class.lpfnWndProc = DefWindowProc;
  Class.lpszClassName = "TvdeckQueriesTest";
  RegisterClass(&Class);
  // A message-only window is never shown; it serves just as the client handle for the database.
  Window = CreateWindowEx(0, Class.lpszClassName, "tvdeck", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(Window, nullptr);
  SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  ASSERT_EQ(KavoDBInitialize(Window, KAVO_CLIENT_VIEWER), 0u);
  Host.Window = Window;
  Queries = std::make_unique<CTapeQueries>(Host);
}

// GoogleTest runs this even after a failed SetUp, hence the check for a window. Things go in the
// reverse order of their making.
void TapeQueriesTest::TearDown() {
  Queries.reset();
  if (Window) {
    KavoDBClose(Window);
    DestroyWindow(Window);
  }
  TempMachineRoot::TearDown();
}

// Failures are reported without stopping, since ASSERT macros cannot be used in a function that
// returns a value. The ID comes back even when the tape could not be opened for writing.
DWORD TapeQueriesTest::tapeWith(const std::vector<uint8_t> &Data, DWORD Quality) {
  DWORD Tape = 0;
  const std::string Name = "tape " + std::to_string(++TapeCount);
  EXPECT_EQ(KavoCreateTape(Window, &Tape, Name.c_str(), 1, "tests", 0, Quality), 0u) << Name;
  TapeInfo *Writer = nullptr;
  EXPECT_EQ(KavoOpenTape(Window, &Writer, Tape, 1), 0u);
  if (!Writer)
    return Tape;
  // Empty Data skips the loop, which leaves a tape that was opened and closed without a write.
  for (size_t At = 0; At < Data.size();) {
    // In pieces, so a test's tape of hundreds of megabytes needs no 64-bit count.
    const size_t Piece = std::min<size_t>(Data.size() - At, size_t(64) << 20);
    ULONGLONG Written = 0;
    EXPECT_EQ(KavoWriteMovieData(Window, Data.data() + At, DWORD(Piece), 0, &Written, Writer), 0u);
    At += Piece;
  }
  EXPECT_EQ(KavoCloseTape(Window, Writer), 0u);
  return Tape;
}

std::string TapeQueriesTest::movieFile(DWORD TapeID) {
  char *Path = nullptr;
  if (KavoGetMovieFilePath(Window, TapeID, &Path) != 0)
    return "";
  // This local hides the fixture's Host member. It holds its own copy of the path, so the
  // database's buffer can be freed before the return.
  const std::optional<std::string> Host = tavisk::kernel::hostPathFromSuitePath(Path);
  KavoFreeMovieFilePath(Window, Path);
  return Host.value_or("");
}

std::vector<uint8_t> stampedPacks(size_t Blocks, int64_t FirstStamp) {
  std::vector<uint8_t> Data(Blocks * 2048, 0xFF);
  for (size_t N = 0; N < Blocks; ++N) {
    uint8_t *B = &Data[N * 2048];
    // The mask makes the stamps wrap as a real 33-bit clock does: with FirstStamp 2^33 - 3003,
    // block 1 is stamped 0.
    const int64_t Pts = (FirstStamp + int64_t(N) * FrameTicks) & ((int64_t(1) << 33) - 1);
    // Pack header: '01', SCR, mux rate, no stuffing.
    const uint8_t Pack[14] = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0xC3, 0xF8};
    std::copy(std::begin(Pack), std::end(Pack), B);
    // Video PES: length fills the block, '10', PTS only, 5 header bytes.
    const uint16_t Length = 2048 - 14 - 6;
    const uint8_t Pes[9] = {0, 0, 1, 0xE0, uint8_t(Length >> 8), uint8_t(Length), 0x80, 0x80, 5};
    std::copy(std::begin(Pes), std::end(Pes), B + 14);
    // The 33 bits are split 3, 15 and 15, each group closed by a marker bit of 1. A stamp of 90000
    // gives the bytes 21 00 05 BF 21 in hex.
    B[23] = uint8_t(0x21 | ((Pts >> 29) & 0x0E));
    B[24] = uint8_t(Pts >> 22);
    B[25] = uint8_t(((Pts >> 14) & 0xFE) | 1);
    B[26] = uint8_t(Pts >> 7);
    B[27] = uint8_t(((Pts << 1) & 0xFE) | 1);
  }
  return Data;
}

// To itself is left out, and Data must reach at least To x 2048 bytes. Only the stream ID changes;
// the stamp's own bytes stay in place.
void unstamp(std::vector<uint8_t> &Data, size_t From, size_t To) {
  for (size_t Block = From; Block < To; ++Block)
    Data[Block * 2048 + 17] = 0xC0;
}

std::vector<uint8_t> mpeg1Packs(size_t Blocks, uint32_t MuxRateUnits) {
  std::vector<uint8_t> Data(Blocks * 2048, 0xFF);
  for (size_t N = 0; N < Blocks; ++N) {
    uint8_t *B = &Data[N * 2048];
    // The 22-bit rate fills the last three bytes around their marker bits: 3486 becomes 80 1B 3D
    // in hex, which stands for 174,300 bytes a second.
    const uint8_t Pack[12] = {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1,
                              uint8_t(0x80 | ((MuxRateUnits >> 15) & 0x7F)), uint8_t(MuxRateUnits >> 7),
                              uint8_t(((MuxRateUnits << 1) & 0xFE) | 1)};
    std::copy(std::begin(Pack), std::end(Pack), B);
    // A video packet with a PTS, which the stamp scan does not see: it looks
    // for MPEG-2's 14-byte pack header.
    const uint16_t Length = 2048 - 12 - 6;
    const uint8_t Pes[11] = {0, 0, 1, 0xE0, uint8_t(Length >> 8), uint8_t(Length), 0x21, 0, 1, 0, 1};
    std::copy(std::begin(Pes), std::end(Pes), B + 12);
  }
  return Data;
}

} // namespace tvdeck::test
