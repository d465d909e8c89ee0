/*
 * Turns the machine root's registry values, or a built-in layout when their key is absent, into
 * the flat MixerTree of lines and controls. Reading gives nested LineText records, which build
 * flattens in a fixed order: destinations, then sources, then controls, because a multiplexer
 * needs its sources' names. The result links lines and controls by index into the tree's own
 * vectors. mixerTree does all this on first use and keeps the result, so a process that has its
 * tree does not see later registry edits.
 */
#include "platform/mm/mixer_tree.h"

#include "platform/kernel/kernel.h"

#include <mutex>
#include <sstream>

namespace tavisk::mm {

namespace {

constexpr const char *TreeKey = "Software\\Tavisk Platform\\Sound Mixer";

struct LineText {
  std::string Name, ShortName;
  DWORD ComponentType;
  DWORD Channels;
  std::string Controls;
  // One level deep: readLines leaves it empty for a source, and build looks no further down.
  std::vector<LineText> Sources;
};

// The sound card as it comes: speakers with four playback sources, and the
// recording selector over the line input, the CD and the microphone.
std::vector<LineText> defaultLayout() {
  return {
      {"Speakers", "Speakers", MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, "Volume Mute",
       {{"Wave", "Wave", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 2, "Volume Mute", {}},
        {"Line In", "Line In", MIXERLINE_COMPONENTTYPE_SRC_LINE, 2, "Volume Mute", {}},
        {"CD Audio", "CD Audio", MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, 2, "Volume Mute", {}},
        {"Aux", "Aux", MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY, 2, "Volume Mute", {}}}},
      {"Recording Control", "Recording", MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, "Mux",
       {{"Line In", "Line In", MIXERLINE_COMPONENTTYPE_SRC_LINE, 2, "Volume", {}},
        {"CD Audio", "CD Audio", MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, 2, "Volume", {}},
        {"Microphone", "Mic", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1, "Volume", {}}}},
  };
}

std::string readString(HKEY Key, const char *Name) {
  char Text[256];
  DWORD Type = 0, Size = sizeof Text - 1;
  if (RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(Text), &Size) != ERROR_SUCCESS ||
      Type != REG_SZ)
    return {};
  // Size was passed one short of the buffer, so the terminator fits even after 255 bytes stored
  // without one. Longer text fails the query and reads as empty.
  Text[Size] = 0;
  return Text;
}

DWORD readDword(HKEY Key, const char *Name, DWORD Default) {
  DWORD Value = 0, Type = 0, Size = sizeof Value;
  if (RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size) != ERROR_SUCCESS ||
      Type != REG_DWORD)
    return Default;
  return Value;
}

// The numbered subkeys of Parent\Folder, in order, until one is missing.
std::vector<LineText> readLines(HKEY Parent, const char *Folder, bool Nested) {
  std::vector<LineText> Lines;
  for (int Index = 0;; ++Index) {
    HKEY Key = nullptr;
    std::string Path = std::string(Folder) + "\\" + std::to_string(Index);
    if (RegOpenKeyEx(Parent, Path.c_str(), 0, KEY_READ, &Key) != ERROR_SUCCESS)
      break;
    LineText Line;
    Line.Name = readString(Key, "Name");
    Line.ShortName = readString(Key, "Short Name");
    // Without a short name the long one is cut to fit, leaving room for the terminator.
    if (Line.ShortName.empty())
      Line.ShortName = Line.Name.substr(0, MIXER_SHORT_NAME_CHARS - 1);
    Line.ComponentType = readDword(Key, "Component Type", 0);
    // Just an exact 1 means mono. A missing value, 0 or 6 gives 2, so a volume takes one slot or
    // two.
    Line.Channels = readDword(Key, "Channels", 2) == 1 ? 1 : 2;
    Line.Controls = readString(Key, "Controls");
    if (Nested)
      Line.Sources = readLines(Key, "Sources", false);
    RegCloseKey(Key);
    Lines.push_back(std::move(Line));
  }
  return Lines;
}

void addControls(MixerTree &Tree, size_t LineIndex, const std::string &Kinds) {
  std::istringstream Words(Kinds);
  std::string Kind;
  // A multiplexer needs something to choose from.
  while (Words >> Kind) {
    ControlDef Control;
    // Stays valid through the pass, since Tree.Controls grows here and Tree.Lines does not.
    LineDef &Line = Tree.Lines[LineIndex];
    Control.LineId = Line.Id;
    if (Kind == "Volume") {
      Control.Type = MIXERCONTROL_CONTROLTYPE_VOLUME;
      Control.Name = Line.ShortName + " Volume";
      Control.Values = Line.Channels;
    } else if (Kind == "Mute") {
      Control.Type = MIXERCONTROL_CONTROLTYPE_MUTE;
      Control.Name = Line.ShortName + " Mute";
    } else if (Kind == "Mux" && !Line.IsSource && !Line.Sources.empty()) {
      Control.Type = MIXERCONTROL_CONTROLTYPE_MUX;
      Control.Name = Line.ShortName + " Source";
      // Items keep the order of Sources, so a stored index also finds the source line. They carry
      // the full name: "Microphone", not "Mic".
      for (size_t Source : Line.Sources)
        Control.Items.push_back(Tree.Lines[Source].Name);
    } else {
      // An unknown word, or a Mux on a source or on a line without sources, uses up neither an id
      // nor a slot.
      continue;
    }
    Control.Name = Control.Name.substr(0, MIXER_SHORT_NAME_CHARS - 1);
    size_t Slots = Control.Type == MIXERCONTROL_CONTROLTYPE_MUX ? 1 : Control.Values;
    // With 255 slots taken a stereo volume would need 257, so it and the rest of this line's
    // controls are dropped. A later line's mute would still fit.
    if (Tree.ValueSlots + Slots > MaxValueSlots)
      return;
    // The id is the index plus one, which controlById relies on to find a control without
    // searching.
    Control.Id = DWORD(Tree.Controls.size() + 1);
    Control.Slot = Tree.ValueSlots;
    // A multiplexer keeps one value: the index of its choice.
    Tree.ValueSlots += Slots;
    Line.Controls.push_back(Tree.Controls.size());
    Tree.Controls.push_back(std::move(Control));
  }
}

MixerTree build(std::string Device, const std::vector<LineText> &Layout) {
  MixerTree Tree;
  Tree.Device = Device.substr(0, MAXPNAMELEN - 1);
  Tree.Destinations = Layout.size();
  // Destinations go in first so that Tree.Lines[D] is destination D, as MixerTree::destination
  // expects.
  for (size_t D = 0; D < Layout.size(); ++D) {
    LineDef Line;
    Line.Id = lineIdOf(DWORD(D), 0, false);
    Line.Destination = DWORD(D);
    Line.Name = Layout[D].Name.substr(0, MIXER_LONG_NAME_CHARS - 1);
    Line.ShortName = Layout[D].ShortName.substr(0, MIXER_SHORT_NAME_CHARS - 1);
    Line.ComponentType = Layout[D].ComponentType;
    Line.Channels = Layout[D].Channels;
    Tree.Lines.push_back(Line);
  }
  for (size_t D = 0; D < Layout.size(); ++D) {
    for (size_t S = 0; S < Layout[D].Sources.size(); ++S) {
      const LineText &Text = Layout[D].Sources[S];
      LineDef Line;
      Line.Id = lineIdOf(DWORD(D), DWORD(S), true);
      Line.Destination = DWORD(D);
      Line.Source = DWORD(S);
      Line.IsSource = true;
      Line.Name = Text.Name.substr(0, MIXER_LONG_NAME_CHARS - 1);
      Line.ShortName = Text.ShortName.substr(0, MIXER_SHORT_NAME_CHARS - 1);
      Line.ComponentType = Text.ComponentType;
      Line.Channels = Text.Channels;
      // The index is taken before the push. In the built-in layout the speakers' sources get 2 to
      // 5 and the recording ones 6 to 8.
      Tree.Lines[D].Sources.push_back(Tree.Lines.size());
      Tree.Lines.push_back(Line);
    }
  }
  // Ids and slots follow this walk. In the built-in layout the speakers and their sources take ids
  // 1 to 10 and slots 0 to 14, so the recording selector is id 11 at slot 15.
  for (size_t D = 0; D < Layout.size(); ++D) {
    addControls(Tree, D, Layout[D].Controls);
    for (size_t S = 0; S < Layout[D].Sources.size(); ++S)
      addControls(Tree, Tree.Lines[D].Sources[S], Layout[D].Sources[S].Controls);
  }
  return Tree;
}

MixerTree readTree() {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, TreeKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return build("Tavisk Capture Audio", defaultLayout());
  std::string Device = readString(Key, "Device");
  // Once the key exists the built-in lines are not used: without a Destinations\0 the device has
  // no lines at all.
  std::vector<LineText> Layout = readLines(Key, "Destinations", true);
  RegCloseKey(Key);
  return build(Device.empty() ? "Tavisk Capture Audio" : Device, Layout);
}

} // namespace

const LineDef *MixerTree::lineById(DWORD Id) const {
  for (const LineDef &Line : Lines) {
    if (Line.Id == Id)
      return &Line;
  }
  return nullptr;
}

const ControlDef *MixerTree::controlById(DWORD Id) const {
  return Id >= 1 && Id <= Controls.size() ? &Controls[Id - 1] : nullptr;
}

const LineDef *MixerTree::source(DWORD Destination, DWORD Index) const {
  const LineDef *D = destination(Destination);
  return D && Index < D->Sources.size() ? &Lines[D->Sources[Index]] : nullptr;
}

const MixerTree &mixerTree() {
  static std::once_flag Once;
  static MixerTree Tree;
  // Threads that arrive during the first read wait here until Tree is filled.
  std::call_once(Once, [] { Tree = readTree(); });
  return Tree;
}

} // namespace tavisk::mm
