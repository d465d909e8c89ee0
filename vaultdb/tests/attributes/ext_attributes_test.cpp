// The name, memo and length setters on a tape of a removable medium: the
// change goes into the tape's record file on the medium, which is all the
// tape has.
#include "extmedia/ext_fixture.h"

#include "vaultdb/extmedia/ext_tape_files.h"
#include "vaultdb/extmedia/ext_tapes.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_info.h"

#include <cstring>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

constexpr DWORD BaseE = 33000 + 4 * 1000;

class ExtAttributes : public ExtMediaTest {
protected:
  void SetUp() override {
    ExtMediaTest::SetUp();
    insert('E', newMedium("card"));
    ASSERT_EQ(KavoInitializeExtMedia(Me, "E", "Holiday", 0), 0u);
    ASSERT_EQ(KavoMountExtMedia(Me, "E", nullptr), 0u);
    // A recorded tape as another computer leaves it on the medium.
    TapeInfo *Tape = newBlankTapeInfo();
    ASSERT_NE(Tape, nullptr);
    Tape->ID = BaseE + 3;
    Tape->libID = BaseE;
    Tape->Name = strdup("On the card");
    Tape->Memo = strdup("old memo");
    Tape->Status = 0;
    Tape->Length = 60000;
    std::string Path = extTapeFilePath('E', 3, "SDB");
    ASSERT_EQ(_KavoWriteTapeRecordFile(Me, Path.c_str(), Tape), 0u);
    freeTapeInfo(Tape);
    writeFile(extTapeFilePath('E', 3, "MPG"), "movie");
    writeFile(extTapeFilePath('E', 3, "SSX"), "index");
    writeFile(extTapeFilePath('E', 3, "SCX"), "scx");
  }
};

TEST_F(ExtAttributes, NameMemoAndLengthGoIntoTheMediumsRecordFile) {
  const DWORD Id = BaseE + 3;
  ASSERT_EQ(KavoSetTapeName(Me, Id, "Renamed"), 0u);
  ASSERT_EQ(KavoSetTapeMemo(Me, Id, "line one\r\nline two"), 0u);
  ASSERT_EQ(KavoSetTapeLength(Me, Id, 123456), 0u);
  TapeInfo *Info = nullptr;
  ASSERT_EQ(KavoGetTapeInfo(Me, Id, &Info), 0u);
  EXPECT_STREQ(Info->Name, "Renamed");
  EXPECT_STREQ(Info->Memo, "line one\r\nline two");
  EXPECT_EQ(Info->Length, 123456u);
  KavoFreeTape(Me, Info);

  // The medium's own checks answer for it.
  EXPECT_EQ(KavoSetTapeName(Me, Id, ""), DWORD(KAVO_E_NAME_EMPTY));
  EXPECT_EQ(KavoSetTapeMemo(Me, Id, std::string(4097, 'm').c_str()), DWORD(KAVO_E_EXT_MEMO_LONG));
  // Attributes that a removable medium's tape does not keep are refused.
  EXPECT_EQ(KavoSetTapeBookmark(Me, Id, 1), DWORD(KAVO_E_BAD_TAPE_ID));
  EXPECT_EQ(KavoSetTapePassword(Me, Id, "pw"), DWORD(KAVO_E_BAD_TAPE_ID));
}

} // namespace
