/*
 * Keeps the table of client windows on disk together with a copy of it in this process, and lists
 * this process's own registrations, which live in memory only. Adding and removing follow one
 * path: reload the list from the file, change it, write all lines back, then adjust the count in
 * the header. The list section guards the shared state and is entered again by nested calls on the
 * same thread, so it must stay re-enterable. It does not reach other processes; the client mutex
 * does that, and where both are needed the mutex is taken first.
 */
#include "vaultdb/core/client_table.h"

#include "vaultdb/core/client_format.h"
#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/kavo_date.h"
#include "vaultdb/core/kavo_report.h"
#include "vaultdb/core/table_header.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/core/window_calls.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace vaultdb {

// The in-process client list, in ascending ClientWindow order, and this
// process's registrations in the order they were made. Both are guarded by
// the client-list critical section.
struct ClientState {
  std::vector<KavoClientRecord> List;
  std::vector<KavoClientRegistration> Registrations;
};

static ClientState &clientState() {
  static ClientState State;
  return State;
}

static CKavoCriticalSection &listSection() { return clientListSection().Section(); }

// Handles are ordered by their signed value: 0xFFFFFFFE counts as -2 and comes before 1.
static bool signedLess(uint32_t A, uint32_t B) { return int32_t(A) < int32_t(B); }

// Returns a copy, so the caller can walk it without holding the section.
std::vector<KavoClientRecord> clientListSnapshot() {
  CKavoCriticalSectionLock Guard(&listSection());
  return clientState().List;
}

DWORD readClientTable(std::vector<KavoClientRecord> &List) {
  std::unique_ptr<TableFile> File = openDbFile(dbPaths().ClientTable, OpenRead);
  if (!File)
    return KAVO_E_FILE_OPEN;
  uint64_t Size = 0;
  if (!File->size(Size))
    return KAVO_E_FILE_OPEN;
  // From here the caller's old contents are gone, so a failed read below leaves List empty. A file
  // no longer than its header is a valid table without clients.
  List.clear();
  if (Size <= ClientHeaderSize)
    return KAVO_OK;
  // A client table holds a few dozen lines; anything far larger is not one.
  constexpr uint64_t Limit = ClientHeaderSize + uint64_t(ClientRecordSize) * 65536;
  // A new table of 4096 + 10 * 48 = 4576 bytes gives a length of 480.
  uint32_t Length = uint32_t(std::min(Size, Limit) - ClientHeaderSize);
  std::string Lines(Length, '\0');
  uint32_t Got = 0;
  if (!File->read(ClientHeaderSize, Lines.data(), Length, Got))
    return KAVO_E_FILE_OPEN;
  // Cuts off the zero bytes that a short read did not fill, so they are not taken for record
  // lines.
  Lines.resize(Got);
  List = decodeClientRecords(Lines);
  return KAVO_OK;
}

DWORD isClientWindowIn(const std::vector<KavoClientRecord> &List, HWND Window, int *Flag) {
  int Dummy;
  // A null Flag is allowed; the answer then goes to the dummy and only the return code is left.
  int &Result = Flag ? *Flag : Dummy;
  Result = 0;
  if (_KavoCheckWindowExists(Window) != 0)
    return KAVO_E_CLIENT_NO_WINDOW;
  // The property is tested before the list, so a window without it gives an error and not merely a
  // flag of 0. Because _KavoAddClient runs this test as well, the property must be set on a window
  // before it is added.
  if (windowCalls().getProp(Window, KAVO_CLIENT_PROPERTY) != reinterpret_cast<HANDLE>(1))
    return KAVO_E_CLIENT_TYPE;
  uint32_t Id = windowId(Window);
  auto Found = std::find_if(List.begin(), List.end(),
                            [Id](const KavoClientRecord &R) { return R.OwnerWindow == Id; });
  if (Found == List.end())
    return KAVO_OK;
  if (_KavoCheckClientType(Window, Found->ClientType) != 0)
    return KAVO_E_CLIENT_TYPE;
  Result = 1;
  return KAVO_OK;
}

void addClientRegistration(HWND Window) {
  CKavoCriticalSectionLock Guard(&listSection());
  KavoClientRegistration Entry;
  Entry.Window = Window;
  clientState().Registrations.push_back(Entry);
}

bool clientRegistrationsEmpty() {
  CKavoCriticalSectionLock Guard(&listSection());
  return clientState().Registrations.empty();
}

// The entry leaves the chain under the section, and its view and mapping are released after it, so
// no system call runs while the section is held. Copies handed out earlier by
// _KavoFindClientRegistration name the same view and mapping and must not be used afterwards.
bool removeClientRegistration(HWND Window) {
  KavoClientRegistration Entry;
  {
    CKavoCriticalSectionLock Guard(&listSection());
    std::vector<KavoClientRegistration> &Chain = clientState().Registrations;
    auto Found = std::find_if(Chain.begin(), Chain.end(),
                              [Window](const KavoClientRegistration &E) { return E.Window == Window; });
    if (Found == Chain.end())
      return false;
    Entry = *Found;
    Chain.erase(Found);
  }
  if (Entry.View)
    UnmapViewOfFile(Entry.View);
  if (Entry.Mapping)
    CloseHandle(Entry.Mapping);
  return true;
}

// Reads the header block, moves its client count by Delta and writes it
// back. A header without the count key (or its line end) is left alone.
static DWORD updateClientCount(HWND Window, int Delta) {
  std::string Block(ClientHeaderSize, '\0');
  if (DWORD Error = _KavoLoadClientTable(Window, Block.data()))
    return Error;
  std::string_view Value;
  if (!findKeyValue(Block, ClientCountKey, Value))
    return KAVO_OK;
  uint32_t Count = 0;
  // from_chars leaves Count at 0 when the value does not begin with a digit, so an added client
  // then gives 1.
  std::from_chars(Value.data(), Value.data() + Value.size(), Count);
  if (Delta < 0 && Count == 0)
    return KAVO_OK; // never below zero, whatever a damaged header says
  Count = uint32_t(int64_t(Count) + Delta);
  // A count that cannot be rewritten is no failure: the record lines are already written, and the
  // readers here go by the lines, not by the count.
  if (rewriteCount(Block, ClientCountKey, Count, 0) != CountRewrite::Done)
    return KAVO_OK;
  return _KavoWriteClientTable(Window, Block.data());
}

// Deletes the table and writes a fresh one: the last resort when the table
// cannot be read or changed during a purge.
static DWORD recreateClientTable() {
  // The result is not looked at, since creating the table decides the outcome. All records are
  // lost, those of other processes included.
  tableStore().remove(dbPaths().ClientTable);
  return KavoCreateClientDataFile();
}

// Types 11 and 12 each form a family of their own and all other types share one. A caller of type
// 11 matches only records of type 11; a caller of type 3 matches everything except 11 and 12.
static bool inCallersFamily(DWORD CallerType, DWORD RecordType) {
  if (CallerType == 11 || CallerType == 12)
    return RecordType == CallerType;
  return RecordType != 11 && RecordType != 12;
}

// The enumeration step shared by KavoFirstClient and KavoNextClient: under
// the client mutex and the list section, reread the table and pick the first
// window after Current (or the first of all).
static DWORD pickClient(HWND *Out, bool FromStart, HWND Current) {
  if (!Out)
    return KAVO_E_MISSING;
  *Out = nullptr;
  NamedMutexUse ClientLock(ClientMutexName);
  if (ClientLock.Result() != 0)
    return ClientLock.Result();
  {
    CKavoCriticalSectionLock Guard(&listSection());
    // Reloading on each step shows clients that other processes have added or removed since the
    // last one.
    if (DWORD Error = _KavoLoadClientTable(nullptr, nullptr))
      return Error;
    uint32_t After = windowId(Current);
    const KavoClientRecord *Best = nullptr;
    // Searches for the smallest window after Current without relying on the order of the lines.
    // With 30, 10, 20 in the file and Current 10, the result is 20. Current itself need no longer
    // be listed, so an enumeration survives the removal of the window it stands on.
    for (const KavoClientRecord &Record : clientState().List) {
      if (!FromStart && !signedLess(After, Record.ClientWindow))
        continue;
      if (!Best || signedLess(Record.ClientWindow, Best->ClientWindow))
        Best = &Record;
    }
    if (Best)
      *Out = windowFromId(Best->ClientWindow);
  }
  // When no window follows, the result is KAVO_OK with a null *Out, which is how callers see the
  // end.
  return ClientLock.Release();
}

} // namespace vaultdb

using namespace vaultdb;

DWORD _KavoCheckClientType(HWND, DWORD Type) {
  return Type <= KAVO_CLIENT_TYPE_MAX ? KAVO_OK : KAVO_E_CLIENT_TYPE;
}

DWORD _KavoCheckWindowExists(HWND Window) {
  char ClassName[256];
  // The class name itself is not used; the query serves as a test, because it returns 0 for a
  // handle that is no window.
  if (!Window || windowCalls().getClassName(Window, ClassName, sizeof(ClassName)) == 0)
    return KAVO_E_CLIENT_NO_WINDOW;
  return KAVO_OK;
}

DWORD _KavoIsClientWindow(HWND Window, int *Flag) {
  CKavoCriticalSectionLock Guard(&listSection());
  return isClientWindowIn(clientState().List, Window, Flag);
}

DWORD _KavoFindClient(HWND Window, KavoClientRecord *Record) {
  CKavoCriticalSectionLock Guard(&listSection());
  // The file is read only when the list is empty. Otherwise the answer comes from memory and can
  // lag behind changes made by other processes. A failed load looks the same to the caller as a
  // window that was not found.
  if (clientState().List.empty() && _KavoLoadClientTable(Window, nullptr) != 0)
    return KAVO_E_MISSING;
  uint32_t Id = windowId(Window);
  for (const KavoClientRecord &Found : clientState().List) {
    if (Found.ClientWindow != Id)
      continue;
    if (Record)
      *Record = Found;
    return KAVO_OK;
  }
  return KAVO_E_MISSING;
}

DWORD _KavoLoadClientTable(HWND, char *Header) {
  // With a Header buffer, which must hold ClientHeaderSize bytes, only the raw header is read and
  // the list stays as it is. Without one, the list is replaced.
  if (Header) {
    std::unique_ptr<TableFile> File = openDbFile(dbPaths().ClientTable, OpenRead);
    if (!File)
      return KAVO_E_FILE_OPEN;
    return File->readExact(0, Header, ClientHeaderSize) ? KAVO_OK : KAVO_E_TABLE_READ;
  }
  std::vector<KavoClientRecord> List;
  // Read into a local list first, so a failure keeps the previous one.
  if (DWORD Error = readClientTable(List))
    return Error;
  CKavoCriticalSectionLock Guard(&listSection());
  clientState().List = std::move(List);
  return KAVO_OK;
}

DWORD _KavoWriteClientTable(HWND, const char *Header) {
  std::unique_ptr<TableFile> File = openDbFile(dbPaths().ClientTable, OpenReadWrite);
  if (!File)
    return KAVO_E_FILE_OPEN;
  // Header and lines are written by separate calls; a call with Header does not touch the records.
  if (Header)
    return File->write(0, Header, ClientHeaderSize) ? KAVO_OK : KAVO_E_FILE_WRITE;
  // A partial line at the end counts as a whole one: 100 bytes after the header make three lines,
  // so the remnant is overwritten too.
  uint64_t Size = 0;
  if (!File->size(Size))
    return KAVO_E_FILE_WRITE;
  // The table never becomes shorter: every line up to the end of the file is
  // rewritten, the records first and blank lines after them.
  uint64_t OldLines =
      Size > ClientHeaderSize ? (Size - ClientHeaderSize + ClientRecordSize - 1) / ClientRecordSize : 0;
  std::string Lines;
  {
    CKavoCriticalSectionLock Guard(&listSection());
    Lines = encodeClientRecords(clientState().List, uint32_t(std::min<uint64_t>(OldLines, 65536)));
  }
  if (!File->write(ClientHeaderSize, Lines.data(), uint32_t(Lines.size())))
    return KAVO_E_FILE_WRITE;
  return KAVO_OK;
}

DWORD _KavoAddClient(HWND Window, HWND OwnerWindow, DWORD Type) {
  if (DWORD Error = _KavoCheckClientType(Window, Type))
    return Error;
  // Held from the load to the count update, so no other thread changes the list in between. Other
  // processes are kept out only by the client mutex, which is not taken here.
  CKavoCriticalSectionLock Guard(&listSection());
  if (DWORD Error = _KavoLoadClientTable(Window, nullptr))
    return Error;
  int Registered = 0;
  if (DWORD Error = _KavoIsClientWindow(Window, &Registered))
    return Error;
  if (Registered)
    return KAVO_E_CLIENT_EXISTS;
  KavoClientRecord Record{windowId(Window), windowId(OwnerWindow), Type, nowDateParts()};
  // A handle whose signed value needs more than ten characters cannot be
  // written without shifting the line; such a window cannot be a client.
  char Line[ClientRecordSize];
  // Must come before the insertion: encodeClientRecords leaves out a record it cannot format,
  // while the header count would still go up.
  if (_KavoFormatClientRecord(&Record, Line) != 0)
    return KAVO_E_CLIENT_NO_WINDOW;
  std::vector<KavoClientRecord> &List = clientState().List;
  // Finds the first larger window, so 20 goes between 10 and 30; without a larger one the record
  // goes to the end.
  auto At = std::find_if(List.begin(), List.end(), [&](const KavoClientRecord &R) {
    return signedLess(Record.ClientWindow, R.ClientWindow);
  });
  List.insert(At, Record);
  // If this fails, the new record stays in the in-process list until the next load replaces it.
  if (DWORD Error = _KavoWriteClientTable(Window, nullptr))
    return Error;
  return updateClientCount(Window, +1);
}

DWORD _KavoRemoveClient(HWND Window) {
  CKavoCriticalSectionLock Guard(&listSection());
  if (DWORD Error = _KavoLoadClientTable(Window, nullptr))
    return Error;
  std::vector<KavoClientRecord> &List = clientState().List;
  uint32_t Id = windowId(Window);
  auto Found =
      std::find_if(List.begin(), List.end(), [Id](const KavoClientRecord &R) { return R.ClientWindow == Id; });
  if (Found == List.end())
    return KAVO_E_CLIENT_NO_WINDOW;
  // The file keeps its length. With three records in ten lines, the write after this puts down two
  // records and eight blank lines, which wipes the old third line.
  List.erase(Found);
  if (DWORD Error = _KavoWriteClientTable(Window, nullptr))
    return Error;
  return updateClientCount(Window, -1);
}

DWORD _KavoPurgeClientTable(HWND Window, DWORD Type) {
  // Only a test that the table can be opened. If it cannot, a fresh one is made and there is
  // nothing to purge.
  if (!openDbFile(dbPaths().ClientTable, OpenRead))
    return KavoCreateClientDataFile();
  // The caller holds the client mutex, so no other process changes the table
  // during the walk; one read gives the same walk as rereading it per step.
  std::vector<KavoClientRecord> Walk;
  if (readClientTable(Walk) != 0)
    return recreateClientTable();
  _KavoLoadClientTable(Window, nullptr);
  // Walks its own copy because _KavoRemoveClient replaces the shared list on each call, which
  // would invalidate a loop over that list.
  for (const KavoClientRecord &Record : Walk) {
    HWND Listed = windowFromId(Record.ClientWindow);
    int Live = 0;
    // The caller's own window does not count as kept, so a record left from an earlier
    // registration goes even though the window is alive.
    bool Kept = _KavoIsClientWindow(Listed, &Live) == 0 && Live == 1 && Listed != Window;
    if (Kept || !inCallersFamily(Type, Record.ClientType))
      continue;
    if (_KavoRemoveClient(Listed) != 0)
      return recreateClientTable();
  }
  return KAVO_OK;
}

void _KavoClearClientList() {
  // Empties only the list in memory, not the file, so the next _KavoFindClient loads the table
  // again.
  CKavoCriticalSectionLock Guard(&listSection());
  clientState().List.clear();
}

DWORD _KavoFindClientRegistration(HWND Window, KavoClientRegistration *Entry) {
  CKavoCriticalSectionLock Guard(&listSection());
  for (const KavoClientRegistration &Found : clientState().Registrations) {
    if (Found.Window != Window)
      continue;
    if (Entry)
      *Entry = Found;
    return KAVO_OK;
  }
  // A miss is reported as an error as well as returned, and Entry stays unchanged.
  reportError("クライアント情報を見つけられなかった\n");
  return KAVO_E_NOT_REGISTERED;
}

DWORD KavoCreateClientDataFile(void) {
  // Without built paths there is no table name to create.
  if (!dbPaths().Built)
    return KAVO_E_FILE_OPEN;
  std::unique_ptr<TableFile> File = openDbFile(dbPaths().ClientTable, CreateWrite);
  if (!File)
    return KAVO_E_FILE_OPEN;
  std::string Table = newClientTable();
  return File->write(0, Table.data(), uint32_t(Table.size())) ? KAVO_OK : KAVO_E_FILE_WRITE;
}

DWORD KavoFirstClient(HWND, HWND *First) { return pickClient(First, true, nullptr); }

// Pass the window returned last as Current; the enumeration ends when Next comes back null.
DWORD KavoNextClient(HWND, HWND *Next, HWND Current) { return pickClient(Next, false, Current); }
