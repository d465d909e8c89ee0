/*
 * Presents a row of size-limited files as one stream. Open builds the segment list, and reading,
 * writing and name listing then share one index, Current, that says which segment comes next.
 * Asking for names therefore also moves the place where the next read or write begins.
 */
#include "roamview/store/segmented_file.h"

#include <algorithm>
#include <cstdio>

namespace roamview {
namespace {

// Number 0 gives base.MPG and 1 gives base-001.SMG.
std::string segmentName(const std::string &Base, int Number) {
  if (Number == 0)
    return Base + ".MPG";
  char Suffix[16];
  std::snprintf(Suffix, sizeof Suffix, "-%03d", Number);
  return Base + Suffix + ".SMG";
}

bool samePath(const std::string &A, const std::string &B) {
  auto Lower = [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; };
  return std::equal(A.begin(), A.end(), B.begin(), B.end(), [&](char X, char Y) { return Lower(X) == Lower(Y); });
}

uint64_t fileSize(HANDLE File) {
  LARGE_INTEGER Size{};
  if (!GetFileSizeEx(File, &Size) || Size.QuadPart < 0)
    return 0;
  return static_cast<uint64_t>(Size.QuadPart);
}

} // namespace

CSegmentedFile::~CSegmentedFile() { closeHandles(); }

void CSegmentedFile::closeHandles() {
  for (Segment &S : Segments)
    if (S.File != INVALID_HANDLE_VALUE) {
      CloseHandle(S.File);
      // Marked as closed so that Close or the destructor can run again, also after DeleteAll,
      // without closing a handle twice.
      S.File = INVALID_HANDLE_VALUE;
    }
}

int CSegmentedFile::Open(const SegmentOpenParams &P) {
  Close();
  Base = P.BasePath;
  bool Existing = P.CreationDisposition != CREATE_NEW;
  uint64_t Total = 0;
  // The first segment is opened even for an expected size of 0. A new segment counts as a full
  // SegmentRoom, so 5,000,000,000 bytes get two files; an existing one counts its real size.
  for (int Number = 0; Number == 0 || Total < P.ExpectedSize; ++Number) {
    // Three digits name at most 999 follow-on segments.
    if (Number > 999) {
      Close();
      return 0;
    }
    Segment S;
    S.Name = segmentName(P.BasePath, Number);
    S.File = CreateFile(S.Name.c_str(), P.DesiredAccess, P.ShareMode, P.Security, P.CreationDisposition,
                        P.FlagsAndAttributes, nullptr);
    if (S.File == INVALID_HANDLE_VALUE) {
      Close();
      return 0;
    }
    S.Size = Existing ? fileSize(S.File) : 0;
    Segments.push_back(S);
    Total += Existing ? S.Size : SegmentRoom;
  }
  Current = 0;
  return 1;
}

int CSegmentedFile::Close() {
  closeHandles();
  Segments.clear();
  Base.clear();
  Current = 0;
  return 1;
}

std::string CSegmentedFile::FirstName() {
  if (Segments.empty())
    return {};
  Current = 0;
  return Segments[0].Name;
}

std::string CSegmentedFile::NextName() {
  if (Current + 1 >= Segments.size())
    return {};
  ++Current;
  return Segments[Current].Name;
}

// Fills the current segment up to SegmentRoom and carries the rest into the next. It does not add
// segments: when the last one is full it returns 0, though part of the data may already be
// written.
int CSegmentedFile::Write(const void *Data, DWORD Length) {
  if (Segments.empty())
    return 0;
  if (Length == 0)
    return 1;
  const uint8_t *From = static_cast<const uint8_t *>(Data);
  size_t At = Current;
  DWORD Remaining = Length;
  for (;;) {
    Segment &S = Segments[At];
    // Asked from the file each time, so data already there counts against the room.
    uint64_t Used = fileSize(S.File);
    uint64_t Room = Used < SegmentRoom ? SegmentRoom - Used : 0;
    DWORD Chunk = static_cast<DWORD>(std::min<uint64_t>(Remaining, Room));
    if (Chunk > 0) {
      // Segments fill in order, so writing goes on at the file's end.
      LARGE_INTEGER Zero{};
      DWORD Put = 0;
      if (!SetFilePointerEx(S.File, Zero, nullptr, FILE_END) || !WriteFile(S.File, From, Chunk, &Put, nullptr) ||
          Put != Chunk)
        return 0;
      S.Size += Put;
      From += Put;
      Remaining -= Put;
    }
    if (Remaining == 0) {
      // Current moves only when the whole block is written; after a failure it still names the
      // segment where this call began.
      Current = At;
      return 1;
    }
    if (At + 1 >= Segments.size())
      return 0;
    ++At;
  }
}

int CSegmentedFile::Read(void *Buffer, DWORD Length, DWORD &Count) {
  Count = 0;
  if (Segments.empty())
    return 0;
  if (Length == 0)
    return 1;
  uint8_t *To = static_cast<uint8_t *>(Buffer);
  size_t At = Current;
  DWORD Total = 0;
  for (;;) {
    DWORD Got = 0;
    if (!ReadFile(Segments[At].File, To + Total, Length - Total, &Got, nullptr))
      return 0;
    // A short read means this segment has ended, so the rest is taken from the next: 100 bytes
    // asked with 30 left here gives 30 and then up to 70.
    Total += Got;
    if (Total >= Length || At + 1 >= Segments.size())
      break;
    ++At;
  }
  Current = At;
  // Set only on success, so a read error leaves Count at 0 even if some bytes reached the buffer.
  Count = Total;
  return 1;
}

int CSegmentedFile::DeleteAll(const std::string &BasePath) {
  // The caller must name the set that is open, so a wrong path deletes nothing.
  if (Segments.empty() || !samePath(BasePath, Base))
    return 0;
  for (Segment &S : Segments) {
    if (S.File != INVALID_HANDLE_VALUE) {
      // Closed before the delete, which Windows refuses while a handle opened without delete
      // sharing remains.
      CloseHandle(S.File);
      S.File = INVALID_HANDLE_VALUE;
    }
    if (!DeleteFile(S.Name.c_str()))
      return 0;
  }
  return 1;
}

} // namespace roamview
