// Creating, writing, finishing and deleting capsules.
#include "dbaccess/capsule_server.h"

#include "dbaccess/client_window.h"
#include "lookup/qualtab/qualtab.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace dbaccess {

namespace {

// Makes new tapes in the database, hands them out as writable capsule handles, writes movie, index
// and list data through those handles, and finishes or deletes capsules. The four create calls
// share one path that picks a quality and a cabinet, makes and opens the tape, and issues a handle
// whose kind decides which write calls accept it. An MPEG write handle ends in
// CloseWritableVideoCapsule, which sets the length or deletes the tape. The public methods here
// work under the object's lock, and database failures passed through note() become the object's
// last error.
constexpr const char *CreatorName = "MPEG2 to 1 module";
constexpr DWORD DefaultCabinet = 1;
constexpr DWORD Mpeg1Quality = 2;
constexpr DWORD PlaylistQuality = 3;

// What create() varies by kind besides the quality: the tape kind given to the database, the tag
// of the issued handle, and whether channel, caption and memo are taken over from the source
// capsule.
struct CreateRule {
  DWORD TapeKind;
  HandleKind Handle;
  bool CopiesSource;
};

} // namespace

// Turns the cabinet into a drive root and looks that root up in the external media table. It takes
// no lock, because create() already holds the mutex and std::mutex cannot be locked twice by one
// thread.
bool CQvxserviceRtn::onMountedLibrary(DWORD Cabinet) {
  char Drive[MAX_PATH] = {};
  if (note(KavoTapelibIDToDriveName(Cabinet, Drive)) != 0)
    return false;
  char Letter = Drive[0];
  // Only a drive letter can form the root below, so an empty name or one starting with a backslash
  // answers false.
  if (!((Letter >= 'A' && Letter <= 'Z') || (Letter >= 'a' && Letter <= 'z')))
    return false;
  // Exactly room for a root such as "D:\" and its terminating zero.
  char Root[4];
  std::snprintf(Root, sizeof Root, "%c:\\", Letter);
  ExtMediaTableInfo *Entry = nullptr;
  // When the table cannot be read the answer is true, which makes targetCabinet fall back to the
  // default cabinet.
  if (note(KavoGetExtMediaTableInfo(window(), Root, &Entry)) != 0)
    return true;
  bool Mounted = Entry && Entry->DriveType != 0 && Entry->IsMounted != 0;
  // The flags are read out of the entry above, before it is given back here.
  KavoFreeExtMediaTableInfo(window(), Entry);
  return Mounted;
}

// The new capsule goes beside its source only if the source's cabinet is not on mounted external
// media and its folder can be read and is not read-only. Every other outcome, including no source
// at all, gives DefaultCabinet.
DWORD CQvxserviceRtn::targetCabinet(const TapeInfo *Source) {
  if (!Source || onMountedLibrary(Source->libID))
    return DefaultCabinet;
  DWORD Folder = 0;
  // These two lookups do not go through note(): a failure here only selects the default cabinet
  // and leaves the last error alone.
  if (KavoTapelibID2FolderID(window(), Source->libID, &Folder) != 0)
    return DefaultCabinet;
  FolderInfo Info{};
  if (KavoGetFolderInfo(window(), Folder, &Info) != 0)
    return DefaultCabinet;
  bool Writable = Info.IsReadOnly == 0;
  KavoFreeFolder(window(), &Info);
  return Writable ? Source->libID : DefaultCabinet;
}

// Settles everything that can be refused without the database first, then creates the tape, opens
// it, copies the source's texts and issues the handle. Each failure after the creation deletes the
// tape again, so the caller gets either a usable handle or 0 in *hCapsule.
HRESULT CQvxserviceRtn::create(CreateKind Kind, LONG *CapsuleName, LONG CabinetID, LONG Quality, LONG *hCapsule,
                               LONG *pResult) {
  if (!CapsuleName || !hCapsule || !pResult)
    return E_POINTER;
  Lock Hold(Mutex);
  *pResult = 0;
  *hCapsule = 0;
  // The database calls below identify this client by its window, so the window has to exist before
  // them.
  if (!ensureClientWindow())
    return S_FALSE;

  // The starting values suit both MPEG-2 kinds. MPEG-1 changes only the handle kind, while a
  // playlist replaces the whole rule.
  CreateRule Rule{0, HandleKind::Mpeg2Write, true};
  DWORD TapeQuality = 0;
  switch (Kind) {
  case CreateKind::Mpeg1:
    Rule.Handle = HandleKind::Mpeg1Write;
    TapeQuality = Mpeg1Quality;
    break;
  case CreateKind::Playlist:
    Rule = CreateRule{1, HandleKind::PlaylistWrite, false};
    TapeQuality = PlaylistQuality;
    break;
  case CreateKind::Mpeg2:
    // Only zero or non-zero matters here: Quality 0 gives 15, and Quality 7 gives 0.
    TapeQuality = Quality == 0 ? 15 : 0;
    break;
  case CreateKind::Mpeg2ByQuality: {
    // A negative quality is an index code, negated; the most negative value
    // has no positive twin and is no code at all.
    int Asked = Quality == std::numeric_limits<LONG>::min() ? -1
                : Quality < 0 ? QualtabSsxQtoTQ(-Quality)
                              : (QualtabTQtoMQ(Quality) < 0 ? -1 : Quality);
    // A Quality of -3 is looked up as code 3, while 12 stays 12 if QualtabTQtoMQ knows it. Any
    // negative outcome is refused here, where no tape exists yet to clean up.
    if (Asked < 0)
      return S_FALSE;
    TapeQuality = DWORD(Asked);
    break;
  }
  }

  // The second argument names the source capsule, which decides the cabinet.
  const TapeInfo *Source = Handles.find(CabinetID);
  // Source is null when CabinetID is not a handle open in this object; that is no error and leads
  // to the default cabinet.
  DWORD Cabinet = targetCabinet(Source);

  const char *Name = reinterpret_cast<const char *>(CapsuleName);
  DWORD TapeID = 0;
  if (note(KavoCreateTapeWithSuffix(window(), &TapeID, Name, Cabinet, CreatorName, Rule.TapeKind, TapeQuality)) != 0)
    return S_FALSE;
  TapeInfo *Tape = nullptr;
  DWORD Opened = note(KavoOpenTapeWithNotice(window(), &Tape, TapeID, 1));
  if (Opened != 0) {
    if (Tape)
      KavoCloseTape(window(), Tape);
    // No half-made capsule is left behind; the open's code stays the error.
    KavoDeleteTape(window(), TapeID, 1);
    return S_FALSE;
  }
  // Source still points at a live record, because the lock has kept other calls from closing that
  // handle since it was found. Null texts are passed on as empty strings.
  if (Rule.CopiesSource && Source) {
    KavoSetTapeSource(window(), TapeID, Source->Channel, Source->Caption ? Source->Caption : "");
    KavoSetTapeMemo(window(), TapeID, Source->Memo ? Source->Memo : "");
  }
  LONG Handle = Handles.issue(Rule.Handle, Tape);
  // Without a handle nobody could ever close this tape, so it is closed and deleted here.
  if (!Handle) {
    KavoCloseTapeWithNotice(window(), Tape);
    KavoDeleteTape(window(), TapeID, 1);
    return S_FALSE;
  }
  *hCapsule = Handle;
  *pResult = 1;
  return S_OK;
}

HRESULT CQvxserviceRtn::CreateMpeg1VidoeCapsule(LONG *CapsuleName, LONG CabinetID, LONG *hCapsule, LONG *pResult) {
  return create(CreateKind::Mpeg1, CapsuleName, CabinetID, 0, hCapsule, pResult);
}
HRESULT CQvxserviceRtn::CreatePlaylist(LONG *CapsuleName, LONG CabinetID, LONG *hCapsule, LONG *pResult) {
  return create(CreateKind::Playlist, CapsuleName, CabinetID, 0, hCapsule, pResult);
}
HRESULT CQvxserviceRtn::CreateMpeg2VideoCapsule(LONG *CapsuleName, LONG CabinetID, LONG Quality, LONG *hCapsule,
                                                LONG *pResult) {
  return create(CreateKind::Mpeg2, CapsuleName, CabinetID, Quality, hCapsule, pResult);
}
HRESULT CQvxserviceRtn::CreateMpeg2VideoCapsule2(LONG *CapsuleName, LONG CabinetID, LONG Quality, LONG *hCapsule,
                                                 LONG *pResult) {
  return create(CreateKind::Mpeg2ByQuality, CapsuleName, CabinetID, Quality, hCapsule, pResult);
}

// Indexed by DataKind, so the order must stay movie, index, list.
const CQvxserviceRtn::WriteCall CQvxserviceRtn::Writers[3] = {KavoWriteMovieData, KavoWriteIndexInfoData,
                                                               KavoWriteListData};

// Shared body of the five write calls. On entry *Count is the number of bytes to write, on success
// the number the database reports as written. A wrong or unknown handle gives S_FALSE and leaves
// *Count untouched.
HRESULT CQvxserviceRtn::writeData(DataKind Kind, bool (*KindFits)(LONG), LONG hCapsule, LONG *Buffer, LONG *Count,
                                  LONG *pResult) {
  if (!Count)
    return E_POINTER;
  // A handle of another kind is refused like an unknown one.
  return withCapsule(KindFits(hCapsule) ? hCapsule : 0, pResult, [&](TapeInfo &Tape) {
    // A negative count is no request: nothing is written.
    if (*Count < 0) {
      *Count = 0;
      return S_FALSE;
    }
    // A null buffer is accepted only together with a count of zero.
    if (!Buffer && *Count > 0)
      return E_POINTER;
    ULONGLONG Written = 0;
    if (note(Writers[int(Kind)](window(), reinterpret_cast<const BYTE *>(Buffer), DWORD(*Count), 0, &Written,
                                &Tape)) != 0) {
      *Count = 0;
      return S_FALSE;
    }
    *Count = LONG(DWORD(Written));
    *pResult = 1;
    return S_OK;
  });
}

HRESULT CQvxserviceRtn::WriteMpeg1Movie(LONG hCapsule, LONG *WriteBuffer, LONG *WriteByte, LONG *pResult) {
  return writeData(DataKind::Movie, isMpeg1WriteHandle, hCapsule, WriteBuffer, WriteByte, pResult);
}
HRESULT CQvxserviceRtn::WriteMpeg1Index(LONG hCapsule, LONG *WriteBuffer, LONG *WriteByte, LONG *pResult) {
  return writeData(DataKind::Index, isMpeg1WriteHandle, hCapsule, WriteBuffer, WriteByte, pResult);
}
HRESULT CQvxserviceRtn::WriteMpeg2Movie(LONG hCapsule, LONG *WriteBuffer, LONG *WriteByte, LONG *pResult) {
  return writeData(DataKind::Movie, isMpeg2WriteHandle, hCapsule, WriteBuffer, WriteByte, pResult);
}
HRESULT CQvxserviceRtn::WriteMpeg2Index(LONG hCapsule, LONG *WriteBuffer, LONG *WriteByte, LONG *pResult) {
  return writeData(DataKind::Index, isMpeg2WriteHandle, hCapsule, WriteBuffer, WriteByte, pResult);
}
HRESULT CQvxserviceRtn::WritePlaylist(LONG hCapsule, LONG *WriteBuffer, LONG *WriteByte, LONG *pResult) {
  return writeData(DataKind::List, isPlaylistWriteHandle, hCapsule, WriteBuffer, WriteByte, pResult);
}

// Takes MPEG-1 and MPEG-2 write handles only; any other handle gives S_FALSE and stays open.
HRESULT CQvxserviceRtn::CloseWritableVideoCapsule(LONG hCapsule, LONG MovieLength, LONG *pResult) {
  if (!pResult)
    return E_POINTER;
  Lock Hold(Mutex);
  *pResult = 0;
  if (!isMpeg1WriteHandle(hCapsule) && !isMpeg2WriteHandle(hCapsule))
    return S_FALSE;
  // Taking the record out of the table ends the handle, so a second close with it gives S_FALSE.
  TapeInfo *Tape = Handles.take(hCapsule);
  if (!Tape)
    return S_FALSE;
  // The ID is copied first because the record must not be used after the close.
  DWORD TapeID = Tape->ID;
  note(KavoCloseTapeWithNotice(window(), Tape));
  // A length of 0 or less throws the capsule away.
  if (MovieLength <= 0)
    KavoDeleteTape(window(), TapeID, 1);
  else
    KavoSetTapeLength(window(), TapeID, DWORD(MovieLength));
  *pResult = 1;
  return S_OK;
}

HRESULT CQvxserviceRtn::GetMpeg1MaxRecording(LONG *maxRecTime, LONG *pResult) {
  if (!maxRecTime || !pResult)
    return E_POINTER;
  Lock Hold(Mutex);
  *pResult = 0;
  // Unlike create(), this makes no window; without an existing one it gives S_FALSE.
  if (!Window->exists())
    return S_FALSE;
  MediaInfo Sizes{};
  DWORD Times[3] = {};
  if (note(KavoGetTotalMediaInfo(window(), &Sizes, &Times[0], &Times[1], &Times[2])) != 0)
    return S_FALSE;
  *maxRecTime = LONG(Times[2]);
  *pResult = 1;
  return S_OK;
}

// Takes a tape ID, not a handle. The return value is S_OK even when the database refuses; *pResult
// then stays 0 and the code is kept as the last error.
HRESULT CQvxserviceRtn::DeleteVideoCapsule(LONG CapsuleID, LONG *pResult) {
  if (!pResult)
    return E_POINTER;
  Lock Hold(Mutex);
  *pResult = 0;
  // Without force: the database keeps refusing protected, busy, recorded
  // and soon-to-be-recorded tapes.
  if (note(KavoDeleteTape(window(), DWORD(CapsuleID), 0)) == 0)
    *pResult = 1;
  return S_OK;
}

// Walks the playlist's list data from its start and registers the tape named by each scene as a
// reference of TapeID. The layout is a 16-byte head, 8-byte entries, then 96-byte scenes: 2
// entries and 3 scenes make 16 + 16 + 288 = 320 bytes.
DWORD CQvxserviceRtn::rebuildPlaylistReferences(DWORD TapeID) {
  TapeInfo *Tape = nullptr;
  if (DWORD Result = KavoOpenTape(window(), &Tape, TapeID, 0)) {
    if (Tape)
      KavoCloseTape(window(), Tape);
    return Result;
  }
  constexpr DWORD BadMagic = 0xFFFF;
  // Turns a short read into an error, so the code below never parses a partly filled buffer.
  // Successive calls continue where the last one stopped.
  auto readExact = [&](BYTE *Buffer, DWORD Count) -> DWORD {
    ULONGLONG Got = 0;
    DWORD Result = KavoReadListData(window(), Buffer, Count, 0, &Got, Tape);
    if (Result == 0 && Got != Count)
      return KAVO_E_END_OF_DATA;
    return Result;
  };
  // The numbers are little-endian and put together bytewise: 34 12 gives 0x1234.
  auto u16 = [](const BYTE *P) { return DWORD(P[0] | P[1] << 8); };
  auto u32 = [](const BYTE *P) { return DWORD(P[0]) | DWORD(P[1]) << 8 | DWORD(P[2]) << 16 | DWORD(P[3]) << 24; };

  DWORD Reading = 0, Length = 0;
  BYTE Head[16];
  if ((Reading = readExact(Head, sizeof Head)) == 0 && std::memcmp(Head, "HEAD", 4) != 0)
    Reading = BadMagic;
  if (Reading == 0) {
    Length = u32(Head + 8);
    DWORD Entries = u16(Head + 12), Scenes = u16(Head + 14);
    BYTE Entry[8];
    // The entries are read only to move past them to the scenes.
    for (DWORD I = 0; I < Entries && Reading == 0; ++I)
      Reading = readExact(Entry, sizeof Entry);
    BYTE Scene[96];
    for (DWORD I = 0; I < Scenes && Reading == 0; ++I) {
      if ((Reading = readExact(Scene, sizeof Scene)) != 0)
        break;
      if (std::memcmp(Scene, "SCNE", 4) != 0) {
        Reading = BadMagic;
        break;
      }
      // Bytes 4 to 7 of a scene hold the ID of the tape it refers to.
      KavoTapeAppendRefferenceInfo(window(), TapeID, u32(Scene + 4));
    }
  }
  KavoCloseTape(window(), Tape);
  if (Length > 0)
    return KavoSetTapeLength(window(), TapeID, Length);
  return Reading;
}

} // namespace dbaccess
