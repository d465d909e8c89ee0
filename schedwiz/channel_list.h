// CChannelList: everything a reservation can record from, the channels of
// the channel table and the external inputs of the hardware, with the
// lookups that turn a caption, an alias or a channel number into another.
#pragma once

#include "lookup/chandb/chandb.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace schedwiz {

struct ChannelEntry {
  int32_t Code = 0;   // the database channel ID, or 101-103 for an external input
  int32_t Number = 0; // the channel number, or -1 to -3 for an external input
  std::string Name, Caption, Aliases;
};

// Codes and numbers of the external inputs.
inline constexpr int32_t DigitalInputCode = 101, RearInputCode = 102, FrontInputCode = 103;

// The set-top box settings of region 1.
struct SetTopBoxSettings {
  bool Read = false;
  std::string BroadcastType; // "stb", "cable" or "antenna"
  uint16_t FixedChannel = 0, FixedBand = 0;
};

// Text formats the list fills: "%d %s" style formats 3116 and 3134, given
// by the caller so the list needs no resource library.
struct ChannelFormats {
  std::string Terrestrial = "%d %s"; // 3116
  std::string CableJapan = "C%d %s"; // 3134
};

class CChannelList {
public:
  // Reads the channel table; the last channel database result (the end of
  // the table's -5 after a whole read). Sets OpenFailed when the table
  // could not be opened at all.
  ChandbResult Load();
  // Builds the entries from the loaded records and the input capabilities:
  // 0 when nothing was loaded, 1 otherwise.
  int Build(bool Japan, const ChannelFormats &Formats = {});

  const std::vector<ChandbChannel> &records() const { return Records; }
  const std::vector<ChannelEntry> &entries() const { return Entries; }
  const std::string &defaultCaption() const { return DefaultCaption; }
  bool openFailed() const { return OpenFailed; }
  // For tests and callers that make the list by hand.
  void setRecords(std::vector<ChandbChannel> R) { Records = std::move(R); }

  std::string NameOfCaption(const std::string &Caption) const;
  int32_t CodeOfCaption(const std::string &Caption) const;
  std::optional<std::string> CaptionOfNumber(int32_t Number) const;
  std::optional<std::string> CaptionOfAlias(const std::string &Alias) const;
  int32_t CodeOfAlias(const std::string &Alias) const;
  std::optional<std::string> CaptionOfAliasAndCode(const std::string &Alias, int32_t Code) const;
  std::optional<std::string> CaptionOfAliasAndNumber(const std::string &Alias, int32_t Number) const;
  // Japan only: whether Station names an entry; when it does so only after
  // the entry's full-width letters and digits are read as ASCII, Station
  // becomes the entry's name.
  bool MatchStation(std::string &Station, bool Japan) const;

  static SetTopBoxSettings ReadSetTopBox();
  // Whether Alias is one item of the comma-separated list.
  static bool AliasesContain(const std::string &Aliases, const std::string &Alias);

private:
  void appendInput(ChandbSourceCaps &Caps, uint16_t Kind, int32_t Code, int32_t Number, const std::string &Fixed);

  std::vector<ChandbChannel> Records;
  std::vector<ChannelEntry> Entries;
  std::string DefaultCaption;
  bool OpenFailed = false;
};

// Full-width digits and Latin letters (U+FF10-FF19, U+FF21-FF3A,
// U+FF41-FF5A) read as their ASCII forms; everything else kept.
std::string asciiFromFullWidth(const std::string &Text);

} // namespace schedwiz
