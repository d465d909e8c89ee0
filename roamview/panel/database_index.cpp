/*
 * Reads index data from a COM server behind the same reader interface as other sources. The opener
 * turns the source name into a capsule number, creates the server and opens the capsule; the
 * reader then holds all three resources until it is destroyed. A failed open gives back whatever
 * it had acquired and returns null.
 */
#include "roamview/panel/database_index.h"

#include "dbaccess/dbaccess.h"

#include "platform/com/objbase.h"

#include <cstdlib>

namespace roamview::panel {

namespace {

class DatabaseIndexReader : public IIndexReader {
public:
  DatabaseIndexReader(IQvxserviceRtn *Server, LONG Capsule, bool ComStarted)
      : Server(Server), Capsule(Capsule), ComStarted(ComStarted) {}
  // The order matters: the capsule needs the live server, and the interface must be released
  // before COM ends. CoUninitialize acts on the calling thread, so destroy the reader on the
  // thread that opened it.
  ~DatabaseIndexReader() override {
    LONG Result = 0;
    Server->CloseVideoCapsule(Capsule, &Result);
    Server->Release();
    if (ComStarted)
      CoUninitialize();
  }
  DatabaseIndexReader(const DatabaseIndexReader &) = delete;
  DatabaseIndexReader &operator=(const DatabaseIndexReader &) = delete;

  bool seek(uint64_t Offset) override {
    LONG Result = 0;
    // The 64-bit offset travels as low and high halves: 0x100000010 becomes 0x10 and 1.
    const HRESULT Hr = Server->SeekIndex(Capsule, LONG(uint32_t(Offset)), LONG(uint32_t(Offset >> 32)), &Result);
    return SUCCEEDED(Hr) && Result != 0;
  }
  ReadOutcome read(uint8_t *Buffer, size_t Count) override {
    LONG Length = LONG(Count > 0x7FFFFFFF ? 0x7FFFFFFF : Count);
    LONG Result = 0;
    // Length goes in as the room in Buffer and is used afterwards as the number of bytes read.
    const HRESULT Hr = Server->ReadIndex(Capsule, reinterpret_cast<LONG *>(Buffer), &Length, &Result);
    if (FAILED(Hr))
      return {0, true};
    return {Length > 0 ? size_t(Length) : 0, false};
  }

private:
  IQvxserviceRtn *Server;
  LONG Capsule;
  bool ComStarted;
};

} // namespace

std::unique_ptr<IIndexReader> DatabaseIndexOpener::open(const std::string &SourceName, int Kind) {
  if (Kind != KindDatabase)
    return Local.open(SourceName, Kind);
  char *End = nullptr;
  const long CapsuleNo = std::strtol(SourceName.c_str(), &End, 10);
  // The whole name must be a number: "12" passes, "12a" and an empty name do not.
  if (SourceName.empty() || *End != '\0')
    return nullptr;
  // S_FALSE, for a thread already initialised, also counts as success and needs its own
  // CoUninitialize.
  const bool ComStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  IUnknown *First = nullptr;
  IQvxserviceRtn *Server = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_QvxserviceRtn, nullptr,
                                 CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                 reinterpret_cast<void **>(&First)))) {
    OleRun(First);
    First->QueryInterface(IID_IQvxserviceRtn, reinterpret_cast<void **>(&Server));
    First->Release();
  }
  LONG Capsule = 0, Result = 0;
  if (Server && SUCCEEDED(Server->OpenVideoCapsule(LONG(CapsuleNo), &Capsule, &Result)) && Result != 0)
    return std::make_unique<DatabaseIndexReader>(Server, Capsule, ComStarted);
  if (Server)
    Server->Release();
  if (ComStarted)
    CoUninitialize();
  return nullptr;
}

} // namespace roamview::panel
