/*
 * Builds the parts that turn remote keys into actions, connects them through callbacks and routes
 * window messages to them. The constructor only wires the objects together; initialise then
 * searches for the receiver, reads the target set-up and prepares the feedback window. Later,
 * device, power and command messages lead back to findHid, which opens the receiver and copies its
 * state into the dispatcher's settings. NowStandby links the power and device paths, because
 * findHid does nothing while it is set. onDestroy closes the receiver and frees the feedback
 * controller, and runs its work once.
 */
#include "irremote/main_window.h"

#include "irremote/feedback_settings.h"
#include "irremote/padmote_actions.h"
#include "irremote/registry_read.h"
#include "irremote/startup.h"
#include "irremote/viewer_title.h"
#include "lookup/inputcaps/inputcaps.h"
#include "platform/shell/system_events.h"
#include "platform/user/user.h"

#include <cstdio>

namespace irremote {
namespace {

constexpr WPARAM HideCommand = 8120, HideLaterCommand = 35201, FindHidCommand = 35202;
constexpr WPARAM AllowTransferCommand = 35209, RefuseTransferCommand = 35210;

// Formats one log line from a notice's parameters and the tick count in milliseconds. Event and
// Data are cut to 32 bits to fit the format, and snprintf limits the line to 95 characters.
std::string noticeLine(const char *Name, WPARAM Event, LPARAM Data) {
  char Line[96];
  std::snprintf(Line, sizeof Line, "%s 0x%0x, 0x%x, %d", Name, static_cast<unsigned>(Event),
                static_cast<unsigned>(Data), static_cast<int>(GetTickCount()));
  return Line;
}

} // namespace

// The order of creation follows the references: the context is filled before TargetActions takes
// it, the dispatcher needs the actions, and the key input needs the dispatcher. Many callbacks
// capture this, so the object must stay at one address; the header deletes copying.
MainWindow::MainWindow(HWND Window, IrremoteLog &Log) : Window(Window), Log(Log) {
  Table = makeRemoteKeyTable(RegisterWindowMessageA("Remlink"));
  Ctx.MainWindow = Window;
  Ctx.Log = &Log;
  Ctx.ListLine = [this](const std::string &L) { list(L); };
  // The context points to the member itself, so when initialise assigns the WinDVD table, the
  // pointer sees the new rows without being set again.
  Ctx.Table = &Table;
  Rx = std::make_unique<Receiver>(Window, Log, [this](const std::string &L) { list(L); });
  Actions = std::make_unique<TargetActions>(Ctx);
  // CountryCode is a public member that the owner can set after construction, so it is read when
  // asked for and not captured by value.
  Actions->CountryCode = [this] { return CountryCode; };
  Actions->Padmote.AfterFailedSuspend = [this] {
    if (!Rx->isOpen())
      findHid();
    Rx->enableHidDataTransfer(1);
    NowStandby = false;
  };
  Dispatcher = std::make_unique<KeyDispatcher>(*Actions, Log);
  Input = std::make_unique<KeyInput>(Window, *Dispatcher, Log);
  Console = std::make_unique<ConsoleSession>(Log, [this](const std::string &L) { list(L); });
  // These callbacks look up Console and Actions at the time of the call, which is why the key
  // input needs no reference to either.
  Input->ConsoleConnected = [this] { return Console->connected(); };
  Input->DvdScanArmed = [this] { return Actions->Dvd.scanArmed(); };
  Input->MelodromScanArmed = [this] { return Actions->Media.melodromScanArmed(); };

  SettingsSheetHooks Hooks;
  Hooks.Window = Window;
  Hooks.Log = &Log;
  // The receiver's flags are consulted only while it is open; a closed receiver answers false.
  Hooks.ReceiverHasPadmote = [this] { return Rx->isOpen() && Rx->flags().HasPadmote; };
  Hooks.ReceiverHasPcCategory = [this] { return Rx->isOpen() && Rx->flags().HasPcCategory; };
  Hooks.FeedbackExists = [this] { return FeedbackView && FeedbackView->window(); };
  Hooks.HasAnalogRear = [] { return bHasAnalogRear() == 1; };
  Hooks.HasAnalogFront = [] { return bHasAnalogFront() == 1; };
  Hooks.PadmotePageIndex = [this] { return Actions->Padmote.pageIndex(); };
  Hooks.ApplyPadmoteCategories = [this] { applyPadmoteCategories(); };
  // Reads the stored values for the sheet, apart from the category, which comes from memory. It
  // also has a side effect: an existing feedback controller takes over the stored fade mode.
  Hooks.RemoconValues = [this] {
    RemoconSheetValues V;
    V.PcCategoryId = PcCategoryId;
    V.Position = readRemoconUIPosition();
    V.FontSize = readRemoconUIFontSize();
    V.FadeoutMode = readRemoconUIFadeoutMode();
    if (Feedback)
      Feedback->Fade.FadeOutMode = V.FadeoutMode != 0;
    return V;
  };
  Hooks.ApplyRemoconValues = [this](const RemoconSheetValues &V) { applyRemoconValues(V); };
  Sheets = std::make_unique<SettingsSheets>(std::move(Hooks));
  // Actions was created long before Sheets, so these two callbacks can be connected only at the
  // end.
  Actions->PadmoteSheetOpen = [this] { return Sheets->padmoteSheetOpen(); };
  Actions->PadmoteSheetKey = [this](uint16_t Category, int Key) { Sheets->padmoteSheetKey(Category, Key); };
}

// Input 1 uses index 0 of the settings and input 2 index 1. A disabled input is sent category 0
// instead of being skipped, so the receiver does not keep an earlier value. Input 2 is sent only
// when the front analogue input is present.
void MainWindow::applyPadmoteCategories() {
  const PadmoteVideoSettings S = readPadmoteSettings();
  if (!Rx->isOpen())
    return;
  Rx->sendPadmoteCategory(1, S.Enabled[0] ? S.Category[0] : 0);
  if (bHasAnalogFront() == 1)
    Rx->sendPadmoteCategory(2, S.Enabled[1] ? S.Category[1] : 0);
}

// Puts the sheet's values into effect and stores them. The category goes to four places that must
// agree: the member, the dispatcher's settings, the receiver and the registry. Position, font size
// and fade mode are applied and stored only while a feedback controller exists.
void MainWindow::applyRemoconValues(const RemoconSheetValues &V) {
  PcCategoryId = V.PcCategoryId;
  Dispatcher->Settings.PcCategoryIndex = PcCategoryId;
  Rx->sendPcCategory(PcCategoryId);
  writePcCategoryCodeID(PcCategoryId);
  if (Feedback) {
    Feedback->Model.Position = V.Position;
    writeRemoconUIPosition(V.Position);
    Feedback->Model.FontSize = V.FontSize;
    writeRemoconUIFontSize(V.FontSize);
    Feedback->Fade.FadeOutMode = V.FadeoutMode != 0;
    writeRemoconUIFadeoutMode(V.FadeoutMode);
    if (V.FadeoutMode == 1) {
      Feedback->startFadeTimer();
    } else {
      Feedback->stopFadeTimer();
      if (Feedback->displayState() == 0)
        Feedback->requestDisplay(1);
    }
    if (FeedbackView)
      FeedbackView->redraw();
  }
}

// Covers the case where the owner did not call onDestroy itself; after an earlier call this one
// returns at once.
MainWindow::~MainWindow() { onDestroy(); }

// Searches for the receiver and brings the rest of the window into line with the result. It is
// called at start-up, on command, on device notices and on resume, so it must tolerate being
// repeated.
void MainWindow::findHid() {
  // While the machine goes to sleep the receiver is left alone.
  if (NowStandby)
    return;
  Rx->Settings = readReceiverSettings();
  // Whether the receiver stays open across a suspend is the target set-up's
  // decision (default on), not the receiver's own reading of the profile.
  Rx->Settings.KeepDevice = Ctx.Targets.KeepDevice;
  Rx->findHid(HidType);
  if (Rx->isOpen() && Rx->flags().HasPcCategory) {
    // The current category is passed as the second argument of the registry read, and the result
    // is sent on to the newly found receiver.
    PcCategoryId = readPcCategoryCodeID(PcCategoryId);
    Rx->sendPcCategory(PcCategoryId);
  }
  // Runs even if no receiver was found, so that the dispatcher's settings show it as closed. It
  // must come before setupFeedbackWindow, which tests those settings.
  refreshDispatchSettings();
  // Covers a receiver that is plugged in after start-up, when initialise could not yet build the
  // feedback window.
  if (Rx->isOpen() && !Feedback)
    setupFeedbackWindow();
}

void MainWindow::refreshDispatchSettings() {
  DispatchSettings &S = Dispatcher->Settings;
  S.ReceiverOpen = Rx->isOpen();
  S.ReceiverHasPcCategory = Rx->isOpen() && Rx->flags().HasPcCategory;
  S.PcCategoryIndex = PcCategoryId;
}

// The owner must set CountryCode, OutsideSuiteSession and Resources before this call, since they
// are read here. The steps depend on each other: the target flags are needed before the
// dispatcher's settings, and the viewer title before the feedback labels.
void MainWindow::initialise() {
  HidType = profileInt("HidType", 0);
  findHid();
  // The value 1 is only a marker that is not null, because GetProp returns null for a window
  // without the property.
  SetPropA(Window, MainWindowProperty, reinterpret_cast<HANDLE>(1));

  TargetSetupInput In;
  In.CountryCode = CountryCode;
  In.OutsideSuiteSession = OutsideSuiteSession;
  In.ListLine = [this](const std::string &L) { list(L); };
  // Passed as a callback so that the target set-up decides whether and when the window handle is
  // published. Without a map name nothing is created, and Publication stays null.
  In.PublishWindowHandle = [this] {
    if (auto Name = panelkitHwndMapName("IrremoteHWNDMapFile")) {
      Publication = std::make_unique<WindowHandlePublication>(Window, *Name, Log);
      Publication->publish();
    }
  };
  Ctx.Targets = targetSetup(In, Log);
  // The search above ran before the target set-up and used the context's initial KeepDevice, so
  // the receiver is given the final value here.
  Rx->Settings.KeepDevice = Ctx.Targets.KeepDevice;
  if (Ctx.Targets.UseWinDvdKeyTable)
    Table = makeWinDvdKeyTable(RegisterWindowMessageA("Remlink"));
  DispatchSettings &S = Dispatcher->Settings;
  S.EnableUsbIr = Ctx.Targets.EnableUsbIr;
  S.PanelkitPresent = Ctx.Targets.PanelkitPresent;
  S.HubsvcInstalled = Ctx.Targets.HubsvcInstalled;
  S.SimulateRmVdx3u = Ctx.Targets.SimulateRmVdx3u;
  refreshDispatchSettings();

  registerSessionNotification(Window);
  applyPadmoteCategories();
  const unsigned TitleId = chooseViewerTitleId(getViewerVersion(), false);
  char Title[256] = {};
  // LoadString returns 0 when the text cannot be loaded; a built-in title then matches the chosen
  // id.
  if (!LoadStringA(Resources, TitleId, Title, sizeof Title))
    std::snprintf(Title, sizeof Title, "%s", TitleId == TitleOldViewer ? "Vidmora" : "TV Viewer");
  Ctx.ViewerWindowTitle = Title;
  setupFeedbackWindow();
}

// Can be called repeatedly: the controller and the window are created once, while labels and
// settings are refreshed each time. Thus the call at the end of initialise adds the viewer title
// even if findHid already built the window.
void MainWindow::setupFeedbackWindow() {
  if (Dispatcher->Settings.PanelkitPresent || !Dispatcher->Settings.ReceiverHasPcCategory)
    return;
  if (!Feedback) {
    Feedback = std::make_unique<FeedbackController>(Window);
    Feedback->Model.LoadText = [this](unsigned Id) {
      char Text[256] = {};
      // A text that cannot be loaded shows as its number, for example "8075". The label helper
      // further down returns an empty string instead, so that its callers can test for it.
      return LoadStringA(Resources, Id, Text, sizeof Text) > 0 ? std::string(Text) : std::to_string(Id);
    };
    Dispatcher->Feedback = Feedback.get();
  }
  // Must run before the two flags below are read, since they decide which rows the model gets.
  Actions->Media.decideEnabled();
  Feedback->Model.JukeboxRow = Actions->Media.MelodromEnabled;
  Feedback->Model.MediaRow = Actions->Media.OrvoMediaEnabled;
  if (!FeedbackView) {
    FeedbackView = std::make_unique<FeedbackWindow>(*Feedback);
    // The order of the four answers is fixed: viewer, DVD player, then the two media programs.
    FeedbackView->RunningTargets = [this] {
      return std::array<bool, 4>{Actions->viewerRunning(), Actions->dvdPlayerFound(), Actions->melodromRunning(),
                                 Actions->orvoMediaRunning()};
    };
    Feedback->Redraw = [this] { FeedbackView->redraw(); };
  }
  const auto Text = [this](unsigned Id) {
    char Buffer[256] = {};
    return LoadStringA(Resources, Id, Buffer, sizeof Buffer) > 0 ? std::string(Buffer) : std::string();
  };
  FeedbackLabels &Labels = FeedbackView->Labels;
  Labels.Rows = {Ctx.ViewerWindowTitle, Text(8075), Text(8077),
                 Actions->Media.orvoMediaAppName().empty() ? Text(8079) : Actions->Media.orvoMediaAppName(), Text(8080)};
  if (const std::string Face = Text(8081); !Face.empty())
    Labels.FaceName = Face;
  Feedback->Model.Position = readRemoconUIPosition();
  Feedback->Model.FontSize = readRemoconUIFontSize();
  Feedback->Fade.FadeOutMode = readRemoconUIFadeoutMode() != 0;
  if (!FeedbackView->window())
    FeedbackView->create(Window);
  if (Feedback->Fade.FadeOutMode)
    Feedback->startFadeTimer();
  else
    Feedback->requestDisplay(1);
}

bool MainWindow::onCommand(WPARAM Id) {
  // The high word of a WM_COMMAND parameter carries the notification code, so only the low word is
  // compared. An unknown id returns false, and handleMessage then reports the message as not
  // handled.
  switch (LOWORD(Id)) {
  case HideCommand:
  case HideLaterCommand:
    ShowWindow(Window, SW_HIDE);
    return true;
  case FindHidCommand:
    findHid();
    return true;
  case OpenPadmoteSheetCommand:
    list("OpenPadmoteSheet");
    Sheets->openPadmoteSheet();
    return true;
  case OpenRemoconSheetCommand:
    list("OpenRemoconSheet");
    Sheets->openRemoconSheet();
    return true;
  case AllowTransferCommand:
  case RefuseTransferCommand:
    Rx->enableHidDataTransfer(LOWORD(Id) == AllowTransferCommand ? 1 : 0);
    return true;
  default:
    return false;
  }
}

// Every notice is logged, but only the listed codes start a new search. During standby that search
// ends at once in findHid.
void MainWindow::onDeviceChange(WPARAM Event, LPARAM Data) {
  Log.write(noticeLine("DeviceChange", Event, Data));
  if ((Event >= 0x8000 && Event <= 0x8005) || Event == 0x18 || Event == 0x7)
    findHid();
}

void MainWindow::onPowerBroadcast(WPARAM Event, LPARAM Data) {
  Log.write(noticeLine("PowerBroadcast", Event, Data));
  const bool Suspend = Event == PBT_APMSUSPEND;
  const bool Resume = Event == PBT_APMRESUMESUSPEND || Event == PBT_APMRESUMEAUTOMATIC;
  if (Suspend) {
    // The categories are sent while the receiver is still open and before its data transfer is
    // switched off.
    applyPadmoteCategories();
    if (NowStandby)
      Log.write("### Came Standby Message while m_bNowStandby is TRUE.");
    NowStandby = true;
    Rx->enableHidDataTransfer(0);
  } else if (Resume) {
    // Windows can send two resume notices for one wake-up. The second finds NowStandby already
    // false, which is logged, and the steps below are simply repeated.
    if (!NowStandby)
      Log.write("### Already Came Resume Message.\n");
    // Has to be cleared before the findHid call below, which would otherwise return without
    // searching.
    NowStandby = false;
    Rx->enableHidDataTransfer(1);
    if (Dispatcher->Settings.ReceiverHasPcCategory)
      Rx->sendPcCategory(Dispatcher->Settings.PcCategoryIndex);
  }
  // With KeepDevice set, the receiver stays open across the suspend and only its data transfer is
  // switched. Otherwise suspend closes it and resume searches for it again.
  if (Ctx.Targets.KeepDevice) {
    Log.write("KeepDevice");
    return;
  }
  if (Suspend && Rx->isOpen()) {
    Rx->closeReceiver();
  } else if (Resume && !Rx->isOpen()) {
    findHid();
  }
}

// Returns true when the message was handled and Result is valid. Timers come first, then the key
// input, and only what both leave over reaches the switch.
bool MainWindow::handleMessage(UINT Message, WPARAM WParam, LPARAM LParam, LRESULT &Result) {
  if (Message == WM_TIMER && WParam == FadeTimerId && Feedback) {
    Feedback->onFadeTimer();
    Result = 0;
    return true;
  }
  if (Message == WM_TIMER && Sheets->onTimer(WParam)) {
    Result = 0;
    return true;
  }
  if (Input->handleMessage(Message, WParam, LParam, Result))
    return true;
  switch (Message) {
  case WM_COMMAND:
    if (!onCommand(WParam))
      return false;
    Result = 0;
    return true;
  case WM_DEVICECHANGE:
    onDeviceChange(WParam, LParam);
    Result = DefWindowProcA(Window, Message, WParam, LParam);
    return true;
  case WM_POWERBROADCAST:
    onPowerBroadcast(WParam, LParam);
    Result = TRUE;
    return true;
  case WM_WTSSESSION_CHANGE:
    Console->onSessionChange(WParam, LParam);
    Result = 0;
    return true;
  case WM_QUERYENDSESSION:
    // Without a publication there is nothing to ask, so the result is 1 and the session may end.
    Result = !Publication || Publication->onQueryEndSession();
    return true;
  case WM_ENDSESSION:
    if (Publication)
      Publication->onEndSession(WParam != 0);
    Result = 0;
    return true;
  default:
    return false;
  }
}

void MainWindow::onDestroy() {
  if (Destroyed)
    return;
  Destroyed = true;
  Rx->closeReceiver();
  Log.write("OnDestroy");
  Publication.reset();
  // The dispatcher holds a plain pointer to the controller, so it is cleared before the controller
  // is freed.
  Dispatcher->Feedback = nullptr;
  Feedback.reset();
}

} // namespace irremote
