// The capsule lists' column tables, the "Columns" profile record, the
// header click's sort direction, the cell comparisons and the collation
// the text columns sort by.
#include "library_machine.h"

#include "shelfview/app/column_cells.h"
#include "shelfview/app/column_table.h"
#include "shelfview/app/text_collation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace shelfview::test {
namespace {

// Reduces Displayed() to its ids, keeping their order, so one comparison catches a wrong order as
// well as a missing or extra column.
std::vector<uint32_t> displayedIds(const ColumnTable &Table) {
  std::vector<uint32_t> Ids;
  for (const ColumnEntry &E : Table.Displayed())
    Ids.push_back(E.Id);
  return Ids;
}

// Walks the whole table by index, hidden columns included, where displayedIds sees just the shown
// ones. A width lost from a hidden column therefore still shows up in the round-trip test.
std::vector<int32_t> columnWidths(const ColumnTable &Table) {
  std::vector<int32_t> Widths;
  for (size_t I = 0; I < Table.size(); ++I)
    Widths.push_back(Table.at(I).Width);
  return Widths;
}

TEST(ColumnTables, EachViewShowsItsDefaultColumnsInTableOrder) {
  const ColumnTable Icon(ColumnView::Icon), Details(ColumnView::Details);
  // size() counts hidden columns too: the icon table has 15 entries of which 7 start shown, the
  // details table 14 of which 8 start shown.
  EXPECT_EQ(Icon.size(), 15u);
  EXPECT_EQ(Details.size(), 14u);
  EXPECT_EQ(displayedIds(Icon), (std::vector<uint32_t>{ColumnName, ColumnRecordDate, ColumnKind, ColumnLength,
                                                        ColumnChannel, ColumnQuality, ColumnSize}));
  // The details list lists every cabinet's capsules, so it shows the cabinet.
  EXPECT_EQ(displayedIds(Details), (std::vector<uint32_t>{ColumnName, ColumnRecordDate, ColumnKind, ColumnCabinet,
                                                           ColumnLength, ColumnChannel, ColumnQuality, ColumnSize}));
  // The folder column is absent from the details table, not just hidden there, so find answers
  // null and callers must check before they dereference.
  EXPECT_EQ(Details.find(ColumnFolder), nullptr);
  ASSERT_NE(Icon.find(ColumnMarkvis), nullptr);
  // Default widths belong to the view, not to the column: Markvis starts at 0 in the icon view and
  // at 70 in the details list.
  EXPECT_EQ(Icon.find(ColumnMarkvis)->Width, 0);
  EXPECT_EQ(Details.find(ColumnMarkvis)->Width, 70);
  EXPECT_EQ(Icon.find(ColumnCabinet)->Width, 120);
  EXPECT_EQ(Details.find(ColumnCabinet)->Width, 90);
}

TEST(ColumnTables, VisibilityKeepsTableOrderAndNeverDropsNameOrDate) {
  ColumnTable Icon(ColumnView::Icon);
  // Switched on in reverse order, shown in table order.
  EXPECT_TRUE(Icon.SetColumnVisible(ColumnMemo, true));
  // The return value says whether the change was accepted, and here the folder ends up before the
  // memo although it was switched on after it.
  EXPECT_TRUE(Icon.SetColumnVisible(ColumnFolder, true));
  EXPECT_TRUE(Icon.SetColumnVisible(ColumnKind, false));
  // The name and the record date cannot be hidden and an id outside the table cannot be shown. All
  // three calls answer false and leave the table as it was.
  EXPECT_FALSE(Icon.SetColumnVisible(ColumnName, false));
  EXPECT_FALSE(Icon.SetColumnVisible(ColumnRecordDate, false));
  EXPECT_FALSE(Icon.SetColumnVisible(12345, true));
  // The seven defaults less the kind, plus folder and memo, make eight.
  EXPECT_EQ(displayedIds(Icon), (std::vector<uint32_t>{ColumnName, ColumnRecordDate, ColumnLength, ColumnChannel,
                                                        ColumnQuality, ColumnSize, ColumnFolder, ColumnMemo}));
  EXPECT_EQ(Icon.IsColumnVisible(ColumnMemo), 1);
  EXPECT_EQ(Icon.IsColumnVisible(12345), 0);

  ColumnTable Details(ColumnView::Details);
  // A column the view's table lacks cannot be switched on, so the count stays at the default
  // eight.
  EXPECT_FALSE(Details.SetColumnVisible(ColumnFolder, true));
  EXPECT_EQ(Details.Displayed().size(), 8u);
}

TEST(ColumnsRecord, IsFifteenLittleEndianElementsOfEightBytes) {
  ColumnTable Icon(ColumnView::Icon);
  // Four different bytes make a swapped or truncated width visible. Each element is four width
  // bytes, one shown flag and three bytes of padding.
  Icon.StoreWidth(ColumnName, 0x01020304);
  Icon.SetColumnVisible(ColumnMemo, true);
  const auto Record = Icon.WriteRecord();
  // Element 0: the name, 0x01020304 wide, shown; padding zero.
  EXPECT_EQ(std::vector<uint8_t>(Record.begin(), Record.begin() + 8),
            (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01, 1, 0, 0, 0}));
  // Element 3: the cabinet, 120 wide, hidden.
  EXPECT_EQ(std::vector<uint8_t>(Record.begin() + 24, Record.begin() + 32),
            (std::vector<uint8_t>{120, 0, 0, 0, 0, 0, 0, 0}));
  // Element 14: the memo, 200 wide, shown.
  EXPECT_EQ(std::vector<uint8_t>(Record.begin() + 112, Record.end()),
            (std::vector<uint8_t>{200, 0, 0, 0, 1, 0, 0, 0}));
}

TEST(ColumnsRecord, RoundTripsWidthsAndChoices) {
  ColumnTable Written(ColumnView::Icon);
  Written.StoreWidth(ColumnChannel, 333);
  // Markvis starts hidden with width 0 here, so this column changes in both its width and its
  // flag, while the channel changes in width alone and the size in its flag alone.
  Written.StoreWidth(ColumnMarkvis, 44);
  Written.SetColumnVisible(ColumnMarkvis, true);
  Written.SetColumnVisible(ColumnSize, false);
  const auto Record = Written.WriteRecord();

  ColumnTable Read(ColumnView::Icon);
  ASSERT_TRUE(Read.ReadRecord(Record.data(), Record.size()));
  EXPECT_EQ(columnWidths(Read), columnWidths(Written));
  EXPECT_EQ(displayedIds(Read), displayedIds(Written));
  // Writing the record again compares every byte, so the flags of hidden columns and the padding
  // are covered as well as what the two helpers see.
  EXPECT_EQ(Read.WriteRecord(), Record);
}

TEST(ColumnsRecord, BadShortOrHostileRecordsKeepTheListUsable) {
  const ColumnTable Defaults(ColumnView::Icon);
  // Overwrites one element in place. The width goes through uint32_t before the shift so that a
  // negative one is stored as its two's complement: -500 is 0xFFFFFE0C and becomes the bytes 0C FE
  // FF FF.
  auto element = [](std::vector<uint8_t> &Record, int I, int32_t Width, uint8_t Shown, uint8_t Pad = 0) {
    for (int B = 0; B < 4; ++B)
      Record[8 * I + B] = uint8_t(uint32_t(Width) >> (8 * B));
    Record[8 * I + 4] = Shown;
    Record[8 * I + 5] = Record[8 * I + 6] = Record[8 * I + 7] = Pad;
  };

  // Any length but 120, or none, keeps every default.
  for (size_t Size : {size_t(0), size_t(8), size_t(119), size_t(121), size_t(240)}) {
    // The 0xFF fill makes a partly read record show: the width would be -1 and be ignored, but the
    // flag 0xFF would switch hidden columns on and change what WriteRecord gives.
    std::vector<uint8_t> Record(Size, 0xFF);
    ColumnTable T(ColumnView::Icon);
    EXPECT_FALSE(T.ReadRecord(Record.data(), Record.size())) << Size;
    EXPECT_EQ(T.WriteRecord(), Defaults.WriteRecord()) << Size;
  }
  ColumnTable NoRecord(ColumnView::Icon);
  // The length is right here, so the null pointer alone must cause the refusal.
  EXPECT_FALSE(NoRecord.ReadRecord(nullptr, 120));
  // The details list keeps no record.
  ColumnTable Details(ColumnView::Details);
  // This record has the length the icon view accepts, so the refusal comes from the view and not
  // from the size.
  std::vector<uint8_t> Full(120, 0);
  EXPECT_FALSE(Details.ReadRecord(Full.data(), Full.size()));

  // Element is the position in the icon table. WidthAfter and ShownAfter are what that entry holds
  // once the record has been read.
  struct Case {
    const char *What;
    int Element;
    int32_t Width;
    uint8_t Shown, Pad;
    int32_t WidthAfter;
    uint8_t ShownAfter;
  };
  // Widths below 2 leave the default in place, 2 is the smallest one taken, and large ones are
  // clamped. The flag is judged apart from the width, so element 3 with width 0 keeps its 120 and
  // still becomes shown. Element 12 has a default of 0, which is why its rejected width of 1 gives
  // 0.
  const Case Cases[] = {
      {"width 0 keeps the default, the flag counts", 3, 0, 1, 0, 120, 1},
      {"width 1 keeps the default", 12, 1, 1, 0, 0, 1},
      {"width 2 is taken", 5, 2, 1, 0, 2, 1},
      {"a negative width keeps the default", 7, -500, 1, 0, 66, 1},
      {"a width past any screen is held to 32767", 4, 0x7FFFFFFF, 1, 0, 32767, 1},
      {"any non-zero flag shows", 9, 50, 7, 0, 50, 1},
      {"padding is ignored", 10, 60, 0, 0xAA, 60, 0},
      {"the name stays shown", 0, 100, 0, 0, 100, 1},
      {"the date stays shown", 1, 0, 0, 0, 110, 1},
  };
  for (const Case &C : Cases) {
    // Each case starts from a fresh default record with one element changed, so cases do not
    // affect one another.
    const auto Clean = Defaults.WriteRecord();
    std::vector<uint8_t> Record(Clean.begin(), Clean.end());
    element(Record, C.Element, C.Width, C.Shown, C.Pad);
    ColumnTable T(ColumnView::Icon);
    // A bad element does not reject the record: ReadRecord still answers true and corrects the
    // value in the entry concerned.
    ASSERT_TRUE(T.ReadRecord(Record.data(), Record.size())) << C.What;
    EXPECT_EQ(T.at(size_t(C.Element)).Width, C.WidthAfter) << C.What;
    EXPECT_EQ(T.at(size_t(C.Element)).Visible, C.ShownAfter) << C.What;
    // What is written back is always clean: flags 0 or 1, padding zero.
    const auto Again = T.WriteRecord();
    EXPECT_EQ(Again[size_t(8 * C.Element + 5)], 0) << C.What;
    EXPECT_LE(Again[size_t(8 * C.Element + 4)], 1) << C.What;
  }
}

TEST(HeaderClick, AlternatesOnOneColumnAndStartsAscendingOnAnother) {
  // The first click on the name gives descending, so the default key already stands for the name
  // ascending.
  uint32_t Key = DefaultSortKey;
  Key = SortKeyAfterHeaderClick(Key, ColumnName);
  EXPECT_EQ(Key, ColumnName | SortDescending);
  Key = SortKeyAfterHeaderClick(Key, ColumnName);
  EXPECT_EQ(Key, uint32_t(ColumnName));
  // This click leaves the name descending, so the next one proves that the direction bit is not
  // carried over to the new column.
  Key = SortKeyAfterHeaderClick(Key, ColumnName);
  Key = SortKeyAfterHeaderClick(Key, ColumnSize);
  EXPECT_EQ(Key, uint32_t(ColumnSize));
  EXPECT_STREQ(SortTraceLabel(ColumnRepeat), "SortRepeatReservation");
  EXPECT_EQ(SortTraceLabel(ColumnFolder), nullptr);
}

// Facts a test writes down: texts and numbers per (column, capsule).
class WrittenFacts : public ColumnFacts {
public:
  std::map<std::pair<uint32_t, uint32_t>, std::string> Texts;
  std::map<std::pair<uint32_t, uint32_t>, uint64_t> Numbers;
  // operator[] adds an empty text or a zero for a pair that was not written down. A fact a test
  // forgets therefore reads as empty or 0 and raises no error.
  std::string Text(uint32_t Column, uint32_t Tape) override { return Texts[{Column, Tape}]; }
  uint64_t Number(uint32_t Column, uint32_t Tape) override { return Numbers[{Column, Tape}]; }
};

// The language the collation follows is the host locale's.
class LocaleScope {
public:
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // no longer be valid afterwards.
  explicit LocaleScope(const char *Name) {
    if (const char *Old = std::getenv("LC_ALL"))
      Saved = Old, HadOld = true;
    setenv("LC_ALL", Name, 1);
  }
  // A variable that was unset is removed again rather than set to an empty string, since the two
  // are different states. HadOld tells them apart.
  ~LocaleScope() {
    if (HadOld)
      setenv("LC_ALL", Saved.c_str(), 1);
    else
      unsetenv("LC_ALL");
  }

private:
  std::string Saved;
  bool HadOld = false;
};

// Reduces a comparison result to -1, 0 or 1, so the tests rely on its sign and not on its size.
int sign(int V) { return V < 0 ? -1 : V > 0; }

TEST(CapsuleComparison, TextsFollowTheCollationWithoutRegardToCase) {
  for (const char *Locale : {"en_US.UTF-8", "ja_JP.UTF-8"}) {
    // The scope ends with each pass of the loop, so the second locale is set after the first has
    // been undone.
    LocaleScope L(Locale);
    struct Pair {
      const char *A, *B;
      int Order;
    };
    // Plain byte order would fail several of these pairs: 'B' (0x42) sorts before 'a' (0x61), and
    // the accented letter's first byte 0xC3 sorts after 'f' (0x66).
    const Pair Pairs[] = {
        {"apple", "APPLE", 0},
        {"apple", "Banana", -1}, // bytes would put 'B' first
        {"Zebra", "apple", 1},
        {"resume", "r\xC3\xA9sum\xC3\xA9", -1}, // the accent counts after the letters
        {"r\xC3\xA9sum\xC3\xA9", "rf", -1},
        {"\xE3\x81\x82", "\xE3\x81\x84", -1},            // a before i (hiragana)
        {"\xE3\x82\xAB\xE3\x83\xA1\xE3\x83\xA9", "\xE3\x81\x95", -1}, // ka before sa, katakana or not
        {"News", "\xE3\x83\x8B\xE3\x83\xA5\xE3\x83\xBC\xE3\x82\xB9", -1}, // Latin before kana
        {"", "a", -1},
    };
    for (const Pair &P : Pairs) {
      EXPECT_EQ(sign(collateText(P.A, P.B)), P.Order) << Locale << ": " << P.A << " / " << P.B;
      // The swapped call must give the opposite sign, and 0 when the texts are equal. A sort
      // handed a comparison without this symmetry has undefined results.
      EXPECT_EQ(sign(collateText(P.B, P.A)), -P.Order) << Locale << ": " << P.B << " / " << P.A;
    }
  }
}

TEST(CapsuleComparison, BrokenUtf8ComparesWithoutHarmAndConsistently) {
  // Bytes that cannot occur in UTF-8, then sequences cut off after one, two and three bytes, and
  // one sound text. Each is also compared with itself, where a sign equal to its own negation can
  // only be 0.
  const std::string Broken[] = {"\xFF\xFE", "a\xC3", "\xE3\x81", "\xF0\x9F\x98", "abc"};
  for (const std::string &A : Broken)
    for (const std::string &B : Broken)
      EXPECT_EQ(sign(collateText(A, B)), -sign(collateText(B, A))) << A << " / " << B;
}

TEST(CapsuleComparison, NumbersCompareByTheirTypeAndDescendingReverses) {
  WrittenFacts Facts;
  // Sizes across 32 bits: the high half decides.
  Facts.Numbers[{ColumnSize, 1}] = 0x100000000ull;
  // The low halves point the other way (0 against 0xFFFFFFFF), so a comparison cut to 32 bits
  // would reverse the expected order.
  Facts.Numbers[{ColumnSize, 2}] = 0xFFFFFFFFull;
  // Record dates are file times, far above 2^63 never, but unsigned anyway.
  Facts.Numbers[{ColumnRecordDate, 1}] = 0x8000000000000000ull;
  // Read as signed, the first date would be negative and come before 1.
  Facts.Numbers[{ColumnRecordDate, 2}] = 1;
  // Markvis codes are signed: no code (-1) comes before code 0.
  Facts.Numbers[{ColumnMarkvis, 1}] = uint64_t(int64_t(-1));
  // Read as unsigned, -1 would be the largest value and sort last.
  Facts.Numbers[{ColumnMarkvis, 2}] = 0;
  // Lengths are unsigned seconds.
  Facts.Numbers[{ColumnLength, 1}] = 0x80000000u;
  Facts.Numbers[{ColumnLength, 2}] = 5;
  // The last-played column compares texts: never played (empty) first.
  Facts.Texts[{ColumnLastPlayed, 1}] = "";
  Facts.Texts[{ColumnLastPlayed, 2}] = "2026/01/01 10:00:00";

  struct Case {
    uint32_t Column;
    int Order; // tape 1 against tape 2, ascending
  };
  const Case Cases[] = {{ColumnSize, 1}, {ColumnRecordDate, 1}, {ColumnMarkvis, -1}, {ColumnLength, 1},
                        {ColumnLastPlayed, -1}};
  for (const Case &C : Cases) {
    EXPECT_EQ(sign(CompareCapsules(Facts, C.Column, 1, 2)), C.Order) << C.Column;
    EXPECT_EQ(sign(CompareCapsules(Facts, C.Column | SortDescending, 1, 2)), -C.Order) << C.Column;
    // A capsule compared with itself must give 0 whatever the type of the column's value.
    EXPECT_EQ(CompareCapsules(Facts, C.Column, 1, 1), 0) << C.Column;
  }
  // A column no list has compares equal; so does a row compare without facts.
  EXPECT_EQ(CompareCapsules(Facts, 40000, 1, 2), 0);
  // CompareRows takes no facts as an argument and finds them through a live SortScope. Without one
  // it answers 0, before the scope below and again after it has ended.
  EXPECT_EQ(CompareRows(1, 2, ColumnSize), 0);
  {
    SortScope Scope(Facts);
    EXPECT_EQ(sign(CompareRows(1, 2, ColumnSize)), 1);
  }
  EXPECT_EQ(CompareRows(1, 2, ColumnSize), 0);
}

TEST(CellText, IsCutToTheBufferOnAWholeCharacter) {
  char Buffer[8];
  // Seven bytes are left beside the terminator. Two characters take six and the third would need
  // nine, so the copy stops at six rather than splitting a character.
  CopyCellText("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", Buffer, 8); // three 3-byte characters
  EXPECT_STREQ(Buffer, "\xE6\x97\xA5\xE6\x9C\xAC");
  // The size counts the terminator, so 3 leaves room for two letters and 1 leaves room for none.
  CopyCellText("abc", Buffer, 3);
  EXPECT_STREQ(Buffer, "ab");
  CopyCellText("abc", Buffer, 1);
  EXPECT_STREQ(Buffer, "");
  Buffer[0] = 'x';
  // With size 0 not even a terminator may be written, and the 'x' set beforehand shows that the
  // buffer was left alone.
  CopyCellText("abc", Buffer, 0);
  EXPECT_EQ(Buffer[0], 'x');
}

// The cells of real capsules come from the library index.
class ColumnCellsTest : public LibraryMachine {};

TEST_F(ColumnCellsTest, RealCapsulesSortByNameSizeAndMarkvis) {
  const DWORD Cabinet = makeCabinet("Columns");
  const DWORD B = makeTape("beta", Cabinet), A = makeTape("Alpha", Cabinet), C = makeTape("gamma", Cabinet);
  // Only beta gets a code, and it is 0, so the comparison below sets a real code 0 against a
  // capsule that has none.
  ASSERT_EQ(KavoSetTapeMarkvis(client(), B, 0), 0u);
  // The capsules were made and changed through the client, so the index is rebuilt before any
  // facts are read from it.
  Api->RebuildIndex();
  TapeApiColumnFacts Facts(*Api);
  EXPECT_EQ(Facts.Text(ColumnName, A), "Alpha");
  EXPECT_EQ(Facts.Text(ColumnCabinet, A), "Columns");
  EXPECT_EQ(Facts.Text(ColumnMarkvis, B), "00000000");
  EXPECT_EQ(Facts.Text(99999, A), "");
  // The rows start in reverse name order, so the sort has to move them to pass.
  std::vector<uint32_t> Rows{C, B, A};
  std::stable_sort(Rows.begin(), Rows.end(),
                   [&](uint32_t X, uint32_t Y) { return CompareCapsules(Facts, ColumnName, X, Y) < 0; });
  EXPECT_EQ(Rows, (std::vector<uint32_t>{A, B, C}));
  // Without a code (-1) before code 0, descending reverses.
  EXPECT_LT(CompareCapsules(Facts, ColumnMarkvis, A, B), 0);
  EXPECT_GT(CompareCapsules(Facts, ColumnMarkvis | SortDescending, A, B), 0);
  // A capsule the index does not hold gives empty texts and none values.
  EXPECT_EQ(Facts.Text(ColumnName, 999999), "");
  // Number returns 64 unsigned bits. The cast takes the low 32 as signed, which turns the stored
  // "no code" back into -1.
  EXPECT_EQ(int32_t(Facts.Number(ColumnMarkvis, 999999)), -1);
}

} // namespace
} // namespace shelfview::test
