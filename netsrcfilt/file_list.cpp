/*
 * Joins several open files into one run of bytes. Current names the file being read, and each
 * handle's own file pointer holds the offset inside it. seek sets both from a position in the
 * whole, and read carries on from there across file ends.
 */
#include "netsrcfilt/file_list.h"

namespace netsrc {

int FileList::add(const char *Path) {
  // Sharing write access lets a file be opened while another program is still writing it.
  HANDLE File = CreateFile(Path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return 0;
  LARGE_INTEGER Size{};
  if (!GetFileSizeEx(File, &Size)) {
    CloseHandle(File);
    return 0;
  }
  Entries.push_back({Path, Size.QuadPart, File});
  return int(Entries.size());
}

bool FileList::rewind(size_t Index, int64_t Offset) {
  Current = Index;
  LARGE_INTEGER To{};
  To.QuadPart = Offset;
  return SetFilePointerEx(Entries[Index].File, To, nullptr, FILE_BEGIN);
}

bool FileList::seek(int64_t Position) {
  if (Entries.empty() || Position < 0)
    return false;
  int64_t Start = 0;
  for (size_t I = 0; I < Entries.size(); ++I) {
    // With sizes 100 and 50, position 120 selects offset 20 of the second file. Position 100
    // selects the start of the second file, and empty files are passed over.
    if (Position < Start + Entries[I].Size)
      return rewind(I, Position - Start);
    Start += Entries[I].Size;
  }
  if (Position != Start)
    return false;
  return rewind(Entries.size() - 1, Entries.back().Size);
}

bool FileList::read(BYTE *Buffer, DWORD Length, DWORD *Count) {
  *Count = 0;
  if (Entries.empty())
    return false;
  while (*Count < Length) {
    DWORD Got = 0;
    if (!ReadFile(Entries[Current].File, Buffer + *Count, Length - *Count, &Got, nullptr))
      return false;
    *Count += Got;
    if (*Count == Length)
      break;
    // Only a read of zero bytes marks a file's end; after a short read the same file is tried
    // again.
    if (Got != 0)
      continue;
    if (Current + 1 == Entries.size()) {
      rewind(0, 0);
      return false;
    }
    // The next file's pointer may stand anywhere after earlier reads, so it is put back to the
    // start.
    if (!rewind(Current + 1, 0))
      return false;
  }
  return true;
}

int64_t FileList::total() const {
  int64_t Sum = 0;
  for (const Entry &E : Entries)
    Sum += E.Size;
  return Sum;
}

void FileList::closeAll() {
  for (Entry &E : Entries)
    CloseHandle(E.File);
  Entries.clear();
  Current = 0;
}

} // namespace netsrc
