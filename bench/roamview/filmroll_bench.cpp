// The network player's film roll on index data in memory:
//   BM_PrefetchWindowMove  the prefetch's round after the strip moved a whole
//                          window on: 100 slots freed, 100 records read and
//                          widened into them
//   BM_DirectWindowRead    the same 100 records read straight from the
//                          reader, one after the other, and widened into 100
//                          pictures (as many as the slots)
//   BM_SlotDecode          thumbnails decoded from the index records in memory
//                          into 100 slots, as the prefetch publishes them
//   BM_PlainWiden          a plain loop widening the same 100 stored pictures
//                          into 100 pictures; BM_PlainWidenOne into one only
// Targets: SlotDecode at least 0.8 of PlainWiden in pictures per second, and
// PrefetchWindowMove's time within 1.2x of DirectWindowRead's.
#include "roamview/panel/index_prefetch.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace roamview::panel;
using tavisk::filmroll::HeaderBytes;
using tavisk::filmroll::PictureAt;
using tavisk::filmroll::PictureBytes;
using tavisk::filmroll::RecordBytes;

constexpr uint32_t Records = 1000, Window = PrefetchSlots;

const std::vector<uint8_t> &indexBytes() {
  static const std::vector<uint8_t> Bytes = [] {
    std::vector<uint8_t> Out(HeaderBytes + size_t(Records) * RecordBytes);
    std::memcpy(Out.data() + 28, &Records, 4);
    for (uint32_t N = 0; N < Records; ++N) {
      uint8_t *Record = Out.data() + HeaderBytes + size_t(N) * RecordBytes;
      const uint64_t Position = uint64_t(N) * 40000;
      std::memcpy(Record + 8, &Position, 8);
      for (size_t I = 0; I < PictureBytes; ++I)
        Record[PictureAt + I] = uint8_t(N + I * 7);
    }
    return Out;
  }();
  return Bytes;
}

class MemoryReader : public IIndexReader {
public:
  bool seek(uint64_t Offset) override {
    At = Offset;
    return true;
  }
  ReadOutcome read(uint8_t *Buffer, size_t Count) override {
    const auto &Bytes = indexBytes();
    const size_t Got = At < Bytes.size() ? std::min(Count, size_t(Bytes.size() - At)) : 0;
    std::memcpy(Buffer, Bytes.data() + At, Got);
    At += Got;
    return {Got, false};
  }

private:
  uint64_t At = 0;
};

class MemoryOpener : public IIndexOpener {
public:
  std::unique_ptr<IIndexReader> open(const std::string &, int) override { return std::make_unique<MemoryReader>(); }
};

void BM_PrefetchWindowMove(benchmark::State &State) {
  auto Block = std::make_unique<PrefetchBlock>();
  Block->Count = uint16_t(Records);
  MemoryOpener Opener;
  std::atomic<int> Paused{1};
  PrefetchWorker Worker(*Block, Opener, "bench", Paused);
  Worker.begin();
  uint32_t Base = 0;
  for (auto _ : State) {
    Base = (Base + Window) % (Records - Window);
    Block->Base = uint16_t(Base);
    Worker.round();
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(int64_t(State.iterations()) * Window);
}
BENCHMARK(BM_PrefetchWindowMove);

void BM_DirectWindowRead(benchmark::State &State) {
  MemoryReader Reader;
  std::vector<uint8_t> Record(RecordBytes);
  std::vector<Picture> Out(Window);
  uint32_t Base = 0;
  for (auto _ : State) {
    Base = (Base + Window) % (Records - Window);
    for (uint32_t K = 0; K < Window; ++K) {
      Reader.seek(HeaderBytes + uint64_t(RecordBytes) * (Base + K));
      Reader.read(Record.data(), Record.size());
      tavisk::filmroll::expandThumbnail(Record.data() + PictureAt, Out[K].data());
    }
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(int64_t(State.iterations()) * Window);
}
BENCHMARK(BM_DirectWindowRead);

void BM_SlotDecode(benchmark::State &State) {
  const auto &Bytes = indexBytes();
  auto Block = std::make_unique<PrefetchBlock>();
  uint32_t Base = 0;
  for (auto _ : State) {
    Base = (Base + Window) % (Records - Window);
    for (uint32_t K = 0; K < Window; ++K)
      Block->Slots[K].fill(Bytes.data() + HeaderBytes + size_t(Base + K) * RecordBytes, Base + K);
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(int64_t(State.iterations()) * Window);
}
BENCHMARK(BM_SlotDecode);

void BM_PlainWiden(benchmark::State &State) {
  const auto &Bytes = indexBytes();
  std::vector<Picture> Out(Window);
  uint32_t Base = 0;
  for (auto _ : State) {
    Base = (Base + Window) % (Records - Window);
    for (uint32_t K = 0; K < Window; ++K)
      tavisk::filmroll::expandThumbnail(Bytes.data() + HeaderBytes + size_t(Base + K) * RecordBytes + PictureAt,
                                        Out[K].data());
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(int64_t(State.iterations()) * Window);
}
BENCHMARK(BM_PlainWiden);

void BM_PlainWidenOne(benchmark::State &State) {
  const auto &Bytes = indexBytes();
  Picture Out;
  uint32_t Base = 0;
  for (auto _ : State) {
    Base = (Base + Window) % (Records - Window);
    for (uint32_t K = 0; K < Window; ++K) {
      tavisk::filmroll::expandThumbnail(Bytes.data() + HeaderBytes + size_t(Base + K) * RecordBytes + PictureAt,
                                        Out.data());
      benchmark::DoNotOptimize(Out.data());
    }
  }
  State.SetItemsProcessed(int64_t(State.iterations()) * Window);
}
BENCHMARK(BM_PlainWidenOne);

} // namespace

BENCHMARK_MAIN();
