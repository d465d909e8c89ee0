// The exports of chandb that work on an open channel table.
#include "lookup/chandb/chandb.h"

#include "lookup/chandb/channel_db.h"

#include <new>

using chandb::ChandbHandleData;
using chandb::ChannelEntry;

namespace {

// The entry a caller's record describes: CHANDB_E_ARGUMENT for a missing
// record, another record version, or captions that would break the file.
ChandbResult entryOf(const ChandbChannel *Record, ChannelEntry *Out) {
  // The null test stands first because Version is read through the pointer. Out is used only once
  // the version has matched, as the layout of any other version is not known here.
  if (!Record || Record->Version != CHANDB_RECORD_VERSION)
    return CHANDB_E_ARGUMENT;
  try {
    return chandb::entryFromRecord(*Record, Out) ? 0 : CHANDB_E_ARGUMENT;
  } catch (const std::bad_alloc &) {
    // Building the captions can run out of memory. The exception is turned into a code here, so it
    // does not leave through an exported function.
    return CHANDB_E_MEMORY;
  }
}

// The sign is tested before the cast to size_t. With 3 entries, 0 to 2 pass while -1 and 3 fail;
// an empty table refuses every index.
bool inRange(const ChandbHandleData &H, long Index) {
  return Index >= 0 && static_cast<size_t>(Index) < H.Table.size();
}

// Runs Body on a copy of the entry, so a failed allocation leaves the table
// as it was.
template <class Fn> ChandbResult withEntry(const ChandbChannel *Record, Fn Body) {
  ChannelEntry Entry;
  if (ChandbResult R = entryOf(Record, &Entry))
    return R;
  try {
    // Entry is already complete here, so Body only has to move it into the table. A refused record
    // returns earlier and Body never runs.
    Body(std::move(Entry));
  } catch (const std::bad_alloc &) {
    return CHANDB_E_MEMORY;
  }
  return 0;
}

} // namespace

TAVISK_EXPORT ChandbResult CHANDB_Open(ChandbHandle *handle) {
  if (!handle)
    return CHANDB_E_ARGUMENT;
  // The result goes through a local, so the caller's handle changes only on success. A handle
  // given out here is released by CHANDB_Close or CHANDB_WriteClose.
  ChandbHandleData *Data = nullptr;
  if (ChandbResult R = chandb::openChannelDb(&Data))
    return R;
  *handle = Data;
  return 0;
}

TAVISK_EXPORT ChandbResult CHANDB_Close(ChandbHandle handle) {
  ChandbHandleData *H = chandb::handleData(handle);
  if (!H)
    return CHANDB_E_HANDLE;
  chandb::freeHandle(H);
  return 0;
}

TAVISK_EXPORT ChandbResult CHANDB_WriteClose(ChandbHandle handle) {
  ChandbHandleData *H = chandb::handleData(handle);
  if (!H)
    return CHANDB_E_HANDLE;
  ChandbResult R = chandb::writeChannelDb(*H);
  // The handle is freed even when the write failed. The caller gets the write's code but must not
  // use the handle again.
  chandb::freeHandle(H);
  return R;
}

TAVISK_EXPORT ChandbResult CHANDB_GetFirstChannel(ChandbHandle handle, ChandbChannel *channel) {
  ChandbHandleData *H = chandb::handleData(handle);
  if (!H)
    return CHANDB_E_HANDLE;
  if (!channel)
    return CHANDB_E_ARGUMENT;
  H->Cursor = 0;
  if (!inRange(*H, 0))
    return CHANDB_E_RANGE;
  chandb::recordFromEntry(H->Table.at(0), channel);
  return 0;
}

TAVISK_EXPORT ChandbResult CHANDB_GetNextChannel(ChandbHandle handle, ChandbChannel *channel) {
  ChandbHandleData *H = chandb::handleData(handle);
  if (!H)
    return CHANDB_E_HANDLE;
  if (!channel || channel->Version != CHANDB_RECORD_VERSION)
    return CHANDB_E_ARGUMENT;
  // The cursor moves first, and stays just past the end once there.
  if (H->Cursor < static_cast<long>(H->Table.size()))
    ++H->Cursor;
  // With 3 entries the cursor runs 0, 1, 2, 3 and then stays at 3. Each call at 3 returns
  // CHANDB_E_RANGE and leaves the caller's record as it was.
  if (!inRange(*H, H->Cursor))
    return CHANDB_E_RANGE;
  chandb::recordFromEntry(H->Table.at(static_cast<size_t>(H->Cursor)), channel);
  return 0;
}

TAVISK_EXPORT ChandbResult CHANDB_GetChannelAt(ChandbHandle handle, int index, ChandbChannel *channel) {
  ChandbHandleData *H = chandb::handleData(handle);
  if (!H)
    return CHANDB_E_HANDLE;
  if (!channel || channel->Version != CHANDB_RECORD_VERSION)
    return CHANDB_E_ARGUMENT;
  if (!inRange(*H, index))
    return CHANDB_E_RANGE;
  chandb::recordFromEntry(H->Table.at(static_cast<size_t>(index)), channel);
  return 0;
}

TAVISK_EXPORT ChandbResult CHANDB_SetChannelAt(ChandbHandle handle, int index,
                                               const ChandbChannel *channel) {
  ChandbHandleData *H = chandb::handleData(handle);
  if (!H)
    return CHANDB_E_HANDLE;
  // The index is checked before the record, and with a code of its own: a bad index together with
  // a null record gives CHANDB_E_SET_RANGE.
  if (!inRange(*H, index))
    return CHANDB_E_SET_RANGE;
  return withEntry(channel, [&](ChannelEntry E) { H->Table.replace(size_t(index), std::move(E)); });
}

TAVISK_EXPORT ChandbResult CHANDB_InsertChannelAt(ChandbHandle handle, int index,
                                                  const ChandbChannel *channel) {
  ChandbHandleData *H = chandb::handleData(handle);
  if (!H)
    return CHANDB_E_HANDLE;
  // Appending is CHANDB_AddChannel's job.
  if (!inRange(*H, index))
    return CHANDB_E_RANGE;
  return withEntry(channel, [&](ChannelEntry E) {
    H->Table.insert(size_t(index), std::move(E));
    // This runs after the insert, so an insert that throws leaves the cursor on its entry.
    // Example: the cursor is at 1 and a record goes in at 0; the current entry is now at 2, and so
    // is the cursor.
    if (index <= H->Cursor)
      ++H->Cursor;
  });
}

TAVISK_EXPORT ChandbResult CHANDB_RemoveChannelAt(ChandbHandle handle, int index) {
  ChandbHandleData *H = chandb::handleData(handle);
  if (!H)
    return CHANDB_E_HANDLE;
  if (!inRange(*H, index))
    return CHANDB_E_RANGE;
  H->Table.remove(size_t(index));
  // Removing the current entry also steps back, so the next CHANDB_GetNextChannel lands on the
  // entry that took its place: cursor 1, remove 1, cursor 0, next 1.
  if (index <= H->Cursor)
    --H->Cursor;
  return 0;
}

TAVISK_EXPORT ChandbResult CHANDB_AddChannel(ChandbHandle handle, const ChandbChannel *channel) {
  ChandbHandleData *H = chandb::handleData(handle);
  if (!H)
    return CHANDB_E_HANDLE;
  // The new entry goes behind all others, so the cursor needs no correction.
  return withEntry(channel, [&](ChannelEntry E) { H->Table.add(std::move(E)); });
}

TAVISK_EXPORT ChandbResult CHANDB_GetChannelSize(ChandbHandle handle, int *size) {
  ChandbHandleData *H = chandb::handleData(handle);
  if (!H)
    return CHANDB_E_HANDLE;
  if (!size)
    return CHANDB_E_ARGUMENT;
  *size = static_cast<int>(H->Table.size());
  return 0;
}

// The answer comes from the table's counters per function bit. With functions 3, 3 and 1, bit 0
// counts 3 entries and bit 1 counts 2, and mask 3 gives the smaller count, 2.
TAVISK_EXPORT ChandbResult CHANDB_GetFuncONSize(ChandbHandle handle, uint16_t mask, int *size) {
  ChandbHandleData *H = chandb::handleData(handle);
  if (!H)
    return CHANDB_E_HANDLE;
  if (!size)
    return CHANDB_E_ARGUMENT;
  *size = H->Table.funcOnSize(mask);
  return 0;
}
