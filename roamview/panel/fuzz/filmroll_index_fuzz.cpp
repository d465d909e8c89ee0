// Index data is outside input: the local copy of a server's index, a capsule
// copied from a disk or the database may be cut short, claim more records
// than it holds, or hold garbage. The strip's loaders, its lookups and the
// prefetch must read what is whole and never past the data's end.
//
// Input: one byte of flags (bits 0-1 the source kind 1..3 minus one, bit 2
// growing, bits 3-7 the prefetch base), four bytes of length in ms, four of
// movie size in KiB, then the index data.
#include "roamview/panel/filmroll_index.h"
#include "roamview/panel/index_prefetch.h"

#include "roamview/panel/tests/fake_index_opener.h"

#include <cstring>

namespace {

using namespace roamview::panel;

class FuzzStripHost : public IFilmRollHost {
public:
  void setTimer(unsigned Id, unsigned) override { Running[Id & 7] = true; }
  void killTimer(unsigned Id) override { Running[Id & 7] = false; }
  bool timerRunning(unsigned Id) const override { return Running[Id & 7]; }
  uint32_t muxBitrate(int) override { return 6'000'000; }
  void startPrefetch(uint32_t) override {}
  void prefetchCount(uint32_t) override {}

private:
  bool Running[8] = {};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 9)
    return 0;
  const uint8_t Flags = Data[0];
  uint32_t Length, KiB;
  std::memcpy(&Length, Data + 1, 4);
  std::memcpy(&KiB, Data + 5, 4);
  roamview::panel::test::FakeIndexOpener Opener;
  Opener.setData(std::vector<uint8_t>(Data + 9, Data + Size));

  FuzzStripHost Host;
  FilmRollIndex Model(Opener, Host);
  const int Kind = 1 + (Flags & 3) % 3;
  Model.SetGrowing(Flags & 4);
  Model.SetTimes({uint64_t(KiB) * 1024, Length, 2});
  Model.SetSourceKind(Kind);
  Model.SetSource("C:\\Capsules\\Fuzz");
  for (int Tick = 0; Tick < 3; ++Tick) {
    Model.onTimer(TimerLoadMore);
    Model.onTimer(TimerGrowing);
  }
  for (uint32_t Ms : {0u, 1u, 999u, Length / 2, Length, 0xFFFFFFFFu}) {
    (void)Model.RecordAt(Ms);
    (void)Model.ModeAt(Ms);
    (void)Model.sliderOfTime(Ms);
  }
  for (size_t N = 0; N <= Model.recordCount() && N < 64; ++N)
    (void)Model.timeOfRecord(N);
  (void)Model.Wheel(-120);
  (void)Model.doubleClickTime(639, 640);
  (void)Model.sliderScroll(5, 32767);

  // The prefetch over the same data, a round at base 0 and one at the base
  // the input asks for, with a count past what was loaded.
  auto Block = std::make_unique<PrefetchBlock>();
  Block->SourceKind = uint32_t(Kind);
  Block->Count = uint16_t(std::min<size_t>(Model.recordCount() + (Flags >> 3), 0xFFFF));
  std::atomic<int> Paused{1};
  PrefetchWorker Worker(*Block, Opener, "C:\\Capsules\\Fuzz", Paused);
  if (Worker.begin()) {
    Worker.round();
    Block->Base = uint16_t(Flags >> 3);
    Worker.round();
    Picture Copy;
    for (const ThumbnailSlot &Slot : Block->Slots)
      (void)Slot.copyIf(Slot.record(), Copy);
  }
  return 0;
}
