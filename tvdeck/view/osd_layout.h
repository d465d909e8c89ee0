// What the on-screen display shows and where, as plain arithmetic: the
// notice each request kind makes, the audio mode's text, the typed channel's
// line, the text notice's place and the volume notice's bars. The window
// (COsdWnd) measures its texts with its font and hands the sizes in, so the
// layout is tested without a screen.
#pragma once

#include <array>
#include <string>

namespace tvdeck::osd {

// What the window shows (its m_nKind).
enum Shown : int { ShowsNothing = 0, ShowsVolume = 1, ShowsAudio = 2, ShowsDeck = 3, ShowsCaption = 5, ShowsMessage = 6 };

// The request kinds of PutOsd.
enum Request : int {
  RequestVolume = 1,
  RequestDeck = 2,
  RequestAudio = 3,
  RequestNoTape = 4,
  RequestCaption = 5,
  RequestChannel = 6,
  RequestRecStart = 7,
  RequestRecStop = 8,
};

// The texts of the notices (resource strings of tvdeckres).
inline constexpr unsigned IdsVolumeLabel = 63000, IdsMuted = 63001, IdsDeckTv = 63002, IdsDeckPlayback = 63003,
                          IdsNoTape = 62086, IdsRecStart = 63512, IdsRecStop = 63515, IdsRecSecondLine = 63524;

// The notice a request shows: what, at the corner or centred, and the
// resource ids of its two lines (0: none, or a text the window fills in).
struct Notice {
  int What = ShowsNothing;
  bool Corner = true;
  unsigned Line1 = 0, Line2 = 0;
};
// The notice of a request kind on the current deck; the audio, caption and
// channel notices carry their text apart (audioTextId, channelText).
// Kinds outside 1 to 8 show nothing.
Notice noticeFor(int Kind, bool PlaybackDeck);
// Whether a request of that kind shows anything: a model that shows TV while
// it records needs no record start or stop notice.
bool requestShows(int Kind, bool CanPreviewWhenRecording);
// The timer a shown notice runs, in ms: 3 s, the typed channel the model's
// three-digit time.
int noticeTimeoutMs(int Kind, int ThreeDigitMs);

// The audio mode's text id, 0 for a mode that has none (an empty line).
unsigned audioTextId(bool OtherRegion, int Mode);

// The typed channel: one digit right-aligned in three places, two digits
// right-aligned, three as they are; any other count an empty line.
std::string channelText(const std::array<int, 3> &Digits, int Count);

struct Box {
  int X = 0, Y = 0, Width = 0, Height = 0;
  bool operator==(const Box &) const = default;
};
struct Extent {
  int Width = 0, Height = 0;
};

// Where a text notice of that size goes in the reference window's client
// area: at the corner (40, 40) full screen, else (20, 20); centred, half its
// height above the middle.
Box textBox(bool Corner, bool FullScreen, Extent Text, Extent Reference);

enum class Display { FullScreen, Small, Normal };

inline constexpr int VolumeMarks = 20;
// Volume 0 to 32767 in marks: one full bar per 1638.
int volumeLevel(int Volume);

struct VolumeLayout {
  Box Window;                          // in the owner's client area
  int LabelX = 0, MuteX = 0;           // in the window
  std::array<Box, VolumeMarks> Marks;  // in the window
  int Level = 0;                       // marks drawn as full bars
};
// The volume notice: the label, 20 marks and the mute text side by side,
// the window centred across the owner; Raise lifts it (the view's lower
// panel).
VolumeLayout volumeLayout(Display Where, int Volume, Extent Label, Extent Mute, Extent Reference, Extent Owner,
                          int Raise);

} // namespace tvdeck::osd
