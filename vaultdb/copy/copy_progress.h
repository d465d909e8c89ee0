// The progress object of one copy or move call: the caller's callback (of
// either kind), the progress block it is shown, and the record of old and
// new tape IDs that the copies of the call made, through which copied list
// tapes are pointed at the copies of their movie tapes.
#pragma once

#include "vaultdb/kavo_records.h"

#include "platform/kernel/types.h"

#include <cstdint>
#include <map>

namespace vaultdb {

class KavoProgress {
public:
  KavoProgress();
  explicit KavoProgress(KavoProgressCallback Callback);
  explicit KavoProgress(KavoProgressBlockCallback Callback);

  // Stores total and done in the block and shows them to the callback;
  // true when the callback asks to cancel. Without a callback: false.
  bool report(uint64_t Total, uint64_t Done);
  // Shows the block as it stands (the multi exports ask before each tape);
  // true when the callback asks to cancel.
  bool cancelRequested();

  void setName(const char *Name);
  void setCount(uint32_t Count) { Block.Count = Count; }
  void nextOrdinal() { ++Block.Ordinal; }
  const KavoProgressBlock &block() const { return Block; }

  // Old tape ID -> the ID of its copy, for the whole call.
  std::map<uint32_t, uint32_t> Copies;

private:
  bool show();

  KavoProgressBlock Block;
  KavoProgressCallback Values = nullptr;
  KavoProgressBlockCallback Whole = nullptr;
};

} // namespace vaultdb
