/*
 * Keeps a server's catalogue on disk as files of fixed-size records and offers lookups,
 * single-record changes and full rebuilds over them. A rebuild asks the server for cabinets,
 * reservations and tapes in turn, converts each usable reply to a record and appends it,
 * broadcasting progress on the way. Access to records goes through one mutex per server and kind,
 * and a wait that runs out ends in 16005. Stored IDs carry the server number in their upper 16
 * bits, and lookups expect that form. A file under construction is deleted again unless its build
 * reaches the end.
 */
#include "vaultdb/network/net_cache.h"

#include "vaultdb/core/notices.h"
#include "vaultdb/kavo_codes.h"
#include "common/netline/line_scan.h"
#include "vaultdb/network/net_codes.h"
#include "vaultdb/network/net_objects.h"
#include "vaultdb/network/server_table.h"
#include "vaultdb/network/session_pool.h"

#include <cstring>
#include <map>
#include <set>
#include <string_view>

using namespace vaultdb::net;

// Each mark has a bit of its own, so the tape walks can select several kinds with one mask. An
// unknown mark gives 0, which matches no mask but still passes a walk without one.
uint32_t netKindOfMark(char Mark) {
  switch (Mark) {
  case 'N': return 0x01;
  case 'L': return 0x02;
  case 'I': return 0x04;
  case 'E': return 0x08;
  case 'P': return 0x10;
  case 'R': return 0x20;
  case '*': return 0x40;
  default: return 0;
  }
}

// Relies on netCutText returning at most N - 1 bytes: a 257-byte Name takes 256 bytes of text and
// keeps a terminating zero. Clearing the whole field first also leaves no old bytes behind the
// text.
template <size_t N> static void putText(char (&Field)[N], std::string_view Text) {
  std::string Cut = netCutText(Text, N - 1);
  std::memset(Field, 0, N);
  std::memcpy(Field, Cut.data(), Cut.size());
}
// The length is bounded by the field, so a text that fills it without a terminator is read to the
// field's end and no further.
template <size_t N> static std::string getText(const char (&Field)[N]) {
  return std::string(Field, strnlen(Field, N));
}

// The record is written to disk as raw bytes, so it is cleared first, padding included. Both IDs
// are moved into the server's range: tape 5 with an IdBase of 0x30000 is stored as 0x30005, and
// its cabinet ID is shifted the same way.
void _KavoMakeNetTapeRecord(const NetTapeDetails &T, NetTapeCacheRecord &R, uint32_t IdBase, uint32_t Kind) {
  std::memset(&R, 0, sizeof(R));
  R.Valid = 1;
  R.Kind = Kind;
  R.ID = uint32_t(T.ID) + IdBase;
  R.libID = uint32_t(T.TapelibID) + IdBase;
  R.Status = uint32_t(T.Status);
  R.cStatus = T.cStatus;
  R.IsNeverRead = uint32_t(T.IsNeverRead);
  R.LastPlayedDate = T.LastPlayedDate;
  R.RecordDate = T.RecordDate;
  R.Channel = uint16_t(T.SourceChannel);
  putText(R.Caption, T.SourceCaption);
  putText(R.Name, T.Name);
  putText(R.Memo, T.Memo);
  putText(R.Creator, T.Creator);
  R.Type = uint32_t(T.Type);
  R.DeleteDate = T.DeleteDate;
  R.LastModifiedDate = T.LastModifiedDate;
  R.MovieSize = T.MovieSize;
  R.IndexInfoSize = T.IndexInfoSize;
  R.Length = uint32_t(T.Length);
  R.ReadLockClients = uint16_t(T.ReadLockClients);
  R.Quality = uint32_t(T.Quality);
  R.WriteProtected = uint32_t(T.WriteProtected);
  R.Markvis = T.Markvis;
  R.IsDeleteAfterPlayed = uint32_t(T.IsDeleteAfterPlayed);
  R.NormalTapeIDListCounter = uint16_t(T.NormalTapeIDListCounter);
  R.ListTapeIDListCounter = uint16_t(T.ListTapeIDListCounter);
  R.AssignedTotalMovieSize = T.AssignedTotalMovieSize;
  R.AssignedTotalIndexInfoSize = T.AssignedTotalIndexInfoSize;
  // The version is not in the server's reply; records carry the library's.
  R.VersionNumbers[0] = 2;
  // Nine characters go into a 12-byte field that the memset above has zeroed, so the text stays
  // terminated.
  std::memcpy(R.VersionText, "199909101", 9);
  putText(R.Password, T.Password);
}

// The way back is not an exact inverse: IDs keep the server number in their upper half, and Kind,
// BestIndex and the version fields are not carried over.
void netTapeDetailsOfRecord(const NetTapeCacheRecord &R, NetTapeDetails &T, bool Memo) {
  // Resetting first means that a reused T does not keep the memo of another tape when Memo is
  // false.
  T = NetTapeDetails{};
  T.ID = int32_t(R.ID);
  T.TapelibID = int32_t(R.libID);
  T.Status = int32_t(R.Status);
  T.cStatus = R.cStatus;
  T.IsNeverRead = int32_t(R.IsNeverRead);
  T.LastPlayedDate = R.LastPlayedDate;
  T.LastPlayedPoint = int32_t(R.LastPlayedPoint);
  T.Bookmark = int32_t(R.Bookmark);
  T.RecordDate = R.RecordDate;
  T.SourceChannel = R.Channel;
  T.SourceCaption = getText(R.Caption);
  T.Name = getText(R.Name);
  if (Memo)
    T.Memo = getText(R.Memo);
  T.Creator = getText(R.Creator);
  T.Type = int32_t(R.Type);
  T.DeleteDate = R.DeleteDate;
  T.LastModifiedDate = R.LastModifiedDate;
  T.MovieSize = R.MovieSize;
  T.IndexInfoSize = R.IndexInfoSize;
  T.Length = int32_t(R.Length);
  T.ReadLockClients = R.ReadLockClients;
  T.Quality = int32_t(R.Quality);
  T.WriteProtected = int32_t(R.WriteProtected);
  T.Markvis = R.Markvis;
  T.IsDeleteAfterPlayed = int32_t(R.IsDeleteAfterPlayed);
  T.PlayCounter = R.PlayCounter;
  T.ReadCounter = R.ReadCounter;
  T.NormalTapeIDListCounter = R.NormalTapeIDListCounter;
  T.ListTapeIDListCounter = R.ListTapeIDListCounter;
  T.AssignedTotalMovieSize = R.AssignedTotalMovieSize;
  T.AssignedTotalIndexInfoSize = R.AssignedTotalIndexInfoSize;
  T.Password = getText(R.Password);
}

// ---- Cache files ------------------------------------------------------------------------

static CKavoMutex &cacheMutex(DWORD ServerID, const char *Kind) {
  // The result is dereferenced at once, so ServerID must have been checked before; callers do this
  // with validServer or, for a build, by testing serverObjects for null.
  ServerObjects &S = *serverObjects(ServerID);
  if (Kind[0] == 'R')
    return S.ReserveMutex;
  // Index 4 tells the two tape words apart: "Tapelib" has an 'l' there, "Tape" its terminating
  // zero. A new kind of cache must be told apart here and in openFailure.
  return Kind[4] == 'l' ? S.TapelibMutex : S.TapeMutex;
}

static DWORD openFailure(const char *Kind) { return Kind[0] == 'R' ? 16012 : Kind[4] == 'l' ? 16011 : 16010; }

// ReadFile also succeeds at the end of a file with fewer bytes than asked for, so the count has to
// be compared as well.
static bool readExact(HANDLE File, void *Buffer, DWORD Size) {
  DWORD Got = 0;
  return ReadFile(File, Buffer, Size, &Got, nullptr) && Got == Size;
}
static bool writeExact(HANDLE File, const void *Buffer, DWORD Size) {
  DWORD Put = 0;
  return WriteFile(File, Buffer, Size, &Put, nullptr) && Put == Size;
}

namespace vaultdb::net {

// Reads the whole file in one go while holding the mutex. Removed records are returned too, with
// Valid at 0, so that a record's index still matches its place in the file; callers must test
// Valid themselves.
template <class Record>
DWORD readCache(DWORD ServerID, const char *Kind, std::vector<Record> &Records, bool *Missing) {
  Records.clear();
  if (Missing)
    *Missing = false;
  if (!validServer(ServerID))
    return 16017;
  CKavoSingleLock Lock(&cacheMutex(ServerID, Kind), NetLockWaitMs, nullptr);
  if (!Lock.IsLocked())
    return 16005;
  CKavoFile File;
  if (!File.Create(cacheFilePath(Kind, ServerID).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL)) {
    // Set on a failure to open for whatever reason. The caller still gets the open code of this
    // kind, with Records empty.
    if (Missing)
      *Missing = true;
    return openFailure(Kind);
  }
  uint32_t Count = 0;
  if (!readExact(File.GetHandle(), &Count, sizeof(Count)))
    return Count == 0 ? 0u : 16027u; // an empty file holds no records
  DWORD SizeHigh = 0;
  uint64_t Size = GetFileSize(File.GetHandle(), &SizeHigh) | (uint64_t(SizeHigh) << 32);
  // A count beyond the file's end is not believed.
  uint64_t Fits = Size > 4 ? (Size - 4) / sizeof(Record) : 0;
  // A reservation file of 124 bytes has room for (124 - 4) / 60 = 2 records, so a stored count of
  // 5 is lowered to 2. This also bounds the allocation below by the real file size.
  if (Count > Fits)
    Count = uint32_t(Fits);
  Records.resize(Count);
  if (Count && !readExact(File.GetHandle(), Records.data(), DWORD(Count * sizeof(Record))))
    return 16027;
  return 0;
}

// The header only declares the template, so other source files link against these three
// instantiations. A new record type needs its own line here.
template DWORD readCache<NetTapeCacheRecord>(DWORD, const char *, std::vector<NetTapeCacheRecord> &, bool *);
template DWORD readCache<NetTapelibCacheRecord>(DWORD, const char *, std::vector<NetTapelibCacheRecord> &, bool *);
template DWORD readCache<NetReserveCacheRecord>(DWORD, const char *, std::vector<NetReserveCacheRecord> &, bool *);

// Reads the cache afresh and searches it from the start. Field is a pointer to the member that
// holds the ID, which lets one search serve three record layouts. Out is left untouched unless a
// match is found.
template <class Record, class Id>
static DWORD findRecord(DWORD ServerID, const char *Kind, DWORD ID, Id Field, DWORD NotFound, Record &Out) {
  std::vector<Record> Records;
  if (DWORD R = readCache(ServerID, Kind, Records))
    return R;
  for (const Record &Candidate : Records)
    if (Candidate.Valid && Candidate.*Field == ID) {
      Out = Candidate;
      return 0;
    }
  return NotFound;
}

// TapeID is the stored form with the server number in it, such as 0x30005, not the number the
// server itself uses.
DWORD findTapeRecord(DWORD ServerID, DWORD TapeID, NetTapeCacheRecord &Record) {
  return findRecord(ServerID, "Tape", TapeID, &NetTapeCacheRecord::ID, 16019, Record);
}
DWORD findTapelibRecord(DWORD ServerID, DWORD TapelibID, NetTapelibCacheRecord &Record) {
  return findRecord(ServerID, "Tapelib", TapelibID, &NetTapelibCacheRecord::TapelibID, 16021, Record);
}
DWORD findReserveRecord(DWORD ServerID, DWORD ReserveID, NetReserveCacheRecord &Record) {
  return findRecord(ServerID, "Reserve", ReserveID, &NetReserveCacheRecord::YoyakuID, 16022, Record);
}

// Opens an existing cache for changes, under its mutex (held by the caller).
static DWORD openForChange(DWORD ServerID, const char *Kind, CKavoFile &File) {
  // OPEN_EXISTING makes a change fail with the kind's open code when there is no cache yet,
  // instead of creating a file that lacks its count.
  if (!File.Create(cacheFilePath(Kind, ServerID).c_str(), GENERIC_READ | GENERIC_WRITE,
                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL))
    return openFailure(Kind);
  return 0;
}

// Scans for the first match, changes it in memory and writes it back over its old place, all under
// one hold of the mutex so that no other holder's change is lost in between. Change runs inside
// that hold and should be brief, since others give up after NetLockWaitMs.
template <class Record, class Match>
static DWORD changeRecord(DWORD ServerID, const char *Kind, Match matches, DWORD NotFound,
                          const std::function<void(Record &)> &Change) {
  if (!validServer(ServerID))
    return 16017;
  // Declared before File, so File is destroyed first and the mutex is released last.
  CKavoSingleLock Lock(&cacheMutex(ServerID, Kind), NetLockWaitMs, nullptr);
  if (!Lock.IsLocked())
    return 16005;
  CKavoFile File;
  if (DWORD R = openForChange(ServerID, Kind, File))
    return R;
  HANDLE F = File.GetHandle();
  uint32_t Count = 0;
  if (!readExact(F, &Count, sizeof(Count)))
    return 16026;
  Record R{};
  for (uint32_t I = 0; I < Count; ++I) {
    if (!readExact(F, &R, sizeof(R)))
      return 16027;
    if (!matches(R))
      continue;
    Change(R);
    // Reading has moved the file pointer past the record, so it must go back before the write. For
    // tape record 2 the offset is 4 + 2 * 4872 = 9748.
    LONG Offset = LONG(4 + uint64_t(I) * sizeof(Record));
    if (SetFilePointer(F, Offset, nullptr, FILE_BEGIN) != DWORD(Offset))
      return 16028;
    if (!writeExact(F, &R, sizeof(R)))
      return 16024;
    FlushFileBuffers(F);
    return 0;
  }
  return NotFound;
}

DWORD updateTapeRecord(DWORD ServerID, DWORD TapeID, const std::function<void(NetTapeCacheRecord &)> &Change) {
  return changeRecord<NetTapeCacheRecord>(
      ServerID, "Tape", [TapeID](const NetTapeCacheRecord &R) { return R.Valid && R.ID == TapeID; }, 16019, Change);
}

// Only the valid flag is cleared and the file keeps its length, so the places of later records,
// which order reservations with the same start, do not shift. One call removes one reservation,
// even if the tape has more.
DWORD removeReserveOfTape(DWORD ServerID, DWORD TapeID) {
  return changeRecord<NetReserveCacheRecord>(
      ServerID, "Reserve", [TapeID](const NetReserveCacheRecord &R) { return R.Valid && R.TapeID == TapeID; },
      16022, [](NetReserveCacheRecord &R) { R.Valid = 0; });
}

// The position comes from the stored count, not from the file's end. If the record is written but
// the count is not, readers ignore the extra bytes and the next append overwrites them.
static DWORD appendRecord(DWORD ServerID, const char *Kind, const void *Record, DWORD Size) {
  if (!validServer(ServerID))
    return 16017;
  CKavoSingleLock Lock(&cacheMutex(ServerID, Kind), NetLockWaitMs, nullptr);
  if (!Lock.IsLocked())
    return 16005;
  CKavoFile File;
  if (DWORD R = openForChange(ServerID, Kind, File))
    return R;
  HANDLE F = File.GetHandle();
  uint32_t Count = 0;
  if (!readExact(F, &Count, sizeof(Count)))
    return 16026;
  // With three reservations stored, the new one goes to 4 + 3 * 60 = 184.
  LONG Offset = LONG(4 + uint64_t(Count) * Size);
  if (SetFilePointer(F, Offset, nullptr, FILE_BEGIN) != DWORD(Offset))
    return 16028;
  if (!writeExact(F, Record, Size))
    return 16024;
  ++Count;
  // The count goes last: a reader that trusts it must find the record already in place.
  if (SetFilePointer(F, 0, nullptr, FILE_BEGIN) != 0 || !writeExact(F, &Count, sizeof(Count)))
    return 16024;
  FlushFileBuffers(F);
  return 0;
}

DWORD appendTapeRecord(DWORD ServerID, const NetTapeCacheRecord &Record) {
  return appendRecord(ServerID, "Tape", &Record, sizeof(Record));
}
DWORD appendReserveRecord(DWORD ServerID, const NetReserveCacheRecord &Record) {
  return appendRecord(ServerID, "Reserve", &Record, sizeof(Record));
}

} // namespace vaultdb::net

// A cache file being built: created anew, then one record appended at a time.
namespace {
// Deletion is the default: once create has opened the file, each early return in a build removes
// the partial cache through the destructor. Only keep, called after the last record, lets it stay.
class CacheBuilder {
public:
  // Kind is stored as a pointer, not copied, so it must outlive the builder; the builds pass
  // string literals.
  CacheBuilder(DWORD ServerID, const char *Kind) : m_ServerID(ServerID), m_Kind(Kind) {}
  ~CacheBuilder() {
    if (m_bDelete) {
      // The handle was opened without FILE_SHARE_DELETE, so Windows would refuse the deletion
      // while it is still open.
      m_File.Close();
      DeleteFile(cacheFilePath(m_Kind, m_ServerID).c_str());
    }
  }
  DWORD create() {
    CKavoSecurityAttributes Everyone(KavoFileAccessMask);
    if (!m_File.Create(cacheFilePath(m_Kind, m_ServerID).c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, Everyone.Get(), CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL))
      return openFailure(m_Kind);
    // Set only once the file has been opened, so a builder whose creation failed does not delete a
    // file it never had.
    m_bDelete = true;
    CKavoSingleLock Lock(&cacheMutex(m_ServerID, m_Kind), NetLockWaitMs, nullptr);
    if (!Lock.IsLocked())
      return 16005;
    // A zero count makes this a valid empty cache from the start; changeRecord and appendRecord
    // would answer 16026 if they could not read a count.
    uint32_t Zero = 0;
    if (!writeExact(m_File.GetHandle(), &Zero, sizeof(Zero)))
      return 16024;
    FlushFileBuffers(m_File.GetHandle());
    return 0;
  }
  // Appends under the mutex: the record at the end, then the new count.
  DWORD append(const void *Record, DWORD Size) {
    // The mutex is held for one record rather than for the whole build, so readers get their turn
    // between two appends.
    CKavoSingleLock Lock(&cacheMutex(m_ServerID, m_Kind), NetLockWaitMs, nullptr);
    if (!Lock.IsLocked())
      return 16005;
    HANDLE F = m_File.GetHandle();
    uint32_t Count = 0;
    // The previous append left the pointer just behind the count, so each append starts by going
    // back to 0.
    if (SetFilePointer(F, 0, nullptr, FILE_BEGIN) != 0)
      return 16028;
    if (!readExact(F, &Count, sizeof(Count)))
      return 16026;
    // With a high part given, the invalid value can also be a legitimate low half of a position,
    // so GetLastError has to decide whether the move failed.
    LONG High = 0;
    if (SetFilePointer(F, 0, &High, FILE_END) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
      return 16028;
    if (!writeExact(F, Record, Size))
      return 16024;
    ++Count;
    if (SetFilePointer(F, 0, nullptr, FILE_BEGIN) != 0)
      return 16028;
    if (!writeExact(F, &Count, sizeof(Count)))
      return 16024;
    // Other processes list the catalogue while it arrives: a write is theirs
    // to read at once. Forcing every record to the disk as well cost a disk
    // flush per tape of the walk; the finished file is flushed once.
    ++m_Appended;
    return 0;
  }
  void keep() {
    // The flush comes before the delete flag is dropped, and covers the records that append wrote
    // without flushing.
    FlushFileBuffers(m_File.GetHandle());
    m_bDelete = false;
  }
  DWORD appended() const { return m_Appended; }

private:
  DWORD m_ServerID;
  const char *m_Kind;
  CKavoFile m_File;
  bool m_bDelete = false;
  DWORD m_Appended = 0;
};
} // namespace

// ---- The build ----------------------------------------------------------------------------

static bool abortAsked(DWORD ServerID) { return serverObjects(ServerID)->Abort.Wait(0) == WAIT_OBJECT_0; }

// Notice Code after every fifth record, and once more at the end for the rest.
static void noticeEveryFive(DWORD Code, DWORD ServerID, DWORD Appended, bool AtEnd) {
  // Twelve records give notices at 5, 10 and the end. Ten give two and none at the end, and an
  // empty list gives none at all.
  if ((!AtEnd && Appended % 5 == 0) || (AtEnd && Appended % 5 != 0))
    _KavoBroadcast(nullptr, Code, ServerID);
}

namespace {
// Values that exist only in the local cache. The server's reply does not fill them in the record,
// so a rebuild would lose them unless they were carried across.
struct KeptLocal {
  uint16_t PlayCounter, ReadCounter;
  uint32_t LastPlayedPoint, BestIndex, Bookmark;
};
} // namespace

// Session must already be acquired; releasing it is left to _KavoBuildServerCache. A return before
// keep discards the file, whether it comes from a failed list request, a failed append or an
// abort.
static DWORD buildCabinets(CNetSession *Session, DWORD N, uint32_t IdBase) {
  CacheBuilder Cache(N, "Tapelib");
  if (DWORD R = Cache.create())
    return R;
  const std::vector<NetLibListEntry> *List = nullptr;
  if (DWORD R = NetGetLibList(Session, &List))
    return R;
  // The loop runs over its own copy, so the requests made inside it cannot disturb the entries
  // being walked.
  std::vector<NetLibListEntry> Entries = *List;
  for (const NetLibListEntry &E : Entries) {
    NetLibDetails Lib;
    // A cabinet whose details cannot be fetched is left out and the build goes on, whereas a
    // failed append ends it.
    if (NetGetLibInfo(Session, E.TapelibID, &Lib) == 0) {
      // Zero initialisation covers the padding and the ExtMedia fields, which are not set below.
      NetTapelibCacheRecord Record{};
      Record.Valid = 1;
      Record.TapelibID = uint32_t(Lib.TapelibID) + IdBase;
      putText(Record.Name, Lib.Name);
      Record.CreateDate = Lib.CreateDate;
      Record.LastModifiedDate = Lib.LastModifiedDate;
      Record.IsSystemTapelib = uint32_t(Lib.IsSystemTapelib);
      putText(Record.KeyCode, Lib.KeyCode);
      if (DWORD R = Cache.append(&Record, sizeof(Record)))
        return R;
      noticeEveryFive(KAVO_BC_NET_TAPELIBS_UPDATED, N, Cache.appended(), false);
    }
    // Checked after each entry, also after one that was skipped, so an abort waits for one request
    // at most.
    if (abortAsked(N))
      return 16035;
  }
  NetFreeList(Session, List);
  noticeEveryFive(KAVO_BC_NET_TAPELIBS_UPDATED, N, Cache.appended(), true);
  Cache.keep();
  return 0;
}

// Same course as the cabinets: create, list, one request per entry, then keep. Entries the server
// gives no details for are skipped.
static DWORD buildReservations(CNetSession *Session, DWORD N, uint32_t IdBase) {
  CacheBuilder Cache(N, "Reserve");
  if (DWORD R = Cache.create())
    return R;
  const std::vector<NetReserveListEntry> *List = nullptr;
  if (DWORD R = NetGetReserveList(Session, &List))
    return R;
  for (const NetReserveListEntry &E : *List) {
    NetReserveRecord Reserve;
    if (NetGetReserve(Session, E.ReserveID, &Reserve, FALSE) == 0) {
      NetReserveCacheRecord Record{};
      Record.Valid = 1;
      Record.YoyakuID = uint32_t(Reserve.ReserveID) + IdBase;
      // The tape's ID gets the same base as in the tape cache, so that removeReserveOfTape can
      // match it against a cached tape ID.
      Record.TapeID = uint32_t(Reserve.TapeID) + IdBase;
      Record.StartDate = Reserve.StartDate;
      Record.EndDate = Reserve.EndDate;
      Record.CreateDate = Reserve.CreateDate;
      Record.ReserveType = Reserve.ReserveType;
      Record.DayField = Reserve.DayField;
      Record.IsAreaGotten = Reserve.IsAreaGotten;
      Record.Status = Reserve.Status;
      Record.IsAvailable = Reserve.IsAvailable;
      Record.StartMargin = Reserve.StartMargin;
      Record.EndMargin = Reserve.EndMargin;
      if (DWORD R = Cache.append(&Record, sizeof(Record)))
        return R;
      noticeEveryFive(KAVO_BC_NET_RESERVES_UPDATED, N, Cache.appended(), false);
    }
    if (abortAsked(N))
      return 16035;
  }
  NetFreeList(Session, List);
  noticeEveryFive(KAVO_BC_NET_RESERVES_UPDATED, N, Cache.appended(), true);
  Cache.keep();
  return 0;
}

// Works in two phases: collect the local values from the old cache, then write a new one and merge
// them in. NewServer skips the first phase, so a newly added server starts with these values at 0.
static DWORD buildTapes(CNetSession *Session, DWORD N, uint32_t IdBase, DWORD NewServer) {
  // Tapes open on this machine keep their local values through a refresh.
  std::map<uint32_t, KeptLocal> Kept;
  if (!NewServer) {
    std::vector<NetTapeCacheRecord> Old;
    bool Missing = false;
    // This read has to come before the builder's create, which truncates the same file. Where
    // there is no old cache, Old stays empty and nothing is carried over.
    DWORD R = readCache(N, "Tape", Old, &Missing);
    if (R == 16005)
      DeleteFile(cacheFilePath("Tape", N).c_str());
    for (const NetTapeCacheRecord &T : Old) {
      // Either counter being nonzero is enough to keep all five values. With both at 0 the tape
      // starts again from 0, bookmark included.
      if (T.Valid && (T.PlayCounter || T.ReadCounter))
        Kept[T.ID] = {T.PlayCounter, T.ReadCounter, T.LastPlayedPoint, T.BestIndex, T.Bookmark};
      if (abortAsked(N))
        return 16035;
    }
  }
  CacheBuilder Cache(N, "Tape");
  if (DWORD R = Cache.create())
    return R;
  const std::vector<NetTapeListEntry> *List = nullptr;
  if (DWORD R = NetGetTapeList(Session, &List, 0))
    return R;
  std::vector<NetTapeListEntry> Entries = *List;
  std::set<int32_t> Taken;
  for (const NetTapeListEntry &E : Entries) {
    // The ID must fit the lower 16 bits: with a base of 0x30000, an ID of 0x10000 would become
    // 0x40000 and read as a tape of server 4. The insert into Taken comes last in the test, so a
    // rejected reply does not use up an ID.
    NetTapeDetails Tape;
    // A reply without an ID names no tape, and a tape the server lists
    // twice is kept once: the walks over the cache step by ID.
    if (NetGetMemo(Session, E.TapeID, &Tape) == 0 && Tape.ID > 0 && Tape.ID <= 0xFFFF && Taken.insert(Tape.ID).second) {
      // Left uninitialised here because _KavoMakeNetTapeRecord clears it before filling it.
      NetTapeCacheRecord Record;
      _KavoMakeNetTapeRecord(Tape, Record, IdBase, netKindOfMark(E.Mark));
      // Record.ID already includes the base, as do the keys taken from the old cache, so the two
      // compare directly.
      auto It = Kept.find(Record.ID);
      if (It != Kept.end()) {
        Record.PlayCounter = It->second.PlayCounter;
        Record.ReadCounter = It->second.ReadCounter;
        Record.LastPlayedPoint = It->second.LastPlayedPoint;
        Record.BestIndex = It->second.BestIndex;
        Record.Bookmark = It->second.Bookmark;
      }
      if (DWORD R = Cache.append(&Record, sizeof(Record)))
        return R;
      noticeEveryFive(KAVO_BC_NET_TAPES_UPDATED, N, Cache.appended(), false);
    }
    if (abortAsked(N))
      return 16035;
  }
  noticeEveryFive(KAVO_BC_NET_TAPES_UPDATED, N, Cache.appended(), true);
  Cache.keep();
  return 0;
}

// Checks the server, acquires its session, then builds the three caches one after the other. Each
// is kept or dropped on its own: if the tapes fail, the new cabinet and reservation caches remain.
DWORD _KavoBuildServerCache(HWND Window, DWORD N, DWORD NewServer, DWORD Automatic) {
  ServerObjects *S = serverObjects(N);
  if (!S)
    return 16017;
  // An automatic build first waits on the abort event for up to NetLockWaitMs, which delays its
  // start and lets it be called off before a session is taken.
  if (Automatic && S->Abort.Wait(NetLockWaitMs) == WAIT_OBJECT_0)
    return 16035;
  CNetSession *Session = nullptr;
  if (DWORD R = AcquireServerSession(N, &Session))
    return R;
  // From here on the session is held, so error exits must go through fail, which releases it and
  // passes the code on unchanged.
  auto fail = [N](DWORD R) {
    ReleaseServerSession(N, TRUE);
    return R;
  };
  DWORD HasList = 0;
  if (DWORD R = NetGetListFunction(Session, &HasList))
    return fail(R);
  // A server that reports no list function is marked so in the shared table and announced, but the
  // build still goes on.
  if (!HasList) {
    NetworkObjects &O = networkObjects();
    SharedTableView<ServerTable> Table;
    if (DWORD R = Table.open(O.ServerMutex, O.ServerMapping, true))
      return fail(R);
    // Server numbers start at 1 and table entries at 0, so server 3 is entry 2.
    Table->Entries[N - 1].IsListFunction = 0;
    _KavoBroadcast(nullptr, KAVO_BC_SERVER_REFRESHED, N);
  }
  if (abortAsked(N))
    return fail(16035);
  // Server 3 gives 0x30000. Shifting a stored ID right by 16 yields the server again, which is how
  // the catalogue walks find the cache an ID belongs to.
  const uint32_t IdBase = N << 16;
  if (DWORD R = buildCabinets(Session, N, IdBase))
    return fail(R);
  if (DWORD R = buildReservations(Session, N, IdBase))
    return fail(R);
  if (DWORD R = buildTapes(Session, N, IdBase, NewServer))
    return fail(R);
  // The success path passes FALSE where fail passes TRUE, so it must not be routed through fail.
  ReleaseServerSession(N, FALSE);
  return 0;
}
