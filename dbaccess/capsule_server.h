// CQvxserviceRtn: the one body behind the four classes. Each object is a
// database client of its own: a hidden client window registered with the
// database, the capsule handles it issued, and the last database error.
//
// The COM family has no apartments, so a method may come from any thread
// (the network source filter reads on its request thread): every method
// holds the object's lock for its whole run.
#pragma once

#include "dbaccess/capsule_handles.h"
#include "dbaccess/dbaccess.h"

#include <mutex>
#include <string>

namespace dbaccess {

class CQvxserviceRtnWnd;

class CQvxserviceRtn {
public:
  CQvxserviceRtn();
  // Closes every capsule still held; writable ones not finished are deleted.
  ~CQvxserviceRtn();
  CQvxserviceRtn(const CQvxserviceRtn &) = delete;
  CQvxserviceRtn &operator=(const CQvxserviceRtn &) = delete;

  // Reading (capsule_reading.cpp).
  HRESULT OpenVideoCapsule(LONG CapsuleNo, LONG *hCapsule, LONG *pResult);
  HRESULT CloseVideoCapsule(LONG hCapsule, LONG *pResult);
  HRESULT ReadMovie(LONG hCapsule, LONG *ReadBuffer, LONG *ReadByte, LONG *pResult);
  HRESULT SeekMovie(LONG hCapsule, LONG offsetLow, LONG offsetHigh, LONG *pResult);
  HRESULT GetMovieType(LONG hCapsule, LONG *MovieType, LONG *TypeLen, LONG *pResult);
  HRESULT GetCapsuleName(LONG hCapsule, LONG *name, LONG *length, LONG *pResult);
  HRESULT GetMovieByte(LONG hCapsule, LONG *LowBytes, LONG *HighBytes, LONG *pResult);
  HRESULT IsMpeg2(LONG hCapsule, LONG *pResult);
  HRESULT IsMpeg1(LONG hCapsule, LONG *pResult);
  HRESULT IsPlayList(LONG hCapsule, LONG *pResult);
  HRESULT GetMovieLength(LONG hCapsule, LONG *msecLength, LONG *pResult);
  HRESULT GetChannel(LONG hCapsule, LONG *strChannel, LONG *length, LONG *pResult);
  HRESULT IsPasswordLock(LONG hCapsule, LONG *pResult);
  HRESULT ReadPlaylist(LONG hCapsule, LONG *ReadBuffer, LONG *ReadByte, LONG *pResult);
  HRESULT IsRecordingNow(LONG hCapsule, LONG *pResult);
  HRESULT ReadIndex(LONG hCapsule, LONG *ReadBuffer, LONG *ReadByte, LONG *pResult);
  HRESULT SeekIndex(LONG hCapsule, LONG offsetLow, LONG offsetHigh, LONG *pResult);
  HRESULT GetIndexByte(LONG hCapsule, LONG *LowBytes, LONG *HighBytes, LONG *pResult);
  HRESULT IsNoMovie(LONG hCapsule, LONG *pResult);
  HRESULT GetMemo(LONG hCapsule, LONG *memo, LONG *length, LONG *pResult);
  HRESULT IsError(LONG hCapsule, LONG *pResult);
  HRESULT GetMovieRecDate(LONG hCapsule, LONG *pDate, LONG *pResult);
  HRESULT SeekPlaylist(LONG hCapsule, LONG offsetLow, LONG offsetHigh, LONG *pResult);
  HRESULT SeekMovieNext(LONG hCapsule, LONG *lowNewPos, LONG *highNewPos, LONG *pResult);
  HRESULT SeekMoviePrev(LONG hCapsule, LONG *lowNewPos, LONG *highNewPos, LONG *pResult);
  HRESULT GetBestIndex(LONG hCapsule, LONG *pIndexNo, LONG *pResult);
  HRESULT IsPAL(LONG hCapsule, LONG *pResult);
  HRESULT IsNTSC(LONG hCapsule, LONG *pResult);

  // Creating and writing (capsule_writing.cpp).
  HRESULT CreateMpeg1VidoeCapsule(LONG *CapsuleName, LONG CabinetID, LONG *hCapsule, LONG *pResult);
  HRESULT WriteMpeg1Movie(LONG hCapsule, LONG *WriteBuffer, LONG *WriteByte, LONG *pResult);
  HRESULT WriteMpeg1Index(LONG hCapsule, LONG *WriteBuffer, LONG *WriteByte, LONG *pResult);
  HRESULT CloseWritableVideoCapsule(LONG hCapsule, LONG MovieLength, LONG *pResult);
  HRESULT GetMpeg1MaxRecording(LONG *maxRecTime, LONG *pResult);
  HRESULT CreatePlaylist(LONG *CapsuleName, LONG CabinetID, LONG *hCapsule, LONG *pResult);
  HRESULT WritePlaylist(LONG hCapsule, LONG *WriteBuffer, LONG *WriteByte, LONG *pResult);
  HRESULT CreateMpeg2VideoCapsule(LONG *CapsuleName, LONG CabinetID, LONG Quality, LONG *hCapsule, LONG *pResult);
  HRESULT WriteMpeg2Movie(LONG hCapsule, LONG *WriteBuffer, LONG *WriteByte, LONG *pResult);
  HRESULT WriteMpeg2Index(LONG hCapsule, LONG *WriteBuffer, LONG *WriteByte, LONG *pResult);
  HRESULT DeleteVideoCapsule(LONG CapsuleID, LONG *pResult);
  HRESULT CreateMpeg2VideoCapsule2(LONG *CapsuleName, LONG CabinetID, LONG Quality, LONG *hCapsule, LONG *pResult);

  // Option files (option_files.cpp).
  HRESULT CreateMpeg1OptionFiles(LONG id, LONG *filepath, LONG *pResult);
  HRESULT CreateMpeg2OptionFiles(LONG id, LONG *filepath, LONG *pResult);

  // The object itself (capsule_server.cpp).
  HRESULT SetRecStartMessage(LONG hWnd, LONG message, LONG *pResult);
  HRESULT GetDbLastError(LONG *pResult);
  HRESULT IsNotice(LONG *pResult);

private:
  using Lock = std::lock_guard<std::mutex>;
  // Movie, index and list data, in the order of the database's call tables.
  enum class DataKind { Movie, Index, List };
  enum class CreateKind { Mpeg1, Mpeg2, Mpeg2ByQuality, Playlist };

  HWND window() const;
  bool ensureClientWindow();
  // Keeps a non-zero database result as the last error.
  DWORD note(DWORD Result) {
    if (Result != 0)
      LastError = Result;
    return Result;
  }

  using ReadCall = DWORD (*)(HWND, BYTE *, DWORD, DWORD, ULONGLONG *, TapeInfo *);
  using WriteCall = DWORD (*)(HWND, const BYTE *, DWORD, DWORD, ULONGLONG *, TapeInfo *);
  using SeekCall = DWORD (*)(HWND, DWORD, DWORD, DWORD, TapeInfo *);
  static const ReadCall Readers[3];
  static const WriteCall Writers[3];
  static const SeekCall Seekers[3];

  HRESULT readData(DataKind Kind, LONG hCapsule, LONG *Buffer, LONG *Count, LONG *pResult);
  HRESULT seekData(DataKind Kind, LONG hCapsule, LONG Low, LONG High, LONG *pResult);
  HRESULT writeData(DataKind Kind, bool (*KindFits)(LONG), LONG hCapsule, LONG *Buffer, LONG *Count,
                    LONG *pResult);
  HRESULT dataSize(bool Movie, LONG hCapsule, LONG *Low, LONG *High, LONG *pResult);
  HRESULT seekGop(bool Next, LONG hCapsule, LONG *Low, LONG *High, LONG *pResult);
  // Runs Work(record) under the object's lock with *pResult 0 first; an
  // unknown handle gives S_FALSE. Work gives the method's HRESULT.
  template <class Work> HRESULT withCapsule(LONG hCapsule, LONG *pResult, Work W) {
    if (!pResult)
      return E_POINTER;
    Lock Hold(Mutex);
    *pResult = 0;
    TapeInfo *Tape = Handles.find(hCapsule);
    return Tape ? W(*Tape) : S_FALSE;
  }
  // Answers a yes-or-no question about an open capsule.
  template <class Question> HRESULT ask(LONG hCapsule, LONG *pResult, Question Q) {
    return withCapsule(hCapsule, pResult, [&](TapeInfo &Tape) {
      *pResult = Q(Tape) ? 1 : 0;
      return S_OK;
    });
  }
  HRESULT create(CreateKind Kind, LONG *CapsuleName, LONG CabinetID, LONG Quality, LONG *hCapsule, LONG *pResult);
  DWORD targetCabinet(const TapeInfo *Source);
  bool onMountedLibrary(DWORD Cabinet);
  DWORD rebuildPlaylistReferences(DWORD TapeID);
  HRESULT writeOptionFiles(bool Mpeg1, LONG id, LONG *filepath, LONG *pResult);
  HRESULT writeFileSet(bool Mpeg1, TapeInfo &Source, LONG *filepath, LONG *pResult);

  std::mutex Mutex;
  DWORD LastError = 0;
  CapsuleHandles Handles;
  CQvxserviceRtnWnd *Window;
};

} // namespace dbaccess
