// The volume keys on the machine's mixer: the raw values written, the 0-19
// scale, mute, and the result codes when a mixer call fails.
#include "irremote/master_volume.h"

#include "platform/kernel/testing/temp_root.h"
#include "platform/mm/mm.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace irremote;

// The speakers volume (every channel) or mute as another program sees them.
std::vector<DWORD> speakersValues(DWORD Type) {
  HMIXER M = nullptr;
  // A failed call is only recorded here, since gtest's ASSERT macros need a function that returns
  // void; the read then goes on.
  EXPECT_EQ(mixerOpen(&M, 0, 0, 0, 0), MMSYSERR_NOERROR);
  auto *Obj = reinterpret_cast<HMIXEROBJ>(M);
  MIXERLINE Line{};
  Line.cbStruct = sizeof Line;
  Line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
  EXPECT_EQ(mixerGetLineInfo(Obj, &Line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE),
            MMSYSERR_NOERROR);
  MIXERCONTROL Control{};
  MIXERLINECONTROLS Controls{};
  Controls.cbStruct = sizeof Controls;
  Controls.dwLineID = Line.dwLineID;
  Controls.dwControlType = Type;
  Controls.cControls = 1;
  Controls.cbmxctrl = sizeof Control;
  Controls.pamxctrl = &Control;
  EXPECT_EQ(mixerGetLineControls(Obj, &Controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE),
            MMSYSERR_NOERROR);
  // A uniform control holds one value for the whole line, so it is read as one channel. That is
  // why the tests expect two values for the volume but a single one for the mute.
  const DWORD Channels = (Control.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : Line.cChannels;
  std::vector<DWORD> Values(Channels);
  MIXERCONTROLDETAILS Details{};
  Details.cbStruct = sizeof Details;
  Details.dwControlID = Control.dwControlID;
  Details.cChannels = Channels;
  Details.cbDetails = sizeof(DWORD);
  // The buffer belongs to Values, which must have its final size before this pointer is taken.
  Details.paDetails = Values.data();
  EXPECT_EQ(mixerGetControlDetails(Obj, &Details, MIXER_OBJECTF_HMIXER), MMSYSERR_NOERROR);
  mixerClose(M);
  return Values;
}

int OpensSeen = 0;
MMRESULT countingOpen(LPHMIXER M, UINT Id, DWORD_PTR Cb, DWORD_PTR Inst, DWORD Flags) {
  ++OpensSeen;
  return mixerOpen(M, Id, Cb, Inst, Flags);
}
MMRESULT refusingCaps(UINT_PTR, LPMIXERCAPS, UINT) { return MMSYSERR_BADDEVICEID; }
MMRESULT refusingId(HMIXEROBJ, UINT *, DWORD) { return MMSYSERR_NODRIVER; }
MMRESULT refusingOpen(LPHMIXER, UINT, DWORD_PTR, DWORD_PTR, DWORD) { return MMSYSERR_ALLOCATED; }
// Answers for device 0 and refuses any other Id, so the caps query on device 0 passes and a later
// one, made with another Id, fails.
MMRESULT refusingOpenCaps(UINT_PTR Id, LPMIXERCAPS Caps, UINT Size) {
  return Id == 0 ? mixerGetDevCaps(Id, Caps, Size) : MMSYSERR_INVALHANDLE;
}
int ClosesSeen = 0;
// Closes the mixer for real before it reports failure, so the failing cases leave no handle open.
MMRESULT refusingClose(HMIXER M) {
  ++ClosesSeen;
  mixerClose(M);
  return MMSYSERR_INVALHANDLE;
}
MMRESULT refusingLine(HMIXEROBJ, LPMIXERLINE, DWORD) { return MIXERR_INVALLINE; }
MMRESULT refusingSet(HMIXEROBJ, LPMIXERCONTROLDETAILS, DWORD) { return MMSYSERR_ERROR; }

class MasterVolumeTest : public ::testing::Test {
protected:
  // Must stand before Volume: members are built in this order, so the root is in place first and
  // goes last.
  tavisk::kernel::test::TempRoot Root{"irremote-volume"};
  MasterVolume Volume;
};

TEST_F(MasterVolumeTest, StepTenOfNineteenWritesItsShareOfTheControlRange) {
  EXPECT_EQ(Volume.setMasterVolume(10, 0, 19), MixerOk);
  // 10 * 65535 / 19 is 34492.1, stored as 34492 on both channels. Reading back gives 34492 * 19 /
  // 65535 = 9.99997, so the getter has to round: cutting off the fraction would return 9.
  EXPECT_EQ(speakersValues(MIXERCONTROL_CONTROLTYPE_VOLUME), (std::vector<DWORD>{34492, 34492}));
  EXPECT_EQ(Volume.getMasterVolume(0, 19), 10);
  EXPECT_EQ(Volume.setMasterVolume(19, 0, 19), MixerOk);
  EXPECT_EQ(speakersValues(MIXERCONTROL_CONTROLTYPE_VOLUME), (std::vector<DWORD>{65535, 65535}));
}

TEST_F(MasterVolumeTest, OutOfScaleValuesAreRefusedWithoutOpeningTheMixer) {
  MixerCalls Calls;
  Calls.open = countingOpen;
  MasterVolume Watched(Calls);
  OpensSeen = 0;
  EXPECT_EQ(Watched.setMasterVolume(20, 0, 19), VolumeAboveMaximum);
  EXPECT_EQ(Watched.setMasterVolume(-1, 0, 19), VolumeBelowMinimum);
  EXPECT_EQ(OpensSeen, 0);
  // The top of the scale is still a legal value, and the one open it causes shows that the counter
  // would have seen an open in the refused calls.
  EXPECT_EQ(Watched.setMasterVolume(19, 0, 19), MixerOk);
  EXPECT_EQ(OpensSeen, 1);
}

TEST_F(MasterVolumeTest, KeysStepTheScaleStopAtItsEndsAndUnmute) {
  // From 17 the three presses give 18, 19 and 19; from 1 the two downward presses give 0 and 0.
  // Mute is set before each run, so the zero read afterwards comes from the keys.
  ASSERT_EQ(Volume.setMasterVolume(17, 0, 19), MixerOk);
  ASSERT_EQ(Volume.setMasterMute(1), MixerOk);
  Volume.volumeUp();
  EXPECT_EQ(Volume.getMasterVolume(0, 19), 18);
  EXPECT_EQ(Volume.getMasterMute(), 0);
  Volume.volumeUp();
  Volume.volumeUp(); // at 19 it stays
  EXPECT_EQ(Volume.getMasterVolume(0, 19), 19);
  EXPECT_EQ(speakersValues(MIXERCONTROL_CONTROLTYPE_VOLUME), (std::vector<DWORD>{65535, 65535}));

  ASSERT_EQ(Volume.setMasterVolume(1, 0, 19), MixerOk);
  ASSERT_EQ(Volume.setMasterMute(1), MixerOk);
  Volume.volumeDown();
  Volume.volumeDown();
  EXPECT_EQ(Volume.getMasterVolume(0, 19), 0);
  EXPECT_EQ(Volume.getMasterMute(), 0);
}

TEST_F(MasterVolumeTest, MuteToggleTwiceRestores) {
  ASSERT_EQ(Volume.setMasterMute(0), MixerOk);
  Volume.muteToggle();
  EXPECT_EQ(Volume.getMasterMute(), 1);
  EXPECT_EQ(speakersValues(MIXERCONTROL_CONTROLTYPE_MUTE), (std::vector<DWORD>{1}));
  Volume.muteToggle();
  EXPECT_EQ(Volume.getMasterMute(), 0);
}

TEST_F(MasterVolumeTest, EachFailingCallHasItsResultCode) {
  struct Case {
    void (*Break)(MixerCalls &);
    int Code;
  };
  const Case Cases[] = {
      {[](MixerCalls &C) { C.getDevCaps = refusingCaps; }, MixerNoCaps},
      {[](MixerCalls &C) { C.getId = refusingId; }, MixerNoId},
      {[](MixerCalls &C) { C.open = refusingOpen; }, MixerNoOpen},
      {[](MixerCalls &C) { C.getDevCaps = refusingOpenCaps; }, MixerNoOpenCaps},
      {[](MixerCalls &C) { C.getLineInfo = refusingLine; }, MixerFailed},
      {[](MixerCalls &C) { C.setControlDetails = refusingSet; }, MixerFailed},
      {[](MixerCalls &C) { C.close = refusingClose; }, MixerFailed},
  };
  for (const Case &C : Cases) {
    // A fresh table for each row, so exactly one call is broken at a time. The value 5 lies inside
    // the scale, which leaves the mixer calls as the only cause of a failure.
    MixerCalls Calls;
    C.Break(Calls);
    MasterVolume Broken(Calls);
    EXPECT_EQ(Broken.setMasterVolume(5, 0, 19), C.Code);
  }
  // The close is tried once, also on a failing path.
  MixerCalls Calls;
  Calls.close = refusingClose;
  Calls.setControlDetails = refusingSet;
  // The loop's last row has already counted a close.
  ClosesSeen = 0;
  EXPECT_EQ(MasterVolume(Calls).setMasterMute(1), MixerFailed);
  EXPECT_EQ(ClosesSeen, 1);
}

} // namespace
