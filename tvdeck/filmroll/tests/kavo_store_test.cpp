// The film roll's loaders over the recordings database: a capsule whose
// index data the database itself stored, read back as the viewer reads it.
#include "tvdeck/filmroll/index_model.h"
#include "tvdeck/filmroll/tests/fake_index_store.h"
#include "tvdeck/filmroll/tests/model_host.h"

#include "tools/testing/temp_machine_root.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

namespace tvdeck::filmroll::test {
namespace {

// Writes tapes through the database's own calls, then lets a CFilmrollIndex read them back over a
// KavoIndexStore. SetUp makes the window that the database calls take as their first argument and
// initializes the database on it. storedTape creates, fills and closes a tape, so the model opens
// a finished one, and Host records which timers the model left set.
class KavoStoreTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    // An ASSERT in the base SetUp returns only from that function, so its failure has to be
    // checked here.
    if (HasFatalFailure())
      return;
    WNDCLASS Class{};
    Class.lpfnWndProc = DefWindowProc;
    Class.lpszClassName = "TvdeckFilmrollStoreTest";
    RegisterClass(&Class);
    Window = CreateWindowEx(0, Class.lpszClassName, "tvdeck", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(Window, nullptr);
    SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
    ASSERT_EQ(KavoDBInitialize(Window, KAVO_CLIENT_VIEWER), 0u);
    Host.Viewer.m_bPlaybackDeck = true;
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when Window may still be null. The database is
    // closed before its window and the temporary root go.
    if (Window) {
      KavoDBClose(Window);
      DestroyWindow(Window);
    }
    TempMachineRoot::TearDown();
  }
  // A tape with Movie bytes of movie data and Index as its index data.
  DWORD storedTape(size_t Movie, const std::vector<uint8_t> &Index) {
    DWORD Tape = 0;
    EXPECT_EQ(KavoCreateTape(Window, &Tape, "film roll", 1, "tests", 0, 1), 0u);
    TapeInfo *Writer = nullptr;
    EXPECT_EQ(KavoOpenTape(Window, &Writer, Tape, 1), 0u);
    if (!Writer)
      return Tape;
    std::vector<uint8_t> Data(Movie, 0xFF);
    ULONGLONG Written = 0;
    EXPECT_EQ(KavoWriteMovieData(Window, Data.data(), DWORD(Data.size()), 0, &Written, Writer), 0u);
    EXPECT_EQ(KavoWriteIndexInfoData(Window, Index.data(), DWORD(Index.size()), 0, &Written, Writer), 0u);
    EXPECT_EQ(KavoCloseTape(Window, Writer), 0u);
    return Tape;
  }

  HWND Window = nullptr;
  RecordingModelHost Host;
};

TEST_F(KavoStoreTest, LoadsTheRecordsTheDatabaseStored) {
  const DWORD Tape = storedTape(250 * 4096, indexData(250, 4096));
  KavoIndexStore Store(Window);
  CFilmrollIndex Model(Store, Host);
  ASSERT_EQ(Model.SetTape(Tape), TRUE);
  EXPECT_EQ(Model.recordCount(), 100u);
  int Ticks = 0;
  // SetTape loaded 100 records. The first call here returns nonzero and the second 0, hence one
  // tick; the bound of 10 ends a loop that would never finish.
  while (Model.LoadCompleteIndex() != 0 && Ticks < 10)
    ++Ticks;
  EXPECT_EQ(Ticks, 1);
  ASSERT_EQ(Model.recordCount(), 250u);
  EXPECT_EQ(Model.GetRecordPosition(249), 249 * 4096);
  EXPECT_EQ(Model.movieSize(), 250 * 4096);
  EXPECT_FALSE(Model.loaderOpen());
}

TEST_F(KavoStoreTest, AnIndexCutMidRecordEndsAtItsLastWholeRecord) {
  std::vector<uint8_t> Index = indexData(12, 4096);
  // The header, nine whole records and 1234 bytes of a tenth: 328 + 64980 + 1234 = 66542 bytes.
  Index.resize(328 + 9 * 7220 + 1234);
  const DWORD Tape = storedTape(12 * 4096, Index);
  KavoIndexStore Store(Window);
  CFilmrollIndex Model(Store, Host);
  ASSERT_EQ(Model.SetTape(Tape), TRUE);
  EXPECT_EQ(Model.recordCount(), 9u);
  EXPECT_FALSE(Host.Timers.count(TimerCompleteIndex));
  EXPECT_FALSE(Model.loaderOpen());
}

} // namespace
} // namespace tvdeck::filmroll::test
