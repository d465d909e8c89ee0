// The model of one resource script (NAME.tvrc) and the two steps around it:
// parseScript reads the text into a Script, the emitters write the C++ source
// and the ids header. Every fault in a script is a ScriptError naming its line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavrc {

struct ScriptError : std::runtime_error {
  ScriptError(int Line, const std::string &Message)
      : std::runtime_error(Message), Line(Line) {}
  int Line;
};

struct NameDef {
  std::string Name;
  unsigned Value = 0;
  std::string Comment;
};

struct StringDef {
  unsigned Id = 0;
  std::string Text;
};

struct Control {
  std::string Class;
  unsigned Id = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  uint32_t Style = 0, ExStyle = 0;
  std::string Text;
  unsigned IconId = 0; // the icon an icon control shows (its text is then "#id")
  unsigned HelpId = 0;
  int Line = 0;
};

struct Dialog {
  unsigned Id = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  std::string Caption;
  uint32_t Style = 0, ExStyle = 0;
  unsigned FontSize = 8;
  unsigned Menu = 0;
  unsigned HelpId = 0;
  std::vector<Control> Controls;
  int Line = 0;
};

struct MenuItem {
  std::string Text;
  unsigned Id = 0;
  unsigned Flags = 0; // MF_* without MF_END
  bool Separator = false;
  std::vector<MenuItem> Children; // a popup's items
};

struct Menu {
  unsigned Id = 0;
  std::vector<MenuItem> Items;
};

struct Accel {
  uint8_t Virt = 0;
  uint16_t Key = 0;
  uint16_t Command = 0;
};

struct Accelerators {
  unsigned Id = 0;
  std::vector<Accel> Entries;
};

enum class ImageKind { Icon, Cursor, Bitmap };

struct Image {
  ImageKind Kind = ImageKind::Icon;
  unsigned Id = 0;
  std::vector<uint8_t> Png;
  unsigned HotX = 0, HotY = 0;
};

struct Toolbar {
  unsigned Id = 0;
  unsigned ButtonWidth = 0, ButtonHeight = 0;
  std::vector<unsigned> Ids; // 0: separator
};

struct Version {
  bool Present = false;
  uint16_t File[4] = {};
  uint16_t Product[4] = {};
  // The translation, which names the string table: U.S. English, Unicode
  // unless the script says otherwise.
  uint16_t Language = 0x0409;
  uint16_t CodePage = 1200;
  std::vector<std::pair<std::string, std::string>> Values;
};

struct Script {
  std::string Namespace; // of the ids header; empty: the global one
  std::vector<NameDef> Names;
  std::vector<StringDef> Strings;
  std::vector<Dialog> Dialogs;
  std::vector<Menu> Menus;
  std::vector<Accelerators> AcceleratorTables;
  std::vector<Image> Images;
  std::vector<Toolbar> Toolbars;
  Version VersionBlock;
};

// Reads an image file a script names (relative to the script's folder);
// nullopt when it cannot be read.
using ReadFile = std::function<std::optional<std::vector<uint8_t>>(const std::string &)>;

// Throws ScriptError on the first fault.
Script parseScript(std::string_view Text, const ReadFile &Read);

// The C++ source of a script's resources. HeaderInclude, when not empty, is
// included so the source and the program share one set of ids.
std::string emitSource(const Script &S, const std::string &ScriptName,
                       const std::string &HeaderInclude);
std::string emitHeader(const Script &S, const std::string &ScriptName);

} // namespace tavrc
