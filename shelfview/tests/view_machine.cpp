/*
 * Gives the view tests capsules with predictable index pictures and records what the windows ask
 * of their host instead of doing it. SetUp points the host's callbacks at vectors of the fixture,
 * and the parent window keeps the notifications it is sent. pictureTape packs the output of
 * scenePicture into index records, so a test can compute again what a view should show. Posted
 * messages arrive only once pump or another message loop dispatches them.
 */
#include "view_machine.h"

#include "shelfview/app/calendar_logic.h"

#include <cstring>

namespace shelfview::test {

ViewParentProbe::ViewParentProbe() {
  viewmsg::registerAll();
  CreateEx(0, nullptr, "View parent", WS_POPUP, 0, 0, 1000, 700, nullptr, nullptr);
}

ViewParentProbe::~ViewParentProbe() {
  if (GetSafeHwnd())
    DestroyWindow();
}

// A selection message ends here with result 1; a command is noted by its ID, the low word, and
// still goes on to CWnd.
LRESULT ViewParentProbe::WindowProc(UINT Message, WPARAM W, LPARAM L) {
  if (Message == viewmsg::SetNewTapeID) {
    selections.emplace_back(int(W), int(L));
    return 1;
  }
  if (Message == WM_COMMAND)
    commands.push_back(UINT(LOWORD(W)));
  return CWnd::WindowProc(Message, W, L);
}

void ViewMachine::SetUp() {
  LibraryMachine::SetUp();
  // A fatal assertion in the base SetUp leaves only that function, so the failure must be asked
  // for before Api is used.
  if (HasFatalFailure())
    return;
  Parent = std::make_unique<ViewParentProbe>();
  Parent->ShowWindow(SW_SHOW);
  Host.Api = Api.get();
  Host.MainWindow = Parent->GetSafeHwnd();
  Host.Country = 1;
  Host.StartProgram = [this](int Index, const std::string &Arguments) {
    started.emplace_back(Index, Arguments);
    return true;
  };
  Host.TrackPopup = [this](HMENU Popup, POINT) {
    std::vector<UINT> Items;
    for (int I = 0; I < ::GetMenuItemCount(Popup); ++I)
      Items.push_back(::GetMenuItemID(Popup, I));
    popups.push_back(Items);
  };
  Host.DragCapsule = [this](DWORD Tape) { drags.push_back(Tape); };
}

void ViewMachine::TearDown() {
  Parent.reset();
  LibraryMachine::TearDown();
}

std::vector<uint8_t> ViewMachine::scenePicture(int Hue, int Scene) {
  static constexpr uint8_t Families[][3] = {
      {200, 120, 40}, {60, 160, 60}, {40, 90, 200}, {170, 60, 170}, {30, 170, 190}, {150, 150, 150}};
  const uint8_t *Base = Families[Hue % 6];
  std::vector<uint8_t> Picture(CTapeApi::kThumbnailBytes);
  // Scene 6 gives 66 % 64 = 2. The left edge is at most 63, so the 16 pixels of the bar stay
  // inside the row of 80.
  const int BarLeft = (Scene * 11) % 64;
  for (int Row = 0; Row < 60; ++Row) {
    for (int X = 0; X < 80; ++X) {
      uint8_t *Pixel = &Picture[size_t(Row * 240 + X * 3)];
      const bool Bar = X >= BarLeft && X < BarLeft + 16 && Row >= 20 && Row < 40;
      for (int C = 0; C < 3; ++C) {
        // Bytes are blue, green, red; rows bottom-up (darker towards the top).
        const int Shade = Base[2 - C] * (40 + Row) / 100;
        const int V = Bar ? 255 : Shade;
        // The layer widens each stored nibble v to v x 17.
        Pixel[C] = uint8_t(V / 17 * 17);
      }
    }
  }
  return Picture;
}

DWORD ViewMachine::pictureTape(const std::string &Name, int Scenes, int Hue) {
  constexpr size_t HeaderBytes = 328, RecordBytes = 7220;
  std::vector<uint8_t> Index(HeaderBytes + size_t(Scenes) * RecordBytes, 0);
  const auto put32 = [&Index](size_t At, uint32_t V) {
    for (int I = 0; I < 4; ++I)
      Index[At + size_t(I)] = uint8_t(V >> (8 * I));
  };
  put32(16, uint32_t(Scenes));
  for (int R = 0; R < Scenes; ++R) {
    const size_t At = HeaderBytes + size_t(R) * RecordBytes;
    put32(At + 8, uint32_t(R) * 100000);
    const std::vector<uint8_t> Picture = scenePicture(Hue, R);
    // Two picture bytes share one stored byte, the first in the high nibble: 68 and 255 become
    // 0x4F. The 7200 bytes hold 80 x 60 x 3 nibbles and, with the 20 bytes before them, fill the
    // record exactly.
    for (size_t I = 0; I < 7200; ++I)
      Index[At + 20 + I] = uint8_t((Picture[2 * I] / 17) << 4 | (Picture[2 * I + 1] / 17));
  }
  const DWORD Tape = makeTape(Name);
  TapeInfo *Open = nullptr;
  EXPECT_EQ(KavoOpenTape(client(), &Open, Tape, 1), 0u);
  if (!Open)
    return Tape;
  ULONGLONG Written = 0;
  const std::vector<uint8_t> Movie(4096, 0x47);
  EXPECT_EQ(KavoWriteMovieData(client(), Movie.data(), DWORD(Movie.size()), 0, &Written, Open), 0u);
  EXPECT_EQ(KavoWriteIndexInfoData(client(), Index.data(), DWORD(Index.size()), 0, &Written, Open), 0u);
  EXPECT_EQ(KavoCloseTape(client(), Open), 0u);
  return Tape;
}

::testing::AssertionResult ViewMachine::matchesGolden(HWND Window, const std::string &Name) {
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Window);
  if (!Shot)
    return ::testing::AssertionFailure() << "no render of " << Name;
  return tavisk::testing::ui::matchesGolden(*Shot, std::string(SHELFVIEW_GOLDEN_DIR) + "/" + Name, {8, 40});
}

void ViewMachine::pump() {
  MSG M;
  // Messages that a handler posts meanwhile are delivered too, as the loop runs until the queue is
  // empty.
  while (PeekMessage(&M, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&M);
    DispatchMessage(&M);
  }
}

} // namespace shelfview::test
