/*
 * Keeps the pictures around the strip's position loaded by a thread of their own. The strip writes
 * base, count and stop flag into a shared block; the worker looks at them in its rounds, reads
 * missing records through its own reader and puts them into freed slots, from which the strip
 * copies. begin must succeed before the first round, and the result of a round is the pause before
 * the next, with 0 ending the thread. Each start builds a new block, so a thread left over from an
 * earlier start cannot fill the slots now in use.
 */
#include "roamview/panel/index_prefetch.h"

#include <vector>

namespace roamview::panel {

using tavisk::filmroll::HeaderBytes;
using tavisk::filmroll::RecordBytes;

// Manual reset keeps the event signalled once set, so a stop that comes just before the thread
// waits still ends that wait at once.
PrefetchBlock::PrefetchBlock() { Wake = CreateEvent(nullptr, TRUE, FALSE, nullptr); }

PrefetchBlock::~PrefetchBlock() {
  if (Wake)
    CloseHandle(Wake);
}

// ---- The worker -----------------------------------------------------------------

bool PrefetchWorker::begin() {
  Reader = Opener.open(SourceName, int(Block.SourceKind.load(std::memory_order_relaxed)));
  return bool(Reader);
}

DWORD PrefetchWorker::round() {
  if (Failed)
    return 0;
  const bool Playing = PlayState.load(std::memory_order_relaxed) == PlayStatePlaying;
  if (Reader && Playing)
    Reader.reset();
  if (!Reader && !stopping()) {
    // Paused on the window of the last fill: nothing to read, nothing opened.
    const bool Idle = !Playing && Block.Base.load(std::memory_order_relaxed) == LastBase;
    if (!Idle)
      Reader = Opener.open(SourceName, int(Block.SourceKind.load(std::memory_order_relaxed)));
    // Unlike a failed read, a failed reopening is not final: the thread tries again after the
    // longer pause.
    if (!Reader)
      return ReopenPause;
  }
  fill();
  return Failed ? 0 : RoundPause;
}

void PrefetchWorker::fill() {
  if (!Reader || stopping())
    return;
  const uint32_t Count = Block.Count.load(std::memory_order_relaxed);
  const uint32_t N = Count < PrefetchSlots ? Count : PrefetchSlots;
  const uint32_t Base = Block.Base.load(std::memory_order_relaxed);
  LastBase = Base;
  // The slots whose records left the window, in slot order, and the
  // window's records no slot holds, in ascending order.
  std::vector<uint32_t> FreeSlots;
  std::vector<bool> Held(N, false);
  for (uint32_t J = 0; J < N; ++J) {
    const uint32_t R = Block.Slots[J].record(std::memory_order_relaxed);
    // When the base moves from 0 to 30 with 500 records, the slots holding 0 to 29 are freed and
    // 100 to 129 are missing, while 30 to 99 stay. Testing R >= Base first keeps the unsigned
    // difference from wrapping.
    if (R >= Base && R - Base < PrefetchSlots) {
      // Held has only N entries; a window record past them keeps its slot but has nothing to mark.
      if (R - Base < N)
        Held[R - Base] = true;
      continue;
    }
    FreeSlots.push_back(J);
  }
  std::vector<uint32_t> Missing;
  for (uint32_t K = 0; K < N; ++K) {
    if (!Held[K])
      Missing.push_back(Base + K);
  }
  std::vector<uint8_t> Record(RecordBytes);
  for (size_t L = 0; L < FreeSlots.size() && L < Missing.size(); ++L) {
    if (stopping())
      return;
    const uint32_t R = Missing[L];
    // With a count of 250 and base 200 the window runs to 299, but records from 250 on do not
    // exist and must not be read.
    if (R >= Count)
      continue;
    ThumbnailSlot &Slot = Block.Slots[FreeSlots[L]];
    if (!Reader->seek(HeaderBytes + uint64_t(RecordBytes) * R)) {
      Slot.clear();
      continue;
    }
    const ReadOutcome Read = readFully(*Reader, Record.data(), Record.size());
    if (Read.Failed) {
      Failed = true;
      return;
    }
    // A record the data does not hold whole (an index cut short, or one
    // still being written) leaves the slot empty; the next round tries it
    // again.
    if (Read.Got < RecordBytes) {
      Slot.clear();
      continue;
    }
    Slot.fill(Record.data(), R);
  }
}

// What the thread owns while it runs; its shares keep the block, opener and play state alive even
// if StopPrefetch gives up waiting.
struct PrefetchStart {
  std::shared_ptr<PrefetchBlock> Block;
  std::shared_ptr<IIndexOpener> Opener;
  std::shared_ptr<const std::atomic<int>> PlayState;
  std::string SourceName;
};

DWORD WINAPI IndexPrefetchThread(LPVOID Parameter) {
  // Takes over the allocation made by StartPrefetch. Declared before the worker, it is destroyed
  // after it, so the worker's references stay valid.
  std::unique_ptr<PrefetchStart> Start(static_cast<PrefetchStart *>(Parameter));
  PrefetchBlock &Block = *Start->Block;
  PrefetchWorker Worker(Block, *Start->Opener, Start->SourceName, *Start->PlayState);
  if (!Worker.begin())
    return 0;
  for (;;) {
    const DWORD Pause = Worker.round();
    if (Pause == 0 || Block.Stop.load(std::memory_order_acquire))
      break;
    WaitForSingleObject(Block.Wake, Pause);
    if (Block.Stop.load(std::memory_order_acquire))
      break;
  }
  return 0;
}

// ---- The strip's side -------------------------------------------------------------

namespace {

// The block counts records in 16 bits: a longer capsule shows its first
// 65535 pictures rather than a count that wrapped.
uint16_t clampCount(uint32_t Count) { return uint16_t(Count > 0xFFFF ? 0xFFFF : Count); }

} // namespace

bool CIndexPrefetch::running() const { return Thread && WaitForSingleObject(Thread, 0) == WAIT_TIMEOUT; }

void CIndexPrefetch::StartPrefetch(const std::string &SourceName, int Kind, uint32_t Count) {
  StopPrefetch();
  Block = std::make_shared<PrefetchBlock>();
  // Count and kind are stored before the thread exists, because begin reads the kind at once.
  Block->Count.store(clampCount(Count), std::memory_order_relaxed);
  Block->SourceKind.store(uint32_t(Kind), std::memory_order_relaxed);
  auto *Start = new PrefetchStart{Block, Opener, PlayState, SourceName};
  Thread = CreateThread(nullptr, 0, IndexPrefetchThread, Start, 0, nullptr);
  if (!Thread)
    delete Start;
}

void CIndexPrefetch::StopPrefetch() {
  if (!Thread)
    return;
  if (WaitForSingleObject(Thread, 0) == WAIT_TIMEOUT) {
    // The flag goes first: a thread woken by the event checks it immediately and would otherwise
    // run another round.
    Block->Stop.store(1, std::memory_order_release);
    SetEvent(Block->Wake);
    if (WaitForSingleObject(Thread, 1000) == WAIT_TIMEOUT)
      WaitForSingleObject(Thread, 1000);
  }
  // This does not end a thread that outlasted both waits. The block stays too, so picture can
  // still serve what was loaded.
  CloseHandle(Thread);
  Thread = nullptr;
}

void CIndexPrefetch::setBase(uint32_t First) {
  if (Block)
    Block->Base.store(uint16_t(First), std::memory_order_relaxed);
}

void CIndexPrefetch::setCount(uint32_t Count) {
  if (Block)
    Block->Count.store(clampCount(Count), std::memory_order_relaxed);
}

bool CIndexPrefetch::picture(uint32_t N, Picture &Out) const {
  if (!Block || N > 0xFFFF)
    return false;
  for (const ThumbnailSlot &Slot : Block->Slots) {
    if (Slot.record() == N)
      return Slot.copyIf(N, Out);
  }
  return false;
}

} // namespace roamview::panel
