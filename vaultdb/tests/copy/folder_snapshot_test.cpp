// The kill loops start every round from the snapshot: what it puts back must
// be the folder as it was, byte for byte, in the files the library may
// still hold open.
#include "copy/folder_snapshot.h"

#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vaultdb::test::FolderSnapshot;

std::string contents(const fs::path &Path) {
  std::string Bytes(fs::file_size(Path), '\0');
  std::ifstream(Path, std::ios::binary).read(Bytes.data(), std::streamsize(Bytes.size()));
  return Bytes;
}

void writeAt(const fs::path &Path, uint64_t At, const std::string &Bytes) {
  int Fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(Fd, 0) << Path;
  ASSERT_EQ(::pwrite(Fd, Bytes.data(), Bytes.size(), off_t(At)), ssize_t(Bytes.size()));
  ::close(Fd);
}

ino_t inodeOf(const fs::path &Path) {
  struct stat S{};
  return ::stat(Path.c_str(), &S) == 0 ? S.st_ino : 0;
}

TEST(FolderSnapshot, PutsEveryChangedFileBackInPlaceHolesIncluded) {
  tavisk::kernel::test::TempRoot Root("snapshot-test");
  const fs::path Folder = fs::path(Root.path()) / "drives";
  fs::create_directories(Folder / "DB");
  // A table with data through it, a sparse movie file with one written
  // block in the middle, a short index, and a file left alone.
  const fs::path Table = Folder / "DB" / "TABLE.TRN", Movie = Folder / "DB" / "0002.MPG",
                 Index = Folder / "DB" / "0002.SSX", Kept = Folder / "KEPT.SVD";
  std::string TableBytes(3 * 4096 + 100, '\0');
  for (size_t I = 0; I < TableBytes.size(); ++I)
    TableBytes[I] = char(I * 7 + 1);
  writeAt(Table, 0, TableBytes);
  writeAt(Movie, 2u << 20, "recorded");
  fs::resize_file(Movie, 4u << 20);
  writeAt(Index, 0, "index header");
  writeAt(Kept, 0, "kept");
  std::map<fs::path, std::string> Before;
  for (const fs::path &P : {Table, Movie, Index, Kept})
    Before[P] = contents(P);
  const ino_t TableInode = inodeOf(Table), MovieInode = inodeOf(Movie);

  FolderSnapshot Snapshot;
  Snapshot.take(Folder);
  // A round's changes: a block rewritten and the table grown, data written
  // into the movie's hole and its one block wiped, the index deleted, a new
  // file and folder made.
  writeAt(Table, 4096 + 10, "changed");
  writeAt(Table, TableBytes.size(), "grown");
  writeAt(Movie, 3u << 20, "copied here");
  writeAt(Movie, 2u << 20, std::string(8, '\0'));
  fs::remove(Index);
  fs::create_directories(Folder / "Rec");
  writeAt(Folder / "Rec" / "0003.MPG", 0, "stray");

  Snapshot.restore();
  for (const auto &[Path, Bytes] : Before)
    EXPECT_TRUE(contents(Path) == Bytes) << Path;
  EXPECT_FALSE(fs::exists(Folder / "Rec" / "0003.MPG"));
  EXPECT_EQ(inodeOf(Table), TableInode) << "rewritten in place";
  EXPECT_EQ(inodeOf(Movie), MovieInode) << "rewritten in place";

  // A second round from the same snapshot: the movie shrunk, the table cut.
  fs::resize_file(Movie, 1000);
  fs::resize_file(Table, 10);
  Snapshot.restore();
  for (const auto &[Path, Bytes] : Before)
    EXPECT_TRUE(contents(Path) == Bytes) << Path;
}

} // namespace
