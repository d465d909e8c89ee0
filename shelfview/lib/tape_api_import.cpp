// The way back for a capsule that left the library as plain files: a full
// file set (movie, scene index, tape record, capsule index) is copied as it
// is; a scene set (movie and scene index) gets its capsule index built from
// the scene index, the pictures decoded from the movie when the scene index
// does not bring one for each scene. Every offset and count of a scene index
// is held to the file's bytes; a cancel or a failure removes the new
// capsule.
#include "shelfview/lib/tape_api.h"

#include "shelfview/lib/explorer_messages.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/scene_index.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/kernel.h"
#include "platform/mfc/mfc.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace shelfview {

namespace {

// The copy block is the unit of work between two cancel checks. The decode block is the most that
// is read from the movie to decode one scene's picture.
constexpr size_t kCopyBlock = 64 * 1024;
constexpr size_t kDecodeBlock = 1024 * 1024;
// An index record is 20 bytes of fields followed by the picture. The picture is 80 x 60 x 3 =
// 14400 bytes, packed two into one, which makes 7200.
constexpr size_t kCapsuleHeaderBytes = 328, kIndexRecordBytes = 7220, kStoredPictureBytes = 7200;
constexpr const char *kCreator = "Reelbrowse";
// Texts of the import.
constexpr UINT kImportCaption = 350, kNotImportable = 812, kSetNotFound = 900, kNoRoom = 901,
               kIncompleteSet = 904;

// Low byte first, put together byte by byte so that alignment does not matter: 0x34, 0x12 reads as
// 0x1234.
uint32_t get16(const uint8_t *At) { return uint32_t(At[0]) | uint32_t(At[1]) << 8; }
uint32_t get32(const uint8_t *At) { return get16(At) | get16(At + 2) << 16; }
void put16(uint8_t *At, uint32_t V) {
  At[0] = uint8_t(V);
  At[1] = uint8_t(V >> 8);
}
void put32(uint8_t *At, uint32_t V) {
  put16(At, V);
  put16(At + 2, V >> 16);
}

// Text shorter than the tail is refused first, since the index subtraction below would wrap
// around.
bool endsWithNoCase(const std::string &Text, const char *Tail) {
  const size_t N = std::strlen(Tail);
  if (Text.size() < N)
    return false;
  for (size_t I = 0; I < N; ++I)
    if (std::tolower(uint8_t(Text[Text.size() - N + I])) != std::tolower(uint8_t(Tail[I])))
      return false;
  return true;
}

// A source file open for reading, closed on every path.
class SourceFile {
public:
  SourceFile() = default;
  ~SourceFile() {
    if (Handle != INVALID_HANDLE_VALUE)
      CloseHandle(Handle);
  }
  SourceFile(const SourceFile &) = delete;
  SourceFile &operator=(const SourceFile &) = delete;

  bool open(const std::string &Path) {
    // ImportCapsuleFiles depends on this: a path with neither known ending leaves its names empty,
    // and they must count as not open.
    if (Path.empty())
      return false;
    // Sharing is for reading only, so others cannot open the file for writing while the import
    // holds it, and its size stays as measured.
    Handle = CreateFile(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    return Handle != INVALID_HANDLE_VALUE;
  }
  bool isOpen() const { return Handle != INVALID_HANDLE_VALUE; }
  HANDLE handle() const { return Handle; }
  // 0 stands for an empty file, a closed one and a failed query alike, so test isOpen() where the
  // difference matters.
  uint64_t size() const {
    LARGE_INTEGER Size{};
    return isOpen() && GetFileSizeEx(Handle, &Size) ? uint64_t(Size.QuadPart) : 0;
  }
  bool seek(uint64_t Position) {
    LARGE_INTEGER To{};
    To.QuadPart = int64_t(Position);
    return SetFilePointerEx(Handle, To, nullptr, FILE_BEGIN) != 0;
  }
  // Up to Count bytes; false (with the last error) when the read fails.
  bool read(uint8_t *Buffer, size_t Count, size_t &Got) {
    // The end of the file is a successful read with Got at 0, which is how the copy loops tell it
    // from an error.
    DWORD N = 0;
    const bool Ok = ReadFile(Handle, Buffer, DWORD(Count), &N, nullptr) != 0;
    Got = N;
    return Ok;
  }

private:
  HANDLE Handle = INVALID_HANDLE_VALUE;
};

// The audio kind an index record carries, from the scene index's audio mode.
uint8_t audioKindOf(uint8_t Mode, bool Mpeg1) {
  // Modes not listed are settled by the MPEG version: 2 for MPEG-1, otherwise 1.
  switch (Mode) {
  case 0: return 1;
  case 2: return 2;
  case 3: return 0;
  case 4: return 1;
  default: return Mpeg1 ? 2 : 1;
  }
}

// A decoded 80 x 60 picture of 24 bits packed as stored: the high halves of
// two consecutive bytes in one.
void packPicture(const uint8_t *Decoded, uint8_t *Stored) {
  // 0xAB followed by 0xCD becomes 0xAC. Decoded must hold 14400 bytes, twice what is stored.
  for (size_t K = 0; K < kStoredPictureBytes; ++K)
    Stored[K] = uint8_t((Decoded[2 * K] & 0xF0) | (Decoded[2 * K + 1] >> 4));
}

int percentOf(uint64_t Done, uint64_t Scale, int Base = 0) {
  // A scale of 0 (an empty file) counts as done.
  return Base + int(Scale ? std::min<uint64_t>(Done / Scale, 100) : 0);
}

} // namespace

// Owned by ImportCapsuleFiles and lent to the import methods by reference; the files close when it
// goes out of scope.
struct CTapeApi::FileSet {
  std::string Movie, Scenes, Record, Index; // ".mpg", ".scx", ".sdb", ".ssx"
  SourceFile MovieFile, SceneFile, RecordFile, IndexFile;
};

// The decoder is made on first use and kept, so imports that need no decoding do not create one.
CMpegThumbnail &CTapeApi::Thumbnails() {
  if (!Thumbnail)
    Thumbnail = std::make_unique<CMpegThumbnail>();
  return *Thumbnail;
}

// Total and Used may be null. The outputs are zeroed before anything can fail, and ImportSceneSet
// counts on that: it ignores the result, and zeros make its room check refuse.
bool CTapeApi::GetDefaultMediumSpace(uint64_t *Total, uint64_t *Used, DWORD *Time0, DWORD *Time1, DWORD *Time2) {
  for (uint64_t *Out : {Total, Used})
    if (Out)
      *Out = 0;
  for (DWORD *Out : {Time0, Time1, Time2})
    if (Out)
      *Out = 0;
  if (!m_bOpen)
    return false;
  MediaInfo Info{};
  if (Db.GetTotalMediaInfo(m_hWnd, &Info, Time0, Time1, Time2) != 0)
    return false;
  if (Total)
    *Total = uint64_t(std::max<int64_t>(Info.TotalBytes, 0));
  // With a total of 100 and 130 reported free, the difference of -30 is raised to 0 before the
  // cast.
  if (Used)
    *Used = uint64_t(std::max<int64_t>(Info.TotalBytes - Info.FreeBytes, 0));
  return true;
}

// Either the movie or the scene index may be named; the other paths are derived from it. Movie and
// scene index are required, and the remaining two files decide which way the import goes.
bool CTapeApi::ImportCapsuleFiles(const std::string &Path, const std::string &Name) {
  FileSet Set;
  if (endsWithNoCase(Path, ".mpg") || endsWithNoCase(Path, ".scx")) {
    // Both endings are four characters long, so one cut serves either.
    const std::string Base = Path.substr(0, Path.size() - 4);
    Set.Movie = Base + ".mpg";
    Set.Scenes = Base + ".scx";
    Set.Record = Base + ".sdb";
    Set.Index = Base + ".ssx";
  }
  Set.MovieFile.open(Set.Movie);
  Set.SceneFile.open(Set.Scenes);
  Set.RecordFile.open(Set.Record);
  Set.IndexFile.open(Set.Index);
  if (!Set.MovieFile.isOpen() || !Set.SceneFile.isOpen()) {
    AfxMessageBox(resFormat(kSetNotFound, {Set.Movie, Set.Scenes}).c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
    return false;
  }
  // Record and index count only as a pair: both present means a full set, neither means a scene
  // set, and just one is refused.
  if (Set.RecordFile.isOpen() != Set.IndexFile.isOpen()) {
    AfxMessageBox(resFormat(kIncompleteSet, {Set.Movie, Set.Scenes, Set.Record, Set.Index}).c_str(),
                  MB_OK | MB_ICONEXCLAMATION, 0);
    return false;
  }
  return Set.RecordFile.isOpen() ? ImportFullSet(Set, Name) : ImportSceneSet(Set, Name);
}

// The common end of both imports, to be called once after the last write. It closes the capsule
// and sets the caller's pointer to null, then either deletes the capsule or gives it a length.
bool CTapeApi::FinishImport(TapeInfo *&Tape, DWORD TapeID, uint64_t MovieSize, WorkerProgress &Progress) {
  const DWORD Closed = Db.CloseTape(m_hWnd, Tape);
  Tape = nullptr;
  // A failed close is turned into a cancel, so the deletion below covers it too. After an earlier
  // cancel the close error is not shown, because the capsule is going away anyway.
  if (Closed != 0 && !Progress.IsCancelled()) {
    ShowDatabaseError(int32_t(Closed), nullptr, nullptr);
    Progress.Cancel();
  }
  if (Progress.IsCancelled()) {
    Db.DeleteTape(m_hWnd, TapeID, 1);
    return false;
  }
  // The estimate is in seconds and the stored length is 1000 times that, so 90 becomes 90000.
  Db.SetTapeLength(m_hWnd, TapeID, EstimateLengthSeconds(TapeID, MovieSize) * 1000);
  return true;
}

// The scene index, the room, the quality and the movie are checked before CreateTape, so a refusal
// there leaves no capsule to remove. From then on failures cancel the progress object, and
// FinishImport cleans up.
bool CTapeApi::ImportSceneSet(FileSet &Set, const std::string &Name) {
  SceneIndexFile Index;
  Index.Bytes.resize(size_t(Set.SceneFile.size()));
  size_t Got = 0;
  if (!Set.SceneFile.read(Index.Bytes.data(), Index.Bytes.size(), Got)) {
    ShowSystemError(GetLastError());
    return false;
  }
  // Cut to the bytes really read, so that locate() checks the tables against real data.
  Index.Bytes.resize(Got);
  auto refuse = [&] {
    AfxMessageBox(resFormat(kNotImportable, {Set.Movie}).c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
    return false;
  };
  // A scene index whose tables pass its end is not one we can take.
  if (!Index.locate())
    return refuse();

  const uint64_t MovieSize = Set.MovieFile.size();
  uint64_t Total = 0, Used = 0;
  GetDefaultMediumSpace(&Total, &Used, nullptr, nullptr, nullptr);
  // A movie of 10,000,000 bytes with 100 scenes needs 10,000,000 + 722,000 + 328 = 10,722,328
  // bytes. The scene count is widened first so that the product cannot overflow 32 bits.
  if (Total - Used < MovieSize + uint64_t(Index.scenes()) * kIndexRecordBytes + kCapsuleHeaderBytes) {
    AfxMessageBox(resFormat(kNoRoom, {Set.Movie}).c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
    return false;
  }
  const QualtabResult Quality = QualtabSsxQtoTQ(Index.Bytes[38]);
  if (Quality < 0 || !CheckMovieFile(Set.MovieFile.handle()))
    return refuse();
  // CheckMovieFile was given the same handle and may have moved its position, while the copy has
  // to start at byte 0.
  Set.MovieFile.seek(0);

  DWORD TapeID = 0;
  if (const DWORD R = Db.CreateTape(m_hWnd, &TapeID, Name.c_str(), 1, kCreator, 0, DWORD(Quality))) {
    ShowDatabaseError(int32_t(R), Name.c_str(), nullptr);
    return false;
  }
  TapeInfo *Tape = nullptr;
  if (const DWORD R = Db.OpenTape(m_hWnd, &Tape, TapeID, 1); R != 0 || !Tape) {
    // The empty capsule made just now is not left behind.
    Db.DeleteTape(m_hWnd, TapeID, 1);
    ShowDatabaseError(int32_t(R), Name.c_str(), nullptr);
    return false;
  }
  // The factory may be unset or return null. A plain WorkerProgress then takes its place, so the
  // code below needs no null checks.
  std::unique_ptr<WorkerProgress> Progress = MakeProgress ? MakeProgress(kImportCaption) : nullptr;
  if (!Progress)
    Progress = std::make_unique<WorkerProgress>();
  Progress->Create();
  // Both helpers show the error and then cancel. The cancelled state is the one signal that skips
  // the later stages and makes FinishImport delete the capsule.
  auto writeFailed = [&](DWORD R) {
    ShowDatabaseError(int32_t(R), Name.c_str(), nullptr);
    Progress->Cancel();
  };
  auto readFailed = [&] {
    ShowSystemError(GetLastError());
    Progress->Cancel();
  };

  std::vector<uint8_t> Block(kCopyBlock);
  uint64_t Copied = 0;
  while (!Progress->IsCancelled()) {
    if (!Set.MovieFile.read(Block.data(), Block.size(), Got)) {
      readFailed();
      break;
    }
    if (Got == 0)
      break;
    ULONGLONG Written = 0;
    if (const DWORD R = Db.WriteMovieData(m_hWnd, Block.data(), DWORD(Got), &Written, Tape)) {
      writeFailed(R);
      break;
    }
    Copied += Got;
    // The movie fills the first half of the bar: for 5,000,000 bytes the scale is 100,000, so
    // 2,500,000 copied shows 25.
    Progress->SetPos(percentOf(Copied, MovieSize / 50));
  }

  // The header goes into the index stream ahead of the scene records, so it must be written before
  // the loop below.
  const std::array<uint8_t, kCapsuleHeaderBytes> Header = Index.capsuleHeader();
  ULONGLONG Written = 0;
  if (!Progress->IsCancelled())
    if (const DWORD R = Db.WriteIndexInfoData(m_hWnd, Header.data(), DWORD(Header.size()), &Written, Tape))
      writeFailed(R);

  const bool Mpeg1 = QualtabGetMPEGType(Quality) == 1;
  // Pictures are used only if their number equals the number of scenes. Otherwise each scene's
  // picture is decoded from the movie, and the two sources are not mixed.
  const bool PicturesGiven = Index.pictures() == Index.scenes();
  const uint8_t AudioKind = audioKindOf(Index.Bytes[61], Mpeg1);
  std::vector<uint8_t> Record(kIndexRecordBytes), Movie;
  // ScaleTo writes an 80 x 60 picture here and packPicture reads 14400 bytes back, so the constant
  // must not be smaller than that.
  std::vector<uint8_t> Decoded(CTapeApi::kThumbnailBytes);
  for (uint32_t I = 0; I < Index.scenes() && !Progress->IsCancelled(); ++I) {
    // The scenes fill the second half: scene 50 of 200 shows 50 + 12 = 62, and the last one shows
    // 100. With no scenes the loop does not run, so there is no division by zero.
    Progress->SetPos(50 + int(50 * uint64_t(I + 1) / Index.scenes()));
    const uint8_t *Scene = Index.scene(I);
    // One buffer serves all records. Clearing it keeps byte 7 and bytes 12 to 15, which are not
    // set below, at zero.
    std::fill(Record.begin(), Record.end(), 0);
    put32(Record.data(), get16(Scene));
    Record[4] = Scene[2];
    Record[5] = Scene[3];
    Record[6] = AudioKind;
    // This is a byte offset into the movie: it is stored in the record and also tells where to
    // read when a picture has to be decoded.
    const uint32_t Position = get32(Scene + 6);
    put32(Record.data() + 8, Position);
    put32(Record.data() + 16, I);
    if (PicturesGiven) {
      std::memcpy(Record.data() + 20, Index.picture(I), kStoredPictureBytes);
    } else {
      Movie.resize(kDecodeBlock);
      if (!Set.MovieFile.seek(Position) || !Set.MovieFile.read(Movie.data(), Movie.size(), Got)) {
        readFailed();
        break;
      }
      // Got may be less than the full block near the end of the movie, so the count really read is
      // passed on.
      Thumbnails().DecodePicture(Movie.data(), int(Got));
      Thumbnails().ScaleTo(Decoded.data(), 80, 60);
      packPicture(Decoded.data(), Record.data() + 20);
    }
    // A failed write cancels, and the loop condition then ends the loop.
    if (const DWORD R = Db.WriteIndexInfoData(m_hWnd, Record.data(), DWORD(Record.size()), &Written, Tape))
      writeFailed(R);
  }

  if (!FinishImport(Tape, TapeID, MovieSize, *Progress))
    return false;
  RebuildIndex();
  // The index is rebuilt and the view updated before the new capsule is selected. SendMessage
  // returns only once the message is handled, which keeps that order. Without a main window the
  // import still succeeds.
  if (CWnd *Main = AfxGetMainWnd()) {
    const UINT *Messages = explorerMessages();
    SendMessage(Main->GetSafeHwnd(), Messages[10], 0, 0); // WmUpdateView
    SendMessage(Main->GetSafeHwnd(), WmSelectTape, TapeID, 100);
  }
  return true;
}

// Quality, source, memo and record date come from the tape record, and the capsule index is copied
// byte for byte, so no scene is decoded here.
bool CTapeApi::ImportFullSet(FileSet &Set, const std::string &Name) {
  TapeInfo *Source = nullptr;
  if (const DWORD R = Db.GetTapeInfoFromFile(m_hWnd, Set.Record.c_str(), &Source); R != 0 || !Source) {
    ShowDatabaseError(int32_t(R), nullptr, nullptr);
    return false;
  }
  // Releases the source record on every return from here on. It is set up after the null check and
  // lives to the end of the method, because Source is still read after the copy.
  struct FreeRecord {
    LibraryDb &Db;
    HWND W;
    TapeInfo *Info;
    ~FreeRecord() { Db.FreeTape(W, Info); }
  } Kept{Db, m_hWnd, Source};

  DWORD TapeID = 0;
  if (const DWORD R = Db.CreateTape(m_hWnd, &TapeID, Name.c_str(), 1, kCreator, 0, Source->Quality)) {
    ShowDatabaseError(int32_t(R), Name.c_str(), nullptr);
    return false;
  }
  TapeInfo *Tape = nullptr;
  if (const DWORD R = Db.OpenTape(m_hWnd, &Tape, TapeID, 1); R != 0 || !Tape) {
    Db.DeleteTape(m_hWnd, TapeID, 1);
    ShowDatabaseError(int32_t(R), Name.c_str(), nullptr);
    return false;
  }
  std::unique_ptr<WorkerProgress> Progress = MakeProgress ? MakeProgress(kImportCaption) : nullptr;
  if (!Progress)
    Progress = std::make_unique<WorkerProgress>();
  Progress->Create();

  const uint64_t MovieSize = Set.MovieFile.size();
  // Movie and index share one bar: 9,900,000 bytes together give a scale of 100,000 and end at 99.
  // Copied is not reset between the files, so the bar does not jump back.
  const uint64_t Scale = (MovieSize + Set.IndexFile.size()) / 99;
  uint64_t Copied = 0;
  std::vector<uint8_t> Block(kCopyBlock);
  // Stops at the end of the file, on an error or on a cancel. As the cancel check comes first, the
  // index copy does nothing after a failed movie copy.
  auto copy = [&](SourceFile &From, bool IsMovie) {
    while (!Progress->IsCancelled()) {
      size_t Got = 0;
      if (!From.read(Block.data(), Block.size(), Got)) {
        ShowSystemError(GetLastError());
        Progress->Cancel();
        return;
      }
      if (Got == 0)
        return;
      ULONGLONG Written = 0;
      const DWORD R = IsMovie ? Db.WriteMovieData(m_hWnd, Block.data(), DWORD(Got), &Written, Tape)
                              : Db.WriteIndexInfoData(m_hWnd, Block.data(), DWORD(Got), &Written, Tape);
      if (R != 0) {
        ShowDatabaseError(int32_t(R), Name.c_str(), nullptr);
        Progress->Cancel();
        return;
      }
      Copied += Got;
      Progress->SetPos(percentOf(Copied, Scale));
    }
  };
  copy(Set.MovieFile, true);
  copy(Set.IndexFile, false);

  if (!FinishImport(Tape, TapeID, MovieSize, *Progress))
    return false;
  // Done after FinishImport, so these details go only to a capsule that was closed and kept. Null
  // texts are stored as empty strings.
  Db.SetTapeSource(m_hWnd, TapeID, Source->Channel, Source->Caption ? Source->Caption : "");
  Db.SetTapeMemo(m_hWnd, TapeID, Source->Memo ? Source->Memo : "");
  Db.SetTapeRecordDate(m_hWnd, TapeID, Source->RecordDate);
  return true;
}

} // namespace shelfview
