// The operation panel's buttons: which are enabled for each deck and
// recording state, their lit states and tooltips, the volume steps, the
// channel menu's items and the channel-number entry.
#include "tvdeck/panel/basic_operation.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace tvdeck;
using namespace tvdeck::panel;

namespace {

// One call the panel made on the host. W and L default to 0, so an expected entry can omit them
// and the comparison still checks that they were 0.
struct PanelSent {
  std::string How; // "send", "post", "message"
  UINT ID;
  WPARAM W = 0;
  LPARAM L = 0;
  bool operator==(const PanelSent &) const = default;
};

// Host whose answers are the public fields below. Commands, messages, the menu and the popup all
// land in Sent, so one vector comparison checks their kind, their values and their order across
// the different calls.
class PanelFakeHost : public IPanelHost {
public:
  PanelDeck panelDeck() override { return Deck; }
  bool panelRecordingUnderWay() override { return Recording; }
  bool panelTimerRecording() override { return Timer; }
  bool panelCapsuleLoadedB() override { return Loaded; }
  bool panelRecordedLength() override { return RecordedLength; }
  void panelMarkPlaybackStop() override { PlaybackStopMarked = true; }
  void panelTrace(const std::string &Line) override { Trace.push_back(Line); }
  void panelSendCommand(UINT C) override { Sent.push_back({"send", C}); }
  void panelPostCommand(UINT C) override { Sent.push_back({"post", C}); }
  void panelSendMessage(UINT M, WPARAM W, LPARAM L) override { Sent.push_back({"message", M, W, L}); }
  // On failure *V is left untouched, which lets the test see the value StepVolume put there
  // beforehand.
  bool panelGetVolume(DWORD *V) override {
    if (!MixerWorks)
      return false;
    *V = Volume;
    return true;
  }
  // A failing mixer keeps its old Volume, while AppVolume is still set by the separate call.
  bool panelPutVolume(DWORD V) override {
    if (MixerWorks)
      Volume = V;
    return MixerWorks;
  }
  void panelSetAppVolume(DWORD V) override { AppVolume = V; }
  // An exact match, so the keys in Captions must be lower-case, as the panel passes the text.
  uint16_t panelFindByCaption(const std::string &Text) override {
    Asked.push_back(Text);
    auto It = Captions.find(Text);
    return It == Captions.end() ? 9999 : It->second;
  }
  // The key is the ID itself. Together with the 1000 added in panelAreaChannel this shows in the
  // sent message which lookup answered: 12 comes from the list, 1040 from the area.
  bool panelChannelOfID(DWORD ID, uint16_t *Key, uint16_t *Band) override {
    auto It = ListBands.find(ID);
    if (It == ListBands.end())
      return false;
    *Key = uint16_t(ID);
    *Band = It->second;
    return true;
  }
  bool panelAreaChannel(DWORD N, uint16_t *ID, uint16_t *Band) override {
    // Sets the limit that the entry "99" runs into: neither lookup knows it and nothing is sent.
    if (N > 62)
      return false;
    *ID = uint16_t(1000 + N);
    *Band = 2;
    return true;
  }
  void panelShowChannelMenu() override { Sent.push_back({"menu", 1020}); }
  void panelShowVolumePopup() override { Sent.push_back({"popup", 1027}); }
  // The text is filled in even when the dialog is cancelled, so the cancel test proves that the
  // false result, not an empty text, stops the tuning.
  bool panelAskChannelNumber(std::string *Text) override {
    *Text = Typed;
    return DialogOk;
  }

  PanelDeck Deck = PanelDeck::A;
  bool Recording = false, Timer = false, Loaded = false, RecordedLength = false, PlaybackStopMarked = false;
  bool MixerWorks = true, DialogOk = true;
  DWORD Volume = 0, AppVolume = 0;
  std::string Typed;
  std::map<std::string, uint16_t> Captions;
  std::map<DWORD, uint16_t> ListBands;
  std::vector<std::string> Trace, Asked;
  std::vector<PanelSent> Sent;
};

// Enabled buttons as a string in the order CH- CH CH+ Tape VOL- VOL VOL+ Rec
// Stop Play Pause, 1 enabled and 0 disabled.
std::string enabledRow(const CBasicOperationWnd &P) {
  std::string Row;
  // Buttons gives the order, so the digits line up with the rows in the expectations.
  for (UINT ID : Buttons)
    Row += P.button(ID).Enabled ? '1' : '0';
  return Row;
}

} // namespace

// Runs SetRecordEnable and then ChangeDeck on a fresh panel for each row. On deck A a recording
// takes away the three channel buttons, a timer recording also Rec and Stop, and a withheld
// permission just Rec and Stop. On deck B only the loaded capsule makes a difference among the
// rows.
TEST(BasicOperationPanel, EnablingRulesByDeckAndRecordingState) {
  struct Case {
    PanelDeck Deck;
    bool Recording, Timer, RecordEnable, Loaded;
    const char *Row; // CH- CH CH+ Tape VOL- VOL VOL+ Rec Stop Play Pause
    int ChannelPaint;
  } Cases[] = {
      {PanelDeck::A, false, false, true, false, "11111111100", Lit},
      {PanelDeck::A, true, false, true, false, "00011111100", Lit},
      {PanelDeck::A, false, true, true, false, "00011110000", Lit},
      {PanelDeck::A, false, false, false, false, "11111110000", Lit},
      {PanelDeck::A, false, false, true, true, "11111111100", Lit},
      {PanelDeck::B, false, false, true, true, "00011110111", Normal},
      {PanelDeck::B, false, false, true, false, "00011110000", Normal},
      {PanelDeck::B, true, true, true, true, "00011110111", Normal},
  };
  for (const Case &C : Cases) {
    PanelFakeHost Host;
    CBasicOperationWnd Panel(Host);
    Host.Deck = C.Deck;
    Host.Recording = C.Recording;
    Host.Timer = C.Timer;
    Host.Loaded = C.Loaded;
    // Goes before ChangeDeck, which works out Rec and Stop from the stored permission; the row
    // with the timer set relies on that later step to disable them.
    Panel.SetRecordEnable(C.RecordEnable);
    Panel.ChangeDeck();
    EXPECT_EQ(enabledRow(Panel), C.Row) << int(C.Deck) << C.Recording << C.Timer << C.RecordEnable << C.Loaded;
    EXPECT_EQ(Panel.channelPaintState(), C.ChannelPaint);
    EXPECT_EQ(Panel.volumePaintState(), Lit);
  }

  // Another deck value changes nothing; the record permission acts at once
  // on deck A only.
  PanelFakeHost Host;
  CBasicOperationWnd Panel(Host);
  Host.Deck = PanelDeck::Other;
  Panel.ChangeDeck();
  // All eleven are still enabled, as the constructor left them.
  EXPECT_EQ(enabledRow(Panel), "11111111111");
  Panel.SetRecordEnable(FALSE);
  EXPECT_EQ(enabledRow(Panel), "11111111111");
  Host.Deck = PanelDeck::A;
  Panel.SetRecordEnable(FALSE);
  // Rec and Stop go off at once. Play and Pause are still on because ChangeDeck has not run for
  // deck A on this panel.
  EXPECT_EQ(enabledRow(Panel), "11111110011");
  Panel.EnableChannelButtons(FALSE);
  EXPECT_EQ(enabledRow(Panel), "00011110011");
}

// Checks the setters that change appearance. Rec changes image and tooltip with its mode, Pause
// changes its tooltip with its light, and Play and Stop change their light alone.
TEST(BasicOperationPanel, LitStatesTooltipsAndImages) {
  PanelFakeHost Host;
  CBasicOperationWnd Panel(Host);
  // In the order of Buttons, left to right. The numbers are not in sequence: the channel menu's
  // 62053 stands before channel up's 62052, and 62059 belongs to the second Rec mode.
  const UINT Tips[] = {62051, 62053, 62052, 62054, 62055, 62056, 62057, 62058, 62060, 62061, 62062};
  for (size_t N = 0; N < Buttons.size(); ++N)
    EXPECT_EQ(Panel.button(Buttons[N]).Tooltip, Tips[N]) << Buttons[N];

  Panel.SetRecButtonMode(1, 1);
  EXPECT_EQ(Panel.button(Rec).Image, 0x60006u);
  EXPECT_EQ(Panel.button(Rec).Tooltip, 62059u);
  EXPECT_EQ(Panel.button(Rec).State, Lit);
  Panel.SetRecButtonMode(0, 2); // any value but 1 is normal
  EXPECT_EQ(Panel.button(Rec).Image, 0x10003u);
  EXPECT_EQ(Panel.button(Rec).Tooltip, 62058u);
  EXPECT_EQ(Panel.button(Rec).State, Normal);

  Panel.SetPauseButtonLit(1);
  EXPECT_EQ(Panel.button(Pause).Tooltip, 62063u);
  EXPECT_EQ(Panel.button(Pause).State, Lit);
  Panel.SetPauseButtonLit(0);
  EXPECT_EQ(Panel.button(Pause).Tooltip, 62062u);
  Panel.SetPlayButtonLit(1);
  EXPECT_EQ(Panel.button(Play).State, Lit);
  // Lighting Play must leave its neighbour alone.
  EXPECT_EQ(Panel.button(Stop).State, Normal);
}

// Checks single steps from a given volume, then runs of presses through OnButton, then a mixer
// that fails.
TEST(BasicOperationPanel, VolumeStaysWithin1And32766) {
  struct Case {
    DWORD From;
    int Direction;
    double Rate;
    DWORD To;
  } Cases[] = {
      {32000, 1, 0.1, 32766}, {2000, 0, 0.1, 1},      {1, 0, 0.1, 1},          {32766, 1, 0.05, 32766},
      {1, 1, 0.1, 3277},      {10000, 0, 0.05, 8361}, {10000, 1, 0.05, 11638}, {3276, 0, 0.1, 1},
  };
  // With rate 0.05 the step is 1638.35: 10000 goes down to 8361.65, cut to 8361, and up to
  // 11638.35, cut to 11638. From 3276 one step down at 0.1 gives -0.7, which becomes the lower
  // limit 1.
  for (const Case &C : Cases) {
    PanelFakeHost Host;
    CBasicOperationWnd Panel(Host);
    Host.Volume = C.From;
    Panel.StepVolume(C.Direction, C.Rate);
    EXPECT_EQ(Host.Volume, C.To) << C.From << " " << C.Direction << " " << C.Rate;
    EXPECT_EQ(Host.AppVolume, C.To);
  }
  // Ten presses of the panel's VOL+ from 1, the eleventh; ten of VOL- back.
  PanelFakeHost Host;
  CBasicOperationWnd Panel(Host);
  Host.Volume = 1;
  for (int N = 0; N < 10; ++N)
    Panel.OnButton(VolUp);
  // The fraction is cut at each press, so a press adds 3276 rather than 3276.7: 1 + 10 * 3276 =
  // 32761. The next press would pass full scale and stops at 32766.
  EXPECT_EQ(Host.Volume, 32761u);
  Panel.OnButton(VolUp);
  EXPECT_EQ(Host.Volume, 32766u);
  for (int N = 0; N < 10; ++N)
    Panel.OnButton(VolDown);
  // Going down, the cut makes a press take 3277: nine presses lead from 32766 to 3273, and the
  // tenth would fall below zero and stops at 1.
  EXPECT_EQ(Host.Volume, 1u);
  // The trace holds the volume read before the step, here the one before the tenth press.
  EXPECT_EQ(Host.Trace.back(), "dwVolume = 3273, dRate = 0.100000");

  // A mixer that answers nothing: the step goes on from 0.
  Host.MixerWorks = false;
  Panel.OnButton(VolUp);
  // 0 + 3276.7 cut to 3276. The application gets it although the mixer took nothing.
  EXPECT_EQ(Host.AppVolume, 3276u);
}

// Presses go straight to OnButton, so Play and Pause are forwarded on deck A too; the enabled test
// belongs to the window.
TEST(BasicOperationPanel, ButtonsBecomeCommandsToTheView) {
  PanelFakeHost Host;
  CBasicOperationWnd Panel(Host);
  for (UINT ID : {ChUp, ChDown, ChMenu, Tape, VolPopup, Rec, Play, Pause})
    Panel.OnButton(ID);
  // Changes the meaning of the second Rec press: 32822 is expected instead of the 32817 sent by
  // the first.
  Host.Recording = true;
  Panel.OnButton(Rec);
  EXPECT_EQ(Host.Sent, (std::vector<PanelSent>{{"post", 32775},
                                               {"post", 32776},
                                               {"menu", 1020},
                                               {"send", 32781},
                                               {"popup", 1027},
                                               {"send", 32817},
                                               {"message", 0x415},
                                               {"send", 32774},
                                               {"send", 32822}}));

  // Stop on deck A: a flash until the recording has a length.
  Host.Sent.clear();
  Panel.OnButton(Stop);
  // With no recorded length yet nothing is sent, and the light is already off again when OnButton
  // returns.
  EXPECT_TRUE(Host.Sent.empty());
  EXPECT_EQ(Panel.button(Stop).State, Normal);
  Host.RecordedLength = true;
  Panel.OnButton(Stop);
  EXPECT_EQ(Host.Sent, (std::vector<PanelSent>{{"send", 32818}}));
  // Once the stop command has gone out the light stays on; the panel does not clear it itself.
  EXPECT_EQ(Panel.button(Stop).State, Lit);
  // On deck B the playback is stopped for good (no repeat).
  Host.Sent.clear();
  Host.Deck = PanelDeck::B;
  Panel.OnButton(Stop);
  EXPECT_TRUE(Host.PlaybackStopMarked);
  EXPECT_EQ(Host.Sent, (std::vector<PanelSent>{{"send", 32815}}));
}

// Tries both ends of the channel and input ranges and the first id past each. 34130 and 32930
// leave no entry, so eight choices give six.
TEST(BasicOperationPanel, ChannelMenuItemsSelectByIndex) {
  PanelFakeHost Host;
  CBasicOperationWnd Panel(Host);
  for (UINT ID : {34000u, 34031u, 34032u, 34129u, 34130u, 32925u, 32929u, 32930u})
    Panel.OnMenuItem(ID);
  EXPECT_EQ(Host.Sent, (std::vector<PanelSent>{{"message", 0x46F, 0},
                                               {"message", 0x46F, 31},
                                               {"message", 0x46F, 32},
                                               {"message", 0x46F, 129},
                                               {"post", 32925},
                                               {"post", 32929}}));
}

// Feeds typed text through the number-entry item, covering the caption search, the channel list,
// the area's band and entries that send nothing.
TEST(BasicOperationPanel, ChannelNumberEntry) {
  struct Case {
    const char *Typed;
    std::vector<PanelSent> Sent;
  } Cases[] = {
      {"12", {{"message", 0x482, 12, 7}}},     // in the channel list, its band
      {" 40 ", {{"message", 0x482, 1040, 2}}}, // else channel 40 of the area's band
      {"c5", {{"message", 0x479, 205, 3}}},    // a caption (cable 5 on a Japanese model)
      {"  NHK", {{"message", 0x479, 1, 3}}},   // lower-cased, leading blanks gone
      {"12ch", {{"message", 0x482, 12, 7}}},   // no caption: the number it starts with
      {"0", {}},
      {"", {}},
      {"abc", {}},
      {"99", {}}, // no channel 99 in the area's band
  };
  for (const Case &C : Cases) {
    PanelFakeHost Host;
    // The captions are reached by text holding something other than digits and spaces; "12" and "
    // 40 " never get to this lookup. For "12ch" it finds nothing and the number 12 is used.
    Host.Captions = {{"c5", 205}, {"nhk", 1}};
    Host.ListBands = {{12, 7}};
    CBasicOperationWnd Panel(Host);
    Host.Typed = C.Typed;
    // Goes the whole way from the menu item through the dialog's answer to the tuning message.
    Panel.OnMenuItem(ChannelNumberItem);
    EXPECT_EQ(Host.Sent, C.Sent) << '"' << C.Typed << '"';
  }
  // Cancelled: nothing.
  PanelFakeHost Host;
  CBasicOperationWnd Panel(Host);
  Host.Typed = "12";
  Host.DialogOk = false;
  // "12" would tune if accepted, so an empty Sent is due to the cancel alone.
  Panel.OnMenuItem(ChannelNumberItem);
  EXPECT_TRUE(Host.Sent.empty());
}
