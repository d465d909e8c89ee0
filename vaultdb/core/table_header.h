// The header block that opens every table file: "#" comment lines, the
// "FileVersion:" line, key lines, optionally the ID rulers and the index line,
// then filler up to a fixed size, ending with CR LF (and, in most tables, a
// last comment line naming the record fields).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vaultdb {

class HeaderBuilder {
public:
  // "# Text\r\n"-style lines are added as given, without their CR LF.
  HeaderBuilder &line(std::string_view Text);
  // "FileVersion: 01.00.00.990402"
  HeaderBuilder &fileVersion(std::string_view Version);
  // Counters: "%s %0*d" (Digits > 0) or the key directly followed by the
  // decimal number (Digits == 0, as the client table and media list write it).
  HeaderBuilder &counter(std::string_view Key, uint32_t Value, int Digits);
  // Text values: "%s%s", no space.
  HeaderBuilder &text(std::string_view Key, std::string_view Value);
  // The two ruler lines for IDs 2 to Count, then the index key line and the
  // index line (Index holds one character per ID, Count of them).
  HeaderBuilder &index(std::string_view Key, std::string_view Index);

  // Fills with FillChar up to the closing CR LF and the LastLine (given with
  // its CR LF; empty for none) so that the block is exactly Size bytes. False
  // when the text is too long to leave room for that.
  bool finish(size_t Size, char FillChar, std::string_view LastLine, std::string &Block) const;

private:
  std::string Text;
};

// The two ruler lines (without CR LF) for IDs 2 to Count: the first holds the
// tens digit of each multiple of 10 and blanks, the second the last digit of
// every ID, so each ID's digits stand above its index character.
std::string rulerTens(uint32_t Count);
std::string rulerUnits(uint32_t Count);

// The value of the key line that begins with Key: the text after the key up
// to the CR LF, with the blank that counters carry skipped. Empty and false
// when the key or the line end is missing.
bool findKeyValue(std::string_view Block, std::string_view Key, std::string_view &Value);

// How readHeaderNumber takes the value of a key line.
enum class HeaderNumber {
  Whole,   // 1 to MaxDigits decimal digits and nothing else
  Leading, // the digits it begins with (none reads 0); what follows is ignored
};

// The decimal number of the key line that begins with Key, no larger than
// Max. False when the key is missing or its value is not such a number.
bool readHeaderNumber(std::string_view Block, std::string_view Key, HeaderNumber How,
                      size_t MaxDigits, uint32_t Max, uint32_t &Value);

enum class CountRewrite { Done, KeyMissing, NoRoom };

// Replaces the decimal digits after Key (up to the next CR LF) by Value, in
// place: the block keeps its size, and the filler just before the closing CR
// LF (and the LastLineLength bytes of the last comment line after it) absorbs
// a change in the number of digits. KeyMissing when the key or its CR LF is
// absent; NoRoom when no filler is left to absorb a longer number.
CountRewrite rewriteCount(std::string &Block, std::string_view Key, uint32_t Value, size_t LastLineLength);

// The free-slot search of indexed tables: from the position after the ID
// created last (PrevCreate) to the end, then from the start up to that point.
// Returns the 0-based position of the first FreeChar, or -1 when full.
int findFreeSlot(std::string_view Index, uint32_t PrevCreate, char FreeChar = '-');

} // namespace vaultdb
