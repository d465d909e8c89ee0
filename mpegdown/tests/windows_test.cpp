// The converter's windows in the test's own process, over the resource
// library: the progress window's percentage and cancel, the message
// window's queue, Exit and Cancel Converting while a conversion runs, and
// each window rendered against its golden.
#include "mpegdown/app/converter_dialogs.h"
#include "mpegdown/app/converter_panels.h"
#include "mpegdown/app/main_frame.h"
#include "mpegdown/res/resource_ids.h"

#include "platform/com/com.h"
#include "platform/comctl/comctl.h"
#include "platform/mfc/mfc.h"
#include "platform/shell/browse_folder.h"
#include "platform/shell/testing.h"
#include "platform/shell/tray.h"
#include "platform/user/render.h"
#include "platform/user/testing.h"
#include "tools/testing/temp_machine_root.h"
#include "tools/testing/ui/image_compare.h"
#include "tools/testing/ui/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace mpegdown {
namespace {

namespace ui = tavisk::testing::ui;

// Shared by every golden comparison below through looksLike.
const ui::Tolerance kGoldenTolerance{8, 40};

// The program's profile lives under the application's name.
class ConverterTestApp : public CWinApp {
public:
  ConverterTestApp() : CWinApp("MPEG2 to MPEG1 Converter") {}
};
// MFC expects one global application object. The tests use it for the profile and call its
// PreTranslateMessage by hand; its message loop is not started here.
ConverterTestApp TheTestApp;

class ConverterWindows : public tavisk::testing::TempMachineRoot {
protected:
  // The order matters: MFC must know the resource library and the progress bar's class must be
  // registered before a test creates a window from a template.
  void SetUp() override {
    TempMachineRoot::SetUp();
    if (HasFatalFailure())
      return;
    Resources = LoadLibrary("mpegdownres.dll");
    ASSERT_NE(Resources, nullptr);
    // Makes MFC look for dialog templates and strings in the library instead of in the test
    // program, which does not carry them.
    AfxSetResourceHandle(Resources);
    INITCOMMONCONTROLSEX Controls{sizeof Controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&Controls);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // Must come before the first profile call: it sends the profile to the registry, where MFC
    // would otherwise use an INI file.
    TheTestApp.SetRegistryKey("Corvane Corporation\\Tavisk");
    // 0 is the value the start-up notice stores when its box is ticked.
    TheTestApp.WriteProfileInt("Settings", "BootMsg", 0);
  }
  // Undoes the set-up in reverse. MFC's resource handle is cleared before the library is freed, so
  // it does not point at an unloaded module, and Resources is still null if the set-up stopped
  // early.
  void TearDown() override {
    CoUninitialize();
    AfxSetResourceHandle(nullptr);
    if (Resources)
      FreeLibrary(Resources);
    TempMachineRoot::TearDown();
  }
  // Returns an empty string for a missing control and cuts longer texts at 511 characters.
  static std::string text(HWND Dialog, int Id) {
    char Buffer[512] = {};
    GetDlgItemText(Dialog, Id, Buffer, sizeof Buffer);
    return Buffer;
  }
  // Handles what is queued and returns as soon as the queue is empty, so it never waits. It offers
  // no key to accelerators or dialog keys; a test that needs those has to call
  // PreTranslateMessage.
  static void pump() {
    MSG Msg;
    while (PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&Msg);
      DispatchMessage(&Msg);
    }
  }
  // Returns an assertion result, not a bool, so that a failed comparison can say why. A window
  // that cannot be rendered is reported apart from one that looks different.
  static ::testing::AssertionResult looksLike(HWND Window, const char *Golden) {
    std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Window);
    if (!Shot)
      return ::testing::AssertionFailure() << "no render of " << Golden;
    return ui::matchesGolden(*Shot, std::string(MPEGDOWN_GOLDEN_DIR "/") + Golden, kGoldenTolerance);
  }

  HMODULE Resources = nullptr;
};

TEST_F(ConverterWindows, TheProgressWindowShowsItsPercentageAndKeepsItsCancel) {
  // The progress window disables its owner, so the test gives it a bare popup whose state can be
  // checked before and after.
  CWnd Owner;
  ASSERT_TRUE(Owner.CreateEx(0, nullptr, "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  CConvertProgressDlg Progress;
  ASSERT_TRUE(Progress.Create(&Owner));
  EXPECT_FALSE(Owner.IsWindowEnabled()) << "the owner takes no input meanwhile";
  // A position above 100 has the hundred taken off, so 150 shows "50%", while exactly 100 stays
  // "100%" and does not fall back to 0.
  Progress.SetPos(150);
  EXPECT_EQ(text(Progress.GetSafeHwnd(), res::ProgressText), "50%");
  Progress.SetPos(100);
  EXPECT_EQ(text(Progress.GetSafeHwnd(), res::ProgressText), "100%");
  Progress.SetPos(37);
  Progress.ShowWindow(SW_SHOW);
  EXPECT_TRUE(looksLike(Progress.GetSafeHwnd(), "progress.png"));
  // Cancel sets the flag; the window stays until the run has cleaned up.
  EXPECT_FALSE(Progress.IsCancelled());
  // Posted, not sent, and the test pumps no messages before it asks. IsCancelled therefore has to
  // take the message off the queue itself, which is what lets a busy conversion notice the button.
  Progress.PostMessage(WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(Progress.IsCancelled());
  EXPECT_TRUE(IsWindow(Progress.GetSafeHwnd()));
  // Also enables the owner again; if this were left out, the main window would stay dead to input
  // after a conversion.
  Progress.Destroy();
  EXPECT_TRUE(Owner.IsWindowEnabled());
  Owner.DestroyWindow();
}

TEST_F(ConverterWindows, TheMessageWindowShowsEachTextInTurnThenHides) {
  CConvertMessageDlg Messages;
  ASSERT_TRUE(Messages.Create(nullptr));
  // The first text appears at once and the other two wait, so a later message never overwrites one
  // that has not had its time.
  Messages.ShowMessage("first");
  Messages.ShowMessage("second");
  Messages.ShowMessage("third");
  EXPECT_TRUE(Messages.IsWindowVisible());
  EXPECT_EQ(text(Messages.GetSafeHwnd(), res::MessageText), "first");
  // Each tick of its five-second timer shows the next text.
  Messages.SendMessage(WM_TIMER, 101, 0);
  // The tick is sent by hand with the timer's ID, 101, so the test does not wait five seconds.
  EXPECT_EQ(text(Messages.GetSafeHwnd(), res::MessageText), "second");
  Messages.SendMessage(WM_TIMER, 101, 0);
  EXPECT_EQ(text(Messages.GetSafeHwnd(), res::MessageText), "third");
  EXPECT_TRUE(Messages.IsWindowVisible());
  // The third tick finds no text left, and only then does the window hide.
  Messages.SendMessage(WM_TIMER, 101, 0);
  EXPECT_FALSE(Messages.IsWindowVisible());
  // A long text with line breaks, shown after the window has hidden itself, gives the golden image
  // its wrapping.
  Messages.ShowMessage("Cannot convert the Video Capsule \n'news'\nsince there is not enough disk space for saving "
                       "the converted data.");
  EXPECT_TRUE(looksLike(Messages.GetSafeHwnd(), "message.png"));
  Messages.DestroyWindow();
}

TEST_F(ConverterWindows, ExitWaitsWhileAConversionRunsAndCancelConvertingReachesIt) {
  // Created with new and never deleted here, because an MFC frame deletes itself once its window
  // is destroyed. It must not live on the stack.
  auto *Frame = new CMainFrame("C:\\Docs");
  ASSERT_TRUE(Frame->LoadFrame(res::MainFrame, WS_OVERLAPPEDWINDOW));
  CConverterWnd *Main = Frame->converterWnd();
  ASSERT_TRUE(Main);
  // Deals with messages left over from creating the frame, so that the later pump handles the
  // posted Exit alone.
  pump();
  // Puts the window into its converting state without a real conversion; closeProgress below ends
  // that state.
  Main->openProgress();
  ASSERT_TRUE(Main->converting());
  EXPECT_FALSE(Main->CommandEnabled(res::CmdExit));
  EXPECT_TRUE(Main->CommandEnabled(res::CmdCancelConverting));
  // Posted straight to the frame, past any greyed menu item, so the refusal has to hold where the
  // command is handled. The check after it shows that Exit is not taken for a cancel either.
  Frame->PostMessage(WM_COMMAND, res::CmdExit, 0);
  pump();
  ASSERT_TRUE(IsWindow(Frame->GetSafeHwnd())) << "Exit is not carried out while converting";
  EXPECT_FALSE(Main->isCancelled());
  // Sent to the frame, although the cancelled state is read from its child: the command has to be
  // routed on to the converter window.
  Frame->SendMessage(WM_COMMAND, res::CmdCancelConverting, 0);
  EXPECT_TRUE(Main->isCancelled());
  Main->closeProgress();
  EXPECT_TRUE(Main->CommandEnabled(res::CmdExit));
  EXPECT_FALSE(Main->CommandEnabled(res::CmdCancelConverting));
  Frame->DestroyWindow();
}

// Drop data in one of the explorer's formats.
HGLOBAL dropBlock(const std::vector<uint32_t> &Words) {
  // The explorer's formats are runs of 32-bit words. The block is movable, as clipboard data must
  // be, so it is locked only for the copy.
  HGLOBAL Block = GlobalAlloc(GMEM_MOVEABLE, Words.size() * 4);
  std::memcpy(GlobalLock(Block), Words.data(), Words.size() * 4);
  GlobalUnlock(Block);
  return Block;
}

TEST_F(ConverterWindows, TheDropTargetTakesTheExplorersFormats) {
  auto *Frame = new CMainFrame("C:\\Docs");
  ASSERT_TRUE(Frame->LoadFrame(res::MainFrame, WS_OVERLAPPEDWINDOW));
  CConverterWnd *Main = Frame->converterWnd();
  pump();
  // Registering the same name gives the same message number throughout the session, so this number
  // equals the one the drop target posts.
  const UINT Dropped = RegisterWindowMessage("VidmoraVideoCapsuleDropped");
  struct Case {
    const char *Format;
    std::vector<uint32_t> Words;
    DROPEFFECT Effect;
    bool Taken;
    LPARAM Posted; // -1: nothing posted
    std::vector<uint32_t> Listed;
  };
  // One capsule is posted as the message's lParam and the list stays empty. Several are put in the
  // list and 0 is posted. The multi format holds a count and then pairs whose second word is the
  // ID: {2, 1, 7, 2, 9} gives 7 and 9. The NotPlay format shows no drop effect, yet the drop
  // counts as handled and posts nothing; an unknown format is not taken at all.
  const Case Cases[] = {
      {"VidmoraCapsuleTape", {42}, DROPEFFECT_COPY, true, 42, {}},
      {"VidmoraCapsuleList", {43}, DROPEFFECT_COPY, true, 43, {}},
      {"VidmoraCapsuleMulti", {2, 1, 7, 2, 9}, DROPEFFECT_COPY, true, 0, {7, 9}},
      // A count beyond the pairs present is cut to them.
      {"VidmoraCapsuleMulti", {5, 1, 11}, DROPEFFECT_COPY, true, 0, {11}},
      {"VidmoraCapsuleNotPlay", {44}, DROPEFFECT_NONE, true, -1, {}},
      {"SomethingElse", {45}, DROPEFFECT_NONE, false, -1, {}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Format);
    // Emptied by hand so that the IDs of one row cannot satisfy the next.
    Main->dropTarget().Ids.clear();
    COleDataSource Source;
    // The data source takes over the block from here, so the test does not free it.
    Source.CacheGlobalData(CLIPFORMAT(RegisterClipboardFormat(C.Format)), dropBlock(C.Words));
    COleDataObject Data;
    // FALSE keeps the data object from releasing the interface, which belongs to Source. Source is
    // declared first and so outlives Data.
    Data.Attach(Source.GetInterface(), FALSE);
    EXPECT_EQ(Main->dropTarget().OnDragOver(Main, &Data, 0, CPoint(5, 5)), C.Effect);
    EXPECT_EQ(Main->dropTarget().OnDrop(Main, &Data, C.Effect, CPoint(5, 5)), C.Taken ? TRUE : FALSE);
    MSG Msg;
    // The filter lets only the drop message through, and taking it off the queue keeps it out of
    // the next row.
    const bool Posted = PeekMessage(&Msg, Main->GetSafeHwnd(), Dropped, Dropped, PM_REMOVE);
    EXPECT_EQ(Posted ? Msg.lParam : -1, C.Posted);
    EXPECT_EQ(Main->dropTarget().Ids, C.Listed);
  }
  Frame->DestroyWindow();
}

// The class under which the hook is registered below. It has to be the one the frame asks COM for,
// or the hook would note no call.
DEFINE_GUID(HookClassOfTest, 0xFB99C639, 0xB3F9, 0x11D2, 0xB1, 0x4C, 0x00, 0x10, 0x5A, 0x1F, 0x41, 0x84);

// A system-event hook object that notes its calls as "member: args".
class NotingHook final : public IDispatch, public IClassFactory {
public:
  std::vector<std::string> Calls;
  // Both base interfaces bring an IUnknown of their own, so a request for IUnknown is always
  // answered with the IDispatch side, as COM's identity rule demands.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void **Object) override {
    if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IDispatch))
      *Object = static_cast<IDispatch *>(this);
    else if (IsEqualGUID(Iid, IID_IClassFactory))
      *Object = static_cast<IClassFactory *>(this);
    else
      return *Object = nullptr, E_NOINTERFACE;
    return S_OK;
  }
  // Constant counts, because the hook lives on the test's stack and must not be deleted by a last
  // Release.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *, REFIID Iid, void **Object) override {
    return QueryInterface(Iid, Object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *Count) override { return *Count = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID Member, REFIID, LCID, WORD, DISPPARAMS *Params, VARIANT *, EXCEPINFO *,
                                   UINT *) override {
    // Arguments are stored last first, so the loop runs from the highest index down to write them
    // in calling order. A call of member 1 with 10 and 20 becomes "1: 10 20", and any argument
    // that is not a VT_I4 becomes "?".
    std::string Call = std::to_string(Member) + ":";
    for (UINT I = Params ? Params->cArgs : 0; I-- > 0;)
      Call += " " + (Params->rgvarg[I].vt == VT_I4 ? std::to_string(Params->rgvarg[I].lVal) : std::string("?"));
    Calls.push_back(Call);
    return S_OK;
  }
};

TEST_F(ConverterWindows, TheFrameAnnouncesItselfToTheSystemEventHook) {
  NotingHook Hook;
  DWORD Cookie = 0;
  // Registered before the frame exists, since the announcement is expected by the time LoadFrame
  // returns. The cast picks one of the two IUnknown bases, which would otherwise be ambiguous.
  ASSERT_EQ(CoRegisterClassObject(HookClassOfTest, static_cast<IDispatch *>(&Hook), CLSCTX_INPROC_SERVER,
                                  REGCLS_MULTIPLEUSE, &Cookie),
            S_OK);
  auto *Frame = new CMainFrame("C:\\Docs");
  ASSERT_TRUE(Frame->LoadFrame(res::MainFrame, WS_OVERLAPPEDWINDOW));
  const LONG Instance = LONG(reinterpret_cast<uintptr_t>(AfxGetInstanceHandle()));
  // Exactly one call is expected so far: member 1 with the instance handle, narrowed to 32 bits,
  // and then the thread's ID.
  EXPECT_EQ(Hook.Calls, std::vector<std::string>{"1: " + std::to_string(Instance) + " " +
                                                 std::to_string(LONG(GetCurrentThreadId()))});
  Frame->DestroyWindow();
  // Revoked while the hook is still alive and before TearDown closes COM.
  CoRevokeClassObject(Cookie);
}

TEST_F(ConverterWindows, TheTrayIconAnimatesAndItsDoubleClickShowsTheProgram) {
  auto *Frame = new CMainFrame("C:\\Docs");
  ASSERT_TRUE(Frame->LoadFrame(res::MainFrame, WS_OVERLAPPEDWINDOW));
  CConverterWnd *Main = Frame->converterWnd();
  // Finds the icon afresh on each call, because the shell's record changes with every update. If
  // there is none, an empty record with a null owner comes back.
  auto icon = [&] {
    for (const tavisk::shell::TrayIcon &I : tavisk::shell::trayIcons())
      if (I.Owner == Main->GetSafeHwnd() && I.Id == 1001)
        return I;
    return tavisk::shell::TrayIcon{};
  };
  const tavisk::shell::TrayIcon Idle = icon();
  ASSERT_EQ(Idle.Owner, Main->GetSafeHwnd());
  EXPECT_EQ(Idle.Tip, "MPEG2 to MPEG1 Converter");
  // Frames 1 to 5, then 1 again: six different pictures in all.
  std::vector<uint64_t> Seen{Idle.Icon};
  for (int Step = 0; Step < 6; ++Step) {
    Main->AnimateTrayIcon("Converting (7%)", false);
    Seen.push_back(icon().Icon);
  }
  EXPECT_EQ(icon().Tip, "Converting (7%)");
  EXPECT_EQ(Seen[6], Seen[1]);
  // Takes the idle picture and the five frames. They are sorted first because std::unique drops
  // only neighbouring duplicates; 6 left over means that no two are alike.
  std::vector<uint64_t> Distinct(Seen.begin(), Seen.begin() + 6);
  std::sort(Distinct.begin(), Distinct.end());
  EXPECT_EQ(std::unique(Distinct.begin(), Distinct.end()) - Distinct.begin(), 6);
  // The second argument ends the animation: the idle picture returns, and the empty text is
  // replaced by the program's name.
  Main->AnimateTrayIcon("", true);
  EXPECT_EQ(icon().Icon, Idle.Icon);
  EXPECT_EQ(icon().Tip, "MPEG2 to MPEG1 Converter");

  // Hidden in the tray, a double click brings the program back.
  EXPECT_FALSE(Frame->IsWindowVisible());
  ASSERT_TRUE(tavisk::shell::clickTrayIcon(Main->GetSafeHwnd(), 1001, WM_LBUTTONDBLCLK));
  pump();
  EXPECT_TRUE(Frame->IsWindowVisible());
  Frame->DestroyWindow();
  EXPECT_EQ(icon().Owner, nullptr) << "the icon goes with the window";
}

TEST_F(ConverterWindows, TheFolderPickerTakesAShortcutsTargetFolder) {
  ASSERT_TRUE(CreateDirectory("C:\\Video", nullptr));
  ASSERT_TRUE(CreateDirectory("C:\\Video\\Real", nullptr));
  // Shortcuts are symbolic links on this platform.
  const std::string Host = rootHostPath() + "/drives/C/Video/";
  // The link is made through the host's path, as the Windows calls used here create only folders.
  ASSERT_EQ(::symlink((Host + "Real").c_str(), (Host + "Link").c_str()), 0);

  CWnd Owner;
  ASSERT_TRUE(Owner.CreateEx(0, nullptr, "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  // Output kind 0 is the capsule and 1 the file set, so the dialog opens with its folder controls
  // disabled until the file choice is clicked.
  COutputSettingsDlg Dialog(&Owner, 0, "C:\\Docs");
  ASSERT_TRUE(Dialog.Create(res::OutputDialog, &Owner));
  const HWND D = Dialog.GetSafeHwnd();
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(D, res::BrowseButton))) << "a capsule needs no folder";
  Dialog.SendMessage(WM_COMMAND, MAKEWPARAM(res::OutputFileRadio, BN_CLICKED), 0);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(D, res::BrowseButton)));

  // Forgets earlier pickers, so the single dialog counted below is the one opened here.
  tavisk::shell::testing::resetShellRecords();
  // Queued before the click, because SendMessage does not return until the picker has closed.
  tavisk::shell::testing::queueDialogAnswer("C:\\Video\\Link");
  Dialog.SendMessage(WM_COMMAND, MAKEWPARAM(res::BrowseButton, BN_CLICKED), 0);
  EXPECT_EQ(text(D, res::FolderEdit), "C:\\Video\\Real");
  const auto Shown = tavisk::shell::testing::takeDialogs();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Title, "Select the folder where you want to save.");
  // Masked with the two wanted flags, so further flags on the picker do not fail the test.
  EXPECT_EQ(Shown[0].Flags & (BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE), BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE);
  // Cancelling the picker changes nothing.
  tavisk::shell::testing::queueDialogAnswer(std::nullopt);
  Dialog.SendMessage(WM_COMMAND, MAKEWPARAM(res::BrowseButton, BN_CLICKED), 0);
  EXPECT_EQ(text(D, res::FolderEdit), "C:\\Video\\Real");

  Dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  // OK copies the controls into these public members, and callers read them after the dialog has
  // ended.
  EXPECT_EQ(Dialog.Output, 1);
  EXPECT_EQ(Dialog.Folder, "C:\\Video\\Real");
  // OK may already have destroyed the window, so it is destroyed here only if it still exists.
  if (IsWindow(D))
    Dialog.DestroyWindow();
  Owner.DestroyWindow();
}

TEST_F(ConverterWindows, TheStartUpNoticeClosesItselfAndRemembersItsBox) {
  CWnd Owner;
  ASSERT_TRUE(Owner.CreateEx(0, nullptr, "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  // Unticked goes first, because the set-up has stored 0 and only a real write makes it 1. The
  // ticked round then has to turn that 1 back into 0, so neither round can pass on a value left
  // behind.
  for (bool Ticked : {false, true}) {
    SCOPED_TRACE(Ticked);
    CBootMessageDlg Boot;
    ASSERT_TRUE(Boot.CreateFor(&Owner));
    EXPECT_EQ(text(Boot.GetSafeHwnd(), res::BootText1058),
              "Converting starts when you drag the Video Capsule from Vidmora Explorer.");
    if (Ticked)
      Boot.CheckDlgButton(res::BootCheck, BST_CHECKED);
    // Its five-second timer.
    Boot.SendMessage(WM_TIMER, 312, 0);
    EXPECT_FALSE(Boot.IsWindowVisible());
    // The default of 7 is a value the notice never stores, so a missing entry cannot pass for a
    // result.
    EXPECT_EQ(TheTestApp.GetProfileInt("Settings", "BootMsg", 7), Ticked ? 0u : 1u);
    Boot.DestroyWindow();
  }
  Owner.DestroyWindow();
}

TEST_F(ConverterWindows, ThePanelSwitchResizesTheFrameAndIsRemembered) {
  // Written before the frame is loaded, so that it starts with the full panel; 1 stands for the
  // small one.
  TheTestApp.WriteProfileInt("Settings", "WindowMode", 0);
  auto *Frame = new CMainFrame("C:\\Docs");
  ASSERT_TRUE(Frame->LoadFrame(res::MainFrame, WS_OVERLAPPEDWINDOW));
  const HWND Main = Frame->converterWnd()->GetSafeHwnd();
  // Returns the first child whose own style is visible. IsWindowVisible would not do, because it
  // also asks the hidden parents.
  auto shownPanel = [&] {
    // Its own visible style: the frame itself stays hidden here.
    for (HWND C = GetWindow(Main, GW_CHILD); C; C = GetWindow(C, GW_HWNDNEXT))
      if (GetWindowLong(C, GWL_STYLE) & WS_VISIBLE)
        return C;
    return HWND(nullptr);
  };
  // Compares sizes only, since one rectangle is in client coordinates and the other in screen
  // coordinates.
  auto clientFits = [&](HWND Panel) {
    RECT Client{}, P{};
    GetClientRect(Frame->GetSafeHwnd(), &Client);
    GetWindowRect(Panel, &P);
    return Client.right - Client.left == P.right - P.left && Client.bottom - Client.top == P.bottom - P.top;
  };
  const HWND Full = shownPanel();
  ASSERT_TRUE(Full);
  EXPECT_TRUE(clientFits(Full));
  SendMessage(Full, WM_COMMAND, MAKEWPARAM(res::PanelSwitch, BN_CLICKED), 0);
  pump();
  const HWND Mini = shownPanel();
  ASSERT_TRUE(Mini);
  EXPECT_NE(Mini, Full);
  EXPECT_TRUE(clientFits(Mini));
  EXPECT_EQ(TheTestApp.GetProfileInt("Settings", "WindowMode", 7), 1u);
  SendMessage(Mini, WM_COMMAND, MAKEWPARAM(res::PanelSwitch, BN_CLICKED), 0);
  pump();
  // The very same window as at the start: switching hides the full panel and shows it again
  // instead of building a new one.
  EXPECT_EQ(shownPanel(), Full);
  EXPECT_EQ(TheTestApp.GetProfileInt("Settings", "WindowMode", 7), 0u);
  Frame->DestroyWindow();
}

// The full panel, shown in the frame (the frame itself stays hidden).
HWND shownFullPanel(CMainFrame &Frame) {
  // Returns the first visible child, whichever panel that is. It is the full one only if
  // WindowMode was 0 when the frame was loaded, so callers write that value first.
  const HWND Main = Frame.converterWnd()->GetSafeHwnd();
  for (HWND C = GetWindow(Main, GW_CHILD); C; C = GetWindow(C, GW_HWNDNEXT))
    if (GetWindowLong(C, GWL_STYLE) & WS_VISIBLE)
      return C;
  return nullptr;
}

void clickButton(HWND Dialog, int Id) {
  // Carries the button's handle in lParam, as a real click does, for handlers that look at the
  // sender.
  SendMessage(Dialog, WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), LPARAM(GetDlgItem(Dialog, Id)));
}

// Each "Setting..." button keeps the output of its own kind of request: the
// dialog's choice is written to that kind's values and shown beside the
// button; a cancelled dialog writes nothing.
TEST_F(ConverterWindows, EachSettingButtonWritesItsOwnRequestsOutput) {
  using tavisk::user::testing::queueDialogDriver;
  TheTestApp.WriteProfileInt("Settings", "WindowMode", 0);
  auto *Frame = new CMainFrame("C:\\Docs");
  ASSERT_TRUE(Frame->LoadFrame(res::MainFrame, WS_OVERLAPPEDWINDOW));
  const HWND Panel = shownFullPanel(*Frame);
  ASSERT_TRUE(Panel);
  // Loaded from the resources, so the comparison below follows the text the panel itself uses.
  CString CapsuleText;
  CapsuleText.LoadString(res::VideoCapsule);

  // The driver has to be queued first: the settings dialog is modal, so the click below returns
  // only after the driver has filled it in and closed it.
  queueDialogDriver(res::OutputDialog, [](HWND Dialog) {
    // The file choice comes before the folder text because the folder box is disabled while the
    // capsule is chosen.
    clickButton(Dialog, res::OutputFileRadio);
    SetDlgItemText(Dialog, res::FolderEdit, "C:\\Out");
    SendMessage(Dialog, WM_COMMAND, IDOK, 0);
  });
  clickButton(Panel, res::DDSetting);
  // Nothing here stores 7, so reading 7 means that the entry does not exist.
  EXPECT_EQ(TheTestApp.GetProfileInt("Settings", "DDOutput", 7), 1u);
  EXPECT_EQ(std::string(TheTestApp.GetProfileString("Settings", "DDFolder", "none").GetString()), "C:\\Out");
  EXPECT_EQ(text(Panel, res::DDTarget), "C:\\Out");
  EXPECT_EQ(TheTestApp.GetProfileInt("Settings", "AutoOutput", 7), 7u) << "the other kind's value was written";

  queueDialogDriver(res::OutputDialog, [](HWND Dialog) {
    clickButton(Dialog, res::OutputCapsuleRadio);
    SendMessage(Dialog, WM_COMMAND, IDOK, 0);
  });
  clickButton(Panel, res::AutoSetting);
  EXPECT_EQ(TheTestApp.GetProfileInt("Settings", "AutoOutput", 7), 0u);
  EXPECT_EQ(text(Panel, res::AutoTarget), CapsuleText.GetString());
  // Choosing the capsule leaves the folder entry unwritten, so the default "none" comes back.
  EXPECT_EQ(std::string(TheTestApp.GetProfileString("Settings", "AutoFolder", "none").GetString()), "none");

  // Picks the opposite of the stored choice before cancelling; if Cancel saved anything, DDOutput
  // would read 0 below instead of 1.
  queueDialogDriver(res::OutputDialog, [](HWND Dialog) {
    clickButton(Dialog, res::OutputCapsuleRadio);
    SendMessage(Dialog, WM_COMMAND, IDCANCEL, 0);
  });
  clickButton(Panel, res::DDSetting);
  EXPECT_EQ(TheTestApp.GetProfileInt("Settings", "DDOutput", 7), 1u);
  EXPECT_EQ(text(Panel, res::DDTarget), "C:\\Out");
  EXPECT_EQ(GetFocus(), GetDlgItem(Panel, res::DDSetting)) << "the focus goes back to the button";
  Frame->DestroyWindow();
}

// Ctrl+Shift+Alt+L, the log's only way in, works with the focus in the
// full panel: the program's loop offers each key to the panel's
// accelerators before the dialog's own keys.
TEST_F(ConverterWindows, TheLogOpensByItsKeysFromThePanel) {
  using tavisk::user::testing::takeShownDialogs;
  TheTestApp.WriteProfileInt("Settings", "WindowMode", 0);
  auto *Frame = new CMainFrame("C:\\Docs");
  ASSERT_TRUE(Frame->LoadFrame(res::MainFrame, WS_OVERLAPPEDWINDOW));
  const HWND Panel = shownFullPanel(*Frame);
  ASSERT_TRUE(Panel);
  const HWND Button = GetDlgItem(Panel, res::DDSetting);
  // The frame is shown and brought to the front first, because the focus has to sit on a button of
  // the panel for the key to take its usual way.
  Frame->ShowWindow(SW_SHOW);
  SetForegroundWindow(Frame->GetSafeHwnd());
  SetFocus(Button);
  // Empties the record of shown dialogs, so that only those opened by the keys are counted.
  takeShownDialogs();
  // The key as the loop takes it from the queue, with the modifiers held.
  auto offerL = [&](std::initializer_list<WORD> Held) {
    // The modifiers are really pressed, since accelerators look at the keyboard's state and not at
    // the message.
    for (WORD Key : Held)
      ui::keyDown(Key);
    // With Alt held, Windows reports a key as WM_SYSKEYDOWN and sets bit 29 of lParam; the low 1
    // is the repeat count. A plain WM_KEYDOWN would not match an accelerator that includes Alt.
    const bool WithAlt = std::find(Held.begin(), Held.end(), VK_MENU) != Held.end();
    MSG Key{Button, UINT(WithAlt ? WM_SYSKEYDOWN : WM_KEYDOWN), 'L', LPARAM(WithAlt ? 1 << 29 : 0) | 1, 0, {}};
    TheTestApp.PreTranslateMessage(&Key);
    // Released again so that the second call starts with no modifier held; a leftover Alt would
    // open the log there too.
    for (WORD Key : Held)
      ui::keyUp(Key);
  };
  offerL({VK_CONTROL, VK_SHIFT, VK_MENU});
  std::vector<tavisk::user::testing::ShownDialog> Shown = takeShownDialogs();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].TemplateId, res::LogDialog);
  offerL({VK_CONTROL, VK_SHIFT});
  EXPECT_TRUE(takeShownDialogs().empty()) << "without Alt the keys are not the log's";
  Frame->DestroyWindow();
}

TEST_F(ConverterWindows, PanelsAndDialogsLookAsDesigned) {
  auto *Frame = new CMainFrame("C:\\Docs");
  ASSERT_TRUE(Frame->LoadFrame(res::MainFrame, WS_OVERLAPPEDWINDOW));
  CConverterWnd *Main = Frame->converterWnd();
  Frame->ShowWindow(SW_SHOW);
  pump();
  EXPECT_TRUE(looksLike(Frame->GetSafeHwnd(), "frame_full_panel.png"));
  // The mode is stored first because ApplyWindowMode is given no argument and takes it from the
  // profile.
  TheTestApp.WriteProfileInt("Settings", "WindowMode", 1);
  Main->ApplyWindowMode();
  pump();
  EXPECT_TRUE(looksLike(Frame->GetSafeHwnd(), "frame_mini_panel.png"));

  COutputSettingsDlg Output(Frame, 1, "C:\\Docs\\Converted");
  // Created modeless, so the call returns and the test can render the window; a modal dialog would
  // block here.
  ASSERT_TRUE(Output.Create(res::OutputDialog, Frame));
  Output.ShowWindow(SW_SHOW);
  EXPECT_TRUE(looksLike(Output.GetSafeHwnd(), "output_settings.png"));
  // "Video Capsule" disables the folder.
  Output.SendMessage(WM_COMMAND, MAKEWPARAM(res::OutputCapsuleRadio, BN_CLICKED), 0);
  // Checked after the golden was compared, since the click changes how the dialog looks.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Output.GetSafeHwnd(), res::FolderEdit)));
  Output.DestroyWindow();

  CBootMessageDlg Boot;
  ASSERT_TRUE(Boot.CreateFor(Frame));
  EXPECT_TRUE(looksLike(Boot.GetSafeHwnd(), "boot_message.png"));
  Boot.DestroyWindow();

  // A line in the form LogLine writes: 65 seconds appear as "0.00:01:05", and "(*)" marks a
  // capsule still being recorded.
  CConvertLogDlg Log({"Fri Dec 18 06:00:00 2026 - Fri Dec 18 06:01:05 2026 (0.00:01:05) news(*)"}, Frame);
  ASSERT_TRUE(Log.Create(res::LogDialog, Frame));
  Log.ShowWindow(SW_SHOW);
  EXPECT_TRUE(looksLike(Log.GetSafeHwnd(), "log.png"));
  Log.DestroyWindow();

  CAboutDlg About(Frame);
  ASSERT_TRUE(About.Create(res::AboutDialog, Frame));
  About.ShowWindow(SW_SHOW);
  EXPECT_TRUE(looksLike(About.GetSafeHwnd(), "about.png"));
  About.DestroyWindow();
  // Last, because the dialogs above are owned by the frame and Windows destroys owned windows
  // together with their owner.
  Frame->DestroyWindow();
}

} // namespace
} // namespace mpegdown
