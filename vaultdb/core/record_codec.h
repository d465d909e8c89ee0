// The fixed-width record codec of the table files.
//
// Every table record is one line of text: fields in a fixed order at fixed
// columns, each (usually) followed by ':', numbers zero-padded to their width,
// texts left-aligned and space-padded, then optional '#' filler, an optional
// trailing copy of the record's ID, and CR LF. A table describes its record
// once, as a RecordLayout of FieldSpecs binding each column range to a member
// of the record's struct; formatRecord and parseRecord walk that table, so no
// table's code ever computes a column itself.
#pragma once

#include "vaultdb/core/platform.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vaultdb {

enum class FieldKind : uint8_t {
  Number,      // "%0*d": zero-padded decimal, a leading '-' for negatives
  RightNumber, // "%*d": right-aligned, space-padded decimal
  Text,        // "%-*s": left-aligned, space-padded; a TextLength field before
               // it keeps trailing blanks of the value, else they are trimmed
  TextLength,  // "%0*d": the length of the Text field that follows it
  LeftNumber,  // "%-*d": left-aligned, space-padded decimal
  LeftTextLength, // "%-*d": the length of the Text field that follows it
  Date,        // the 17-character date text; the member is a KavoDateParts
  Char,        // "%c": one byte
};

struct FieldSpec {
  const char *Name;      // as in the table's field comment line
  uint16_t Column;       // first column in the line
  uint16_t Width;        // characters
  FieldKind Kind;
  bool Colon;            // a ':' follows at Column + Width
  uint16_t MemberOffset; // the member in the record struct (for TextLength: the text's)
  uint16_t MemberSize;   // bytes of that member (a text member holds Width + 1)
};

struct RecordLayout {
  const char *Name;
  uint16_t Size;      // bytes of one line, CR LF included
  uint16_t FillFrom;  // '#' filler in [FillFrom, FillTo); equal values: none
  uint16_t FillTo;
  std::span<const FieldSpec> Fields;
};

#define KAVO_FIELD(Struct, Member, Name, Column, Width, Kind, Colon)                               \
  ::vaultdb::FieldSpec {                                                                            \
    Name, Column, Width, ::vaultdb::FieldKind::Kind, Colon, offsetof(Struct, Member),               \
        sizeof(((Struct *)nullptr)->Member)                                                         \
  }

// Writes the record at Record (a struct described by Layout) as exactly
// Layout.Size bytes into Line. False when a number does not fit its width (the
// line would shift every later column); texts that are too long are cut at a
// character boundary, never inside a UTF-8 sequence.
bool formatRecord(const RecordLayout &Layout, const void *Record, char *Line);

// Reads Line (Layout.Size bytes) into the struct at Record. False when the
// line is damaged: a separator, the CR LF, a number, a length or a date is not
// where and what it must be. Record is then partly filled and must be ignored.
bool parseRecord(const RecordLayout &Layout, std::string_view Line, void *Record);

// Checks a layout against itself: fields in order, inside the line, not
// overlapping each other, the filler or the CR LF. Tests run it on every
// table's layout.
bool layoutIsConsistent(const RecordLayout &Layout);

// The longest prefix of Text, at most Limit bytes, that does not end inside a
// UTF-8 sequence: the platform's one rule for it.
using tavisk::kernel::utf8PrefixLength;

} // namespace vaultdb
