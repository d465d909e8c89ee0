// The explorer's way to the recordings database: every database call of the
// library layer goes through one LibraryDb, whose default forwards to the
// database library. A test puts its own in front (a lock that keeps timing
// out, a record that cannot be read) without touching the real database.
#pragma once

#include "vaultdb/vaultdb.h"

namespace shelfview {

// Every method but real() hands its arguments to one database function and returns that function's
// DWORD unchanged, so the class holds no state and adds no checks. A derived class can override a
// single call and leave the others forwarding. Data comes back through pointer parameters, not
// through the return value; the export treats a return of 0 as success. The window W comes first
// everywhere except in TapelibIDToDriveName(), which has none.
class LibraryDb {
public:
  virtual ~LibraryDb() = default;

  // The database library itself.
  static LibraryDb &real();

  virtual DWORD DBInitialize(HWND W, DWORD Type) { return KavoDBInitialize(W, Type); }
  virtual DWORD DBClose(HWND W) { return KavoDBClose(W); }

  // Both tape getters hand out a record through a double pointer, and FreeTape() takes that
  // pointer back. The same pairing holds for GetTapelibInfo() and FreeTapelib() below.
  virtual DWORD GetTapeInfoLight(HWND W, DWORD Id, TapeInfo **Info) { return KavoGetTapeInfoLight(W, Id, Info); }
  virtual DWORD GetTapeInfo(HWND W, DWORD Id, TapeInfo **Info) { return KavoGetTapeInfo(W, Id, Info); }
  virtual DWORD FreeTape(HWND W, TapeInfo *Info) { return KavoFreeTape(W, Info); }
  virtual DWORD GetTapelibInfo(HWND W, DWORD Id, TapelibInfo **Info) { return KavoGetTapelibInfo(W, Id, Info); }
  virtual DWORD FreeTapelib(HWND W, TapelibInfo *Info) { return KavoFreeTapelib(W, Info); }
  // The server number is 16 bits wide and its pointer comes before the ID; in TapelibID2FolderID()
  // the ID comes first.
  virtual DWORD GetServerIDFromTapelibID(HWND W, uint16_t *Server, DWORD Id) {
    return KavoGetServerIDFromTapelibID(W, Server, Id);
  }
  virtual DWORD TapelibID2FolderID(HWND W, DWORD Id, DWORD *Folder) { return KavoTapelibID2FolderID(W, Id, Folder); }
  // Here the caller supplies the FolderInfo and the call fills it, unlike the getters that hand
  // out a pointer. FreeFolder() takes the same struct.
  virtual DWORD GetFolderInfo(HWND W, DWORD Id, FolderInfo *Info) { return KavoGetFolderInfo(W, Id, Info); }
  virtual DWORD FreeFolder(HWND W, FolderInfo *Info) { return KavoFreeFolder(W, Info); }
  virtual DWORD FirstFolder(HWND W, DWORD *Id) { return KavoFirstFolder(W, Id); }
  virtual DWORD RefreshServer(HWND W, DWORD Id) { return KavoRefreshServer(W, Id); }
  virtual DWORD RefreshFolder(HWND W, DWORD Id) { return KavoRefreshFolder(W, Id); }
  // Previous is passed by value, so one variable can serve as both: after FirstFolder() has stored
  // an ID, NextFolder(W, &Id, Id) replaces it with the following one.
  virtual DWORD NextFolder(HWND W, DWORD *Id, DWORD Previous) { return KavoNextFolder(W, Id, Previous); }
  virtual DWORD GetDriveInfo(HWND W, DWORD Id, DriveInfo *Info) { return KavoGetDriveInfo(W, Id, Info); }
  // The folder is named by its ID here, but by its path in GetFolderLabel(), whose text goes back
  // through FreeFolderLabel().
  virtual DWORD SetFolderLabel(HWND W, const char *Label, DWORD Id) { return KavoSetFolderLabel(W, Label, Id); }
  virtual DWORD GetFolderLabel(HWND W, const char *Path, char **Label) { return KavoGetFolderLabel(W, Path, Label); }
  virtual DWORD FreeFolderLabel(HWND W, char *Label) { return KavoFreeFolderLabel(W, Label); }
  virtual DWORD AddFolder(HWND W, const char *Path, const char *Label, DWORD *Id) {
    return KavoAddFolder(W, Path, Label, Id);
  }
  virtual DWORD DeleteFolder(HWND W, DWORD Id) { return KavoDeleteFolder(W, Id); }
  // The ID pointer is last in the lookup by name but comes straight after W in the two creating
  // calls below.
  virtual DWORD QueryTapelibName(HWND W, const char *Name, DWORD *Id) { return KavoQueryTapelibName(W, Name, Id); }
  virtual DWORD CreateTapelib(HWND W, DWORD *Id, const char *Name) { return KavoCreateTapelib(W, Id, Name); }
  virtual DWORD AddCabinet(HWND W, DWORD *Id, const char *Name, DWORD Folder) {
    return KavoAddCabinet(W, Id, Name, Folder);
  }
  virtual DWORD DeleteTapelib(HWND W, DWORD Id) { return KavoDeleteTapelib(W, Id); }
  virtual DWORD GetDefaultCabinet(HWND W, DWORD *Id) { return KavoGetDefaultCabinet(W, Id); }
  virtual DWORD SetDefaultCabinet(HWND W, DWORD Id) { return KavoSetDefaultCabinet(W, Id); }
  // Totals for one quality in one cabinet. GetTotalMediaInfo4() has no cabinet parameter, and
  // GetTotalMediaInfo() has neither and fills three DWORDs.
  virtual DWORD GetTotalMediaInfo3(HWND W, DWORD Quality, MediaInfo *Info, DWORD *Time, DWORD Cabinet) {
    return KavoGetTotalMediaInfo3(W, Quality, Info, Time, Cabinet);
  }
  // The TapeInfo stored here is what the read, write and seek calls work on, until CloseTape()
  // ends its use.
  virtual DWORD OpenTape(HWND W, TapeInfo **Tape, DWORD Id, DWORD Mode) { return KavoOpenTape(W, Tape, Id, Mode); }
  // Count is the room in Buffer and Read receives the bytes delivered. A caller needs both that
  // number and the result, because the end code can come with data. The 0 is a fixed argument that
  // callers cannot set, as in the other read and write calls.
  virtual DWORD ReadMovieData(HWND W, BYTE *Buffer, DWORD Count, ULONGLONG *Read, TapeInfo *Tape) {
    return KavoReadMovieData(W, Buffer, Count, 0, Read, Tape);
  }
  virtual DWORD CloseTape(HWND W, TapeInfo *Tape) { return KavoCloseTape(W, Tape); }
  // The 64-bit offset is split into two halves, the low one first: 0x100000005 is passed as 5 and
  // 1. This class has no such call for movie or list data.
  virtual DWORD SeekIndexInfo(HWND W, uint64_t Offset, TapeInfo *Tape) {
    return KavoSeekTapeIndexInfo(W, DWORD(Offset), DWORD(Offset >> 32), 0, Tape);
  }
  virtual DWORD ReadIndexInfoData(HWND W, BYTE *Buffer, DWORD Count, ULONGLONG *Read, TapeInfo *Tape) {
    return KavoReadIndexInfoData(W, Buffer, Count, 0, Read, Tape);
  }
  // Gives out only an ID. Writing needs a TapeInfo, so the new capsule has to be opened with
  // OpenTape() before data can go in.
  virtual DWORD CreateTape(HWND W, DWORD *Id, const char *Name, DWORD Cabinet, const char *Creator, DWORD Type,
                           DWORD Quality) {
    return KavoCreateTape(W, Id, Name, Cabinet, Creator, Type, Quality);
  }
  virtual DWORD WriteMovieData(HWND W, const BYTE *Buffer, DWORD Count, ULONGLONG *Written, TapeInfo *Tape) {
    return KavoWriteMovieData(W, Buffer, Count, 0, Written, Tape);
  }
  virtual DWORD WriteIndexInfoData(HWND W, const BYTE *Buffer, DWORD Count, ULONGLONG *Written, TapeInfo *Tape) {
    return KavoWriteIndexInfoData(W, Buffer, Count, 0, Written, Tape);
  }
  virtual DWORD GetTapeInfoFromFile(HWND W, const char *Path, TapeInfo **Info) {
    return KavoGetTapeInfoFromFile(W, Path, Info);
  }
  virtual DWORD GetTotalMediaInfo(HWND W, MediaInfo *Info, DWORD *T0, DWORD *T1, DWORD *T2) {
    return KavoGetTotalMediaInfo(W, Info, T0, T1, T2);
  }
  virtual DWORD SetTapeLength(HWND W, DWORD Id, DWORD Length) { return KavoSetTapeLength(W, Id, Length); }
  // Channel and caption are set in one call; to change one of them, pass the other's present value
  // too.
  virtual DWORD SetTapeSource(HWND W, DWORD Id, DWORD Channel, const char *Caption) {
    return KavoSetTapeSource(W, Id, Channel, Caption);
  }
  virtual DWORD SetTapeRecordDate(HWND W, DWORD Id, KavoDateParts Date) { return KavoSetTapeRecordDate(W, Id, Date); }
  // Removable libraries and the media list.
  virtual DWORD InitializeExtMedia(HWND W, const char *Drive, const char *Name) {
    return KavoInitializeExtMedia(W, Drive, Name, 0);
  }
  virtual DWORD MountExtMedia(HWND W, const char *Drive) { return KavoMountExtMedia(W, Drive, nullptr); }
  virtual DWORD UmountExtMedia(HWND W, const char *Drive) { return KavoUmountExtMedia(W, Drive); }
  virtual DWORD RehashAllExtMediaTable(HWND W) { return KavoRehashAllExtMediaTable(W); }
  virtual DWORD GetExtToolInfo(HWND W, const char *Root, ExtToolInfo *Info) { return KavoGetExtToolInfo(W, Root, Info); }
  virtual DWORD CopyExtTool(HWND W, const char *Root) { return KavoCopyExtTool(W, Root); }
  // This walk goes by drive letter instead of ID: a single char comes out and goes in.
  // AppendMedia() and the mount calls take a const char pointer instead.
  virtual DWORD FirstMedia(HWND W, char *Letter) { return KavoFirstMedia(W, Letter); }
  virtual DWORD NextMedia(HWND W, char *Letter, char Current) { return KavoNextMedia(W, Letter, Current); }
  virtual DWORD AppendMedia(HWND W, const char *Letter) { return KavoAppendMedia(W, Letter); }
  virtual DWORD ReadListData(HWND W, BYTE *Buffer, DWORD Count, ULONGLONG *Read, TapeInfo *Tape) {
    return KavoReadListData(W, Buffer, Count, 0, Read, Tape);
  }
  virtual DWORD GetTotalMediaInfo4(HWND W, DWORD Quality, MediaInfo *Info, DWORD *Time) {
    return KavoGetTotalMediaInfo4(W, Quality, Info, Time);
  }
  virtual DWORD GetReserveInfo(HWND W, DWORD Id, ReserveInfo **Info) { return KavoGetReserveInfo(W, Id, Info); }
  virtual DWORD FreeReserve(HWND W, ReserveInfo *Info) { return KavoFreeReserve(W, Info); }
  // Movie and index bytes come out apart. Their sum belongs in 64 bits, as ExportFileSet() adds
  // them for its free-space test.
  virtual DWORD CalcDiskSpaceFromTime(HWND W, DWORD Ms, DWORD Quality, ULONGLONG *Movie, ULONGLONG *Index) {
    return KavoCalcDiskSpaceFromTime(W, Ms, Quality, Movie, Index);
  }

  // The walks: each ends when the out ID is 0.
  virtual DWORD FirstTapelib(HWND W, DWORD *Id) { return KavoFirstTapelib(W, Id); }
  // If FirstTapelib() stores 7, the next call passes 7 as Current and gets the ID after it. A loop
  // has to look at the result as well as at the ID, since the error code comes back only there.
  virtual DWORD NextTapelib(HWND W, DWORD *Id, DWORD Current) { return KavoNextTapelib(W, Id, Current); }
  virtual DWORD FirstNetworkTapelib(HWND W, DWORD *Id) { return KavoFirstNetworkTapelib(W, Id, 0); }
  virtual DWORD NextNetworkTapelib(HWND W, DWORD *Id, DWORD Current) {
    return KavoNextNetworkTapelib(W, Id, Current, 0);
  }
  virtual DWORD FirstExtTapelib(HWND W, DWORD *Id) { return KavoFirstExtTapelib(W, Id); }
  virtual DWORD NextExtTapelib(HWND W, DWORD *Id, DWORD Current) { return KavoNextExtTapelib(W, Id, Current); }
  virtual DWORD FirstTape(HWND W, DWORD *Id) { return KavoFirstTape(W, Id, 0); }
  virtual DWORD NextTape(HWND W, DWORD *Id, DWORD Current) { return KavoNextTape(W, Id, Current, 0); }
  // The three zeros are the same in both calls of this walk; change them together, or its two
  // halves would ask for different things.
  virtual DWORD FirstNetworkTape(HWND W, DWORD *Id) { return KavoFirstNetworkTape(W, Id, 0, 0, 0); }
  virtual DWORD NextNetworkTape(HWND W, DWORD *Id, DWORD Current) {
    return KavoNextNetworkTape(W, Id, Current, 0, 0, 0);
  }
  virtual DWORD FirstExtTape(HWND W, DWORD *Id) { return KavoFirstExtTape(W, Id, 0); }
  virtual DWORD NextExtTape(HWND W, DWORD *Id, DWORD Current) { return KavoNextExtTape(W, Id, Current, 0); }
  virtual DWORD FirstReserve(HWND W, DWORD *Id) { return KavoFirstReserve(W, Id, nullptr); }
  virtual DWORD NextReserve(HWND W, DWORD *Id, DWORD Current) { return KavoNextReserve(W, Id, Current); }
  virtual DWORD FirstNetworkReserve(HWND W, DWORD *Id) { return KavoFirstNetworkReserve(W, Id, nullptr, 0); }
  virtual DWORD NextNetworkReserve(HWND W, DWORD *Id, DWORD Current) {
    return KavoNextNetworkReserve(W, Id, Current, 0);
  }

  // Servers.
  virtual DWORD FirstServer(HWND W, uint16_t *Id) { return KavoFirstServer(W, Id); }
  // Server numbers are 16 bits in the walk and in ConnectServer(), while GetServerInfo() and
  // DisconnectServer() take a DWORD; widening loses nothing.
  virtual DWORD NextServer(HWND W, uint16_t *Id, uint16_t Previous) { return KavoNextServer(W, Id, Previous); }
  virtual DWORD GetServerInfo(HWND W, DWORD Id, ServerInfo **Info) { return KavoGetServerInfo(W, Id, Info); }
  virtual DWORD FreeServer(HWND W, ServerInfo *Info) { return KavoFreeServer(W, Info); }
  virtual DWORD BrowseServer(HWND W, KavoServerNameList **List) { return KavoBrowseServer(W, List); }
  virtual DWORD UpdateRegServer(HWND W, RegServerInfo *Entry) { return KavoUpdateRegServer(W, Entry); }
  virtual DWORD RemoveRegServer(HWND W, const char *Host) { return KavoRemoveRegServer(W, Host); }
  virtual DWORD GetRegServerInfo(HWND W, const char *Host, RegServerInfo **Info) {
    return KavoGetRegServerInfo(W, Host, Info);
  }
  virtual DWORD FreeRegServer(HWND W, RegServerInfo *Info) { return KavoFreeRegServer(W, Info); }
  virtual DWORD ConnectServer(HWND W, uint16_t *Id, const char *Host, const char *Password) {
    return KavoConnectServer(W, Id, Host, Password);
  }
  virtual DWORD DisconnectServer(HWND W, DWORD Id) { return KavoDisconnectServer(W, Id); }

  // Changes.
  virtual DWORD SetTapeName(HWND W, DWORD Id, const char *Name) { return KavoSetTapeName(W, Id, Name); }
  virtual DWORD SetTapelibName(HWND W, DWORD Id, const char *Name) { return KavoSetTapelibName(W, Id, Name); }
  virtual DWORD GetCabinetName(HWND W, DWORD Id, char **Name) { return KavoGetCabinetName(W, Id, Name); }
  virtual DWORD FreeCabinetName(HWND W, char *Name) { return KavoFreeCabinetName(W, Name); }
  virtual DWORD SetTapeMarkvis(HWND W, DWORD Id, int32_t Code) { return KavoSetTapeMarkvis(W, Id, Code); }
  virtual DWORD SetTapeMemo(HWND W, DWORD Id, const char *Memo) { return KavoSetTapeMemo(W, Id, Memo); }
  virtual DWORD SetTapeWriteProtected(HWND W, DWORD Id, DWORD Value) {
    return KavoSetTapeWriteProtected(W, Id, Value);
  }
  // When the record is loaded again, stateWordOf() reads a Year of 0 as no delete date.
  virtual DWORD SetTapeDeleteDate(HWND W, DWORD Id, KavoDateParts Date) { return KavoSetTapeDeleteDate(W, Id, Date); }
  virtual DWORD SetTapePassword(HWND W, DWORD Id, const char *Text) { return KavoSetTapePassword(W, Id, Text); }
  virtual DWORD DeleteTape(HWND W, DWORD Id, DWORD Force) { return KavoDeleteTape(W, Id, Force); }
  // Unlike DeleteTape() this leaves a record: stateWordOf() has a state of its own for a capsule
  // whose Status says the movie is deleted.
  virtual DWORD DeleteMovieData(HWND W, DWORD Id) { return KavoDeleteMovieData(W, Id); }
  virtual DWORD GetTapeStandardInfo(HWND W, DWORD *Quality) { return KavoGetTapeStandardInfo(W, Quality); }
  virtual DWORD SetTapeStandardInfo(HWND W, DWORD Quality) { return KavoSetTapeStandardInfo(W, Quality); }
  virtual DWORD GetMovieFilePath(HWND W, DWORD Id, char **Path) { return KavoGetMovieFilePath(W, Id, Path); }
  virtual DWORD FreeMovieFilePath(HWND W, char *Path) { return KavoFreeMovieFilePath(W, Path); }
  virtual DWORD TapelibIDToDriveName(DWORD Id, char *Letter) { return KavoTapelibIDToDriveName(Id, Letter); }
  // The matching free call takes a void pointer, so the compiler accepts any pointer there; pass
  // only a record from this call.
  virtual DWORD GetExtMediaTableInfo(HWND W, const char *Drive, ExtMediaTableInfo **Info) {
    return KavoGetExtMediaTableInfo(W, Drive, Info);
  }
  virtual DWORD FreeExtMediaTableInfo(HWND W, void *Record) { return KavoFreeExtMediaTableInfo(W, Record); }
};

} // namespace shelfview
