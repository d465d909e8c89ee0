// Index data is outside input: a capsule copied from a disk or a server may
// be cut short, claim more records than it holds, or hold garbage. The
// film roll's loaders, lookups and thumbnail cache must read what is whole
// and never past the data's end.
//
// Input: one byte of flags (1: the capsule grows, 2: a server's tape while a
// recording is shown), four bytes of length in ms, four of movie size in
// KiB, then the index data.
#include "tvdeck/filmroll/index_model.h"
#include "tvdeck/filmroll/thumbnail_loader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace tvdeck::filmroll;

class FuzzStore : public IIndexStore {
public:
  FuzzStore(const uint8_t *Data, size_t Size, uint16_t Server, const TapeTotals &Totals)
      : Bytes(Data, Data + Size), Server(Server), Totals(Totals) {}
  bool serverOf(DWORD, uint16_t &Out) override {
    Out = Server;
    return true;
  }
  bool tapeTotals(DWORD, TapeTotals &Out) override {
    Out = Totals;
    return true;
  }
  // A handle opens at the start of the data.
  Handle open(DWORD) override {
    Position = 0;
    return &Position;
  }
  bool seek(Handle, uint64_t Offset) override {
    if (Offset > Bytes.size())
      return false;
    Position = Offset;
    return true;
  }
  ReadResult read(Handle, uint8_t *Buffer, size_t Count, size_t &Got) override {
    const size_t Left = Position < Bytes.size() ? size_t(Bytes.size() - Position) : 0;
    Got = std::min(Count, Left);
    if (Got)
      std::memcpy(Buffer, Bytes.data() + Position, Got);
    Position += Got;
    return Got == Count ? ReadResult::Ok : ReadResult::EndOfData;
  }
  void close(Handle) override {}

private:
  std::vector<uint8_t> Bytes;
  uint64_t Position = 0;
  uint16_t Server;
  TapeTotals Totals;
};

class FuzzHost : public IIndexModelHost {
public:
  FilmrollViewer &viewer() override { return Viewer; }
  DWORD byte2Time(DWORD, uint64_t Bytes) override { return DWORD(Bytes / 1000); }
  void sendLength(DWORD) override {}
  void trace(const std::string &) override {}
  void setTimer(UINT, UINT) override {}
  void killTimer(UINT) override {}
  void recordCountChanged(uint32_t) override {}
  void startThumbnails() override {}
  FilmrollViewer Viewer;
};

uint32_t get32(const uint8_t *At) {
  uint32_t Value;
  std::memcpy(&Value, At, 4);
  return Value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 9)
    return 0;
  const uint8_t Flags = Data[0];
  TapeTotals Totals;
  Totals.Length = get32(Data + 1);
  Totals.MovieSize = int64_t(get32(Data + 5)) * 1024;
  Totals.IndexInfoSize = int64_t(Size - 9);
  Totals.AssignedMovieSize = Totals.MovieSize;
  Totals.AssignedIndexInfoSize = Totals.IndexInfoSize;
  Totals.Status = Flags & 4 ? 2 : 0;
  FuzzStore Store(Data + 9, Size - 9, Flags & 2 ? 1 : 0, Totals);
  FuzzHost Host;
  Host.Viewer.m_bPlaybackDeck = true;
  Host.Viewer.m_bGrowing = Flags & 1;
  Host.Viewer.m_bRecLock = Flags & 2;
  CFilmrollIndex Model(Store, Host);
  Model.SetTape(1);
  for (int Tick = 0; Tick < 8; ++Tick) {
    Model.RefreshTapeTotals();
    if (Flags & 1)
      Model.LoadGrowingIndex();
    else
      Model.LoadCompleteIndex();
  }
  for (DWORD Ms : {0u, 1u, 999u, Totals.Length / 2, Totals.Length, 0xFFFFFFFFu})
    (void)Model.IndexAtTime(Ms);
  for (size_t N = 0; N <= Model.recordCount() && N < 64; ++N) {
    (void)Model.timeOfRecord(N);
    (void)Model.AudioKindAt(Model.GetRecordPosition(DWORD(N)));
  }
  (void)Model.scrollOfTime(Totals.Length);
  (void)Model.timeOfScroll(ScrollRange);

  // The thumbnail cache over the same data, one cycle from two first records.
  auto Block = std::make_unique<LoaderBlock>();
  Block->TapeID = 1;
  Block->RecordCount = uint16_t(std::min<size_t>(Model.recordCount() + (Flags >> 4), 0xFFFF));
  std::atomic<bool> RecLock{false};
  LoaderWorker Worker(*Block, Store, RecLock);
  if (Worker.begin()) {
    Worker.cycle();
    Block->WantedFirst = uint16_t(Flags >> 3);
    Worker.cycle();
    Picture Copy;
    for (const ThumbnailSlot &Slot : Block->Slots)
      (void)Slot.copyIf(Slot.record(), Copy);
  }
  return 0;
}
