/*
 * Builds the list of channels and video inputs from the channel database and answers lookups on
 * it. Load copies the database's records into memory, and Build turns them into entries with a
 * code, a number, a name, a caption and aliases, then adds the inputs the source reports. The
 * lookups scan these entries from the front and take the first match, so the order of the database
 * decides between equals. Load must therefore run before Build, and Build before any lookup.
 * ReadSetTopBox stands apart and reads only the registry.
 */
#include "schedwiz/channel_list.h"

#include "common/registry_key.h"

#include <cstdio>
#include <cstring>

namespace schedwiz {

namespace {

constexpr const char *SetTopBoxKey = "Software\\Corvane Corporation\\Tavisk\\QMXL";

// An open channel table, closed without writing.
class TableHandle {
public:
  ~TableHandle() {
    // The handle stays null until the table is opened; once open, it is closed on whichever path
    // leaves the scope.
    if (Handle)
      CHANDB_Close(Handle);
  }
  ChandbResult open() { return CHANDB_Open(&Handle); }
  ChandbHandle get() const { return Handle; }

private:
  ChandbHandle Handle = nullptr;
};

// A caption field of the table, which may lack its terminator.
std::string fieldText(const char *Field, size_t Size) { return std::string(Field, strnlen(Field, Size)); }

// Replaces the first %d and the first %s by hand: "%dch %s" with 4 and "Film" gives "4ch Film".
// Further or unknown codes stay as they are, %% becomes one percent sign, and a percent sign
// inside the caption is not read as a code.
std::string fillFormat(const std::string &Format, int Number, const std::string &Caption) {
  // The format holds one number and one text, in this order.
  std::string Out;
  bool NumberDone = false, TextDone = false;
  for (size_t At = 0; At < Format.size(); ++At) {
    if (Format[At] == '%' && At + 1 < Format.size()) {
      const char Code = Format[At + 1];
      if (Code == 'd' && !NumberDone) {
        Out += std::to_string(Number);
        NumberDone = true;
        ++At;
        continue;
      }
      if (Code == 's' && !TextDone) {
        Out += Caption;
        TextDone = true;
        ++At;
        continue;
      }
      if (Code == '%') {
        Out += '%';
        ++At;
        continue;
      }
    }
    Out += Format[At];
  }
  // The limit counts bytes, not characters.
  return Out.substr(0, 255);
}

} // namespace

// Only digits and letters are converted. Other text is copied byte by byte, including the
// full-width comma, so the conversion adds no separator to an alias list.
std::string asciiFromFullWidth(const std::string &Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (size_t At = 0; At < Text.size();) {
    // U+FF00 to U+FF5F are EF BC xx and EF BD xx in UTF-8.
    if (At + 2 < Text.size() && uint8_t(Text[At]) == 0xEF &&
        (uint8_t(Text[At + 1]) == 0xBC || uint8_t(Text[At + 1]) == 0xBD)) {
      // The low two bits of the second byte and the low six of the third give the offset: EF BD 81
      // is 0x40 + 0x01, thus U+FF41, the full-width small a.
      const unsigned Code = 0xFF00 + ((uint8_t(Text[At + 1]) & 0x03) << 6) + (uint8_t(Text[At + 2]) & 0x3F);
      if ((Code >= 0xFF10 && Code <= 0xFF19) || (Code >= 0xFF21 && Code <= 0xFF3A) ||
          (Code >= 0xFF41 && Code <= 0xFF5A)) {
        // The full-width forms lie in ASCII order with 0xFF00 matching 0x20, so U+FF41 becomes
        // 0x61, "a".
        Out += char(Code - 0xFF00 + 0x20);
        At += 3;
        continue;
      }
    }
    Out += Text[At++];
  }
  return Out;
}

// The result is never 0: it is either the failure to open or the code that ended the reading loop.
// OpenFailed tells the two apart.
ChandbResult CChannelList::Load() {
  Records.clear();
  OpenFailed = false;
  TableHandle Table;
  ChandbResult Result = Table.open();
  if (Result != 0) {
    OpenFailed = true;
    return Result;
  }
  ChandbChannel Record{};
  Record.Version = CHANDB_RECORD_VERSION;
  Result = CHANDB_GetFirstChannel(Table.get(), &Record);
  while (Result == 0) {
    Records.push_back(Record);
    // Each call gets a cleared record with its version set, so nothing of the previous channel
    // remains in it.
    Record = ChandbChannel{};
    Record.Version = CHANDB_RECORD_VERSION;
    Result = CHANDB_GetNextChannel(Table.get(), &Record);
  }
  return Result;
}

// Asks the database for the caption of a single input kind and uses Fixed if that call fails.
// Name, caption and aliases of an input are the same text.
void CChannelList::appendInput(ChandbSourceCaps &Caps, uint16_t Kind, int32_t Code, int32_t Number,
                               const std::string &Fixed) {
  ChandbSourceCaps Request{};
  Request.Version = CHANDB_RECORD_VERSION;
  Request.ColorStandard = Caps.ColorStandard;
  Request.SourceKinds = Kind;
  char Text[256] = "";
  std::string Caption = Fixed;
  if (CHANDB_GetSourceCaption(0, &Request, Text, sizeof Text) == 0)
    Caption = fieldText(Text, sizeof Text);
  Entries.push_back(ChannelEntry{Code, Number, Caption, Caption, Caption});
}

int CChannelList::Build(bool Japan, const ChannelFormats &Formats) {
  Entries.clear();
  DefaultCaption.clear();
  // Without channels no inputs are listed either. This also guarantees the first entry that the
  // default caption below may need.
  if (Records.empty())
    return 0;
  for (const ChandbChannel &R : Records) {
    const std::string Caption = fieldText(R.Caption, sizeof R.Caption);
    const std::string Second = fieldText(R.Caption2, sizeof R.Caption2);
    ChannelEntry E;
    uint16_t Id = 0;
    switch (R.Band) {
    case 0:
    case 1:
      // Code 0 marks a channel for which the database has no ID.
      E.Code = CHANDB_CHANDBtoKavo(R.Channel, R.Band, &Id) == 0 ? int32_t(Id) : 0;
      E.Number = R.Channel;
      E.Name = Caption;
      E.Caption = fillFormat(R.Band == 1 && Japan ? Formats.CableJapan : Formats.Terrestrial, R.Channel, Caption);
      // Aliases form a comma-separated list. Only band 0 takes the second caption for it, and only
      // when that is not empty.
      E.Aliases = R.Band == 0 && !Second.empty() ? Second : Caption;
      break;
    case 100:
    case 101:
    case 102:
      E.Code = R.Band == 100 ? RearInputCode : R.Band == 101 ? FrontInputCode : DigitalInputCode;
      // The same codes and negative numbers as for the inputs appended below, so a lookup by
      // number treats both alike.
      E.Number = R.Band == 100 ? -2 : R.Band == 101 ? -3 : -1;
      E.Name = E.Caption = E.Aliases = Caption;
      break;
    default:
      // Another band (region 1's further band) is listed like a cable
      // channel, with the database's ID when it has one.
      E.Code = CHANDB_CHANDBtoKavo(R.Channel, R.Band, &Id) == 0 ? int32_t(Id) : 0;
      E.Number = R.Channel;
      E.Name = E.Aliases = Caption;
      E.Caption = fillFormat(Formats.Terrestrial, R.Channel, Caption);
      break;
    }
    Entries.push_back(std::move(E));
  }

  ChandbSourceCaps Caps{};
  Caps.Version = CHANDB_RECORD_VERSION;
  // The channels are kept and the result is still 1, but DefaultCaption stays empty.
  if (CHANDB_GetSourceCaps(0, &Caps) != 0)
    return 1;
  const uint16_t Kinds = Caps.SourceKinds;
  if (Kinds & CHANDB_SOURCE_DIGITAL)
    appendInput(Caps, CHANDB_SOURCE_DIGITAL, DigitalInputCode, -1, "Lynqa");
  // The rear input is the default when the source has one; otherwise it is the first entry,
  // normally a channel. The default is fixed before the front input is added.
  if (Kinds & CHANDB_SOURCE_REAR) {
    appendInput(Caps, CHANDB_SOURCE_REAR, RearInputCode, -2,
                Japan ? "VIDEO1 INPUT（後面）" : "VIDEO1 INPUT（Rear）");
    DefaultCaption = Entries.back().Caption;
  } else {
    DefaultCaption = Entries.front().Caption;
  }
  if (Kinds & CHANDB_SOURCE_FRONT)
    appendInput(Caps, CHANDB_SOURCE_FRONT, FrontInputCode, -3,
                Japan ? "VIDEO2 INPUT（前面）" : "VIDEO2 INPUT（Front）");
  return 1;
}

// Compares whole items, with case and spaces: "ab,cd" contains "cd" but not "c".
bool CChannelList::AliasesContain(const std::string &Aliases, const std::string &Alias) {
  if (Aliases.empty())
    return false;
  size_t From = 0;
  while (true) {
    const size_t Comma = Aliases.find(',', From);
    const size_t End = Comma == std::string::npos ? Aliases.size() : Comma;
    if (Aliases.compare(From, End - From, Alias) == 0)
      return true;
    if (Comma == std::string::npos)
      return false;
    // After a trailing comma From equals the size; compare allows that and sees an empty last
    // item.
    From = Comma + 1;
  }
}

std::string CChannelList::NameOfCaption(const std::string &Caption) const {
  for (const ChannelEntry &E : Entries)
    if (E.Caption == Caption)
      return E.Name;
  return DefaultCaption;
}

// An unknown caption gives the front input's code, so the result alone does not show whether the
// caption was found.
int32_t CChannelList::CodeOfCaption(const std::string &Caption) const {
  for (const ChannelEntry &E : Entries)
    if (E.Caption == Caption)
      return E.Code;
  return FrontInputCode;
}

// Channels of different bands can share a number; the one listed first wins.
std::optional<std::string> CChannelList::CaptionOfNumber(int32_t Number) const {
  for (const ChannelEntry &E : Entries)
    if (E.Number == Number)
      return E.Caption;
  return std::nullopt;
}

std::optional<std::string> CChannelList::CaptionOfAlias(const std::string &Alias) const {
  for (const ChannelEntry &E : Entries)
    if (AliasesContain(E.Aliases, Alias))
      return E.Caption;
  return std::nullopt;
}

int32_t CChannelList::CodeOfAlias(const std::string &Alias) const {
  for (const ChannelEntry &E : Entries)
    if (AliasesContain(E.Aliases, Alias))
      return E.Code;
  return FrontInputCode;
}

// Both must match in the same entry, which separates channels that share an alias.
std::optional<std::string> CChannelList::CaptionOfAliasAndCode(const std::string &Alias, int32_t Code) const {
  for (const ChannelEntry &E : Entries)
    if (E.Code == Code && AliasesContain(E.Aliases, Alias))
      return E.Caption;
  return std::nullopt;
}

std::optional<std::string> CChannelList::CaptionOfAliasAndNumber(const std::string &Alias, int32_t Number) const {
  for (const ChannelEntry &E : Entries)
    if (E.Number == Number && AliasesContain(E.Aliases, Alias))
      return E.Caption;
  return std::nullopt;
}

// An exact match in any entry goes before a converted one and leaves Station as it is. In the
// second pass Station "AB1" matches the full-width alias "ＡＢ１" and is replaced by that entry's
// name. Only the aliases are converted, not Station.
bool CChannelList::MatchStation(std::string &Station, bool Japan) const {
  if (!Japan)
    return false;
  for (const ChannelEntry &E : Entries)
    if (AliasesContain(E.Aliases, Station))
      return true;
  for (const ChannelEntry &E : Entries) {
    if (AliasesContain(asciiFromFullWidth(E.Aliases), Station)) {
      Station = E.Name;
      return true;
    }
  }
  return false;
}

SetTopBoxSettings CChannelList::ReadSetTopBox() {
  SetTopBoxSettings S;
  CRegistryKey Key;
  if (Key.Open(HKEY_LOCAL_MACHINE, SetTopBoxKey) != ERROR_SUCCESS)
    return S;
  std::string Type;
  // The type is at most nine characters.
  if (Key.ReadString("UsBroadcastType", Type) != ERROR_SUCCESS || Type.size() > 9)
    return S;
  // Set only once the type was accepted; the returns above hand back the defaults.
  S.Read = true;
  S.BroadcastType = Type;
  DWORD Value = 0;
  // Both numbers are optional: a missing one keeps its default, and a present one is cut to 16
  // bits.
  if (Key.ReadDword("FixedChNum", Value) == ERROR_SUCCESS)
    S.FixedChannel = uint16_t(Value);
  Value = 0;
  if (Key.ReadDword("FixedChBand", Value) == ERROR_SUCCESS)
    S.FixedBand = uint16_t(Value);
  return S;
}

} // namespace schedwiz
