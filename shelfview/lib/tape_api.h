// CTapeApi: the explorer's library access layer. Every window of the
// explorer (and the viewer, the network player and the converter when they
// link this library) reads and changes the recordings library through it.
// It registers one window with the database, keeps an in-memory index of
// the capsules, cabinets and bound timer recordings of the local folders,
// the connected servers and the mounted removable libraries, answers the
// windows' questions from that index and keeps it in step with what it
// changes. Every database result other than 0 that the user should see goes
// through ShowDatabaseError.
//
// Members return a neutral value (false, -1, 0, an empty text) while no
// window is registered. User-interface thread only: nothing here is locked.
#pragma once

#include "shelfview/lib/library_db.h"
#include "shelfview/lib/library_index.h"
#include "shelfview/lib/worker_progress.h"
#include "shelfview/thumbdec/mpeg_thumbnail.h"

#include "platform/gdi/gdi.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace shelfview {

class CTapeApi {
public:
  // Db: where the database calls go (the database library by default).
  explicit CTapeApi(LibraryDb &Db = LibraryDb::real());
  virtual ~CTapeApi();
  CTapeApi(const CTapeApi &) = delete;
  CTapeApi &operator=(const CTapeApi &) = delete;

  // ---- Session ------------------------------------------------------------
  // Registers Window (which carries the client property) as an explorer
  // client; on failure shows the error and returns false.
  bool InitializeClient(HWND Window);
  void CloseClient();
  bool IsOpen() const { return m_bOpen; }
  HWND ClientWindow() const { return m_hWnd; }

  // Where the diagnostic lines of the layer go (the application's trace
  // window); none by default.
  void SetTraceSink(std::function<void(const std::string &)> Sink) { Trace = std::move(Sink); }

  // ---- Index --------------------------------------------------------------
  // Builds the whole index anew from the database.
  void RebuildIndex();
  // Reads the reservations again (the capsules keep what they had).
  void ReloadReservations();
  // Reads one capsule's entry again; an unknown capsule rebuilds the index.
  void RereadCapsule(DWORD TapeID, int Unused = 0);

  // Copies of entries; the position, or -1 (the out entry then has
  // ReserveID 0).
  int FindTape(DWORD TapeID, TapeEntry &Out) const;
  int FindCabinet(DWORD CabinetID, CabinetEntry &Out) const;
  bool HasCapsule(DWORD TapeID) const;

  int GetCapsuleCount() const { return m_nTapes; }
  int GetCabinetCount() const { return m_nCabinets; }
  int GetCapsuleIdAt(int Position) const;
  int GetCabinetIdAt(int Position) const;
  int CountCapsulesInCabinet(DWORD CabinetID) const;
  int GetCapsuleInCabinet(DWORD CabinetID, int N) const;
  int GetCabinetOfCapsule(DWORD TapeID) const;
  // Slots the tape table holds (it grows in steps and is cut to size).
  size_t TapeSlots() const { return Tapes.size(); }
  // The largest the tape table grew to during the last rebuild.
  size_t PeakTapeSlots() const { return PeakSlots; }

  // ---- Texts and formats ----------------------------------------------------
  // A size as text: with Grouping the byte count with a comma between every
  // three digits; else bytes below 1 KiB, or the largest binary unit the
  // size exceeds with two decimals.
  static std::string FormatSize(uint64_t Bytes, bool Grouping);
  // Hours, minutes and seconds of a length (texts 313, or 314 long).
  static std::string FormatLength(uint64_t Milliseconds, bool LongForm);

  std::string GetCapsuleName(DWORD TapeID) const;
  std::string GetSourceText(DWORD TapeID) const;
  std::string GetCabinetName(DWORD IdOrPosition, bool ByPosition) const;
  std::string GetCabinetNameOfCapsule(DWORD TapeID) const;
  int64_t GetRecordDate(DWORD TapeID, int64_t *Out = nullptr) const;
  std::string GetRecordDateText(DWORD TapeID) const;     // pictures 310, 311
  std::string GetRecordDateListText(DWORD TapeID) const; // pictures 308, 309
  std::string GetOccurrenceDateText(DWORD TapeID) const;
  void SetCalendarDay(DWORD TapeID, int Year, int Month, int Day);
  std::string GetLengthText(DWORD TapeID, DWORD *Seconds, bool LongForm) const;
  uint64_t GetTapeSize(DWORD TapeID) const;
  std::string GetSizeText(DWORD TapeID, bool Grouping) const;
  int64_t GetDeleteDate(DWORD TapeID, int64_t *Out = nullptr) const;
  std::string GetDeleteDateText(DWORD TapeID) const;
  std::string GetLastModifiedText(DWORD TapeID);
  int64_t GetLastPlayedDate(DWORD TapeID) const;
  std::string GetLastPlayedListText(DWORD TapeID) const; // pictures 312, 309
  std::string GetLastPlayedText(DWORD TapeID) const;     // pictures 310, 311
  std::string GetPlayDateText(DWORD TapeID) const;       // picture 312
  DWORD GetLastPlayedPoint(DWORD TapeID);
  int GetMarkvisCode(DWORD TapeID) const;
  std::string GetMarkvisText(DWORD TapeID) const;
  // The text of the capsule's state (616 to 624), and its string for a
  // state word.
  std::string GetKindText(DWORD TapeID) const;
  static UINT KindTextId(uint32_t State);
  std::string GetQualityCaption(DWORD TapeID, int Unused = 0) const;
  std::string GetTapeMemo(DWORD TapeID);
  int IsProtected(DWORD TapeID) const;
  std::string GetProtectText(DWORD TapeID) const;
  std::string GetRepeatText(DWORD TapeID) const;
  std::string GetCabinetCreatedText(DWORD CabinetID);
  std::string GetCabinetModifiedText(DWORD CabinetID);
  std::string GetCabinetDbName(DWORD CabinetID);

  // ---- Renames --------------------------------------------------------------
  bool SetTapeName(DWORD TapeID, const std::string &Name);
  bool SetCabinetName(DWORD CabinetID, const std::string &Name);

  // ---- State tests ----------------------------------------------------------
  uint32_t GetCapsuleState(DWORD TapeID) const;
  // 0 other, 1 list capsule, 2 waiting for its timer recording, 3 no movie data.
  int GetSmallCapsuleImage(DWORD TapeID) const;
  bool IsListCapsule(DWORD TapeID) const;
  bool IsReservedCapsule(DWORD TapeID) const;
  bool IsStatusNine(DWORD TapeID) const;
  bool IsRecordingCapsule(DWORD TapeID) const;
  bool IsUnplayableCapsule(DWORD TapeID) const;
  bool HasPassword(DWORD TapeID) const;
  bool IsNetworkCabinet(DWORD CabinetID) const;
  bool IsServerCapsule(DWORD TapeID) const;
  bool IsMpeg1Capsule(DWORD TapeID) const;
  bool IsModelQuality(DWORD TapeID) const;
  DWORD GetReservationOfCapsule(DWORD TapeID) const;

  // ---- Searches (a capsule ID, -3 when none) --------------------------------
  int FindCapsule(const std::string &Text, bool WithMemo);
  int FindNextCapsule(const std::string &Text, bool WithMemo, DWORD LastFound);
  int FindTapeByMarkvisCode(int Code) const;
  DWORD GetCapsuleOfReservation(DWORD ReserveID) const;

  // ---- Calendar -------------------------------------------------------------
  int CountCapsulesOfDay(int Year, int Month, int Day);
  void GetCapsulesOfDay(int Year, int Month, int Day, uint32_t *Out);

  // ---- Edits ----------------------------------------------------------------
  void ClearMarkvisCode(DWORD TapeID);
  bool SetTapeMemo(DWORD TapeID, const std::string &Text);
  bool SetTapeProtect(DWORD TapeID, bool Protect);
  bool SetTapeKeepDays(DWORD TapeID, int Days);
  bool SetTapePassword(DWORD TapeID, const std::string &Text);
  bool ClearTapePassword(DWORD TapeID, const std::string &Typed);
  // 0 done, -2 failed.
  int DeleteCapsule(DWORD TapeID, bool MovieOnly, bool Quiet);
  int GetStandardQualityIndex();
  void SetStandardQuality(int Index);
  // The capsules a list capsule plays, or the list capsules that play a
  // movie capsule; *Out (when asked) a new array the caller frees with free().
  int GetLinkedCapsules(DWORD TapeID, uint32_t **Out);
  bool GetMovieFilePath(DWORD TapeID, std::string &Path);

  // ---- Recording folders (by position in the folder list) -------------------
  // Lists the folders in the database's order; folders whose records cannot
  // be read are left out. The number listed.
  int RebuildFolderList();
  // Has the database read its caches and, WithFolders, every listed
  // folder again, at the thread's lowest priority so that the scan does
  // not starve other work; then lists the folders again.
  void RefreshLibrary(bool WithFolders);
  int GetFolderCount() const { return int(Folders.size()); }
  // False beyond the list (the path is then emptied, the label left alone).
  bool GetFolderLabelAt(int Position, std::string &Label) const;
  bool GetFolderPathAt(int Position, std::string &Path) const;
  int GetFolderOfPosition(int Position) const; // -1 beyond the list
  bool IsFolderActiveAt(int Position) const;
  bool IsFolderReadOnlyAt(int Position) const;
  bool IsFolderNumberOne(int Position) const;
  bool SetFolderLabelAt(int Position, const std::string &Label);
  // The label the database keeps for a folder path (one it knew before);
  // empty when it knows none.
  std::string GetFolderLabelOfPath(const std::string &Path);
  // Whether a suite path lies on an NTFS volume; a path whose last folders
  // are not made yet answers for the nearest folder above them that is.
  static bool IsOnNtfsVolume(const std::string &Path);
  // A new recording folder; one not on NTFS is refused with message 845.
  bool AddFolder(const std::string &Path, const std::string &Label);
  // Deletes the folder at Position; false when there is none or the
  // database refuses (14023 with message 911, the others with theirs).
  bool DeleteFolderAt(int Position);
  // Whether the default cabinet lies in the folder at Position.
  bool FolderHoldsDefaultCabinet(int Position);

  // ---- Cabinets -------------------------------------------------------------
  // A new cabinet in the default folder named by text 601, or the first of
  // its forms "(1)" to "(99)" no cabinet has; the index is rebuilt. Its ID,
  // or 0 after the database's refusal (shown).
  DWORD CreateDefaultCabinet();
  // A new cabinet in FolderID named Name (text 601 when null), renamed
  // "(1)" to "(99)" while the database refuses; 0 after 99 refusals, silently.
  DWORD CreateCabinet(DWORD FolderID, const char *Name);
  // Deletes a cabinet and rebuilds the index; a refusal shows its message
  // (3008's for the default cabinet) with the cabinet's name.
  bool DeleteCabinet(DWORD CabinetID);
  DWORD GetDefaultCabinet();
  bool IsDefaultCabinet(DWORD CabinetID);
  bool SetDefaultCabinet(DWORD CabinetID);
  // The cabinet's (or with IsTape the capsule's cabinet's) entry is in the
  // index, on no server and on no mounted removable library.
  bool IsLocalCabinet(DWORD Id, bool IsTape);
  bool IsDemoCabinet(DWORD CabinetID);
  bool IsReadOnlyCabinet(DWORD CabinetID);
  std::string GetFolderLabelOfCabinet(DWORD CabinetID);
  // "X:\folder" of the cabinet's folder, or of the folder Id with IsFolder.
  std::string GetFolderPathOfCabinet(DWORD Id, bool IsFolder);
  // The space of a local cabinet's medium, or of every active writable
  // folder's for cabinet 0: by Selector -1 the total bytes, -2 the used,
  // -3 the free, else the milliseconds the free space records at quality
  // Selector. Out is 0 first; false for another cabinet or a failed call.
  bool GetCabinetSpace(uint64_t &Out, DWORD CabinetID, int Selector);

  // ---- Removable libraries and the media list ---------------------------------
  // Mounts the library in the drive of Letter; one mounted already counts as
  // mounted. Other refusals are shown.
  bool MountRemovableLibrary(char Letter);
  // Makes the medium in the drive a library named Name (text 851 when
  // empty) and mounts it. A library file that cannot be written (13010) is
  // shown as -1000 naming the library and the drive letter.
  bool InitializeRemovableLibrary(char Letter, const std::string &Name);
  // Unmounts the library of a removable library's cabinet; refusals other
  // than "not mounted" are shown.
  void UnmountRemovableLibrary(DWORD CabinetID);
  // Whether the cabinet is a removable library that is mounted now (false
  // for local and network cabinets, silently).
  bool IsOnMountedRemovableLibrary(DWORD CabinetID);
  // -1 no such drive or the table cannot be read, 0 mounted, 1 a library is
  // present but not mounted, 2 no library; silent.
  int RemovableLibraryState(char Letter);
  // The library name of the drive's entry; a failure is shown and Name left.
  void RemovableLibraryName(char Letter, std::string &Name);
  // Reads every drive afresh; the database's result.
  DWORD RehashRemovableLibraries();
  // Copies the network player onto the medium at Root unless the same
  // version is there (another version only after question 359). False when
  // the copy failed.
  bool CopyPlayerToRemovableLibrary(const std::string &Root);
  bool IsInMediaList(char Letter);
  // Lists the drive for recording; a refusal shows 828.
  bool AddToMediaList(char Letter);

  // ---- Servers (by position in the server list) ----------------------------
  // The connected servers, then the servers that answered the discovery
  // broadcast and are neither this computer nor connected (number 0). The
  // number listed; when the discovery fails, the connected ones.
  int RebuildServerList();
  bool GetServerNameAt(int Position, std::string &Name) const; // emptied beyond the list
  bool IsServerConnectedAt(int Position) const;
  int CountConnectedServers();
  std::string GetServerName(DWORD ServerNumber);
  // The host name of the server a cabinet of the index lies on; empty for a
  // local cabinet, one the index does not hold, or an unreadable server.
  std::string GetServerNameOfCabinet(DWORD CabinetID);
  // Connects Host; its entry in the list (or a new one) takes the server's
  // number. A refusal is shown.
  bool ConnectServer(const std::string &Host, const std::string &Password);
  // Disconnects the server at list position Value (ByPosition) or of number
  // Value. A registered server that connects by itself is registered again
  // without it, its password kept, so it stays disconnected. False for a
  // position that is not connected, or when the database refuses (shown).
  bool DisconnectServer(DWORD Value, bool ByPosition);
  // The same by host name (without regard to case); false when not listed.
  bool DisconnectServerByName(const std::string &Host);
  // Remembers Host with its password and automatic connection, or with
  // Remember false forgets it. A host name over 32 or a password over 34
  // characters does not fit the entry and is refused (814, 857) before
  // anything is stored; the database's refusals are shown.
  bool UpdateRegServer(const std::string &Host, const std::string &Password, bool Remember, bool AutoConnect);
  // The remembered password and automatic connection of Host, when Host is
  // in the server list (without regard to case) and registered; otherwise
  // false with an empty password and no automatic connection.
  bool GetRegisteredServer(const std::string &Host, std::string &Password, bool &AutoConnect);

  // ---- Movie files ------------------------------------------------------------
  // Whether the movie data from File's current position (up to 64 KiB of
  // it) is a program stream the explorer imports: a pack in its first 4096
  // bytes, then a video packet whose sequence header gives a picture size it
  // records and an aspect code other than 1. Every length read from the
  // stream is held to the bytes read.
  static bool CheckMovieFile(HANDLE File);
  // The same test over the Size bytes read.
  static bool CheckMovieBytes(const uint8_t *Bytes, size_t Size);
  // The length of an MPEG-1 packet's header within the Left bytes from
  // Packet; 0 for a header that is not one or runs past the packet.
  static int MpegPacketHeaderLength(const uint8_t *Packet, size_t Left);
  // Bytes a second of a stream whose first Size bytes start with a pack
  // header; -1 for anything else.
  static int64_t MpegByteRate(const uint8_t *Bytes, size_t Size);
  // The playing time in whole seconds of a capsule's MovieSize bytes by the
  // rate of its first pack; 0 when it cannot be told.
  DWORD EstimateLengthSeconds(DWORD TapeID, uint64_t MovieSize);
  // The 324-byte header of a scene index (".scx") with no scenes, made from
  // a capsule index's 328-byte header; with Mpeg1 the picture and rates of
  // an MPEG-1 capsule replace the header's.
  static std::array<uint8_t, 324> SceneIndexHeaderOf(const uint8_t *CapsuleHeader, bool Mpeg1);
  // Writes that header for the open capsule Tape to Path (a capsule of an
  // MPEG-1 quality always takes the MPEG-1 figures); a failure shows the
  // system's text for it. Whether the file was written whole.
  bool WriteSceneIndexHeader(const std::string &Path, TapeInfo *Tape, bool Mpeg1);

  // ---- Index pictures and the scene list ------------------------------------
  // An index picture as delivered: 80 x 60 pixels of 24 bits.
  static constexpr int kThumbnailBytes = 14400;
  // Fills Buffer (kThumbnailBytes) with the picture of index record Index of
  // the capsule (-1 or -2: its best scene), or with FromSceneList of that
  // position of the scene list. A capsule that failed, is being recorded,
  // has a password, or lacks the record gives black; a database failure
  // gives black and its message.
  void GetIndexThumbnail(DWORD TapeID, int Index, uint8_t *Buffer, bool FromSceneList);
  static int GetThumbnailSize() { return kThumbnailBytes; }
  // The bitmap header of the delivered picture (bottom-up, 24 bits).
  static void FillThumbnailHeader(BITMAPINFOHEADER *Header);
  // The scene list anew for the capsule: every index record of a capsule,
  // or for a list capsule the records of its scene items (or of every
  // capsule it lists). The number of positions; 0 after a failure (shown).
  int BuildSceneList(DWORD TapeID);
  int GetSceneListLength() const { return int(Scenes.size()); }
  DWORD GetSceneListTape() const { return SceneListTape; }
  // The capsule and record number at Position; false beyond the list.
  bool GetSceneAt(int Position, DWORD &TapeID, DWORD &Record) const;

  // ---- Import of file sets --------------------------------------------------
  // Makes a capsule named Name in the default cabinet from the file set of
  // Path (its ".mpg" or ".scx"): with ".sdb" and ".ssx" beside them the
  // movie and index are copied as they are and the record's source, memo and
  // date taken over; with neither, the index is built from the scene index,
  // its pictures taken from it or decoded from the movie. A cancel or a
  // failure deletes the new capsule. True when the capsule was made.
  bool ImportCapsuleFiles(const std::string &Path, const std::string &Name);
  // The progress an import shows (text 350 as its caption); a plain one that
  // only keeps the cancel flag until the explorer's dialog is given.
  void SetProgressFactory(ProgressFactory Factory) { MakeProgress = std::move(Factory); }
  // The total and used bytes of the default folder's medium and the times
  // it records at qualities 0 to 2 (each may be null); false while closed
  // or after a failure, silently. The outputs start at 0.
  bool GetDefaultMediumSpace(uint64_t *Total, uint64_t *Used, DWORD *Time0, DWORD *Time1, DWORD *Time2);
  // The picture decoder of the imports (made at its first use).
  CMpegThumbnail &Thumbnails();

  // ---- Error report ---------------------------------------------------------
  // One message box for a database result (or the explorer's own codes
  // -1007 to -1000), naming Subject and Detail where its text asks for them.
  void ShowDatabaseError(int32_t Code, const char *Subject, const char *Detail);

  // The first five available tape qualities of the model (-1 past them).
  int32_t m_anQuality[5];

private:
  // Loading one record, retried while the database answers 9003.
  DWORD LoadTapeEntry(TapeEntry &Slot, DWORD TapeID, bool Reset);
  DWORD LoadCabinetEntry(CabinetEntry &Entry, DWORD CabinetID);
  DWORD LoadReserveEntry(ReserveEntry &Entry, DWORD ReserveID);
  void BindReservation(TapeEntry &Entry, const ReserveEntry &Reserve);
  bool IsFolderStatus2ByID(DWORD FolderID);
  bool IsOnMountedMedium(DWORD CabinetID);
  TapeEntry *EntryOf(DWORD TapeID);
  const TapeEntry *EntryOf(DWORD TapeID) const;
  bool MatchesDay(TapeEntry &Entry, int Year, int Month, int Day);
  bool MatchesText(const TapeEntry &Entry, const std::string &Text, bool WithMemo);
  void TraceLine(const std::string &Text) const;
  // Shows the system's text for an error code with the exclamation icon.
  static void ShowSystemError(DWORD Code);
  struct FileSet;
  bool ImportFullSet(FileSet &Set, const std::string &Name);
  bool ImportSceneSet(FileSet &Set, const std::string &Name);
  // After a copy: closes the new capsule, deletes it when the run was
  // cancelled, else sets its length from its movie. Whether it stays.
  bool FinishImport(TapeInfo *&Tape, DWORD TapeID, uint64_t MovieSize, WorkerProgress &Progress);
  // The failed database call of a thumbnail read: its result and its step
  // (1 tape record, 2 open, 3 seek, 4 index read, 5 list read).
  struct ThumbError {
    uint32_t Code;
    uint32_t Step;
  };
  std::optional<ThumbError> ReadThumbnail(DWORD TapeID, int Index, uint8_t *Buffer, bool FromSceneList);
  std::optional<ThumbError> ReadRecordPicture(DWORD TapeID, uint32_t Record, uint8_t *Buffer);
  std::optional<ThumbError> ReadListPicture(DWORD TapeID, uint8_t *Buffer);
  // The records the capsule's index holds by its tape record (0 when it
  // cannot be read).
  uint32_t RecordsHeld(DWORD TapeID);

  LibraryDb &Db;
  bool m_bOpen = false;
  HWND m_hWnd = nullptr;
  int m_nCabinets = 0;
  int m_nTapes = 0;
  std::vector<TapeEntry> Tapes;
  std::vector<CabinetEntry> Cabinets;
  std::unordered_map<uint32_t, ReserveEntry> Reservations;
  struct FolderEntry {
    std::string Label;
    uint32_t FolderID = 0, DriveID = 0;
    std::string Path; // "X:\folder"
    uint32_t IsActive = 0, IsReadOnly = 0;
  };
  std::vector<FolderEntry> Folders;
  struct ServerEntry {
    std::string Name;
    uint32_t Number = 0; // 0: found, not connected
  };
  std::vector<ServerEntry> Servers;
  size_t PeakSlots = 0;
  struct ScenePosition {
    uint32_t TapeID = 0, Record = 0;
  };
  std::vector<ScenePosition> Scenes;
  DWORD SceneListTape = 0;
  ProgressFactory MakeProgress;
  std::unique_ptr<CMpegThumbnail> Thumbnail;
  std::function<void(const std::string &)> Trace;
};

} // namespace shelfview
