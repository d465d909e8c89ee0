#include "copy/folder_snapshot.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vaultdb::test {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t BlockBytes = 4096;
constexpr uint64_t ChunkBytes = 256 * BlockBytes;

class HostFile {
public:
  HostFile(const fs::path &Path, int Flags) : Fd(::open(Path.c_str(), Flags | O_CLOEXEC, 0644)) {
    if (Fd < 0)
      throw std::runtime_error("cannot open " + Path.string() + ": " + std::strerror(errno));
  }
  ~HostFile() { ::close(Fd); }
  HostFile(const HostFile &) = delete;
  HostFile &operator=(const HostFile &) = delete;

  uint64_t size() const {
    struct stat S{};
    return ::fstat(Fd, &S) == 0 ? uint64_t(S.st_size) : 0;
  }
  void read(uint64_t At, char *Into, uint64_t Length) const {
    for (uint64_t Done = 0; Done < Length;) {
      ssize_t N = ::pread(Fd, Into + Done, Length - Done, off_t(At + Done));
      if (N <= 0)
        throw std::runtime_error("short read");
      Done += uint64_t(N);
    }
  }
  void write(uint64_t At, const char *From, uint64_t Length) const {
    for (uint64_t Done = 0; Done < Length;) {
      ssize_t N = ::pwrite(Fd, From + Done, Length - Done, off_t(At + Done));
      if (N <= 0)
        throw std::runtime_error("short write");
      Done += uint64_t(N);
    }
  }
  // Zeros in place, as a hole where the file system can make one.
  void zero(uint64_t At, uint64_t Length) const {
    if (::fallocate(Fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(At), off_t(Length)) == 0)
      return;
    const std::string Zeros(Length, '\0');
    write(At, Zeros.data(), Length);
  }
  void resize(uint64_t Size) const {
    if (::ftruncate(Fd, off_t(Size)) != 0)
      throw std::runtime_error("cannot resize");
  }

  // The stretches [From, To) of the first Size bytes that may hold data,
  // widened to whole blocks and in order; the rest reads as zeros.
  template <class F> void forEachDataStretch(uint64_t Size, F &&Visit) const {
    uint64_t At = 0;
    while (At < Size) {
      off_t Data = ::lseek(Fd, off_t(At), SEEK_DATA);
      if (Data < 0 && errno == ENXIO)
        return; // nothing but a hole from here on
      if (Data < 0) {
        Visit(At, Size); // no hole finding here: everything may be data
        return;
      }
      off_t Hole = ::lseek(Fd, Data, SEEK_HOLE);
      const uint64_t From = uint64_t(Data) / BlockBytes * BlockBytes;
      uint64_t To = Hole < 0 ? Size : std::min(Size, (uint64_t(Hole) + BlockBytes - 1) / BlockBytes * BlockBytes);
      if (From >= Size)
        return;
      Visit(std::max(From, At), To);
      At = To;
    }
  }

private:
  int Fd;
};

bool allZero(const char *Bytes, uint64_t Length) {
  return Length == 0 || (Bytes[0] == 0 && std::memcmp(Bytes, Bytes + 1, Length - 1) == 0);
}

// Calls Visit(Offset, Bytes, Length) for each block of the file's data
// stretches, read a chunk at a time.
template <class F> void forEachDataBlock(const HostFile &File, uint64_t Size, F &&Visit) {
  std::vector<char> Chunk(ChunkBytes);
  File.forEachDataStretch(Size, [&](uint64_t From, uint64_t To) {
    for (uint64_t At = From; At < To; At += ChunkBytes) {
      const uint64_t Length = std::min(ChunkBytes, To - At);
      File.read(At, Chunk.data(), Length);
      for (uint64_t In = 0; In < Length; In += BlockBytes)
        Visit(At + In, Chunk.data() + In, std::min(BlockBytes, Length - In));
    }
  });
}

} // namespace

FolderSnapshot::Image FolderSnapshot::imageOf(const fs::path &Path) {
  HostFile File(Path, O_RDONLY);
  Image Kept;
  Kept.Size = File.size();
  forEachDataBlock(File, Kept.Size, [&](uint64_t At, const char *Bytes, uint64_t Length) {
    if (!allZero(Bytes, Length))
      Kept.Blocks.emplace(At, std::string(Bytes, Length));
  });
  return Kept;
}

void FolderSnapshot::putBack(const fs::path &Path, const Image &Was) {
  fs::create_directories(Path.parent_path());
  HostFile File(Path, O_RDWR | O_CREAT);
  if (File.size() != Was.Size)
    File.resize(Was.Size);
  // Where the file has data now: each block back to what it was.
  std::set<uint64_t> Seen;
  forEachDataBlock(File, Was.Size, [&](uint64_t At, const char *Bytes, uint64_t Length) {
    auto Kept = Was.Blocks.find(At);
    if (Kept == Was.Blocks.end()) {
      if (!allZero(Bytes, Length))
        File.zero(At, Length);
      return;
    }
    Seen.insert(At);
    if (std::memcmp(Bytes, Kept->second.data(), Length) != 0)
      File.write(At, Kept->second.data(), Kept->second.size());
  });
  // Where it has a hole now but held something then.
  for (const auto &[At, Bytes] : Was.Blocks)
    if (!Seen.count(At))
      File.write(At, Bytes.data(), Bytes.size());
}

void FolderSnapshot::take(const fs::path &From) {
  Root = From;
  Files.clear();
  for (const auto &Entry : fs::recursive_directory_iterator(From))
    if (Entry.is_regular_file())
      Files[fs::relative(Entry.path(), From)] = imageOf(Entry.path());
}

void FolderSnapshot::restore() const {
  std::vector<fs::path> Extra;
  for (const auto &Entry : fs::recursive_directory_iterator(Root))
    if (Entry.is_regular_file() && !Files.count(fs::relative(Entry.path(), Root)))
      Extra.push_back(Entry.path());
  for (const fs::path &Path : Extra)
    fs::remove(Path);
  for (const auto &[Relative, Was] : Files)
    putBack(Root / Relative, Was);
}

} // namespace vaultdb::test
