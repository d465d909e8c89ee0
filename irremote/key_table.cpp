// The rows of the remote's key table. Kept apart from the code that uses it.
#include "irremote/key_table.h"

#include <cstring>

namespace irremote {
namespace {

// WM_COMMAND (0x111) by value, so that the table's rows can be built without the Windows headers.
constexpr uint32_t WmCommand = 273;

// An action built from its defaults has kind None, so the empty braces are enough for a key that
// does nothing.
RemoteKeyAction none() { return {}; }
// Builds a menu-style command: the id goes into wParam and lParam stays 0. command(32854) thus
// becomes message 273 with wParam 32854.
RemoteKeyAction command(uint32_t Id) {
  RemoteKeyAction A;
  A.kind = RemoteActionKind::PostMessage;
  A.message = WmCommand;
  A.wParam = Id;
  return A;
}
// Ctrl is a flag and not a key code: keystroke(65, 1) means virtual key 65 with ctrl set. Alt and
// shift stay 0 for the keys of this table.
RemoteKeyAction keystroke(uint16_t VirtualKey, int32_t Ctrl = 0) {
  RemoteKeyAction A;
  A.kind = RemoteActionKind::Keystroke;
  A.ctrl = Ctrl;
  A.virtualKey = VirtualKey;
  return A;
}
// For kinds that need no further data, such as the volume actions; the other fields keep their
// zero defaults.
RemoteKeyAction kind(RemoteActionKind K) {
  RemoteKeyAction A;
  A.kind = K;
  return A;
}

// A DVD action that posts Remlink, filled in once the message id is known.
struct DvdCell {
  // Same is the default, so an empty cell means "no entry of its own". It has meaning in the
  // WinDvd column only, where makeTable replaces it by the Dvd cell.
  enum { Same, Remlink, Action } How = Same;
  // W and L are used for Remlink cells only and Fixed for Action cells only; resolve reads one or
  // the other according to How.
  uint32_t W = 0, L = 0;
  RemoteKeyAction Fixed;
};
// Stores the parameters without the message id, because the id comes from the running system and
// the rows are constant.
DvdCell remlink(uint32_t W, uint32_t L) { return {DvdCell::Remlink, W, L, {}}; }
DvdCell act(RemoteKeyAction A) { return {DvdCell::Action, 0, 0, A}; }
DvdCell same() { return {}; }

// The source form of a table row. It holds both DVD variants side by side, and makeTable reduces
// them to the single dvdAction of a RemoteKeyEntry.
struct Row {
  const char *Label;
  const char *Caption;
  uint16_t KeyCode;
  RemoteKeyAction Viewer;
  DvdCell Dvd;
  DvdCell WinDvd; // Same: as Dvd
};

constexpr RemoteActionKind Start = RemoteActionKind::StartOrExit;

// The rows are built on the first call and then shared, so references into them stay valid. The
// array must hold exactly RemoteKeyCount rows: one too many does not compile, while a missing one
// would leave a null Label that copyText would then read. Each key code appears once, and no Dvd
// cell may be same(), since there is nothing further to fall back to.
const Row *rows() {
  static const Row Rows[RemoteKeyCount] = {
      {"A-1", "消音", 20, command(32854), act(kind(RemoteActionKind::MuteToggle)), same()},
      {"D-1", "スタンバイ", 44, none(), act(none()), same()},
      {"A-2", "1", 0, command(34000), remlink(1, 1), act(keystroke(49))},
      {"B-2", "2", 1, command(34001), remlink(2, 2), act(keystroke(50))},
      {"C-2", "3", 2, command(34002), remlink(3, 3), act(keystroke(51))},
      {"D-2", "Vidmora", 35, kind(Start), act(none()), same()},
      {"A-3", "4", 3, command(34003), remlink(4, 4), act(keystroke(52))},
      {"B-3", "5", 4, command(34004), remlink(5, 5), act(keystroke(53))},
      {"C-3", "6", 5, command(34005), remlink(6, 6), act(keystroke(54))},
      {"D-3", "DVD", 58, none(), act(kind(Start)), same()},
      {"A-4", "7", 6, command(34006), remlink(7, 7), act(keystroke(55))},
      {"B-4", "8", 7, command(34007), remlink(8, 8), act(keystroke(56))},
      {"C-4", "9", 8, command(34008), remlink(9, 9), act(keystroke(57))},
      {"A-5", "10", 9, command(34009), act(none()), act(keystroke(48))},
      {"B-5", "11", 10, command(34010), act(none()), same()},
      {"C-5", "12", 11, command(34011), act(none()), same()},
      {"A-7", "音声切換", 43, command(32853), remlink(44, 44), act(keystroke(65, 1))},
      {"B-7", "入力切換", 36, command(32841), act(none()), same()},
      {"C-6", "音量＋", 18, command(32827), act(kind(RemoteActionKind::VolumeUp)), same()},
      {"C-7", "音量－", 19, command(32828), act(kind(RemoteActionKind::VolumeDown)), same()},
      {"D-6", "チャンネル＋", 16, command(32775), act(none()), same()},
      {"D-7", "チャンネル－", 17, command(32776), act(none()), same()},
      {"A-8", "DVDアングル", 57, none(), remlink(45, 45), act(keystroke(71))},
      {"B-8", "DVD字幕", 41, none(), remlink(46, 46), act(keystroke(76, 1))},
      {"C-8", "画面サイズ", 37, command(32813), remlink(14, 0x1100000E), act(keystroke(90))},
      {"D-8", "画面表示", 38, command(32844), remlink(16, 0x11000010), act(keystroke(81))},
      {"A-9", "録画モード", 40, command(32855), act(none()), same()},
      {"B-9", "録画", 29, command(32817), act(none()), same()},
      {"C-9", "録画停止", 30, command(32842), act(none()), same()},
      {"D-9", "デッキ選択", 39, command(32845), act(none()), same()},
      {"A-10", "巻戻し", 27, command(32825), remlink(28, 28), act(keystroke(82))},
      {"B-10", "早送り", 28, command(32824), remlink(29, 29), act(keystroke(70))},
      {"C-10", "DVD前", 31, none(), remlink(25, 25), act(keystroke(33))},
      {"D-10", "DVD次", 32, none(), remlink(26, 26), act(keystroke(34))},
      {"A-11", "再生停止", 24, command(32815), remlink(31, 31), act(keystroke(35))},
      {"B-11", "再生", 26, command(32814), remlink(27, 27), act(keystroke(80, 1))},
      {"D-11", "一時停止", 25, command(32816), remlink(32, 32), act(keystroke(32))},
      {"A-12", "DVDタイトル", 56, none(), remlink(33, 33), act(keystroke(84, 1))},
      {"D-12", "ビデオカプセル選択", 54, command(32856), remlink(34, 34), act(keystroke(77, 1))},
      {"B-12", "↑", 48, command(32859), remlink(35, 35), act(keystroke(38))},
      {"B-14", "↓", 49, command(32860), remlink(36, 36), act(keystroke(40))},
      {"D-13", "→", 51, command(32858), remlink(38, 38), act(keystroke(39))},
      {"A-13", "←", 50, command(32857), remlink(37, 37), act(keystroke(37))},
      {"B-13", "決定", 52, command(32861), remlink(12, 12), act(keystroke(13))},
      {"A-14", "キャンセル", 53, keystroke(27), act(keystroke(27)), same()},
      {"D-14", "DVDリターン", 55, none(), remlink(15, 15), act(keystroke(13, 1))},
      {"UA-5", "10", 61, command(32901), act(none()), same()},
      {"UB-5", "11", 62, command(32900), act(none()), same()},
      {"UC-5", "12", 63, command(32899), act(none()), same()},
      {"DQV-FP-S4", "フロントパネルQTX+", 112, command(32910), act(none()), same()},
      {"DQV-FP-S3", "フロントパネルQTX-", 113, command(32911), act(none()), same()},
      {"DQV-FP-S2", "フロントパネルPLAY/PAUSE", 114, command(32912), act(none()), same()},
      {"QuillG1-A-6", "TV", 115, command(32913), act(none()), same()},
      {"QuillG1-B-8", "VIDEO再生", 116, command(32914), act(none()), same()},
  };
  return Rows;
}

// Turns a cell into a finished action. Everything other than Action is posted as Remlink, so the
// caller must have replaced a Same cell beforehand. With remlink(14, 0x1100000E) the result posts
// the registered id with wParam 14 and lParam 0x1100000E.
RemoteKeyAction resolve(const DvdCell &Cell, uint32_t Remlink) {
  if (Cell.How == DvdCell::Action)
    return Cell.Fixed;
  RemoteKeyAction A;
  A.kind = RemoteActionKind::PostMessage;
  A.message = Remlink;
  A.wParam = Cell.W;
  A.lParam = Cell.L;
  return A;
}

void copyText(char (&To)[32], const char *From) {
  // strncpy adds no terminator when the text fills its limit, so the buffer is cleared first and
  // the last byte left out of the copy. At most 31 bytes are kept; the caption with PLAY/PAUSE
  // takes exactly 31 in UTF-8.
  std::memset(To, 0, sizeof To);
  std::strncpy(To, From, sizeof To - 1);
}

// Both variants go through the same rows in the same order, so a row index found in one table
// names the same key in the other.
RemoteKeyTable makeTable(uint32_t Remlink, bool WinDvd) {
  RemoteKeyTable Table{};
  for (int I = 0; I < RemoteKeyCount; ++I) {
    const Row &R = rows()[I];
    RemoteKeyEntry &E = Table[I];
    copyText(E.label, R.Label);
    copyText(E.caption, R.Caption);
    E.category = RemoteCategory;
    E.keyCode = R.KeyCode;
    E.viewerAction = R.Viewer;
    // A WinDvd cell wins only if that variant is asked for and the cell is not Same. Key code 0
    // gives Remlink 1, 1 by default and keystroke 49 for WinDVD; key code 20 gives MuteToggle in
    // both.
    const DvdCell &Dvd = WinDvd && R.WinDvd.How != DvdCell::Same ? R.WinDvd : R.Dvd;
    E.dvdAction = resolve(Dvd, Remlink);
  }
  return Table;
}

} // namespace

RemoteKeyTable makeRemoteKeyTable(uint32_t Remlink) { return makeTable(Remlink, false); }
// The message id is still passed on, for a row that pairs remlink() with same().
RemoteKeyTable makeWinDvdKeyTable(uint32_t Remlink) { return makeTable(Remlink, true); }

// A linear search that returns a row index and not the key code: key code 0 is a real key and is
// found in row 2. The table must have been filled first, since in a zeroed one code 0 would match
// row 0.
std::optional<int> findKeyRow(const RemoteKeyTable &Table, uint16_t KeyCode) {
  for (int I = 0; I < RemoteKeyCount; ++I)
    if (Table[I].keyCode == KeyCode)
      return I;
  return std::nullopt;
}

} // namespace irremote
