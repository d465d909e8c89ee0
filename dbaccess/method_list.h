// Every method of the four interfaces, once, in dispatch-identifier order:
//   M(interface that introduced it, name, parameters, arguments to pass on,
//     arguments from a dispatch call (A: the converted VARIANTs), count of
//     dispatch parameters, their kinds in parentheses: V a VT_I4 value, P a VT_BYREF|VT_I4)
// The classes' virtual tables and their dispatch tables are both made from
// these lists, so the two cannot disagree.
#pragma once

// clang-format off
// IQvxserviceRtn: the first methods
#define DBACCESS_METHODS_1(M) \
  M(IQvxserviceRtn, OpenVideoCapsule, (LONG CapsuleNo, LONG *hCapsule, LONG *pResult), (CapsuleNo, hCapsule, pResult), (A[0].lVal, A[1].plVal, &Result), 2, (V, P)) \
  M(IQvxserviceRtn, CloseVideoCapsule, (LONG hCapsule, LONG *pResult), (hCapsule, pResult), (A[0].lVal, &Result), 1, (V)) \
  M(IQvxserviceRtn, ReadMovie, (LONG hCapsule, LONG *ReadBuffer, LONG *ReadByte, LONG *pResult), (hCapsule, ReadBuffer, ReadByte, pResult), (A[0].lVal, A[1].plVal, A[2].plVal, &Result), 3, (V, P, P)) \
  M(IQvxserviceRtn, SeekMovie, (LONG hCapsule, LONG offsetLow, LONG offsetHigh, LONG *pResult), (hCapsule, offsetLow, offsetHigh, pResult), (A[0].lVal, A[1].lVal, A[2].lVal, &Result), 3, (V, V, V)) \
  M(IQvxserviceRtn, GetMovieType, (LONG hCapsule, LONG *MovieType, LONG *TypeLen, LONG *pResult), (hCapsule, MovieType, TypeLen, pResult), (A[0].lVal, A[1].plVal, A[2].plVal, &Result), 3, (V, P, P)) \
  M(IQvxserviceRtn, GetCapsuleName, (LONG hCapsule, LONG *name, LONG *length, LONG *pResult), (hCapsule, name, length, pResult), (A[0].lVal, A[1].plVal, A[2].plVal, &Result), 3, (V, P, P)) \
  M(IQvxserviceRtn, GetMovieByte, (LONG hCapsule, LONG *LowBytes, LONG *HighBytes, LONG *pResult), (hCapsule, LowBytes, HighBytes, pResult), (A[0].lVal, A[1].plVal, A[2].plVal, &Result), 3, (V, P, P)) \
  M(IQvxserviceRtn, IsMpeg2, (LONG hCapsule, LONG *pResult), (hCapsule, pResult), (A[0].lVal, &Result), 1, (V)) \
  M(IQvxserviceRtn, IsMpeg1, (LONG hCapsule, LONG *pResult), (hCapsule, pResult), (A[0].lVal, &Result), 1, (V)) \
  M(IQvxserviceRtn, IsPlayList, (LONG hCapsule, LONG *pResult), (hCapsule, pResult), (A[0].lVal, &Result), 1, (V)) \
  M(IQvxserviceRtn, GetMovieLength, (LONG hCapsule, LONG *msecLength, LONG *pResult), (hCapsule, msecLength, pResult), (A[0].lVal, A[1].plVal, &Result), 2, (V, P)) \
  M(IQvxserviceRtn, GetChannel, (LONG hCapsule, LONG *strChannel, LONG *length, LONG *pResult), (hCapsule, strChannel, length, pResult), (A[0].lVal, A[1].plVal, A[2].plVal, &Result), 3, (V, P, P)) \
  M(IQvxserviceRtn, IsPasswordLock, (LONG hCapsule, LONG *pResult), (hCapsule, pResult), (A[0].lVal, &Result), 1, (V)) \
  M(IQvxserviceRtn, ReadPlaylist, (LONG hCapsule, LONG *ReadBuffer, LONG *ReadByte, LONG *pResult), (hCapsule, ReadBuffer, ReadByte, pResult), (A[0].lVal, A[1].plVal, A[2].plVal, &Result), 3, (V, P, P)) \
  M(IQvxserviceRtn, IsRecordingNow, (LONG hCapsule, LONG *pResult), (hCapsule, pResult), (A[0].lVal, &Result), 1, (V)) \
  M(IQvxserviceRtn, ReadIndex, (LONG hCapsule, LONG *ReadBuffer, LONG *ReadByte, LONG *pResult), (hCapsule, ReadBuffer, ReadByte, pResult), (A[0].lVal, A[1].plVal, A[2].plVal, &Result), 3, (V, P, P)) \
  M(IQvxserviceRtn, SeekIndex, (LONG hCapsule, LONG offsetLow, LONG offsetHigh, LONG *pResult), (hCapsule, offsetLow, offsetHigh, pResult), (A[0].lVal, A[1].lVal, A[2].lVal, &Result), 3, (V, V, V)) \
  M(IQvxserviceRtn, SetRecStartMessage, (LONG hWnd, LONG message, LONG *pResult), (hWnd, message, pResult), (A[0].lVal, A[1].lVal, &Result), 2, (V, V)) \
  M(IQvxserviceRtn, GetIndexByte, (LONG hCapsule, LONG *LowBytes, LONG *HighBytes, LONG *pResult), (hCapsule, LowBytes, HighBytes, pResult), (A[0].lVal, A[1].plVal, A[2].plVal, &Result), 3, (V, P, P)) \
  M(IQvxserviceRtn, IsNoMovie, (LONG hCapsule, LONG *pResult), (hCapsule, pResult), (A[0].lVal, &Result), 1, (V)) \
  M(IQvxserviceRtn, GetMemo, (LONG hCapsule, LONG *memo, LONG *length, LONG *pResult), (hCapsule, memo, length, pResult), (A[0].lVal, A[1].plVal, A[2].plVal, &Result), 3, (V, P, P)) \
  M(IQvxserviceRtn, CreateMpeg1VidoeCapsule, (LONG *CapsuleName, LONG CabinetID, LONG *hCapsule, LONG *pResult), (CapsuleName, CabinetID, hCapsule, pResult), (A[0].plVal, A[1].lVal, A[2].plVal, &Result), 3, (P, V, P)) \
  M(IQvxserviceRtn, WriteMpeg1Movie, (LONG hCapsule, LONG *WriteBuffer, LONG *WriteByte, LONG *pResult), (hCapsule, WriteBuffer, WriteByte, pResult), (A[0].lVal, A[1].plVal, A[2].plVal, &Result), 3, (V, P, P)) \
  M(IQvxserviceRtn, WriteMpeg1Index, (LONG hCapsule, LONG *WriteBuffer, LONG *WriteByte, LONG *pResult), (hCapsule, WriteBuffer, WriteByte, pResult), (A[0].lVal, A[1].plVal, A[2].plVal, &Result), 3, (V, P, P)) \
  M(IQvxserviceRtn, CloseWritableVideoCapsule, (LONG hCapsule, LONG MovieLength, LONG *pResult), (hCapsule, MovieLength, pResult), (A[0].lVal, A[1].lVal, &Result), 2, (V, V)) \
  M(IQvxserviceRtn, CreateMpeg1OptionFiles, (LONG id, LONG *filepath, LONG *pResult), (id, filepath, pResult), (A[0].lVal, A[1].plVal, &Result), 2, (V, P)) \
  M(IQvxserviceRtn, GetMpeg1MaxRecording, (LONG *maxRecTime, LONG *pResult), (maxRecTime, pResult), (A[0].plVal, &Result), 1, (P)) \
  M(IQvxserviceRtn, CreateMpeg2OptionFiles, (LONG id, LONG *filepath, LONG *pResult), (id, filepath, pResult), (A[0].lVal, A[1].plVal, &Result), 2, (V, P)) \
  M(IQvxserviceRtn, IsError, (LONG hCapsule, LONG *pResult), (hCapsule, pResult), (A[0].lVal, &Result), 1, (V)) \
  M(IQvxserviceRtn, GetMovieRecDate, (LONG hCapsule, LONG *pDate, LONG *pResult), (hCapsule, pDate, pResult), (A[0].lVal, A[1].plVal, &Result), 2, (V, P))

// IQvxserviceRtn2: appended
#define DBACCESS_METHODS_2(M) \
  M(IQvxserviceRtn2, CreatePlaylist, (LONG *CapsuleName, LONG CabinetID, LONG *hCapsule, LONG *pResult), (CapsuleName, CabinetID, hCapsule, pResult), (A[0].plVal, A[1].lVal, A[2].plVal, &Result), 3, (P, V, P)) \
  M(IQvxserviceRtn2, WritePlaylist, (LONG hCapsule, LONG *WriteBuffer, LONG *WriteByte, LONG *pResult), (hCapsule, WriteBuffer, WriteByte, pResult), (A[0].lVal, A[1].plVal, A[2].plVal, &Result), 3, (V, P, P)) \
  M(IQvxserviceRtn2, SeekPlaylist, (LONG hCapsule, LONG offsetLow, LONG offsetHigh, LONG *pResult), (hCapsule, offsetLow, offsetHigh, pResult), (A[0].lVal, A[1].lVal, A[2].lVal, &Result), 3, (V, V, V)) \
  M(IQvxserviceRtn2, CreateMpeg2VideoCapsule, (LONG *CapsuleName, LONG CabinetID, LONG Quality, LONG *hCapsule, LONG *pResult), (CapsuleName, CabinetID, Quality, hCapsule, pResult), (A[0].plVal, A[1].lVal, A[2].lVal, A[3].plVal, &Result), 4, (P, V, V, P)) \
  M(IQvxserviceRtn2, WriteMpeg2Movie, (LONG hCapsule, LONG *WriteBuffer, LONG *WriteByte, LONG *pResult), (hCapsule, WriteBuffer, WriteByte, pResult), (A[0].lVal, A[1].plVal, A[2].plVal, &Result), 3, (V, P, P)) \
  M(IQvxserviceRtn2, WriteMpeg2Index, (LONG hCapsule, LONG *WriteBuffer, LONG *WriteByte, LONG *pResult), (hCapsule, WriteBuffer, WriteByte, pResult), (A[0].lVal, A[1].plVal, A[2].plVal, &Result), 3, (V, P, P)) \
  M(IQvxserviceRtn2, DeleteVideoCapsule, (LONG CapsuleID, LONG *pResult), (CapsuleID, pResult), (A[0].lVal, &Result), 1, (V)) \
  M(IQvxserviceRtn2, SeekMovieNext, (LONG hCapsule, LONG *lowNewPos, LONG *highNewPos, LONG *pResult), (hCapsule, lowNewPos, highNewPos, pResult), (A[0].lVal, A[1].plVal, A[2].plVal, &Result), 3, (V, P, P)) \
  M(IQvxserviceRtn2, SeekMoviePrev, (LONG hCapsule, LONG *lowNewPos, LONG *highNewPos, LONG *pResult), (hCapsule, lowNewPos, highNewPos, pResult), (A[0].lVal, A[1].plVal, A[2].plVal, &Result), 3, (V, P, P)) \
  M(IQvxserviceRtn2, GetDbLastError, (LONG *pResult), (pResult), (&Result), 0, ()) \
  M(IQvxserviceRtn2, GetBestIndex, (LONG hCapsule, LONG *pIndexNo, LONG *pResult), (hCapsule, pIndexNo, pResult), (A[0].lVal, A[1].plVal, &Result), 2, (V, P))

// IQvxserviceRtn3: appended
#define DBACCESS_METHODS_3(M) \
  M(IQvxserviceRtn3, IsNotice, (LONG *pResult), (pResult), (&Result), 0, ())

// IQvxserviceRtn4: appended
#define DBACCESS_METHODS_4(M) \
  M(IQvxserviceRtn4, CreateMpeg2VideoCapsule2, (LONG *CapsuleName, LONG CabinetID, LONG Quality, LONG *hCapsule, LONG *pResult), (CapsuleName, CabinetID, Quality, hCapsule, pResult), (A[0].plVal, A[1].lVal, A[2].lVal, A[3].plVal, &Result), 4, (P, V, V, P)) \
  M(IQvxserviceRtn4, IsPAL, (LONG hCapsule, LONG *pResult), (hCapsule, pResult), (A[0].lVal, &Result), 1, (V)) \
  M(IQvxserviceRtn4, IsNTSC, (LONG hCapsule, LONG *pResult), (hCapsule, pResult), (A[0].lVal, &Result), 1, (V))
// clang-format on
