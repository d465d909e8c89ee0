// Rewriting the tape IDs inside list data after the movie tapes it names
// were registered again under new IDs.
#include "vaultdb/catalogue/folder_refresh.h"

#include "vaultdb/copy/list_data.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/tape_data.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_open.h"
#include "vaultdb/vaultdb.h"

#include <unordered_map>

namespace vaultdb {

DWORD remapListData(std::string &Data, const std::vector<IdPair> &Mapping) {
  // emplace keeps the first pair of an old ID.
  std::unordered_map<uint32_t, uint32_t> NewIds;
  NewIds.reserve(Mapping.size());
  for (const IdPair &Pair : Mapping)
    NewIds.emplace(Pair.OldID, Pair.NewID);
  return renameListEntries(Data, [&](uint32_t Id) {
    auto Found = NewIds.find(Id);
    return Found == NewIds.end() ? Id : Found->second;
  });
}

} // namespace vaultdb

using namespace vaultdb;

DWORD _KavoRewriteListIds(HWND Window, DWORD ListTapeID, const std::vector<IdPair> &Mapping) {
  // Both opens keep the list data: a plain write open would drop the list's
  // reference entries, which still hold.
  TapeInfo *Tape = nullptr;
  if (DWORD Result = _KavoOpenTapeCore(Window, &Tape, ListTapeID, 0, 0, 1, nullptr, 1))
    return Result;
  // The whole list data, so that nothing behind the known parts is lost.
  std::string Data;
  DWORD Result = Tape->Type == 1 ? readAllListData(Window, Tape, Data) : DWORD(KAVO_E_BAD_TAPE_TYPE);
  _KavoCloseTapeCore(Window, Tape, 0);
  if (Result)
    return Result;
  // A list tape without list data has nothing to rewrite; damaged list data
  // is left as it is rather than half rewritten.
  if (Data.empty())
    return KAVO_OK;
  std::string Before = Data;
  if (DWORD Remapped = remapListData(Data, Mapping))
    return Remapped;
  if (Data == Before)
    return KAVO_OK;

  if (DWORD Opened = _KavoOpenTapeCore(Window, &Tape, ListTapeID, 1, 0, 1, nullptr, 1))
    return Opened;
  uint64_t Written = 0;
  Result = _KavoWriteListDataRaw(Window, reinterpret_cast<const BYTE *>(Data.data()), Data.size(), &Written, Tape);
  if (!Result && Written != Data.size())
    Result = KAVO_E_LIST_WRITE;
  DWORD Closed = _KavoCloseTapeCore(Window, Tape, 0);
  return Result ? Result : Closed;
}
