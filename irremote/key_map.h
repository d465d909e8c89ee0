// The key-map file: per application, the name of the window message that
// drives it and, for each button position A-1 ... D-14 of the remote, the
// message's wParam and lParam. The file is outside input; every line is
// bounded and numbers saturate, so no file can make the parser misbehave.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace irremote {

inline constexpr int KeyMapColumns = 4; // A-D
inline constexpr int KeyMapRows = 14;
inline constexpr size_t KeyMapLineBytes = 1023;
inline constexpr size_t KeyMapNameBytes = 99;

struct AppKeyMap {
  char appName[KeyMapNameBytes + 1] = {};
  char registerMessage[KeyMapNameBytes + 1] = {};
  int32_t cells[KeyMapColumns][KeyMapRows][2] = {};
};

// A decimal number as C's atoi reads it (leading white space, a sign, digits
// up to the first other character), saturated to the range of int32_t
// instead of overflowing.
int32_t clampedNumber(std::string_view Text);

// A cell name "<column>-<row>": the column, trimmed, one of A-D in any case;
// the row a number 1-14. Gives the column 0-3 and the row index 0-13.
bool parseCellName(std::string_view Name, int &Column, int &Row);

class KeyMapList {
public:
  // Appends the blocks of a file's text.
  void parse(std::string_view Text);
  // Reads "remo_map.dll" from the folder in HKLM "SOFTWARE\Corvane
  // Corporation\Tavisk" "INSTALLEDPATH"; false when the value or the file
  // cannot be read.
  bool load();

  bool findAppMessage(std::string_view AppName, std::string &Message) const;
  bool findKeyCell(std::string_view AppName, std::string_view Cell, int32_t &First,
                   int32_t &Second) const;

  const std::vector<AppKeyMap> &blocks() const { return Blocks; }

private:
  void parseLine(std::string_view Line);

  std::vector<AppKeyMap> Blocks;
  bool InBlock = false;
};

} // namespace irremote
