/*
 * Runs the thread that fills the slots and the strip's side that steers it. The strip stores the
 * wanted first record and the count in the shared block; the thread picks them up in its next
 * cycle, reads the window from the tape and fills the slots that the window no longer needs. The
 * strip then copies a picture out of whichever slot holds its record. begin has to succeed before
 * the first cycle, because it sets the window size and the pause.
 */
#include "tvdeck/filmroll/thumbnail_loader.h"

#include <algorithm>
#include <vector>

namespace tvdeck::filmroll {

// ---- The worker -----------------------------------------------------------------

bool LoaderWorker::begin() {
  uint16_t Server = 0;
  if (!Store.serverOf(Block.TapeID, Server))
    return false;
  N = Server == 0 ? LocalWindow : ServerWindow;
  Pause = Server == 0 ? LocalPause : ServerPause;
  return true;
}

// The window follows the first visible record: it is loaded again when
// that record moves back at all, forward by more than the hysteresis, or
// when a growing capsule's count moves the window's clamped end.
bool LoaderWorker::needsLoading(uint32_t Wanted, uint32_t Count) const {
  // With N 140 and records 80 to 219 loaded (LastEnd 220), Wanted 100 gives End 220 and loads
  // nothing, while 101 gives 221 and loads, provided Count reaches that far.
  const uint32_t End = std::min(Wanted + N - Hysteresis, Count);
  return Wanted < LastFirst || LastEnd < End;
}

DWORD LoaderWorker::cycle() {
  const bool Locked = RecLock.load(std::memory_order_relaxed);
  // Without the recording lock a tape stays open just until the next cycle, which closes it here;
  // with it the tape stays open across cycles.
  if (Tape && !Locked)
    Tape.reset();
  if (!Tape) {
    const uint32_t Wanted = Block.WantedFirst.load(std::memory_order_relaxed);
    const uint32_t Count = Block.RecordCount.load(std::memory_order_relaxed);
    if (!Locked && !needsLoading(Wanted, Count))
      return IdlePause;
    IIndexStore::Handle Opened = Store.open(Block.TapeID);
    if (!Opened)
      return IdlePause;
    Tape = IndexHandle(Store, Opened);
  }
  if (Block.Stop.load(std::memory_order_relaxed))
    return Pause;
  // Read afresh, because the strip may have scrolled while the tape was being opened.
  const uint32_t Wanted = Block.WantedFirst.load(std::memory_order_relaxed);
  const uint32_t Count = Block.RecordCount.load(std::memory_order_relaxed);
  if (needsLoading(Wanted, Count))
    load(Wanted, Count);
  return Pause;
}

void LoaderWorker::load(uint32_t W, uint32_t C) {
  // N is at most 140, the number of slots, so S stays inside Slots. With 30 records only slots 0
  // to 29 take part.
  const uint32_t Limit = std::min(N, C);
  // Slots whose record has left the window, in slot order, and the records
  // of the window that no slot holds, in ascending order.
  std::vector<size_t> FreeSlots;
  std::vector<bool> Held(Limit, false);
  for (size_t S = 0; S < Limit; ++S) {
    const uint32_t R = Block.Slots[S].record(std::memory_order_relaxed);
    // R >= W is tested first because the unsigned R - W would wrap below W.
    if (R >= W && R - W < N) {
      if (R - W < Limit)
        Held[R - W] = true;
      continue;
    }
    FreeSlots.push_back(S);
  }
  if (FreeSlots.empty())
    return;
  std::vector<uint32_t> Needed;
  for (uint32_t K = 0; K < Limit; ++K) {
    if (!Held[K])
      Needed.push_back(W + K);
  }
  // The test keeps the unsigned C - W from wrapping when W is at or past the end. W 100 with C 150
  // reads 50 records.
  const uint32_t Count = W < C ? std::min(C - W, N) : 0;
  size_t Whole = 0;
  std::vector<uint8_t> Buffer(size_t(Count) * RecordBytes);
  if (Count > 0) {
    // A failed seek or read leaves LastFirst and LastEnd as they were, so a later cycle tries
    // again.
    if (!Store.seek(Tape.get(), HeaderBytes + uint64_t(RecordBytes) * W))
      return;
    size_t Got = 0;
    if (Store.read(Tape.get(), Buffer.data(), Buffer.size(), Got) == ReadResult::Failed)
      return;
    Whole = std::min(Got, Buffer.size()) / RecordBytes;
  }
  for (size_t J = 0; J < FreeSlots.size() && J < Needed.size(); ++J) {
    const uint32_t R = Needed[J];
    // With W 100 and C 150 Needed can run up to 239; records past the count, or not read whole,
    // leave their slot as it is.
    if (R >= C || R - W >= Whole)
      continue;
    Block.Slots[FreeSlots[J]].fill(Buffer.data() + size_t(R - W) * RecordBytes, R);
  }
  LastFirst = W;
  // Records the read did not reach (an index that grows) are tried again.
  LastEnd = std::min({W + N, C, W + uint32_t(Whole)});
}

DWORD WINAPI FilmrollLoaderThread(LPVOID Parameter) {
  // Declared before Worker and so destroyed after it: Worker holds plain references to the block
  // and the store.
  std::unique_ptr<LoaderThreadStart> Start(static_cast<LoaderThreadStart *>(Parameter));
  LoaderBlock &Block = *Start->Block;
  LoaderWorker Worker(Block, *Start->Store, *Start->RecLock);
  if (!Worker.begin())
    return 1;
  for (;;) {
    const DWORD Wait = Worker.cycle();
    if (Block.Stop.load(std::memory_order_acquire))
      break;
    WaitForSingleObject(Block.Wake, Wait);
    if (Block.Stop.load(std::memory_order_acquire))
      break;
  }
  Worker.finish();
  return 0;
}

// ---- The strip's side -------------------------------------------------------------

bool CThumbnailLoader::running() const { return Thread && WaitForSingleObject(Thread, 0) == WAIT_TIMEOUT; }

void CThumbnailLoader::PrepareBitmap(DWORD TapeID, uint32_t RecordCount) {
  DeleteThread();
  // A fresh block: its slots are all empty, and a thread that outlived
  // DeleteThread still writes only into its own.
  Block = std::make_shared<LoaderBlock>();
  // The count is clamped to fit 16 bits: 70000 becomes 65535, where a bare cast would give 4464.
  Block->RecordCount.store(uint16_t(std::min<uint32_t>(RecordCount, 0xFFFF)), std::memory_order_relaxed);
  Block->TapeID = TapeID;
  auto *Start = new LoaderThreadStart{Block, Store, &RecLock};
  Thread = CreateThread(nullptr, 0, FilmrollLoaderThread, Start, 0, nullptr);
  // No thread took over Start, so it is freed here; otherwise the thread's unique_ptr does it.
  if (!Thread)
    delete Start;
}

void CThumbnailLoader::DeleteThread() {
  if (!Thread)
    return;
  for (int Attempt = 0; Attempt < 10; ++Attempt) {
    if (WaitForSingleObject(Thread, 0) != WAIT_TIMEOUT)
      break;
    // The flag goes before the event, or a thread woken early could still read 0 and begin another
    // cycle.
    Block->Stop.store(1, std::memory_order_release);
    SetEvent(Block->Wake);
    if (WaitForSingleObject(Thread, 1000) != WAIT_TIMEOUT)
      break;
  }
  if (WaitForSingleObject(Thread, 0) == WAIT_TIMEOUT && Trace)
    Trace("CFilmrollWnd::DeleteThread: the loader thread did not end; it ends by itself");
  // Closing the handle does not end a thread that still runs.
  CloseHandle(Thread);
  Thread = nullptr;
}

void CThumbnailLoader::setRecordCount(uint32_t Count) {
  if (Block)
    Block->RecordCount.store(uint16_t(std::min<uint32_t>(Count, 0xFFFF)), std::memory_order_relaxed);
}

bool CThumbnailLoader::GetSlotPicture(uint32_t N, uint32_t First, Picture &Out) {
  if (!Block)
    return false;
  // Stored before the lookup, so that a miss moves the thread's window too.
  Block->WantedFirst.store(uint16_t(std::min<uint32_t>(First, 0xFFFF)), std::memory_order_relaxed);
  // The cache holds records 0 to 65535 only.
  if (N > 0xFFFF)
    return false;
  for (const ThumbnailSlot &Slot : Block->Slots) {
    // N is passed again because the loader thread may refill the slot after record() was read.
    if (Slot.record() == N)
      return Slot.copyIf(N, Out);
  }
  return false;
}

BOOL CThumbnailLoader::GetSlotBitmap(uint32_t N, HBITMAP *Bitmap, uint32_t First, HDC Dc, bool FullSize) {
  *Bitmap = nullptr;
  Picture Pixels;
  if (!GetSlotPicture(N, First, Pixels))
    return FALSE;
  *Bitmap = MakeThumbnailBitmap(Dc, Pixels, FullSize);
  return *Bitmap != nullptr;
}

HBITMAP MakeThumbnailBitmap(HDC Dc, const Picture &Pixels, bool FullSize) {
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info.bmiHeader.biPlanes = 1;
  // Rows of a 24-bit bitmap must fill whole 4-byte units; 80 pixels take 240 bytes and 40 take
  // 120, so neither size needs padding.
  Info.bmiHeader.biBitCount = 24;
  Info.bmiHeader.biCompression = BI_RGB;
  if (FullSize) {
    Info.bmiHeader.biWidth = ThumbWidth;
    Info.bmiHeader.biHeight = ThumbHeight; // positive: bottom-up
    return CreateDIBitmap(Dc, &Info.bmiHeader, CBM_INIT, Pixels.data(), &Info, DIB_RGB_COLORS);
  }
  HalfPicture Half;
  halveThumbnail(Pixels.data(), Half.data());
  Info.bmiHeader.biWidth = HalfWidth;
  Info.bmiHeader.biHeight = HalfHeight;
  return CreateDIBitmap(Dc, &Info.bmiHeader, CBM_INIT, Half.data(), &Info, DIB_RGB_COLORS);
}

} // namespace tvdeck::filmroll
