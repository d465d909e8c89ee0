// The movie files of a capsule kept in a folder: base + ".MPG", then
// base + "-001.SMG" and on, each holding at most 4,294,967,295 bytes,
// opened, read, written, listed and deleted as one file.
#pragma once

#include "platform/kernel/kernel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace roamview {

constexpr uint64_t SegmentRoom = 0xFFFFFFFFull;

struct SegmentOpenParams {
  std::string BasePath; // without extension
  DWORD DesiredAccess = GENERIC_READ;
  DWORD ShareMode = FILE_SHARE_READ;
  LPSECURITY_ATTRIBUTES Security = nullptr;
  DWORD CreationDisposition = OPEN_EXISTING; // OPEN_EXISTING or CREATE_NEW
  DWORD FlagsAndAttributes = FILE_ATTRIBUTE_NORMAL;
  uint64_t ExpectedSize = 0;
};

class CSegmentedFile {
public:
  CSegmentedFile() = default;
  CSegmentedFile(const CSegmentedFile &) = delete;
  CSegmentedFile &operator=(const CSegmentedFile &) = delete;
  // Owners call Close; the handles are let go here too, so none leaks.
  virtual ~CSegmentedFile();

  // Existing files: up to the first segment at which their sizes reach the
  // expected size. New files: as many empty segments as the expected size
  // needs. 1 opened, 0 failed (nothing left open).
  int Open(const SegmentOpenParams &Params);
  int Close();
  std::string FirstName();
  std::string NextName();
  // 1 when every byte was written.
  int Write(const void *Data, DWORD Length);
  // 1 with Count the bytes read (short at the end of the last segment);
  // 0 on a read error or when nothing is open.
  int Read(void *Buffer, DWORD Length, DWORD &Count);
  // Closes and deletes every segment when BasePath is the open set's.
  int DeleteAll(const std::string &BasePath);

  const std::string &basePath() const { return Base; }
  size_t segmentCount() const { return Segments.size(); }

private:
  struct Segment {
    std::string Name;
    uint64_t Size = 0;
    HANDLE File = INVALID_HANDLE_VALUE;
  };
  void closeHandles();

  std::string Base;
  std::vector<Segment> Segments;
  size_t Current = 0;
};

} // namespace roamview
