/*
 * Keeps the tapes one connection has open, keyed by handles from the shared OpenHandleTable. add
 * allocates a handle and stores the tape; find lends a pointer, while take moves ownership out and
 * leaves the handle allocated, so the caller must release it after destroying the entry. Both
 * endConnection and the destructor run closeAll, which empties the map, so the second run finds
 * nothing to close.
 */
#include "tvserver/transfer/transfer_state.h"

#include "tvserver/app/server_app.h"
#include "tvserver/connection.h"
#include "tvserver/res/resource_ids.h"
#include "tvserver/transfer/data_ports.h"
#include "tvserver/transfer/open_handles.h"
#include "tvserver/transfer/thumbnail_palette.h"
#include "tvserver/transfer/transfer_util.h"
#include "vaultdb/vaultdb.h"

#include <string>

namespace tvserver {

OpenTape::OpenTape() = default;
OpenTape::~OpenTape() = default;

// Must run before the ports are destroyed. A tape carries either the read pair or the write pair,
// hence the null checks.
void OpenTape::forgetConnection() {
  if (ReadMovie)
    ReadMovie->Sender.forgetConnection();
  if (ReadIndex)
    ReadIndex->Sender.forgetConnection();
  if (WriteMovie)
    WriteMovie->Receiver.forgetConnection();
  if (WriteIndex)
    WriteIndex->Receiver.forgetConnection();
}

TransferState::TransferState() = default;

TransferState::~TransferState() {
  // Normally endConnection emptied everything; a state destroyed without it
  // still gives its tapes and handles back, without a connection to log to.
  closeAll(nullptr);
}

void TransferState::endConnection(Connection &C) { closeAll(&C); }

void TransferState::closeAll(Connection *C) {
  while (!Tapes.empty()) {
    auto It = Tapes.begin();
    int Handle = It->first;
    std::unique_ptr<OpenTape> Entry = std::move(It->second);
    // The entry leaves the map before any closing call, so find can no longer return it.
    Tapes.erase(It);
    if (!C)
      Entry->forgetConnection();
    if (Entry->writing()) {
      // An upload that was not finished with "WriteCloseTape" is discarded.
      std::string Name = tapeName(Entry->Tape);
      KavoCloseTape(Entry->Window, Entry->Tape);
      KavoDeleteTape(Entry->Window, Entry->TapeID, 1);
      if (C)
        C->log(resourceWithName(ids::UploadDiscarded, Name));
    } else {
      KavoCloseTapeWithNotice(Entry->Window, Entry->Tape);
    }
    // Ports go before the handle, so its number cannot be allocated again while they exist.
    Entry.reset(); // the ports, with their log lines
    release(Handle);
  }
}

OpenTape *TransferState::find(int64_t Handle) {
  // Checked before narrowing: 4294967297 would otherwise become 1 and reach the tape of handle 1.
  if (Handle < 1 || Handle > INT32_MAX)
    return nullptr;
  auto It = Tapes.find(int(Handle));
  return It == Tapes.end() ? nullptr : It->second.get();
}

int TransferState::add(std::unique_ptr<OpenTape> Tape) {
  int Handle = OpenHandleTable::instance().allocate();
  Tapes[Handle] = std::move(Tape);
  return Handle;
}

std::unique_ptr<OpenTape> TransferState::take(int Handle) {
  auto It = Tapes.find(Handle);
  if (It == Tapes.end())
    return nullptr;
  std::unique_ptr<OpenTape> Entry = std::move(It->second);
  Tapes.erase(It);
  return Entry;
}

void TransferState::release(int Handle) { OpenHandleTable::instance().release(Handle); }

ThumbnailPalette &TransferState::palette() {
  if (!Palette)
    Palette = std::make_unique<ThumbnailPalette>();
  return *Palette;
}

} // namespace tvserver
