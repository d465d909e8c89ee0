// The calendar's, the preview's and the disk pane's tests: a library on the
// real database whose capsules carry index pictures of their own (each
// scene a coloured field with a bright bar whose place tells the scene),
// a parent window that keeps the messages the views send it, and the view
// host the windows take.
#pragma once

#include "library_machine.h"

#include "shelfview/app/view_host.h"

#include "platform/user/render.h"
#include "tools/testing/ui/image_compare.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shelfview::test {

// A top-level window standing in for the main view: keeps every
// SetNewTapeID it receives and the commands sent to it.
class ViewParentProbe : public CWnd {
public:
  ViewParentProbe();
  ~ViewParentProbe() override;
  std::vector<std::pair<int, int>> selections; // (wParam, lParam) as ints
  std::vector<UINT> commands;

protected:
  LRESULT WindowProc(UINT Message, WPARAM W, LPARAM L) override;
};

class ViewMachine : public LibraryMachine {
protected:
  void SetUp() override;
  void TearDown() override;

  // A movie capsule with Scenes index pictures in the colour family Hue.
  DWORD pictureTape(const std::string &Name, int Scenes, int Hue);
  // The picture of scene Scene of family Hue as the layer delivers it.
  static std::vector<uint8_t> scenePicture(int Hue, int Scene);
  // Moves the database clock's day (the capsules made next take it).
  void recordOn(int Year, int Month, int Day, int Hour = 10) { setClock(localTime(Year, Month, Day, Hour)); }
  // Renders a window with its children and compares it with its golden.
  static ::testing::AssertionResult matchesGolden(HWND Window, const std::string &Name);
  // Delivers every posted message of this thread.
  static void pump();

  ExplorerViewHost Host;
  std::unique_ptr<ViewParentProbe> Parent;
  std::vector<std::pair<int, std::string>> started; // program index, arguments
  std::vector<std::vector<UINT>> popups; // the item IDs of each popup shown
  std::vector<DWORD> drags;
};

} // namespace shelfview::test
