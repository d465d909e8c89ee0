// CDeckInfo: the fields and behaviour of a deck's information strip below
// the video (deck A: live TV and this viewer's recording; deck B: playback).
// A deck button, the tape's title, the channel, the recording quality, an
// audio-mode icon and two times; three of the fields blink when they change;
// a click makes the deck active and dragging deck A's strip onto deck B's
// while a recording is under way starts chasing playback of it. The strip
// windows (normal and full screen) hold one each and draw its fields.
#pragma once

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

#include <cstdint>
#include <string>

namespace tvdeck {

namespace deckinfo {
inline constexpr DWORD NoTime = 0xFFFFFFFF;
inline constexpr UINT TimerQuality = 1000, TimerTitle = 1001, TimerLowerTime = 1002;
inline constexpr UINT BlinkPeriodMs = 200;
inline constexpr UINT CmdDeckA = 33000, CmdDeckB = 33001, CmdPlaySlip = 32851;
inline constexpr UINT ChaseDelayMs = 600;
inline constexpr UINT DragCursor = 195;
inline constexpr int Width = 306, Height = 33;
// Field rectangles inside the 306 x 33 strip.
inline constexpr RECT TitleArea{50, 4, 200, 16}, UpperTimeArea{210, 4, 300, 16}, LowerTimeArea{210, 17, 300, 29},
    ChannelArea{68, 17, 148, 29}, QualityArea{155, 17, 205, 29}, AudioArea{52, 18, 66, 28},
    DeckButtonArea{7, 6, 46, 26};
} // namespace deckinfo

// What a strip needs of the application, the view and its window.
class IDeckInfoHost {
public:
  virtual ~IDeckInfoHost() = default;
  virtual bool deckRecordingUnderWay() = 0;
  virtual int deckActive() = 0; // 0 deck A, 1 deck B
  virtual bool deckCompactWindow() = 0;
  virtual DWORD deckExtraWidth() = 0;
  virtual DWORD deckExtraHeight() = 0;
  virtual std::string deckString(UINT ID) = 0;
  virtual std::string deckQualityCaption(int Code) = 0;
  virtual void deckTrace(const std::string &Line) = 0;
  virtual void deckInvalidate(const RECT &Area) = 0;
  virtual void deckSetTimer(UINT ID, UINT Ms) = 0;
  virtual void deckKillTimer(UINT ID) = 0;
  // WM_COMMAND to the view, waited for.
  virtual void deckSendCommand(UINT Command) = 0;
  // The wait before chasing starts.
  virtual void deckSleep(UINT Ms) = 0;
  virtual void deckSetCursor(UINT ID) = 0; // 0: the arrow
  virtual void deckCapture(bool On) = 0;
};

class CDeckInfo {
public:
  explicit CDeckInfo(IDeckInfoHost &Host);
  ~CDeckInfo();

  void InitAsDeckA();
  void InitAsDeckB();
  int deck() const { return m_nDeck; }

  void SetTitle(const char *Text);
  void SetChannelText(const std::string &Text);
  void SetQualityText(const std::string &Text);
  void SetRecMode(int Code);
  void SetUpperTime(DWORD Ms);
  void SetLowerTime(DWORD Ms);
  void SetAudioIcon(uint16_t Code);
  void BlinkRecMode(int Code);
  void BlinkTitle(const char *Text);
  void BlinkLowerTime(DWORD Ms);
  void OnTimer(UINT ID);

  // ---- What the strip draws ------------------------------------------------
  const std::string &title() const { return m_strTitle; }
  const std::string &channel() const { return m_strChannel; }
  const std::string &quality() const { return m_strQuality; }
  uint16_t audioIcon() const { return m_wAudioIcon; }
  DWORD lowerTime() const { return m_dwLowerTime; }
  // Deck A shows no upper time unless a recording is under way (and then
  // forgets the time it had).
  DWORD upperTimeShown();
  std::string upperTimeText() { return timeText(upperTimeShown(), 62004); }
  std::string lowerTimeText() { return timeText(m_dwLowerTime, 62005); }
  bool active() { return Host.deckActive() == m_nDeck; }

  // ---- Place, click and drag -------------------------------------------------
  RECT PlaceDeckWindow();
  void OnLButtonDown(POINT At);
  void OnMouseMove(POINT At);
  void OnLButtonUp(POINT At);
  // The full-screen strip has no drag: a release selects its deck only.
  void SelectDeck();
  // In deck A's coordinates: whether the point lies over deck B's strip.
  bool IsOverDeckB(int X, int Y);

private:
  struct Blink {
    int Counter = -1;
    UINT Timer = 0;
  };
  std::string timeText(DWORD Ms, UINT Format);
  void startBlink(Blink &B, UINT TimerID);
  void showBlank(UINT TimerID);
  void showValue(UINT TimerID);

  IDeckInfoHost &Host;
  int m_nDeck = 0;
  std::string m_strTitle;
  std::string m_strChannel = "    ";
  std::string m_strQuality;
  DWORD m_dwUpperTime = 0;
  DWORD m_dwLowerTime = deckinfo::NoTime;
  uint16_t m_wAudioIcon = 1;
  Blink m_Quality, m_Title, m_Lower;
  int m_nBlinkQuality = 0;
  std::string m_strBlinkTitle;
  bool m_bBlinkTitleNull = false;
  DWORD m_dwBlinkLower = 0;
  POINT m_ptDown{};
  bool m_bMoved = false;
};

} // namespace tvdeck
