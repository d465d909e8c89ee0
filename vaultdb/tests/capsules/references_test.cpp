// References between list tapes and movie tapes, kept on both sides in the
// capsule list: appending, the refusals, and removing a tape's references.
#include "capsules/capsule_fixture.h"

#include "vaultdb/tapes/tape_refs.h"

#include <cstring>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

class References : public CapsuleTest {
protected:
  void SetUp() override {
    CapsuleTest::SetUp();
    List = registerTape("List", 1);
    MovieA = registerTape("A", 0);
    MovieB = registerTape("B", 0);
    ASSERT_TRUE(List && MovieA && MovieB) << LastResult;
  }
  CapsuleEntry entry(DWORD TapeID) {
    CapsuleEntry E;
    EXPECT_EQ(readCapsuleEntry(uint32_t(tape(TapeID).FolderID), uint32_t(tape(TapeID).VideoCapsuleID), E), 0u);
    return E;
  }
  // The count and the reference text as "count|text".
  std::string refs(DWORD TapeID) {
    CapsuleEntry E = entry(TapeID);
    return std::to_string(E.ReferenceCount) + "|" + E.References;
  }
  DWORD List = 0, MovieA = 0, MovieB = 0;
};

TEST_F(References, BothSidesNameEachOtherByCapsuleId) {
  ASSERT_EQ(KavoTapeAppendRefferenceInfo(Me, List, MovieA), 0u);
  ASSERT_EQ(KavoTapeAppendRefferenceInfo(Me, List, MovieB), 0u);
  // Capsules 1 (list), 2 (A) and 3 (B) of folder 1.
  EXPECT_EQ(refs(List), "2|2:3:");
  EXPECT_EQ(refs(MovieA), "1|1:");
  EXPECT_EQ(refs(MovieB), "1|1:");
  std::string Record = listRecord(Folder1ListPath, 1);
  EXPECT_EQ(Record.substr(266, 12), "0002:2:3:   ");

  // The second time changes nothing.
  EXPECT_EQ(KavoTapeAppendRefferenceInfo(Me, List, MovieA), uint32_t(KAVO_E_REFERENCE_EXISTS));
  EXPECT_EQ(refs(List), "2|2:3:");
  EXPECT_EQ(refs(MovieA), "1|1:");
}

TEST_F(References, RemovingATapesReferencesClearsBothSides) {
  ASSERT_EQ(KavoTapeAppendRefferenceInfo(Me, List, MovieA), 0u);
  ASSERT_EQ(KavoTapeAppendRefferenceInfo(Me, List, MovieB), 0u);
  ASSERT_EQ(_KavoRefreshTapeReferences(Me, MovieA), 0u);
  EXPECT_EQ(refs(MovieA), "0|");
  EXPECT_EQ(refs(List), "1|3:");
  ASSERT_EQ(_KavoRefreshTapeReferences(Me, List), 0u);
  EXPECT_EQ(refs(List), "0|");
  EXPECT_EQ(refs(MovieB), "0|");
  EXPECT_EQ(listRecord(Folder1ListPath, 1).substr(266, 1031), "0000:" + std::string(1025, ' ') + ":");
}

TEST_F(References, AMovieTapeWithAPasswordStaysOut) {
  // The field holds a digest; any non-empty one means a password.
  std::string &Tapes = file(TapeTablePath);
  size_t Record = TapeHeaderSize + size_t(MovieA - 1) * sizeof(KavoTapeRecord);
  Tapes.replace(Record + offsetof(KavoTapeRecord, TapePasswordLength), 19, "16:0123456789abcdef");
  EXPECT_EQ(KavoTapeAppendRefferenceInfo(Me, List, MovieA), uint32_t(KAVO_E_TAPE_HAS_PASSWORD));
  EXPECT_EQ(refs(List), "0|");
}

// Entries name capsules of their own folder: a tape of another folder
// would be named by a number that means a different capsule there.
TEST_F(References, TapesOfDifferentFoldersAreRefused) {
  DWORD Away = registerTape("Away", 0, addOtherFolder());
  ASSERT_NE(Away, 0u) << LastResult;
  EXPECT_EQ(KavoTapeAppendRefferenceInfo(Me, List, Away), uint32_t(KAVO_E_BAD_CAPSULE_ID));
  EXPECT_EQ(refs(List), "0|");
  EXPECT_EQ(refs(Away), "0|");
}

// An append that would run past the 1025 columns of the reference text is
// refused on both sides; nothing is cut or written past the field.
TEST_F(References, AFullReferenceTextRefusesTheAppend) {
  CapsuleEntry Full = entry(List);
  std::string Text;
  for (int I = 0; Text.size() + 5 <= 1025; ++I)
    Text += std::to_string(1000 + I % 9) + ":";
  ASSERT_GT(Text.size(), 1020u);
  std::memcpy(Full.References, Text.data(), Text.size());
  Full.ReferenceCount = int32_t(Text.size() / 5);
  ASSERT_EQ(writeCapsuleEntry(1, Full), 0u);
  const std::string Before = file(Folder1ListPath);
  EXPECT_EQ(KavoTapeAppendRefferenceInfo(Me, List, MovieA), uint32_t(KAVO_E_BAD_TAPE_ID));
  EXPECT_EQ(file(Folder1ListPath), Before);

  // A count at the limit is refused the same way.
  CapsuleEntry Counted = entry(MovieB);
  Counted.ReferenceCount = 7999;
  ASSERT_EQ(writeCapsuleEntry(1, Counted), 0u);
  EXPECT_EQ(KavoTapeAppendRefferenceInfo(Me, List, MovieB), uint32_t(KAVO_E_BAD_TAPE_ID));
}

// The full reader hands the references out as tape IDs: only as many as
// the entry counts, and never a capsule number that names no tape (read as
// a tape ID it would name another tape).
TEST_F(References, TheFullReaderGivesTheCountedEntriesAsTapeIdsOrNone) {
  ASSERT_EQ(KavoTapeAppendRefferenceInfo(Me, List, MovieA), 0u);
  struct Case {
    const char *Stored;
    int32_t Count;
    const char *Read; // the tape IDs, "%u:" each, A and B
    uint16_t ReadCount;
  };
  const std::string A = std::to_string(MovieA) + ":", B = std::to_string(MovieB) + ":";
  const Case Cases[] = {
      {"2:", 1, "A", 1},          // as appended
      {"2:3:9:8:", 1, "A", 1},    // longer than its count
      {"2:3:9:8:", 2, "AB", 2},   // the count ends it before the unknown ones
      {"2:9:", 2, "", 0},         // capsule 9 is no tape's
      {"", 0, "", 0},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(std::string(C.Stored) + " count " + std::to_string(C.Count));
    CapsuleEntry E = entry(List);
    std::memset(E.References, 0, sizeof E.References);
    std::memcpy(E.References, C.Stored, std::strlen(C.Stored));
    E.ReferenceCount = C.Count;
    ASSERT_EQ(writeCapsuleEntry(uint32_t(tape(List).FolderID), E), 0u);
    TapeInfo *Info = nullptr;
    ASSERT_EQ(KavoGetTapeInfo(Me, List, &Info), 0u);
    std::string Expected;
    for (const char *P = C.Read; *P; ++P)
      Expected += *P == 'A' ? A : B;
    std::string Read = Info->NormalTapeIDList ? Info->NormalTapeIDList : "";
    Read.erase(Read.find_last_not_of(' ') + 1);
    EXPECT_EQ(Read, Expected);
    EXPECT_EQ(Info->NormalTapeIDListCounter, C.ReadCount);
    KavoFreeTape(Me, Info);
  }
}

TEST(ReferenceText, ParsesEntriesUpToTheFirstBlank) {
  struct Case {
    const char *Text;
    DWORD Result;
    std::vector<uint32_t> Numbers;
  } Cases[] = {
      {"12:7:30:   ", 0, {12, 7, 30}},
      {":12:7:", 0, {12, 7}},
      {"", 0, {}},
      {"     ", 0, {}},
      {"8000:", 0, {8000}},
      {"8001:", KAVO_E_BAD_REFERENCE, {}},
      {"12:0:", KAVO_E_BAD_REFERENCE, {12}},
      {"12:x:", KAVO_E_BAD_REFERENCE, {12}},
      {"99999999999999999999:", KAVO_E_BAD_REFERENCE, {}},
  };
  for (const Case &C : Cases) {
    std::vector<uint32_t> Numbers;
    EXPECT_EQ(parseReferences(C.Text, Numbers), C.Result) << C.Text;
    EXPECT_EQ(Numbers, C.Numbers) << C.Text;
  }
}

} // namespace
