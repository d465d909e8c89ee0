// The GOP scanner on arbitrary movie data: every entry it reports lies in
// the data, and next and previous answers stay in their bounds. The kind
// reader reads only what it was given and names only the two kinds.
#include "memory_source.h"

#include "platform/outside/gopinfo/mpeg_info.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  gopinfo::test::MemorySource Source(std::string(reinterpret_cast<const char *>(Data), Size));
  gopinfo::BlockCache Cache(Source);
  bool Packs = gopinfo::streamHasPacks(Cache);
  gopinfo::scanGops(Cache, Packs, 0, UINT64_MAX, [&](uint64_t Entry) {
    if (Entry >= Size)
      std::abort();
    return true;
  });
  for (uint64_t At : {uint64_t(0), uint64_t(Size / 3), uint64_t(Size / 2), uint64_t(Size)}) {
    uint64_t Next = gopinfo::nextGop(Cache, At, Size);
    if (Next > Size || (Next <= At && Next != Size))
      std::abort();
    uint64_t Prev = gopinfo::prevGop(Cache, At);
    if (Prev > At || (Prev == At && At != 0))
      std::abort();
  }
  if (std::optional<gopinfo::MpegKind> Kind = gopinfo::mpegKindOf(Data, Size))
    if (Kind->Kind != 1 && Kind->Kind != 2)
      std::abort();
  return 0;
}
