// File mappings within one process: sizes, offsets, access, lifetime, and
// mappings of files (cross-process reading is in process_test.cpp).
#include "platform/kernel/kernel.h"
#include "support/temp_root.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

using tavisk::kernel::test::TempRoot;

namespace {
class MappingTest : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture for each test, so every test here runs in its own root.
  TempRoot Root;
};
} // namespace

TEST_F(MappingTest, PagingFileMappingArgumentsAreChecked) {
  SetLastError(0);
  // With no file behind the mapping there is nothing to take a size from, so size zero is refused.
  EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, "zero"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The size is valid here, which leaves the protection value as the reason for the refusal.
  EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, 0x40, 0, 10, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(OpenFileMapping(FILE_MAP_READ, FALSE, "absent"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // Three units of 65536 make 196608 bytes. The table depends on this: offset 131072 plus 65536
  // ends exactly at the end and maps, while 65537 goes one byte past it and is denied.
  HANDLE Map = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 3 * 65536, nullptr);
  ASSERT_NE(Map, nullptr);
  struct ViewCase {
    DWORD Offset;
    // Zero asks for everything from Offset to the end of the mapping.
    SIZE_T Bytes;
    DWORD Error; // 0: the view maps
  };
  const ViewCase Cases[] = {
      {0, 0, 0},
      {65536, 0, 0},
      {131072, 65536, 0},
      {4096, 10, ERROR_MAPPED_ALIGNMENT}, // page-aligned is not enough
      {131072, 65537, ERROR_ACCESS_DENIED},
      {196608, 0, ERROR_ACCESS_DENIED},   // at the end
  };
  for (const ViewCase &C : Cases) {
    SCOPED_TRACE(C.Offset);
    // Clears the error of the previous case, so that a stale code cannot satisfy the check below.
    SetLastError(0);
    void *View = MapViewOfFile(Map, FILE_MAP_WRITE, 0, C.Offset, C.Bytes);
    if (C.Error == 0) {
      ASSERT_NE(View, nullptr);
      EXPECT_TRUE(UnmapViewOfFile(View));
    } else {
      EXPECT_EQ(View, nullptr);
      EXPECT_EQ(GetLastError(), C.Error);
    }
  }
  int Local = 0;
  // The address of a local variable was never returned by MapViewOfFile, so it is refused as a
  // view.
  EXPECT_FALSE(UnmapViewOfFile(&Local));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  CloseHandle(Map);
}

TEST_F(MappingTest, ViewsOfOneMappingShareBytesAtTheirOffsets) {
  HANDLE Map = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 2 * 65536, "views");
  auto *Whole = static_cast<char *>(MapViewOfFile(Map, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  auto *Second = static_cast<char *>(MapViewOfFile(Map, FILE_MAP_READ, 0, 65536, 0));
  ASSERT_NE(Whole, nullptr);
  ASSERT_NE(Second, nullptr);
  // Twelve bytes are eleven characters and the NUL that the string comparison through the second
  // view needs.
  std::memcpy(Whole + 65536, "second half", 12);
  EXPECT_STREQ(Second, "second half");
  // The range starts three bytes into a page and is five long, so neither address nor length has
  // to be aligned.
  EXPECT_TRUE(FlushViewOfFile(Whole + 65536 + 3, 5));
  EXPECT_TRUE(FlushViewOfFile(Whole, 0));
  // Copy-on-write views keep their changes to themselves.
  auto *Copy = static_cast<char *>(MapViewOfFile(Map, FILE_MAP_COPY, 0, 65536, 0));
  ASSERT_NE(Copy, nullptr);
  Copy[0] = 'S';
  // Second maps the same offset as Copy, so a leaked write would show here as a capital letter.
  EXPECT_EQ(Second[0], 's');
  UnmapViewOfFile(Copy);
  UnmapViewOfFile(Second);
  UnmapViewOfFile(Whole);
  CloseHandle(Map);
}

TEST_F(MappingTest, ReadOnlyMappingRefusesWriteAccess) {
  HANDLE Map = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 4096, "ro");
  ASSERT_NE(Map, nullptr);
  EXPECT_EQ(MapViewOfFile(Map, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The protection is checked when the mapping is opened by name as well, not just when a view is
  // made. Map is still open, so the name exists and the error is about access.
  EXPECT_EQ(OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, "ro"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  HANDLE Reader = OpenFileMapping(FILE_MAP_READ, FALSE, "ro");
  ASSERT_NE(Reader, nullptr);
  void *View = MapViewOfFile(Reader, FILE_MAP_READ, 0, 0, 0);
  EXPECT_NE(View, nullptr);
  UnmapViewOfFile(View);
  CloseHandle(Reader);
  CloseHandle(Map);
}

TEST_F(MappingTest, ViewKeepsANamedMappingAliveAfterItsHandleCloses) {
  HANDLE Map = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "Global\\kept");
  auto *View = static_cast<char *>(MapViewOfFile(Map, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(View, nullptr);
  std::strcpy(View, "still here");
  // This closes the only handle; from here the view alone keeps the object and its name.
  CloseHandle(Map);

  // The Global and Local prefixes lead to the same object, so this call opens the mapping made
  // above instead of a new one.
  HANDLE Again = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192, "Local\\kept");
  ASSERT_NE(Again, nullptr);
  // A valid handle comes back for new and existing objects alike; the last error is what tells
  // them apart.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  auto *Other = static_cast<char *>(MapViewOfFile(Again, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(Other, nullptr);
  EXPECT_STREQ(Other, "still here");
  UnmapViewOfFile(Other);
  CloseHandle(Again);
  // The last reference goes here, which frees the name for the creation below.
  UnmapViewOfFile(View);

  // Everything gone: a new, zero-filled mapping.
  HANDLE Fresh = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "kept");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  auto *Zero = static_cast<char *>(MapViewOfFile(Fresh, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(Zero, nullptr);
  EXPECT_EQ(Zero[0], 0);
  UnmapViewOfFile(Zero);
  CloseHandle(Fresh);
}

TEST_F(MappingTest, FileMappingReadsAndWritesTheFile) {
  // Drive Z: stands for the host's root folder, so a host path becomes a suite path by adding the
  // prefix and turning the slashes.
  std::string Path = "Z:" + Root.path() + "/mapped.bin";
  for (char &C : Path)
    if (C == '/')
      C = '\\';
  HANDLE File = CreateFile(Path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD Written = 0;
  ASSERT_TRUE(WriteFile(File, "0123456789", 10, &Written, nullptr));

  // Size 0: the file's size.
  HANDLE Map = CreateFileMapping(File, nullptr, PAGE_READWRITE, 0, 0, nullptr);
  ASSERT_NE(Map, nullptr) << GetLastError();
  auto *View = static_cast<char *>(MapViewOfFile(Map, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(View, nullptr);
  // The file has no NUL at its end, so the length is given explicitly.
  EXPECT_EQ(std::string(View, 10), "0123456789");
  View[0] = 'X';
  EXPECT_TRUE(FlushViewOfFile(View, 0));
  EXPECT_EQ(MapViewOfFile(Map, FILE_MAP_READ, 0, 0, 11), nullptr); // beyond the size
  UnmapViewOfFile(View);
  CloseHandle(Map);

  // A larger size grows a file opened for writing.
  Map = CreateFileMapping(File, nullptr, PAGE_READWRITE, 0, 65536, nullptr);
  ASSERT_NE(Map, nullptr);
  LARGE_INTEGER Size{};
  EXPECT_TRUE(GetFileSizeEx(File, &Size));
  // The file has grown from 10 to 65536 bytes by creating the mapping alone, before any view
  // exists.
  EXPECT_EQ(Size.QuadPart, 65536);
  CloseHandle(Map);

  char Back[10];
  DWORD Read = 0;
  LARGE_INTEGER Zero{};
  // WriteFile left the file pointer at 10; without going back, the read would begin after the
  // text.
  SetFilePointerEx(File, Zero, nullptr, FILE_BEGIN);
  ASSERT_TRUE(ReadFile(File, Back, 10, &Read, nullptr));
  // The X stored through the view has reached the file, and growing it left the other nine bytes
  // as they were.
  EXPECT_EQ(std::string(Back, 10), "X123456789");
  CloseHandle(File);

  // An empty file cannot be mapped with size 0.
  HANDLE Empty = CreateFile((Path + ".empty").c_str(), GENERIC_READ, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(Empty, INVALID_HANDLE_VALUE);
  // Read-only protection matches the handle's access, so the empty file is the only reason to
  // fail.
  EXPECT_EQ(CreateFileMapping(Empty, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
  // Read-only file, writable mapping.
  EXPECT_EQ(CreateFileMapping(Empty, nullptr, PAGE_READWRITE, 0, 10, nullptr), nullptr);
  // Size 10 rules out the empty-file error; the refusal comes from the handle, which was opened
  // with GENERIC_READ only.
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(Empty);
}
