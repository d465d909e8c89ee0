// The hidden main window's own work: it owns the receiver and the key path
// (entry points, dispatcher, target actions, feedback window), runs the set-up
// steps of its initialisation, and answers device, power and session notices
// and its commands. The program's dialog forwards its messages here.
#pragma once

#include "irremote/feedback_controller.h"
#include "irremote/feedback_window.h"
#include "irremote/key_input.h"
#include "irremote/receiver.h"
#include "irremote/session.h"
#include "irremote/settings_sheets.h"
#include "irremote/target_actions.h"
#include "irremote/target_setup.h"

#include <functional>
#include <memory>
#include <string>

namespace irremote {

class MainWindow {
public:
  MainWindow(HWND Window, IrremoteLog &Log);
  ~MainWindow();
  MainWindow(const MainWindow &) = delete;
  MainWindow &operator=(const MainWindow &) = delete;

  // Lines of the window's list box.
  std::function<void(const std::string &)> ListLine;
  int CountryCode = 0;
  bool OutsideSuiteSession = false;
  // The suite's resource library, source of the viewer's window titles.
  HINSTANCE Resources = nullptr;

  // The set-up steps: receiver search, window property, target set-up,
  // session notices, viewer title, feedback window.
  void initialise();
  bool handleMessage(UINT Message, WPARAM WParam, LPARAM LParam, LRESULT &Result);
  void onDestroy();

  Receiver &receiver() { return *Rx; }
  TargetActions &actions() { return *Actions; }
  KeyDispatcher &dispatcher() { return *Dispatcher; }
  FeedbackController *feedback() { return Feedback.get(); }
  FeedbackWindow *feedbackView() { return FeedbackView.get(); }
  const TargetFlags &targets() const { return Ctx.Targets; }
  bool nowStandby() const { return NowStandby; }
  SettingsSheets &sheets() { return *Sheets; }
  int pcCategoryId() const { return PcCategoryId; }

private:
  void findHid();
  void refreshDispatchSettings();
  void setupFeedbackWindow();
  // The remote-mouse categories of the inputs, sent to a receiver that is open.
  void applyPadmoteCategories();
  void applyRemoconValues(const RemoconSheetValues &Values);
  void onPowerBroadcast(WPARAM Event, LPARAM Data);
  void onDeviceChange(WPARAM Event, LPARAM Data);
  bool onCommand(WPARAM Id);
  void list(const std::string &Line) {
    if (ListLine)
      ListLine(Line);
  }

  HWND Window;
  IrremoteLog &Log;
  int HidType = 0;
  bool NowStandby = false;
  int PcCategoryId = 0; // "PCCategoryCodeID": 0, 1, 2 for categories 5722, 1658, 1914
  bool Destroyed = false;
  RemoteKeyTable Table{};
  ActionContext Ctx;
  std::unique_ptr<Receiver> Rx;
  std::unique_ptr<TargetActions> Actions;
  std::unique_ptr<KeyDispatcher> Dispatcher;
  std::unique_ptr<KeyInput> Input;
  std::unique_ptr<FeedbackController> Feedback;
  std::unique_ptr<FeedbackWindow> FeedbackView;
  std::unique_ptr<ConsoleSession> Console;
  std::unique_ptr<WindowHandlePublication> Publication;
  std::unique_ptr<SettingsSheets> Sheets;
};

} // namespace irremote
