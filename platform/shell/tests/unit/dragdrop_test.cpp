// Drag and drop within one process: data objects, the drag loop fed by the
// input router, effects by key state, Esc, and the OLE clipboard.
#include "support/fixture.h"
#include "support/drag_support.h"

#include "platform/com/objbase.h"
#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

using namespace tavisk::user::test;
using namespace tavisk::shell::test;

namespace {

// Tests OLE data objects, drop target registration, whole drags and the OLE clipboard, using two
// visible popup windows of one thread. The windows are 100 by 100 at y 10, the source from x 10
// and the target from x 300, and the points in the tests depend on that. A drag goes through
// runDrag, which feeds the listed input from a second thread while DoDragDrop loops, and the drop
// target records what reached it. Targets live on the test's stack, so each registration is
// revoked before the test returns.
HWND makeWindow(const char *Title, int X) {
  // A static initializer runs once per process; registering the same class name for each window
  // would fail from the second on.
  static const bool Registered = [] {
    WNDCLASS C{};
    C.lpfnWndProc = DefWindowProc;
    C.lpszClassName = "DragTestWindow";
    return RegisterClass(&C) != 0;
  }();
  (void)Registered;
  return CreateWindowEx(0, "DragTestWindow", Title, WS_POPUP | WS_VISIBLE, X, 10, 100, 100,
                        nullptr, nullptr, nullptr, nullptr);
}

class DragDropTest : public ::testing::Test {
protected:
  void SetUp() override {
    testRoot();
    // Drag and drop and the OLE clipboard need OLE on this thread, so this comes first and is
    // paired with OleUninitialize after the windows are gone.
    OleInitialize(nullptr);
    Format = static_cast<CLIPFORMAT>(RegisterClipboardFormat("VidmoraCapsuleTape"));
    Source = makeWindow("source", 10);
    TargetWindow = makeWindow("target", 300);
    SetForegroundWindow(Source);
    // Keys go to the window with the focus, so the source needs it for Ctrl and Esc to reach the
    // dragging thread.
    SetFocus(Source);
  }
  void TearDown() override {
    DestroyWindow(Source);
    DestroyWindow(TargetWindow);
    OleUninitialize();
  }

  HRESULT drag(IDataObject *Data, DWORD Allowed, std::vector<INPUT> Moves, DWORD &Effect) {
    // The press at (50, 50) falls inside the source window, which spans 10 to 110 both ways.
    return runDrag(Data, Allowed, POINT{50, 50}, std::move(Moves), Effect);
  }

  CLIPFORMAT Format = 0;
  HWND Source = nullptr, TargetWindow = nullptr;
};

TEST_F(DragDropTest, DataObjectsKeepGlobalMemoryAndRefuseOtherMedia) {
  IDataObject *Data = capsuleData(Format, 42);
  FORMATETC F{Format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_EQ(Data->QueryGetData(&F), S_OK);
  STGMEDIUM M{};
  ASSERT_EQ(Data->GetData(&F, &M), S_OK);
  EXPECT_EQ(GlobalSize(M.hGlobal), 4u);
  ReleaseStgMedium(&M);

  FORMATETC Stream = F;
  // Only the medium differs from the request that worked, so the refusal names the medium and not
  // the format.
  Stream.tymed = TYMED_ISTREAM;
  EXPECT_EQ(Data->QueryGetData(&Stream), DV_E_TYMED);
  STGMEDIUM Other{};
  Other.tymed = TYMED_ISTREAM;
  // FALSE leaves the medium with the caller, whatever the result.
  EXPECT_EQ(Data->SetData(&F, &Other, FALSE), DV_E_TYMED);
  FORMATETC Missing = F;
  Missing.cfFormat = CF_TEXT;
  EXPECT_EQ(Data->GetData(&Missing, &M), DV_E_FORMATETC);

  IEnumFORMATETC *Enum = nullptr;
  ASSERT_EQ(Data->EnumFormatEtc(DATADIR_GET, &Enum), S_OK);
  FORMATETC Got[2];
  ULONG Fetched = 0;
  // Two entries are asked for and one is stored: S_FALSE means fewer came than wanted, and Fetched
  // says how many.
  EXPECT_EQ(Enum->Next(2, Got, &Fetched), S_FALSE);
  EXPECT_EQ(Fetched, 1u);
  EXPECT_EQ(Got[0].cfFormat, Format);
  Enum->Release();
  Data->Release();
}

TEST_F(DragDropTest, RegistrationRules) {
  TestDropTarget Target(Format);
  EXPECT_EQ(RegisterDragDrop(nullptr, &Target), DRAGDROP_E_INVALIDHWND);
  EXPECT_EQ(RegisterDragDrop(TargetWindow, nullptr), E_INVALIDARG);
  ASSERT_EQ(RegisterDragDrop(TargetWindow, &Target), S_OK);
  // The same target again is refused as well. The first registration stays, which is why exactly
  // one revoke succeeds.
  EXPECT_EQ(RegisterDragDrop(TargetWindow, &Target), DRAGDROP_E_ALREADYREGISTERED);
  EXPECT_EQ(RevokeDragDrop(TargetWindow), S_OK);
  EXPECT_EQ(RevokeDragDrop(TargetWindow), DRAGDROP_E_NOTREGISTERED);
}

TEST_F(DragDropTest, KeyStatePicksMoveOrCopy) {
  TestDropTarget Target(Format);
  ASSERT_EQ(RegisterDragDrop(TargetWindow, &Target), S_OK);
  IDataObject *Data = capsuleData(Format, 42);
  const POINT Over{350, 60};

  // A start value that none of the checks expects, so a drag that left Effect alone would be
  // noticed.
  DWORD Effect = 99;
  ASSERT_EQ(drag(Data, DROPEFFECT_COPY | DROPEFFECT_MOVE,
                 {mouseAt(Over, 0), mouseAt(Over, MOUSEEVENTF_LEFTUP)}, Effect),
            DRAGDROP_S_DROP);
  EXPECT_EQ(Effect, DROPEFFECT_MOVE);
  EXPECT_EQ(Target.Dropped, "2a000000");
  // No "over" between them: the first move enters the target, and letting go at the same point
  // goes straight to the drop.
  EXPECT_EQ(Target.Steps, (std::vector<std::string>{"enter", "drop"}));

  Target.Steps.clear();
  Target.Dropped.clear();
  // Ctrl goes down after the target was entered with move, so the effect must follow the keys at
  // the drop. Its release comes after the button's, so the drop still sees Ctrl held, and the key
  // is up again for the next drag.
  ASSERT_EQ(drag(Data, DROPEFFECT_COPY | DROPEFFECT_MOVE,
                 {mouseAt(Over, 0), key(VK_CONTROL, false), mouseAt(Over, 0),
                  mouseAt(Over, MOUSEEVENTF_LEFTUP), key(VK_CONTROL, true)},
                 Effect),
            DRAGDROP_S_DROP);
  EXPECT_EQ(Effect, DROPEFFECT_COPY);
  EXPECT_EQ(Target.Dropped, "2a000000");

  // A source that allows copy only never gets a move.
  ASSERT_EQ(drag(Data, DROPEFFECT_COPY, {mouseAt(Over, 0), mouseAt(Over, MOUSEEVENTF_LEFTUP)},
                 Effect),
            DRAGDROP_S_DROP);
  EXPECT_EQ(Effect, DROPEFFECT_NONE);
  Data->Release();
  RevokeDragDrop(TargetWindow);
}

TEST_F(DragDropTest, EscapeCancelsAndLeavesTheTarget) {
  TestDropTarget Target(Format);
  ASSERT_EQ(RegisterDragDrop(TargetWindow, &Target), S_OK);
  IDataObject *Data = capsuleData(Format, 7);
  DWORD Effect = 99;
  // The move enters the target, then Esc makes the drop source return DRAGDROP_S_CANCEL, so the
  // target hears a leave and no drop.
  ASSERT_EQ(drag(Data, DROPEFFECT_COPY | DROPEFFECT_MOVE,
                 {mouseAt(POINT{350, 60}, 0), key(VK_ESCAPE, false), key(VK_ESCAPE, true)},
                 Effect),
            DRAGDROP_S_CANCEL);
  EXPECT_EQ(Effect, DROPEFFECT_NONE);
  EXPECT_EQ(Target.Steps, (std::vector<std::string>{"enter", "leave"}));
  EXPECT_TRUE(Target.Dropped.empty());
  // The button is still down in the router: let it go.
  INPUT Up = mouseAt(POINT{350, 60}, MOUSEEVENTF_LEFTUP);
  SendInput(1, &Up, sizeof Up);
  Data->Release();
  RevokeDragDrop(TargetWindow);
}

TEST_F(DragDropTest, DropOverNothingHasNoEffect) {
  IDataObject *Data = capsuleData(Format, 7);
  DWORD Effect = 99;
  // Outside both windows. The source still ends the drag with a drop, so only Effect tells that
  // nobody took the data.
  const POINT Empty{600, 300};
  ASSERT_EQ(drag(Data, DROPEFFECT_COPY, {mouseAt(Empty, 0), mouseAt(Empty, MOUSEEVENTF_LEFTUP)},
                 Effect),
            DRAGDROP_S_DROP);
  EXPECT_EQ(Effect, DROPEFFECT_NONE);
  Data->Release();
}

TEST_F(DragDropTest, OleClipboardCarriesEveryFormat) {
  IDataObject *Data = capsuleData(Format, 0x01020304);
  // The test keeps its own reference to Data and releases it at the end, after asking about it
  // once more.
  ASSERT_EQ(OleSetClipboard(Data), S_OK);
  EXPECT_EQ(OleIsCurrentClipboard(Data), S_OK);
  EXPECT_TRUE(IsClipboardFormatAvailable(Format));
  IDataObject *Read = nullptr;
  ASSERT_EQ(OleGetClipboard(&Read), S_OK);
  FORMATETC F{Format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM M{};
  ASSERT_EQ(Read->GetData(&F, &M), S_OK);
  uint32_t Id = 0;
  std::memcpy(&Id, GlobalLock(M.hGlobal), 4);
  GlobalUnlock(M.hGlobal);
  EXPECT_EQ(Id, 0x01020304u);
  ReleaseStgMedium(&M);
  Read->Release();
  // Null empties the clipboard; Data is then no longer the current object, which is answered with
  // S_FALSE and not with an error.
  ASSERT_EQ(OleSetClipboard(nullptr), S_OK);
  EXPECT_FALSE(IsClipboardFormatAvailable(Format));
  EXPECT_EQ(OleIsCurrentClipboard(Data), S_FALSE);
  Data->Release();
}

} // namespace
