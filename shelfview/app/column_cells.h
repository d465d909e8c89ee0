// What the cells of the capsule lists show and how rows compare. A text
// column compares its displayed texts by the user's collation; a number
// column compares its own value (the recording and keep-until dates and the
// size as unsigned 64-bit, the length as unsigned seconds, the Markvis code
// signed). The last-played column compares its texts, so a capsule never
// played (empty text) sorts first.
//
// The list control's sort calls a plain function with the two rows' capsule
// IDs and the sort key; the facts it reads are those of the sort running on
// this thread (SortScope).
#pragma once

#include "platform/comctl/comctl.h"

#include <cstdint>
#include <string>

namespace shelfview {

class CTapeApi;

// The facts of one capsule a column shows. The library layer's answers by
// default (TapeApiColumnFacts); tests give their own.
class ColumnFacts {
public:
  virtual ~ColumnFacts() = default;
  // The cell's text; empty for a column no list has.
  virtual std::string Text(uint32_t Column, uint32_t TapeID) = 0;
  // The value a number column compares (a signed column's value sign
  // extended); 0 for a text column.
  virtual uint64_t Number(uint32_t Column, uint32_t TapeID) = 0;
};

class TapeApiColumnFacts : public ColumnFacts {
public:
  explicit TapeApiColumnFacts(CTapeApi &Api) : Api(Api) {}
  std::string Text(uint32_t Column, uint32_t TapeID) override;
  uint64_t Number(uint32_t Column, uint32_t TapeID) override;

private:
  CTapeApi &Api;
};

enum class CellKind { None, Text, Unsigned64, Unsigned32, Signed32 };
CellKind KindOfColumn(uint32_t Column);

// <0, 0, >0 for two capsules by the column of the sort key's low 31 bits,
// reversed when its bit 31 is set. 0 for a column no list has.
int CompareCapsules(ColumnFacts &Facts, uint32_t SortKey, uint32_t TapeA, uint32_t TapeB);

// The list control's comparison: the capsules of two rows by the sort key
// in SortParam, with the facts of the SortScope open on this thread (0
// when none is).
int CALLBACK CompareRows(LPARAM TapeA, LPARAM TapeB, LPARAM SortParam);

// Makes Facts the facts of every CompareRows call on this thread while it
// lives (an inner scope takes over until it ends).
class SortScope {
public:
  explicit SortScope(ColumnFacts &Facts);
  ~SortScope();
  SortScope(const SortScope &) = delete;
  SortScope &operator=(const SortScope &) = delete;

private:
  ColumnFacts *Previous;
};

// Copies Text into a control's buffer of Size bytes, cut so that it ends
// on a whole UTF-8 character and is terminated; nothing when Size is 0.
void CopyCellText(const std::string &Text, char *Buffer, int Size);

} // namespace shelfview
