// Rewriting the tape IDs inside list data after the movie tapes it names
// were registered again under new IDs.
#include "vaultdb/catalogue/folder_refresh.h"

#include "vaultdb/tapes/tape_data.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_open.h"
#include "vaultdb/vaultdb.h"

#include <cstring>

namespace vaultdb {

namespace {

// The layout of list data (little-endian): a 16-byte head counting the
// reference entries (u16 at 12) and the clip entries (u16 at 14); the
// reference entries, 8 bytes each; the clip entries, 96 bytes each; a
// 224-byte block counting the trailing entries (u32 at 8); one 128-byte
// entry per clip; the trailing entries, 192 bytes each. Reference and clip
// entries hold a tape ID in their second u32.
inline constexpr size_t ListHeadSize = 16;
inline constexpr size_t ListReferenceSize = 8;
inline constexpr size_t ListClipSize = 96;
inline constexpr size_t ListBlockSize = 224;
inline constexpr size_t ListClipExtraSize = 128;
inline constexpr size_t ListTrailingSize = 192;

uint32_t loadLe(const std::string &Data, size_t At, size_t Width) {
  uint32_t Value = 0;
  for (size_t I = 0; I < Width; ++I)
    Value |= uint32_t(uint8_t(Data[At + I])) << (8 * I);
  return Value;
}

void storeLe32(std::string &Data, size_t At, uint32_t Value) {
  for (size_t I = 0; I < 4; ++I)
    Data[At + I] = char(uint8_t(Value >> (8 * I)));
}

void remapEntries(std::string &Data, size_t From, size_t Count, size_t Stride, const std::vector<IdPair> &Mapping) {
  for (size_t Entry = 0; Entry < Count; ++Entry) {
    size_t At = From + Entry * Stride + 4;
    uint32_t Id = loadLe(Data, At, 4);
    for (const IdPair &Pair : Mapping)
      if (Pair.OldID == Id) {
        storeLe32(Data, At, Pair.NewID);
        break;
      }
  }
}

} // namespace

DWORD remapListData(std::string &Data, const std::vector<IdPair> &Mapping) {
  if (Data.size() < ListHeadSize)
    return KAVO_E_END_OF_DATA;
  size_t References = loadLe(Data, 12, 2), Clips = loadLe(Data, 14, 2);
  size_t ClipsAt = ListHeadSize + References * ListReferenceSize;
  size_t BlockAt = ClipsAt + Clips * ListClipSize;
  if (Data.size() < BlockAt + ListBlockSize)
    return KAVO_E_END_OF_DATA;
  uint64_t Trailing = loadLe(Data, BlockAt + 8, 4);
  uint64_t End = BlockAt + ListBlockSize + Clips * ListClipExtraSize + Trailing * ListTrailingSize;
  if (Data.size() < End)
    return KAVO_E_END_OF_DATA;
  remapEntries(Data, ListHeadSize, References, ListReferenceSize, Mapping);
  remapEntries(Data, ClipsAt, Clips, ListClipSize, Mapping);
  return KAVO_OK;
}

} // namespace vaultdb

using namespace vaultdb;

DWORD _KavoRewriteListIds(HWND Window, DWORD ListTapeID, const std::vector<IdPair> &Mapping) {
  TapeInfo *Tape = nullptr;
  if (DWORD Result = _KavoOpenTapeCore(Window, &Tape, ListTapeID, 0, 0, 1, nullptr, 1))
    return Result;
  if (Tape->Type != 1) {
    _KavoCloseTapeCore(Window, Tape, 0);
    return KAVO_E_BAD_TAPE_TYPE;
  }
  // The whole list data, so that nothing behind the known parts is lost.
  std::string Data;
  for (;;) {
    char Chunk[65536];
    ULONGLONG Got = 0;
    DWORD Result = KavoReadListData(Window, reinterpret_cast<BYTE *>(Chunk), sizeof Chunk, 0, &Got, Tape);
    Data.append(Chunk, size_t(Got));
    if (Result == KAVO_E_END_OF_DATA || (Result == 0 && Got == 0))
      break;
    if (Result) {
      _KavoCloseTapeCore(Window, Tape, 0);
      return Result;
    }
  }
  _KavoCloseTapeCore(Window, Tape, 0);
  // A list tape without list data has nothing to rewrite; damaged list data
  // is left as it is rather than half rewritten.
  if (Data.empty())
    return KAVO_OK;
  std::string Before = Data;
  if (DWORD Result = remapListData(Data, Mapping))
    return Result;
  if (Data == Before)
    return KAVO_OK;

  if (DWORD Result = _KavoOpenTapeCore(Window, &Tape, ListTapeID, 1, 0, 1, nullptr, 1))
    return Result;
  uint64_t Written = 0;
  DWORD Result = _KavoWriteListDataRaw(Window, reinterpret_cast<const BYTE *>(Data.data()), Data.size(), &Written,
                                       Tape);
  DWORD Closed = _KavoCloseTapeCore(Window, Tape, 0);
  return Result ? Result : Closed;
}
