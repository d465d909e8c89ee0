// The resource script's grammar: top-level blocks, each closed by "end".
//
//   names [NAMESPACE]          NAME = NUMBER            (also the ids header)
//   strings                    ID "text" ["more"]; a line of only strings continues the one above
//   dialog ID X Y W H          caption, style, exstyle, font, menu, help,
//                              control KIND ID X Y W H TEXT [STYLE...] [help N]
//   menu ID                    popup "text" [FLAG...] ... end, item "text" ID [FLAG...], separator
//   accelerators ID            "C" ID [virtkey] [ctrl] [shift] [alt] [noinvert], or VK_NAME ID ...
//   icon ID "file.png"   cursor ID "file.png" X Y   bitmap ID "file.png"   (single lines)
//   toolbar ID W H "strip.png" button ID, separator
//   version                    file A.B.C.D, product A.B.C.D, translation LANGUAGE CODEPAGE,
//                              value "Key" "Text"
#include "tools/tavrc/script.h"

#include "platform/kernel/resource_types.h"
#include "platform/user/menu_types.h"
#include "tools/tavrc/lexer.h"
#include "tools/tavrc/symbols.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

namespace tavrc {

namespace {

// The classes of the control kinds, and the styles every control of the kind
// starts with (a style named "~NAME" on the line takes one away).
struct ControlKind {
  std::string_view Kind;
  std::string_view Class;
  uint32_t Style;
};

constexpr uint32_t ChildVisible = 0x40000000u | 0x10000000u; // WS_CHILD | WS_VISIBLE
constexpr uint32_t TabStop = 0x00010000u, Group = 0x00020000u, Border = 0x00800000u;
constexpr uint32_t VScroll = 0x00200000u;

// A line that names one of these kinds gets its class and starting style from here, matched by
// exact spelling. "button" and "static" add nothing to ChildVisible, which leaves the rest of the
// style to the words on the line.
const ControlKind Kinds[] = {
    {"pushbutton", "Button", ChildVisible | TabStop | 0x0},
    {"defpushbutton", "Button", ChildVisible | TabStop | 0x1},
    {"checkbox", "Button", ChildVisible | TabStop | 0x3},
    {"state3", "Button", ChildVisible | TabStop | 0x6},
    {"radiobutton", "Button", ChildVisible | 0x9},
    {"groupbox", "Button", ChildVisible | 0x7},
    {"button", "Button", ChildVisible},
    {"ltext", "Static", ChildVisible | Group | 0x0},
    {"ctext", "Static", ChildVisible | Group | 0x1},
    {"rtext", "Static", ChildVisible | Group | 0x2},
    {"icon", "Static", ChildVisible | 0x3},
    {"static", "Static", ChildVisible},
    {"edittext", "Edit", ChildVisible | TabStop | Border},
    {"listbox", "ListBox", ChildVisible | TabStop | Border | VScroll | 0x1},
    {"combobox", "ComboBox", ChildVisible | TabStop},
    {"scrollbar", "ScrollBar", ChildVisible},
};

struct MenuFlag {
  std::string_view Name;
  unsigned Value;
};
const MenuFlag MenuFlags[] = {
    {"grayed", MF_GRAYED},     {"disabled", MF_DISABLED}, {"checked", MF_CHECKED},
    {"radio", MFT_RADIOCHECK}, {"help", MF_HELP},         {"break", MF_MENUBREAK},
    {"barbreak", MF_MENUBARBREAK}, {"default", MF_DEFAULT},
};

// Pop-ups inside pop-ups: far deeper than any menu a person can use, and
// shallow enough that the recursive reading and writing of menus stays well
// within the stack.
constexpr int MaxMenuDepth = 32;

// Reads a decimal or 0x number with an optional minus: "0x1F" gives 31 and "-0x10" gives -16. The
// whole text must be used up, so "12a" and a bare "0x" are no numbers. Callers such as id() and
// style() also use the empty result to tell a name from a number.
std::optional<long long> number(std::string_view S) {
  bool Negative = !S.empty() && S.front() == '-';
  if (Negative)
    S.remove_prefix(1);
  int Base = 10;
  if (S.size() > 2 && S[0] == '0' && (S[1] == 'x' || S[1] == 'X'))
    S.remove_prefix(2), Base = 16;
  long long Value = 0;
  auto [End, Error] = std::from_chars(S.data(), S.data() + S.size(), Value, Base);
  if (S.empty() || Error != std::errc() || End != S.data() + S.size() || Value > 0xFFFFFFFFLL)
    return std::nullopt;
  return Negative ? -Value : Value;
}

// Names and namespace parts are copied into the generated header as C++ identifiers. The casts are
// needed because the character functions are undefined for the negative values a UTF-8 byte can
// have as a char.
bool isIdentifier(std::string_view S) {
  if (S.empty() || !(std::isalpha(static_cast<unsigned char>(S[0])) || S[0] == '_'))
    return false;
  return std::all_of(S.begin(), S.end(), [](char C) {
    return std::isalnum(static_cast<unsigned char>(C)) || C == '_';
  });
}

// Reads the script block by block from lines that are already cut into tokens. A block method
// starts with Current on the block's first line and consumes lines up to its "end", so run() finds
// the next block after it. Names have to be defined above their use, while the icons and menus a
// dialog refers to may come later, since References are checked last.
class Parser {
public:
  // The whole text is tokenized before any grammar is read, so a bad escape on the last line is
  // reported ahead of an unknown keyword on the first. Blank lines are kept and counted, which
  // keeps the numbers in messages true to the script. Read is held by reference and must outlive
  // the parser.
  Parser(std::string_view Text, const ReadFile &Read) : Read(Read) {
    int Number = 0;
    while (!Text.empty()) {
      size_t Newline = Text.find('\n');
      std::string_view L = Text.substr(0, Newline);
      ++Number;
      Lines.push_back({splitLine(L, Number), Number});
      Text.remove_prefix(Newline == std::string_view::npos ? Text.size() : Newline + 1);
    }
  }

  Script run() {
    while (next()) {
      const std::string Keyword = word(0, "a block keyword");
      if (Keyword == "names")
        names();
      else if (Keyword == "strings")
        strings();
      else if (Keyword == "dialog")
        dialog();
      else if (Keyword == "menu")
        menu();
      else if (Keyword == "accelerators")
        accelerators();
      else if (Keyword == "icon" || Keyword == "cursor" || Keyword == "bitmap")
        image(Keyword);
      else if (Keyword == "toolbar")
        toolbar();
      else if (Keyword == "version")
        version();
      else
        fail("unknown keyword \"" + Keyword + "\"");
    }
    checkReferences();
    // The result is moved out, so a Parser serves for one run.
    return std::move(Out);
  }

private:
  struct NumberedLine {
    Line L;
    int Number;
  };

  const ReadFile &Read;
  std::vector<NumberedLine> Lines;
  size_t Index = 0;
  // Points into Lines, which must not grow once the constructor is done. Null before the first
  // next() and after the last line.
  const NumberedLine *Current = nullptr;
  Script Out;
  // Filled by names() and looked up by id() as lines are read, which is why a name works only
  // below its definition.
  std::map<std::string, unsigned> Names;
  // The type is part of the key, so dialog 100 and menu 100 can stand side by side while a second
  // dialog 100 is refused.
  std::set<std::pair<int, unsigned>> Defined; // (type, id)
  // A use of a resource that may be defined further down; Line lets a late error point at the line
  // that used it.
  struct Reference {
    int Type;
    unsigned Id;
    int Line;
    std::string What;
  };
  std::vector<Reference> References;

  [[noreturn]] void fail(const std::string &Message) const {
    throw ScriptError(Current ? Current->Number : static_cast<int>(Lines.size()), Message);
  }

  // Moves to the next line with tokens; false at the end of the text.
  bool next() {
    while (Index < Lines.size()) {
      Current = &Lines[Index++];
      if (!Current->L.Tokens.empty())
        return true;
    }
    Current = nullptr;
    return false;
  }

  // Inside a block: the next line, or the block's "end" (false).
  bool nextInBlock(const char *Block, int Opened) {
    // Current is null at the end of the text, so the error names the line that opened the block
    // instead of going through fail().
    if (!next())
      throw ScriptError(Opened, std::string("block \"") + Block + "\" has no \"end\"");
    // Only a lone, unquoted end closes a block; a quoted "end" is ordinary text, as in a strings
    // block.
    return !(count() == 1 && !token(0).Quoted && token(0).Text == "end");
  }

  size_t count() const { return Current->L.Tokens.size(); }
  const Token &token(size_t I) const {
    if (I >= count())
      fail("missing value at the end of the line");
    return Current->L.Tokens[I];
  }
  std::string word(size_t I, const char *What) const {
    const Token &T = token(I);
    if (T.Quoted)
      fail(std::string("expected ") + What + ", found a string");
    return T.Text;
  }
  std::string quoted(size_t I, const char *What) const {
    const Token &T = token(I);
    if (!T.Quoted)
      fail(std::string("expected ") + What + " in quotes, found \"" + T.Text + "\"");
    return T.Text;
  }
  // The count must match exactly. Quoted strings count as one token whatever blanks they hold.
  void expectCount(size_t N) const {
    if (count() > N)
      fail("unexpected \"" + Current->L.Tokens[N].Text + "\" at the end of the line");
    if (count() < N)
      fail("missing value at the end of the line");
  }
  long long integer(size_t I, const char *What, long long Low, long long High) const {
    std::string W = word(I, What);
    std::optional<long long> V = number(W);
    if (!V)
      fail(std::string("expected ") + What + ", found \"" + W + "\"");
    if (*V < Low || *V > High)
      fail(std::string(What) + " " + W + " is outside " + std::to_string(Low) + ".." +
           std::to_string(High));
    return *V;
  }

  // A resource or command id: a number or a defined name, 1..65535.
  unsigned id(size_t I, bool ControlId = false) const {
    std::string W = word(I, "an id");
    // Numbers are tried first, then the script's own names, then the standard ones. The last two
    // cannot clash, since names() refuses a name that standardId() knows.
    if (std::optional<long long> V = number(W)) {
      // A control may be given as -1, stored as 0xFFFF, the one id that control() lets several
      // controls share.
      if (ControlId && *V == -1)
        return 0xFFFF;
      if (*V < 1 || *V > 65535)
        fail("id " + W + " is outside 1..65535");
      return static_cast<unsigned>(*V);
    }
    if (auto It = Names.find(W); It != Names.end())
      return It->second;
    if (std::optional<uint16_t> Standard = standardId(W))
      return *Standard;
    fail("unknown id \"" + W + "\"");
  }

  // Must run once for each resource: it both refuses a duplicate and records the pair that
  // checkReferences() looks for later.
  void define(int Type, unsigned Id, const char *What) {
    if (!Defined.insert({Type, Id}).second)
      fail(std::string("duplicate ") + What + " id " + std::to_string(Id));
  }

  // A style the symbol table does not know may still be given as a number, such as 0x10000.
  uint32_t style(const std::string &Name) const {
    std::optional<uint32_t> V = styleValue(Name);
    if (!V)
      V = number(Name);
    if (!V)
      fail("unknown style \"" + Name + "\"");
    return *V;
  }

  void names() {
    const int Opened = Current->Number;
    if (count() > 2)
      fail("\"names\" takes at most a namespace");
    if (count() == 2) {
      Out.Namespace = word(1, "a namespace");
      std::string_view Rest = Out.Namespace;
      while (!Rest.empty()) {
        size_t Sep = Rest.find("::");
        if (!isIdentifier(Rest.substr(0, Sep)))
          fail("bad namespace \"" + Out.Namespace + "\"");
        Rest.remove_prefix(Sep == std::string_view::npos ? Rest.size() : Sep + 2);
      }
    }
    while (nextInBlock("names", Opened)) {
      expectCount(3);
      std::string Name = word(0, "a name");
      if (!isIdentifier(Name))
        fail("bad name \"" + Name + "\"");
      if (word(1, "\"=\"") != "=")
        fail("expected \"=\" after the name");
      unsigned Value = static_cast<unsigned>(integer(2, "id", 1, 65535));
      // Only the name has to be new; two names may stand for the same value. The map refuses a
      // name defined earlier, in this block or another one.
      if (!Names.emplace(Name, Value).second || standardId(Name))
        fail("duplicate name \"" + Name + "\"");
      // The comment after "#" travels with the name, and emitHeader writes it behind the constant.
      Out.Names.push_back({Name, Value, Current->L.Comment});
    }
  }

  void strings() {
    const int Opened = Current->Number;
    expectCount(1);
    // Started tells whether this block already holds a string, so a line of only text cannot
    // extend one from an earlier block. HasText tells whether the latest string has got any text
    // yet; an empty "" counts, as the token is there.
    bool Started = false, HasText = false;
    const auto checkText = [&] {
      if (Started && !HasText)
        fail("missing text of string " + std::to_string(Out.Strings.back().Id));
    };
    while (nextInBlock("strings", Opened)) {
      if (token(0).Quoted) {
        if (!Started)
          fail("a continued string follows no string");
        // Pieces are joined with nothing between them: 7 "ab" followed by a line "c" "d" makes
        // string 7 "abcd".
        for (size_t I = 0; I < count(); ++I)
          Out.Strings.back().Text += quoted(I, "text");
        HasText = true;
        continue;
      }
      // An id may stand alone with its text on the next line, so a missing text shows only when
      // another id or the block's end arrives. The check needs the previous string at the back of
      // the list and so comes before the new one is added.
      checkText();
      StringDef S{id(0), {}};
      if (!Defined.insert({6, S.Id}).second)
        fail("duplicate string id " + std::to_string(S.Id));
      for (size_t I = 1; I < count(); ++I)
        S.Text += quoted(I, "text");
      Started = true;
      HasText = count() > 1;
      Out.Strings.push_back(std::move(S));
    }
    checkText();
  }

  // Reads four tokens starting at From. The limits keep the later sums of position and size small:
  // at most 32767 + 32767 = 65534, far inside an int.
  void rectangle(size_t From, int &X, int &Y, int &W, int &H) const {
    X = static_cast<int>(integer(From, "x", -32768, 32767));
    Y = static_cast<int>(integer(From + 1, "y", -32768, 32767));
    W = static_cast<int>(integer(From + 2, "width", 0, 32767));
    H = static_cast<int>(integer(From + 3, "height", 0, 32767));
  }

  void dialog() {
    const int Opened = Current->Number;
    expectCount(6);
    Dialog D;
    D.Id = id(1);
    D.Line = Current->Number;
    define(5, D.Id, "dialog");
    rectangle(2, D.X, D.Y, D.Width, D.Height);
    // Holds when the block has no style line. Such a line replaces the value as a whole rather
    // than adding to it.
    D.Style = 0x80000000u | 0x00C00000u | 0x00080000u | 0x80; // popup, caption, system menu, modal frame
    while (nextInBlock("dialog", Opened)) {
      const std::string Key = word(0, "a dialog keyword");
      if (Key == "caption") {
        expectCount(2);
        D.Caption = quoted(1, "the caption");
      } else if (Key == "style" || Key == "exstyle") {
        uint32_t Bits = 0;
        for (size_t I = 1; I < count(); ++I)
          Bits |= style(word(I, "a style"));
        if (Key == "style")
          D.Style = Bits;
        else
          D.ExStyle = Bits;
      } else if (Key == "font") {
        expectCount(2);
        D.FontSize = static_cast<unsigned>(integer(1, "font size", 1, 72));
      } else if (Key == "menu") {
        expectCount(2);
        D.Menu = id(1);
        // The menu may be defined below this dialog, so its existence is checked at the end of the
        // script.
        References.push_back({4, D.Menu, Current->Number, "menu"});
      } else if (Key == "help") {
        expectCount(2);
        D.HelpId = static_cast<unsigned>(integer(1, "help context", 0, 0xFFFFFFFFLL));
      } else if (Key == "control") {
        // The control is checked against the dialog read so far: its size, known from the block's
        // first line, and the controls above this one.
        D.Controls.push_back(control(D));
      } else {
        fail("unknown dialog keyword \"" + Key + "\"");
      }
    }
    Out.Dialogs.push_back(std::move(D));
  }

  Control control(const Dialog &D) {
    Control C;
    C.Line = Current->Number;
    const Token &Kind = token(1);
    uint32_t Style = ChildVisible;
    // A class name in quotes bypasses the table of kinds and starts with ChildVisible alone.
    if (Kind.Quoted) {
      if (Kind.Text.empty())
        fail("a control class cannot be empty");
      C.Class = Kind.Text;
    } else {
      auto It = std::find_if(std::begin(Kinds), std::end(Kinds),
                             [&](const ControlKind &K) { return K.Kind == Kind.Text; });
      if (It == std::end(Kinds))
        fail("unknown control kind \"" + Kind.Text + "\"");
      C.Class = It->Class;
      Style = It->Style;
    }
    C.Id = id(2, true);
    if (C.Id != 0xFFFF && std::any_of(D.Controls.begin(), D.Controls.end(),
                                      [&](const Control &O) { return O.Id == C.Id; }))
      fail("duplicate control id " + std::to_string(C.Id));
    rectangle(3, C.X, C.Y, C.Width, C.Height);
    // Touching the edge is allowed: in a dialog 200 wide, x 150 with width 50 fits and width 51
    // does not. rectangle() accepts negative positions for the dialog's sake, so they are refused
    // here.
    if (C.X < 0 || C.Y < 0 || C.X + C.Width > D.Width || C.Y + C.Height > D.Height)
      fail("control " + std::to_string(C.Id) + " lies outside its dialog");
    // The text: quoted, or the id of the icon an icon control shows.
    const Token &Text = token(7);
    if (Text.Quoted) {
      C.Text = Text.Text;
    } else {
      // An icon is named through the text as "#" and its number, so id 42 is stored as "#42" and
      // must turn up as an icon somewhere in the script.
      C.IconId = id(7);
      C.Text = "#" + std::to_string(C.IconId);
      References.push_back({3, C.IconId, C.Line, "icon"});
    }
    uint32_t Ex = 0;
    for (size_t I = 8; I < count(); ++I) {
      std::string W = word(I, "a style");
      if (W == "help") {
        // The increment steps onto the number after "help", so the loop does not read it as a
        // style.
        C.HelpId = static_cast<unsigned>(integer(++I, "help context", 0, 0xFFFFFFFFLL));
      } else if (W.size() > 1 && W[0] == '~') {
        // Words act from left to right on the starting style: a pushbutton starts at 0x50010000,
        // and ~0x10000 leaves 0x50000000. A later word can set the bit again.
        Style &= ~style(W.substr(1));
      } else if (W.rfind("WS_EX_", 0) == 0) {
        // The prefix decides which of the two style words gets the bits; other names and plain
        // numbers go to the ordinary style.
        Ex |= style(W);
      } else {
        Style |= style(W);
      }
    }
    C.Style = Style;
    C.ExStyle = Ex;
    return C;
  }

  // Reads items up to the "end" of the menu or pop-up whose line is Current, calling itself for a
  // pop-up inside. Depth is 0 for the menu itself, and Block only serves the message about a
  // missing "end".
  void menuItems(std::vector<MenuItem> &Items, const char *Block, int Depth = 0) {
    const int Opened = Current->Number;
    while (nextInBlock(Block, Opened)) {
      const std::string Key = word(0, "a menu keyword");
      MenuItem M;
      size_t FlagsFrom = 0;
      if (Key == "separator") {
        expectCount(1);
        M.Separator = true;
        M.Flags = MF_SEPARATOR;
      } else if (Key == "item") {
        M.Text = quoted(1, "the item's text");
        M.Id = id(2);
        FlagsFrom = 3;
      } else if (Key == "popup") {
        M.Text = quoted(1, "the popup's text");
        M.Flags = MF_POPUP;
        FlagsFrom = 2;
      } else {
        fail("unknown menu keyword \"" + Key + "\"");
      }
      // FlagsFrom stays 0 for a separator, which switches the loop off. A pop-up's flags have to
      // be read before its children, because reading those moves Current away from this line.
      for (size_t I = FlagsFrom; FlagsFrom && I < count(); ++I) {
        std::string W = word(I, "a menu flag");
        auto It = std::find_if(std::begin(MenuFlags), std::end(MenuFlags),
                               [&](const MenuFlag &F) { return F.Name == W; });
        if (It == std::end(MenuFlags))
          fail("unknown menu flag \"" + W + "\"");
        M.Flags |= It->Value;
      }
      if (Key == "popup") {
        // Checked before going down, so the 32nd level is still read and the 33rd is refused.
        if (Depth + 1 > MaxMenuDepth)
          fail("pop-ups nest deeper than " + std::to_string(MaxMenuDepth) + " levels");
        menuItems(M.Children, "popup", Depth + 1);
        // An empty pop-up would break the flat list flatten() writes: with no child to carry
        // MF_END, the entry after the pop-up would stand where its first child belongs.
        if (M.Children.empty())
          fail("popup \"" + M.Text + "\" has no items");
      }
      Items.push_back(std::move(M));
    }
  }

  void menu() {
    expectCount(2);
    Menu M;
    M.Id = id(1);
    define(4, M.Id, "menu");
    menuItems(M.Items, "menu");
    Out.Menus.push_back(std::move(M));
  }

  void accelerators() {
    const int Opened = Current->Number;
    expectCount(2);
    Accelerators A;
    A.Id = id(1);
    define(9, A.Id, "accelerator table");
    while (nextInBlock("accelerators", Opened)) {
      Accel E;
      const Token &Key = token(0);
      if (Key.Quoted) {
        if (Key.Text.size() != 1 || static_cast<unsigned char>(Key.Text[0]) < 0x20 ||
            static_cast<unsigned char>(Key.Text[0]) > 0x7E)
          fail("an accelerator key in quotes is one printable ASCII character");
        E.Key = static_cast<uint16_t>(Key.Text[0]);
      } else if (std::optional<uint16_t> Vk = virtualKey(Key.Text)) {
        E.Key = *Vk;
        // A key given by name is a virtual key already, so "virtkey" is needed only after a quoted
        // character.
        E.Virt |= FVIRTKEY;
      } else {
        fail("unknown key \"" + Key.Text + "\"");
      }
      // id() has limited the value to 65535, so the cast loses nothing.
      E.Command = static_cast<uint16_t>(id(1));
      for (size_t I = 2; I < count(); ++I) {
        std::string W = word(I, "an accelerator flag");
        if (W == "virtkey")
          E.Virt |= FVIRTKEY;
        else if (W == "ctrl")
          E.Virt |= FCONTROL;
        else if (W == "shift")
          E.Virt |= FSHIFT;
        else if (W == "alt")
          E.Virt |= FALT;
        else if (W == "noinvert")
          E.Virt |= FNOINVERT;
        else
          fail("unknown accelerator flag \"" + W + "\"");
      }
      // A character taken as a virtual key names a key, whose code is the
      // upper-case letter.
      if (Key.Quoted && (E.Virt & FVIRTKEY) && E.Key >= 'a' && E.Key <= 'z')
        E.Key = static_cast<uint16_t>(E.Key - 'a' + 'A');
      // Tested after the last flag because the flags may come in any order: "a" 5 ctrl virtkey
      // passes, "a" 5 ctrl does not.
      if (!(E.Virt & FVIRTKEY) && (E.Virt & (FCONTROL | FSHIFT | FALT)))
        fail("ctrl, shift and alt need a virtual key (add \"virtkey\")");
      A.Entries.push_back(E);
    }
    // The emitter writes the entries as a C++ array, which cannot be empty.
    if (A.Entries.empty())
      fail("an accelerator table needs at least one entry");
    Out.AcceleratorTables.push_back(std::move(A));
  }

  std::vector<uint8_t> png(size_t I) const {
    const std::string Path = quoted(I, "an image file");
    std::optional<std::vector<uint8_t>> Bytes = Read(Path);
    if (!Bytes)
      fail("cannot read \"" + Path + "\": no such file, not a file, or not readable");
    static const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 33 bytes are the 8 of the signature and the 25 of a whole IHDR chunk, which a PNG must have
    // first. This is what lets pngSide() read at offsets 16 and 20 without a check of its own.
    if (Bytes->size() < 33 || !std::equal(Signature, Signature + 8, Bytes->begin()) ||
        std::string_view(reinterpret_cast<const char *>(Bytes->data()) + 12, 4) != "IHDR")
      fail("\"" + Path + "\" is not a PNG image");
    return *Bytes;
  }

  // Width is at offset 16 and height at 20, both with the highest byte first: 00 00 01 00 is 256.
  // Png must have come through png().
  static unsigned pngSide(const std::vector<uint8_t> &Png, size_t At) {
    return (unsigned(Png[At]) << 24) | (unsigned(Png[At + 1]) << 16) | (unsigned(Png[At + 2]) << 8) |
           Png[At + 3];
  }

  void image(const std::string &Keyword) {
    Image I;
    I.Kind = Keyword == "icon" ? ImageKind::Icon
             : Keyword == "cursor" ? ImageKind::Cursor
                                   : ImageKind::Bitmap;
    expectCount(I.Kind == ImageKind::Cursor ? 5 : 3);
    I.Id = id(1);
    // The same type numbers as in emitSource: icon 3, cursor 1, bitmap 2.
    define(I.Kind == ImageKind::Icon ? 3 : I.Kind == ImageKind::Cursor ? 1 : 2, I.Id,
           Keyword.c_str());
    I.Png = png(2);
    if (I.Kind == ImageKind::Cursor) {
      I.HotX = static_cast<unsigned>(integer(3, "hot spot x", 0, 255));
      I.HotY = static_cast<unsigned>(integer(4, "hot spot y", 0, 255));
      // Hot spots count from zero, so a cursor 32 wide takes x from 0 to 31.
      if (I.HotX >= pngSide(I.Png, 16) || I.HotY >= pngSide(I.Png, 20))
        fail("the hot spot lies outside the cursor");
    }
    Out.Images.push_back(std::move(I));
  }

  void toolbar() {
    const int Opened = Current->Number;
    expectCount(5);
    Toolbar T;
    T.Id = id(1);
    define(241, T.Id, "toolbar");
    T.ButtonWidth = static_cast<unsigned>(integer(2, "button width", 1, 256));
    T.ButtonHeight = static_cast<unsigned>(integer(3, "button height", 1, 256));
    Image Strip;
    Strip.Kind = ImageKind::Bitmap;
    Strip.Id = T.Id;
    // The strip becomes a bitmap resource under the toolbar's own id, so a separate bitmap with
    // that id is a duplicate.
    define(2, T.Id, "bitmap");
    Strip.Png = png(4);
    size_t Buttons = 0;
    while (nextInBlock("toolbar", Opened)) {
      const std::string Key = word(0, "button or separator");
      if (Key == "separator") {
        expectCount(1);
        // A separator is kept as command id 0, which id() never returns for a button.
        T.Ids.push_back(0);
      } else if (Key == "button") {
        expectCount(2);
        T.Ids.push_back(id(1));
        ++Buttons;
      } else {
        fail("unknown toolbar keyword \"" + Key + "\"");
      }
    }
    // Separators have no picture, so only buttons count: three buttons of width 16 and a separator
    // need a strip at least 48 wide. The check waits for the end of the block, where the number of
    // buttons is known.
    if (pngSide(Strip.Png, 16) < Buttons * T.ButtonWidth || pngSide(Strip.Png, 20) < T.ButtonHeight)
      fail("the strip is smaller than the toolbar's buttons");
    Out.Images.push_back(std::move(Strip));
    Out.Toolbars.push_back(std::move(T));
  }

  void versionNumber(size_t I, uint16_t (&Parts)[4]) const {
    std::string W = word(I, "a version A.B.C.D");
    std::string_view Rest = W;
    for (int P = 0; P < 4; ++P) {
      size_t Dot = Rest.find('.');
      // The first three parts need a dot after them and the fourth must have none, so 1.2.3 fails
      // at the third part and 1.2.3.4.5 at the fourth.
      if ((P < 3) != (Dot != std::string_view::npos))
        fail("expected a version A.B.C.D, found \"" + W + "\"");
      std::optional<long long> V = number(Rest.substr(0, Dot));
      if (!V || *V < 0 || *V > 65535)
        fail("expected a version A.B.C.D, found \"" + W + "\"");
      Parts[P] = static_cast<uint16_t>(*V);
      Rest.remove_prefix(P < 3 ? Dot + 1 : Rest.size());
    }
  }

  void version() {
    const int Opened = Current->Number;
    expectCount(1);
    // A script holds one version block. This one is filled directly in Out, so Present is set
    // before its lines are read.
    if (Out.VersionBlock.Present)
      fail("duplicate version block");
    Version &V = Out.VersionBlock;
    V.Present = true;
    while (nextInBlock("version", Opened)) {
      const std::string Key = word(0, "a version keyword");
      if (Key == "file" || Key == "product") {
        expectCount(2);
        versionNumber(1, Key == "file" ? V.File : V.Product);
      } else if (Key == "translation") {
        expectCount(3);
        V.Language = static_cast<uint16_t>(integer(1, "the language", 0, 65535));
        V.CodePage = static_cast<uint16_t>(integer(2, "the code page", 0, 65535));
      } else if (Key == "value") {
        expectCount(3);
        std::string Name = quoted(1, "the value's name"), Text = quoted(2, "the value");
        if (Name.empty())
          fail("a version value needs a name");
        // Names are compared byte for byte, so names differing only in case both pass. The values
        // keep the order of the script.
        for (const auto &[Existing, Unused] : V.Values)
          if (Existing == Name)
            fail("duplicate version value \"" + Name + "\"");
        V.Values.emplace_back(std::move(Name), std::move(Text));
      } else {
        fail("unknown version keyword \"" + Key + "\"");
      }
    }
  }

  // Runs after the last block, when Defined is complete. Current is null by then, so the error
  // uses the line stored with the reference.
  void checkReferences() {
    for (const Reference &R : References)
      if (!Defined.count({R.Type, R.Id}))
        throw ScriptError(R.Line, "no " + R.What + " " + std::to_string(R.Id) + " in the script");
  }
};

} // namespace

// Text is needed only during construction, since tokens hold their own strings, and Read only
// until run() returns.
Script parseScript(std::string_view Text, const ReadFile &Read) {
  return Parser(Text, Read).run();
}

} // namespace tavrc
