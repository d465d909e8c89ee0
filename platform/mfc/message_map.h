// Message-map macros. A class declares its map with DECLARE_MESSAGE_MAP()
// and defines it in its source:
//
//   BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
//     ON_WM_CREATE()
//     ON_WM_TIMER()
//     ON_COMMAND(ID_FILE_OPEN, &CMainFrame::OnFileOpen)
//     ON_UPDATE_COMMAND_UI(ID_FILE_OPEN, &CMainFrame::OnUpdateFileOpen)
//     ON_BN_CLICKED(IDC_START, &CMainFrame::OnStart)
//     ON_REGISTERED_MESSAGE(WM_SESSION_CHANGED, &CMainFrame::OnSessionChanged)
//   END_MESSAGE_MAP()
//
// Handlers of ON_WM_ entries carry the names and parameters given in
// msg_signatures.h; CWnd has a default for each that passes the message on
// to the window's default handling.
#pragma once

#include "platform/mfc/cmd_target.h"
#include "platform/mfc/msg_signatures.h"

// Messages the map knows that the user family may not name yet.
#ifndef WM_QUERYDRAGICON
#define WM_QUERYDRAGICON 0x0037
#endif
#ifndef WM_CONTEXTMENU
#define WM_CONTEXTMENU 0x007B
#endif
#ifndef WM_INITMENU
#define WM_INITMENU 0x0116
#endif
#ifndef WM_INITMENUPOPUP
#define WM_INITMENUPOPUP 0x0117
#endif
#ifndef WM_MENUSELECT
#define WM_MENUSELECT 0x011F
#endif
#ifndef WM_WTSSESSION_CHANGE
#define WM_WTSSESSION_CHANGE 0x02B1
#endif
#ifndef CTLCOLOR_MSGBOX
// One test guards all seven kinds, so they come as a set. Their order matters: sig::ctlColor finds
// nCtlColor as the message minus WM_CTLCOLORMSGBOX, so WM_CTLCOLORSTATIC, 0x0138 - 0x0132, gives
// 6, which is CTLCOLOR_STATIC.
#define CTLCOLOR_MSGBOX 0
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6
#endif

// Handlers are ordinary members; the marker is for readers.
#define afx_msg

// GetThisMessageMap is static so that a derived class's map can name it as its base link;
// GetMessageMap is virtual so that a base pointer yields the map of the object's real class. The
// macro ends in a private section, so members declared after it need their own access label.
#define DECLARE_MESSAGE_MAP()                                                                   \
protected:                                                                                      \
  static const AFX_MSGMAP *GetThisMessageMap();                                                 \
  const AFX_MSGMAP *GetMessageMap() const override;                                             \
                                                                                                \
private:

// Opens both a function body and the entry array, so it must be closed by END_MESSAGE_MAP, with
// nothing but entry macros between. ThisClass and TheBaseClass exist only inside that body; the
// entry macros rely on ThisClass and END_MESSAGE_MAP on TheBaseClass.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                  \
  const AFX_MSGMAP *theClass::GetMessageMap() const { return GetThisMessageMap(); }            \
  const AFX_MSGMAP *theClass::GetThisMessageMap() {                                             \
    typedef theClass ThisClass;                                                                 \
    typedef baseClass TheBaseClass;                                                             \
    static const AFX_MSGMAP_ENTRY Entries[] = {

// Ends the array with an all-zero entry whose two pointers are null. A registered-message entry
// also has four zero numbers, so the pointers are what set it apart from this end mark. The map
// stores the address of the base's function and not its result, so building one map does not build
// the base's.
#define END_MESSAGE_MAP()                                                                       \
    {0, 0, 0, 0, nullptr, nullptr}};                                                            \
    static const AFX_MSGMAP Map = {&TheBaseClass::GetThisMessageMap, &Entries[0]};              \
    return &Map;                                                                                \
  }

// The fields are the message, the notification code, the first and last id, the address of a
// registered message number (null here) and the thunk. The casts let signed constants stand in a
// braced list, where narrowing would be an error: -1 becomes 0xFFFFFFFF. The trailing comma lets
// entries follow one another without separators.
#define TAVISK_MSG_ENTRY(msg, code, first, last, thunk)                                          \
  {(UINT)(msg), (UINT)(code), (UINT)(first), (UINT)(last), nullptr, thunk},
// The parentheses around the thunk are needed: without them the comma in <ThisClass, fn> would
// split it into two macro arguments. fn becomes an auto template argument, so it must be a
// constant member pointer, and an overloaded handler name cannot be deduced.
#define TAVISK_WM_ENTRY(msg, sigName, fn)                                                       \
  TAVISK_MSG_ENTRY(msg, 0, 0, 0, (&tavisk::mfc::sig::sigName<ThisClass, fn>))

// ---- Commands ------------------------------------------------------------------
#define ON_COMMAND(id, fn)                                                                      \
  TAVISK_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id, id, (&tavisk::mfc::sig::command<ThisClass, fn>))
// One entry covers the range with both ends included, as ON_COMMAND shows by giving the same id
// twice. The handler is passed the id, so it can tell the commands apart.
#define ON_COMMAND_RANGE(first, last, fn)                                                       \
  TAVISK_MSG_ENTRY(WM_COMMAND, CN_COMMAND, first, last,                                         \
                   (&tavisk::mfc::sig::commandRange<ThisClass, fn>))
// Here the handler's answer becomes the thunk's own return value, while the ON_COMMAND thunk
// reports the command as handled whatever the handler did.
#define ON_COMMAND_EX(id, fn)                                                                   \
  TAVISK_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id, id, (&tavisk::mfc::sig::commandEx<ThisClass, fn>))
// Uses the same thunk as the single form, since commandEx passes the id in either case.
#define ON_COMMAND_EX_RANGE(first, last, fn)                                                    \
  TAVISK_MSG_ENTRY(WM_COMMAND, CN_COMMAND, first, last,                                         \
                   (&tavisk::mfc::sig::commandEx<ThisClass, fn>))
// Has the same message and id as the ON_COMMAND entry for the item; only the code field keeps the
// two apart. The thunk casts the call's Extra to CCmdUI, so whoever dispatches this code must put
// such an object there.
#define ON_UPDATE_COMMAND_UI(id, fn)                                                            \
  TAVISK_MSG_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, id,                                    \
                   (&tavisk::mfc::sig::updateUi<ThisClass, fn>))
// Unlike ON_COMMAND_RANGE, the handler gets no id argument; a handler shared by several items has
// to learn which one is meant from the CCmdUI object.
#define ON_UPDATE_COMMAND_UI_RANGE(first, last, fn)                                             \
  TAVISK_MSG_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, first, last,                               \
                   (&tavisk::mfc::sig::updateUi<ThisClass, fn>))

// A control's notification through WM_COMMAND: void OnX().
#define ON_CONTROL(code, id, fn)                                                                \
  TAVISK_MSG_ENTRY(WM_COMMAND, code, id, id, (&tavisk::mfc::sig::command<ThisClass, fn>))
// The same for a range of controls: void OnX(UINT nID).
#define ON_CONTROL_RANGE(code, first, last, fn)                                                 \
  TAVISK_MSG_ENTRY(WM_COMMAND, code, first, last,                                               \
                   (&tavisk::mfc::sig::commandRange<ThisClass, fn>))

// These shorthands fix only the notification code. Codes are numbered separately for each kind of
// control and overlap, so the macro must suit the control behind the id: BN_CLICKED and
// STN_CLICKED are both 0, LBN_SELCHANGE and CBN_SELCHANGE both 1.
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_BN_SETFOCUS(id, fn) ON_CONTROL(BN_SETFOCUS, id, fn)
#define ON_BN_KILLFOCUS(id, fn) ON_CONTROL(BN_KILLFOCUS, id, fn)
#define ON_STN_CLICKED(id, fn) ON_CONTROL(STN_CLICKED, id, fn)
#define ON_STN_DBLCLK(id, fn) ON_CONTROL(STN_DBLCLK, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
// EN_UPDATE comes before the edit control redraws the changed text and EN_CHANGE after it, so work
// that must precede the drawing belongs here.
#define ON_EN_UPDATE(id, fn) ON_CONTROL(EN_UPDATE, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_MAXTEXT(id, fn) ON_CONTROL(EN_MAXTEXT, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
// LBN_SELCANCEL has the value 3, which a combo box uses for CBN_SETFOCUS; a list-box macro on a
// combo box id would therefore compile and match the wrong event.
#define ON_LBN_SELCANCEL(id, fn) ON_CONTROL(LBN_SELCANCEL, id, fn)
#define ON_LBN_SETFOCUS(id, fn) ON_CONTROL(LBN_SETFOCUS, id, fn)
#define ON_LBN_KILLFOCUS(id, fn) ON_CONTROL(LBN_KILLFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_DBLCLK(id, fn) ON_CONTROL(CBN_DBLCLK, id, fn)
#define ON_CBN_SETFOCUS(id, fn) ON_CONTROL(CBN_SETFOCUS, id, fn)
#define ON_CBN_KILLFOCUS(id, fn) ON_CONTROL(CBN_KILLFOCUS, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_CBN_EDITUPDATE(id, fn) ON_CONTROL(CBN_EDITUPDATE, id, fn)
#define ON_CBN_DROPDOWN(id, fn) ON_CONTROL(CBN_DROPDOWN, id, fn)
#define ON_CBN_CLOSEUP(id, fn) ON_CONTROL(CBN_CLOSEUP, id, fn)
#define ON_CBN_SELENDOK(id, fn) ON_CONTROL(CBN_SELENDOK, id, fn)
#define ON_CBN_SELENDCANCEL(id, fn) ON_CONTROL(CBN_SELENDCANCEL, id, fn)

// ---- Notifications (WM_NOTIFY) --------------------------------------------------
#define ON_NOTIFY(code, id, fn)                                                                 \
  TAVISK_MSG_ENTRY(WM_NOTIFY, code, id, id, (&tavisk::mfc::sig::notify<ThisClass, fn>))
// The handler takes the id before the NMHDR and result pointers, unlike that of ON_NOTIFY. It
// answers the sender by writing through pResult, since the thunk leaves its own LRESULT untouched.
#define ON_NOTIFY_RANGE(code, first, last, fn)                                                  \
  TAVISK_MSG_ENTRY(WM_NOTIFY, code, first, last, (&tavisk::mfc::sig::notifyRange<ThisClass, fn>))
// The handler takes the id even though the entry names just one, because the range form below
// shares the thunk.
#define ON_NOTIFY_EX(code, id, fn)                                                              \
  TAVISK_MSG_ENTRY(WM_NOTIFY, code, id, id, (&tavisk::mfc::sig::notifyEx<ThisClass, fn>))
#define ON_NOTIFY_EX_RANGE(code, first, last, fn)                                               \
  TAVISK_MSG_ENTRY(WM_NOTIFY, code, first, last, (&tavisk::mfc::sig::notifyEx<ThisClass, fn>))

// ---- Reflected to the control that sent them ------------------------------------
// A control's object may handle its own notifications: the parent offers
// each WM_COMMAND and WM_NOTIFY of a control bound to an object to that
// object first (OnChildNotify). A plain reflected handler takes the
// notification from the parent; an _EX one that answers FALSE lets the
// parent see it too.
#define WM_REFLECT_BASE 0xBC00
// The base keeps a control's own notifications apart from those its children send it: WM_NOTIFY,
// 0x004E, is listed as 0xBC4E. The id fields are 0, so the entry does not depend on the id the
// control was given.
#define ON_NOTIFY_REFLECT(code, fn)                                                             \
  TAVISK_MSG_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, code, 0, 0, (&tavisk::mfc::sig::notify<ThisClass, fn>))
// Needs a thunk of its own because the handler takes no id, which notifyEx would pass.
#define ON_NOTIFY_REFLECT_EX(code, fn)                                                          \
  TAVISK_MSG_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, code, 0, 0,                                    \
                   (&tavisk::mfc::sig::reflectNotifyEx<ThisClass, fn>))
// WM_COMMAND, 0x0111, is listed as 0xBD11. The thunk is the one ON_COMMAND uses, so the handler
// takes no arguments and the notification counts as handled.
#define ON_CONTROL_REFLECT(code, fn)                                                            \
  TAVISK_MSG_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, (&tavisk::mfc::sig::command<ThisClass, fn>))
#define ON_CONTROL_REFLECT_EX(code, fn)                                                         \
  TAVISK_MSG_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0,                                   \
                   (&tavisk::mfc::sig::controlReflectEx<ThisClass, fn>))

// ---- Any message: LRESULT OnX(WPARAM, LPARAM) ------------------------------------
#define ON_MESSAGE(msg, fn) TAVISK_WM_ENTRY(msg, message, fn)
// nMessageVariable: a UINT holding the number RegisterWindowMessage gave.
#define ON_REGISTERED_MESSAGE(nMessageVariable, fn)                                             \
  {0, 0, 0, 0, &(nMessageVariable), (&tavisk::mfc::sig::message<ThisClass, fn>)},

// ---- Window messages with typed handlers -----------------------------------------
#define ON_WM_CREATE() TAVISK_WM_ENTRY(WM_CREATE, create, &ThisClass::OnCreate)
// Like the other typed entries below, this one takes the handler by a fixed name. If the class
// declares none, the name finds the inherited CWnd default and the entry still compiles.
#define ON_WM_DESTROY() TAVISK_WM_ENTRY(WM_DESTROY, plain, &ThisClass::OnDestroy)
#define ON_WM_NCDESTROY() TAVISK_WM_ENTRY(WM_NCDESTROY, plain, &ThisClass::OnNcDestroy)
// The thunk reports the message as handled with result 0, so the window is not destroyed unless
// the handler does it or calls the CWnd default.
#define ON_WM_CLOSE() TAVISK_WM_ENTRY(WM_CLOSE, plain, &ThisClass::OnClose)
#define ON_WM_TIMER() TAVISK_WM_ENTRY(WM_TIMER, timer, &ThisClass::OnTimer)
// The handler must validate the window, by BeginPaint or the CWnd default; otherwise WM_PAINT
// keeps coming back.
#define ON_WM_PAINT() TAVISK_WM_ENTRY(WM_PAINT, plain, &ThisClass::OnPaint)
// Each half of lParam is read as a signed short: 0x02580320 gives cx 800 and cy 600, while a half
// above 32767 would arrive negative.
#define ON_WM_SIZE() TAVISK_WM_ENTRY(WM_SIZE, size, &ThisClass::OnSize)
// The signed reading matters here, since a window may lie left of or above the origin: lParam
// 0xFFF60014 gives x 20 and y -10.
#define ON_WM_MOVE() TAVISK_WM_ENTRY(WM_MOVE, move, &ThisClass::OnMove)
// nID is wParam unmasked. The system uses its low four bits itself, so compare nID & 0xFFF0 with
// the SC_ values.
#define ON_WM_SYSCOMMAND() TAVISK_WM_ENTRY(WM_SYSCOMMAND, sysCommand, &ThisClass::OnSysCommand)
#define ON_WM_QUERYENDSESSION()                                                                 \
  TAVISK_WM_ENTRY(WM_QUERYENDSESSION, returns, &ThisClass::OnQueryEndSession)
#define ON_WM_ENDSESSION() TAVISK_WM_ENTRY(WM_ENDSESSION, flag, &ThisClass::OnEndSession)
#define ON_WM_ENABLE() TAVISK_WM_ENTRY(WM_ENABLE, flag, &ThisClass::OnEnable)
#define ON_WM_NCACTIVATE() TAVISK_WM_ENTRY(WM_NCACTIVATE, flagReturns, &ThisClass::OnNcActivate)
#define ON_WM_POWERBROADCAST()                                                                  \
  TAVISK_WM_ENTRY(WM_POWERBROADCAST, codeData, &ThisClass::OnPowerBroadcast)
#define ON_WM_DEVICECHANGE() TAVISK_WM_ENTRY(WM_DEVICECHANGE, codeData, &ThisClass::OnDeviceChange)
#define ON_WM_HELPINFO() TAVISK_WM_ENTRY(WM_HELP, helpInfo, &ThisClass::OnHelpInfo)
#define ON_WM_QUERYDRAGICON() TAVISK_WM_ENTRY(WM_QUERYDRAGICON, returns, &ThisClass::OnQueryDragIcon)
#define ON_WM_TIMECHANGE() TAVISK_WM_ENTRY(WM_TIMECHANGE, plain, &ThisClass::OnTimeChange)
// Every WM_CTLCOLOR* message reaches the one handler.
#define ON_WM_CTLCOLOR()                                                                        \
  TAVISK_WM_ENTRY(WM_CTLCOLORMSGBOX, ctlColor, &ThisClass::OnCtlColor)                          \
  TAVISK_WM_ENTRY(WM_CTLCOLOREDIT, ctlColor, &ThisClass::OnCtlColor)                            \
  TAVISK_WM_ENTRY(WM_CTLCOLORLISTBOX, ctlColor, &ThisClass::OnCtlColor)                         \
  TAVISK_WM_ENTRY(WM_CTLCOLORBTN, ctlColor, &ThisClass::OnCtlColor)                             \
  TAVISK_WM_ENTRY(WM_CTLCOLORDLG, ctlColor, &ThisClass::OnCtlColor)                             \
  TAVISK_WM_ENTRY(WM_CTLCOLORSCROLLBAR, ctlColor, &ThisClass::OnCtlColor)                       \
  TAVISK_WM_ENTRY(WM_CTLCOLORSTATIC, ctlColor, &ThisClass::OnCtlColor)
// The result is TRUE whatever the handler does, so the sender takes the item as drawn.
#define ON_WM_DRAWITEM() TAVISK_WM_ENTRY(WM_DRAWITEM, drawItem, &ThisClass::OnDrawItem)
#define ON_WM_MEASUREITEM() TAVISK_WM_ENTRY(WM_MEASUREITEM, measureItem, &ThisClass::OnMeasureItem)
#define ON_WM_ERASEBKGND() TAVISK_WM_ENTRY(WM_ERASEBKGND, eraseBkgnd, &ThisClass::OnEraseBkgnd)
#define ON_WM_SHOWWINDOW() TAVISK_WM_ENTRY(WM_SHOWWINDOW, showWindow, &ThisClass::OnShowWindow)
// wParam carries two values: 0x00010001 gives nState 1 and bMinimized true.
#define ON_WM_ACTIVATE() TAVISK_WM_ENTRY(WM_ACTIVATE, activate, &ThisClass::OnActivate)
#define ON_WM_ACTIVATEAPP() TAVISK_WM_ENTRY(WM_ACTIVATEAPP, activateApp, &ThisClass::OnActivateApp)
#define ON_WM_SETFOCUS() TAVISK_WM_ENTRY(WM_SETFOCUS, focus, &ThisClass::OnSetFocus)
#define ON_WM_KILLFOCUS() TAVISK_WM_ENTRY(WM_KILLFOCUS, focus, &ThisClass::OnKillFocus)
#define ON_WM_CAPTURECHANGED()                                                                  \
  TAVISK_WM_ENTRY(WM_CAPTURECHANGED, windowInL, &ThisClass::OnCaptureChanged)
// These three entries are written out in full because pointerInL takes a third template argument,
// the structure type, which TAVISK_WM_ENTRY has no place for. The handler works on the sender's
// structure itself, so its changes are the answer; the result is 0.
#define ON_WM_GETMINMAXINFO()                                                                   \
  {WM_GETMINMAXINFO, 0, 0, 0, nullptr,                                                          \
   (&tavisk::mfc::sig::pointerInL<ThisClass, &ThisClass::OnGetMinMaxInfo, MINMAXINFO>)},
#define ON_WM_WINDOWPOSCHANGING()                                                               \
  {WM_WINDOWPOSCHANGING, 0, 0, 0, nullptr,                                                      \
   (&tavisk::mfc::sig::pointerInL<ThisClass, &ThisClass::OnWindowPosChanging, WINDOWPOS>)},
#define ON_WM_WINDOWPOSCHANGED()                                                                \
  {WM_WINDOWPOSCHANGED, 0, 0, 0, nullptr,                                                       \
   (&tavisk::mfc::sig::pointerInL<ThisClass, &ThisClass::OnWindowPosChanged, WINDOWPOS>)},
#define ON_WM_MOUSEMOVE() TAVISK_WM_ENTRY(WM_MOUSEMOVE, mouse, &ThisClass::OnMouseMove)
#define ON_WM_LBUTTONDOWN() TAVISK_WM_ENTRY(WM_LBUTTONDOWN, mouse, &ThisClass::OnLButtonDown)
#define ON_WM_LBUTTONUP() TAVISK_WM_ENTRY(WM_LBUTTONUP, mouse, &ThisClass::OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() TAVISK_WM_ENTRY(WM_LBUTTONDBLCLK, mouse, &ThisClass::OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() TAVISK_WM_ENTRY(WM_RBUTTONDOWN, mouse, &ThisClass::OnRButtonDown)
#define ON_WM_RBUTTONUP() TAVISK_WM_ENTRY(WM_RBUTTONUP, mouse, &ThisClass::OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() TAVISK_WM_ENTRY(WM_RBUTTONDBLCLK, mouse, &ThisClass::OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() TAVISK_WM_ENTRY(WM_MBUTTONDOWN, mouse, &ThisClass::OnMButtonDown)
#define ON_WM_MBUTTONUP() TAVISK_WM_ENTRY(WM_MBUTTONUP, mouse, &ThisClass::OnMButtonUp)
// For the non-client messages the shared thunk's first argument is the hit-test code, not key
// flags, and the point is in screen coordinates rather than client ones.
#define ON_WM_NCLBUTTONDOWN() TAVISK_WM_ENTRY(WM_NCLBUTTONDOWN, mouse, &ThisClass::OnNcLButtonDown)
#define ON_WM_NCLBUTTONUP() TAVISK_WM_ENTRY(WM_NCLBUTTONUP, mouse, &ThisClass::OnNcLButtonUp)
#define ON_WM_NCLBUTTONDBLCLK()                                                                 \
  TAVISK_WM_ENTRY(WM_NCLBUTTONDBLCLK, mouse, &ThisClass::OnNcLButtonDblClk)
#define ON_WM_NCRBUTTONUP() TAVISK_WM_ENTRY(WM_NCRBUTTONUP, mouse, &ThisClass::OnNcRButtonUp)
#define ON_WM_NCMOUSEMOVE() TAVISK_WM_ENTRY(WM_NCMOUSEMOVE, mouse, &ThisClass::OnNcMouseMove)
// The delta is read as signed: wParam 0xFF880008 gives nFlags 8 and zDelta -120, where an unsigned
// reading would give 65416. The point is in screen coordinates.
#define ON_WM_MOUSEWHEEL() TAVISK_WM_ENTRY(WM_MOUSEWHEEL, mouseWheel, &ThisClass::OnMouseWheel)
#define ON_WM_NCHITTEST() TAVISK_WM_ENTRY(WM_NCHITTEST, hitTest, &ThisClass::OnNcHitTest)
// lParam splits into the repeat count and the flags: 0x001E0001 gives nRepCnt 1 and nFlags 0x1E.
#define ON_WM_KEYDOWN() TAVISK_WM_ENTRY(WM_KEYDOWN, key, &ThisClass::OnKeyDown)
#define ON_WM_KEYUP() TAVISK_WM_ENTRY(WM_KEYUP, key, &ThisClass::OnKeyUp)
#define ON_WM_CHAR() TAVISK_WM_ENTRY(WM_CHAR, key, &ThisClass::OnChar)
#define ON_WM_SYSKEYDOWN() TAVISK_WM_ENTRY(WM_SYSKEYDOWN, key, &ThisClass::OnSysKeyDown)
#define ON_WM_SYSKEYUP() TAVISK_WM_ENTRY(WM_SYSKEYUP, key, &ThisClass::OnSysKeyUp)
#define ON_WM_SETCURSOR() TAVISK_WM_ENTRY(WM_SETCURSOR, setCursor, &ThisClass::OnSetCursor)
// nPos holds only 16 bits, so a thumb position of 70000 arrives as 4464; for longer ranges the
// handler must ask the scroll bar for its position.
#define ON_WM_HSCROLL() TAVISK_WM_ENTRY(WM_HSCROLL, scroll, &ThisClass::OnHScroll)
#define ON_WM_VSCROLL() TAVISK_WM_ENTRY(WM_VSCROLL, scroll, &ThisClass::OnVScroll)
#define ON_WM_COPYDATA() TAVISK_WM_ENTRY(WM_COPYDATA, copyData, &ThisClass::OnCopyData)
#define ON_WM_INITMENU() TAVISK_WM_ENTRY(WM_INITMENU, initMenu, &ThisClass::OnInitMenu)
// The high half of lParam is turned into exactly TRUE or FALSE, and the low half is the popup's
// position in its parent menu.
#define ON_WM_INITMENUPOPUP() TAVISK_WM_ENTRY(WM_INITMENUPOPUP, initMenuPopup, &ThisClass::OnInitMenuPopup)
// A request from the keyboard has lParam -1 instead of a mouse position, so the handler must then
// choose the place for the menu itself.
#define ON_WM_CONTEXTMENU() TAVISK_WM_ENTRY(WM_CONTEXTMENU, contextMenu, &ThisClass::OnContextMenu)
#define ON_WM_WTSSESSION_CHANGE()                                                               \
  TAVISK_WM_ENTRY(WM_WTSSESSION_CHANGE, session, &ThisClass::OnSessionChange)
// Passes the raw HMENU, not a CMenu as the two menu-opening entries do. For an item that opens a
// submenu, nItemID is its position rather than a command id; flags of 0xFFFF with a null menu mean
// that the menu was closed.
#define ON_WM_MENUSELECT() TAVISK_WM_ENTRY(WM_MENUSELECT, menuSelect, &ThisClass::OnMenuSelect)
