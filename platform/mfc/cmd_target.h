// CCmdTarget: an object with a message map, and CCmdUI, the handle a
// command's update handler uses to enable, check or name the command's item.
//
// A message map is a table of entries, one per handled message, command or
// notification, chained to the base class's table; lookups walk the chain
// from the most derived class down, so a derived entry hides a base entry
// for the same message. Each entry names a typed handler: the macros of
// message_map.h pick, per message, the one signature in msg_signatures.h
// that unpacks wParam and lParam for it.
//
// Commands (WM_COMMAND) are routed: a window offers them to its own map;
// a frame first to its active view, then itself, then the application.
#pragma once

#include "platform/kernel/types.h"
#include "platform/user/user.h"

class CCmdTarget;
class CCmdUI;
class CWnd;
class CMenu;

// WM_NOTIFY's header; the common controls define it in full.
struct tagNMHDR;
typedef struct tagNMHDR NMHDR;

namespace tavisk::mfc {

// What a handler is called with: the message and its parameters, plus for
// commands the id, and the CCmdUI or the notification's result slot.
struct MessageCall {
  UINT Message = 0;
  WPARAM W = 0;
  LPARAM L = 0;
  UINT Id = 0;
  void *Extra = nullptr;
};

// Calls an entry's handler on Target. Returns false only when a handler
// that may decline (ON_COMMAND_EX, ON_NOTIFY_EX) declined.
using HandlerThunk = bool (*)(CCmdTarget *Target, const MessageCall &Call, LRESULT &Result);

} // namespace tavisk::mfc

// One entry of a message map. Window messages have nID 0; commands and
// notifications carry their id range and code. A registered message is
// known only when the program runs: its entry points at the variable that
// holds the number.
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  UINT nCode;
  UINT nID;
  UINT nLastID;
  const UINT *pnRegistered;
  tavisk::mfc::HandlerThunk pfn; // null ends the table
};

struct AFX_MSGMAP {
  const AFX_MSGMAP *(*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY *lpEntries;
};

// Where a command's handler was found, when a caller only asks whether one
// exists (OnCmdMsg with a non-null handler info does not call it).
struct AFX_CMDHANDLERINFO {
  CCmdTarget *pTarget = nullptr;
  const AFX_MSGMAP_ENTRY *pEntry = nullptr;
};

// A notification as OnCmdMsg carries it in pExtra.
struct AFX_NOTIFY {
  LRESULT *pResult;
  NMHDR *pNMHDR;
};

// Codes of OnCmdMsg besides the control notification codes.
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI ((UINT)(-1))
// A notification (WM_NOTIFY) travels through OnCmdMsg with its code in the
// low word and WM_NOTIFY in the high word.
#define CN_NOTIFY_FLAG ((UINT)WM_NOTIFY << 16)

class TAVISK_PLATFORM_API CCmdTarget {
public:
  CCmdTarget();
  virtual ~CCmdTarget();
  CCmdTarget(const CCmdTarget &) = delete;
  CCmdTarget &operator=(const CCmdTarget &) = delete;

  // Offers a command, update request or notification to this object's map.
  // nCode: CN_COMMAND or a control notification code, CN_UPDATE_COMMAND_UI
  // (pExtra the CCmdUI), or CN_NOTIFY_FLAG | code (pExtra an AFX_NOTIFY).
  // Returns whether a handler took it.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo);

  // The wait cursor for the length of a task (CWaitCursor does the pairing).
  void BeginWaitCursor();
  void EndWaitCursor();
  void RestoreWaitCursor();

protected:
  static const AFX_MSGMAP *GetThisMessageMap();
  virtual const AFX_MSGMAP *GetMessageMap() const;

  // Finds the entry for a window message (nID 0) in this object's chain.
  const AFX_MSGMAP_ENTRY *findMessageEntry(UINT nMessage) const;
  // The entry of a reflected notification (nMessage WM_REFLECT_BASE plus
  // WM_COMMAND or WM_NOTIFY) of the code, or null.
  const AFX_MSGMAP_ENTRY *findReflectedEntry(UINT nMessage, UINT nCode) const;

};

// The state of one command's user-interface item while its update handler
// runs: a menu item (m_hMenu set, m_nIndex its position) or a window such as
// a control or a tool-bar button (m_pOther).
class TAVISK_PLATFORM_API CCmdUI {
public:
  CCmdUI();
  virtual ~CCmdUI() = default;

  virtual void Enable(BOOL bOn = TRUE);
  virtual void SetCheck(int nCheck = 1); // 0 clear, 1 checked, 2 indeterminate
  virtual void SetRadio(BOOL bOn = TRUE);
  virtual void SetText(LPCSTR lpszText);
  void ContinueRouting() { m_bContinueRouting = TRUE; }

  // Asks pTarget's handlers about the item. Without one, and when
  // bDisableIfNoHndler, the item is disabled unless some handler of the
  // command exists.
  BOOL DoUpdate(CCmdTarget *pTarget, BOOL bDisableIfNoHndler);

  UINT m_nID = 0;
  UINT m_nIndex = 0;
  UINT m_nIndexMax = 0;
  CMenu *m_pMenu = nullptr;
  CMenu *m_pSubMenu = nullptr;
  HMENU m_hMenu = nullptr;
  CWnd *m_pOther = nullptr;
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bContinueRouting = FALSE;

private:
  // The menu item's side of the calls; false when the item is no menu item.
  bool menuItemEnable(BOOL bOn);
  bool menuItemCheck(int nCheck, bool Radio);
  bool menuItemText(LPCSTR lpszText);
};
