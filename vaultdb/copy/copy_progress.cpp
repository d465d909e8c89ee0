/*
 * Passes the state of one copy or move to the callback the caller supplied and turns its answer
 * into a cancel flag. report() and cancelRequested() both go through show(), which reads the one
 * block the setters also fill, so a cancel check repeats the figures of the last report.
 */
#include "vaultdb/copy/copy_progress.h"

#include "vaultdb/core/platform.h"

#include <cstring>

namespace vaultdb {

static constexpr DWORD CallbackCancels = 1;

KavoProgress::KavoProgress() {
  std::memset(&Block, 0, sizeof Block);
  Block.Count = 1;
  Block.Total = 1;
}

KavoProgress::KavoProgress(KavoProgressCallback Callback) : KavoProgress() { Values = Callback; }

KavoProgress::KavoProgress(KavoProgressBlockCallback Callback) : KavoProgress() { Whole = Callback; }

bool KavoProgress::show() {
  if (Whole)
    return Whole(Block) == CallbackCancels;
  // Each 64-bit figure goes out low half first: a total of 0x100000002 is passed as 2, 1.
  if (Values)
    return Values(DWORD(Block.Total), DWORD(Block.Total >> 32), DWORD(Block.Done), DWORD(Block.Done >> 32)) ==
           CallbackCancels;
  return false;
}

bool KavoProgress::report(uint64_t Total, uint64_t Done) {
  Block.Total = Total;
  Block.Done = Done;
  return show();
}

bool KavoProgress::cancelRequested() { return show(); }

void KavoProgress::setName(const char *Name) {
  // Clearing the whole field ends the name with a zero and leaves nothing of a longer earlier one.
  std::memset(Block.Name, 0, sizeof Block.Name);
  if (!Name)
    return;
  // Never cut a UTF-8 sequence in two.
  size_t Length = tavisk::kernel::utf8PrefixLength(Name, sizeof Block.Name - 1);
  std::memcpy(Block.Name, Name, Length);
}

} // namespace vaultdb
