// The four filters' property pages as a person opens them from a graph: the
// registered filter made by its class, its pages asked for through
// ISpecifyPropertyPages and shown in the property frame. Each page shows its
// module's dialog with the controls it lists, looks as its golden picture,
// and what the person sets there reaches the filter.
#include "filters/capsink/capsink.h"
#include "filters/encmux/encmux.h"
#include "filters/madecfilt/madecfilt.h"
#include "filters/progscan/progscan.h"
#include "tools/testing/temp_machine_root.h"
#include "tools/testing/ui/image_compare.h"

#include "platform/com/com.h"
#include "platform/comctl/property_sheet.h"
#include "platform/user/render.h"
#include "platform/user/testing.h"

#include <functional>
#include <string>
#include <vector>

namespace {

namespace ui = tavisk::testing::ui;

// Holds one COM reference and releases it at the end of the scope. out() overwrites P without
// releasing it, so a Ref is filled once.
template <typename T> struct Ref {
  T *P = nullptr;
  ~Ref() {
    if (P)
      P->Release();
  }
  void **out() { return reinterpret_cast<void **>(&P); }
  T *operator->() const { return P; }
};

// The sheet's current page is a host window, and the page's own dialog is its first child. Null
// when no page is up.
HWND pageDialog(HWND Sheet) {
  HWND Host = reinterpret_cast<HWND>(SendMessage(Sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
  return Host ? GetWindow(Host, GW_CHILD) : nullptr;
}

std::string textOf(HWND Dialog, int Id) {
  char Text[128] = "";
  GetDlgItemText(Dialog, Id, Text, sizeof Text);
  return Text;
}

// Reads the caption of the first tab, index 0, whichever tab is selected. The control copies the
// text into the buffer that Item points to.
std::string tabText(HWND Sheet) {
  char Text[64] = "";
  TCITEM Item{};
  Item.mask = TCIF_TEXT;
  Item.pszText = Text;
  Item.cchTextMax = sizeof Text;
  SendMessage(reinterpret_cast<HWND>(SendMessage(Sheet, PSM_GETTABCONTROL, 0, 0)), TCM_GETITEM, 0,
              reinterpret_cast<LPARAM>(&Item));
  return Text;
}

// With nothing selected the list answers CB_ERR, which is negative, and the result is empty; tests
// can therefore use empty() to mean that no item was chosen.
std::string selectedText(HWND Dialog, int Id) {
  const LRESULT At = SendDlgItemMessage(Dialog, Id, CB_GETCURSEL, 0, 0);
  if (At < 0)
    return {};
  char Text[128] = "";
  SendDlgItemMessage(Dialog, Id, CB_GETLBTEXT, WPARAM(At), reinterpret_cast<LPARAM>(Text));
  return Text;
}

// What a person does with a list: picks an item; the list tells its dialog.
void choose(HWND Dialog, int Id, int Item) {
  // CB_SETCURSEL sends no notification by itself, so without the WM_COMMAND that follows the page
  // would never learn of the choice.
  SendDlgItemMessage(Dialog, Id, CB_SETCURSEL, WPARAM(Item), 0);
  SendMessage(Dialog, WM_COMMAND, MAKEWPARAM(Id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(Dialog, Id)));
}

// Types into an editable combo; the combo tells its dialog.
void type(HWND Dialog, int Id, const char *Text) {
  SetDlgItemText(Dialog, Id, Text);
  SendMessage(Dialog, WM_COMMAND, MAKEWPARAM(Id, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(Dialog, Id)));
}

class FilterPages : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so it has to be checked
    // for here.
    if (HasFatalFailure())
      return;
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  // Undoes SetUp in reverse order. The filters are held by Ref objects local to the test body, so
  // they are released before COM is shut down here.
  void TearDown() override {
    CoFreeUnusedLibraries();
    CoUninitialize();
    TempMachineRoot::TearDown();
  }

  // Opens the filter's pages in the property frame with Driver working the
  // first one; the picture of the frame is compared with Golden first.
  void openPages(IUnknown *Filter, const std::string &Golden, const std::function<void(HWND, HWND)> &Driver) {
    Ref<ISpecifyPropertyPages> Specify;
    ASSERT_EQ(Filter->QueryInterface(IID_ISpecifyPropertyPages, Specify.out()), S_OK);
    CAUUID Pages{};
    ASSERT_EQ(Specify->GetPages(&Pages), S_OK);
    ASSERT_EQ(Pages.cElems, 1u);
    // A failed ASSERT inside the driver leaves just the lambda. Driven then stays false, and the
    // check at the end reports it, as it does when the frame never appeared.
    bool Driven = false;
    // Has to be queued before the frame is created: OleCreatePropertyFrame is modal and returns
    // only after the sheet has closed, so nothing after it could work the page.
    tavisk::user::testing::queueDialogDriver("Filter Properties", [&](HWND Sheet) {
      HWND Dialog = pageDialog(Sheet);
      ASSERT_NE(Dialog, nullptr) << "the page's dialog is shown";
      RECT Box{};
      GetClientRect(Dialog, &Box);
      EXPECT_GT(Box.right, 100);
      EXPECT_GT(Box.bottom, 40);
      std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Sheet);
      ASSERT_TRUE(Shot);
      EXPECT_TRUE(ui::matchesGolden(*Shot, FILTER_PAGES_GOLDEN_DIR "/" + Golden, {8, 40}));
      Driver(Sheet, Dialog);
      Driven = true;
      // OK applies the page and closes the sheet. Whatever a test reads from the filter after
      // openPages is therefore the applied state, whereas reads inside Driver see the filter
      // before that.
      SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    });
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, "Filter", 1, &Filter, Pages.cElems, Pages.pElems, 0, 0, nullptr),
              S_OK);
    // GetPages allocates the array with the COM task allocator and leaves it to the caller to
    // free.
    CoTaskMemFree(Pages.pElems);
    EXPECT_TRUE(Driven) << "the frame showed the page";
  }
};

TEST_F(FilterPages, TheDeinterlacerPageSetsTheModeAtOnce) {
  Ref<IProgscanMode> Mode;
  ASSERT_EQ(CoCreateInstance(CLSID_Progscan, nullptr, CLSCTX_INPROC_SERVER, IID_IProgscanMode, Mode.out()), S_OK);
  // Setting mode 1 before opening proves that the page reads the filter: button 1001 has to be
  // checked because of this call. The click on 1002 then has to turn the mode into 2.
  ASSERT_EQ(Mode->put_DeInterMode(1), S_OK);
  LONG WhileOpen = -1;
  openPages(Mode.P, "progscan_page.png", [&](HWND Sheet, HWND Dialog) {
    EXPECT_EQ(tabText(Sheet), "Control");
    EXPECT_EQ(textOf(Dialog, 1000), "None");
    EXPECT_EQ(textOf(Dialog, 1002), "Adaptive0");
    EXPECT_EQ(IsDlgButtonChecked(Dialog, 1001), BST_CHECKED) << "the filter's mode, Average";
    SendDlgItemMessage(Dialog, 1002, BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(Dialog, 1001), BST_UNCHECKED);
    // Read while the sheet is still open. After OK the value 2 could have come from the apply
    // step, and the test would not show that the click alone was enough.
    Mode->get_DeInterMode(&WhileOpen);
  });
  EXPECT_EQ(WhileOpen, 2) << "a click reaches the filter before Apply";
}

TEST_F(FilterPages, TheAudioDecoderPageChoosesTheChannel) {
  Ref<IMadecChannel> Channel;
  ASSERT_EQ(CoCreateInstance(CLSID_MadecFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IMadecChannel, Channel.out()),
            S_OK);
  openPages(Channel.P, "madecfilt_page.png", [&](HWND Sheet, HWND Dialog) {
    EXPECT_EQ(tabText(Sheet), "Preferences");
    EXPECT_EQ(IsDlgButtonChecked(Dialog, 1006), BST_CHECKED) << "stereo, the filter's mode";
    EXPECT_EQ(textOf(Dialog, 1008), "Right");
    SendDlgItemMessage(Dialog, 1008, BM_CLICK, 0, 0);
  });
  // Unlike the deinterlacer's mode, this one is read after the sheet has closed, so the test
  // accepts a page that holds the choice back until OK. The starting value -1 makes a call that
  // stores nothing fail the check.
  int Mode = -1;
  Channel->GetChannelMode(&Mode);
  EXPECT_EQ(Mode, 2) << "OK applied the right channel";
}

TEST_F(FilterPages, TheCapsuleWriterPageSaysThereIsNothingToSet) {
  Ref<ICapsink> Writer;
  ASSERT_EQ(CoCreateInstance(CLSID_Capsink, nullptr, CLSCTX_INPROC_SERVER, IID_ICapsink, Writer.out()), S_OK);
  // Nothing is changed on this page; the driver checks its caption and text, and openPages still
  // presses OK.
  openPages(Writer.P, "capsink_page.png", [&](HWND Sheet, HWND Dialog) {
    EXPECT_EQ(tabText(Sheet), "Capsule writer");
    EXPECT_EQ(textOf(Dialog, 1000), "Nothing");
  });
}

TEST_F(FilterPages, TheEncoderPageShowsAndAppliesTheParameters) {
  Ref<IEncmux> Encmux;
  ASSERT_EQ(CoCreateInstance(CLSID_Encmux, nullptr, CLSCTX_INPROC_SERVER, IID_IEncmux, Encmux.out()), S_OK);
  // The controls exist only while the sheet is open, so their values are gathered here and
  // compared afterwards. The starting values are the opposite of what is expected, true for the
  // flags and 0 for the counts, so a driver that never ran cannot pass.
  struct Shown {
    std::string MuxType, EncodeType, InputFormat, InputSize, BaseRate, VideoMax, Frequency;
    bool MuxRateEnabled = true, RegularAudioEnabled = true;
    int EncodeTypes = 0, DisplaySizes = 0;
  } Seen;
  bool DirtyAfterShowing = true;
  openPages(Encmux.P, "encmux_page.png", [&](HWND Sheet, HWND Dialog) {
    EXPECT_EQ(tabText(Sheet), "Encode parameters");
    // The sheet enables its Apply button once a page reports a change. This has to be read before
    // choose and type below, which are real changes.
    DirtyAfterShowing = IsWindowEnabled(GetDlgItem(Sheet, ID_APPLY_NOW)) != FALSE;
    Seen.MuxType = selectedText(Dialog, 1021);
    Seen.EncodeType = selectedText(Dialog, 1018);
    Seen.Frequency = selectedText(Dialog, 1032);
    Seen.EncodeTypes = int(SendDlgItemMessage(Dialog, 1018, CB_GETCOUNT, 0, 0));
    Seen.DisplaySizes = int(SendDlgItemMessage(Dialog, 1017, CB_GETCOUNT, 0, 0));
    Seen.InputFormat = textOf(Dialog, 1023);
    Seen.InputSize = textOf(Dialog, 1031);
    Seen.BaseRate = textOf(Dialog, 1024);
    Seen.VideoMax = textOf(Dialog, 1038);
    Seen.MuxRateEnabled = IsWindowEnabled(GetDlgItem(Dialog, 1020)) != FALSE;
    Seen.RegularAudioEnabled = IsWindowEnabled(GetDlgItem(Dialog, 1044)) != FALSE;
    // The list index is also the value expected in the filter: item 3 has to come back as
    // dwVideoType 3, while item 6 of the size list has to come back as width 720 and height 480.
    choose(Dialog, 1018, 3);   // MPEG-2 progressive
    choose(Dialog, 1017, 6);   // 720x480
    type(Dialog, 1019, "4000000");
    // The field showed 70 when the page opened, so reading 80 from the filter later proves that
    // the typed text was applied.
    type(Dialog, 1038, "80");
  });
  EXPECT_EQ(Seen.MuxType, "API_SYS_MPEG_MUXTYPE_MPEG2_PS");
  EXPECT_FALSE(Seen.EncodeType.empty());
  EXPECT_EQ(Seen.EncodeTypes, 9);
  EXPECT_EQ(Seen.DisplaySizes, 9);
  EXPECT_FALSE(Seen.Frequency.empty());
  EXPECT_FALSE(Seen.InputFormat.empty());
  // The size depends on the filter's defaults, so just the form, two numbers around an x, is
  // looked for.
  EXPECT_NE(Seen.InputSize.find('x'), std::string::npos);
  EXPECT_EQ(Seen.BaseRate, "API_VID_INPUT_FRAMERATE_2997");
  EXPECT_EQ(Seen.VideoMax, "70");
  EXPECT_FALSE(Seen.MuxRateEnabled);
  EXPECT_FALSE(Seen.RegularAudioEnabled);
  EXPECT_FALSE(DirtyAfterShowing) << "showing the values changes nothing";

  PsmuxSetup Setup;
  // ppVideoParam is followed between InitEncParams and ExitEncParams only. This is an ASSERT
  // because the reads below need the structure to be set up.
  ASSERT_EQ(Encmux->InitEncParams(&Setup), S_OK);
  Encmux->get_EncParams(&Setup);
  EXPECT_EQ(Setup.ppVideoParam[0]->dwVideoType, 3u);
  EXPECT_EQ(Setup.ppVideoParam[0]->dwDisplayWidth, 720u);
  EXPECT_EQ(Setup.ppVideoParam[0]->dwDisplayHeight, 480u);
  EXPECT_EQ(Setup.ppVideoParam[0]->dwBitRate, 4000000u);
  Encmux->ExitEncParams(&Setup);
  DWORD VideoMax = 0;
  Encmux->get_VideoMaxBuffers(&VideoMax);
  EXPECT_EQ(VideoMax, 80u);
}

} // namespace
