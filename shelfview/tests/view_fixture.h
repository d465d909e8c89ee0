// The capsule views inside a window of the test's own, as the main view
// holds them: the parent records the selection notices and the commands
// that reach it (it stands for the main window too), and the host keeps the
// profile in memory and the trace lines in a list.
#pragma once

#include "library_machine.h"

#include "shelfview/app/capsule_view_host.h"

#include "platform/mfc/mfc.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace shelfview::test {

class ViewParentWindow : public CWnd {
public:
  std::vector<std::pair<WPARAM, LPARAM>> Notices;
  std::vector<UINT> Commands;

protected:
  LRESULT WindowProc(UINT Message, WPARAM W, LPARAM L) override {
    if (Message == newTapeIdMessage()) {
      Notices.emplace_back(W, L);
      return 0;
    }
    if (Message == WM_COMMAND) {
      Commands.push_back(LOWORD(W));
      return 0;
    }
    return CWnd::WindowProc(Message, W, L);
  }
};

class ScriptedViewHost : public CViewHost {
public:
  std::map<std::string, int> Ints;
  std::map<std::string, std::vector<uint8_t>> Binaries;
  std::vector<std::string> Writes; // entries in the order written
  std::vector<std::string> TraceLines;
  HWND Main = nullptr;
  bool NewCabinetAnswer = false;
  std::string NewCabinetName;
  int NewCabinetFolder = 0;
  std::vector<bool> PreviewChanges;

  int ProfileInt(const char *Entry, int Default) override {
    auto Found = Ints.find(Entry);
    return Found == Ints.end() ? Default : Found->second;
  }
  void WriteProfileInt(const char *Entry, int Value) override {
    Ints[Entry] = Value;
    Writes.push_back(Entry);
  }
  std::vector<uint8_t> ProfileBinary(const char *Entry) override {
    auto Found = Binaries.find(Entry);
    return Found == Binaries.end() ? std::vector<uint8_t>{} : Found->second;
  }
  void WriteProfileBinary(const char *Entry, const uint8_t *Bytes, size_t Size) override {
    Binaries[Entry].assign(Bytes, Bytes + Size);
    Writes.push_back(Entry);
  }
  HWND MainWindow() override { return Main; }
  void Trace(const std::string &Line) override { TraceLines.push_back(Line); }
  bool AskNewCabinet(CWnd *, std::string &Name, int &Folder) override {
    if (!NewCabinetAnswer)
      return false;
    Name = NewCabinetName;
    Folder = NewCabinetFolder;
    return true;
  }
  void SetPreviewAllowed(bool Allowed) override { PreviewChanges.push_back(Allowed); }
};

class ViewMachine : public LibraryMachine {
protected:
  void SetUp() override {
    LibraryMachine::SetUp();
    if (HasFatalFailure())
      return;
    // As the program registers them at its start.
    INITCOMMONCONTROLSEX Classes{sizeof Classes, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&Classes);
    ASSERT_TRUE(Parent.CreateEx(0, nullptr, "views", WS_OVERLAPPEDWINDOW, 0, 0, 660, 440, nullptr, nullptr));
    Host.Main = Parent.GetSafeHwnd();
    // Shown and in front, so keys and clicks reach its lists.
    Parent.ShowWindow(SW_SHOW);
    ::SetForegroundWindow(Parent.GetSafeHwnd());
  }
  void TearDown() override {
    Parent.DestroyWindow();
    LibraryMachine::TearDown();
  }

  ViewParentWindow Parent;
  ScriptedViewHost Host;
};

} // namespace shelfview::test
