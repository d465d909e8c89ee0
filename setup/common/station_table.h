// STATION.SDB: the broadcast stations of Japan by prefecture and area.
//
// A text file of lines of at most 1023 characters (a longer line is read in
// pieces, each piece as a line of its own); a line beginning with '#' is a
// comment. The others hold comma-separated fields (empty fields vanish):
//   prefecture,area,channel,station name,skipped,skipped[,extra text]
// where the extra text runs to the end of the line, commas and all. The
// lines of one prefecture stand together, and within it those of one area.
// Control characters (a carriage return inside a line among them) are
// dropped from every field.
// A table that is not valid UTF-8 is in the Japanese code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace areatables {

struct PrefectureAreas {
  std::string Name;
  std::vector<std::string> Areas; // in file order, each once per run of lines
};

// One station of the channel table of region 81.
struct StationEntry {
  uint16_t Button = 0; // remote-control button 1-12, 0 when none was free
  std::string Name;
  uint16_t Channel = 0;
  std::string Extra;   // may be empty
};

// The channel table takes the first this many stations of an area.
inline constexpr size_t MaxStations = 32;
// Remote-control buttons run from 1 to this.
inline constexpr uint16_t MaxButton = 12;

struct AreaStations {
  std::vector<StationEntry> Stations; // at most MaxStations, buttons given
  size_t Dropped = 0;                 // stations past MaxStations, left out
};

class StationList {
public:
  // Reads the table at Path (a suite path): true when it could be read.
  // A failed load leaves the list empty.
  bool load(const std::string &Path);
  // The same from the file's bytes.
  void loadText(std::string_view Bytes);

  bool loaded() const { return Loaded; }
  const std::vector<PrefectureAreas> &prefectures() const { return Groups; }
  // The areas of the prefecture of that name; empty when there is none.
  const std::vector<std::string> &areasOf(std::string_view Prefecture) const;

  // The stations of one area, in file order, with their buttons: a station
  // on a channel below 13 takes that button, the others the lowest free one.
  AreaStations stationsOf(std::string_view Prefecture, std::string_view Area) const;

private:
  std::string Text; // the table, in UTF-8
  std::vector<PrefectureAreas> Groups;
  bool Loaded = false;
};

} // namespace areatables
