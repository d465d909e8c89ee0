// The film roll's thumbnails and index loading, on index data in memory:
//   BM_LoaderThumbnails   thumbnails the loader makes from index data: each
//                         iteration moves the strip a whole window on, so
//                         the loader seeks, reads 140 records in one call and
//                         fills 140 slots
//   BM_PlainThumbnails    a plain loop converting the same 7,200-byte
//                         records to 80x60 pictures (140 of them, as the
//                         cache holds; and into one picture only)
//   BM_CompleteIndexLoad  a local tape of 2,500 records loaded as its timer
//                         would: the first call and 24 ticks
// Targets: LoaderThumbnails at least 0.8 of PlainThumbnails in items per
// second; CompleteIndexLoad well under 2.5 s (a tenth of the 25 ticks' time).
#include "tvdeck/filmroll/index_model.h"
#include "tvdeck/filmroll/thumbnail_loader.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace tvdeck::filmroll;

constexpr uint32_t Records = 2500;

std::vector<uint8_t> indexBytes() {
  std::vector<uint8_t> Bytes(HeaderBytes + size_t(Records) * RecordBytes);
  std::memcpy(Bytes.data() + HeaderCountAt, &Records, 4);
  for (uint32_t N = 0; N < Records; ++N) {
    uint8_t *Record = Bytes.data() + HeaderBytes + size_t(N) * RecordBytes;
    const uint32_t Position = N * 40000;
    std::memcpy(Record + RecordPositionAt, &Position, 4);
    for (size_t I = 0; I < PictureBytes; ++I)
      Record[PictureAt + I] = uint8_t(N + I * 7);
  }
  return Bytes;
}

class MemoryStore : public IIndexStore {
public:
  explicit MemoryStore(const std::vector<uint8_t> &Bytes) : Bytes(Bytes) {}
  bool serverOf(DWORD, uint16_t &Server) override {
    Server = 0;
    return true;
  }
  bool tapeTotals(DWORD, TapeTotals &Out) override {
    Out.MovieSize = int64_t(Records) * 40000;
    Out.Length = Records * 1000;
    return true;
  }
  Handle open(DWORD) override {
    Position = 0;
    return &Position;
  }
  bool seek(Handle, uint64_t Offset) override {
    Position = Offset;
    return Offset <= Bytes.size();
  }
  ReadResult read(Handle, uint8_t *Buffer, size_t Count, size_t &Got) override {
    Got = std::min<size_t>(Count, Position < Bytes.size() ? Bytes.size() - Position : 0);
    std::memcpy(Buffer, Bytes.data() + Position, Got);
    Position += Got;
    return Got == Count ? ReadResult::Ok : ReadResult::EndOfData;
  }
  void close(Handle) override {}

private:
  const std::vector<uint8_t> &Bytes;
  uint64_t Position = 0;
};

class BenchHost : public IIndexModelHost {
public:
  FilmrollViewer &viewer() override { return Viewer; }
  DWORD byte2Time(DWORD, uint64_t) override { return 0; }
  void sendLength(DWORD) override {}
  void trace(const std::string &) override {}
  void setTimer(UINT, UINT) override {}
  void killTimer(UINT) override {}
  void recordCountChanged(uint32_t) override {}
  void startThumbnails() override {}
  FilmrollViewer Viewer;
};

const std::vector<uint8_t> &sharedIndex() {
  static const std::vector<uint8_t> Bytes = indexBytes();
  return Bytes;
}

void BM_LoaderThumbnails(benchmark::State &State) {
  MemoryStore Store(sharedIndex());
  auto Block = std::make_unique<LoaderBlock>();
  Block->TapeID = 1;
  Block->RecordCount = Records;
  std::atomic<bool> RecLock{true}; // keeps the tape open, as while a recording is shown
  LoaderWorker Worker(*Block, Store, RecLock);
  Worker.begin();
  uint32_t First = 0;
  for (auto _ : State) {
    Block->WantedFirst = uint16_t(First);
    Worker.cycle();
    First = First + 2 * LocalWindow < Records ? First + LocalWindow : 0;
    benchmark::DoNotOptimize(Block->Slots[0].record());
  }
  State.SetItemsProcessed(int64_t(State.iterations()) * LocalWindow);
}
BENCHMARK(BM_LoaderThumbnails)->Unit(benchmark::kMicrosecond);

void BM_PlainThumbnails(benchmark::State &State) {
  const std::vector<uint8_t> &Bytes = sharedIndex();
  std::vector<Picture> Pictures(LocalWindow);
  uint32_t First = 0;
  for (auto _ : State) {
    for (uint32_t K = 0; K < LocalWindow; ++K)
      expandThumbnail(Bytes.data() + HeaderBytes + size_t(First + K) * RecordBytes + PictureAt, Pictures[K].data());
    benchmark::DoNotOptimize(Pictures.data());
    First = First + 2 * LocalWindow < Records ? First + LocalWindow : 0;
  }
  State.SetItemsProcessed(int64_t(State.iterations()) * LocalWindow);
}
BENCHMARK(BM_PlainThumbnails)->Unit(benchmark::kMicrosecond);

// The same into one picture that stays in the cache: the fastest a plain
// loop can be.
void BM_PlainThumbnailsOnePicture(benchmark::State &State) {
  const std::vector<uint8_t> &Bytes = sharedIndex();
  Picture Pixels;
  uint32_t First = 0;
  for (auto _ : State) {
    for (uint32_t K = 0; K < LocalWindow; ++K) {
      expandThumbnail(Bytes.data() + HeaderBytes + size_t(First + K) * RecordBytes + PictureAt, Pixels.data());
      benchmark::DoNotOptimize(Pixels.data());
    }
    First = First + 2 * LocalWindow < Records ? First + LocalWindow : 0;
  }
  State.SetItemsProcessed(int64_t(State.iterations()) * LocalWindow);
}
BENCHMARK(BM_PlainThumbnailsOnePicture)->Unit(benchmark::kMicrosecond);

void BM_CompleteIndexLoad(benchmark::State &State) {
  MemoryStore Store(sharedIndex());
  for (auto _ : State) {
    BenchHost Host;
    Host.Viewer.m_bPlaybackDeck = true;
    CFilmrollIndex Model(Store, Host);
    Model.SetTape(1);
    for (int Tick = 0; Tick < 24; ++Tick)
      Model.LoadCompleteIndex();
    if (Model.recordCount() != Records)
      State.SkipWithError("not every record loaded");
  }
}
BENCHMARK(BM_CompleteIndexLoad)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
