/*
 * Supplies the text and sort value of a list cell and orders two capsules by them. CompareCapsules
 * splits the sort key into column and direction, asks KindOfColumn how to compare, then fetches
 * both values from the facts object. CompareRows is the callback form: it finds its facts in a
 * thread-local pointer, so a SortScope must be open around the sort.
 */
#include "shelfview/app/column_cells.h"

#include "shelfview/app/column_table.h"
#include "shelfview/app/text_collation.h"
#include "shelfview/lib/tape_api.h"

#include <algorithm>
#include <cstring>

namespace shelfview {

namespace {

thread_local ColumnFacts *CurrentFacts = nullptr;

// Compares instead of subtracting, since a difference of unsigned or large values would wrap and
// give the wrong sign.
template <class T> int compareNumbers(T A, T B) { return A > B ? 1 : A < B ? -1 : 0; }

} // namespace

std::string TapeApiColumnFacts::Text(uint32_t Column, uint32_t TapeID) {
  switch (Column) {
  case ColumnName:
    return Api.GetCapsuleName(TapeID);
  case ColumnRecordDate:
    return Api.GetRecordDateListText(TapeID);
  case ColumnKind:
    return Api.GetKindText(TapeID);
  case ColumnCabinet:
    return Api.GetCabinetNameOfCapsule(TapeID);
  case ColumnLength:
    return Api.GetLengthText(TapeID, nullptr, false);
  case ColumnChannel:
    return Api.GetSourceText(TapeID);
  case ColumnQuality:
    return Api.GetQualityCaption(TapeID);
  case ColumnSize:
    return Api.GetSizeText(TapeID, false);
  case ColumnFolder: {
    // A negative number means no cabinet, and must be caught before the cast to DWORD turns it
    // into a huge one.
    const int Cabinet = Api.GetCabinetOfCapsule(TapeID);
    return Cabinet < 0 ? std::string() : Api.GetFolderLabelOfCabinet(DWORD(Cabinet));
  }
  case ColumnRepeat:
    return Api.GetRepeatText(TapeID);
  case ColumnLastPlayed:
    return Api.GetLastPlayedListText(TapeID);
  case ColumnKeepUntil:
    return Api.GetDeleteDateText(TapeID);
  case ColumnMarkvis:
    return Api.GetMarkvisText(TapeID);
  case ColumnProtect:
    return Api.GetProtectText(TapeID);
  case ColumnMemo:
    return Api.GetTapeMemo(TapeID);
  default:
    return {};
  }
}

uint64_t TapeApiColumnFacts::Number(uint32_t Column, uint32_t TapeID) {
  switch (Column) {
  case ColumnRecordDate:
    return uint64_t(Api.GetRecordDate(TapeID));
  case ColumnKeepUntil:
    return uint64_t(Api.GetDeleteDate(TapeID));
  case ColumnSize:
    return Api.GetTapeSize(TapeID);
  case ColumnLength: {
    DWORD Seconds = 0;
    // The length comes through the out parameter; the returned text is dropped, and Seconds stays
    // 0 if nothing is written.
    Api.GetLengthText(TapeID, &Seconds, false);
    return Seconds;
  }
  case ColumnMarkvis:
    // Widening through int64_t keeps the sign: -1 becomes all one bits, and the cast to int32_t in
    // CompareCapsules brings back -1.
    return uint64_t(int64_t(Api.GetMarkvisCode(TapeID)));
  default:
    return 0;
  }
}

// A column listed here as a number also needs a case in Number, or all its rows would compare as 0
// and tie.
CellKind KindOfColumn(uint32_t Column) {
  switch (Column) {
  case ColumnName:
  case ColumnKind:
  case ColumnCabinet:
  case ColumnChannel:
  case ColumnQuality:
  case ColumnFolder:
  case ColumnRepeat:
  case ColumnLastPlayed:
  case ColumnProtect:
  case ColumnMemo:
    return CellKind::Text;
  case ColumnRecordDate:
  case ColumnKeepUntil:
  case ColumnSize:
    return CellKind::Unsigned64;
  case ColumnLength:
    return CellKind::Unsigned32;
  case ColumnMarkvis:
    return CellKind::Signed32;
  default:
    return CellKind::None;
  }
}

int CompareCapsules(ColumnFacts &Facts, uint32_t SortKey, uint32_t TapeA, uint32_t TapeB) {
  const uint32_t Column = SortKey & SortColumnMask;
  // Key 0x8000801A, for example, splits into column 32794 (the name) and a sign of -1.
  const int Sign = (SortKey & SortDescending) ? -1 : 1;
  switch (KindOfColumn(Column)) {
  case CellKind::None:
    return 0;
  case CellKind::Text:
    return Sign * collateText(Facts.Text(Column, TapeA), Facts.Text(Column, TapeB));
  case CellKind::Unsigned64:
    return Sign * compareNumbers(Facts.Number(Column, TapeA), Facts.Number(Column, TapeB));
  case CellKind::Unsigned32:
    return Sign * compareNumbers(uint32_t(Facts.Number(Column, TapeA)), uint32_t(Facts.Number(Column, TapeB)));
  case CellKind::Signed32:
    return Sign * compareNumbers(int32_t(Facts.Number(Column, TapeA)), int32_t(Facts.Number(Column, TapeB)));
  }
  return 0;
}

int CALLBACK CompareRows(LPARAM TapeA, LPARAM TapeB, LPARAM SortParam) {
  if (!CurrentFacts)
    return 0;
  return CompareCapsules(*CurrentFacts, uint32_t(SortParam), uint32_t(TapeA), uint32_t(TapeB));
}

// Saves the pointer it replaces so that nested scopes can restore it; scopes must therefore end in
// reverse order, and Facts must outlive its scope.
SortScope::SortScope(ColumnFacts &Facts) : Previous(CurrentFacts) { CurrentFacts = &Facts; }

SortScope::~SortScope() { CurrentFacts = Previous; }

void CopyCellText(const std::string &Text, char *Buffer, int Size) {
  if (!Buffer || Size <= 0)
    return;
  // One byte is kept for the terminator. With Size 4 and a text of "ab" plus a two-byte character,
  // Length starts at 3, finds a continuation byte there and drops to 2, so only "ab" is copied.
  size_t Length = std::min(Text.size(), size_t(Size - 1));
  // Step back over continuation bytes so no character is cut in half.
  if (Length < Text.size())
    while (Length > 0 && (uint8_t(Text[Length]) & 0xC0) == 0x80)
      --Length;
  std::memcpy(Buffer, Text.data(), Length);
  Buffer[Length] = '\0';
}

} // namespace shelfview
