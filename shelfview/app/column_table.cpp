/*
 * Holds one view's columns as a vector copied from constant defaults, then changes only widths and
 * shown flags in it. The order and number of entries stay fixed after construction, which is what
 * lets the profile record identify a column by position alone. ReadRecord and WriteRecord convert
 * between the vector and that record, and Displayed gives the view its current columns. The free
 * functions work on sort keys and use no table.
 */
#include "shelfview/app/column_table.h"

#include <algorithm>

namespace shelfview {

namespace {

// The defaults of both views, in table order. The details list has no
// folder column and shows the cabinet (it lists every cabinet's capsules at
// once); in the icon view the Markvis column starts zero pixels wide.
constexpr ColumnEntry IconDefaults[] = {
    {136, 0, 180, 1, ColumnName},    {137, 1, 110, 1, ColumnRecordDate}, {138, 0, 60, 1, ColumnKind},
    {139, 0, 120, 0, ColumnCabinet}, {140, 1, 70, 1, ColumnLength},      {146, 0, 90, 1, ColumnChannel},
    {148, 0, 70, 1, ColumnQuality},  {141, 1, 66, 1, ColumnSize},        {154, 0, 150, 0, ColumnFolder},
    {149, 0, 96, 0, ColumnRepeat},   {143, 1, 90, 0, ColumnLastPlayed},  {142, 1, 90, 0, ColumnKeepUntil},
    {144, 0, 0, 0, ColumnMarkvis},   {147, 0, 34, 0, ColumnProtect},     {145, 0, 200, 0, ColumnMemo},
};
constexpr ColumnEntry DetailsDefaults[] = {
    {136, 0, 180, 1, ColumnName},   {137, 1, 110, 1, ColumnRecordDate}, {138, 0, 60, 1, ColumnKind},
    {139, 0, 90, 1, ColumnCabinet}, {140, 1, 70, 1, ColumnLength},      {146, 0, 90, 1, ColumnChannel},
    {148, 0, 70, 1, ColumnQuality}, {141, 1, 66, 1, ColumnSize},        {149, 0, 96, 0, ColumnRepeat},
    {143, 1, 90, 0, ColumnLastPlayed}, {142, 1, 90, 0, ColumnKeepUntil}, {144, 0, 70, 0, ColumnMarkvis},
    {147, 0, 34, 0, ColumnProtect}, {145, 0, 200, 0, ColumnMemo},
};
// ReadRecord walks all entries without a further bounds check, so the row count must match the
// record. Reordering rows would still compile, but would give stored widths and flags to the wrong
// columns.
static_assert(std::size(IconDefaults) * 8 == ColumnTable::RecordSize);

// The widest column a stored record may ask for. A record comes from the
// profile file, which anything may have written; a width near 2^31 would
// overflow every sum of column positions the list control makes.
constexpr int32_t MaxStoredWidth = 32767;

bool alwaysShown(uint32_t Id) { return Id == ColumnName || Id == ColumnRecordDate; }

struct TraceLabel {
  uint32_t Id;
  const char *Label;
};
constexpr TraceLabel TraceLabels[] = {
    {ColumnName, "SortName"},         {ColumnRecordDate, "SortCreationDate"}, {ColumnLastPlayed, "SortPlayDate"},
    {ColumnKeepUntil, "SortLimitDate"}, {ColumnCabinet, "SortLibrary"},      {ColumnKind, "SortKind"},
    {ColumnLength, "SortTime"},       {ColumnSize, "SortSize"},               {ColumnMarkvis, "SortMarkvis"},
    {ColumnChannel, "SortChannel"},   {ColumnMemo, "SortMemo"},               {ColumnProtect, "SortProtect"},
    {ColumnQuality, "SortRecMode"},   {ColumnRepeat, "SortRepeatReservation"},
};

} // namespace

ColumnTable::ColumnTable(ColumnView View) : View(View) {
  if (View == ColumnView::Icon)
    Entries.assign(std::begin(IconDefaults), std::end(IconDefaults));
  else
    Entries.assign(std::begin(DetailsDefaults), std::end(DetailsDefaults));
}

// The pointer leads into Entries, so later StoreWidth and SetColumnVisible calls show through it.
const ColumnEntry *ColumnTable::find(uint32_t Id) const {
  for (const ColumnEntry &E : Entries)
    if (E.Id == Id)
      return &E;
  return nullptr;
}

bool ColumnTable::SetColumnVisible(uint32_t Id, bool Visible) {
  if (alwaysShown(Id))
    return false;
  for (ColumnEntry &E : Entries) {
    if (E.Id != Id)
      continue;
    E.Visible = Visible ? 1 : 0;
    return true;
  }
  return false;
}

uint8_t ColumnTable::IsColumnVisible(uint32_t Id) const {
  const ColumnEntry *E = find(Id);
  return E ? E->Visible : 0;
}

// The width is taken as it is. A 0 stored here is written to the record, and the next ReadRecord
// then keeps the default width instead.
void ColumnTable::StoreWidth(uint32_t Id, int Width) {
  for (ColumnEntry &E : Entries)
    if (E.Id == Id)
      E.Width = Width;
}

// Returns copies, so a list built from them does not follow later changes to the table.
std::vector<ColumnEntry> ColumnTable::Displayed() const {
  std::vector<ColumnEntry> Shown;
  Shown.reserve(Entries.size());
  for (const ColumnEntry &E : Entries)
    if (E.Visible)
      Shown.push_back(E);
  return Shown;
}

bool ColumnTable::ReadRecord(const uint8_t *Bytes, size_t Size) {
  if (View != ColumnView::Icon || !Bytes || Size != RecordSize)
    return false;
  for (size_t I = 0; I < Entries.size(); ++I) {
    const uint8_t *Element = Bytes + 8 * I;
    // The bytes are joined as unsigned values, lowest first, so the result does not depend on the
    // machine's byte order: B4 00 00 00 gives 180.
    const int32_t Width = int32_t(uint32_t(Element[0]) | uint32_t(Element[1]) << 8 | uint32_t(Element[2]) << 16 |
                                  uint32_t(Element[3]) << 24);
    ColumnEntry &E = Entries[I];
    // The signed test also rejects negative widths, so FF FF FF FF (-1) keeps the default, while
    // 40000 is cut to 32767.
    if (Width > 1)
      E.Width = std::min(Width, MaxStoredWidth);
    if (!alwaysShown(E.Id))
      E.Visible = Element[4] != 0;
  }
  return true;
}

std::array<uint8_t, ColumnTable::RecordSize> ColumnTable::WriteRecord() const {
  // The zero fill matters: the three padding bytes of each element are not written below, and the
  // 14 entries of the details list fill only 112 of the 120 bytes.
  std::array<uint8_t, RecordSize> Record{};
  for (size_t I = 0; I < Entries.size() && 8 * I < RecordSize; ++I) {
    const uint32_t Width = uint32_t(Entries[I].Width);
    uint8_t *Element = Record.data() + 8 * I;
    for (int B = 0; B < 4; ++B)
      Element[B] = uint8_t(Width >> (8 * B));
    Element[4] = Entries[I].Visible ? 1 : 0;
  }
  return Record;
}

uint32_t SortKeyAfterHeaderClick(uint32_t SortKey, uint32_t Column) {
  // A descending key has bit 31 set and so never equals a plain column number. Clicking the name
  // header repeatedly gives 32794, then 0x8000801A, then 32794 again.
  return SortKey == Column ? (Column | SortDescending) : Column;
}

// The folder column has no row in the labels, so callers must expect null for it too.
const char *SortTraceLabel(uint32_t Column) {
  for (const TraceLabel &T : TraceLabels)
    if (T.Id == Column)
      return T.Label;
  return nullptr;
}

} // namespace shelfview
