// The film roll's prefetch: a worker thread that keeps the pictures of 100
// consecutive index records, from a base record the strip moves as it
// scrolls, in a block shared with the strip. Each round it frees the slots
// whose records left the window and refills exactly those with the window's
// records no slot holds, so records already in the window are never read
// again. A slot is marked empty before it is refilled and its record number
// is published (release) only after the picture is whole; the strip keeps a
// copy only when the number held from before to after it copied (see
// common/filmroll_core/thumbnail_slot.h).
//
// While playback runs, the thread closes its source between rounds so that
// it does not hold the capsule open; while paused or stopped it keeps it.
//
// The strip and a thread share the block, the opener and the play state by
// ownership: a thread that does not end within StopPrefetch's waits ends on
// its own state, never on freed memory; the next start gets a new block.
#pragma once

#include "roamview/panel/index_source.h"

#include "common/filmroll_core/thumbnail_slot.h"
#include "platform/kernel/kernel.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace roamview::panel {

using tavisk::filmroll::EmptySlot;
using tavisk::filmroll::Picture;
using tavisk::filmroll::ThumbnailSlot;

inline constexpr uint32_t PrefetchSlots = 100;
// Pauses of the thread: between rounds, and between tries to reopen.
inline constexpr DWORD RoundPause = 100, ReopenPause = 500;
// The application's playState while it plays.
inline constexpr int PlayStatePlaying = 0;

struct PrefetchBlock {
  PrefetchBlock();
  ~PrefetchBlock();
  PrefetchBlock(const PrefetchBlock &) = delete;
  PrefetchBlock &operator=(const PrefetchBlock &) = delete;

  std::atomic<uint16_t> Base{0};
  std::array<ThumbnailSlot, PrefetchSlots> Slots;
  std::atomic<uint16_t> Count{0};
  std::atomic<uint32_t> Stop{0};
  std::atomic<uint32_t> SourceKind{0};
  // Set with the stop flag, so that a pausing thread wakes at once.
  HANDLE Wake = nullptr;
};

// The thread's rounds, callable without a thread.
class PrefetchWorker {
public:
  PrefetchWorker(PrefetchBlock &Block, IIndexOpener &Opener, std::string SourceName, const std::atomic<int> &PlayState)
      : Block(Block), Opener(Opener), SourceName(std::move(SourceName)), PlayState(PlayState) {}

  // The first opening; false ends the thread before any fill.
  bool begin();
  // One round: close or reopen as the play state asks, then fill. Returns
  // the pause before the next round; 0 when the thread must end (the source
  // failed).
  DWORD round();
  bool sourceOpen() const { return bool(Reader); }

private:
  void fill();
  bool stopping() const { return Block.Stop.load(std::memory_order_acquire) != 0; }

  PrefetchBlock &Block;
  IIndexOpener &Opener;
  std::string SourceName;
  const std::atomic<int> &PlayState;
  std::unique_ptr<IIndexReader> Reader;
  uint32_t LastBase = 0xFFFFFFFF;
  bool Failed = false;
};

// The strip's side: the current block and its thread.
class CIndexPrefetch {
public:
  CIndexPrefetch(std::shared_ptr<IIndexOpener> Opener, std::shared_ptr<const std::atomic<int>> PlayState)
      : Opener(std::move(Opener)), PlayState(std::move(PlayState)) {}
  ~CIndexPrefetch() { StopPrefetch(); }
  CIndexPrefetch(const CIndexPrefetch &) = delete;
  CIndexPrefetch &operator=(const CIndexPrefetch &) = delete;

  // Stops a running thread and starts one over empty slots at base 0.
  void StartPrefetch(const std::string &SourceName, int Kind, uint32_t Count);
  // Stop flag, then up to a second and a second more for the thread to end.
  void StopPrefetch();
  void setBase(uint32_t First);
  void setCount(uint32_t Count);
  // The picture of record N when a slot holds it whole.
  bool picture(uint32_t N, Picture &Out) const;

  bool running() const;
  const PrefetchBlock *block() const { return Block.get(); }

private:
  std::shared_ptr<IIndexOpener> Opener;
  std::shared_ptr<const std::atomic<int>> PlayState;
  std::shared_ptr<PrefetchBlock> Block;
  HANDLE Thread = nullptr;
};

DWORD WINAPI IndexPrefetchThread(LPVOID Parameter);

} // namespace roamview::panel
