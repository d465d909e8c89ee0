/*
 * Converts between a record struct and its fixed-width text line, driven by the fields of a
 * RecordLayout. formatRecord lays down blanks and filler, then goes through the fields, taking
 * numbers from the struct with loadNumber and writing characters into their columns; parseRecord
 * walks the same fields in the same order and puts numbers back with storeNumber. Neither checks
 * the layout: both rely on the rules that layoutIsConsistent tests, such as a length field
 * standing directly before its text. Both stop at the first field that fails, leaving their output
 * partly written.
 */
#include "vaultdb/core/record_codec.h"

#include "vaultdb/core/kavo_date.h"

#include <cstdio>
#include <cstring>

namespace vaultdb {

// Numbers are kept in members of 1, 2, 4 or 8 bytes. Narrow members are
// unsigned; 32- and 64-bit members are read as signed, as "%d" prints them.
static int64_t loadNumber(const uint8_t *Member, uint16_t Size) {
  // memcpy lets a member sit at any alignment. A size outside these cases reads as 0;
  // layoutIsConsistent refuses it for number fields.
  switch (Size) {
  case 1:
    return *Member;
  case 2: {
    uint16_t V;
    std::memcpy(&V, Member, 2);
    return V;
  }
  case 4: {
    int32_t V;
    std::memcpy(&V, Member, 4);
    return V;
  }
  case 8: {
    int64_t V;
    std::memcpy(&V, Member, 8);
    return V;
  }
  }
  return 0;
}

static void storeNumber(uint8_t *Member, uint16_t Size, int64_t Value) {
  // The casts drop high bits, so parseRecord checks the member's range before it calls this: 300
  // in a one-byte member would otherwise be kept as 44.
  switch (Size) {
  case 1:
    *Member = uint8_t(Value);
    return;
  case 2: {
    uint16_t V = uint16_t(Value);
    std::memcpy(Member, &V, 2);
    return;
  }
  case 4: {
    int32_t V = int32_t(Value);
    std::memcpy(Member, &V, 4);
    return;
  }
  case 8:
    std::memcpy(Member, &Value, 8);
    return;
  }
}

static bool numberFits(int64_t Value, int64_t Min, int64_t Max) { return Value >= Min && Value <= Max; }

static bool memberHoldsNumber(uint16_t Size) { return Size == 1 || Size == 2 || Size == 4 || Size == 8; }

// Writes Value in exactly Width characters: zero-padded after the sign, or
// right-aligned with blanks. False when it needs more characters.
static bool putNumber(char *Out, uint16_t Width, int64_t Value, bool SpacePad) {
  char Digits[24];
  int N = 0;
  // Negating in unsigned arithmetic also gives the right magnitude for the lowest int64_t, which
  // has no positive counterpart. The digits come out last first and are copied back in reverse at
  // the end.
  uint64_t Magnitude = Value < 0 ? 0 - uint64_t(Value) : uint64_t(Value);
  do {
    Digits[N++] = char('0' + Magnitude % 10);
    Magnitude /= 10;
  } while (Magnitude != 0);
  int Needed = N + (Value < 0 ? 1 : 0);
  if (Needed > Width)
    return false;
  // The sign goes after blanks but before zeros. With Width 6, -42 needs 3 characters, so it
  // becomes three blanks and "-42", or "-00042".
  int Pos = 0;
  if (SpacePad) {
    for (; Pos < Width - Needed; ++Pos)
      Out[Pos] = ' ';
    if (Value < 0)
      Out[Pos++] = '-';
  } else {
    if (Value < 0)
      Out[Pos++] = '-';
    for (int I = 0; I < Width - Needed; ++I)
      Out[Pos++] = '0';
  }
  while (N > 0)
    Out[Pos++] = Digits[--N];
  return true;
}

// "%-*d": the number, then blanks to the end of the field.
static bool putLeftNumber(char *Out, uint16_t Width, int64_t Value) {
  // The number is printed into a buffer of its own because snprintf adds a NUL, which in the line
  // would land beyond a field that the number fills.
  char Digits[24];
  int N = std::snprintf(Digits, sizeof Digits, "%lld", static_cast<long long>(Value));
  if (N <= 0 || N > Width)
    return false;
  std::memcpy(Out, Digits, size_t(N));
  std::memset(Out + N, ' ', size_t(Width - N));
  return true;
}

// A left-aligned number: its trailing blanks go before it is read.
static std::string_view trimRight(std::string_view Field) {
  size_t End = Field.find_last_not_of(' ');
  return End == std::string_view::npos ? std::string_view() : Field.substr(0, End + 1);
}

// Reads a whole field as a number: blanks before it, an optional '-', at least
// one digit, and nothing after the digits but the end of the field.
static bool getNumber(std::string_view Field, int64_t &Value) {
  size_t I = 0;
  while (I < Field.size() && Field[I] == ' ')
    ++I;
  bool Negative = false;
  if (I < Field.size() && Field[I] == '-') {
    Negative = true;
    ++I;
  }
  // A blank field or a lone '-' ends here, so it is refused and not read as 0.
  if (I == Field.size())
    return false;
  uint64_t Magnitude = 0;
  for (; I < Field.size(); ++I) {
    if (Field[I] < '0' || Field[I] > '9')
      return false;
    Magnitude = Magnitude * 10 + uint64_t(Field[I] - '0');
  }
  // At most 19 digits fit any field width we use, so no overflow check is
  // needed beyond what the member's range check does.
  Value = Negative ? -int64_t(Magnitude) : int64_t(Magnitude);
  return true;
}

static size_t textMemberLength(const uint8_t *Member, uint16_t Size) {
  return strnlen(reinterpret_cast<const char *>(Member), Size);
}

bool formatRecord(const RecordLayout &Layout, const void *Record, char *Line) {
  const auto *Base = static_cast<const uint8_t *>(Record);
  // Blanks go in first: the Text case copies just the characters it has and counts on the rest of
  // its field being blank already.
  std::memset(Line, ' ', Layout.Size);
  std::memset(Line + Layout.FillFrom, '#', Layout.FillTo - Layout.FillFrom);
  for (const FieldSpec &F : Layout.Fields) {
    char *Out = Line + F.Column;
    const uint8_t *Member = Base + F.MemberOffset;
    switch (F.Kind) {
    case FieldKind::Number:
    case FieldKind::RightNumber:
      if (!putNumber(Out, F.Width, loadNumber(Member, F.MemberSize), F.Kind == FieldKind::RightNumber))
        return false;
      break;
    case FieldKind::LeftNumber:
      if (!putLeftNumber(Out, F.Width, loadNumber(Member, F.MemberSize)))
        return false;
      break;
    case FieldKind::TextLength:
    case FieldKind::LeftTextLength: {
      // The length of what the Text field will hold, after its cut.
      std::string_view Text(reinterpret_cast<const char *>(Member), textMemberLength(Member, F.MemberSize));
      // The Text field is taken as the next array element, so a length field must never be the
      // last one, and it must name the same member as its text. A 10-letter ASCII text before a
      // Text field of Width 8 gives length 8.
      const FieldSpec &TextField = (&F)[1];
      int64_t Length = int64_t(utf8PrefixLength(Text, TextField.Width));
      if (F.Kind == FieldKind::TextLength ? !putNumber(Out, F.Width, Length, false)
                                          : !putLeftNumber(Out, F.Width, Length))
        return false;
      break;
    }
    case FieldKind::Text: {
      std::string_view Text(reinterpret_cast<const char *>(Member), textMemberLength(Member, F.MemberSize));
      size_t Length = utf8PrefixLength(Text, F.Width);
      std::memcpy(Out, Text.data(), Length);
      break;
    }
    case FieldKind::Date:
      if (!formatDateText(*reinterpret_cast<const KavoDateParts *>(Member), Out))
        return false;
      break;
    case FieldKind::Char:
      *Out = char(*Member);
      break;
    }
    if (F.Colon)
      Line[F.Column + F.Width] = ':';
  }
  Line[Layout.Size - 2] = '\r';
  Line[Layout.Size - 1] = '\n';
  return true;
}

bool parseRecord(const RecordLayout &Layout, std::string_view Line, void *Record) {
  // The size is tested first because the CR LF is then read by index. A longer Line is accepted
  // and the rest of it ignored; the filler's content is not looked at.
  if (Line.size() < Layout.Size || Line[Layout.Size - 2] != '\r' || Line[Layout.Size - 1] != '\n')
    return false;
  auto *Base = static_cast<uint8_t *>(Record);
  int64_t PendingLength = -1; // set by a TextLength field for the Text after it
  for (const FieldSpec &F : Layout.Fields) {
    std::string_view Field = Line.substr(F.Column, F.Width);
    if (F.Colon && Line[F.Column + F.Width] != ':')
      return false;
    uint8_t *Member = Base + F.MemberOffset;
    switch (F.Kind) {
    case FieldKind::Number:
    case FieldKind::RightNumber:
    case FieldKind::LeftNumber: {
      int64_t Value;
      if (!getNumber(F.Kind == FieldKind::LeftNumber ? trimRight(Field) : Field, Value))
        return false;
      // One- and two-byte members take 0 to 255 and 0 to 65535, matching the unsigned reading in
      // loadNumber, so a negative number is refused for them.
      if (F.MemberSize < 4 && !numberFits(Value, 0, (int64_t(1) << (8 * F.MemberSize)) - 1))
        return false;
      if (F.MemberSize == 4 && !numberFits(Value, INT32_MIN, INT32_MAX))
        return false;
      storeNumber(Member, F.MemberSize, Value);
      break;
    }
    case FieldKind::TextLength:
    case FieldKind::LeftTextLength:
      // A negative length must fail here, since the Text case takes a value below 0 to mean that
      // no length was given.
      if (!getNumber(F.Kind == FieldKind::LeftTextLength ? trimRight(Field) : Field, PendingLength) ||
          PendingLength < 0)
        return false;
      break;
    case FieldKind::Text: {
      size_t Length;
      // A length read before the text keeps its trailing blanks: "AB" and two blanks with length 4
      // stay four characters, but become "AB" without a length. A length above Width would reach
      // into the next columns.
      if (PendingLength >= 0) {
        if (PendingLength > F.Width)
          return false;
        Length = size_t(PendingLength);
      } else {
        Length = Field.find_last_not_of(' ');
        Length = Length == std::string_view::npos ? 0 : Length + 1;
      }
      PendingLength = -1;
      // One byte must stay free for the terminating NUL. The memset below clears the whole rest of
      // the member, so nothing of its earlier content remains.
      if (Length >= F.MemberSize)
        return false;
      std::memcpy(Member, Field.data(), Length);
      std::memset(Member + Length, 0, F.MemberSize - Length);
      break;
    }
    case FieldKind::Date:
      if (!parseDateText(Field, *reinterpret_cast<KavoDateParts *>(Member)))
        return false;
      break;
    case FieldKind::Char:
      *Member = uint8_t(Field[0]);
      break;
    }
  }
  return true;
}

bool layoutIsConsistent(const RecordLayout &Layout) {
  if (Layout.Size < 2 || Layout.FillFrom > Layout.FillTo || Layout.FillTo > Layout.Size - 2)
    return false;
  unsigned Next = 0; // first column not yet taken by a field or separator
  for (size_t I = 0; I < Layout.Fields.size(); ++I) {
    const FieldSpec &F = Layout.Fields[I];
    // End is one past the field and its colon: column 10 and width 5 with a colon give 16, the
    // earliest column where the next field may start.
    unsigned End = unsigned(F.Column) + F.Width + (F.Colon ? 1 : 0);
    if (F.Width == 0 || F.Column < Next || End > unsigned(Layout.Size) - 2)
      return false;
    bool InFiller = F.Column < Layout.FillTo && End > Layout.FillFrom;
    if (InFiller)
      return false;
    switch (F.Kind) {
    case FieldKind::Number:
    case FieldKind::RightNumber:
    case FieldKind::LeftNumber:
      if (!memberHoldsNumber(F.MemberSize))
        return false;
      break;
    case FieldKind::TextLength:
    case FieldKind::LeftTextLength:
      if (I + 1 >= Layout.Fields.size() || Layout.Fields[I + 1].Kind != FieldKind::Text ||
          Layout.Fields[I + 1].MemberOffset != F.MemberOffset)
        return false;
      break;
    case FieldKind::Text:
      if (F.MemberSize < F.Width + 1u)
        return false;
      break;
    case FieldKind::Date:
      // The member is accessed through a cast to KavoDateParts when formatting and parsing, so its
      // size must match that struct exactly.
      if (F.Width != DateTextLength || F.MemberSize != sizeof(KavoDateParts))
        return false;
      break;
    case FieldKind::Char:
      if (F.Width != 1 || F.MemberSize != 1)
        return false;
      break;
    }
    Next = End;
  }
  return true;
}

} // namespace vaultdb
