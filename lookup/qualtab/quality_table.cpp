// The quality table: one row per tape quality, addressed by row number or
// searched by the value of one of its code columns.
#include "lookup/qualtab/tables.h"

namespace qualtab {

// Zero rows is a valid answer here, whereas row and findBy report it as QUALTAB_E_QUALITY_NO_ROWS.
QualtabResult TQInfoTbl::rowCount() {
  if (!Contents)
    return fail(QUALTAB_E_QUALITY_EMPTY);
  return static_cast<QualtabResult>(Contents->Rows.size());
}

// Tq is the position in Rows; the TapeQuality column is not consulted. The pointer handed out
// refers to the table's own storage, so it must not be used after the rows are replaced or freed.
QualtabResult TQInfoTbl::row(int Tq, const QualtabQualityRow **Out) {
  if (!Contents)
    return fail(QUALTAB_E_QUALITY_EMPTY);
  if (Contents->Rows.empty())
    return fail(QUALTAB_E_QUALITY_NO_ROWS);
  if (Tq < 0 || static_cast<size_t>(Tq) >= Contents->Rows.size())
    return fail(QUALTAB_E_BAD_TQ);
  *Out = &Contents->Rows[static_cast<size_t>(Tq)];
  return 0;
}

// The member pointer selects the column to compare, so one loop serves all three searches below.
// If several rows hold Value, the earliest is returned. NotFound covers only a failed search;
// missing contents or rows keep their own codes.
QualtabResult TQInfoTbl::findBy(int32_t QualtabQualityRow::*Column, int Value,
                                QualtabResult NotFound, const QualtabQualityRow **Out) {
  if (!Contents)
    return fail(QUALTAB_E_QUALITY_EMPTY);
  if (Contents->Rows.empty())
    return fail(QUALTAB_E_QUALITY_NO_ROWS);
  for (const QualtabQualityRow &Row : Contents->Rows) {
    if (Row.*Column == Value) {
      *Out = &Row;
      return 0;
    }
  }
  return fail(NotFound);
}

QualtabResult TQInfoTbl::findByTapeQuality(int Value, QualtabResult NotFound,
                                           const QualtabQualityRow **Out) {
  return findBy(&QualtabQualityRow::TapeQuality, Value, NotFound, Out);
}

QualtabResult TQInfoTbl::findBySsxQuality(int Value, QualtabResult NotFound,
                                          const QualtabQualityRow **Out) {
  return findBy(&QualtabQualityRow::SsxQuality, Value, NotFound, Out);
}

QualtabResult TQInfoTbl::findByContentsQuality(int Value, QualtabResult NotFound,
                                               const QualtabQualityRow **Out) {
  return findBy(&QualtabQualityRow::ContentsQuality, Value, NotFound, Out);
}

// The result is not simply Detail plus one: 2 gives 4.
int mpegTypeOfDetail(int32_t Detail) {
  switch (Detail) {
  case 0:
    return 1;
  case 1:
    return 2;
  case 2:
    return 4;
  }
  return 0;
}

} // namespace qualtab
