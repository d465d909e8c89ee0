/*
 * Builds the channel table's text for the three kinds of region and swaps it in for the old file.
 * The functions that return lines only build text; each Write function picks the one for its
 * region, then hands the result to replaceChannelTable, which alone touches the file. State
 * outside the table is kept in step here too: region 1 stores its fixed channel in the registry,
 * and a scan stores region and band before its table is written. The set-top box path runs from
 * availableInputSources through resolveSetTopBox to a single line.
 */
#include "setup/common/channel_table_writer.h"

#include "setup/common/area_keys.h"
#include "setup/common/area_settings.h"
#include "setup/common/reg_values.h"
#include "setup/common/station_table.h"

#include "common/everyone_access.h"
#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/kernel.h"

#include <cstdio>
#include <vector>

namespace areatables {

namespace {

constexpr UINT StrChannelFileComment = 20005;
// Every right on a file (read, write, delete, change its access).
constexpr DWORD FileAllAccess = 0x1F01FF;

// Pads to three digits: 7 gives "CH007" and 125 gives "CH125".
std::string channelCaption(int Channel) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "CH%.3d", Channel);
  return Text;
}

// The caption goes in twice because the format has two caption fields. Values 0, 3, 0, 1, 7 with
// "CH007" give "0,3,0,1,7,CH007,CH007" and a line end. Head has room for five numbers of 11
// characters and their commas.
void appendLine(std::string &Out, int Button, int Type, int Colour, int Band, int Channel,
                std::string_view Caption) {
  char Head[80];
  std::snprintf(Head, sizeof Head, "%d,%d,%d,%d,%d,", Button, Type, Colour, Band, Channel);
  Out += Head;
  Out += Caption;
  Out += ',';
  Out += Caption;
  Out += "\r\n";
}

// Region 1 and 81 lines are of the fixed kind 3; lines from a scan of kind 0.
constexpr int FixedEntry = 3;
constexpr int ScannedEntry = 0;

} // namespace

std::string suiteChannelComment() {
  std::optional<std::string> Path = readRegString(SuiteKey, "RESOURCEPATH");
  if (!Path || Path->empty())
    return {};
  HMODULE Library = LoadLibrary(Path->c_str());
  if (!Library)
    return {};
  // LoadString cuts a longer text to fit the buffer and returns 0 when the string is missing. The
  // text is copied here, so the library can be freed before the result is built.
  char Text[1024] = "";
  int N = LoadString(Library, StrChannelFileComment, Text, sizeof Text);
  FreeLibrary(Library);
  return std::string(Text, N > 0 ? size_t(N) : 0);
}

// Comment must bring its own line end, since none is added between it and the first channel line.
bool replaceChannelTable(const std::string &Path, std::string_view Comment, std::string_view Lines) {
  std::string Text = "# version: 2\r\n";
  Text += Comment;
  Text += Lines;
  // The new file lies beside the old one, so the move is a rename within one volume.
  const std::string Temp = Path + ".new";
  // Every user's programs may rewrite the table.
  EveryoneAccess Access(FileAllAccess);
  HANDLE File = CreateFile(Temp.c_str(), GENERIC_WRITE, 0, Access.attributes(), CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return false;
  DWORD Written = 0;
  // A short write counts as failure, and the flush puts the contents on disk before the file may
  // take the table's name.
  bool Ok = WriteFile(File, Text.data(), DWORD(Text.size()), &Written, nullptr) && Written == Text.size() &&
            FlushFileBuffers(File);
  // The file was opened without sharing, so it must be closed before it can be moved.
  CloseHandle(File);
  if (Ok && MoveFileEx(Temp.c_str(), Path.c_str(), MOVEFILE_REPLACE_EXISTING))
    return true;
  // Reached after a failed write as well as a failed move, so no half-made file stays behind.
  DeleteFile(Temp.c_str());
  return false;
}

// ---- Region 1 ------------------------------------------------------------------

std::vector<InputSource> availableInputSources() {
  ChandbSourceCaps Caps{};
  Caps.Version = CHANDB_RECORD_VERSION;
  CHANDB_GetSourceCaps(0, &Caps); // on failure the mask stays empty
  struct Known {
    uint16_t Kind;
    uint16_t Input;
  };
  static constexpr Known Kinds[] = {{CHANDB_SOURCE_REAR, 100}, {CHANDB_SOURCE_FRONT, 101},
                                    {CHANDB_SOURCE_DIGITAL, 102}};
  std::vector<InputSource> Out;
  for (const Known &K : Kinds) {
    if (!(Caps.SourceKinds & K.Kind))
      continue;
    ChandbSourceCaps Source{};
    Source.Version = CHANDB_RECORD_VERSION;
    Source.SourceKinds = K.Kind;
    // Starts empty, so a source whose caption is not filled in is still listed; resolveSetTopBox
    // then passes over it.
    char Caption[256] = "";
    CHANDB_GetSourceCaption(0, &Source, Caption, sizeof Caption);
    Out.push_back({K.Kind, K.Input, Caption});
  }
  return Out;
}

std::string setTopBoxChannelText(int Channel) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "Ch %d", Channel);
  return Text;
}

// Captions are tried first, so an input captioned "Ch 3" wins over tuner channel 3. Out is set
// only on a match, and then just one of Channel and Input is nonzero.
bool resolveSetTopBox(std::string_view Text, const std::vector<InputSource> &Inputs,
                      const AppendChannels &Extra, SetTopBoxSource &Out) {
  for (const InputSource &I : Inputs) {
    if (!I.Caption.empty() && Text == I.Caption) {
      Out = {0, I.Input, I.Caption};
      return true;
    }
  }
  for (int Channel = 2; Channel <= 6; ++Channel) {
    if (Text == setTopBoxChannelText(Channel)) {
      Out = {uint16_t(Channel), 0, {}};
      return true;
    }
  }
  for (size_t I = 0; I < Extra.Count; ++I) {
    if (Text == setTopBoxChannelText(Extra.Channel[I])) {
      Out = {Extra.Channel[I], 0, {}};
      return true;
    }
  }
  return false;
}

// Button and colour are 0 on every line here. The band field is 0 for antenna and 1 for cable.
std::string usChannelLines(UsBroadcastKind Kind, const SetTopBoxSource &Box) {
  std::string Out;
  switch (Kind) {
  case UsBroadcastKind::Antenna:
    for (int Channel = 1; Channel <= 69; ++Channel)
      appendLine(Out, 0, FixedEntry, 0, 0, Channel, channelCaption(Channel));
    break;
  case UsBroadcastKind::Cable:
    for (int Channel = 1; Channel <= 125; ++Channel)
      appendLine(Out, 0, FixedEntry, 0, 1, Channel, channelCaption(Channel));
    break;
  case UsBroadcastKind::SetTopBox:
    // On an external input the band field carries the input's number and the channel is 0: input
    // 101 captioned "Video" gives "0,3,0,101,0,Video,Video".
    if (Box.Input != 0)
      appendLine(Out, 0, FixedEntry, 0, Box.Input, 0, Box.Caption);
    else
      appendLine(Out, 0, FixedEntry, 0, 0, Box.Channel, channelCaption(Box.Channel));
    break;
  }
  return Out;
}

bool WriteUsChannelTable(UsBroadcastKind Kind, std::string_view StbText, const AppendChannels &Extra,
                         const std::vector<InputSource> &Inputs, const std::string &Path,
                         std::string_view Comment) {
  SetTopBoxSource Box;
  switch (Kind) {
  case UsBroadcastKind::Antenna:
    // 69 and band 0 match the last antenna line of usChannelLines, as 125 and 1 do for cable;
    // change them together.
    WriteFixedChannel("antenna", 69, 0);
    return replaceChannelTable(Path, Comment, usChannelLines(Kind, Box));
  case UsBroadcastKind::Cable:
    WriteFixedChannel("cable", 125, 1);
    return replaceChannelTable(Path, Comment, usChannelLines(Kind, Box));
  case UsBroadcastKind::SetTopBox:
    // Resolved before anything is written, so an unknown text leaves both the table and the
    // registry alone.
    if (!resolveSetTopBox(StbText, Inputs, Extra, Box))
      return false;
    if (!replaceChannelTable(Path, Comment, usChannelLines(Kind, Box)))
      return false;
    // Stored only once the new table is in place, so a failed replacement keeps the old registry
    // values.
    WriteFixedChannel("stb", Box.Channel, Box.Input);
    return true;
  }
  return false;
}

// ---- Region 81 -----------------------------------------------------------------

std::string japanChannelLines(const StationList &List, std::string_view Prefecture, std::string_view Area) {
  // The buttons are already assigned here. With stations on channels 1, 3 and 13, the last takes
  // the lowest free button, and its line begins "2,3,0,0,13,".
  AreaStations Area81 = List.stationsOf(Prefecture, Area);
  if (Area81.Dropped > 0)
    std::fprintf(stderr, "areasetup: %zu stations of the area past the first %zu left out\n", Area81.Dropped,
                 MaxStations);
  std::string Out;
  for (const StationEntry &S : Area81.Stations) {
    char Head[40];
    std::snprintf(Head, sizeof Head, "%d,3,0,0,%d,", S.Button, S.Channel);
    Out += Head;
    Out += S.Name;
    Out += ',';
    Out += S.Name;
    // The extra text may hold commas itself, so it has to stay the last field; without it the line
    // ends after the second name.
    if (!S.Extra.empty()) {
      Out += ',';
      Out += S.Extra;
    }
    Out += "\r\n";
  }
  return Out;
}

bool WriteJapanChannelTable(const StationList &List, std::string_view Prefecture, std::string_view Area,
                            const std::string &Path, std::string_view Comment) {
  if (!List.loaded())
    return false;
  std::string Lines = japanChannelLines(List, Prefecture, Area);
  // A stale or foreign station table names no station here: an empty
  // channel table would leave the user with nothing to watch.
  if (Lines.empty())
    return false;
  return replaceChannelTable(Path, Comment, Lines);
}

// ---- After a scan ----------------------------------------------------------------

int colourFieldOf(int ModelColorStandard) {
  // This test comes first, so a model with bits of both groups, such as 0x1001, gives 2. Of the
  // rest, 0x1 gives 0, while 0x10 or no bits at all gives 1.
  if (ModelColorStandard < 0 || (ModelColorStandard & 0xFF000))
    return 2;
  if (ModelColorStandard & 0x7)
    return 0;
  return 1;
}

std::string scanChannelLines(int Colour, int Band, const FoundChannels &Channels) {
  std::string Out;
  for (const FoundChannel &C : Channels) {
    if (C.Channel == 0)
      continue;
    // The channel number doubles as the button: channel 21 with colour 1 and band 0 gives
    // "21,0,1,0,21,CH021,CH021".
    appendLine(Out, int(C.Channel), ScannedEntry, Colour, Band, int(C.Channel), channelCaption(int(C.Channel)));
  }
  return Out;
}

bool WriteScanChannelTable(int Region, int Band, const FoundChannels &Channels, const std::string &Path,
                           std::string_view Comment) {
  // Region and band are stored before the file is touched, and a later failure does not undo them.
  if (QualtabSetCountryCode(Region) < 0)
    return false;
  if (!WriteBand(uint16_t(Band)))
    return false;
  int Colour = colourFieldOf(QualtabGetColorStandardFromModel());
  return replaceChannelTable(Path, Comment, scanChannelLines(Colour, Band, Channels));
}

} // namespace areatables
