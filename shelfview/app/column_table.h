// The columns of the capsule lists: the icon view's report mode (15
// columns) and the details list (14, no folder column). Each view owns one
// table of its columns in a fixed order with their titles, alignment, width
// and whether they are shown; the displayed columns are the shown entries
// in table order. A column's identifier is also the command that sorts by
// it. The icon view keeps its widths and choices across runs in the
// "Columns" profile record: 15 elements of 8 bytes (i32 width, u8 shown,
// 3 bytes of padding), little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace shelfview {

// Column identifiers (the sort commands' identifiers).
enum : uint32_t {
  ColumnName = 32794,
  ColumnRecordDate = 32795,
  ColumnKeepUntil = 32797,
  ColumnCabinet = 32798,
  ColumnKind = 32799,
  ColumnLength = 32800,
  ColumnSize = 32801,
  ColumnMarkvis = 32802,
  ColumnChannel = 32803,
  ColumnMemo = 32804,
  ColumnProtect = 32805,
  ColumnQuality = 32824,
  ColumnRepeat = 32830,
  ColumnLastPlayed = 32831,
  ColumnFolder = 32860,
};

// Bit 31 of a sort key: descending. The low 31 bits are the column.
constexpr uint32_t SortDescending = 0x80000000u;
constexpr uint32_t SortColumnMask = 0x7FFFFFFFu;
// Both views start sorted by name, ascending.
constexpr uint32_t DefaultSortKey = ColumnName;

struct ColumnEntry {
  uint32_t TitleId; // string of the resource library
  uint32_t Align;   // 0 left, 1 right
  int32_t Width;    // pixels
  uint8_t Visible;
  uint32_t Id;
};

enum class ColumnView { Icon, Details };

class ColumnTable {
public:
  static constexpr size_t RecordSize = 120; // the icon view's 15 elements of 8 bytes

  explicit ColumnTable(ColumnView View);

  ColumnView view() const { return View; }
  size_t size() const { return Entries.size(); }
  const ColumnEntry &at(size_t Index) const { return Entries[Index]; }
  // The entry of a column identifier; null when the view has no such column.
  const ColumnEntry *find(uint32_t Id) const;

  // Shows or hides a column from the next rebuild on. The name and the
  // recording date are always shown, and a column the view lacks is left
  // alone: false for both.
  bool SetColumnVisible(uint32_t Id, bool Visible);
  // The shown flag; 0 for a column the view lacks.
  uint8_t IsColumnVisible(uint32_t Id) const;
  // Keeps a displayed column's width (what the control shows now) in its
  // entry; an identifier the view lacks changes nothing.
  void StoreWidth(uint32_t Id, int Width);

  // The shown entries, in table order.
  std::vector<ColumnEntry> Displayed() const;

  // Takes over a "Columns" record: only a record of exactly RecordSize
  // bytes of the icon view counts (anything else, or the details list,
  // keeps the defaults: false). A width of 0 or 1 keeps the default width;
  // the shown flag is taken in every case, except that the name and date
  // columns stay shown whatever the record says (a cleared flag there would
  // leave a list without its first column).
  bool ReadRecord(const uint8_t *Bytes, size_t Size);
  std::array<uint8_t, RecordSize> WriteRecord() const;

private:
  ColumnView View;
  std::vector<ColumnEntry> Entries;
};

// The sort key after a click on the header of Column: the same column
// sorted ascending turns descending; anything else sorts Column ascending.
uint32_t SortKeyAfterHeaderClick(uint32_t SortKey, uint32_t Column);

// The details list's trace label of a sort command ("SortName" ...), null
// for another identifier.
const char *SortTraceLabel(uint32_t Column);

} // namespace shelfview
