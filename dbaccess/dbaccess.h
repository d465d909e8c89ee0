// The database access server: four automation classes over one body that
// give programs which do not link vaultdb access to capsules.
//
// Every method takes 32-bit values (LONG) and LONG pointers and ends with
// pResult. A text or buffer argument is a LONG* holding the address of the
// caller's bytes. 64-bit positions and sizes travel as two LONGs, low half
// first. A method returns S_OK when it did its work or when its answer is in
// *pResult, S_FALSE when it could not; a database failure is kept per object
// and read (and cleared) with GetDbLastError. Null out-pointers give
// E_POINTER.
//
// Each later interface repeats the one before it and appends its own
// methods, so the method with dispatch identifier d sits in virtual-table
// slot 6 + d (after IUnknown's three and IDispatch's four).
#pragma once

#include "platform/com/com.h"

// Capsule handles: a counter value from 1000, with these tag bits for the
// writable kinds. A handle is valid only with the object that issued it.
#define DBACCESS_HANDLE_MPEG1_WRITE 0x3000000
#define DBACCESS_HANDLE_MPEG2_WRITE 0xC00000
#define DBACCESS_HANDLE_PLAYLIST_WRITE 0xC000000

// {359BBB23-A62E-40D5-8599-C790EAB9CA55} the type library DBACCESSLib, 1.0
DEFINE_GUID(LIBID_DBACCESSLib, 0x359BBB23, 0xA62E, 0x40D5, 0x85, 0x99, 0xC7, 0x90, 0xEA, 0xB9, 0xCA, 0x55);

DEFINE_GUID(CLSID_QvxserviceRtn, 0xA0A31627, 0xBDF4, 0x42AE, 0x8B, 0xD4, 0xB6, 0xD9, 0x29, 0xB2, 0x64, 0x6D);
DEFINE_GUID(CLSID_QvxserviceRtn2, 0x6C412EA2, 0x90ED, 0x440D, 0x92, 0x4C, 0x00, 0xBD, 0x04, 0xEC, 0xF9, 0x8B);
DEFINE_GUID(CLSID_QvxserviceRtn3, 0xC4B69D37, 0x63BE, 0x4A89, 0xA4, 0x11, 0x28, 0x0B, 0x31, 0x01, 0x56, 0x9B);
DEFINE_GUID(CLSID_QvxserviceRtn4, 0xA37088B4, 0xA5C3, 0x4D07, 0xAF, 0xA4, 0x25, 0x97, 0x48, 0x94, 0x8D, 0x5C);

DEFINE_GUID(IID_IQvxserviceRtn, 0x4105DD4E, 0xD9F4, 0x4573, 0xAC, 0x94, 0xF1, 0xC8, 0x88, 0xF2, 0x36, 0x96);
DEFINE_GUID(IID_IQvxserviceRtn2, 0x3C703031, 0xC077, 0x4538, 0xB5, 0x7A, 0x28, 0xD9, 0xE7, 0xE0, 0x87, 0xF8);
DEFINE_GUID(IID_IQvxserviceRtn3, 0xCBCB1948, 0x8127, 0x4409, 0x91, 0x58, 0x2C, 0x4D, 0xDB, 0x63, 0x03, 0x73);
DEFINE_GUID(IID_IQvxserviceRtn4, 0x8751A946, 0x3D0A, 0x40E8, 0xA6, 0x80, 0x70, 0x9C, 0x48, 0x31, 0xAE, 0x1D);

// Program identifiers; each version-independent one names the ".1" as CurVer.
#define DBACCESS_PROGID_RTN "Dbaccess.QvxserviceRtn.1"
#define DBACCESS_PROGID_RTN2 "Dbaccess.QvxserviceRtn2.1"
#define DBACCESS_PROGID_RTN3 "Dbaccess.QvxserviceRtn3.1"
#define DBACCESS_PROGID_RTN4 "Dbaccess.QvxserviceRtn4.1"

// Dispatch identifiers.
enum DbaccessDispid : DISPID {
  DISPID_OpenVideoCapsule = 1,
  DISPID_CloseVideoCapsule = 2,
  DISPID_ReadMovie = 3,
  DISPID_SeekMovie = 4,
  DISPID_GetMovieType = 5,
  DISPID_GetCapsuleName = 6,
  DISPID_GetMovieByte = 7,
  DISPID_IsMpeg2 = 8,
  DISPID_IsMpeg1 = 9,
  DISPID_IsPlayList = 10,
  DISPID_GetMovieLength = 11,
  DISPID_GetChannel = 12,
  DISPID_IsPasswordLock = 13,
  DISPID_ReadPlaylist = 14,
  DISPID_IsRecordingNow = 15,
  DISPID_ReadIndex = 16,
  DISPID_SeekIndex = 17,
  DISPID_SetRecStartMessage = 18,
  DISPID_GetIndexByte = 19,
  DISPID_IsNoMovie = 20,
  DISPID_GetMemo = 21,
  DISPID_CreateMpeg1VidoeCapsule = 22,
  DISPID_WriteMpeg1Movie = 23,
  DISPID_WriteMpeg1Index = 24,
  DISPID_CloseWritableVideoCapsule = 25,
  DISPID_CreateMpeg1OptionFiles = 26,
  DISPID_GetMpeg1MaxRecording = 27,
  DISPID_CreateMpeg2OptionFiles = 28,
  DISPID_IsError = 29,
  DISPID_GetMovieRecDate = 30,
  DISPID_CreatePlaylist = 31,
  DISPID_WritePlaylist = 32,
  DISPID_SeekPlaylist = 33,
  DISPID_CreateMpeg2VideoCapsule = 34,
  DISPID_WriteMpeg2Movie = 35,
  DISPID_WriteMpeg2Index = 36,
  DISPID_DeleteVideoCapsule = 37,
  DISPID_SeekMovieNext = 38,
  DISPID_SeekMoviePrev = 39,
  DISPID_GetDbLastError = 40,
  DISPID_GetBestIndex = 41,
  DISPID_IsNotice = 42,
  DISPID_CreateMpeg2VideoCapsule2 = 43,
  DISPID_IsPAL = 44,
  DISPID_IsNTSC = 45,
};

struct IQvxserviceRtn : IDispatch {
  STDMETHOD(OpenVideoCapsule)(LONG CapsuleNo, LONG *hCapsule, LONG *pResult) = 0;
  STDMETHOD(CloseVideoCapsule)(LONG hCapsule, LONG *pResult) = 0;
  STDMETHOD(ReadMovie)(LONG hCapsule, LONG *ReadBuffer, LONG *ReadByte, LONG *pResult) = 0;
  STDMETHOD(SeekMovie)(LONG hCapsule, LONG offsetLow, LONG offsetHigh, LONG *pResult) = 0;
  STDMETHOD(GetMovieType)(LONG hCapsule, LONG *MovieType, LONG *TypeLen, LONG *pResult) = 0;
  STDMETHOD(GetCapsuleName)(LONG hCapsule, LONG *name, LONG *length, LONG *pResult) = 0;
  STDMETHOD(GetMovieByte)(LONG hCapsule, LONG *LowBytes, LONG *HighBytes, LONG *pResult) = 0;
  STDMETHOD(IsMpeg2)(LONG hCapsule, LONG *pResult) = 0;
  STDMETHOD(IsMpeg1)(LONG hCapsule, LONG *pResult) = 0;
  STDMETHOD(IsPlayList)(LONG hCapsule, LONG *pResult) = 0;
  STDMETHOD(GetMovieLength)(LONG hCapsule, LONG *msecLength, LONG *pResult) = 0;
  STDMETHOD(GetChannel)(LONG hCapsule, LONG *strChannel, LONG *length, LONG *pResult) = 0;
  STDMETHOD(IsPasswordLock)(LONG hCapsule, LONG *pResult) = 0;
  STDMETHOD(ReadPlaylist)(LONG hCapsule, LONG *ReadBuffer, LONG *ReadByte, LONG *pResult) = 0;
  STDMETHOD(IsRecordingNow)(LONG hCapsule, LONG *pResult) = 0;
  STDMETHOD(ReadIndex)(LONG hCapsule, LONG *ReadBuffer, LONG *ReadByte, LONG *pResult) = 0;
  STDMETHOD(SeekIndex)(LONG hCapsule, LONG offsetLow, LONG offsetHigh, LONG *pResult) = 0;
  STDMETHOD(SetRecStartMessage)(LONG hWnd, LONG message, LONG *pResult) = 0;
  STDMETHOD(GetIndexByte)(LONG hCapsule, LONG *LowBytes, LONG *HighBytes, LONG *pResult) = 0;
  STDMETHOD(IsNoMovie)(LONG hCapsule, LONG *pResult) = 0;
  STDMETHOD(GetMemo)(LONG hCapsule, LONG *memo, LONG *length, LONG *pResult) = 0;
  STDMETHOD(CreateMpeg1VidoeCapsule)(LONG *CapsuleName, LONG CabinetID, LONG *hCapsule, LONG *pResult) = 0;
  STDMETHOD(WriteMpeg1Movie)(LONG hCapsule, LONG *WriteBuffer, LONG *WriteByte, LONG *pResult) = 0;
  STDMETHOD(WriteMpeg1Index)(LONG hCapsule, LONG *WriteBuffer, LONG *WriteByte, LONG *pResult) = 0;
  STDMETHOD(CloseWritableVideoCapsule)(LONG hCapsule, LONG MovieLength, LONG *pResult) = 0;
  STDMETHOD(CreateMpeg1OptionFiles)(LONG id, LONG *filepath, LONG *pResult) = 0;
  STDMETHOD(GetMpeg1MaxRecording)(LONG *maxRecTime, LONG *pResult) = 0;
  STDMETHOD(CreateMpeg2OptionFiles)(LONG id, LONG *filepath, LONG *pResult) = 0;
  STDMETHOD(IsError)(LONG hCapsule, LONG *pResult) = 0;
  STDMETHOD(GetMovieRecDate)(LONG hCapsule, LONG *pDate, LONG *pResult) = 0;
};

struct IQvxserviceRtn2 : IQvxserviceRtn {
  STDMETHOD(CreatePlaylist)(LONG *CapsuleName, LONG CabinetID, LONG *hCapsule, LONG *pResult) = 0;
  STDMETHOD(WritePlaylist)(LONG hCapsule, LONG *WriteBuffer, LONG *WriteByte, LONG *pResult) = 0;
  STDMETHOD(SeekPlaylist)(LONG hCapsule, LONG offsetLow, LONG offsetHigh, LONG *pResult) = 0;
  STDMETHOD(CreateMpeg2VideoCapsule)(LONG *CapsuleName, LONG CabinetID, LONG Quality, LONG *hCapsule,
                                     LONG *pResult) = 0;
  STDMETHOD(WriteMpeg2Movie)(LONG hCapsule, LONG *WriteBuffer, LONG *WriteByte, LONG *pResult) = 0;
  STDMETHOD(WriteMpeg2Index)(LONG hCapsule, LONG *WriteBuffer, LONG *WriteByte, LONG *pResult) = 0;
  STDMETHOD(DeleteVideoCapsule)(LONG CapsuleID, LONG *pResult) = 0;
  STDMETHOD(SeekMovieNext)(LONG hCapsule, LONG *lowNewPos, LONG *highNewPos, LONG *pResult) = 0;
  STDMETHOD(SeekMoviePrev)(LONG hCapsule, LONG *lowNewPos, LONG *highNewPos, LONG *pResult) = 0;
  STDMETHOD(GetDbLastError)(LONG *pResult) = 0;
  STDMETHOD(GetBestIndex)(LONG hCapsule, LONG *pIndexNo, LONG *pResult) = 0;
};

struct IQvxserviceRtn3 : IQvxserviceRtn2 {
  STDMETHOD(IsNotice)(LONG *pResult) = 0;
};

struct IQvxserviceRtn4 : IQvxserviceRtn3 {
  STDMETHOD(CreateMpeg2VideoCapsule2)(LONG *CapsuleName, LONG CabinetID, LONG Quality, LONG *hCapsule,
                                      LONG *pResult) = 0;
  STDMETHOD(IsPAL)(LONG hCapsule, LONG *pResult) = 0;
  STDMETHOD(IsNTSC)(LONG hCapsule, LONG *pResult) = 0;
};
