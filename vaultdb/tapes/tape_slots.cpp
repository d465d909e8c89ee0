/*
 * Picks a free slot in a tape table header held in memory, marks it used and moves the counters
 * along; nothing reaches the disk until the caller writes the header.
 */
#include "vaultdb/tapes/tape_slots.h"

#include "vaultdb/kavo_codes.h"

namespace vaultdb {

static int firstFree(const std::string &Index, uint32_t From, uint32_t To) {
  for (uint32_t Slot = From; Slot < To && Slot < Index.size(); ++Slot)
    if (Index[Slot] == TapeIndexFree)
      return int(Slot);
  return -1;
}

DWORD takeTapeSlot(TapeTableHeader &Header, uint32_t Type, bool WantIdOne, uint32_t &TapeID) {
  TapeID = 0;
  if (Header.Index.size() != TapeSlotCount || Header.CurrentCount >= TapeSlotCount)
    return KAVO_E_NO_FREE_SLOT;
  // PrevCreated names the ID handed out last, which is the slot index of the
  // one after it.
  uint32_t Start = Header.PrevCreated;
  int Slot = firstFree(Header.Index, Start, TapeSlotCount);
  if (Slot < 0)
    Slot = firstFree(Header.Index, 1, Start);
  bool ForceOne = WantIdOne && Type == 0 && Header.Index[0] == TapeIndexFree;
  if (ForceOne)
    Slot = 0;
  if (Slot < 0)
    return KAVO_E_NO_FREE_SLOT;
  Header.Index[size_t(Slot)] = Type == 1 ? TapeIndexList : TapeIndexMovie;
  Header.CurrentCount = uint16_t(Header.CurrentCount + 1);
  TapeID = uint32_t(Slot) + 1;
  // Handing out ID 8000 stores 1, so the next search starts at slot index 1, which is ID 2. A
  // forced ID 1 leaves the search where it stood.
  if (!ForceOne)
    Header.PrevCreated = uint16_t(TapeID >= TapeSlotCount ? 1 : TapeID);
  return KAVO_OK;
}

} // namespace vaultdb
