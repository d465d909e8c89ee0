// CBasicOperationWnd: the row of buttons below the video. Channel down, the
// channel menu, channel up, the library explorer, volume down, the volume
// popup and volume up on the left; Rec, Stop, Play and Pause on the right.
// It does no work of its own: a press becomes a command or private message
// to the view, a step of the sound card's volume or a channel menu. This
// part holds the buttons' states (enabled, lit, tooltip, image) and what the
// presses do; the window that shows them reads the states.
#pragma once

#include "platform/kernel/kernel.h"

#include <array>
#include <cstdint>
#include <string>

namespace tvdeck {

namespace panel {
// Button ids, left to right.
inline constexpr UINT ChDown = 1019, ChMenu = 1020, ChUp = 1018, Tape = 1029, VolDown = 1026, VolPopup = 1027,
                      VolUp = 1028, Rec = 1021, Stop = 1025, Play = 1023, Pause = 1024;
inline constexpr std::array<UINT, 11> Buttons{ChDown, ChMenu, ChUp, Tape, VolDown, VolPopup,
                                              VolUp,  Rec,    Stop, Play, Pause};
// The channel menu's first channel, the last the panel handles, the
// number-entry item and the external inputs.
inline constexpr UINT FirstChannelItem = 34000, LastChannelItem = 34129, ChannelNumberItem = 32888,
                      FirstInputItem = 32925, LastInputItem = 32929;
// What the panel gives the view.
inline constexpr UINT CmdChannelUp = 32775, CmdChannelDown = 32776, CmdLaunchExplorer = 32781, CmdRecLength = 32822,
                      CmdRecStart = 32817, CmdRecStop = 32818, CmdPlayStop = 32815, CmdPause = 32774;
inline constexpr UINT MsgPlayGui = 0x415, MsgSelectChannelIndex = 0x46F, MsgTuneByID = 0x479, MsgTuneChannel = 0x482;
// Painter states.
inline constexpr int Normal = 1, Lit = 2;
} // namespace panel

enum class PanelDeck { A = 0, B = 1, Other = 2 };

// What the panel reads of the application and asks of the view and the
// sound card.
class IPanelHost {
public:
  virtual ~IPanelHost() = default;
  virtual PanelDeck panelDeck() = 0;
  virtual bool panelRecordingUnderWay() = 0;
  // Any of the three timer-recording flags (status 0x100, 0x110, 0x111).
  virtual bool panelTimerRecording() = 0;
  virtual bool panelCapsuleLoadedB() = 0;
  // The recording in progress has a known length of at least 5000 ms.
  virtual bool panelRecordedLength() = 0;
  // Deck B's stop: the playback-stop flag set and the repeat flag cleared.
  virtual void panelMarkPlaybackStop() = 0;
  virtual void panelTrace(const std::string &Line) = 0;
  virtual void panelSendCommand(UINT Command) = 0;
  virtual void panelPostCommand(UINT Command) = 0;
  virtual void panelSendMessage(UINT Message, WPARAM W, LPARAM L) = 0;
  // The sound card's master volume (line type 0, source 9999).
  virtual bool panelGetVolume(DWORD *Volume) = 0;
  virtual bool panelPutVolume(DWORD Volume) = 0;
  virtual void panelSetAppVolume(DWORD Volume) = 0;
  // The channel list: the key of a caption (9999 none; AllowNumber on a
  // Japanese model: "c5" is cable channel 5), the index and band of an ID.
  virtual uint16_t panelFindByCaption(const std::string &Text) = 0;
  virtual bool panelChannelOfID(DWORD ID, uint16_t *Key, uint16_t *Band) = 0;
  // Channel N of the area's band (the "Band" of the area set-up key) as a
  // database channel ID.
  virtual bool panelAreaChannel(DWORD N, uint16_t *ID, uint16_t *Band) = 0;
  virtual void panelShowChannelMenu() = 0;
  virtual void panelShowVolumePopup() = 0;
  // The channel-number dialog; false when cancelled.
  virtual bool panelAskChannelNumber(std::string *Text) = 0;
};

struct PanelButton {
  UINT ID = 0;
  bool Enabled = true;
  int State = panel::Normal; // painter state
  UINT Tooltip = 0;
  DWORD Image = 0; // image code of the image painter's buttons
};

class CBasicOperationWnd {
public:
  explicit CBasicOperationWnd(IPanelHost &Host);

  const PanelButton &button(UINT ID) const;
  // The text painter's state of the channel buttons and of the volume buttons.
  int channelPaintState() const { return m_nChannelPaint; }
  int volumePaintState() const { return m_nVolumePaint; }

  void ChangeDeck();
  void SetRecordEnable(BOOL Flag);
  void EnableChannelButtons(BOOL Flag);
  void SetRecButtonMode(int Mode, int Lit);
  void SetPlayButtonLit(int Lit);
  void SetStopButtonLit(int Lit);
  void SetPauseButtonLit(int Lit);
  // Direction 0 down, 1 up; Rate a fraction of the full scale 32767. The
  // result stays within 1 to 32766.
  void StepVolume(int Direction, double Rate);

  // A button pressed, a menu item chosen.
  void OnButton(UINT ID);
  void OnMenuItem(UINT ID);
  // The channel-number dialog's text: a caption, else a number.
  void TuneChannelText(const std::string &Text);

private:
  PanelButton &at(UINT ID);
  void enable(UINT ID, bool On) { at(ID).Enabled = On; }
  void onStop();
  bool tuneChannelByName(const std::string &Text);
  void tuneChannelByNumber(const std::string &Text);

  IPanelHost &Host;
  std::array<PanelButton, 11> m_Buttons;
  BOOL m_bRecordEnable = TRUE;
  int m_nChannelPaint = panel::Normal;
  int m_nVolumePaint = panel::Normal;
};

// The volume one step away from Volume: truncated toward zero, kept within
// 1 to 32766.
DWORD steppedVolume(DWORD Volume, int Direction, double Rate);

} // namespace tvdeck
