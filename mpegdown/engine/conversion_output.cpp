/*
 * Stores a conversion's movie and index bytes through one interface, either in local files or in a
 * server capsule. The calls run open, then the writes, then finish, or discard after a failure.
 * Files keep their working names until finish has rewritten the index header, flushed and closed
 * both; a capsule is completed or dropped by the length passed when it is closed. Created and
 * Handle record what a run still has to undo, and both are emptied once it is complete.
 */
#include "mpegdown/engine/conversion_output.h"

#include "mpegdown/engine/suite_path.h"
#include "platform/kernel/kernel.h"

namespace mpegdown {

namespace {

// Files are written under a working name and take their real names only
// when complete, so a run killed half-way never leaves a set that looks
// whole.
constexpr const char *kWorking = ".part";

bool fileExists(const std::string &Path) { return GetFileAttributes(Path.c_str()) != INVALID_FILE_ATTRIBUTES; }

HANDLE createNew(const std::string &Path) {
  // CREATE_NEW fails on an existing name, so a file that appeared after the name check is not
  // overwritten.
  return CreateFile(Path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool writeAll(HANDLE File, const uint8_t *Data, size_t Length) {
  DWORD Written = 0;
  return WriteFile(File, Data, DWORD(Length), &Written, nullptr) && Written == Length;
}

std::string absolute(const std::string &Path) {
  char Full[MAX_PATH * 2] = {};
  // A result of at least the buffer size is the length needed, not a path, so the input is then
  // used unchanged.
  const DWORD N = GetFullPathName(Path.c_str(), sizeof Full, Full, nullptr);
  return N > 0 && N < sizeof Full ? std::string(Full) : Path;
}

} // namespace

FileSetOutput::FileSetOutput(DbaccessDriver &Server, LONG SourceHandle, const std::string &MoviePath)
    : Server(Server), SourceHandle(SourceHandle), Requested(MoviePath) {}

FileSetOutput::~FileSetOutput() { closeFiles(); }

bool FileSetOutput::chooseBase() {
  const SplitPath P = splitPath(absolute(Requested));
  const std::string Stem = P.Drive + P.Directory + P.Title;
  // One leftover is enough: a lone "film.scx" or "film.mpg.part" makes "film" taken and moves the
  // whole set to "film (2)".
  auto taken = [](const std::string &B) {
    for (const char *Ext : {".mpg", ".ssx", ".sdb", ".scx"})
      if (fileExists(B + Ext) || fileExists(B + Ext + kWorking))
        return true;
    return false;
  };
  for (int N = 1; N < 1000; ++N) {
    const std::string Candidate = N == 1 ? Stem : Stem + " (" + std::to_string(N) + ")";
    if (!taken(Candidate)) {
      Base = Candidate;
      return true;
    }
  }
  return false;
}

bool FileSetOutput::open() {
  if (!chooseBase())
    return false;
  const std::string MovieWork = Base + ".mpg" + kWorking, IndexWork = Base + ".ssx" + kWorking;
  Movie = createNew(MovieWork);
  if (Movie == INVALID_HANDLE_VALUE)
    return false;
  // Listed only after the creation succeeded, so discard cannot delete a movie file this run did
  // not make.
  Created.push_back(MovieWork);
  Index = createNew(IndexWork);
  if (Index == INVALID_HANDLE_VALUE)
    return false;
  Created.push_back(IndexWork);
  return true;
}

bool FileSetOutput::writeMovie(const uint8_t *Data, size_t Length) {
  return Movie != INVALID_HANDLE_VALUE && writeAll(Movie, Data, Length);
}

bool FileSetOutput::writeIndex(const uint8_t *Data, size_t Length) {
  return Index != INVALID_HANDLE_VALUE && writeAll(Index, Data, Length);
}

void FileSetOutput::closeFiles() {
  if (Movie != INVALID_HANDLE_VALUE)
    CloseHandle(Movie);
  if (Index != INVALID_HANDLE_VALUE)
    CloseHandle(Index);
  Movie = Index = INVALID_HANDLE_VALUE;
}

bool FileSetOutput::finish(const IndexHeader &Header, uint64_t) {
  if (Movie == INVALID_HANDLE_VALUE || Index == INVALID_HANDLE_VALUE)
    return false;
  if (SetFilePointer(Index, 0, nullptr, FILE_BEGIN) != 0 || !writeAll(Index, Header.data(), Header.size()) ||
      !FlushFileBuffers(Index) || !FlushFileBuffers(Movie))
    return false;
  // The handles do not share deletion, so Windows would refuse the renames below while they are
  // open.
  closeFiles();
  for (const char *Ext : {".mpg", ".ssx"}) {
    const std::string Final = Base + Ext;
    if (!MoveFileEx((Final + kWorking).c_str(), Final.c_str(), 0))
      return false;
    // If the index rename fails after the movie's succeeded, discard must find the movie under its
    // final name.
    for (std::string &Path : Created)
      if (Path == Final + kWorking)
        Path = Final;
  }
  // The server reads the sizes of the two files for the option files.
  Created.push_back(Base + ".sdb");
  Created.push_back(Base + ".scx");
  Server.CreateMpeg1OptionFiles(SourceHandle, Base);
  Created.clear();
  return true;
}

void FileSetOutput::discard() {
  closeFiles();
  for (const std::string &Path : Created)
    DeleteFile(Path.c_str());
  Created.clear();
}

CapsuleOutput::CapsuleOutput(DbaccessDriver &Server, LONG SourceHandle, const std::string &Name)
    : Server(Server), SourceHandle(SourceHandle), Name(Name) {}

CapsuleOutput::~CapsuleOutput() { discard(); }

bool CapsuleOutput::open() {
  LONG Made = 0;
  if (!Server.CreateMpeg1VidoeCapsule(Name, SourceHandle, &Made) || !Made)
    return false;
  Handle = Made;
  return true;
}

bool CapsuleOutput::writeMovie(const uint8_t *Data, size_t Length) {
  // Count is passed by address and compared afterwards, so a short write counts as a failure.
  LONG Count = LONG(Length);
  return Handle && Server.WriteMpeg1Movie(Handle, Data, &Count) && size_t(Count) == Length;
}

bool CapsuleOutput::writeIndex(const uint8_t *Data, size_t Length) {
  LONG Count = LONG(Length);
  return Handle && Server.WriteMpeg1Index(Handle, Data, &Count) && size_t(Count) == Length;
}

bool CapsuleOutput::finish(const IndexHeader &Header, uint64_t MovieBytes) {
  if (!Handle || !Server.SeekIndex(Handle, 0) || !writeIndex(Header.data(), Header.size()))
    return false;
  // A length below 1 would make the server delete the capsule: a finished
  // conversion of a very short source keeps at least 1 ms.
  const uint64_t Milliseconds = MovieBytes * 1000 / kOutputBytesPerSecond;
  // At 174300 bytes a second, 174300 bytes give 1000 ms, while 174 bytes give 0 and are raised to
  // 1. The upper bound keeps the value within a LONG.
  const LONG Length = Milliseconds < 1 ? 1 : Milliseconds > 0x7FFFFFFF ? 0x7FFFFFFF : LONG(Milliseconds);
  const LONG Closed = Server.CloseWritableVideoCapsule(Handle, Length);
  // Cleared whether or not the close succeeded, so the destructor's discard does not close the
  // capsule a second time.
  Handle = 0;
  return Closed != 0;
}

void CapsuleOutput::discard() {
  if (!Handle)
    return;
  Server.CloseWritableVideoCapsule(Handle, -1);
  Handle = 0;
}

} // namespace mpegdown
