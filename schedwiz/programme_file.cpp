/*
 * Brings a programme information file from disk into the wizard's state. The bytes are read up to
 * a limit, turned into UTF-8 where the setting calls for it and handed to the parser; only a valid
 * result is copied into the state, so a failed import leaves the earlier values alone. The station
 * name is then exchanged for a channel-list caption, which needs the name and number just copied.
 * Failures travel back as a result code with a message number, from which the text to show is
 * built separately.
 */
#include "schedwiz/programme_file.h"

#include "schedwiz/wizard_text.h"

#include <cerrno>
#include <iconv.h>

namespace schedwiz {

namespace {

constexpr UINT MessageCannotOpen = 3157, MessageUnreadable = 3158, MessageBadTime = 3159, MessageBadLength = 3160,
               MessageNotInfo = 3161, MessageReportsError = 3163, MessagePrefix = 3196;

// Looks at the shape only: each lead byte must be followed by its number of continuation bytes.
// Plain ASCII therefore passes, and such a text is never sent through the Shift-JIS conversion.
bool isValidUtf8(const std::string &S) {
  for (size_t I = 0; I < S.size();) {
    const unsigned char C = static_cast<unsigned char>(S[I]);
    size_t Extra = 0;
    if (C >= 0x80) {
      if ((C & 0xE0) == 0xC0)
        Extra = 1;
      else if ((C & 0xF0) == 0xE0)
        Extra = 2;
      else if ((C & 0xF8) == 0xF0)
        Extra = 3;
      else
        return false;
    }
    // Keeps the loop below inside the string: a three-byte lead with only one byte after it fails
    // here, before the missing byte is read.
    if (I + Extra >= S.size() && Extra > 0)
      return false;
    for (size_t K = 1; K <= Extra; ++K)
      if ((static_cast<unsigned char>(S[I + K]) & 0xC0) != 0x80)
        return false;
    I += Extra + 1;
  }
  return true;
}

// Owns one conversion descriptor and closes it on every way out of fromShiftJis. Copying is
// deleted because two owners would close the same descriptor twice.
class Iconv {
public:
  Iconv(const char *To, const char *From) : Cd(iconv_open(To, From)) {}
  ~Iconv() {
    if (ok())
      iconv_close(Cd);
  }
  Iconv(const Iconv &) = delete;
  Iconv &operator=(const Iconv &) = delete;
  bool ok() const { return Cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return Cd; }

private:
  iconv_t Cd;
};

std::string fromShiftJis(const std::string &Bytes) {
  Iconv Cd("UTF-8", "CP932");
  // Without a converter the bytes go on unchanged rather than failing the import.
  if (!Cd.ok())
    return Bytes;
  std::string Out;
  char *In = const_cast<char *>(Bytes.data());
  size_t InLeft = Bytes.size();
  char Buffer[1024];
  while (InLeft > 0) {
    char *O = Buffer;
    size_t OutLeft = sizeof Buffer;
    // iconv itself moves In and lowers InLeft, so each round resumes where the last stopped. What
    // it wrote before an error is kept, and a full buffer only means another round.
    const size_t R = iconv(Cd.get(), &In, &InLeft, &O, &OutLeft);
    Out.append(Buffer, size_t(O - Buffer));
    if (R != size_t(-1))
      continue;
    if (errno == E2BIG)
      continue;
    if (errno == EINVAL) // a double-byte character cut by the size limit
      break;
    // A byte that is no character: one '?' for it, then go on.
    Out += '?';
    ++In;
    --InLeft;
    // Puts the converter back into its initial state, so that the skipped byte has no effect on
    // the characters after it.
    iconv(Cd.get(), nullptr, nullptr, nullptr, nullptr);
  }
  return Out;
}

UINT messageOf(int Result) {
  switch (Result) {
  case ProgrammeNotInfo: return MessageNotInfo;
  case ProgrammeBadTime: return MessageBadTime;
  case ProgrammeBadLength: return MessageBadLength;
  case ProgrammeReportsError: return MessageReportsError;
  default: return MessageUnreadable;
  }
}

} // namespace

bool ReadProgrammeFile(const std::string &Given, std::string &Text, size_t Limit) {
  std::string Path = Given;
  // The extension is added only when the path as given does not exist, so a file without one is
  // still found under its own name.
  if (GetFileAttributes(Path.c_str()) == INVALID_FILE_ATTRIBUTES)
    Path += ".tvpi";
  HANDLE File = CreateFile(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return false;
  std::string Bytes(Limit, '\0');
  DWORD Read = 0, Total = 0;
  // Read until the limit or the end: a short read is not the end of a file.
  while (Total < Limit && ReadFile(File, Bytes.data() + Total, DWORD(Limit - Total), &Read, nullptr) && Read > 0)
    Total += Read;
  CloseHandle(File);
  Bytes.resize(Total);
  const size_t Zero = Bytes.find('\0');
  if (Zero != std::string::npos)
    Bytes.resize(Zero);
  Text = std::move(Bytes);
  return true;
}

std::string ProgrammeTextAsUtf8(const std::string &Bytes, bool Japan) {
  if (!Japan || isValidUtf8(Bytes))
    return Bytes;
  return fromShiftJis(Bytes);
}

void MapStationToChannel(WizardState &State, const CChannelList &Channels) {
  if (State.isJapan)
    Channels.MatchStation(State.channelName, true);
  std::optional<std::string> Caption;
  // A non-zero number narrows the search, together with the name unless the station was blank,
  // which the parser allows as long as the key is there. Version 1 files arrive with number 0 and
  // so go by name alone. When no caption is found, the station's own name stays.
  if (State.fileChannelNumber != 0)
    Caption = State.channelName.empty()
                  ? Channels.CaptionOfNumber(State.fileChannelNumber)
                  : Channels.CaptionOfAliasAndNumber(State.channelName, State.fileChannelNumber);
  else
    Caption = Channels.CaptionOfAlias(State.channelName);
  if (Caption)
    State.channelName = *Caption;
}

ImportOutcome ImportProgrammeFile(const std::string &Path, WizardState &State, const CChannelList &Channels) {
  std::string Bytes;
  // Result 1 lies outside the parser's codes, so a caller can tell a file that would not open from
  // one that was refused.
  if (!ReadProgrammeFile(Path, Bytes))
    return ImportOutcome{false, 1, MessageCannotOpen};
  ProgrammeInfo Info;
  const int Result = ParseProgrammeText(ProgrammeTextAsUtf8(Bytes, State.isJapan), State.isJapan, localNow(), Info);
  if (Result != ProgrammeValid)
    return ImportOutcome{false, Result, messageOf(Result)};
  State.start = Info.Start;
  State.end = Info.End;
  State.lengthSeconds = Info.LengthSeconds;
  State.memo = Info.Memo;
  State.channelName = Info.Station;
  State.title = Info.Title;
  State.fileVersion = Info.Version;
  State.broadcastType = Info.BroadcastType;
  State.fileChannelNumber = Info.ChannelNumber;
  MapStationToChannel(State, Channels);
  return ImportOutcome{true, 0, 0};
}

std::string ImportMessageText(UINT Message) {
  return formatText(wizText(MessagePrefix), {int64_t(Message)}) + wizText(Message);
}

} // namespace schedwiz
