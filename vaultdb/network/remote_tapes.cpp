/*
 * Carries out tape operations for tapes that live on a network server: create, delete, open, read,
 * write, seek and close. Commands that change a tape use the shared command session for one
 * operation, while an open tape has a session of its own from remoteOpenTape until
 * remoteCloseTape. Results are mirrored in a cache record per tape, which also holds the open and
 * play counts. Readers of a tape still being recorded share an entry in a mutex-guarded watch
 * table, through which they learn that the recording has ended.
 */
#include "vaultdb/network/remote_tapes.h"

#include "vaultdb/core/client_table.h"
#include "vaultdb/core/password_digest.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/core/window_calls.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/network/net_cache.h"
#include "vaultdb/network/net_codes.h"
#include "vaultdb/network/net_objects.h"
#include "vaultdb/network/remote_data.h"
#include "vaultdb/network/remote_session.h"
#include "vaultdb/network/session_pool.h"
#include "vaultdb/tapes/tape_info.h"

#include "vaultdb/core/notices.h"

#include <cstring>
#include <ctime>
#include <vector>

namespace vaultdb::net {

// ---- The watch of remote tapes being recorded ------------------------------------------
//
// A tape that its server still records is followed by its readers here: a
// read past the end waits for more data. Every few seconds one watcher
// thread asks the server whether the recording goes on; once it has ended,
// readers stop at the end of the data and notice 42 tells the clients.

static constexpr uint32_t WatchIntervalSeconds = 5;

static uint32_t nowSeconds() { return uint32_t(std::time(nullptr)); }

// Either field is enough. For a handle this is the state stored in it, not a fresh answer from the
// server.
static bool isRecording(const TapeInfo &Tape) { return Tape.Status == 2 || Tape.cStatus == 'W'; }

// Runs Change on the watch table under its mutex (Wait 0: only when free).
template <class Change> static bool withWatchTable(DWORD Wait, Change change) {
  NetworkObjects &O = networkObjects();
  // Returns false without running the callback when the mutex is missing or not obtained in time.
  // The callback runs with the mutex held, so it should stay short.
  if (!O.UpdateMutex.IsCreated() || !O.UpdateMutex.Lock(Wait))
    return false;
  CKavoFileView View;
  auto *Entries = static_cast<UpdateNetworkTapeEntry *>(
      View.Map(O.UpdateMapping.GetHandle(), FILE_MAP_WRITE, 0, 0, sizeof(UpdateNetworkTapeEntry) * MaxServers));
  if (Entries)
    change(Entries);
  View.Unmap();
  O.UpdateMutex.Unlock();
  return Entries != nullptr;
}

// A slot with no readers is free, whatever ID it holds, hence the test of Readers. The pointer is
// good only inside the withWatchTable callback, because the view is unmapped afterwards.
static UpdateNetworkTapeEntry *findWatch(UpdateNetworkTapeEntry *Entries, DWORD TapeID) {
  for (int I = 0; I < MaxServers; ++I)
    if (Entries[I].Readers && Entries[I].TapeID == TapeID)
      return &Entries[I];
  return nullptr;
}

// Asks the server for the tape and rebuilds its cache record; Recording
// tells whether the server still records it (yes when the question fails).
static DWORD refreshTapeRecord(DWORD TapeID, bool &Recording) {
  // Set before anything can fail: a lost connection must not look like the end of the recording,
  // or readers would stop too early.
  Recording = true;
  const DWORD N = TapeID >> 16;
  CNetSession *Session = nullptr;
  if (DWORD R = AcquireServerSession(N, &Session))
    return R;
  NetTapeDetails T;
  DWORD R = NetGetTapeInfo(Session, int32_t(TapeID & 0xFFFF), &T);
  ReleaseServerSession(N, R ? TRUE : FALSE);
  if (R)
    return R;
  Recording = T.Status == 2 || T.cStatus == 'W';
  return updateTapeRecord(N, TapeID, [&](NetTapeCacheRecord &Record) {
    // The counters, play position, best index and bookmark are put back after the rebuild, so the
    // values kept in the cache outlast whatever the server sent.
    NetTapeCacheRecord Old = Record;
    _KavoMakeNetTapeRecord(T, Record, N << 16, Recording ? 0x40 : 0x01);
    Record.PlayCounter = Old.PlayCounter;
    Record.ReadCounter = Old.ReadCounter;
    Record.LastPlayedPoint = Old.LastPlayedPoint;
    Record.BestIndex = Old.BestIndex;
    Record.Bookmark = Old.Bookmark;
  });
}

// Asks once and ends; a later read starts the next round. WatchState is 0 when a question may be
// started, 1 while one is running and 2 once the recording has ended. The tape ID travels in the
// pointer value itself, so there is no memory to free.
static DWORD WINAPI watchThreadMain(LPVOID Parameter) {
  const DWORD TapeID = DWORD(reinterpret_cast<uintptr_t>(Parameter));
  bool Recording = true;
  DWORD R = refreshTapeRecord(TapeID, Recording);
  withWatchTable(NetLockWaitMs, [&](UpdateNetworkTapeEntry *Entries) {
    // The last reader may have closed the tape while the server was being asked; then there is no
    // entry to update.
    if (UpdateNetworkTapeEntry *E = findWatch(Entries, TapeID)) {
      E->CheckTime = Recording ? nowSeconds() : 0;
      E->WatchState = Recording ? 0 : 2;
    }
  });
  if (!Recording)
    _KavoBroadcast(nullptr, KAVO_BC_NET_TAPES_UPDATED, TapeID);
  return R;
}

// After a successful read of a tape being recorded, and now and then while a
// read waits at its end.
static void watchAfterRead(TapeInfo &Tape) {
  bool StopAtEnd = false;
  // Wait 0 keeps a reader from blocking on the table. If the mutex is busy this check is skipped
  // and a later read tries again.
  withWatchTable(0, [&](UpdateNetworkTapeEntry *Entries) {
    UpdateNetworkTapeEntry *E = findWatch(Entries, Tape.ID);
    if (!E)
      return;
    // With CheckTime 100, a read at 105 does nothing and one at 106 starts the thread. The
    // unsigned difference stays right even if the 32-bit clock wraps.
    if (E->WatchState == 0 && nowSeconds() - E->CheckTime > WatchIntervalSeconds) {
      // Marked under the mutex before the thread exists, so two readers can't both start one for
      // the same tape. If the thread can't be created, the state goes back to 0 for another
      // attempt.
      E->WatchState = 1;
      HANDLE Thread = CreateThread(nullptr, 0, watchThreadMain, reinterpret_cast<LPVOID>(uintptr_t(Tape.ID)), 0,
                                   nullptr);
      if (Thread)
        CloseHandle(Thread);
      else
        E->WatchState = 0;
    } else if (E->WatchState == 2) {
      StopAtEnd = true;
    }
  });
  // Called after the mutex is released; the flag carries the decision out of the callback. State 2
  // stays in the entry, so each reader of the tape finds it and stops its own stream.
  if (StopAtEnd)
    NetStopAtEnd(&Tape);
}

// Covers a read that is stuck waiting at the end, which can't get back to the check in
// remoteReadData.
static void watchWhileWaiting(TapeInfo *Tape) {
  if (Tape)
    watchAfterRead(*Tape);
}

// An ID joins both numbers: 0x00030012 is tape 18 (0x12) on server 3. Commands take the ownID
// part, cache calls the whole ID.
static DWORD serverOf(DWORD ID) { return ID >> 16; }
static int32_t ownID(DWORD ID) { return int32_t(ID & 0xFFFF); }

// A tape record from the server's fields.
static DWORD tapeInfoOf(const NetTapeCacheRecord &R, bool Full, TapeInfo **Out) {
  TapeInfo *Info = newBlankTapeInfo();
  if (!Info)
    return 10001;
  // Most fields pass through the same details structure that a server answer fills; the IDs,
  // BestIndex and the two use counters are taken straight from the cache record.
  NetTapeDetails T;
  netTapeDetailsOfRecord(R, T, Full);
  Info->ID = R.ID;
  Info->libID = R.libID;
  Info->Type = uint32_t(T.Type);
  Info->BestIndex = R.BestIndex;
  Info->RecordDate = T.RecordDate;
  Info->DeleteDate = T.DeleteDate;
  Info->LastModifiedDate = T.LastModifiedDate;
  Info->MovieSize = T.MovieSize;
  Info->IndexInfoSize = T.IndexInfoSize;
  Info->Length = uint32_t(T.Length);
  Info->ReadLockClients = uint16_t(T.ReadLockClients);
  Info->IsNeverRead = uint32_t(T.IsNeverRead);
  Info->Quality = uint32_t(T.Quality);
  Info->Channel = uint16_t(T.SourceChannel);
  Info->WriteProtected = uint32_t(T.WriteProtected);
  Info->Status = uint32_t(T.Status);
  Info->LastPlayedPoint = uint32_t(T.LastPlayedPoint);
  Info->Bookmark = uint32_t(T.Bookmark);
  Info->Markvis = T.Markvis;
  Info->IsDeleteAfterPlayed = uint32_t(T.IsDeleteAfterPlayed);
  Info->PlayCounter = R.PlayCounter;
  Info->ReadCounter = R.ReadCounter;
  Info->NormalTapeIDListCounter = uint16_t(T.NormalTapeIDListCounter);
  Info->ListTapeIDListCounter = uint16_t(T.ListTapeIDListCounter);
  Info->assignedTotalMovieSize = T.AssignedTotalMovieSize;
  Info->assignedTotalIndexInfoSize = T.AssignedTotalIndexInfoSize;
  Info->cStatus = T.cStatus;
  Info->LastPlayedDate = T.LastPlayedDate;
  // The first text that fails ends the chain, and the partly filled structure is freed as a whole.
  // The memo is copied only for a full read.
  if (!setTapeText(Info->Name, T.Name) || !setTapeText(Info->Creator, T.Creator) ||
      !setTapeText(Info->Caption, T.SourceCaption) || !setTapeText(Info->Password, T.Password) ||
      (Full && !setTapeText(Info->Memo, T.Memo))) {
    freeTapeInfo(Info);
    return 10001;
  }
  *Out = Info;
  return 0;
}

// Answers from the cache record without a command session. The caller owns the structure and frees
// it with freeTapeInfo.
DWORD remoteReadTapeInfo(HWND, DWORD TapeID, bool Full, TapeInfo **Out) {
  if (!Out)
    return KAVO_E_MISSING;
  NetTapeCacheRecord Record;
  if (DWORD R = findTapeRecord(serverOf(TapeID), TapeID, Record))
    return R;
  return tapeInfoOf(Record, Full, Out);
}

DWORD checkRemoteTape(DWORD ServerID, DWORD TapeID, CNetSession *Session) {
  NetTapeDetails T;
  DWORD R = NetGetTapeInfo(Session, ownID(TapeID), &T);
  if (R)
    updateTapeRecord(ServerID, TapeID, [](NetTapeCacheRecord &Record) {
      std::memset(&Record, 0, 16); // valid flag, kind, ID, cabinet
    });
  return R;
}

DWORD remoteCreateTape(HWND, DWORD *TapeID, const char *Name, DWORD CabinetID, DWORD Quality) {
  if (!TapeID || !Name)
    return KAVO_E_MISSING;
  const DWORD N = serverOf(CabinetID);
  if (!validServer(N))
    return 16017;
  NetTapeDetails T;
  DWORD Created = 0;
  int32_t NewID = 0;
  {
    ServerSession Session(N);
    if (Session.result())
      return Session.result();
    Created = NetCreateTape(Session.get(), Name, int32_t(Quality), ownID(CabinetID), &NewID);
    // NET_W_DEFAULT_CABINET is a warning: the tape exists, so the work goes on and the function
    // returns 16036 with *TapeID set. Callers must not take that code for a failed creation.
    if (Created && Created != NET_W_DEFAULT_CABINET)
      return Created;
    // Fills the details from which the cache record is built below. The block then ends, giving
    // the session back before the cache is touched.
    if (DWORD R = NetGetMemo(Session.get(), NewID, &T))
      return R;
  }
  NetTapeCacheRecord Record;
  _KavoMakeNetTapeRecord(T, Record, N << 16, 0x01);
  if (DWORD R = appendTapeRecord(N, Record))
    return R;
  *TapeID = (N << 16) + uint32_t(NewID);
  return Created == NET_W_DEFAULT_CABINET ? 16036u : 0u;
}

static DWORD refuseInUse(DWORD N, DWORD TapeID) {
  NetTapeCacheRecord Record;
  if (DWORD R = findTapeRecord(N, TapeID, Record))
    return R;
  // PlayCounter counts opens in steps of 0x100 and plays in its low byte, so a single open for
  // reading already makes it nonzero and gives 16030.
  return Record.PlayCounter || Record.ReadCounter ? 16030u : 0u;
}

DWORD remoteDeleteTape(HWND, DWORD TapeID) {
  const DWORD N = serverOf(TapeID);
  if (!validServer(N))
    return 16017;
  if (DWORD R = refuseInUse(N, TapeID))
    return R;
  {
    ServerSession Session(N);
    if (Session.result())
      return Session.result();
    if (DWORD R = checkRemoteTape(N, TapeID, Session.get()))
      return R;
    // The cache is changed only after the server has accepted the deletion, so a refusal here
    // leaves the tape's record in place.
    if (DWORD R = NetDeleteTape(Session.get(), ownID(TapeID)))
      return R;
  }
  updateTapeRecord(N, TapeID, [](NetTapeCacheRecord &Record) { Record.Valid = 0; });
  // Reservations in the cache that name this tape would otherwise point to a tape that is gone.
  removeReserveOfTape(N, TapeID);
  return 0;
}

DWORD remoteDeleteMovieData(HWND, DWORD TapeID) {
  const DWORD N = serverOf(TapeID);
  if (!validServer(N))
    return 16017;
  if (DWORD R = refuseInUse(N, TapeID))
    return R;
  NetTapeDetails T;
  {
    ServerSession Session(N);
    if (Session.result())
      return Session.result();
    if (DWORD R = checkRemoteTape(N, TapeID, Session.get()))
      return R;
    if (DWORD R = NetDeleteMovieData(Session.get(), ownID(TapeID)))
      return R;
    // The tape itself remains, so its details are fetched again to bring the cache in line with
    // the emptied tape.
    if (DWORD R = NetGetTapeInfo(Session.get(), ownID(TapeID), &T))
      return R;
  }
  return updateTapeRecord(N, TapeID, [&](NetTapeCacheRecord &Record) {
    uint32_t BestIndex = Record.BestIndex;
    _KavoMakeNetTapeRecord(T, Record, N << 16, 0x04);
    Record.BestIndex = BestIndex;
  });
}

// Whether Window is registered with client type 2, whose reads the record
// counts apart in ReadCounter.
static bool isReadCountingClient(HWND Window) {
  // Each failure in this function answers false: the read is then simply not counted in
  // ReadCounter, and the open does not fail because of it.
  if (!Window)
    return false;
  NamedMutexUse ClientLock(ClientMutexName);
  if (ClientLock.Result() != 0)
    return false;
  std::vector<KavoClientRecord> Clients;
  if (readClientTable(Clients) != 0)
    return false;
  for (const KavoClientRecord &Client : Clients)
    if (Client.ClientWindow == windowId(Window))
      return Client.ClientType == 2;
  return false;
}

// Works from the cache record to the server and back: password check, session, server open, cache
// counts, then the watch. Each failing step undoes the earlier ones, and *Out stays null until all
// have succeeded. The handle must go back through remoteCloseTape.
DWORD remoteOpenTape(HWND Window, DWORD TapeID, DWORD Mode, DWORD CountAsPlay, const char *Password,
                     DWORD Internal, TapeInfo **Out) {
  if (!Out)
    return KAVO_E_MISSING;
  *Out = nullptr;
  const DWORD N = serverOf(TapeID);
  if (!validServer(N))
    return 16017;
  if (Mode > 1)
    return KAVO_E_TAPE_BAD_MODE;
  TapeInfo *Tape = nullptr;
  if (DWORD R = remoteReadTapeInfo(nullptr, TapeID, true, &Tape))
    return R;
  // The same rule as for a local tape: reading a tape with a password needs
  // the password, unless the library opens it for itself.
  const char *Stored = Tape->Password ? Tape->Password : "";
  // A password that is given must match, even for an internal open; leaving it out is accepted
  // only for an internal one. Opening for writing does not check it.
  if (Mode == 0 && *Stored &&
      ((!Password && !Internal) || (Password && !tapePasswordMatches(Stored, Password)))) {
    freeTapeInfo(Tape);
    return KAVO_E_TAPE_PASSWORD;
  }
  CNetSession *Session = nullptr;
  DWORD R = AcquireTapeSession(N, Tape, &Session);
  if (!R)
    R = checkRemoteTape(N, TapeID, Session);
  if (!R)
    R = NetOpenRemoteTape(Session, ownID(TapeID), Mode, Tape);
  if (R) {
    ReleaseTapeSession(N, Tape);
    freeTapeInfo(Tape);
    return R;
  }
  Tape->OpenMode = Mode;
  // The handle's ReadCounter says whether this open is one of the record's
  // counted reads, so that its close takes back only what it added.
  const bool CountedRead = Mode == 0 && isReadCountingClient(Window);
  if (Mode == 0)
    Tape->ReadCounter = 0;
  // A write open marks the record as recording, which is how a later reader here knows to follow
  // the tape. For reads, a first open that counts as a play takes PlayCounter from 0 to 0x101, and
  // a second one that doesn't takes it to 0x201.
  R = updateTapeRecord(N, TapeID, [&](NetTapeCacheRecord &Record) {
    if (Mode == 1) {
      Record.Kind = 0x40;
      Record.Status = 2;
      Record.cStatus = 'W';
      return;
    }
    Record.PlayCounter = uint16_t(Record.PlayCounter + 0x100);
    if (CountAsPlay) {
      Record.PlayCounter = uint16_t(Record.PlayCounter + 1);
      Record.IsNeverRead = 0;
    }
    if (CountedRead) {
      Record.ReadCounter = uint16_t(Record.ReadCounter + 1);
      Tape->ReadCounter = 1;
    }
  });
  if (R) {
    // The server already has the tape open at this point, so it is closed there before its session
    // is released.
    NetCloseRemoteTape(Session, Mode, Tape);
    ReleaseTapeSession(N, Tape);
    freeTapeInfo(Tape);
    return R;
  }
  // The handle was filled before the cache record changed, so the changes are repeated in it. The
  // 0x100 step for the open is kept in the record only.
  if (Mode == 1) {
    Tape->Status = 2;
    Tape->cStatus = 'W';
  } else if (CountAsPlay) {
    Tape->PlayCounter = uint16_t(Tape->PlayCounter + 1);
    Tape->IsNeverRead = 0;
  }
  // A tape still being recorded on the server: reads past its end wait for
  // more, while a watch entry is free for it.
  if (Mode == 0 && isRecording(*Tape)) {
    bool Watched = false;
    // Readers of the same tape share one entry and are counted in it. If no slot is free or the
    // table can't be reached, the open still succeeds, but NetFollowRecording is not called.
    withWatchTable(NetLockWaitMs, [&](UpdateNetworkTapeEntry *Entries) {
      if (UpdateNetworkTapeEntry *E = findWatch(Entries, TapeID)) {
        ++E->Readers;
        Watched = true;
        return;
      }
      for (int I = 0; I < MaxServers; ++I)
        if (!Entries[I].Readers) {
          // Starting with the current time puts off the first question to the server until more
          // than WatchIntervalSeconds have passed.
          Entries[I] = UpdateNetworkTapeEntry{1, {}, TapeID, nowSeconds(), 0, {}};
          Watched = true;
          return;
        }
    });
    if (Watched)
      NetFollowRecording(Tape, watchWhileWaiting);
  }
  *Out = Tape;
  return 0;
}

// Frees Tape whatever fails on the way, so the caller must not use it again, even after an error.
// The ID, mode and counted-read flag are therefore copied out first.
DWORD remoteCloseTape(HWND, TapeInfo *Tape, DWORD CountAsPlay) {
  if (!Tape)
    return KAVO_E_MISSING;
  const DWORD TapeID = Tape->ID;
  const DWORD N = serverOf(TapeID);
  const DWORD Mode = Tape->OpenMode;
  const bool CountedRead = Mode == 0 && Tape->ReadCounter != 0;
  if (Mode == 0)
    withWatchTable(NetLockWaitMs, [&](UpdateNetworkTapeEntry *Entries) {
      // The last reader to leave clears the entry, which makes the slot free for another tape.
      if (UpdateNetworkTapeEntry *E = findWatch(Entries, TapeID))
        if (--E->Readers == 0)
          *E = UpdateNetworkTapeEntry{};
    });
  CNetSession *Session = nullptr;
  // A failed lookup does not end the function: the handle, the session and the cache counts still
  // have to be cleaned up. The code is returned at the end.
  DWORD Lookup = GetTapeSession(N, Tape, &Session);
  DWORD Closed = Tape->RemoteTape ? NetCloseRemoteTape(Session, Mode, Tape) : 0;
  NetTapeDetails Fresh;
  // Starts as a failure, so a write close that never gets to ask the server counts as having no
  // fresh details.
  DWORD Fetched = 1;
  if (!Lookup && !Closed && Mode == 1)
    Fetched = NetGetTapeInfo(Session, ownID(TapeID), &Fresh);
  ReleaseTapeSession(N, Tape);
  freeTapeInfo(Tape);
  updateTapeRecord(N, TapeID, [&](NetTapeCacheRecord &Record) {
    // Takes back what the open added: 0x201 closed as a play becomes 0x101 and then 0x100. Each
    // subtraction is guarded, so a counter can't wrap below zero.
    if (Mode == 0) {
      if (Record.PlayCounter >= 0x100)
        Record.PlayCounter = uint16_t(Record.PlayCounter - 0x100);
      if (CountAsPlay && (Record.PlayCounter & 0xFF))
        Record.PlayCounter = uint16_t(Record.PlayCounter - 1);
      if (CountedRead && Record.ReadCounter > 0)
        Record.ReadCounter = uint16_t(Record.ReadCounter - 1);
      // Below 0x100 no open is left, so leftovers are cleared: 0x101 closed without CountAsPlay
      // gives 1, which would otherwise keep refuseInUse refusing the tape.
      if (Record.PlayCounter < 0x100) {
        Record.PlayCounter = 0;
        Record.ReadCounter = 0;
      }
      return;
    }
    // Without fresh details the record would go on describing a tape in recording, so it is made
    // invalid instead.
    if (Closed || Lookup || Fetched) {
      Record.Valid = 0;
      return;
    }
    NetTapeCacheRecord Old = Record;
    _KavoMakeNetTapeRecord(Fresh, Record, N << 16, 0x01);
    Record.PlayCounter = Old.PlayCounter;
    Record.ReadCounter = Old.ReadCounter;
    Record.LastPlayedPoint = Old.LastPlayedPoint;
    Record.BestIndex = Old.BestIndex;
    Record.Bookmark = Old.Bookmark;
  });
  if (Lookup)
    return Lookup;
  if (Closed)
    return Closed;
  // Fetched keeps its starting value of 1 for a read, hence the test of Mode.
  return Mode == 1 && Fetched ? Fetched : 0;
}

// Movie reads report a bad server, a missing session and serious stream errors all as
// KAVO_E_MOVIE_READ, while index reads pass on the separate codes.
DWORD remoteReadData(HWND, bool Index, void *Buffer, uint64_t Count, uint64_t *Done, TapeInfo *Tape) {
  if (Done)
    *Done = 0;
  if (!Tape)
    return KAVO_E_MISSING;
  const DWORD N = serverOf(Tape->ID);
  CNetSession *Session = nullptr;
  if (!Index && (!validServer(N) || GetTapeSession(N, Tape, &Session)))
    return KAVO_E_MOVIE_READ;
  if (Index && !validServer(N))
    return 16017;
  if (Index)
    if (DWORD R = GetTapeSession(N, Tape, &Session))
      return R;
  DWORD R = Index ? NetReadIndexData(Session, Buffer, Count, Done, Tape)
                  : NetReadMovieData(Session, Buffer, Count, Done, Tape);
  // Told apart before the error bits are tested, so the end of the data can't be reported as a
  // failed read.
  if (R == NET_W_END_OF_DATA)
    return KAVO_E_END_OF_DATA;
  // Only codes with bit 0x10000000 or 0x20000000 set are replaced; others reach the caller
  // unchanged.
  if (!Index && (R & 0x30000000))
    return KAVO_E_MOVIE_READ;
  if (R == 0 && !Index && isRecording(*Tape))
    watchAfterRead(*Tape);
  return R;
}

DWORD remoteWriteData(HWND, bool Index, const void *Buffer, uint64_t Count, uint64_t *Done, TapeInfo *Tape) {
  if (Done)
    *Done = 0;
  if (!Tape)
    return KAVO_E_MISSING;
  const DWORD N = serverOf(Tape->ID);
  if (!validServer(N))
    return 16017;
  CNetSession *Session = nullptr;
  // The session is only looked up here, so there is nothing to release; it belongs to the open
  // tape until remoteCloseTape.
  if (DWORD R = GetTapeSession(N, Tape, &Session))
    return R;
  return Index ? NetWriteIndexData(Session, Buffer, Count, Done, Tape)
               : NetWriteMovieData(Session, Buffer, Count, Done, Tape);
}

// Unlike remoteReadData, this returns the lookup's own code for movie data too when the tape has
// no session.
DWORD remoteSeekData(HWND, bool Index, int64_t Offset, DWORD Origin, TapeInfo *Tape) {
  if (!Tape)
    return KAVO_E_MISSING;
  const DWORD N = serverOf(Tape->ID);
  if (!validServer(N))
    return 16017;
  CNetSession *Session = nullptr;
  if (DWORD R = GetTapeSession(N, Tape, &Session))
    return R;
  return Index ? NetSeekIndexData(Session, Offset, Origin, Tape) : NetSeekMovieData(Session, Offset, Origin, Tape);
}

} // namespace vaultdb::net
