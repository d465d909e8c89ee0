// The film roll's thumbnail loader: a worker thread that keeps the pictures
// of a window of records around the first visible one in the cache, with a
// hysteresis of 20 records, reading the whole window in one seek and one
// read; and the strip's side of it, which starts and stops the thread and
// makes bitmaps of the cached pictures.
//
// The thread and the strip share the block and the store by ownership: a
// thread that does not end within DeleteThread's waits keeps its own
// references and ends on its own, never on freed state, and closes its tape
// when it does; the next tape gets a block of its own.
#pragma once

#include "tvdeck/filmroll/index_store.h"
#include "tvdeck/filmroll/thumbnail_cache.h"

#include "platform/gdi/gdi.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace tvdeck::filmroll {

// Window sizes and pauses of the thread: a tape of the local database, a
// tape of a server.
inline constexpr uint32_t LocalWindow = 140, ServerWindow = 50;
inline constexpr DWORD LocalPause = 100, ServerPause = 500, IdlePause = 500;
inline constexpr uint32_t Hysteresis = 20;

// One cycle after another of the thread, callable without a thread.
class LoaderWorker {
public:
  LoaderWorker(LoaderBlock &Block, IIndexStore &Store, const std::atomic<bool> &RecLock)
      : Block(Block), Store(Store), RecLock(RecLock) {}

  // Reads the tape's server; false when it cannot.
  bool begin();
  // One cycle; the pause before the next, in ms.
  DWORD cycle();
  // Closes the tape.
  void finish() { Tape.reset(); }

  uint32_t window() const { return N; }
  bool tapeOpen() const { return bool(Tape); }

private:
  bool needsLoading(uint32_t Wanted, uint32_t Count) const;
  void load(uint32_t Wanted, uint32_t Count);

  LoaderBlock &Block;
  IIndexStore &Store;
  const std::atomic<bool> &RecLock;
  IndexHandle Tape;
  uint32_t N = LocalWindow;
  DWORD Pause = LocalPause;
  uint32_t LastFirst = 0xFFFF; // L: the first record of the window loaded last
  uint32_t LastEnd = 0;        // E: the end of that window
};

// The strip's side: the current block and its thread.
class CThumbnailLoader {
public:
  // Store and RecLock are shared with every thread this loader starts.
  CThumbnailLoader(std::shared_ptr<IIndexStore> Store, const std::atomic<bool> &RecLock)
      : Store(std::move(Store)), RecLock(RecLock) {}
  ~CThumbnailLoader() { DeleteThread(); }
  CThumbnailLoader(const CThumbnailLoader &) = delete;
  CThumbnailLoader &operator=(const CThumbnailLoader &) = delete;

  // Stops a running thread and starts one for the tape with empty slots.
  void PrepareBitmap(DWORD TapeID, uint32_t RecordCount);
  // Stops the thread: up to ten waits of a second, each after setting the
  // stop flag; a thread still running after them is left to end by itself.
  void DeleteThread();
  void setRecordCount(uint32_t Count);
  // The picture of record N when a slot holds it whole; First is the first
  // visible record, which the thread keeps its window at.
  bool GetSlotPicture(uint32_t N, uint32_t First, Picture &Out);
  // The same as a new bitmap for the strip's device context (the caller
  // deletes it): 80x60, or 40x30 averaged in the half-size style.
  BOOL GetSlotBitmap(uint32_t N, HBITMAP *Bitmap, uint32_t First, HDC Dc, bool FullSize);

  bool running() const;
  // The block of the current thread (tests look into the slots).
  const LoaderBlock *block() const { return Block.get(); }
  // Where DeleteThread says that a thread did not end.
  void setTrace(std::function<void(const std::string &)> Sink) { Trace = std::move(Sink); }

private:
  std::shared_ptr<IIndexStore> Store;
  const std::atomic<bool> &RecLock;
  std::shared_ptr<LoaderBlock> Block;
  HANDLE Thread = nullptr;
  std::function<void(const std::string &)> Trace;
};

// A device-dependent bitmap of a cached picture for the device context:
// the 80x60 picture itself, or the 40x30 half-size one.
HBITMAP MakeThumbnailBitmap(HDC Dc, const Picture &Pixels, bool FullSize);

// The thread procedure; its parameter is a heap-held LoaderThreadStart,
// which the thread deletes.
struct LoaderThreadStart {
  std::shared_ptr<LoaderBlock> Block;
  std::shared_ptr<IIndexStore> Store;
  const std::atomic<bool> *RecLock;
};
DWORD WINAPI FilmrollLoaderThread(LPVOID Parameter);

} // namespace tvdeck::filmroll
