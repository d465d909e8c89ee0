// The property sheet: a dialog holding a tab control (or, for a wizard, a
// separator line), one child dialog per page made when first shown, and a
// row of real push buttons. The sheet tells its pages what happens through
// WM_NOTIFY (PSN_*) and reads their answers from DWLP_MSGRESULT.
#include "platform/comctl/internal/property_sheet.h"

#include "platform/comctl/internal/property_sheet_layout.h"
#include "platform/comctl/internal/tab_control.h"
#include "platform/user/internal/dialog.h"
#include "platform/user/internal/directory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace tavisk::comctl {

namespace {

struct SheetPage {
  HPROPSHEETPAGE Handle = nullptr;
  HWND Window = nullptr;
  bool Changed = false;
};

struct Sheet {
  PROPSHEETHEADERA Header{};
  std::vector<SheetPage> Pages;
  HWND Window = nullptr;
  HWND Tab = nullptr;
  int Current = -1;
  bool Wizard = false;
  bool Modal = true;
  bool Ended = false;
  bool Saved = false; // some page applied its changes
  INT_PTR Result = 0;
  int Restart = 0; // ID_PSRESTARTWINDOWS / ID_PSREBOOTSYSTEM
  RECT PageArea{};
  std::string Caption;
};

struct Sheets {
  std::mutex Lock;
  std::map<HWND, std::shared_ptr<Sheet>> ByWindow;
};

Sheets &sheets() {
  static auto *S = new Sheets; // never destroyed: used from any thread
  return *S;
}

std::shared_ptr<Sheet> sheetOf(HWND Window) {
  Sheets &All = sheets();
  std::lock_guard<std::mutex> Guard(All.Lock);
  auto It = All.ByWindow.find(Window);
  return It == All.ByWindow.end() ? nullptr : It->second;
}

int pageCount(const Sheet &S) { return static_cast<int>(S.Pages.size()); }

// Sends a page notification and returns the page's answer.
LRESULT notifyPage(const Sheet &S, HWND Page, UINT Code, LPARAM Param = 0) {
  if (!Page)
    return 0;
  PSHNOTIFY Note{};
  Note.hdr = NMHDR{S.Window, 0, Code};
  Note.lParam = Param;
  return SendMessage(Page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&Note));
}

HWND currentPage(const Sheet &S) {
  return S.Current >= 0 && S.Current < pageCount(S) ? S.Pages[S.Current].Window : nullptr;
}

int indexOfWindow(const Sheet &S, HWND Page) {
  for (int I = 0; I < pageCount(S); ++I)
    if (S.Pages[I].Window && S.Pages[I].Window == Page)
      return I;
  return -1;
}

int indexOfHandle(const Sheet &S, HPROPSHEETPAGE Page) {
  for (int I = 0; I < pageCount(S); ++I)
    if (S.Pages[I].Handle == Page)
      return I;
  return -1;
}

int indexOfId(const Sheet &S, LONG_PTR Id) {
  for (int I = 0; I < pageCount(S); ++I) {
    const TaviskPropSheetPage &P = *S.Pages[I].Handle;
    if (P.TemplateId && P.TemplateId == Id)
      return I;
    const PROPSHEETPAGEA &In = const_cast<TaviskPropSheetPage &>(P).page();
    if (!(In.dwFlags & PSP_DLGINDIRECT) && reinterpret_cast<LONG_PTR>(In.pszTemplate) == Id)
      return I;
  }
  return -1;
}

void setTabs(const Sheet &S) {
  if (!S.Tab)
    return;
  SendMessage(S.Tab, TCM_DELETEALLITEMS, 0, 0);
  for (int I = 0; I < pageCount(S); ++I) {
    TCITEMA Item{};
    Item.mask = TCIF_TEXT;
    Item.pszText = const_cast<LPSTR>(S.Pages[I].Handle->Title.c_str());
    SendMessage(S.Tab, TCM_INSERTITEMA, I, reinterpret_cast<LPARAM>(&Item));
  }
  SendMessage(S.Tab, TCM_SETCURSEL, S.Current, 0);
}

void updateApply(Sheet &S) {
  HWND Apply = GetDlgItem(S.Window, ID_APPLY_NOW);
  if (!Apply)
    return;
  const bool Any = std::any_of(S.Pages.begin(), S.Pages.end(), [](const SheetPage &P) { return P.Changed; });
  EnableWindow(Apply, Any);
}

bool ensureWindow(Sheet &S, int Index) {
  SheetPage &P = S.Pages[Index];
  if (P.Window)
    return true;
  P.Window = createPageWindow(S.Window, *P.Handle);
  if (!P.Window)
    return false;
  // Right after the tab control in the z-order, so Tab goes from the tabs
  // into the page and on to the buttons.
  SetWindowPos(P.Window, S.Tab ? S.Tab : HWND_TOP, S.PageArea.left, S.PageArea.top,
               S.PageArea.right - S.PageArea.left, S.PageArea.bottom - S.PageArea.top, SWP_NOACTIVATE);
  return true;
}

// Shows page Index after it accepted PSN_SETACTIVE: a page answering -1 is
// passed over in the direction of travel, one answering a template id
// sends the sheet to that page. False when no page accepts.
bool activate(Sheet &S, int Index, int Direction) {
  if (Direction == 0)
    Direction = 1;
  for (int Tries = 0; Tries <= 2 * pageCount(S); ++Tries) {
    if (Index < 0 || Index >= pageCount(S) || !ensureWindow(S, Index))
      return false;
    const LRESULT Answer = notifyPage(S, S.Pages[Index].Window, PSN_SETACTIVE);
    if (!IsWindow(S.Window))
      return false;
    if (Answer == -1) {
      Index += Direction;
      continue;
    }
    if (Answer != 0) {
      const int Target = indexOfId(S, Answer);
      if (Target < 0 || Target == Index)
        return false;
      Index = Target;
      continue;
    }
    HWND Old = currentPage(S);
    S.Current = Index;
    HWND New = S.Pages[Index].Window;
    // Where the focus is must be read before the old page goes: hiding the
    // page moves the focus on from it, yet it belongs on the new page.
    HWND Focus = GetFocus();
    const bool FocusLeaves = !Focus || !IsChild(S.Window, Focus) || (Old && IsChild(Old, Focus));
    ShowWindow(New, SW_SHOW);
    if (Old && Old != New)
      ShowWindow(Old, SW_HIDE);
    if (S.Tab)
      SendMessage(S.Tab, TCM_SETCURSEL, Index, 0);
    if (FocusLeaves) {
      // A page with nothing to type into leaves it to the sheet: its default
      // button, else its first control that takes the focus.
      auto usable = [](HWND W) { return W && IsWindowEnabled(W) && IsWindowVisible(W); };
      HWND First = GetNextDlgTabItem(New, nullptr, FALSE);
      if (!usable(First))
        First = GetDlgItem(S.Window, LOWORD(SendMessage(S.Window, DM_GETDEFID, 0, 0)));
      if (!usable(First))
        First = GetNextDlgTabItem(S.Window, nullptr, FALSE);
      if (usable(First))
        SendMessage(S.Window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(First), TRUE);
    }
    return true;
  }
  return false;
}

// Leaves the current page for another: the current one may refuse through
// PSN_KILLACTIVE.
bool changePage(Sheet &S, int Index, int Direction) {
  if (Index < 0 || Index >= pageCount(S))
    return false;
  if (HWND Page = currentPage(S); Page && notifyPage(S, Page, PSN_KILLACTIVE))
    return false;
  return activate(S, Index, Direction);
}

void end(Sheet &S, INT_PTR Result) {
  S.Ended = true;
  S.Result = Result;
  EndDialog(S.Window, Result);
}

INT_PTR savedResult(const Sheet &S) { return S.Restart ? S.Restart : (S.Saved ? 1 : 0); }

// PSN_APPLY to the pages: every page made so far when OK is pressed (the
// pages save what they show), only the changed ones for Apply.
bool apply(Sheet &S, bool Ok) {
  if (HWND Page = currentPage(S); Page && notifyPage(S, Page, PSN_KILLACTIVE))
    return false;
  for (int I = 0; I < pageCount(S); ++I) {
    SheetPage &P = S.Pages[I];
    if (!P.Window || (!Ok && !P.Changed))
      continue;
    const LRESULT Answer = notifyPage(S, P.Window, PSN_APPLY, Ok ? TRUE : FALSE);
    if (!IsWindow(S.Window))
      return false;
    if (Answer == PSNRET_INVALID_NOCHANGEPAGE)
      return false;
    if (Answer == PSNRET_INVALID) {
      activate(S, I, 1);
      return false;
    }
    P.Changed = false;
    S.Saved = true;
  }
  updateApply(S);
  return true;
}

void cancel(Sheet &S) {
  if (HWND Page = currentPage(S); Page && notifyPage(S, Page, PSN_QUERYCANCEL))
    return;
  for (const SheetPage &P : S.Pages)
    if (P.Window)
      notifyPage(S, P.Window, PSN_RESET);
  end(S, savedResult(S));
}

// A wizard's Back or Next: the page answers 0 to move by one, -1 to stay,
// or the template id of the page to go to.
void step(Sheet &S, UINT Code, int Direction) {
  HWND Page = currentPage(S);
  const LRESULT Answer = notifyPage(S, Page, Code);
  if (Answer == -1 || !IsWindow(S.Window))
    return;
  const int Target = Answer == 0 ? S.Current + Direction : indexOfId(S, Answer);
  changePage(S, Target, Direction);
}

void finish(Sheet &S) {
  if (notifyPage(S, currentPage(S), PSN_WIZFINISH))
    return;
  if (IsWindow(S.Window))
    end(S, S.Restart ? S.Restart : 1);
}

// A button pressed, by the user or by PSM_PRESSBUTTON: a disabled or
// hidden button does nothing.
void press(Sheet &S, int Id) {
  HWND Button = GetDlgItem(S.Window, Id);
  if (Button && (!IsWindowEnabled(Button) || !IsWindowVisible(Button)))
    return;
  switch (Id) {
  case IDOK:
    if (apply(S, true))
      end(S, S.Restart ? S.Restart : 1);
    break;
  case IDCANCEL:
    cancel(S);
    break;
  case ID_APPLY_NOW:
    apply(S, false);
    break;
  case IDHELP:
    notifyPage(S, currentPage(S), PSN_HELP);
    break;
  case ID_WIZBACK:
    step(S, PSN_WIZBACK, -1);
    break;
  case ID_WIZNEXT:
    step(S, PSN_WIZNEXT, 1);
    break;
  case ID_WIZFINISH:
    finish(S);
    break;
  default:
    break;
  }
}

void setDefault(Sheet &S, int Id) { SendMessage(S.Window, DM_SETDEFID, Id, 0); }

void setWizardButtons(Sheet &S, DWORD Flags) {
  HWND Back = GetDlgItem(S.Window, ID_WIZBACK), Next = GetDlgItem(S.Window, ID_WIZNEXT),
       Finish = GetDlgItem(S.Window, ID_WIZFINISH);
  if (!Back || !Next || !Finish)
    return;
  // Those turned on or shown first, so focus leaving one turned off or
  // hidden can land on them: on Finish when it takes Next's place.
  const bool BackOn = Flags & PSWIZB_BACK, NextOn = Flags & PSWIZB_NEXT, FinishOn = Flags & PSWIZB_FINISH;
  // Finish stands where Next is and takes its place when asked for, unless
  // it has a place of its own.
  const bool Swaps = !(S.Header.dwFlags & PSH_WIZARDHASFINISH);
  const bool FinishAsked = Flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH);
  for (bool Pass : {true, false}) {
    if (BackOn == Pass)
      EnableWindow(Back, Pass);
    if (NextOn == Pass)
      EnableWindow(Next, Pass);
    if (FinishOn == Pass)
      EnableWindow(Finish, Pass);
    if (Swaps)
      ShowWindow(FinishAsked == Pass ? Finish : Next, Pass ? SW_SHOW : SW_HIDE);
  }
  setDefault(S, IsWindowVisible(Next) && IsWindowEnabled(Next) ? ID_WIZNEXT : ID_WIZFINISH);
}

void setTitle(Sheet &S, DWORD Style, LPCSTR Text) {
  std::string Title;
  if (Text && IS_INTRESOURCE(Text)) {
    char Buffer[256];
    LoadString(S.Header.hInstance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(Text)), Buffer,
               sizeof Buffer);
    Title = Buffer;
  } else if (Text) {
    Title = Text;
  }
  if (Style & PSH_PROPTITLE)
    Title = "Properties for " + Title;
  S.Caption = Title;
  SetWindowText(S.Window, Title.c_str());
}

void releasePage(SheetPage &P) {
  if (P.Window && IsWindow(P.Window))
    DestroyWindow(P.Window);
  P.Window = nullptr;
  DestroyPropertySheetPage(P.Handle);
  P.Handle = nullptr;
}

BOOL removePage(Sheet &S, int Index) {
  if (Index < 0 || Index >= pageCount(S))
    return FALSE;
  const bool WasCurrent = Index == S.Current;
  releasePage(S.Pages[Index]);
  S.Pages.erase(S.Pages.begin() + Index);
  if (S.Tab)
    SendMessage(S.Tab, TCM_DELETEITEM, Index, 0);
  if (WasCurrent) {
    S.Current = -1;
    if (!S.Pages.empty())
      activate(S, std::min(Index, pageCount(S) - 1), 1);
  } else if (Index < S.Current) {
    --S.Current;
    if (S.Tab)
      SendMessage(S.Tab, TCM_SETCURSEL, S.Current, 0);
  }
  updateApply(S);
  return TRUE;
}

BOOL insertPage(Sheet &S, int Index, HPROPSHEETPAGE Handle) {
  if (!isLivePage(Handle) || indexOfHandle(S, Handle) >= 0)
    return FALSE;
  Index = std::clamp(Index, 0, pageCount(S));
  S.Pages.insert(S.Pages.begin() + Index, SheetPage{Handle, nullptr, false});
  if (S.Current >= Index)
    ++S.Current;
  if (S.Tab) {
    TCITEMA Item{};
    Item.mask = TCIF_TEXT;
    Item.pszText = const_cast<LPSTR>(Handle->Title.c_str());
    SendMessage(S.Tab, TCM_INSERTITEMA, Index, reinterpret_cast<LPARAM>(&Item));
    SendMessage(S.Tab, TCM_SETCURSEL, S.Current, 0);
  }
  return TRUE;
}

// Ctrl+Tab and Ctrl+Page Up/Down turn a sheet's pages (a wizard's turn
// only by its buttons).
bool turnsPage(Sheet &S, const MSG *Msg) {
  if (Msg->message != WM_KEYDOWN || !(GetKeyState(VK_CONTROL) & 0x8000) || S.Wizard ||
      (Msg->wParam != VK_TAB && Msg->wParam != VK_PRIOR && Msg->wParam != VK_NEXT))
    return false;
  const bool Back = Msg->wParam == VK_PRIOR || (Msg->wParam == VK_TAB && (GetKeyState(VK_SHIFT) & 0x8000));
  const int Count = pageCount(S);
  if (Count > 0)
    changePage(S, (S.Current + (Back ? Count - 1 : 1)) % Count, Back ? -1 : 1);
  return true;
}

// The sheet's keys, before the dialog manager's, whoever's loop hands them
// to it (a modal sheet runs the dialog manager's).
BOOL sheetKeys(HWND Window, MSG *Msg) {
  std::shared_ptr<Sheet> S = sheetOf(Window);
  return S && Msg && !S->Ended && turnsPage(*S, Msg);
}

// Keys for a modeless sheet's loop: the page keys, Tab moves within the
// page, the rest is the sheet's.
BOOL sheetDialogMessage(Sheet &S, MSG *Msg) {
  if (!Msg || S.Ended)
    return FALSE;
  if (turnsPage(S, Msg))
    return TRUE;
  HWND Page = currentPage(S);
  if (Page && Msg->message == WM_KEYDOWN && Msg->wParam == VK_TAB && IsChild(Page, Msg->hwnd))
    return IsDialogMessage(Page, Msg);
  return IsDialogMessage(S.Window, Msg);
}

LRESULT answer(HWND Window, LRESULT Value) {
  SetWindowLongPtr(Window, DWLP_MSGRESULT, Value);
  return TRUE;
}

// The sheet's own windows and layout: the tab control, the buttons, the
// page area. Only platform code runs here (no page or sheet callback).
bool buildFrame(Sheet &S) {
  HWND Window = S.Window;
  if (!S.Wizard) {
    S.Tab = CreateWindowEx(0, WC_TABCONTROL, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, 0, 0,
                           10, 10, Window, reinterpret_cast<HMENU>(IDC_TABCONTROL), S.Header.hInstance,
                           nullptr);
    if (!S.Tab)
      return false;
    SendMessage(S.Tab, WM_SETFONT, SendMessage(Window, WM_GETFONT, 0, 0), FALSE);
  }
  std::vector<SIZE> Sizes;
  for (const SheetPage &P : S.Pages)
    Sizes.push_back(pageSize(Window, *P.Handle));
  SheetLayout Layout = layOutSheet(Window, S.Tab, S.Header.dwFlags, Sizes);
  S.PageArea = Layout.PageArea;
  setTabs(S);
  updateApply(S);
  if (S.Wizard)
    setWizardButtons(S, PSWIZB_BACK | PSWIZB_NEXT);
  else
    setDefault(S, IDOK);
  return true;
}

bool initialise(Sheet &S) {
  HWND Window = S.Window;
  {
    // Written to the window directory in one transaction, committed before
    // the sheet's callback or any page's procedure runs (they may wait, or
    // tell other processes about the sheet's windows).
    tavisk::user::directory::Batch Frame;
    if (!buildFrame(S) || !Frame.flush())
      return false;
  }
  if ((S.Header.dwFlags & PSH_USECALLBACK) && S.Header.pfnCallback)
    S.Header.pfnCallback(Window, PSCB_INITIALIZED, 0);
  if (!IsWindow(Window))
    return false;

  int Start = 0;
  if (S.Header.dwFlags & PSH_USEPSTARTPAGE) {
    for (int I = 0; I < pageCount(S); ++I)
      if (S.Header.pStartPage && !IS_INTRESOURCE(S.Header.pStartPage) &&
          S.Pages[I].Handle->Title == S.Header.pStartPage)
        Start = I;
  } else if (S.Header.nStartPage < S.Pages.size()) {
    Start = static_cast<int>(S.Header.nStartPage);
  }
  return activate(S, Start, 1);
}

INT_PTR CALLBACK sheetProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_INITDIALOG) {
    auto *Made = reinterpret_cast<std::shared_ptr<Sheet> *>(L);
    std::shared_ptr<Sheet> S = *Made;
    S->Window = Window;
    {
      Sheets &All = sheets();
      std::lock_guard<std::mutex> Guard(All.Lock);
      All.ByWindow[Window] = S;
    }
    if (!initialise(*S)) {
      S->Result = -1;
      S->Ended = true;
      EndDialog(Window, -1);
    }
    tavisk::user::setDialogKeyFilter(Window, sheetKeys);
    return FALSE; // the focus is set
  }
  std::shared_ptr<Sheet> Held = sheetOf(Window);
  if (!Held)
    return FALSE;
  Sheet &S = *Held;
  switch (Message) {
  case WM_NCDESTROY: {
    for (SheetPage &P : S.Pages) {
      P.Window = nullptr; // destroyed with the sheet
      DestroyPropertySheetPage(P.Handle);
    }
    S.Pages.clear();
    Sheets &All = sheets();
    std::lock_guard<std::mutex> Guard(All.Lock);
    All.ByWindow.erase(Window);
    return FALSE;
  }
  case WM_COMMAND:
    switch (LOWORD(W)) {
    case IDOK:
    case IDCANCEL:
    case IDHELP:
    case ID_APPLY_NOW:
    case ID_WIZBACK:
    case ID_WIZNEXT:
    case ID_WIZFINISH:
      if (HIWORD(W) != BN_CLICKED)
        return FALSE;
      press(S, LOWORD(W));
      return TRUE;
    default:
      return FALSE;
    }
  case WM_NOTIFY: {
    const auto *Header = reinterpret_cast<const NMHDR *>(L);
    if (!Header || Header->hwndFrom != S.Tab || !S.Tab)
      return FALSE;
    if (Header->code == TCN_SELCHANGING) {
      HWND Page = currentPage(S);
      return answer(Window, Page && notifyPage(S, Page, PSN_KILLACTIVE) ? TRUE : FALSE);
    }
    if (Header->code == TCN_SELCHANGE) {
      const int Chosen = static_cast<int>(SendMessage(S.Tab, TCM_GETCURSEL, 0, 0));
      if (!activate(S, Chosen, Chosen >= S.Current ? 1 : -1))
        SendMessage(S.Tab, TCM_SETCURSEL, S.Current, 0);
      return answer(Window, 0);
    }
    return FALSE;
  }
  case PSM_SETCURSEL: {
    const int Index = L ? indexOfHandle(S, reinterpret_cast<HPROPSHEETPAGE>(L)) : static_cast<int>(W);
    return answer(Window, changePage(S, Index, Index >= S.Current ? 1 : -1));
  }
  case PSM_SETCURSELID: {
    const int Index = indexOfId(S, L);
    return answer(Window, changePage(S, Index, Index >= S.Current ? 1 : -1));
  }
  case PSM_REMOVEPAGE: {
    const int Index = L ? indexOfHandle(S, reinterpret_cast<HPROPSHEETPAGE>(L)) : static_cast<int>(W);
    return answer(Window, removePage(S, Index));
  }
  case PSM_ADDPAGE:
    return answer(Window, insertPage(S, pageCount(S), reinterpret_cast<HPROPSHEETPAGE>(L)));
  case PSM_INSERTPAGE: {
    // wParam: the index to insert at, or the page to insert after.
    int Index = pageCount(S);
    if (W && IS_INTRESOURCE(W))
      Index = static_cast<int>(W);
    else if (W)
      Index = indexOfHandle(S, reinterpret_cast<HPROPSHEETPAGE>(W)) + 1;
    return answer(Window, insertPage(S, Index, reinterpret_cast<HPROPSHEETPAGE>(L)));
  }
  case PSM_CHANGED:
  case PSM_UNCHANGED: {
    const int Index = indexOfWindow(S, reinterpret_cast<HWND>(W));
    if (Index >= 0) {
      S.Pages[Index].Changed = Message == PSM_CHANGED;
      updateApply(S);
    }
    return answer(Window, 0);
  }
  case PSM_RESTARTWINDOWS:
    S.Restart |= ID_PSRESTARTWINDOWS;
    return answer(Window, 0);
  case PSM_REBOOTSYSTEM:
    S.Restart |= ID_PSREBOOTSYSTEM;
    return answer(Window, 0);
  case PSM_CANCELTOCLOSE:
    if (HWND Cancel = GetDlgItem(Window, IDCANCEL))
      EnableWindow(Cancel, FALSE);
    SetDlgItemText(Window, IDOK, "Close");
    return answer(Window, 0);
  case PSM_QUERYSIBLINGS:
    for (const SheetPage &P : S.Pages)
      if (P.Window)
        if (const LRESULT Said = SendMessage(P.Window, PSM_QUERYSIBLINGS, W, L))
          return answer(Window, Said);
    return answer(Window, 0);
  case PSM_APPLY:
    return answer(Window, apply(S, false));
  case PSM_SETTITLEA:
    setTitle(S, static_cast<DWORD>(W), reinterpret_cast<LPCSTR>(L));
    return answer(Window, 0);
  case PSM_SETWIZBUTTONS:
    if (S.Wizard)
      setWizardButtons(S, static_cast<DWORD>(L));
    return answer(Window, 0);
  case PSM_PRESSBUTTON: {
    static constexpr int Ids[] = {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDOK, ID_APPLY_NOW, IDCANCEL, IDHELP};
    if (W < std::size(Ids))
      press(S, Ids[W]);
    return answer(Window, 0);
  }
  case PSM_SETFINISHTEXTA:
    if (S.Wizard) {
      SetDlgItemText(Window, ID_WIZFINISH, reinterpret_cast<LPCSTR>(L));
      // Finish first, so that the focus leaving Back or Next lands on it.
      HWND Finish = GetDlgItem(Window, ID_WIZFINISH);
      ShowWindow(Finish, SW_SHOW);
      EnableWindow(Finish, TRUE);
      ShowWindow(GetDlgItem(Window, ID_WIZBACK), SW_HIDE);
      ShowWindow(GetDlgItem(Window, ID_WIZNEXT), SW_HIDE);
      setDefault(S, ID_WIZFINISH);
    }
    return answer(Window, 0);
  case PSM_GETTABCONTROL:
    return answer(Window, reinterpret_cast<LRESULT>(S.Tab));
  case PSM_ISDIALOGMESSAGE:
    return answer(Window, sheetDialogMessage(S, reinterpret_cast<MSG *>(L)));
  case PSM_GETCURRENTPAGEHWND:
    return answer(Window, S.Ended ? 0 : reinterpret_cast<LRESULT>(currentPage(S)));
  case PSM_HWNDTOINDEX:
    return answer(Window, indexOfWindow(S, reinterpret_cast<HWND>(W)));
  case PSM_INDEXTOHWND:
    return answer(Window, W < S.Pages.size() ? reinterpret_cast<LRESULT>(S.Pages[W].Window) : 0);
  case PSM_PAGETOINDEX:
    return answer(Window, indexOfHandle(S, reinterpret_cast<HPROPSHEETPAGE>(L)));
  case PSM_INDEXTOPAGE:
    return answer(Window, W < S.Pages.size() ? reinterpret_cast<LRESULT>(S.Pages[W].Handle) : 0);
  case PSM_IDTOINDEX:
    return answer(Window, indexOfId(S, L));
  case PSM_INDEXTOID: {
    if (W >= S.Pages.size())
      return answer(Window, 0);
    const TaviskPropSheetPage &P = *S.Pages[W].Handle;
    return answer(Window, P.TemplateId);
  }
  case PSM_GETRESULT:
    return answer(Window, S.Ended ? S.Result : -1);
  default:
    return FALSE;
  }
}

// The handles of the header's pages, made here from PROPSHEETPAGE
// structures or given ready.
bool collectPages(const PROPSHEETHEADERA &H, std::vector<HPROPSHEETPAGE> &Out) {
  bool Ok = true;
  const auto *At = reinterpret_cast<const unsigned char *>(H.ppsp);
  for (UINT I = 0; I < H.nPages; ++I) {
    HPROPSHEETPAGE Page = nullptr;
    if (H.dwFlags & PSH_PROPSHEETPAGE) {
      const auto *In = reinterpret_cast<const PROPSHEETPAGEA *>(At);
      if (!In)
        return false;
      Page = CreatePropertySheetPage(In);
      At += In->dwSize ? In->dwSize : sizeof(PROPSHEETPAGEA);
    } else {
      Page = H.phpage && isLivePage(H.phpage[I]) ? H.phpage[I] : nullptr;
    }
    if (Page)
      Out.push_back(Page);
    else
      Ok = false;
  }
  return Ok && !Out.empty();
}

} // namespace

} // namespace tavisk::comctl

using namespace tavisk::comctl;

extern "C" {

INT_PTR PropertySheet(LPCPROPSHEETHEADERA Header) {
  if (!Header || Header->dwSize < PROPSHEETHEADERA_V1_SIZE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  registerTabControlClass();
  auto S = std::make_shared<Sheet>();
  std::memcpy(&S->Header, Header, std::min<size_t>(Header->dwSize, sizeof(PROPSHEETHEADERA)));
  S->Wizard = Header->dwFlags & (PSH_WIZARD | PSH_WIZARD97);
  S->Modal = !(Header->dwFlags & PSH_MODELESS);
  std::vector<HPROPSHEETPAGE> Handles;
  const bool Complete = collectPages(S->Header, Handles);
  if (!Complete) {
    // The sheet owns every page it was given, opened or not.
    for (HPROPSHEETPAGE Page : Handles)
      DestroyPropertySheetPage(Page);
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  for (HPROPSHEETPAGE Page : Handles)
    S->Pages.push_back(SheetPage{Page, nullptr, false});

  std::string Caption;
  if (Header->pszCaption && !IS_INTRESOURCE(Header->pszCaption))
    Caption = Header->pszCaption;
  if (Header->dwFlags & PSH_PROPTITLE)
    Caption = "Properties for " + Caption;
  TaviskDialogTemplate T{};
  T.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK | DS_CENTER | DS_SETFONT;
  if (!S->Wizard && !(Header->dwFlags & PSH_NOCONTEXTHELP))
    T.Style |= DS_CONTEXTHELP;
  T.ExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  T.Width = 100;
  T.Height = 60;
  T.Caption = Caption.c_str();
  T.FontSize = 8;
  if ((Header->dwFlags & PSH_USECALLBACK) && Header->pfnCallback)
    Header->pfnCallback(nullptr, PSCB_PRECREATE, reinterpret_cast<LPARAM>(&T));

  const auto Param = reinterpret_cast<LPARAM>(&S);
  if (S->Modal) {
    const INT_PTR Ran = DialogBoxIndirectParam(Header->hInstance, &T, Header->hwndParent, sheetProc, Param);
    if (!S->Window) {
      for (SheetPage &P : S->Pages)
        DestroyPropertySheetPage(P.Handle);
      return -1;
    }
    (void)Ran;
    if (S->Result == -1)
      return -1;
    // Ended by the sheet itself, or from outside its loop (no one to answer
    // it, or a test driver leaving it open): as cancelled then.
    return S->Ended ? S->Result : savedResult(*S);
  }
  HWND Window = CreateDialogIndirectParam(Header->hInstance, &T, Header->hwndParent, sheetProc, Param);
  if (!S->Window) {
    for (SheetPage &P : S->Pages)
      DestroyPropertySheetPage(P.Handle);
    return -1;
  }
  if (!Window || S->Result == -1) {
    if (Window)
      DestroyWindow(Window);
    return -1;
  }
  ShowWindow(Window, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(Window);
}
}
