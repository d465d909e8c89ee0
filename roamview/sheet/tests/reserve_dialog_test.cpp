// The timer recording dialog from the player's resource library on each
// system clock: a new recording ten minutes ahead, OK disabled at two
// minutes, the hour's up-down across twelve, an existing record's title,
// channel and made name, an imported file cut to 720 minutes, OK's record
// and profile values; rendered to look at.
#include "roamview/sheet/reserve_dialog.h"

#include "roamview/res/resource_ids.h"

#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "platform/user/render.h"
#include "tools/testing/temp_machine_root.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace roamview::sheet {
namespace {

// Opens the timer recording dialog with the clock stopped at a fixed time and reads its controls
// as a user would see them. The fixture supplies the resource library, the settings profile and
// the clock. Each test sets the machine language before it constructs the dialog, because the
// language decides between twelve and twenty-four hour fields. A change to one field shows in the
// others, in times() and in the state of OK. Pressing OK makes the record that GetRecord returns
// and writes the duration to the profile.
const std::vector<ReserveChannel> DialogChannels = {
    {"Ch 1 Alpha", "alpha,Alpha One"}, {"Ch 3 News TV", "news,News TV"}, {"Ch12 Bravo", "bravo"}};

// Expected times are in December 2026, local time like the clock set in SetUp; only day, hour and
// minute vary.
uint32_t dialogAt(int Day, int Hour, int Minute) {
  return uint32_t(secondsOfLocalTime(schedwiz::WizTime{2026, 12, Day, Hour, Minute, 0}));
}

class ReserveDialogTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    Resources = LoadLibrary("roamviewres.dll");
    ASSERT_NE(Resources, nullptr);
    Previous = AfxGetResourceHandle();
    AfxSetResourceHandle(Resources);
    HKEY Key = nullptr;
    DWORD Disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Corvane\\Player\\Settings", 0, nullptr, 0,
                             KEY_READ | KEY_WRITE, nullptr, &Key, &Disposition),
              ERROR_SUCCESS);
    Profile.emplace(Key);
    // Now is 18 December 2026, 20:50 local time.
    const int64_t Now = secondsOfLocalTime(schedwiz::WizTime{2026, 12, 18, 20, 50, 0});
    // The clock counts in steps of 100 nanoseconds from 1601. 11644473600 is the number of seconds
    // from there to 1970, and 10000000 such steps make a second.
    tavisk::kernel::setTestClockFixed((Now + 11644473600LL) * 10000000LL);
    tavisk::kernel::resetMessageBoxes();
  }
  void TearDown() override {
    tavisk::kernel::clearTestClock();
    // Profile is a member and would outlive this method, so it is released here, before the
    // machine root is taken down.
    Profile.reset();
    if (Resources) {
      AfxSetResourceHandle(Previous);
      FreeLibrary(Resources);
    }
    TempMachineRoot::TearDown();
  }
  void render(CDialog &Dialog, const std::string &Name) {
    Dialog.ShowWindow(SW_SHOW);
    EXPECT_TRUE(tavisk::ui::renderWindowToPng(Dialog.GetSafeHwnd(), rootHostPath() + "/" + Name));
    if (const char *Keep = std::getenv("TAVISK_KEEP_PNG"))
      tavisk::ui::renderWindowToPng(Dialog.GetSafeHwnd(), std::string(Keep) + "/" + Name);
  }
  std::string itemText(CDialog &Dialog, int Id) {
    char Text[256] = "";
    ::GetDlgItemText(Dialog.GetSafeHwnd(), Id, Text, sizeof Text);
    return Text;
  }
  // Setting the text of an edit field notifies the dialog of a change, so its handlers run as they
  // do for typed text.
  void type(CDialog &Dialog, int Id, const char *Text) { ::SetDlgItemText(Dialog.GetSafeHwnd(), Id, Text); }
  bool okEnabled(CDialog &Dialog) { return ::IsWindowEnabled(::GetDlgItem(Dialog.GetSafeHwnd(), IDOK)) != FALSE; }

  HINSTANCE Resources = nullptr, Previous = nullptr;
  std::optional<RegistryReserveProfile> Profile;
};

TEST_F(ReserveDialogTest, ANewRecordingStartsTenMinutesAheadInEachClock) {
  // 20:50 plus ten minutes is 21:00, and one hour on is 22:00. The twelve-hour clock shows 9 and
  // 10 with PM, the others 21 and 22 with empty marks.
  const struct {
    LANGID Language;
    const char *StartHour, *StopHour, *StartMark, *StopMark, *Png;
  } Cases[] = {
      {0x0409, "9", "10", "PM", "PM", "reserve-new-0409.png"},
      {0x0411, "21", "22", "", "", "reserve-new-0411.png"},
      {0x0809, "21", "22", "", "", "reserve-new-0809-server.png"},
  };
  for (const auto &C : Cases) {
    ASSERT_TRUE(tavisk::kernel::setMachineLanguage(C.Language));
    CReserveDialog Dialog(*Profile, DialogChannels);
    // The server page's form, connected, on the third system.
    const bool ServerForm = C.Language == 0x0809;
    // The form and the host are both set before Create.
    Dialog.setServerForm(ServerForm);
    Dialog.setServerHost(ServerForm ? "tvserver.local" : "");
    ASSERT_TRUE(Dialog.Create(res::ReserveDialog));
    SCOPED_TRACE(C.Language);
    EXPECT_EQ(itemText(Dialog, res::ReserveHourStart), C.StartHour);
    EXPECT_EQ(itemText(Dialog, res::ReserveMinuteStart), "00");
    EXPECT_EQ(itemText(Dialog, res::ReserveHourStop), C.StopHour);
    EXPECT_EQ(itemText(Dialog, res::ReserveStartMark), C.StartMark);
    EXPECT_EQ(itemText(Dialog, res::ReserveStopMark), C.StopMark);
    EXPECT_EQ(itemText(Dialog, res::ReserveDuration), "1:00");
    EXPECT_EQ(itemText(Dialog, res::ReserveChannel), "Ch 1 Alpha");
    EXPECT_EQ(Dialog.helpContext(), 5000u);
    // render shows the dialog, so it has to come before the two checks below: IsWindowVisible is
    // true for a control only while its parent is visible too.
    render(Dialog, C.Png);
    EXPECT_EQ(::IsWindowVisible(::GetDlgItem(Dialog.GetSafeHwnd(), res::ReserveFreeLabel)) != FALSE, ServerForm);
    EXPECT_EQ(::IsWindowVisible(::GetDlgItem(Dialog.GetSafeHwnd(), res::ReserveServerName)) != FALSE, ServerForm);
    EXPECT_TRUE(okEnabled(Dialog));
    Dialog.DestroyWindow();
  }
}

TEST_F(ReserveDialogTest, OkStaysDisabledAtTwoMinutes) {
  ASSERT_TRUE(tavisk::kernel::setMachineLanguage(0x0409));
  CReserveDialog Dialog(*Profile, DialogChannels);
  ASSERT_TRUE(Dialog.Create(res::ReserveDialog));
  // Start 9:00 PM; the stop typed as 9:02 PM, then 9:03 PM.
  type(Dialog, res::ReserveHourStop, "9");
  // The stop is now 21:02 against a start of 21:00. Two minutes are still too short for OK, and
  // three, typed further down, are enough.
  type(Dialog, res::ReserveMinuteStop, "02");
  EXPECT_EQ(Dialog.times().duration(), 2);
  // Below an hour the duration is written in minutes, from an hour on as hours and minutes, like
  // "1:00" for a new recording.
  EXPECT_EQ(itemText(Dialog, res::ReserveDuration), "2 min");
  EXPECT_FALSE(okEnabled(Dialog));
  render(Dialog, "reserve-two-minutes.png");
  // Sent straight to the dialog, the command arrives even though the button is disabled. The
  // handler therefore has to check the duration itself.
  Dialog.SendMessage(WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(Dialog.IsWindowVisible()) << "Enter does not store a disabled OK's record";
  EXPECT_FALSE(Dialog.GetRecord().exists());
  type(Dialog, res::ReserveMinuteStop, "03");
  EXPECT_TRUE(okEnabled(Dialog));
  // Changing the start keeps the duration: 9:30 PM to 9:33 PM.
  type(Dialog, res::ReserveMinuteStart, "30");
  EXPECT_EQ(itemText(Dialog, res::ReserveMinuteStop), "33");
  // 21:30 plus the kept three minutes.
  EXPECT_EQ(Dialog.times().stop(), dialogAt(18, 21, 33));
  Dialog.DestroyWindow();
}

TEST_F(ReserveDialogTest, TheHourUpDownCrossesTwelveWithTheKeyboard) {
  ASSERT_TRUE(tavisk::kernel::setMachineLanguage(0x0409));
  CReserveDialog Dialog(*Profile, DialogChannels);
  ASSERT_TRUE(Dialog.Create(res::ReserveDialog));
  HWND Hour = ::GetDlgItem(Dialog.GetSafeHwnd(), res::ReserveHourStart);
  type(Dialog, res::ReserveHourStart, "11"); // 11 PM to midnight
  // Two steps, from 11 to 12 and from 12 to 1. Each is a key press and its release, sent to the
  // hour field.
  for (int Step = 0; Step < 2; ++Step) {
    ::SendMessage(Hour, WM_KEYDOWN, VK_UP, 0);
    ::SendMessage(Hour, WM_KEYUP, VK_UP, 0);
  }
  EXPECT_EQ(itemText(Dialog, res::ReserveHourStart), "1") << "the up-down wraps from 12 to 1";
  EXPECT_EQ(itemText(Dialog, res::ReserveStartMark), "AM") << "past twelve is the morning";
  // Only the time of day moves: the date stays the 18th, so 1:00 lies before the clock's 20:50 on
  // the same day.
  EXPECT_EQ(Dialog.times().start(), dialogAt(18, 1, 0));
  Dialog.DestroyWindow();
}

TEST_F(ReserveDialogTest, AnExistingRecordIsModifiedAndItsMadeNameMadeAgain) {
  ASSERT_TRUE(tavisk::kernel::setMachineLanguage(0x0411));
  ReserveRecord Record;
  // 23:30 to 0:15 runs over midnight and lasts 45 minutes.
  Record.Start = dialogAt(19, 23, 30);
  Record.Stop = dialogAt(20, 0, 15);
  // This text is not in the channel list. Its station "news" is one of the raw names of the second
  // entry, which is how the list finds "Ch 3 News TV".
  setField(Record.Channel, "Ch45 news");
  // The name has the form the dialog makes itself: date, start time and station. That is why OK
  // may replace it, while the memo stays as it was.
  setField(Record.Name, "12/19 23:30 news");
  setField(Record.Memo, "kept");
  // The number stands in the profile before the dialog is constructed. It selects the long play
  // button checked below and comes out again as the record's mode.
  ASSERT_TRUE(Profile->writeNumber("RecMode", 2));
  CReserveDialog Dialog(*Profile, DialogChannels);
  // Given before Create, the record turns the dialog into a modification, with its own title and
  // help context 6000 in place of 5000.
  Dialog.SetRecord(Record);
  ASSERT_TRUE(Dialog.Create(res::ReserveDialog));
  EXPECT_EQ(Dialog.helpContext(), 6000u);
  char Title[64] = "";
  ::GetWindowText(Dialog.GetSafeHwnd(), Title, sizeof Title);
  EXPECT_STREQ(Title, "Modify timer recording");
  EXPECT_EQ(itemText(Dialog, res::ReserveChannel), "Ch 3 News TV") << "found by its station among the raw names";
  // A stop at 0:15 on the next day is shown as hour 24 on this clock.
  EXPECT_EQ(itemText(Dialog, res::ReserveHourStop), "24");
  EXPECT_EQ(itemText(Dialog, res::ReserveDuration), "45 min");
  EXPECT_EQ(::IsDlgButtonChecked(Dialog.GetSafeHwnd(), res::ReserveLongPlayRadio), UINT(BST_CHECKED));
  render(Dialog, "reserve-modify-0411.png");
  // The start moves to 22:30 and the 45 minutes are kept, so the stop becomes 23:15, back on the
  // 19th.
  type(Dialog, res::ReserveHourStart, "22");
  // Queued before OK is sent, because the message box opens and must be answered while SendMessage
  // is still running.
  tavisk::kernel::queueMessageBoxAnswer(IDOK);
  Dialog.SendMessage(WM_COMMAND, IDOK, 0);
  const ReserveRecord Out = Dialog.GetRecord();
  EXPECT_EQ(Out.Start, dialogAt(19, 22, 30));
  EXPECT_EQ(Out.Stop, dialogAt(19, 23, 15));
  EXPECT_STREQ(Out.Channel, "Ch 3 News TV");
  // Made again from the new start and the station part: the text after the
  // channel's first word.
  EXPECT_STREQ(Out.Name, "12/19 22:30 3 News TV");
  EXPECT_STREQ(Out.Memo, "kept");
  EXPECT_EQ(Out.Mode, 2u);
  // Stored in minutes, the duration of the recording just accepted.
  EXPECT_EQ(Profile->number("PrevDuration", 0), 45);
  const auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_NE(Boxes[0].Text.find("Please forward"), std::string::npos);
  Dialog.DestroyWindow();
}

TEST_F(ReserveDialogTest, AnImportedDayLongProgrammeIsCutTo720Minutes) {
  ASSERT_TRUE(tavisk::kernel::setMachineLanguage(0x0409));
  std::filesystem::create_directories(rootHostPath() + "/drives/C");
  // 5:00 to 29:00 is 24 hours, the 1,440 minutes that the file format still allows. The dialog
  // then cuts the recording to its own 720.
  std::ofstream(rootHostPath() + "/drives/C/day.tvpi")
      << "version: 2\nstation: Alpha One\nchannel: 1\nyear: 2026\nmonth: Dec\ndate: 19\nstart: 5:00\nend: 29:00\n"
         "title: All day\n";
  std::ofstream(rootHostPath() + "/drives/C/bad.tvpi") << "version: 3\n";
  {
    CReserveDialog Failing(*Profile, DialogChannels);
    // The import needs no window: the failure is reported in one message box with its code and by
    // the return value.
    EXPECT_FALSE(Failing.ProgramInfoImport("C:\\bad"));
    const auto Boxes = tavisk::kernel::takeShownMessageBoxes();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_NE(Boxes[0].Text.find("(Nmb1118)"), std::string::npos);
  }
  CReserveDialog Dialog(*Profile, DialogChannels);
  // Imported before Create, so the fields are filled from the file when the window appears.
  ASSERT_TRUE(Dialog.ProgramInfoImport("C:\\day.tvpi"));
  EXPECT_TRUE(Dialog.imported());
  ASSERT_TRUE(Dialog.Create(res::ReserveDialog));
  char Title[64] = "";
  ::GetWindowText(Dialog.GetSafeHwnd(), Title, sizeof Title);
  // The dialog holds a filled record, yet it counts as a new recording: an import does not make it
  // a modification.
  EXPECT_STREQ(Title, "New Timer Recording");
  EXPECT_EQ(Dialog.helpContext(), 5000u);
  // The file's station "Alpha One" is among the raw names of this entry.
  EXPECT_EQ(itemText(Dialog, res::ReserveChannel), "Ch 1 Alpha");
  EXPECT_EQ(Dialog.times().duration(), 720);
  EXPECT_EQ(itemText(Dialog, res::ReserveDuration), "12:00");
  // 5:00 plus 720 minutes is 17:00, shown as 5 with PM.
  EXPECT_EQ(itemText(Dialog, res::ReserveHourStop), "5");
  EXPECT_EQ(itemText(Dialog, res::ReserveStopMark), "PM");
  render(Dialog, "reserve-imported-0409.png");
  Dialog.DestroyWindow();
}

} // namespace
} // namespace roamview::sheet
