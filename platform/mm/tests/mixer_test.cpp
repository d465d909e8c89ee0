// The mixer calls through their raw interface: the device's lines and
// controls, values shared machine-wide, refusals with the platform's codes,
// and change notices to the windows of every open handle.
#include "platform/kernel/kernel.h"
#include "platform/kernel/testing/temp_root.h"
#include "platform/mm/mm.h"
#include "platform/user/user.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

LRESULT CALLBACK plainProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) { return DefWindowProc(W, Message, Wp, Lp); }

// Gives each test its own machine root and remembers the handles and windows made through open and
// window, so that TearDown can release them even after a failed assertion. The other helpers wrap
// one mixer call each. Those that return data also expect the call to succeed, while set hands
// back the result code so that refusals can be tested.
class MixerTest : public ::testing::Test {
protected:
  void SetUp() override {
    Root.emplace("mixer-test");
    // A window class outlives the fixture, and registering the same name twice in a process fails,
    // so this is done for the first test only.
    static bool Registered = false;
    if (!Registered) {
      WNDCLASS Class{};
      Class.lpfnWndProc = plainProc;
      Class.lpszClassName = "MixerTestWindow";
      ASSERT_NE(RegisterClass(&Class), 0);
      Registered = true;
    }
  }
  void TearDown() override {
    // Handles go before the windows they notify, and the root goes last, after everything opened
    // under it. A test that closes a handle itself must take it out of Opened, or it is closed
    // again here.
    for (HMIXER M : Opened)
      mixerClose(M);
    for (HWND W : Windows)
      DestroyWindow(W);
    Root.reset();
  }
  HWND window() {
    // Style 0 lacks WS_VISIBLE, so nothing shows, yet the window can still be posted messages.
    HWND W = CreateWindow("MixerTestWindow", "mixer", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    Windows.push_back(W);
    return W;
  }
  HMIXER open(HWND Window = nullptr) {
    HMIXER M = nullptr;
    // Without a window the handle is opened with CALLBACK_NULL and gets no notices. A failed open
    // is recorded, and the caller then receives null.
    EXPECT_EQ(mixerOpen(&M, 0, DWORD_PTR(Window), 0, Window ? CALLBACK_WINDOW : CALLBACK_NULL), MMSYSERR_NOERROR);
    if (M)
      Opened.push_back(M);
    return M;
  }
  static HMIXEROBJ obj(HMIXER M) { return reinterpret_cast<HMIXEROBJ>(M); }
  // Fills in the inputs of several queries at once; Query decides which of them count. A lookup by
  // component type uses the last argument and leaves the indexes at 0.
  MIXERLINE line(HMIXER M, DWORD Query, DWORD Destination, DWORD Source = 0, DWORD ComponentType = 0) {
    MIXERLINE Line{};
    Line.cbStruct = sizeof Line;
    Line.dwDestination = Destination;
    Line.dwSource = Source;
    Line.dwComponentType = ComponentType;
    EXPECT_EQ(mixerGetLineInfo(obj(M), &Line, MIXER_OBJECTF_HMIXER | Query), MMSYSERR_NOERROR);
    return Line;
  }
  // Fetches the one control of kind Type on a line. Tests use it to learn control ids rather than
  // assume them.
  MIXERCONTROL control(HMIXER M, DWORD LineId, DWORD Type) {
    MIXERCONTROL Control{};
    MIXERLINECONTROLS Controls{};
    Controls.cbStruct = sizeof Controls;
    Controls.dwLineID = LineId;
    Controls.dwControlType = Type;
    Controls.cControls = 1;
    Controls.cbmxctrl = sizeof Control;
    Controls.pamxctrl = &Control;
    EXPECT_EQ(mixerGetLineControls(obj(M), &Controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE),
              MMSYSERR_NOERROR);
    return Control;
  }
  // Values of a control: Channels x Items entries.
  std::vector<DWORD> get(HMIXER M, DWORD Id, DWORD Channels, DWORD Items = 0) {
    // The filler is neither a default nor a value these tests write, so an entry the call leaves
    // untouched shows up in the comparison. Two channels of a volume need 2 entries; one channel
    // of a three-way selector needs 1 x 3.
    std::vector<DWORD> Values(Channels * std::max<DWORD>(1, Items), 0xDEAD);
    MIXERCONTROLDETAILS Details{};
    Details.cbStruct = sizeof Details;
    Details.dwControlID = Id;
    Details.cChannels = Channels;
    Details.cMultipleItems = Items;
    // The platform's unsigned and boolean details are both a single 32-bit field, so plain DWORDs
    // serve for volumes, mutes and selectors alike.
    Details.cbDetails = sizeof(DWORD);
    Details.paDetails = Values.data();
    EXPECT_EQ(mixerGetControlDetails(obj(M), &Details, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE),
              MMSYSERR_NOERROR);
    return Values;
  }
  // Values must hold Channels x max(1, Items) entries, because the call is told only the counts
  // and not the vector's size. It is taken by value since paDetails wants writable memory.
  MMRESULT set(HMIXER M, DWORD Id, std::vector<DWORD> Values, DWORD Channels, DWORD Items = 0) {
    MIXERCONTROLDETAILS Details{};
    Details.cbStruct = sizeof Details;
    Details.dwControlID = Id;
    Details.cChannels = Channels;
    Details.cMultipleItems = Items;
    Details.cbDetails = sizeof(DWORD);
    Details.paDetails = Values.data();
    return mixerSetControlDetails(obj(M), &Details, MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE);
  }
  // Items must be the selector's full number of choices; a smaller count is refused, as the table
  // of bad details below shows.
  std::vector<std::string> itemNames(HMIXER M, DWORD Id, DWORD Items) {
    std::vector<MIXERCONTROLDETAILS_LISTTEXT> Texts(Items);
    MIXERCONTROLDETAILS Details{};
    Details.cbStruct = sizeof Details;
    Details.dwControlID = Id;
    Details.cChannels = 1;
    Details.cMultipleItems = Items;
    Details.cbDetails = sizeof(MIXERCONTROLDETAILS_LISTTEXT);
    Details.paDetails = Texts.data();
    EXPECT_EQ(mixerGetControlDetails(obj(M), &Details, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_LISTTEXT),
              MMSYSERR_NOERROR);
    std::vector<std::string> Names;
    for (auto &T : Texts)
      Names.push_back(T.szName);
    return Names;
  }
  // Messages MM_MIXM_CONTROL_CHANGE waiting for Window: (handle, control).
  std::vector<std::pair<WPARAM, LPARAM>> notices(HWND Window) {
    std::vector<std::pair<WPARAM, LPARAM>> Seen;
    MSG Msg;
    // The same message as both ends of the filter leaves other messages queued. PM_REMOVE empties
    // the queue of notices, so a second call reports only what came in between.
    while (PeekMessage(&Msg, Window, MM_MIXM_CONTROL_CHANGE, MM_MIXM_CONTROL_CHANGE, PM_REMOVE))
      Seen.push_back({Msg.wParam, Msg.lParam});
    return Seen;
  }

  std::optional<tavisk::kernel::test::TempRoot> Root;
  std::vector<HMIXER> Opened;
  std::vector<HWND> Windows;
};

// Walks the built-in layout, which applies because the fresh root describes no mixer: two
// destinations, the speakers with four sources, and the recording selector with three.
TEST_F(MixerTest, TheSoundCardsLinesAndControls) {
  ASSERT_EQ(mixerGetNumDevs(), 1u);
  MIXERCAPS Caps{};
  ASSERT_EQ(mixerGetDevCaps(0, &Caps, sizeof Caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(Caps.szPname, "Tavisk Capture Audio");
  EXPECT_EQ(Caps.cDestinations, 2u);
  HMIXER M = open();

  MIXERLINE Speakers = line(M, MIXER_GETLINEINFOF_DESTINATION, 0);
  EXPECT_STREQ(Speakers.szName, "Speakers");
  EXPECT_EQ(Speakers.dwComponentType, DWORD(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS));
  // cConnections counts the sources feeding a destination, here the four checked one by one below.
  EXPECT_EQ(Speakers.cConnections, 4u);
  EXPECT_EQ(Speakers.cControls, 2u);
  const char *PlaybackSources[] = {"Wave", "Line In", "CD Audio", "Aux"};
  for (DWORD S = 0; S < 4; ++S) {
    MIXERLINE Source = line(M, MIXER_GETLINEINFOF_SOURCE, 0, S);
    EXPECT_STREQ(Source.szName, PlaybackSources[S]);
    EXPECT_TRUE(Source.fdwLine & MIXERLINE_LINEF_SOURCE);
    EXPECT_EQ(Source.cControls, 2u) << "volume and mute";
    // Looks the same line up again by the id just reported, so both routes must lead to one line.
    // For source 2 of destination 0 that id is (2 + 1) << 16, or 0x30000.
    MIXERLINE ById{};
    ById.cbStruct = sizeof ById;
    ById.dwLineID = Source.dwLineID;
    ASSERT_EQ(mixerGetLineInfo(obj(M), &ById, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_LINEID), MMSYSERR_NOERROR);
    EXPECT_STREQ(ById.szName, PlaybackSources[S]);
  }
  // Found by its type, so the destination index passed, 0, does not matter: the line is
  // destination 1.
  MIXERLINE Recording = line(M, MIXER_GETLINEINFOF_COMPONENTTYPE, 0, 0, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
  EXPECT_STREQ(Recording.szName, "Recording Control");
  MIXERCONTROL Mux = control(M, Recording.dwLineID, MIXERCONTROL_CONTROLTYPE_MUX);
  EXPECT_EQ(Mux.cMultipleItems, 3u);
  // Uniform means one setting for all channels, and multiple means several items per channel. That
  // is why the selector is read below with 1 channel and 3 items.
  EXPECT_EQ(Mux.fdwControl, DWORD(MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE));
  // The choices carry the sources' long names, in source order.
  EXPECT_EQ(itemNames(M, Mux.dwControlID, 3), (std::vector<std::string>{"Line In", "CD Audio", "Microphone"}));
  // The line input is recorded until someone chooses otherwise.
  EXPECT_EQ(get(M, Mux.dwControlID, 1, 3), (std::vector<DWORD>{1, 0, 0}));

  // All controls of a line at once.
  std::vector<MIXERCONTROL> All(2);
  MIXERLINECONTROLS Controls{};
  Controls.cbStruct = sizeof Controls;
  Controls.dwLineID = Speakers.dwLineID;
  // Asking for all controls needs the exact count. The speakers have two, and a count of 1 is
  // refused in the bad-argument test below.
  Controls.cControls = 2;
  Controls.cbmxctrl = sizeof(MIXERCONTROL);
  Controls.pamxctrl = All.data();
  ASSERT_EQ(mixerGetLineControls(obj(M), &Controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL),
            MMSYSERR_NOERROR);
  // The order is that of the words "Volume Mute" in the layout.
  EXPECT_EQ(All[0].dwControlType, DWORD(MIXERCONTROL_CONTROLTYPE_VOLUME));
  EXPECT_EQ(All[0].Bounds.dwMaximum, 65535u);
  EXPECT_EQ(All[1].dwControlType, DWORD(MIXERCONTROL_CONTROLTYPE_MUTE));
}

// Writes through one handle and reads through another, to show that values belong to the machine
// and not to the handle. Later steps build on the values left by earlier ones, so their order
// matters.
TEST_F(MixerTest, ValuesAreTheMachinesForEveryHandleAndDeviceNumber) {
  HMIXER First = open(), Second = open();
  MIXERLINE Speakers = line(First, MIXER_GETLINEINFOF_COMPONENTTYPE, 0, 0, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
  MIXERCONTROL Volume = control(First, Speakers.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME);
  MIXERCONTROL Mute = control(First, Speakers.dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE);
  // 0xC000 is VolumeDefault, held once per channel.
  EXPECT_EQ(get(First, Volume.dwControlID, 2), (std::vector<DWORD>{0xC000, 0xC000}));

  // One value for both channels, then one each.
  ASSERT_EQ(set(First, Volume.dwControlID, {65535}, 1), MMSYSERR_NOERROR);
  EXPECT_EQ(get(Second, Volume.dwControlID, 2), (std::vector<DWORD>{65535, 65535}));
  ASSERT_EQ(set(Second, Volume.dwControlID, {100, 200}, 2), MMSYSERR_NOERROR);
  // Written through Second and read through First, so sharing is shown in both directions.
  EXPECT_EQ(get(First, Volume.dwControlID, 2), (std::vector<DWORD>{100, 200}));
  // Reading a stereo control as one channel gives the first channel's value, not an average, which
  // would be 150.
  EXPECT_EQ(get(First, Volume.dwControlID, 1), (std::vector<DWORD>{100}));
  // A mute is a yes or no: any nonzero value, here 7, reads back as 1.
  ASSERT_EQ(set(First, Mute.dwControlID, {7}, 1), MMSYSERR_NOERROR);
  EXPECT_EQ(get(Second, Mute.dwControlID, 1), (std::vector<DWORD>{1}));

  // By device number, without a handle.
  DWORD Value = 0;
  MIXERCONTROLDETAILS Details{};
  Details.cbStruct = sizeof Details;
  Details.dwControlID = Volume.dwControlID;
  Details.cChannels = 1;
  Details.cbDetails = sizeof Value;
  Details.paDetails = &Value;
  // With MIXER_OBJECTF_MIXER the object argument is a device number, so 0 means the first device
  // and not a null handle. Leaving out the query flag asks for the values.
  ASSERT_EQ(mixerGetControlDetails(reinterpret_cast<HMIXEROBJ>(0), &Details, MIXER_OBJECTF_MIXER), MMSYSERR_NOERROR);
  EXPECT_EQ(Value, 100u);

  // The recording selector takes exactly one item.
  MIXERLINE Recording = line(First, MIXER_GETLINEINFOF_COMPONENTTYPE, 0, 0, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
  MIXERCONTROL Mux = control(First, Recording.dwLineID, MIXERCONTROL_CONTROLTYPE_MUX);
  // Entry i stands for source i, so {0, 1, 0} picks the CD input.
  ASSERT_EQ(set(First, Mux.dwControlID, {0, 1, 0}, 1, 3), MMSYSERR_NOERROR);
  EXPECT_EQ(get(Second, Mux.dwControlID, 1, 3), (std::vector<DWORD>{0, 1, 0}));
  // Two items chosen, then none, then a volume one above the maximum of 65535: each is refused.
  EXPECT_EQ(set(First, Mux.dwControlID, {1, 1, 0}, 1, 3), DWORD(MIXERR_INVALVALUE));
  EXPECT_EQ(set(First, Mux.dwControlID, {0, 0, 0}, 1, 3), DWORD(MIXERR_INVALVALUE));
  EXPECT_EQ(set(First, Volume.dwControlID, {65536}, 1), DWORD(MIXERR_INVALVALUE));
  // A refused write must leave the earlier values as they were, so both controls are read again.
  EXPECT_EQ(get(Second, Mux.dwControlID, 1, 3), (std::vector<DWORD>{0, 1, 0}));
  EXPECT_EQ(get(Second, Volume.dwControlID, 2), (std::vector<DWORD>{100, 200}));
}

// Runs tables of bad calls. A row is meant to be wrong in one respect and otherwise valid, so that
// the code it gets back can be put down to that one mistake.
TEST_F(MixerTest, BadIndicesHandlesAndSizesGiveThePlatformsCodes) {
  HMIXER M = open();
  HMIXER Closed = open();
  ASSERT_EQ(mixerClose(Closed), MMSYSERR_NOERROR);
  // Closed was opened last, so it is the entry removed; TearDown would otherwise close it once
  // more.
  Opened.pop_back();
  EXPECT_EQ(mixerClose(Closed), DWORD(MMSYSERR_INVALHANDLE));
  MIXERCAPS Caps;
  EXPECT_EQ(mixerGetDevCaps(1, &Caps, sizeof Caps), DWORD(MMSYSERR_BADDEVICEID));
  EXPECT_EQ(mixerGetDevCaps(0, nullptr, sizeof Caps), DWORD(MMSYSERR_INVALPARAM));
  HMIXER Other = nullptr;
  EXPECT_EQ(mixerOpen(&Other, 1, 0, 0, 0), DWORD(MMSYSERR_BADDEVICEID));
  EXPECT_EQ(mixerOpen(nullptr, 0, 0, 0, 0), DWORD(MMSYSERR_INVALPARAM));
  // The device number is valid here, so the refusal comes from a window handle that names no
  // window.
  EXPECT_EQ(mixerOpen(&Other, 0, 0x7FFFFF, 0, CALLBACK_WINDOW), DWORD(MMSYSERR_INVALPARAM)) << "no such window";
  EXPECT_EQ(mixerOpen(&Other, 0, 0, 0, 0x00030000), DWORD(MMSYSERR_INVALFLAG)) << "a callback function";

  // One bad line query: the object and flags to pass, the three ways to name a line, the structure
  // size to claim and the code expected.
  struct LineCase {
    const char *What;
    HMIXEROBJ Object;
    DWORD Flags, Destination, Source, LineId, Size;
    MMRESULT Want;
  };
  // Indexes sit just past the end: 2 of two destinations, 4 of four sources, 3 of three. Line id
  // 0x90000 would be source 8 of destination 0, as the upper half holds the index plus one.
  const LineCase Lines[] = {
      {"destination 2", obj(M), MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION, 2, 0, 0, sizeof(MIXERLINE),
       MIXERR_INVALLINE},
      {"source 4 of speakers", obj(M), MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE, 0, 4, 0, sizeof(MIXERLINE),
       MIXERR_INVALLINE},
      {"source 3 of recording", obj(M), MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE, 1, 3, 0, sizeof(MIXERLINE),
       MIXERR_INVALLINE},
      {"line id", obj(M), MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_LINEID, 0, 0, 0x90000, sizeof(MIXERLINE),
       MIXERR_INVALLINE},
      {"short struct", obj(M), MIXER_OBJECTF_HMIXER, 0, 0, 0, sizeof(MIXERLINE) - 1, MMSYSERR_INVALPARAM},
      {"closed handle", obj(Closed), MIXER_OBJECTF_HMIXER, 0, 0, 0, sizeof(MIXERLINE), MMSYSERR_INVALHANDLE},
      {"device 1", reinterpret_cast<HMIXEROBJ>(1), MIXER_OBJECTF_MIXER, 0, 0, 0, sizeof(MIXERLINE),
       MMSYSERR_BADDEVICEID},
      {"query 9", obj(M), MIXER_OBJECTF_HMIXER | 9, 0, 0, 0, sizeof(MIXERLINE), MMSYSERR_INVALFLAG},
      {"wave-out object", obj(M), 0x10000000, 0, 0, 0, sizeof(MIXERLINE), MMSYSERR_INVALFLAG},
  };
  // The structure starts zeroed for each row, so nothing carries over from the row before.
  for (const LineCase &C : Lines) {
    MIXERLINE Line{};
    Line.cbStruct = C.Size;
    Line.dwDestination = C.Destination;
    Line.dwSource = C.Source;
    Line.dwLineID = C.LineId;
    EXPECT_EQ(mixerGetLineInfo(C.Object, &Line, C.Flags), C.Want) << C.What;
  }

  MIXERLINE Speakers = line(M, MIXER_GETLINEINFOF_DESTINATION, 0);
  // A real control id is needed for the rows where the size or the array is wrong and not the id.
  MIXERCONTROL Volume = control(M, Speakers.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME);
  MIXERCONTROL Space;
  struct ControlsCase {
    const char *What;
    DWORD Flags, LineId, Id, Count, Size;
    MIXERCONTROL *Array;
    MMRESULT Want;
  };
  const ControlsCase ControlCases[] = {
      {"all, wrong count", MIXER_GETLINECONTROLSF_ALL, Speakers.dwLineID, 0, 1, sizeof Space, &Space,
       MMSYSERR_INVALPARAM},
      {"all, bad line", MIXER_GETLINECONTROLSF_ALL, 77, 0, 2, sizeof Space, &Space, MIXERR_INVALLINE},
      {"by id 0", MIXER_GETLINECONTROLSF_ONEBYID, 0, 0, 1, sizeof Space, &Space, MIXERR_INVALCONTROL},
      {"by id 999", MIXER_GETLINECONTROLSF_ONEBYID, 0, 999, 1, sizeof Space, &Space, MIXERR_INVALCONTROL},
      {"mux on speakers", MIXER_GETLINECONTROLSF_ONEBYTYPE, Speakers.dwLineID, MIXERCONTROL_CONTROLTYPE_MUX, 1,
       sizeof Space, &Space, MIXERR_INVALCONTROL},
      {"small control size", MIXER_GETLINECONTROLSF_ONEBYID, 0, Volume.dwControlID, 1, sizeof Space - 4, &Space,
       MMSYSERR_INVALPARAM},
      {"no array", MIXER_GETLINECONTROLSF_ONEBYID, 0, Volume.dwControlID, 1, sizeof Space, nullptr,
       MMSYSERR_INVALPARAM},
      {"query 5", 5, Speakers.dwLineID, 0, 1, sizeof Space, &Space, MMSYSERR_INVALFLAG},
  };
  for (const ControlsCase &C : ControlCases) {
    MIXERLINECONTROLS Controls{};
    Controls.cbStruct = sizeof Controls;
    Controls.dwLineID = C.LineId;
    Controls.dwControlID = C.Id;
    Controls.cControls = C.Count;
    Controls.cbmxctrl = C.Size;
    Controls.pamxctrl = C.Array;
    EXPECT_EQ(mixerGetLineControls(obj(M), &Controls, MIXER_OBJECTF_HMIXER | C.Flags), C.Want) << C.What;
  }

  MIXERLINE Recording = line(M, MIXER_GETLINEINFOF_DESTINATION, 1);
  MIXERCONTROL Mux = control(M, Recording.dwLineID, MIXERCONTROL_CONTROLTYPE_MUX);
  // Zeroed, and shared by the rows of the table below.
  DWORD Values[8] = {};
  struct DetailsCase {
    const char *What;
    DWORD Id, Channels, Items, Size, Flags;
    MMRESULT Want;
  };
  // The shapes are checked against the control: a stereo volume takes 1 or 2 channels and no
  // items, and the selector takes 1 channel and all 3 items. Value entries are 4 bytes, so a size
  // of 2 is too small.
  const DetailsCase Details[] = {
      {"no control", 999, 1, 0, 4, MIXER_GETCONTROLDETAILSF_VALUE, MIXERR_INVALCONTROL},
      {"three channels", Volume.dwControlID, 3, 0, 4, MIXER_GETCONTROLDETAILSF_VALUE, MMSYSERR_INVALPARAM},
      {"no channels", Volume.dwControlID, 0, 0, 4, MIXER_GETCONTROLDETAILSF_VALUE, MMSYSERR_INVALPARAM},
      {"items on a volume", Volume.dwControlID, 1, 2, 4, MIXER_GETCONTROLDETAILSF_VALUE, MMSYSERR_INVALPARAM},
      {"mux, two items", Mux.dwControlID, 1, 2, 4, MIXER_GETCONTROLDETAILSF_VALUE, MMSYSERR_INVALPARAM},
      {"mux, two channels", Mux.dwControlID, 2, 3, 4, MIXER_GETCONTROLDETAILSF_VALUE, MMSYSERR_INVALPARAM},
      {"small details", Volume.dwControlID, 1, 0, 2, MIXER_GETCONTROLDETAILSF_VALUE, MMSYSERR_INVALPARAM},
      {"list text of a volume", Volume.dwControlID, 1, 0, sizeof(MIXERCONTROLDETAILS_LISTTEXT),
       MIXER_GETCONTROLDETAILSF_LISTTEXT, MMSYSERR_INVALPARAM},
      {"small list text", Mux.dwControlID, 1, 3, 8, MIXER_GETCONTROLDETAILSF_LISTTEXT, MMSYSERR_INVALPARAM},
      {"query 4", Volume.dwControlID, 1, 0, 4, 4, MMSYSERR_INVALFLAG},
  };
  for (const DetailsCase &C : Details) {
    MIXERCONTROLDETAILS D{};
    D.cbStruct = sizeof D;
    D.dwControlID = C.Id;
    D.cChannels = C.Channels;
    D.cMultipleItems = C.Items;
    D.cbDetails = C.Size;
    D.paDetails = Values;
    EXPECT_EQ(mixerGetControlDetails(obj(M), &D, MIXER_OBJECTF_HMIXER | C.Flags), C.Want) << C.What;
    // Setting must refuse the same shapes with the same codes. The list text rows are left out
    // because those are read queries, and so is the row with an unknown query.
    if (C.Flags == MIXER_GETCONTROLDETAILSF_VALUE) {
      EXPECT_EQ(mixerSetControlDetails(obj(M), &D, MIXER_OBJECTF_HMIXER | C.Flags), C.Want) << C.What;
    }
  }
  MIXERCONTROLDETAILS Short{};
  // One byte short of the structure is enough to be refused, before any control is named.
  Short.cbStruct = sizeof Short - 1;
  EXPECT_EQ(mixerGetControlDetails(obj(M), &Short, MIXER_OBJECTF_HMIXER), DWORD(MMSYSERR_INVALPARAM));
  EXPECT_EQ(mixerSetControlDetails(obj(M), nullptr, MIXER_OBJECTF_HMIXER), DWORD(MMSYSERR_INVALPARAM));
}

// Describes a different card in the registry and expects the mixer to show it. The tree is read
// once per process, so the keys must be written before the first mixer call, in a process that has
// not yet read its tree.
TEST_F(MixerTest, TheLineTreeComesFromTheMachineRoot) {
  // A card with only a recording side: no speakers, so no master line.
  const char *Key = "Software\\Tavisk Platform\\Sound Mixer";
  // Writes one value, creating the key and its missing parents on the way. IsText chooses between
  // Text and Number, and the other argument is ignored. The assertion leaves only the lambda, so
  // the test itself runs on after a failure.
  auto put = [](const std::string &Path, const char *Name, const std::string &Text, DWORD Number, bool IsText) {
    HKEY K = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, Path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &K, nullptr),
              ERROR_SUCCESS);
    if (IsText)
      RegSetValueEx(K, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Text.c_str()), DWORD(Text.size() + 1));
    else
      RegSetValueEx(K, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Number), sizeof Number);
    RegCloseKey(K);
  };
  // The "Sound Mixer" key now exists, so nothing of the built-in layout is used.
  put(Key, "Device", "Other Card", 0, true);
  std::string Destination = std::string(Key) + "\\Destinations\\0";
  // No "Short Name" or "Channels" is written for this line, so it takes its short name from "Name"
  // and counts as stereo.
  put(Destination, "Name", "Recording Control", 0, true);
  put(Destination, "Component Type", "", MIXERLINE_COMPONENTTYPE_DST_WAVEIN, false);
  put(Destination, "Controls", "Mux", 0, true);
  // Subkeys are numbered from 0 without a gap, since reading stops at the first number missing.
  for (int S = 0; S < 2; ++S) {
    std::string Source = Destination + "\\Sources\\" + std::to_string(S);
    put(Source, "Name", S ? "Microphone" : "Line In", 0, true);
    put(Source, "Component Type", "", S ? MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE : MIXERLINE_COMPONENTTYPE_SRC_LINE,
        false);
    put(Source, "Channels", "", S ? 1 : 2, false);
    put(Source, "Controls", "Volume", 0, true);
  }
  // A selector with nothing to select is left out.
  std::string Empty = std::string(Key) + "\\Destinations\\1";
  put(Empty, "Name", "Voice", 0, true);
  put(Empty, "Component Type", "", MIXERLINE_COMPONENTTYPE_DST_VOICEIN, false);
  put(Empty, "Controls", "Mux", 0, true);
  MIXERCAPS Caps{};
  ASSERT_EQ(mixerGetDevCaps(0, &Caps, sizeof Caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(Caps.szPname, "Other Card");
  // The voice line counts as a destination although its only control was dropped.
  EXPECT_EQ(Caps.cDestinations, 2u);
  HMIXER M = open();
  MIXERLINE Speakers{};
  Speakers.cbStruct = sizeof Speakers;
  Speakers.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
  // Called directly, because the line helper expects success and this lookup must fail.
  EXPECT_EQ(mixerGetLineInfo(obj(M), &Speakers, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE),
            DWORD(MIXERR_INVALLINE));
  MIXERLINE Voice = line(M, MIXER_GETLINEINFOF_DESTINATION, 1);
  EXPECT_EQ(Voice.cControls, 0u);
  EXPECT_EQ(Voice.cConnections, 0u);
  MIXERLINE Recording = line(M, MIXER_GETLINEINFOF_DESTINATION, 0);
  MIXERCONTROL Mux = control(M, Recording.dwLineID, MIXERCONTROL_CONTROLTYPE_MUX);
  EXPECT_EQ(itemNames(M, Mux.dwControlID, 2), (std::vector<std::string>{"Line In", "Microphone"}));
  MIXERLINE Mic = line(M, MIXER_GETLINEINFOF_SOURCE, 0, 1);
  // Channels was written as 1, so the microphone's volume holds a single value, which is read
  // below with one channel.
  EXPECT_EQ(Mic.cChannels, 1u);
  MIXERCONTROL MicVolume = control(M, Mic.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME);
  // The default volume does not depend on where the tree came from.
  EXPECT_EQ(get(M, MicVolume.dwControlID, 1), (std::vector<DWORD>{0xC000}));
}

// Opens two handles with windows and one without, then changes a mute through the silent one. The
// notices must reach the handles that did not make the change.
TEST_F(MixerTest, AChangeIsPostedToTheWindowOfEveryOpenHandle) {
  HWND A = window(), B = window();
  HMIXER WithA = open(A), WithB = open(B), Silent = open();
  MIXERLINE Speakers = line(Silent, MIXER_GETLINEINFOF_DESTINATION, 0);
  MIXERCONTROL Mute = control(Silent, Speakers.dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE);
  ASSERT_EQ(set(Silent, Mute.dwControlID, {1}, 1), MMSYSERR_NOERROR);
  using Notice = std::pair<WPARAM, LPARAM>;
  // wParam is the handle that was opened with this window and not the one that wrote, so A and B
  // see different handles for the same control.
  EXPECT_EQ(notices(A), (std::vector<Notice>{{WPARAM(WithA), LPARAM(Mute.dwControlID)}}));
  EXPECT_EQ(notices(B), (std::vector<Notice>{{WPARAM(WithB), LPARAM(Mute.dwControlID)}}));
  // Writing the value it has already changes nothing.
  ASSERT_EQ(set(Silent, Mute.dwControlID, {1}, 1), MMSYSERR_NOERROR);
  // The first call to notices emptied the queue, so a message found here could come only from the
  // repeated write.
  EXPECT_TRUE(notices(A).empty());
  // A closed handle's window hears no more.
  ASSERT_EQ(mixerClose(WithB), MMSYSERR_NOERROR);
  // Already closed above, so it leaves the list that TearDown closes.
  Opened.erase(std::find(Opened.begin(), Opened.end(), WithB));
  // Back to 0, a real change again, so that A's notice shows posting still works while B stays
  // silent.
  ASSERT_EQ(set(Silent, Mute.dwControlID, {0}, 1), MMSYSERR_NOERROR);
  EXPECT_EQ(notices(A).size(), 1u);
  EXPECT_TRUE(notices(B).empty());
}

// The same set-up under its own suite name, so the test that starts a second process can be chosen
// or left out by filter.
class MixerProcesses : public MixerTest {};

// Lets mixer_peer write a volume from its own process, then checks both the shared value and the
// notice that reaches the window here.
TEST_F(MixerProcesses, AChangeInAnotherProcessReachesThisProcesssWindow) {
  HWND Window = window();
  HMIXER M = open(Window);
  MIXERLINE Speakers = line(M, MIXER_GETLINEINFOF_DESTINATION, 0);
  MIXERCONTROL Volume = control(M, Speakers.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME);
  std::string Program = std::string("Z:") + MM_HELPER_DIR + "/mixer_peer";
  // The peer parses both numbers as decimal and opens no handle: it addresses device 0 by number.
  std::string Line = "mixer_peer set " + std::to_string(Volume.dwControlID) + " 1234";
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Process{};
  // CreateProcess takes the command line as a writable buffer, hence data() on a string that is
  // not const.
  ASSERT_TRUE(CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                            &Process));
  bool Ended = WaitForSingleObject(Process.hProcess, 30000) == WAIT_OBJECT_0;
  // A peer that hangs is ended after 30 seconds, and its handles are closed before the assertions,
  // so a failure leaks neither.
  if (!Ended)
    TerminateProcess(Process.hProcess, 1);
  // Starts as a value that is not success, so a failed query cannot pass for one. The peer returns
  // the mixer call's result, or 100 for bad arguments.
  DWORD Exit = 99;
  GetExitCodeProcess(Process.hProcess, &Exit);
  CloseHandle(Process.hThread);
  CloseHandle(Process.hProcess);
  ASSERT_TRUE(Ended);
  ASSERT_EQ(Exit, DWORD(MMSYSERR_NOERROR));
  // The peer wrote one channel, which sets both.
  EXPECT_EQ(get(M, Volume.dwControlID, 2), (std::vector<DWORD>{1234, 1234}));
  // The notice travels over this process's socket: wait for it.
  MSG Msg{};
  bool Heard = false;
  // Up to 500 tries with 10 ms between them, so about 5 seconds before giving up. The loop ends as
  // soon as the notice is there.
  for (int Tries = 0; Tries < 500 && !Heard; ++Tries) {
    if (PeekMessage(&Msg, Window, MM_MIXM_CONTROL_CHANGE, MM_MIXM_CONTROL_CHANGE, PM_REMOVE))
      Heard = true;
    else
      Sleep(10);
  }
  ASSERT_TRUE(Heard);
  // The handle is the one opened here, although the peer that made the change had none.
  EXPECT_EQ(Msg.wParam, WPARAM(M));
  EXPECT_EQ(Msg.lParam, LPARAM(Volume.dwControlID));
}

} // namespace
