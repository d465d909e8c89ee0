// Local MPEG files read as one stream, in the order they were given. The
// sizes are those measured when each file was added: a file that grows
// afterwards reads on past its old end, but positions stop there.
#pragma once

#include "platform/kernel/kernel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace netsrc {

class FileList {
public:
  FileList() = default;
  ~FileList() { closeAll(); }
  FileList(const FileList &) = delete;
  FileList &operator=(const FileList &) = delete;

  // Opens Path (an existing file) and appends it; its 1-based place, or 0
  // when it cannot be opened.
  int add(const char *Path);
  // Makes the file holding Position current at that offset; a position
  // equal to the total selects the end of the last file.
  bool seek(int64_t Position);
  // Reads on from the current position into the next files; false with
  // what was read when the last file ends (reading then starts over at the
  // first file) or a read fails.
  bool read(BYTE *Buffer, DWORD Length, DWORD *Count);
  int64_t total() const;
  void closeAll();
  bool empty() const { return Entries.empty(); }

private:
  struct Entry {
    std::string Path;
    int64_t Size = 0;
    HANDLE File = INVALID_HANDLE_VALUE;
  };
  bool rewind(size_t Index, int64_t Offset);

  std::vector<Entry> Entries;
  size_t Current = 0;
};

} // namespace netsrc
