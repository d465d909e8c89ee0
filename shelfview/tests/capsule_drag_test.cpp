// Capsules dragged out of the views and dropped on a cabinet: the blocks of
// each format byte for byte, their readers against short and hostile
// blocks, the drop effect and cursor of every case, and drops on the
// cabinet pane (the transfer done, foreign or broken data refused).
#include "view_fixture.h"

#include "shelfview/app/cabinet_view.h"
#include "shelfview/app/capsule_drag.h"
#include "shelfview/lib/capsule_formats.h"

#include "platform/kernel/testing.h"
#include "platform/user/render.h"
#include "tools/testing/ui/image_compare.h"
#include "tools/testing/ui/input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace shelfview::test {
namespace {

// Writes each word low byte first whatever the host's byte order, so 77 becomes 4D 00 00 00.
// Expected blocks can then be compared byte for byte with what a drag produces.
std::vector<uint8_t> leWords(std::initializer_list<uint32_t> Words) {
  std::vector<uint8_t> Bytes;
  for (uint32_t W : Words)
    for (int B = 0; B < 4; ++B)
      Bytes.push_back(uint8_t(W >> (8 * B)));
  return Bytes;
}

// A list block is a count followed by one pair of words per capsule, kind then id, so n capsules
// need 4 + 8n bytes. A reader may trust the count only after holding it against the block's size,
// and a refusal is an empty optional, never a shortened list.
TEST(CapsuleBlocks, ReadersHoldEveryCountToTheBlock) {
  struct Case {
    const char *What;
    std::vector<uint8_t> Block;
    bool ListTaken;
    std::vector<uint32_t> List;
  };
  // Count 3, then the pairs (1, 10), (2, 20), (1, 30): 28 bytes. The reader returns only the ids
  // 10, 20, 30 and drops the kinds.
  std::vector<uint8_t> Full = leWords({3, 1, 10, 2, 20, 1, 30});
  std::vector<uint8_t> Padded = Full;
  // Twelve bytes for each of three capsules make 36, of which the count and pairs fill 28. The
  // reader has to accept the 8 spare bytes, so the size check is "at least", not "exactly".
  Padded.resize(36, 0); // as the explorer allocates it
  const Case Cases[] = {
      {"exact", Full, true, {10, 20, 30}},
      {"twelve bytes a capsule", Padded, true, {10, 20, 30}},
      {"shorter than its count", leWords({3, 1, 10, 2, 20}), false, {}},
      {"one byte short", std::vector<uint8_t>(Full.begin(), Full.end() - 1), false, {}},
      {"a count of zero", leWords({0}), false, {}},
      {"a count near 2^32", leWords({0xFFFFFFFF, 1, 10}), false, {}},
      {"a count alone", leWords({1}), false, {}},
      {"empty", {}, false, {}},
      {"three bytes", {1, 2, 3}, false, {}},
  };
  for (const Case &C : Cases) {
    const auto Read = ReadCapsuleList(C.Block.data(), C.Block.size());
    EXPECT_EQ(Read.has_value(), C.ListTaken) << C.What;
    // A failed EXPECT does not end the test, so the optional is dereferenced only when it holds a
    // list.
    if (Read) {
      EXPECT_EQ(*Read, C.List) << C.What;
    }
  }
  // A null pointer is refused even when the size passed with it claims 100 bytes.
  EXPECT_EQ(ReadCapsuleList(nullptr, 100), std::nullopt);
  const auto Id = leWords({77});
  EXPECT_EQ(ReadCapsuleId(Id.data(), 4), 77u);
  EXPECT_EQ(ReadCapsuleId(Id.data(), 3), std::nullopt);
  // The last argument is the fallback: two bytes are too few for a word, so 1 comes back and not
  // the 77 stored there. The null block below yields its fallback 0 in the same way.
  EXPECT_EQ(ReadFlag(Id.data(), 2, 1), 1u);
  EXPECT_EQ(ReadFlag(nullptr, 4, 0), 0u);
}

// The effect names run opposite to what happens to the capsule: DROPEFFECT_COPY goes with a move
// and its cursor, DROPEFFECT_MOVE with a copy. Swapping them to match their names would turn moves
// into copies and the reverse.
TEST(CapsuleDropEffects, KeysLocalityDemoAndTheSourceDecide) {
  const DROPEFFECT Both = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  struct Case {
    const char *What;
    int Target;
    uint32_t Local, Demo;
    bool Modifier;
    DROPEFFECT Allowed, Effect;
    UINT Cursor;
  };
  // Target is 1 for a local cabinet, -1 for another and 0 for none. Without a key, only local
  // capsules onto a local cabinet move, and a key reverses the choice. With both effects allowed,
  // a demo source copies, key or not. A source that allows only DROPEFFECT_COPY gets a move
  // whatever the key or locality. No target, or nothing allowed, gives no effect.
  const Case Cases[] = {
      {"local onto local moves", 1, 1, 0, false, Both, DROPEFFECT_COPY, CursorMove},
      {"with a key it copies", 1, 1, 0, true, Both, DROPEFFECT_MOVE, CursorCopy},
      {"from elsewhere it copies", 1, 0, 0, false, Both, DROPEFFECT_MOVE, CursorCopy},
      {"from elsewhere with a key it moves", 1, 0, 0, true, Both, DROPEFFECT_COPY, CursorMove},
      {"onto another cabinet it copies", -1, 1, 0, false, Both, DROPEFFECT_MOVE, CursorCopy},
      {"onto another cabinet with a key it moves", -1, 1, 0, true, Both, DROPEFFECT_COPY, CursorMove},
      {"from a demo cabinet it copies", 1, 1, 1, false, Both, DROPEFFECT_MOVE, CursorCopy},
      {"from a demo cabinet with a key too", -1, 1, 1, true, Both, DROPEFFECT_MOVE, CursorCopy},
      {"the details list always moves", 1, 1, 0, true, DROPEFFECT_COPY, DROPEFFECT_COPY, CursorMove},
      {"the details list from elsewhere moves", -1, 0, 0, false, DROPEFFECT_COPY, DROPEFFECT_COPY, CursorMove},
      {"no target", 0, 1, 0, false, Both, DROPEFFECT_NONE, CursorNone},
      {"nothing allowed", 1, 1, 0, false, DROPEFFECT_NONE, DROPEFFECT_NONE, CursorNone},
  };
  for (const Case &C : Cases) {
    const DROPEFFECT Effect = CabinetDropEffect(C.Target, C.Local, C.Demo, C.Modifier, C.Allowed);
    EXPECT_EQ(Effect, C.Effect) << C.What;
    // The cursor is worked out from the effect alone, so the two cannot disagree about moving or
    // copying.
    EXPECT_EQ(CursorForEffect(Effect), C.Cursor) << C.What;
  }
}

class CapsuleDragTest : public ViewMachine {
protected:
  void SetUp() override {
    ViewMachine::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // here before its machinery is used.
    if (HasFatalFailure())
      return;
    From = makeCabinet("From");
    To = makeCabinet("To");
    Movie = makeTape("movie", From, 0, 1, std::string(3000, 'm'));
    List = makeTape("list", From, 1);
    Other = makeTape("other", From, 0, 1, std::string(2000, 'o'));
    Gone = makeTape("no movie", From);
    // With this status the capsule travels under the NotPlay format when dragged alone, which the
    // single capsule test relies on.
    ASSERT_EQ(KavoSetTapeStatus(client(), Gone, 5), 0u);
    // Comes after the last tape and status change, so that lookups through Api see all four
    // capsules.
    Api->RebuildIndex();
    Formats = CapsuleFormats::Register();
  }
  std::unique_ptr<CIconViewContainer> makeView() {
    auto View = std::make_unique<CIconViewContainer>(*Api, Host);
    EXPECT_TRUE(View->CreateIn(&Parent, CRect(0, 0, 640, 400), 1));
    View->ShowWindow(SW_SHOW);
    // Makes From the current cabinet. The tests count on this: its four capsules fill the icon
    // view, and To stays free to be highlighted as a target.
    View->FillCabinetList(int(From));
    return View;
  }
  // The screen point over a cabinet's item in the pane.
  static POINT overCabinet(CIconViewContainer &View, DWORD Cabinet) {
    CRect R;
    View.CabinetList().GetItemRect(FindItemByData(View.CabinetList(), Cabinet), &R, LVIR_LABEL);
    POINT P = R.CenterPoint();
    View.CabinetList().ClientToScreen(&P);
    return P;
  }
  // The caller hands the returned memory to CacheGlobalData, which takes ownership, so the tests
  // never free it themselves.
  static HGLOBAL block(const std::vector<uint8_t> &Bytes) {
    HGLOBAL G = GlobalAlloc(GMEM_FIXED, Bytes.size());
    std::memcpy(GlobalLock(G), Bytes.data(), Bytes.size());
    GlobalUnlock(G);
    return G;
  }

  DWORD From = 0, To = 0, Movie = 0, List = 0, Other = 0, Gone = 0;
  CapsuleFormats Formats{};
};

TEST_F(CapsuleDragTest, OneCapsuleIsFourBytesUnderItsFormatAndSeveralAListBlock) {
  struct Single {
    DWORD Tape;
    UINT Format;
  };
  // A lone capsule is named by its format, so its block is just the id, with no count and no kind.
  for (const Single &S : {Single{Movie, Formats.Tape}, Single{List, Formats.List}, Single{Gone, Formats.NotPlay}}) {
    const DragBlocks B = BuildDragBlocks(*Api, {S.Tape}, true);
    EXPECT_EQ(B.CapsuleFormat, S.Format) << S.Tape;
    EXPECT_EQ(B.Capsules, leWords({S.Tape})) << S.Tape;
    EXPECT_EQ(B.Local, 1u);
    EXPECT_FALSE(B.Demo);
  }
  const DragBlocks Three = BuildDragBlocks(*Api, {Movie, List, Other}, true);
  EXPECT_EQ(Three.CapsuleFormat, Formats.Multi);
  // The order of the request is kept, and the kind is 2 for the list capsule and 1 for the two
  // others.
  std::vector<uint8_t> Expected = leWords({3, 1, Movie, 2, List, 1, Other});
  Expected.resize(36, 0);
  EXPECT_EQ(Three.Capsules, Expected);
  // A capsule the index does not hold lies in no local cabinet.
  EXPECT_EQ(BuildDragBlocks(*Api, {Movie, 999999}, false).Local, 0u);
}

TEST_F(CapsuleDragTest, ADropOnACabinetTransfersWhatTheBlocksName) {
  auto View = makeView();
  CCapsuleDropTarget Target(*View);
  struct Drop {
    const char *What;
    std::vector<uint32_t> Tapes;
    DWORD KeyState;
    DROPEFFECT Effect; // what the drag-over answers
    bool Moved;
  };
  const Drop Drops[] = {
      {"one capsule without a key moves", {Movie}, 0, DROPEFFECT_COPY, true},
      {"two capsules with Ctrl are copied", {List, Other}, MK_CONTROL, DROPEFFECT_MOVE, false},
  };
  // Each row works on what the one before it left. The first takes Movie out of From, so the
  // second uses other capsules, and To grows from 0 to 1 and then to 3.
  for (const Drop &D : Drops) {
    const DragBlocks B = BuildDragBlocks(*Api, D.Tapes, true);
    COleDataSource Source;
    Source.CacheGlobalData(CLIPFORMAT(B.CapsuleFormat), block(B.Capsules));
    Source.CacheGlobalData(CLIPFORMAT(Formats.LocalCabinet), block(leWords({B.Local})));
    COleDataObject Data;
    // FALSE leaves the interface's reference with Source, which lives on the stack and must
    // outlast Data.
    Data.Attach(Source.GetInterface(), FALSE);
    // Both handlers are given the point (0, 0), so the cursor position is what tells them which
    // cabinet is meant.
    SetCursorPos(overCabinet(*View, To).x, overCabinet(*View, To).y);
    const DROPEFFECT Effect = Target.OnDragOver(View.get(), &Data, D.KeyState, CPoint(0, 0));
    EXPECT_EQ(Effect, D.Effect) << D.What;
    EXPECT_EQ(View->CabinetList().GetItemState(FindItemByData(View->CabinetList(), To), LVIS_DROPHILITED),
              UINT(LVIS_DROPHILITED))
        << D.What;
    const int Before = Api->CountCapsulesInCabinet(To);
    // The effect from the drag-over is passed on to the drop, as OLE does, and decides between
    // move and copy.
    EXPECT_TRUE(Target.OnDrop(View.get(), &Data, Effect, CPoint(0, 0))) << D.What;
    EXPECT_EQ(Api->CountCapsulesInCabinet(To), Before + int(D.Tapes.size())) << D.What;
    for (uint32_t Tape : D.Tapes)
      EXPECT_EQ(Api->HasCapsule(Tape), !D.Moved) << D.What;
  }
  EXPECT_EQ(Host.PreviewChanges, (std::vector<bool>{false, true}));
  // Over the selected cabinet: no highlight, still a target.
  ASSERT_EQ(View->GetCurrentCabinet(), From);
  SetCursorPos(overCabinet(*View, From).x, overCabinet(*View, From).y);
  EXPECT_EQ(View->DropHitTest(overCabinet(*View, From)), 1);
  EXPECT_EQ(View->CabinetList().GetItemState(FindItemByData(View->CabinetList(), From), LVIS_DROPHILITED), 0u);
  // Outside the pane: nothing.
  EXPECT_EQ(View->DropHitTest(POINT{-500, -500}), 0);
}

TEST_F(CapsuleDragTest, ForeignOrBrokenDataIsRefusedAndNothingChanges) {
  auto View = makeView();
  CCapsuleDropTarget Target(*View);
  // Makes To the pane's drop target beforehand, so that a refusal below comes from the data and
  // not from a missing target.
  View->DropHitTest(overCabinet(*View, To));
  struct Bad {
    const char *What;
    UINT Format;
    std::vector<uint8_t> Bytes;
  };
  // The short list has 20 bytes where three pairs need 28. The huge count is chosen for overflow:
  // 8 * 0x40000000 is 2^33, which wraps to 0 in 32 bits, so a size check done in that width would
  // let the 12 byte block pass.
  const Bad Cases[] = {
      {"a foreign format", RegisterClipboardFormat("SomeoneElsesFormat"), leWords({Movie})},
      {"a list shorter than its count", Formats.Multi, leWords({3, 1, Movie, 1, Other})},
      {"a list whose count is huge", Formats.Multi, leWords({0x40000000, 1, Movie})},
      {"a capsule block of two bytes", Formats.Tape, {1, 2}},
  };
  const int Capsules = Api->GetCapsuleCount();
  for (const Bad &C : Cases) {
    COleDataSource Source;
    Source.CacheGlobalData(CLIPFORMAT(C.Format), block(C.Bytes));
    COleDataObject Data;
    Data.Attach(Source.GetInterface(), FALSE);
    // DROPEFFECT_COPY is the effect that moves, so a block wrongly accepted could also cost From
    // its capsule, which the last check would notice.
    EXPECT_FALSE(Target.OnDrop(View.get(), &Data, DROPEFFECT_COPY, CPoint(0, 0))) << C.What;
    EXPECT_EQ(Api->GetCapsuleCount(), Capsules) << C.What;
    EXPECT_EQ(Api->CountCapsulesInCabinet(To), 0) << C.What;
    EXPECT_TRUE(Api->HasCapsule(Movie)) << C.What;
  }
}

TEST_F(CapsuleDragTest, ADragPutsItsBlocksOnTheClipboard) {
  auto View = makeView();
  // Esc waits in the queue: the drag is cancelled at once, over no target.
  SetCursorPos(-300, -300);
  PostMessage(Parent.GetSafeHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
  BeginCapsuleDrag(*Api, {Movie, List, Other}, DROPEFFECT_COPY | DROPEFFECT_MOVE, true);
  COleDataObject Clip;
  ASSERT_TRUE(Clip.AttachClipboard());
  // GetGlobalData gives the caller its own handle, hence the GlobalFree once the block has been
  // read.
  HGLOBAL Multi = Clip.GetGlobalData(CLIPFORMAT(Formats.Multi));
  ASSERT_NE(Multi, nullptr);
  EXPECT_EQ(GlobalSize(Multi), 36u);
  const auto *Bytes = static_cast<const uint8_t *>(GlobalLock(Multi));
  EXPECT_EQ(ReadCapsuleList(Bytes, GlobalSize(Multi)), (std::vector<uint32_t>{Movie, List, Other}));
  GlobalUnlock(Multi);
  GlobalFree(Multi);
  HGLOBAL Local = Clip.GetGlobalData(CLIPFORMAT(Formats.LocalCabinet));
  ASSERT_NE(Local, nullptr);
  // The fallback 9 differs from any expected flag, so a result of 1 can only have been read from
  // the block.
  EXPECT_EQ(ReadFlag(static_cast<const uint8_t *>(GlobalLock(Local)), GlobalSize(Local), 9), 1u);
  GlobalUnlock(Local);
  GlobalFree(Local);
  // For a source that is not a demo cabinet the block is left out altogether, not sent as a zero.
  EXPECT_FALSE(Clip.IsDataAvailable(CLIPFORMAT(Formats.DemoCabinet)));
  // Nothing was dropped anywhere.
  EXPECT_EQ(Api->CountCapsulesInCabinet(To), 0);
}

// A drag as a quick hand makes it: every event queued before the program
// sees the first, so the drag loop the view starts reads the rest (the
// input helpers wait for each event, which a modal drag loop never lets
// them do).
bool quickDrag(POINT FromScreen, POINT ToScreen, int Steps) {
  const int Width = GetSystemMetrics(SM_CXSCREEN), Height = GetSystemMetrics(SM_CYSCREEN);
  auto mouse = [](DWORD Flags, LONG X, LONG Y) {
    INPUT In{};
    In.type = INPUT_MOUSE;
    In.mi.dx = X;
    In.mi.dy = Y;
    In.mi.dwFlags = Flags;
    return In;
  };
  // Scales a pixel to the 65536 units of absolute mouse input, rounding up so that scaling back
  // down lands on the same pixel. At a width of 1920, pixel 100 gives 3414, which maps back to
  // 100, while 3413 would map to 99. The 64-bit product keeps large coordinates from overflowing.
  auto absolute = [](LONG Pixel, int Extent) { return LONG((int64_t(Pixel) * 65536 + Extent - 1) / Extent); };
  std::vector<INPUT> Inputs{
      mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, absolute(FromScreen.x, Width), absolute(FromScreen.y, Height)),
      mouse(MOUSEEVENTF_LEFTDOWN, 0, 0)};
  POINT At = FromScreen;
  for (int I = 1; I <= Steps; ++I) {
    // Each point is computed from the start, not from the previous point, so rounding does not add
    // up and the last step is exactly ToScreen. Over 100 pixels in 8 steps the points are 12, 25,
    // 37 and so on to 100, sent as differences of 12, 13, 12.
    const POINT Next{FromScreen.x + (ToScreen.x - FromScreen.x) * I / Steps,
                     FromScreen.y + (ToScreen.y - FromScreen.y) * I / Steps};
    Inputs.push_back(mouse(MOUSEEVENTF_MOVE, Next.x - At.x, Next.y - At.y));
    At = Next;
  }
  Inputs.push_back(mouse(MOUSEEVENTF_LEFTUP, 0, 0));
  // One call queues the whole gesture in order. SendInput returns how many events it inserted, so
  // a partly queued drag reports false.
  return SendInput(UINT(Inputs.size()), Inputs.data(), int(sizeof(INPUT))) == UINT(Inputs.size());
}

TEST_F(CapsuleDragTest, AMouseDragFromTheIconViewOntoAnotherCabinetMovesTheCapsuleThere) {
  auto View = makeView();
  CListCtrl &Icons = View->IconView();
  View->SelectCapsule(Movie, true);
  CRect Item;
  Icons.GetItemRect(FindItemByData(Icons, Movie), &Item, LVIR_ICON);
  POINT Start = Item.CenterPoint();
  Icons.ClientToScreen(&Start);
  tavisk::kernel::stepMonotonicClock(1'000'000'000);
  ASSERT_TRUE(quickDrag(Start, overCabinet(*View, To), 8));
  // The press, the drag loop and the drop all run inside this call; before it the events are only
  // queued, so the checks must follow it.
  tavisk::testing::ui::pumpMessages();
  // No key: local capsules onto a local cabinet move.
  EXPECT_FALSE(Api->HasCapsule(Movie));
  ASSERT_EQ(Api->CountCapsulesInCabinet(To), 1);
  // A move gives the capsule a new id in the target cabinet and the old one disappears, so it is
  // looked up by position and recognised by name.
  EXPECT_EQ(Api->GetCapsuleName(DWORD(Api->GetCapsuleInCabinet(To, 0))), "movie");
  EXPECT_EQ(FindItemByData(Icons, Movie), -1);
  EXPECT_EQ(Icons.GetItemCount(), 3);
  // The clipboard keeps the dragged capsule.
  COleDataObject Clip;
  ASSERT_TRUE(Clip.AttachClipboard());
  EXPECT_TRUE(Clip.IsDataAvailable(CLIPFORMAT(Formats.Tape)));
  // And the cabinet shows it.
  View->SelectCabinet(To);
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(View->GetSafeHwnd());
  ASSERT_TRUE(Shot);
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, SHELFVIEW_GOLDEN_DIR "/dragged-to-cabinet.png", {8, 40}));
}

} // namespace
} // namespace shelfview::test
