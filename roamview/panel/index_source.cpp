/*
 * Reads index data from a file next to the capsule through the reader interface. The opener builds
 * the file name and hands out a reader that owns the handle; readFully then turns its possibly
 * short reads into a whole record or a clear account of how much arrived.
 */
#include "roamview/panel/index_source.h"

#include "platform/kernel/kernel.h"

namespace roamview::panel {

namespace {

// Owns the file handle and closes it once, which is why it cannot be copied.
class LocalIndexReader : public IIndexReader {
public:
  explicit LocalIndexReader(HANDLE File) : File(File) {}
  ~LocalIndexReader() override { CloseHandle(File); }
  LocalIndexReader(const LocalIndexReader &) = delete;
  LocalIndexReader &operator=(const LocalIndexReader &) = delete;

  bool seek(uint64_t Offset) override {
    LARGE_INTEGER To;
    To.QuadPart = LONGLONG(Offset);
    return SetFilePointerEx(File, To, nullptr, FILE_BEGIN) != FALSE;
  }
  ReadOutcome read(uint8_t *Buffer, size_t Count) override {
    DWORD Got = 0;
    // Keeps the size within a DWORD; the rest of a larger request is left to the loop in
    // readFully.
    const DWORD Ask = Count > 0x7FFFFFFF ? 0x7FFFFFFF : DWORD(Count);
    if (!ReadFile(File, Buffer, Ask, &Got, nullptr))
      return {0, true};
    return {Got, false};
  }

private:
  HANDLE File;
};

} // namespace

std::unique_ptr<IIndexReader> LocalIndexOpener::open(const std::string &SourceName, int Kind) {
  if (Kind == KindDatabase || SourceName.empty())
    return nullptr;
  const std::string Name = SourceName + ".ssx";
  HANDLE File = CreateFileA(Name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return nullptr;
  return std::make_unique<LocalIndexReader>(File);
}

ReadOutcome readFully(IIndexReader &Reader, uint8_t *Buffer, size_t Count) {
  ReadOutcome Total;
  while (Total.Got < Count) {
    const ReadOutcome Part = Reader.read(Buffer + Total.Got, Count - Total.Got);
    Total.Got += Part.Got;
    if (Part.Failed) {
      Total.Failed = true;
      break;
    }
    // A successful read of 0 bytes means the end of the data; without this test the loop would
    // never finish.
    if (Part.Got == 0)
      break;
  }
  return Total;
}

} // namespace roamview::panel
