/*
 * Copies a data object's formats onto the clipboard as memory blocks, and builds a fresh data
 * object from those blocks when one is asked for. Setting also keeps a counted reference to the
 * caller's object in one mutex-guarded slot per process. Reads never go through that slot; it only
 * tells whether a given object is current and whether a null set may empty the clipboard.
 */
#include "platform/shell/dragdrop.h"

#include "platform/shell/clipboard.h"
#include "platform/shell/internal/data_object.h"

#include <cstring>
#include <mutex>

namespace tavisk::shell {

namespace {
// The object last put on the clipboard by this process, until the
// clipboard is emptied through OleSetClipboard(null) or flushed.
struct Current {
  std::mutex Lock;
  IDataObject *Data = nullptr;
};
// Allocated once and never deleted, so the mutex stays usable for calls made while static objects
// are being destroyed.
Current &current() {
  static Current *C = new Current;
  return *C;
}

// Gives back the reference that OleSetClipboard took. A null Expected matches whatever is held; an
// empty slot is left alone.
void forget(IDataObject *Expected) {
  Current &C = current();
  std::lock_guard<std::mutex> Guard(C.Lock);
  if (C.Data && (!Expected || C.Data == Expected)) {
    C.Data->Release();
    C.Data = nullptr;
  }
}
} // namespace

} // namespace tavisk::shell

using namespace tavisk::shell;

extern "C" {

HRESULT OleSetClipboard(LPDATAOBJECT Data) {
  if (!Data) {
    {
      // The inner scope releases the mutex before forget() below locks it again; std::mutex is not
      // recursive.
      Current &C = current();
      std::lock_guard<std::mutex> Guard(C.Lock);
      if (!C.Data)
        return S_OK; // what the clipboard holds is not ours to empty
    }
    if (!OpenClipboard(nullptr))
      return CLIPBRD_E_CANT_OPEN;
    EmptyClipboard();
    CloseClipboard();
    forget(nullptr);
    return S_OK;
  }
  // Read before the clipboard is opened, so when opening fails both its contents and the
  // remembered object stay as they were.
  FormatBytes Formats = readFormats(Data);
  if (!OpenClipboard(nullptr))
    return CLIPBRD_E_CANT_OPEN;
  EmptyClipboard();
  bool Ok = true;
  for (const auto &[Format, Bytes] : Formats) {
    HGLOBAL Block = GlobalAlloc(GMEM_MOVEABLE, Bytes.size());
    if (!Block) {
      Ok = false;
      break;
    }
    if (!Bytes.empty()) {
      std::memcpy(GlobalLock(Block), Bytes.data(), Bytes.size());
      GlobalUnlock(Block);
    }
    // On success the block belongs to the clipboard and must not be freed here; only a refused
    // block is still ours.
    if (!SetClipboardData(Format, Block)) {
      GlobalFree(Block);
      Ok = false;
      break;
    }
  }
  CloseClipboard();
  // Done even when a format failed: the clipboard has been emptied by now, so the earlier object
  // no longer describes it.
  forget(nullptr);
  if (!Ok)
    return CLIPBRD_E_CANT_SET;
  Data->AddRef();
  Current &C = current();
  std::lock_guard<std::mutex> Guard(C.Lock);
  C.Data = Data;
  return S_OK;
}

HRESULT OleGetClipboard(LPDATAOBJECT *Data) {
  if (!Data)
    return E_INVALIDARG;
  *Data = nullptr;
  if (!OpenClipboard(nullptr))
    return CLIPBRD_E_CANT_OPEN;
  FormatBytes Formats;
  for (UINT F = EnumClipboardFormats(0); F; F = EnumClipboardFormats(F)) {
    HANDLE Block = GetClipboardData(F);
    const auto *Bytes = static_cast<const uint8_t *>(GlobalLock(Block));
    // A format whose block cannot be locked is left out; the call still succeeds with the others.
    if (!Bytes)
      continue;
    Formats.emplace_back(static_cast<CLIPFORMAT>(F),
                         std::vector<uint8_t>(Bytes, Bytes + GlobalSize(Block)));
    GlobalUnlock(Block);
  }
  CloseClipboard();
  *Data = dataObjectOf(std::move(Formats));
  return S_OK;
}

// The clipboard already holds copies of every format.
HRESULT OleFlushClipboard(void) {
  forget(nullptr);
  return S_OK;
}

HRESULT OleIsCurrentClipboard(LPDATAOBJECT Data) {
  Current &C = current();
  std::lock_guard<std::mutex> Guard(C.Lock);
  return Data && C.Data == Data ? S_OK : S_FALSE;
}

} // extern "C"
