// A main view (or a whole main frame) on a machine with the real database,
// its panes stand-ins that keep a selection a test sets and count what the
// view asks of them, an application object for the profile, and the
// process's clock stopped so that the view's timers fire only when a test
// moves it.
#pragma once

#include "library_machine.h"

#include "shelfview/app/explorer_view.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace shelfview::test {

struct StandInPaneState {
  int Current = -3;
  std::vector<DWORD> Ids;
  int SubMode = 0;
  DWORD Cabinet = 0;
  bool Transfer = false;
  UINT Sort = 0;
  int Page = 1000;
  int Refreshes = 0, Clears = 0, Deletes = 0, Renames = 0, SelectAlls = 0;
  std::vector<std::pair<DWORD, bool>> Selects;
  std::vector<std::pair<WPARAM, LPARAM>> Shown;
  std::vector<std::pair<int, DWORD>> Pages;
};

class StandInPane : public PlaceholderPane {
public:
  explicit StandInPane(StandInPaneState &S) : S(S) {}
  int CurrentItem() override { return S.Current; }
  int SelectedCount() override { return int(S.Ids.size()); }
  std::vector<DWORD> SelectedIds() override { return S.Ids; }
  void Select(DWORD Capsule, bool Exclusive) override { S.Selects.push_back({Capsule, Exclusive}); }
  void Refresh() override { ++S.Refreshes; }
  void Clear() override { ++S.Clears; }
  UINT SortKey() override { return S.Sort; }
  void SortBy(UINT Command) override { S.Sort = Command; }
  void DeleteSelection() override { ++S.Deletes; }
  void BeginRename() override { ++S.Renames; }
  void SelectAll() override { ++S.SelectAlls; }
  int SubMode() override { return S.SubMode; }
  void SetSubMode(int Mode) override { S.SubMode = Mode; }
  DWORD CurrentCabinet() override { return S.Cabinet; }
  bool TransferRunning() override { return S.Transfer; }
  void ShowCapsule(WPARAM Capsule, LPARAM Selection) override { S.Shown.push_back({Capsule, Selection}); }
  int Page() override { return S.Page; }
  void ShowPage(int Page, DWORD Cabinet) override { S.Pages.push_back({Page, Cabinet}); }

private:
  StandInPaneState &S;
};

class ViewApp : public CWinApp {
public:
  ViewApp() : CWinApp("Library Explorer") {}
};

class ViewMachine : public LibraryMachine {
protected:
  void SetUp() override;
  void TearDown() override;

  PaneFactory standIns();
  StandInPaneState &pane(PaneKind Kind) { return Panes[int(Kind)]; }
  // A top-level window for the view to live in, and the view made in it.
  bool makeView();
  static void pumpView();
  // Moves the stopped clock and lets the timers that came due fire.
  static void advance(int Milliseconds);
  std::vector<std::string> takeTrace();

  ViewApp App;
  StandInPaneState Panes[5];
  CWnd Host;
  std::unique_ptr<CTapeApi> ViewApi;
  std::unique_ptr<CExplorerView> View;
  std::vector<std::string> Trace;
};

} // namespace shelfview::test
