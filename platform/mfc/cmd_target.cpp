/*
 * Finds the handler for a message, command or notification by walking an object's chain of message
 * maps, and lets update handlers change a command's menu item or control. Window messages are only
 * looked up here, while OnCmdMsg both finds and calls the handler of a command or notification.
 * CCmdUI::DoUpdate goes through that same OnCmdMsg twice at most: once to run the update handler,
 * and once to ask whether the command has a handler at all. Tables end at an entry with a null
 * pfn, and chains at a map without a base.
 */
#include "platform/mfc/cmd_target.h"

#include "platform/mfc/message_map.h"
#include "platform/mfc/win_app.h"
#include "platform/mfc/wnd.h"

using tavisk::mfc::MessageCall;

namespace {

// The base of every chain: a map with no entries.
const AFX_MSGMAP_ENTRY NoEntries[] = {{0, 0, 0, 0, nullptr, nullptr}};
// Its null base getter makes baseOf answer null, which ends the walks over the chain.
const AFX_MSGMAP RootMap = {nullptr, NoEntries};

const AFX_MSGMAP *baseOf(const AFX_MSGMAP *Map) {
  return Map->pfnGetBaseMap ? Map->pfnGetBaseMap() : nullptr;
}

// Whether an entry of a command map serves this id and code. Notification
// codes are compared in their low word, as OnCmdMsg carries them.
bool servesCommand(const AFX_MSGMAP_ENTRY &E, UINT Message, UINT Code, UINT Id) {
  if (E.pnRegistered || E.nMessage != Message)
    return false;
  // A notification code of -2 may be stored as 0xFFFFFFFE but arrives as 0xFFFE, so only low words
  // can match. Other codes are compared whole, which keeps CN_UPDATE_COMMAND_UI apart from a code
  // of 0xFFFF.
  if (Message == WM_NOTIFY ? LOWORD(E.nCode) != LOWORD(Code) : E.nCode != Code)
    return false;
  // Both ends are included, so an entry for a single id needs nLastID equal to nID.
  return Id >= E.nID && Id <= E.nLastID;
}

} // namespace

CCmdTarget::CCmdTarget() = default;
CCmdTarget::~CCmdTarget() = default;

const AFX_MSGMAP *CCmdTarget::GetThisMessageMap() { return &RootMap; }
// Being virtual, this starts the lookups at the map of the object's most derived class that
// overrides it.
const AFX_MSGMAP *CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY *CCmdTarget::findMessageEntry(UINT nMessage) const {
  if (nMessage == WM_COMMAND || nMessage == WM_NOTIFY)
    return nullptr; // those go through OnCmdMsg
  for (const AFX_MSGMAP *Map = GetMessageMap(); Map; Map = baseOf(Map)) {
    for (const AFX_MSGMAP_ENTRY *E = Map->lpEntries; E->pfn; ++E) {
      // The number of a registered message is read through the pointer at each lookup, because it
      // is not known when the table is built. While that variable is still 0, the test below keeps
      // the entry from matching.
      const UINT Message = E->pnRegistered ? *E->pnRegistered : E->nMessage;
      if (Message == nMessage && E->nID == 0 && Message != 0)
        return E;
    }
  }
  return nullptr;
}

// Ids play no part here: the first entry with this message and the same low word of the code wins.
const AFX_MSGMAP_ENTRY *CCmdTarget::findReflectedEntry(UINT nMessage, UINT nCode) const {
  for (const AFX_MSGMAP *Map = GetMessageMap(); Map; Map = baseOf(Map))
    for (const AFX_MSGMAP_ENTRY *E = Map->lpEntries; E->pfn; ++E)
      if (!E->pnRegistered && E->nMessage == nMessage && LOWORD(E->nCode) == LOWORD(nCode))
        return E;
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
  UINT Code = static_cast<UINT>(nCode);
  UINT Message = WM_COMMAND;
  // With WM_NOTIFY in the high word, 0x004EFFFE becomes message WM_NOTIFY and code 0xFFFE. The
  // shortened code cannot equal CN_UPDATE_COMMAND_UI, so an AFX_NOTIFY in pExtra is not taken for
  // a CCmdUI below.
  if (Code != CN_UPDATE_COMMAND_UI && (Code >> 16) == WM_NOTIFY) {
    Message = WM_NOTIFY;
    Code = LOWORD(Code);
  }
  for (const AFX_MSGMAP *Map = GetMessageMap(); Map; Map = baseOf(Map)) {
    for (const AFX_MSGMAP_ENTRY *E = Map->lpEntries; E->pfn; ++E) {
      if (!servesCommand(*E, Message, Code, nID))
        continue;
      // A query stops at the first matching entry without calling it, even if that handler would
      // decline when called.
      if (pHandlerInfo) {
        pHandlerInfo->pTarget = this;
        pHandlerInfo->pEntry = E;
        return TRUE;
      }
      MessageCall Call{Message, 0, 0, nID, pExtra};
      if (Message == WM_NOTIFY)
        Call.L = reinterpret_cast<LPARAM>(static_cast<AFX_NOTIFY *>(pExtra)->pNMHDR);
      // The thunk's result is dropped; a notification's result has its own slot in the AFX_NOTIFY
      // that pExtra points to.
      LRESULT Ignored = 0;
      if (Code == CN_UPDATE_COMMAND_UI) {
        // An update handler may ask for the request to go on to the next
        // target of the route.
        auto *Ui = static_cast<CCmdUI *>(pExtra);
        // Cleared first, so a request left by an earlier handler does not count. If this handler
        // calls ContinueRouting, the object answers FALSE at once and its remaining entries are
        // not tried.
        Ui->m_bContinueRouting = FALSE;
        E->pfn(this, Call, Ignored);
        return !Ui->m_bContinueRouting;
      }
      if (E->pfn(this, Call, Ignored))
        return TRUE;
      // An _EX handler declined: a later entry may still take it.
    }
  }
  return FALSE;
}

void CCmdTarget::BeginWaitCursor() {
  // Begin, End and Restore pass 1, -1 and 0 to the application, and do nothing when there is none.
  if (CWinApp *App = AfxGetApp())
    App->DoWaitCursor(1);
}

void CCmdTarget::EndWaitCursor() {
  if (CWinApp *App = AfxGetApp())
    App->DoWaitCursor(-1);
}

void CCmdTarget::RestoreWaitCursor() {
  if (CWinApp *App = AfxGetApp())
    App->DoWaitCursor(0);
}

// ---- CCmdUI ---------------------------------------------------------------------

CCmdUI::CCmdUI() = default;

void CCmdUI::Enable(BOOL bOn) {
  // Set before an item is looked for, so DoUpdate knows that the handler decided the state,
  // whichever value it chose.
  m_bEnableChanged = TRUE;
  if (menuItemEnable(bOn))
    return;
  if (!m_pOther)
    return;
  HWND Other = m_pOther->GetSafeHwnd();
  // A control about to be disabled hands the focus on first, or the keys
  // would go nowhere.
  if (!bOn && ::GetFocus() == Other) {
    HWND Parent = ::GetParent(Other);
    if (Parent)
      ::SendMessage(Parent, WM_NEXTDLGCTL, 0, FALSE);
  }
  ::EnableWindow(Other, bOn);
}

void CCmdUI::SetCheck(int nCheck) {
  if (menuItemCheck(nCheck, false))
    return;
  if (!m_pOther)
    return;
  HWND Other = m_pOther->GetSafeHwnd();
  // Only a window that reports itself as a button gets the check message; other controls are left
  // alone.
  if (::SendMessage(Other, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON)
    ::SendMessage(Other, BM_SETCHECK, static_cast<WPARAM>(nCheck), 0);
}

void CCmdUI::SetRadio(BOOL bOn) {
  if (menuItemCheck(bOn, true))
    return;
  // A control has no separate radio state, so it gets a plain check mark through the virtual
  // SetCheck.
  SetCheck(bOn ? 1 : 0);
}

void CCmdUI::SetText(LPCSTR lpszText) {
  if (menuItemText(lpszText))
    return;
  if (m_pOther)
    ::SetWindowText(m_pOther->GetSafeHwnd(), lpszText);
}

BOOL CCmdUI::DoUpdate(CCmdTarget *pTarget, BOOL bDisableIfNoHndler) {
  if (!pTarget)
    return FALSE;
  m_bEnableChanged = FALSE;
  const BOOL Handled = pTarget->OnCmdMsg(m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), this,
                                         nullptr);
  // This depends on whether Enable was called, not on whether an update handler ran. A handler
  // that only calls SetCheck still leaves the item to be enabled or disabled here.
  if (bDisableIfNoHndler && !m_bEnableChanged) {
    AFX_CMDHANDLERINFO Info;
    // The non-null Info makes this a question only, so the command itself does not run.
    Enable(pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &Info));
  }
  return Handled;
}
