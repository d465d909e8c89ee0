// The capsule drop target's effects, the channel menu's popups and the
// chat's owned texts under a burst.
#include "roamview/panel/capsule_drop_target.h"
#include "roamview/panel/channel_menu.h"
#include "roamview/panel/chat_lines.h"


#include <gtest/gtest.h>


namespace roamview::panel {
namespace {

// ---- Drop target ------------------------------------------------------------------------

HGLOBAL dropTestBlock() {
  // A moveable block is a handle, not a pointer, so its four bytes can be written just between
  // GlobalLock and GlobalUnlock. The drop tests look at the format alone and never read the 42
  // back.
  HGLOBAL Memory = GlobalAlloc(GMEM_MOVEABLE, 4);
  if (void *Bytes = GlobalLock(Memory)) {
    *static_cast<uint32_t *>(Bytes) = 42;
    GlobalUnlock(Memory);
  }
  return Memory;
}

// The lambda plays the drag's format query. In the first run it refuses everything, so the full
// order of questions is recorded; in the second it accepts one format, which shows where the
// questions end.
TEST(CapsuleDropTargetTest, TheExplorersFormatsAreAskedListTapeMultiInThatOrder) {
  const CapsuleFormats Formats;
  std::vector<UINT> Asked;
  EXPECT_EQ(capsuleDropEffect(Formats,
                              [&](UINT F) {
                                Asked.push_back(F);
                                return false;
                              }),
            DWORD(DROPEFFECT_NONE));
  EXPECT_EQ(Asked, (std::vector<UINT>{Formats.List, Formats.Tape, Formats.Multi}));
  // Emptied so that the second run's questions are compared on their own.
  Asked.clear();
  EXPECT_EQ(capsuleDropEffect(Formats,
                              [&](UINT F) {
                                Asked.push_back(F);
                                // With Tape alone on offer, List is asked and refused, Tape is
                                // accepted and Multi is never reached.
                                return F == Formats.Tape;
                              }),
            DWORD(DROPEFFECT_COPY));
  EXPECT_EQ(Asked, (std::vector<UINT>{Formats.List, Formats.Tape})) << "stops at the first offered";
}

// The effect shown while dragging and the result of the drop are independent: OnDrop returns FALSE
// even where OnDragOver answered with the copy effect.
TEST(CapsuleDropTargetTest, CapsulesGetTheCopyLookAndTheDropIsRefused) {
  const struct {
    const char *Format;
    DROPEFFECT Effect;
  } Cases[] = {
      {CapsuleTapeFormat, DROPEFFECT_COPY},   {CapsuleListFormat, DROPEFFECT_COPY},
      {CapsuleMultiFormat, DROPEFFECT_COPY},  {CapsuleNotPlayFormat, DROPEFFECT_NONE},
      {"FileNameW", DROPEFFECT_NONE},
  };
  CCapsuleDropTarget Target;
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Format);
    COleDataSource Source;
    Source.CacheGlobalData(CLIPFORMAT(RegisterClipboardFormat(C.Format)), dropTestBlock());
    COleDataObject Data;
    // FALSE leaves the interface's reference with Source, which is declared before Data and so
    // outlives it in each round.
    Data.Attach(Source.GetInterface(), FALSE);
    EXPECT_EQ(Target.OnDragOver(nullptr, &Data, 0, CPoint(5, 5)), C.Effect);
    EXPECT_EQ(Target.OnDrop(nullptr, &Data, C.Effect, CPoint(5, 5)), FALSE);
  }
  // A drag without a data object must give no effect instead of being dereferenced.
  EXPECT_EQ(Target.OnDragOver(nullptr, nullptr, 0, CPoint(0, 0)), DWORD(DROPEFFECT_NONE));
}

// ---- Channel menu -----------------------------------------------------------------------

std::string menuText(HMENU Menu, int Position) {
  char Text[128] = {};
  // MF_BYPOSITION is needed because an item that opens a popup has no command id to look it up by.
  // Text starts zeroed, so a failed lookup reads as an empty string.
  GetMenuString(Menu, UINT(Position), Text, sizeof Text, MF_BYPOSITION);
  return Text;
}

std::vector<std::string> numberedCaptions(int Count) {
  std::vector<std::string> Out;
  // Captions count from 1 while indexes count from 0, so index 20 carries "Ch21".
  for (int I = 0; I < Count; ++I)
    Out.push_back("Ch" + std::to_string(I + 1));
  return Out;
}

// Twenty-one is the smallest count that overflows a popup of twenty channels.
TEST(ChannelMenuTest, TwentyOneChannelsGetANextCascade) {
  ChannelMenus Menus;
  buildChannelMenus(Menus, numberedCaptions(21), "Next");
  // Twenty channels at positions 0 to 19, one further item at 20, and the cascade at 21.
  ASSERT_EQ(GetMenuItemCount(Menus.Popups[0]), 22);
  EXPECT_EQ(GetMenuItemID(Menus.Popups[0], 19), ChannelCommandFirst + 19);
  EXPECT_EQ(menuText(Menus.Popups[0], 21), "Next");
  HMENU Next = GetSubMenu(Menus.Popups[0], 21);
  ASSERT_EQ(Next, Menus.Popups[1]);
  ASSERT_EQ(GetMenuItemCount(Next), 1);
  EXPECT_EQ(menuText(Next, 0), "Ch21");
  EXPECT_EQ(GetMenuItemID(Next, 0), ChannelCommandFirst + 20);
  // Of 21 channels the last index is 20; the command one past it belongs to no channel and gives
  // -1.
  EXPECT_EQ(channelOfCommand(ChannelCommandFirst + 20, 21), 20);
  EXPECT_EQ(channelOfCommand(ChannelCommandFirst + 21, 21), -1);
}

// Exactly twenty channels must not produce a cascade with nothing in it.
TEST(ChannelMenuTest, TwentyChannelsFitOnePopupAndEveryPopupCascadesOn) {
  ChannelMenus Twenty;
  buildChannelMenus(Twenty, numberedCaptions(20), "Next");
  EXPECT_EQ(GetMenuItemCount(Twenty.Popups[0]), 20);
  // 120 channels: popups of 20 up to the fifth, which takes the rest the
  // commands can address (97 in all).
  ChannelMenus Many;
  buildChannelMenus(Many, numberedCaptions(120), "Next");
  for (int P = 0; P < 4; ++P) {
    ASSERT_EQ(GetMenuItemCount(Many.Popups[P]), 22) << P;
    EXPECT_EQ(GetSubMenu(Many.Popups[P], 21), Many.Popups[P + 1]) << P;
  }
  // Four full popups hold 80 channels, and 97 - 80 leaves 17 here. The item at position 16
  // therefore carries the last command, and the other 23 captions get no item.
  EXPECT_EQ(GetMenuItemCount(Many.Popups[4]), 17);
  EXPECT_EQ(GetMenuItemID(Many.Popups[4], 16), ChannelCommandLast);
}

// The limit applies to the caption before the dots are added: 30 bytes stay as they are, while 31
// become 30 plus "...", 33 in all.
TEST(ChannelMenuTest, CaptionsOverThirtyBytesAreCutAndMarked) {
  EXPECT_EQ(channelMenuCaption(std::string(30, 'a')), std::string(30, 'a'));
  EXPECT_EQ(channelMenuCaption(std::string(31, 'b')), "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb...");
  ChannelMenus Menus;
  buildChannelMenus(Menus, {"Ch 5 A channel with a very long name indeed"}, "Next");
  EXPECT_EQ(menuText(Menus.Popups[0], 0), "Ch 5 A channel with a very lon...");
}

// ---- Chat ---------------------------------------------------------------------------------

LRESULT CALLBACK chatTestProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) { return DefWindowProc(W, Message, Wp, Lp); }

// Each text travels through the message queue in lParam, so it has to stay alive, separate from
// the sender's buffer, until the receiver takes it.
TEST(ChatLinesTest, ABurstOfLinesArrivesInOrderEachItsOwnText) {
  WNDCLASS Class{};
  Class.lpfnWndProc = chatTestProc;
  Class.lpszClassName = "ChatLinesTestWindow";
  RegisterClass(&Class);
  HWND Window = CreateWindow("ChatLinesTestWindow", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(Window, nullptr);
  const UINT ChatMessage = RegisterWindowMessage("Chat Message");
  // The sender's text is reused for every line, as an edit's would be.
  std::string Typed;
  for (int I = 0; I < 100; ++I) {
    Typed = "line " + std::to_string(I);
    ASSERT_TRUE(postOwnedText(Window, ChatMessage, ChatSent, chatLineOf("Mika", Typed)));
  }
  // Changed before the queue is read, so a line that still referred to this buffer would show the
  // wrong text below.
  Typed = "overwritten";
  ChatLines List;
  MSG Msg;
  // The same id as lower and upper bound keeps other messages out, and PM_REMOVE takes each line
  // off the queue so that the loop ends.
  while (PeekMessage(&Msg, Window, ChatMessage, ChatMessage, PM_REMOVE)) {
    ASSERT_EQ(Msg.wParam, ChatSent);
    List.add(*takeOwnedText(Msg.lParam));
  }
  ASSERT_EQ(List.lines().size(), 100u);
  for (int I = 0; I < 100; ++I)
    EXPECT_EQ(List.lines()[I], "Mika: line " + std::to_string(I));
  // Destroying the window makes its handle invalid, which is what makes the next post fail.
  DestroyWindow(Window);
  // A post that fails frees its text rather than leaking it.
  EXPECT_FALSE(postOwnedText(Window, ChatMessage, ChatSent, "after the window"));
}

// The list holds 101 lines. Adding "0" to "100" just fills it, and one more pushes out the oldest,
// so "1" moves to the front.
TEST(ChatLinesTest, TheListKeepsTheNewestLines) {
  ChatLines List;
  for (int I = 0; I < 101; ++I)
    List.add(std::to_string(I));
  ASSERT_EQ(List.lines().size(), 101u);
  List.add("new");
  ASSERT_EQ(List.lines().size(), 101u);
  EXPECT_EQ(List.lines().front(), "1");
  EXPECT_EQ(List.lines().back(), "new");
}

} // namespace
} // namespace roamview::panel
