// CHANNEL.SDB as the area set-up writes it, in three ways: for region 1 from
// how the signal arrives, for region 81 from the stations of an area, and
// for every other region from what a scan found.
//
//   # version: 2<CR><LF>
//   <the suite's comment line, as the resource library holds it>
//   button,type,colour,band or input,channel,caption,caption[,extra]<CR><LF>
//
// The whole table is written to a new file that then replaces the old one,
// so a write that fails part-way leaves the old table as it was.
#pragma once

#include "setup/common/append_channels.h"
#include "setup/common/found_channel.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace areatables {

class StationList;

// The comment line the suite's resource library gives (string 20005);
// empty when the library or the text is missing.
std::string suiteChannelComment();

// Replaces the file at Path by the version line, Comment and Lines.
bool replaceChannelTable(const std::string &Path, std::string_view Comment, std::string_view Lines);

// ---- Region 1 ------------------------------------------------------------------

enum class UsBroadcastKind : uint16_t { Cable = 0, Antenna = 1, SetTopBox = 2 };

// An external input that can carry a set-top box's picture.
struct InputSource {
  uint16_t Kind = 0;   // the source kind 2, 4 or 256
  uint16_t Input = 0;  // its number in the table: 100, 101 or 102
  std::string Caption;
};
// The external inputs the machine has, in the order 2, 4, 256.
std::vector<InputSource> availableInputSources();

// Where a set-top box delivers its picture.
struct SetTopBoxSource {
  uint16_t Channel = 0; // tuner channel, 0 on an external input
  uint16_t Input = 0;   // 100-102, 0 on the tuner
  std::string Caption;  // the input's caption on an external input
};

// What the set-top-box list's text names: an input's caption, "Ch %d" of
// 2 to 6, or "Ch %d" of one of the extra channels. False when it names none.
bool resolveSetTopBox(std::string_view Text, const std::vector<InputSource> &Inputs,
                      const AppendChannels &Extra, SetTopBoxSource &Out);

// "Ch %d" as the set-top-box list shows a channel.
std::string setTopBoxChannelText(int Channel);

// The channel lines of region 1's table.
std::string usChannelLines(UsBroadcastKind Kind, const SetTopBoxSource &Box);

// Writes region 1's table and the "UsBroadcastType", "FixedChNum",
// "FixedChBand" that go with it. For a set-top box, StbText is the list's
// text; a text that names no channel or input writes nothing.
bool WriteUsChannelTable(UsBroadcastKind Kind, std::string_view StbText, const AppendChannels &Extra,
                         const std::vector<InputSource> &Inputs, const std::string &Path,
                         std::string_view Comment);

// ---- Region 81 -----------------------------------------------------------------

// The channel lines for the stations of one area.
std::string japanChannelLines(const StationList &List, std::string_view Prefecture, std::string_view Area);

// Writes region 81's table for the area. Fails, leaving the old table, when
// the station table was not read or has no station for the area.
bool WriteJapanChannelTable(const StationList &List, std::string_view Prefecture, std::string_view Area,
                            const std::string &Path, std::string_view Comment);

// ---- After a scan ----------------------------------------------------------------

// The colour field from the model's colour standard bits: 2 SECAM (or
// unknown), 0 NTSC, 1 PAL.
int colourFieldOf(int ModelColorStandard);

std::string scanChannelLines(int Colour, int Band, const FoundChannels &Channels);

// Stores the region, then the band, then writes the table of the found
// channels; each step that fails ends it there.
bool WriteScanChannelTable(int Region, int Band, const FoundChannels &Channels, const std::string &Path,
                           std::string_view Comment);

} // namespace areatables
