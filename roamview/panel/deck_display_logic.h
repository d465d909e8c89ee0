// What a deck display panel shows, without its window: the elapsed time
// and the length (changes of a second or less are not redrawn; 0xFFFFFFFF
// shows blanks), the recording-mode text, the sound mode, the channel
// caption that blinks five times after it changes, and which deck-switch
// command a click sends.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

namespace roamview::panel {

inline constexpr int DeckTv = 1, DeckPlayback = 2;
inline constexpr uint32_t NoTime = 0xFFFFFFFF;
inline constexpr unsigned SwitchToTvDeck = 33000, SwitchToPlaybackDeck = 33001;
inline constexpr unsigned BlinkTimerId = 1, BlinkPeriod = 400;

class DeckDisplayLogic {
public:
  explicit DeckDisplayLogic(int DeckKind) : DeckKind(DeckKind) {}

  // Each setter returns whether the panel must redraw its area.
  bool SetElapsed(uint32_t Ms) { return setTime(Elapsed, Ms); }
  bool SetLength(uint32_t Ms) { return setTime(Length, Ms); }
  bool SetSoundMode(uint16_t Mode);
  // 1 LP, 4 HQ, 2 or 3 SP, else empty.
  void SetRecordingMode(int Code);
  // A new caption shows at once; the return says whether the blink timer
  // must start.
  bool SetChannelText(const std::string &Text);
  // A tick of the blink timer; false when the timer must stop.
  bool blinkTick();
  void Reset();

  // The command a click sends while Current is the player's deck; 0 none.
  unsigned clickCommand(int Current) const;

  uint32_t elapsed() const { return Elapsed; }
  uint32_t length() const { return Length; }
  uint16_t soundMode() const { return SoundMode; }
  const std::string &recordingModeText() const { return RecordingMode; }
  const std::string &GetChannelText() const { return ShownChannel; }
  int blinkCounter() const { return Blink; }

private:
  static bool setTime(uint32_t &Shown, uint32_t Ms);

  int DeckKind;
  uint32_t Elapsed = 0, Length = 0;
  uint16_t SoundMode = 0;
  std::string RecordingMode;
  std::string Channel, ShownChannel;
  int Blink = 0;
};

// The elapsed text ("%02d:%02d:%02d") and the length text ("%03d:%02d:%02d")
// of a time; 0xFFFFFFFF gives the 24 blanks that cover a shown value.
std::string formatElapsed(uint32_t Ms);
std::string formatLength(uint32_t Ms);

} // namespace roamview::panel
