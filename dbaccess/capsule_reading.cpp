// Opening, reading, positioning, questions and closing.
#include "dbaccess/capsule_server.h"

#include "dbaccess/client_window.h"
#include "dbaccess/module_state.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/outside/gopinfo/gopinfo.h"
#include "vaultdb/vaultdb.h"

#include <cstring>

namespace dbaccess {

namespace {

constexpr DWORD StatusRecording = 2;
constexpr DWORD StatusNoMovie = 5;
constexpr DWORD StatusError = 9;

// Sizes and positions are 64 bits wide but cross the interface as two LONGs: 0x100000005 travels
// as low 5 and high 1.
DWORD lowHalf(uint64_t Value) { return DWORD(Value); }
DWORD highHalf(uint64_t Value) { return DWORD(Value >> 32); }

// The caller's buffer takes Text and its terminating zero only when its
// length value is greater than the text's length; otherwise the length
// value learns what is needed.
bool copyText(const char *Text, LONG *Buffer, LONG *Length) {
  // Lengths count bytes although the buffer is typed LONG, and a null text counts as empty. For
  // "abc", a length of 3 copies nothing and becomes 4; a length of 4 copies all four bytes and
  // stays as the caller gave it.
  size_t Size = Text ? std::strlen(Text) : 0;
  if (*Length > 0 && size_t(*Length) > Size) {
    std::memcpy(Buffer, Text ? Text : "", Size + 1);
    return true;
  }
  *Length = LONG(Size + 1);
  return false;
}

std::string movieTypeText(const TapeInfo &Tape) {
  if (Tape.Type == 1)
    return moduleString(IDS_PLAYLIST);
  if (Tape.Type != 0)
    return moduleString(IDS_UNKNOWN);
  // Only type 0 gets this far, so the quality is looked up for movies alone.
  int Model = QualtabTQtoMQ(int(Tape.Quality));
  switch (Model) {
  case 0:
  case 1:
    return moduleString(IDS_MPEG1_VCD);
  case 2: {
    int Height = 0, Width = 0;
    // Only the width decides here. When the size query fails, the movie gets the normal MPEG-2
    // name.
    bool Is480 = QualtabGetImageSize(&Height, &Width, int(Tape.Quality)) >= 0 && Width == 480;
    return moduleString(Is480 ? IDS_MPEG2_480 : IDS_MPEG2_NORMAL);
  }
  case 3:
  case 4:
    return moduleString(IDS_MPEG2_HIGH);
  default:
    return moduleString(IDS_UNKNOWN);
  }
}

} // namespace

// Both tables are indexed with int(DataKind), so their order must follow the values of that enum:
// movie, index, list. A new kind needs an entry in each.
const CQvxserviceRtn::ReadCall CQvxserviceRtn::Readers[3] = {KavoReadMovieData, KavoReadIndexInfoData,
                                                             KavoReadListData};
const CQvxserviceRtn::SeekCall CQvxserviceRtn::Seekers[3] = {KavoSeekTapeMovieData, KavoSeekTapeIndexInfo,
                                                             KavoSeekTapeListData};

// The first open also creates the client window. The outputs are zeroed before anything can fail,
// so a caller that gets S_FALSE finds handle 0 and result 0.
HRESULT CQvxserviceRtn::OpenVideoCapsule(LONG CapsuleNo, LONG *hCapsule, LONG *pResult) {
  if (!hCapsule || !pResult)
    return E_POINTER;
  Lock Hold(Mutex);
  *hCapsule = 0;
  *pResult = 0;
  if (!ensureClientWindow())
    return S_FALSE;
  TapeInfo *Tape = nullptr;
  if (note(KavoOpenTapeWithNotice(window(), &Tape, DWORD(CapsuleNo), 0)) != 0) {
    // A notice that could not be posted still hands the tape out.
    if (Tape)
      KavoCloseTape(window(), Tape);
    return S_FALSE;
  }
  LONG Handle = Handles.issue(HandleKind::Read, Tape);
  // Without a handle nobody could ever close this tape, so it is closed at once.
  if (!Handle) {
    KavoCloseTapeWithNotice(window(), Tape);
    return S_FALSE;
  }
  *hCapsule = Handle;
  *pResult = 1;
  return S_OK;
}

HRESULT CQvxserviceRtn::CloseVideoCapsule(LONG hCapsule, LONG *pResult) {
  if (!pResult)
    return E_POINTER;
  Lock Hold(Mutex);
  *pResult = 0;
  // MPEG write handles are turned away before take, so their entries stay in the map.
  if (isMpeg1WriteHandle(hCapsule) || isMpeg2WriteHandle(hCapsule))
    return S_FALSE;
  TapeInfo *Tape = Handles.take(hCapsule);
  if (!Tape)
    return S_FALSE;
  // The ID and type are copied first because the record is given up to the close call and must not
  // be read after it.
  DWORD TapeID = Tape->ID;
  bool Playlist = Tape->Type == 1;
  note(KavoCloseTapeWithNotice(window(), Tape));
  // The handle has already left the map, so a failed close or rebuild does not turn the call into
  // a failure; the result is 1 either way.
  if (Playlist)
    note(rebuildPlaylistReferences(TapeID));
  *pResult = 1;
  return S_OK;
}

// Shared body of the three read calls. Count goes in as the bytes wanted and comes back as the
// bytes read; it is set to 0 when the read fails.
HRESULT CQvxserviceRtn::readData(DataKind Kind, LONG hCapsule, LONG *Buffer, LONG *Count, LONG *pResult) {
  if (!Count)
    return E_POINTER;
  return withCapsule(hCapsule, pResult, [&](TapeInfo &Tape) {
    // A negative count is no request: nothing is read.
    if (*Count < 0) {
      *Count = 0;
      return S_FALSE;
    }
    // A null buffer is accepted with a count of 0, since there is nothing to store.
    if (!Buffer && *Count > 0)
      return E_POINTER;
    ULONGLONG Read = 0;
    DWORD Result = Readers[int(Kind)](window(), reinterpret_cast<BYTE *>(Buffer), DWORD(*Count), 0, &Read, &Tape);
    // Reaching the end of the data counts as success, and Count then tells how many bytes came
    // before it, possibly 0. LastError is set only inside this branch, so the end of the data is
    // not recorded as an error.
    if (Result != 0 && Result != KAVO_E_END_OF_DATA) {
      *Count = 0;
      LastError = Result;
      return S_FALSE;
    }
    *Count = LONG(lowHalf(Read));
    *pResult = 1;
    return S_OK;
  });
}

HRESULT CQvxserviceRtn::ReadMovie(LONG hCapsule, LONG *ReadBuffer, LONG *ReadByte, LONG *pResult) {
  return readData(DataKind::Movie, hCapsule, ReadBuffer, ReadByte, pResult);
}
HRESULT CQvxserviceRtn::ReadIndex(LONG hCapsule, LONG *ReadBuffer, LONG *ReadByte, LONG *pResult) {
  return readData(DataKind::Index, hCapsule, ReadBuffer, ReadByte, pResult);
}
HRESULT CQvxserviceRtn::ReadPlaylist(LONG hCapsule, LONG *ReadBuffer, LONG *ReadByte, LONG *pResult) {
  return readData(DataKind::List, hCapsule, ReadBuffer, ReadByte, pResult);
}

// Shared body of the three seek calls. The two halves are cast to DWORD with their bits unchanged,
// so a low half passed as -1 means 0xFFFFFFFF and not a step backwards.
HRESULT CQvxserviceRtn::seekData(DataKind Kind, LONG hCapsule, LONG Low, LONG High, LONG *pResult) {
  return withCapsule(hCapsule, pResult, [&](TapeInfo &Tape) {
    if (note(Seekers[int(Kind)](window(), DWORD(Low), DWORD(High), 0, &Tape)) != 0)
      return S_FALSE;
    *pResult = 1;
    return S_OK;
  });
}

HRESULT CQvxserviceRtn::SeekMovie(LONG hCapsule, LONG offsetLow, LONG offsetHigh, LONG *pResult) {
  return seekData(DataKind::Movie, hCapsule, offsetLow, offsetHigh, pResult);
}
HRESULT CQvxserviceRtn::SeekIndex(LONG hCapsule, LONG offsetLow, LONG offsetHigh, LONG *pResult) {
  return seekData(DataKind::Index, hCapsule, offsetLow, offsetHigh, pResult);
}
HRESULT CQvxserviceRtn::SeekPlaylist(LONG hCapsule, LONG offsetLow, LONG offsetHigh, LONG *pResult) {
  return seekData(DataKind::List, hCapsule, offsetLow, offsetHigh, pResult);
}

HRESULT CQvxserviceRtn::GetMovieType(LONG hCapsule, LONG *MovieType, LONG *TypeLen, LONG *pResult) {
  if (!TypeLen)
    return E_POINTER;
  return withCapsule(hCapsule, pResult, [&](TapeInfo &Tape) {
    std::string Text = movieTypeText(Tape);
    // A null buffer is refused only if the length claims that the text fits. For a text of 5
    // characters, length 6 with a null buffer gives E_POINTER, while length 0 becomes 6 and the
    // call returns S_FALSE, which lets a caller ask for the size.
    if (!MovieType && *TypeLen > LONG(Text.size()))
      return E_POINTER;
    // Unlike the other copies, a buffer too small is a failure here.
    if (!copyText(Text.c_str(), MovieType, TypeLen))
      return S_FALSE;
    *TypeLen = LONG(Text.size() + 1);
    *pResult = 1;
    return S_OK;
  });
}

HRESULT CQvxserviceRtn::GetCapsuleName(LONG hCapsule, LONG *name, LONG *length, LONG *pResult) {
  if (!length)
    return E_POINTER;
  return withCapsule(hCapsule, pResult, [&](TapeInfo &Tape) {
    // A null buffer with a length of 0 or less asks for the size. A buffer that is too small still
    // returns S_OK; the caller must look at the result, which is 0, and finds the needed length in
    // its length value.
    if (!name && *length > 0)
      return E_POINTER;
    *pResult = copyText(Tape.Name, name, length) ? 1 : 0;
    return S_OK;
  });
}

// Serves both the movie and the index size. The caller joins the halves again, taking the low one
// as unsigned.
HRESULT CQvxserviceRtn::dataSize(bool Movie, LONG hCapsule, LONG *Low, LONG *High, LONG *pResult) {
  if (!Low || !High)
    return E_POINTER;
  return withCapsule(hCapsule, pResult, [&](TapeInfo &Tape) {
    // A fresh record: while the tape is recorded, its size grows.
    TapeInfo *Fresh = nullptr;
    if (note(KavoGetTapeInfo(window(), Tape.ID, &Fresh)) != 0)
      return S_FALSE;
    bool Recording = Fresh->Status == StatusRecording;
    // During a recording the assigned totals are reported in place of the plain size fields.
    int64_t Size = Movie ? (Recording ? Fresh->assignedTotalMovieSize : Fresh->MovieSize)
                         : (Recording ? Fresh->assignedTotalIndexInfoSize : Fresh->IndexInfoSize);
    // The size has been copied out by now; Fresh must not be read after this.
    KavoFreeTape(window(), Fresh);
    *Low = LONG(lowHalf(uint64_t(Size)));
    *High = LONG(highHalf(uint64_t(Size)));
    *pResult = 1;
    return S_OK;
  });
}

HRESULT CQvxserviceRtn::GetMovieByte(LONG hCapsule, LONG *LowBytes, LONG *HighBytes, LONG *pResult) {
  return dataSize(true, hCapsule, LowBytes, HighBytes, pResult);
}
HRESULT CQvxserviceRtn::GetIndexByte(LONG hCapsule, LONG *LowBytes, LONG *HighBytes, LONG *pResult) {
  return dataSize(false, hCapsule, LowBytes, HighBytes, pResult);
}

HRESULT CQvxserviceRtn::IsMpeg2(LONG hCapsule, LONG *pResult) {
  // The type is tested first, so a playlist answers no without its quality being looked up.
  return ask(hCapsule, pResult,
             [](const TapeInfo &T) { return T.Type == 0 && QualtabGetMPEGType(int(T.Quality)) == 2; });
}
HRESULT CQvxserviceRtn::IsMpeg1(LONG hCapsule, LONG *pResult) {
  return ask(hCapsule, pResult,
             [](const TapeInfo &T) { return T.Type == 0 && QualtabGetMPEGType(int(T.Quality)) == 1; });
}
HRESULT CQvxserviceRtn::IsPlayList(LONG hCapsule, LONG *pResult) {
  return ask(hCapsule, pResult, [](const TapeInfo &T) { return T.Type == 1; });
}
HRESULT CQvxserviceRtn::IsPasswordLock(LONG hCapsule, LONG *pResult) {
  // A missing password and an empty one both mean unlocked.
  return ask(hCapsule, pResult, [](const TapeInfo &T) { return T.Password && T.Password[0] != '\0'; });
}
HRESULT CQvxserviceRtn::IsNoMovie(LONG hCapsule, LONG *pResult) {
  return ask(hCapsule, pResult, [](const TapeInfo &T) { return T.Status == StatusNoMovie; });
}
HRESULT CQvxserviceRtn::IsPAL(LONG hCapsule, LONG *pResult) {
  // IsPAL and IsNTSC are not opposites: a colour standard other than 1 or 0 answers no to both.
  return ask(hCapsule, pResult, [](const TapeInfo &T) { return QualtabGetColorStandard(int(T.Quality)) == 1; });
}
HRESULT CQvxserviceRtn::IsNTSC(LONG hCapsule, LONG *pResult) {
  return ask(hCapsule, pResult, [](const TapeInfo &T) { return QualtabGetColorStandard(int(T.Quality)) == 0; });
}

HRESULT CQvxserviceRtn::GetMovieLength(LONG hCapsule, LONG *msecLength, LONG *pResult) {
  if (!msecLength)
    return E_POINTER;
  // The length is handed over as a side effect of the question, which then simply answers yes.
  // With an unknown handle the caller's value stays untouched.
  return ask(hCapsule, pResult, [&](const TapeInfo &T) {
    *msecLength = LONG(T.Length);
    return true;
  });
}

HRESULT CQvxserviceRtn::GetBestIndex(LONG hCapsule, LONG *pIndexNo, LONG *pResult) {
  if (!pIndexNo)
    return E_POINTER;
  *pIndexNo = 0;
  // Unlike the length above, the index was zeroed beforehand, so it reads 0 when the handle is
  // unknown.
  return ask(hCapsule, pResult, [&](const TapeInfo &T) {
    *pIndexNo = LONG(T.BestIndex);
    return true;
  });
}

HRESULT CQvxserviceRtn::GetChannel(LONG hCapsule, LONG *strChannel, LONG *length, LONG *pResult) {
  if (!length)
    return E_POINTER;
  return withCapsule(hCapsule, pResult, [&](TapeInfo &Tape) {
    // The playlist answer writes to the buffer whatever the length is, so null is refused there
    // outright. For a movie, null with a length of 0 or less asks for the size.
    if (!strChannel && (Tape.Type != 0 || *length > 0))
      return E_POINTER;
    if (Tape.Type != 0) {
      // A playlist has no channel: an empty text.
      *strChannel = 0;
      *length = 0;
      *pResult = 1;
      return S_OK;
    }
    *pResult = copyText(Tape.Caption, strChannel, length) ? 1 : 0;
    return S_OK;
  });
}

// The status is fetched anew by tape ID, because the record kept since the open may be older than
// the start or end of a recording.
HRESULT CQvxserviceRtn::IsRecordingNow(LONG hCapsule, LONG *pResult) {
  return withCapsule(hCapsule, pResult, [&](TapeInfo &Tape) {
    TapeInfo *Fresh = nullptr;
    if (note(KavoGetTapeInfoLight(window(), Tape.ID, &Fresh)) != 0)
      return S_FALSE;
    *pResult = Fresh->Status == StatusRecording ? 1 : 0;
    KavoFreeTape(window(), Fresh);
    return S_OK;
  });
}

HRESULT CQvxserviceRtn::GetMemo(LONG hCapsule, LONG *memo, LONG *length, LONG *pResult) {
  if (!length)
    return E_POINTER;
  return withCapsule(hCapsule, pResult, [&](TapeInfo &Tape) {
    // The tape must still be there; the memo given is the one of the open.
    TapeInfo *Fresh = nullptr;
    if (note(KavoGetTapeInfo(window(), Tape.ID, &Fresh)) != 0)
      return S_FALSE;
    KavoFreeTape(window(), Fresh);
    // Fresh is freed before this check, so the early return leaves no record behind.
    if (!memo && *length > 0)
      return E_POINTER;
    *pResult = copyText(Tape.Memo, memo, length) ? 1 : 0;
    return S_OK;
  });
}

HRESULT CQvxserviceRtn::IsError(LONG hCapsule, LONG *pResult) {
  if (!pResult)
    return E_POINTER;
  // The result starts at 1, so an unknown handle reads as an error as well as returning S_FALSE.
  // The status comes from the stored record and is not fetched again.
  Lock Hold(Mutex);
  *pResult = 1;
  TapeInfo *Tape = Handles.find(hCapsule);
  if (!Tape)
    return S_FALSE;
  *pResult = Tape->Status == StatusError ? 1 : 0;
  return S_OK;
}

HRESULT CQvxserviceRtn::GetMovieRecDate(LONG hCapsule, LONG *pDate, LONG *pResult) {
  if (!pDate)
    return E_POINTER;
  return ask(hCapsule, pResult, [&](const TapeInfo &T) {
    SYSTEMTIME Local{};
    Local.wYear = T.RecordDate.Year;
    Local.wMonth = T.RecordDate.Month;
    Local.wDay = T.RecordDate.Day;
    Local.wHour = T.RecordDate.Hour;
    Local.wMinute = T.RecordDate.Minute;
    Local.wSecond = T.RecordDate.Second;
    SYSTEMTIME Utc{};
    FILETIME File{};
    // The null time zone means the one set on this computer. A date that cannot be converted, such
    // as one with month 0, gives 0 and still counts as answered.
    if (!TzSpecificLocalTimeToSystemTime(nullptr, &Local, &Utc) || !SystemTimeToFileTime(&Utc, &File)) {
      *pDate = 0;
      return true;
    }
    // FILETIME counts steps of 100 ns from 1601, and this is its value at the start of 1970. A
    // count 10000000 above it gives 1 second.
    constexpr int64_t UnixEpochIn100ns = 116444736000000000LL;
    int64_t Ticks = int64_t(uint64_t(File.dwHighDateTime) << 32 | File.dwLowDateTime);
    *pDate = LONG((Ticks - UnixEpochIn100ns) / 10000000);
    return true;
  });
}

// Moves to the neighbouring GOP in three steps: ask for the current position, look up the target
// from it, seek there. If the last step fails, the outputs already hold the target although the
// call returns S_FALSE.
HRESULT CQvxserviceRtn::seekGop(bool Next, LONG hCapsule, LONG *Low, LONG *High, LONG *pResult) {
  if (!Low || !High)
    return E_POINTER;
  return withCapsule(hCapsule, pResult, [&](TapeInfo &Tape) {
    *Low = 0;
    *High = 0;
    ULONGLONG Position = 0;
    if (note(KavoTellTapeMovieData(window(), &Position, &Tape)) != 0)
      return S_FALSE;
    // The lookup calls below take no window argument, so the window has to be set before them.
    PiSetWindowHandle(window());
    ULONGLONG Target = Next ? PiGetNextGopPos(Tape.ID, lowHalf(Position), highHalf(Position))
                            : PiGetPrevGopPos(Tape.ID, lowHalf(Position), highHalf(Position));
    *Low = LONG(lowHalf(Target));
    *High = LONG(highHalf(Target));
    if (note(KavoSeekTapeMovieData(window(), lowHalf(Target), highHalf(Target), 0, &Tape)) != 0)
      return S_FALSE;
    *pResult = 1;
    return S_OK;
  });
}

HRESULT CQvxserviceRtn::SeekMovieNext(LONG hCapsule, LONG *lowNewPos, LONG *highNewPos, LONG *pResult) {
  return seekGop(true, hCapsule, lowNewPos, highNewPos, pResult);
}
HRESULT CQvxserviceRtn::SeekMoviePrev(LONG hCapsule, LONG *lowNewPos, LONG *highNewPos, LONG *pResult) {
  return seekGop(false, hCapsule, lowNewPos, highNewPos, pResult);
}

} // namespace dbaccess
