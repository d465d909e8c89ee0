// The session and the library index: loading capsules, cabinets and
// reservations, the whole rebuild and the one-capsule reload, lookups.
#include "shelfview/lib/tape_api.h"

#include "shelfview/lib/explorer_text.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/mfc/mfc.h"

#include <algorithm>

namespace shelfview {

namespace {

// The tape table grows in steps of this many slots while a rebuild loads.
constexpr size_t TapeSlotStep = 1000;
// A record read that meets a lock time-out is asked again this often in
// all, this far apart.
constexpr int LockTries = 10;
constexpr DWORD LockPauseMs = 100;

template <class Read> DWORD retryWhileLocked(Read &&Call) {
  DWORD Result = 0;
  for (int Try = 1;; ++Try) {
    Result = Call();
    if (Result != KAVO_E_TAPE_LOCK_TIMEOUT || Try >= LockTries)
      return Result;
    Sleep(LockPauseMs);
  }
}

// Microseconds of the high-resolution counter since Start.
int64_t microsecondsSince(const LARGE_INTEGER &Start) {
  LARGE_INTEGER Now, Frequency;
  QueryPerformanceCounter(&Now);
  QueryPerformanceFrequency(&Frequency);
  if (Frequency.QuadPart <= 0)
    return 0;
  return (Now.QuadPart - Start.QuadPart) * 1000000 / Frequency.QuadPart;
}

} // namespace

LibraryDb &LibraryDb::real() {
  static LibraryDb Database;
  return Database;
}

CTapeApi::CTapeApi(LibraryDb &Db) : Db(Db) {
  const int Available = QualtabGetAvailableTapeQualityNum();
  for (int I = 0; I < 5; ++I)
    m_anQuality[I] = I < Available ? QualtabGetAvailableTapeQuality(I) : -1;
}

CTapeApi::~CTapeApi() { CloseClient(); }

bool CTapeApi::InitializeClient(HWND Window) {
  const DWORD Result = Db.DBInitialize(Window, KAVO_CLIENT_EXPLORER);
  if (Result != 0) {
    ShowDatabaseError(int32_t(Result), nullptr, nullptr);
    return false;
  }
  m_hWnd = Window;
  m_bOpen = true;
  return true;
}

void CTapeApi::CloseClient() {
  if (!m_bOpen)
    return;
  Db.DBClose(m_hWnd);
  m_bOpen = false;
}

void CTapeApi::TraceLine(const std::string &Text) const {
  if (Trace)
    Trace(Text);
}

DWORD CTapeApi::LoadTapeEntry(TapeEntry &Slot, DWORD TapeID, bool Reset) {
  Slot.TapeID = TapeID;
  TapeInfo *Info = nullptr;
  const DWORD Result = retryWhileLocked([&] { return Db.GetTapeInfoLight(m_hWnd, TapeID, &Info); });
  if (Result != 0 || !Info) {
    // A capsule that cannot be read keeps only its ID: whatever the slot
    // held before belongs to another capsule, or to an older state of this
    // one, and must never show under this ID.
    Slot = TapeEntry{};
    Slot.TapeID = TapeID;
    return Result != 0 ? Result : KAVO_E_TAPE_LOCK_TIMEOUT;
  }
  Slot.CabinetID = Info->libID;
  Slot.RecordDate = indexDateOf(Info->RecordDate);
  Slot.ModifiedDate = indexDateOf(Info->LastModifiedDate);
  Slot.DeleteTime = Info->DeleteDate.Year > 0 ? fileTimeOf(indexDateOf(Info->DeleteDate)) : 0;
  Slot.Caption = Info->Caption ? Info->Caption : "";
  Slot.MarkvisCode = Info->Markvis;
  Slot.Status = Info->Status;
  Slot.LastPlayedPoint = Info->LastPlayedPoint;
  Slot.Spare = 0;
  Slot.Length = Info->Length;
  Slot.Size = uint64_t(Info->MovieSize) + uint64_t(Info->IndexInfoSize);
  Slot.Quality = Info->Quality;
  Slot.Name = Info->Name ? Info->Name : "";
  Slot.WriteProtected = Info->WriteProtected;
  const KavoDateParts &Played = Info->LastPlayedDate;
  Slot.LastPlayedTime =
      Played.Year > 0 && Played.Month > 0 && Played.Day > 0 ? fileTimeOf(indexDateOf(Played)) : 0;
  Slot.Password = Info->Password ? Info->Password : "";
  if (Reset) {
    Slot.ReserveID = 0;
    Slot.DayField = 0;
    Slot.OccurrenceYear = 0;
    Slot.OccurrenceMonth = Slot.OccurrenceDay = 0;
  }
  Slot.StateWord = stateWordOf(*Info);
  Db.FreeTape(m_hWnd, Info);
  return 0;
}

DWORD CTapeApi::LoadCabinetEntry(CabinetEntry &Entry, DWORD CabinetID) {
  Entry.CabinetID = CabinetID;
  TapelibInfo *Info = nullptr;
  const DWORD Result = retryWhileLocked([&] { return Db.GetTapelibInfo(m_hWnd, CabinetID, &Info); });
  uint16_t Server = 0;
  const DWORD ServerResult = Db.GetServerIDFromTapelibID(m_hWnd, &Server, CabinetID);
  Entry.ServerNumber = ServerResult == 0 ? Server : 0;
  Entry.FolderID = 0;
  if (ServerResult != 0 || Server == 0) {
    DWORD Folder = 0;
    Db.TapelibID2FolderID(m_hWnd, CabinetID, &Folder);
    Entry.FolderID = Folder;
  }
  if (Result != 0 || !Info) {
    Entry.Name.clear();
    Entry.CreateTime = 0;
    return Result;
  }
  Entry.Name = Info->TapelibName ? Info->TapelibName : "";
  Entry.CreateTime = fileTimeMs(indexDateOf(Info->CreateDate));
  Db.FreeTapelib(m_hWnd, Info);
  return 0;
}

DWORD CTapeApi::LoadReserveEntry(ReserveEntry &Entry, DWORD ReserveID) {
  ReserveInfo *Info = nullptr;
  const DWORD Result = retryWhileLocked([&] { return Db.GetReserveInfo(m_hWnd, ReserveID, &Info); });
  if (Result != 0 || !Info) {
    Entry.ReserveID = 0;
    Entry.TapeID = 0;
    Entry.StartDate = KavoDateParts{};
    return Result;
  }
  Entry.ReserveID = Info->YoyakuID;
  Entry.StartDate = Info->StartDate;
  Entry.EndDate = Info->EndDate;
  Entry.TapeID = Info->TapeID;
  Entry.ReserveType = Info->ReserveType;
  Entry.DayField = Info->DayField;
  Db.FreeReserve(m_hWnd, Info);
  return 0;
}

void CTapeApi::ReloadReservations() {
  Reservations.clear();
  auto walk = [&](auto First, auto Next) {
    DWORD Id = 0;
    if ((Db.*First)(m_hWnd, &Id) != 0)
      return;
    while (Id != 0) {
      ReserveEntry Entry;
      LoadReserveEntry(Entry, Id);
      // A later reservation of the same capsule replaces an earlier one; one
      // that could not be read lands under capsule 0, which no capsule has.
      Reservations[Entry.TapeID] = Entry;
      const DWORD Current = Id;
      Id = 0;
      if ((Db.*Next)(m_hWnd, &Id, Current) != 0)
        return;
    }
  };
  if (!m_bOpen)
    return;
  walk(&LibraryDb::FirstReserve, &LibraryDb::NextReserve);
  walk(&LibraryDb::FirstNetworkReserve, &LibraryDb::NextNetworkReserve);
}

void CTapeApi::BindReservation(TapeEntry &Entry, const ReserveEntry &Reserve) {
  Entry.ReserveID = Reserve.ReserveID;
  Entry.RecordDate = indexDateOf(Reserve.StartDate);
  Entry.Length = uint32_t(fileTimeMs(indexDateOf(Reserve.EndDate)) - fileTimeMs(indexDateOf(Reserve.StartDate)));
  ULONGLONG Movie = 0, Index = 0;
  if (Db.CalcDiskSpaceFromTime(m_hWnd, Entry.Length, Entry.Quality, &Movie, &Index) == 0)
    Entry.Size = Movie + Index;
  if (Reserve.ReserveType != 0)
    Entry.DayField = Reserve.DayField;
}

bool CTapeApi::IsFolderStatus2ByID(DWORD FolderID) {
  FolderInfo Info{};
  if (Db.GetFolderInfo(m_hWnd, FolderID, &Info) != 0)
    return false;
  const bool Demo = Info.Status == 2;
  Db.FreeFolder(m_hWnd, &Info);
  return Demo;
}

void CTapeApi::RebuildIndex() {
  CWaitCursor Wait;
  const ULONGLONG Started = GetTickCount64();
  if (!m_bOpen)
    return;
  // The scene list's capsule may be gone or changed: it is built again.
  SceneListTape = 0;
  ReloadReservations();
  Cabinets.clear();

  // Local cabinets: the first one enumerated stays first, the others follow
  // by creation time; a cabinet of the demo folder goes last of all.
  bool HaveDemo = false;
  CabinetEntry Demo;
  DWORD Id = 0;
  if (Db.FirstTapelib(m_hWnd, &Id) == 0) {
    while (Id != 0) {
      CabinetEntry Entry;
      LoadCabinetEntry(Entry, Id);
      if (IsFolderStatus2ByID(Entry.FolderID)) {
        Demo = Entry;
        HaveDemo = true;
      } else if (Cabinets.empty()) {
        Cabinets.push_back(Entry);
      } else {
        auto Place = std::find_if(Cabinets.begin() + 1, Cabinets.end(),
                                  [&](const CabinetEntry &C) { return C.CreateTime >= Entry.CreateTime; });
        Cabinets.insert(Place, Entry);
      }
      const DWORD Current = Id;
      Id = 0;
      if (Db.NextTapelib(m_hWnd, &Id, Current) != 0)
        break;
    }
  }
  Id = 0;
  if (Db.FirstNetworkTapelib(m_hWnd, &Id) == 0) {
    while (Id != 0) {
      CabinetEntry Entry;
      LoadCabinetEntry(Entry, Id);
      Cabinets.push_back(Entry);
      const DWORD Current = Id;
      Id = 0;
      if (Db.NextNetworkTapelib(m_hWnd, &Id, Current) != 0)
        break;
    }
  }
  const size_t FirstRemovable = Cabinets.size();
  Id = 0;
  if (Db.FirstExtTapelib(m_hWnd, &Id) == 0) {
    while (Id != 0) {
      CabinetEntry Entry;
      LoadCabinetEntry(Entry, Id);
      auto Place = std::find_if(Cabinets.begin() + long(FirstRemovable), Cabinets.end(),
                                [&](const CabinetEntry &C) { return C.CreateTime >= Entry.CreateTime; });
      Cabinets.insert(Place, Entry);
      const DWORD Current = Id;
      Id = 0;
      if (Db.NextExtTapelib(m_hWnd, &Id, Current) != 0)
        break;
    }
  }
  if (HaveDemo)
    Cabinets.push_back(Demo);
  m_nCabinets = int(Cabinets.size());

  // Capsules, into a table that grows in steps.
  Tapes.resize(std::max(Tapes.size(), TapeSlotStep));
  for (TapeEntry &Slot : Tapes)
    Slot.TapeID = 0;
  PeakSlots = Tapes.size();
  size_t Used = 0;
  auto loadAll = [&](auto First, auto Next, bool Removable) {
    DWORD Tape = 0;
    if ((Db.*First)(m_hWnd, &Tape) != 0)
      return;
    while (Tape != 0) {
      if (Used == Tapes.size()) {
        Tapes.resize(Tapes.size() + TapeSlotStep);
        PeakSlots = std::max(PeakSlots, Tapes.size());
      }
      TapeEntry &Slot = Tapes[Used];
      const DWORD Result = LoadTapeEntry(Slot, Tape, true);
      // A removable library's capsule that cannot be read or failed to
      // record is left out without a word; its slot takes the next one.
      if (Removable && (Result == 7024 || (Result == 0 && (Slot.StateWord & StateFailed)))) {
        Slot = TapeEntry{};
      } else {
        if (Result != 0)
          ShowDatabaseError(int32_t(Result), nullptr, nullptr);
        ++Used;
      }
      const DWORD Current = Tape;
      Tape = 0;
      if ((Db.*Next)(m_hWnd, &Tape, Current) != 0)
        return;
    }
  };
  loadAll(&LibraryDb::FirstTape, &LibraryDb::NextTape, false);
  loadAll(&LibraryDb::FirstNetworkTape, &LibraryDb::NextNetworkTape, false);
  loadAll(&LibraryDb::FirstExtTape, &LibraryDb::NextExtTape, true);
  m_nTapes = int(Used);

  // Timer recordings bound to capsules.
  LARGE_INTEGER OverlayStart;
  QueryPerformanceCounter(&OverlayStart);
  for (int I = 0; I < m_nTapes; ++I) {
    auto Found = Reservations.find(Tapes[size_t(I)].TapeID);
    if (Found != Reservations.end())
      BindReservation(Tapes[size_t(I)], Found->second);
  }
  if (const int64_t Micro = microsecondsSince(OverlayStart); Micro > 0)
    TraceLine(formatText("%s : %d", {"ReserveInfo", Micro}));

  // A server's list capsules, its capsules waiting for a timer recording
  // and its capsules with a password are not shown here.
  auto hidden = [&](const TapeEntry &Entry) {
    CabinetEntry Cabinet;
    if (FindCabinet(Entry.CabinetID, Cabinet) < 0 || Cabinet.ServerNumber == 0)
      return false;
    // The loader never sets the occurrence bit, so a capsule waiting for
    // its timer recording is also known by the recording bound to it while
    // the capsule is still new or only has its space set aside.
    const uint32_t S = Entry.StateWord;
    const bool Waiting = isWaitingState(S) || (Entry.ReserveID != 0 && (Entry.Status == TapeStatusNew ||
                                                                         Entry.Status == TapeStatusPreallocated));
    return isListState(S) || Waiting || !Entry.Password.empty();
  };
  auto End = std::remove_if(Tapes.begin(), Tapes.begin() + m_nTapes, hidden);
  m_nTapes = int(End - Tapes.begin());
  Tapes.resize(size_t(m_nTapes));
  Tapes.shrink_to_fit();

  TraceLine(formatText("インデックスの再構築(%d:%d)", {m_nTapes, int64_t(GetTickCount64() - Started)}));
}

void CTapeApi::RereadCapsule(DWORD TapeID, int) {
  TapeEntry Copy;
  const int Position = FindTape(TapeID, Copy);
  if (Position < 0) {
    RebuildIndex();
    return;
  }
  TapeEntry &Entry = Tapes[size_t(Position)];
  LoadTapeEntry(Entry, TapeID, false);
  auto Found = Reservations.find(TapeID);
  if (Found != Reservations.end()) {
    BindReservation(Entry, Found->second);
  } else {
    Entry.ReserveID = 0;
    Entry.DayField = 0;
    Entry.OccurrenceYear = 0;
    Entry.OccurrenceMonth = Entry.OccurrenceDay = 0;
  }
}

int CTapeApi::FindTape(DWORD TapeID, TapeEntry &Out) const {
  for (int I = 0; I < m_nTapes; ++I) {
    if (Tapes[size_t(I)].TapeID == TapeID) {
      Out = Tapes[size_t(I)];
      return I;
    }
  }
  Out.ReserveID = 0;
  return -1;
}

int CTapeApi::FindCabinet(DWORD CabinetID, CabinetEntry &Out) const {
  for (int I = 0; I < m_nCabinets; ++I) {
    if (Cabinets[size_t(I)].CabinetID == CabinetID) {
      Out = Cabinets[size_t(I)];
      return I;
    }
  }
  return -1;
}

TapeEntry *CTapeApi::EntryOf(DWORD TapeID) {
  for (int I = 0; I < m_nTapes; ++I)
    if (Tapes[size_t(I)].TapeID == TapeID)
      return &Tapes[size_t(I)];
  return nullptr;
}

const TapeEntry *CTapeApi::EntryOf(DWORD TapeID) const { return const_cast<CTapeApi *>(this)->EntryOf(TapeID); }

bool CTapeApi::HasCapsule(DWORD TapeID) const { return EntryOf(TapeID) != nullptr; }

int CTapeApi::GetCapsuleIdAt(int Position) const {
  if (!m_bOpen || Position < 0 || Position >= m_nTapes)
    return -1;
  return int(Tapes[size_t(Position)].TapeID);
}

int CTapeApi::GetCabinetIdAt(int Position) const {
  if (!m_bOpen || Position < 0 || Position >= m_nCabinets)
    return -1;
  return int(Cabinets[size_t(Position)].CabinetID);
}

int CTapeApi::CountCapsulesInCabinet(DWORD CabinetID) const {
  return int(std::count_if(Tapes.begin(), Tapes.begin() + m_nTapes,
                           [&](const TapeEntry &E) { return E.CabinetID == CabinetID; }));
}

int CTapeApi::GetCapsuleInCabinet(DWORD CabinetID, int N) const {
  if (!m_bOpen || CabinetID == DWORD(-1) || N < 0)
    return -1;
  for (int I = 0; I < m_nTapes; ++I)
    if (Tapes[size_t(I)].CabinetID == CabinetID && N-- == 0)
      return int(Tapes[size_t(I)].TapeID);
  return -1;
}

int CTapeApi::GetCabinetOfCapsule(DWORD TapeID) const {
  const TapeEntry *Entry = EntryOf(TapeID);
  return Entry ? int(Entry->CabinetID) : -1;
}

} // namespace shelfview
