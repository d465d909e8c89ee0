// The capsule list of a folder: its bytes, the hand-out of capsule IDs and
// the entry operations with their refusals.
#include "capsules/capsule_fixture.h"

#include <cstring>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

// A blank record, from the field table: ID 0000, length 000, 256 blanks,
// count 0000, 1025 blanks, then '#' up to the trailer 0000 and CR LF.
std::string blankRecordBytes() {
  // The fields up to the last colon take 9 + 256 + 6 + 1025 + 1 = 1297 bytes, so 3817 '#' follow,
  // and the 6 trailer bytes bring the record to 5120.
  std::string R = "0000:000:" + std::string(256, ' ') + ":0000:" + std::string(1025, ' ') + ":";
  R += std::string(5114 - R.size(), '#');
  return R + "0000\r\n";
}

// Searching only this block keeps a match from coming out of the records behind it.
std::string headerBlock(const std::string &List) { return List.substr(0, CapsuleListHeaderSize); }

class CapsuleList : public CapsuleTest {
protected:
  // Puts a header with these values into folder 1's list.
  void setHeader(uint32_t Count, uint32_t Prev, const std::string &Index) {
    CapsuleListHeader Header;
    Header.CurrentCount = Count;
    Header.PrevCreated = Prev;
    Header.Index = Index;
    std::string Block = buildCapsuleListHeader(Header);
    // A block of another size would shift every record behind the header. Count and Index are
    // written as given, so a test can make them disagree.
    ASSERT_EQ(Block.size(), CapsuleListHeaderSize);
    file(Folder1ListPath).replace(0, CapsuleListHeaderSize, Block);
  }
  uint32_t add(const char *Path) {
    // Stays 0 when the entry is refused, which no valid ID is; the reason is then in LastResult.
    uint32_t Id = 0;
    LastResult = addCapsuleEntry(1, Path, Id);
    return Id;
  }
};

TEST_F(CapsuleList, TheSetUpMakesAnEmptyListOfExactBytes) {
  const std::string &List = file(Folder1ListPath);
  // 4096 header bytes and 1000 records of 5120 bytes.
  ASSERT_EQ(List.size(), 5124096u);
  const std::string Top = "# VAULTDBVideoCapsuleList\r\n"
                          "# This file is used for Vidmora and will be modified automaticaly.\r\n"
                          "# You CANNOT edit/remove/rename/move this file.\r\n"
                          "FileVersion: 03.00.00.020222\r\n"
                          "CurrentNumVideoCapsule: 00\r\n"
                          "PrevCreateVideoCapsule: 00\r\n"
                          "# '-': Not used(empty), 'U': Used\r\n";
  EXPECT_EQ(List.substr(0, Top.size()), Top);
  // The rulers: column c of the index (capsule ID c) stands under index c - 1.
  size_t Tens = Top.size(), Units = Tens + 1000 + 2;
  // The tens ruler shows a digit only in every tenth column, (column / 10) % 10: '1' for 10 and
  // 110, '0' for 100 and 1000. Column 1 holds the '#'.
  EXPECT_EQ(List.substr(Tens, 11), "#        1 ");
  EXPECT_EQ(List[Tens + 99], '0'); // column 100
  EXPECT_EQ(List[Tens + 109], '1'); // column 110
  EXPECT_EQ(List.substr(Tens + 998, 4), " 0\r\n"); // columns 999 and 1000
  EXPECT_EQ(List.substr(Units, 12), "#23456789012");
  size_t Index = Units + 1002;
  EXPECT_EQ(List.substr(Index, 20), "VideoCapsuleIndex:\r\n");
  EXPECT_EQ(List.substr(Index + 20, 1002), std::string(1000, '-') + "\r\n");
  EXPECT_EQ(List.substr(Index + 1022, 4050 - (Index + 1022)), std::string(4050 - (Index + 1022), '#'));
  // The literal fills the 46 bytes from 4050 to 4096 exactly. The records are appended from the
  // list itself, so only these 46 bytes are really compared here.
  EXPECT_EQ(List.substr(4050), std::string("\r\n# VideoCapsuleID:(sizeof)Filename:Filename\r\n") +
                                   List.substr(4096));
  EXPECT_EQ(listRecord(Folder1ListPath, 1), blankRecordBytes());
  EXPECT_EQ(listRecord(Folder1ListPath, 1000), blankRecordBytes());
}

TEST_F(CapsuleList, AnEntryNamesItsRecordFileAndGoesAway) {
  EXPECT_EQ(add("C:\\DB\\0001.SVD"), 1u);
  EXPECT_EQ(add("C:\\DB\\0002a.SVD"), 2u);
  // Only the file name is stored, without its directory: 9 characters, padded with 247 blanks to
  // the field's 256. The trailer repeats the ID.
  std::string Expected = "0002:009:0002a.SVD" + std::string(247, ' ') + ":0000:" + std::string(1025, ' ') + ":";
  Expected += std::string(5114 - Expected.size(), '#') + "0002\r\n";
  EXPECT_EQ(listRecord(Folder1ListPath, 2), Expected);
  EXPECT_NE(headerBlock(file(Folder1ListPath)).find("CurrentNumVideoCapsule: 02\r\nPrevCreateVideoCapsule: 02\r\n"),
            std::string::npos);

  bool Found = false;
  uint32_t Id = 0;
  // The directory given plays no part in the search; the name alone decides.
  ASSERT_EQ(findCapsuleEntry(1, "X:\\elsewhere\\0002a.SVD", Found, Id), 0u);
  EXPECT_TRUE(Found);
  EXPECT_EQ(Id, 2u);
  ASSERT_EQ(findCapsuleEntry(1, "C:\\DB\\0002A.SVD", Found, Id), 0u); // byte for byte
  EXPECT_FALSE(Found);

  std::string Path;
  ASSERT_EQ(capsuleFilePath(1, 2, "MPG", Path), 0u);
  EXPECT_EQ(Path, "C:\\DB\\0002a.MPG");

  ASSERT_EQ(removeCapsuleEntry(1, 2), 0u);
  ASSERT_EQ(removeCapsuleEntry(1, 2), 0u); // a second removal changes no count
  EXPECT_EQ(listRecord(Folder1ListPath, 2), blankRecordBytes());
  CapsuleListHeader Header;
  ASSERT_EQ(readCapsuleListHeader(1, Header), 0u);
  EXPECT_EQ(Header.CurrentCount, 1u);
  EXPECT_EQ(Header.Index.substr(0, 3), "U--");
  EXPECT_EQ(capsuleFilePath(1, 2, "MPG", Path), uint32_t(KAVO_E_BAD_CAPSULE_ID)); // names no file
}

// IDs are handed out round robin: from the one after the last handed out to
// 1000, then from 1; after 1000 the last ID reads 0.
TEST_F(CapsuleList, IdsGoRoundRobin) {
  std::string Index(1000, '-');
  // These are IDs 999 and 1000. With 998 handed out last, the search passes both and wraps to 1.
  // Asking for the next ID does not take it, so the add below gets the same one.
  Index[998] = Index[999] = 'U';
  setHeader(2, 998, Index);
  uint32_t Next = 0;
  ASSERT_EQ(nextCapsuleID(1, Next), 0u);
  EXPECT_EQ(Next, 1u);
  EXPECT_EQ(add("C:\\DB\\0001.SVD"), 1u);

  Index.assign(1000, '-');
  Index[5] = 'U';
  // Now 1000 is free and next in turn, though lower IDs are free as well.
  setHeader(1, 999, Index);
  EXPECT_EQ(add("C:\\DB\\1000.SVD"), 1000u);
  EXPECT_NE(headerBlock(file(Folder1ListPath)).find("PrevCreateVideoCapsule: 00\r\n"), std::string::npos);
  EXPECT_EQ(add("C:\\DB\\0001.SVD"), 1u);
}

TEST_F(CapsuleList, AFullOrDamagedListIsRefused) {
  setHeader(1000, 0, std::string(1000, 'U'));
  EXPECT_EQ(add("C:\\DB\\x.SVD"), 0u);
  EXPECT_EQ(LastResult, uint32_t(KAVO_E_NO_FREE_SLOT));
  setHeader(999, 0, std::string(1000, 'U')); // the index decides too
  EXPECT_EQ(add("C:\\DB\\x.SVD"), 0u);
  EXPECT_EQ(LastResult, uint32_t(KAVO_E_NO_FREE_SLOT));

  // One character more than the name field holds.
  std::string Long(257, 'n');
  setHeader(0, 0, std::string(1000, '-'));
  EXPECT_EQ(add(("C:\\DB\\" + Long).c_str()), 0u);
  EXPECT_EQ(LastResult, uint32_t(KAVO_E_NAME_TOO_LONG));

  CapsuleEntry Entry;
  EXPECT_EQ(readCapsuleEntry(1, 0, Entry), uint32_t(KAVO_E_BAD_CAPSULE_ID));
  EXPECT_EQ(readCapsuleEntry(1, 1001, Entry), uint32_t(KAVO_E_BAD_CAPSULE_ID));

  std::string &List = file(Folder1ListPath);
  std::string Saved = List;
  // The replacement has the same length, so no byte moves and only the label is wrong.
  List.replace(List.find("PrevCreateVideoCapsule:"), 4, "Xrev");
  CapsuleListHeader Header;
  EXPECT_EQ(readCapsuleListHeader(1, Header), uint32_t(KAVO_E_CAPSULE_LIST_DAMAGED));
  List = Saved;
  // One byte short of the whole first record.
  List.resize(4096 + 5119);
  EXPECT_EQ(readCapsuleEntry(1, 1, Entry), uint32_t(KAVO_E_CAPSULE_LIST_DAMAGED));
  List.resize(100);
  EXPECT_EQ(readCapsuleListHeader(1, Header), uint32_t(KAVO_E_CAPSULE_LIST_READ));
  // This ends the life of the string that List refers to, so List must not be used from here on.
  // Calling file() before the read would put an empty file back and hide the open error.
  Store.Files.erase(Folder1ListPath);
  EXPECT_EQ(readCapsuleListHeader(1, Header), uint32_t(KAVO_E_CAPSULE_LIST_OPEN));
  // The set-up's check makes a missing list again.
  ASSERT_EQ(_KavoCheckCapsuleList(Me, 1), 0u);
  EXPECT_EQ(file(Folder1ListPath).size(), CapsuleListSize);
}

TEST_F(CapsuleList, ANewFolderGetsItsList) {
  // The returned cabinet ID is not needed. If no list was made, file() yields an empty string and
  // the size check fails.
  addOtherFolder();
  EXPECT_EQ(file("D:\\Other\\VAULTDB\\VAULTDBVideoCapsuleList.SVD").size(), CapsuleListSize);
}

} // namespace
