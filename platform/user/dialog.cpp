// The dialog manager: dialogs made from templates, their modal loop, the
// keyboard interface (IsDialogMessage) and the dialog-item calls.
#include "platform/user/user.h"

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/user/internal/control_state.h"
#include "platform/user/internal/dialog.h"
#include "platform/user/internal/directory.h"
#include "platform/user/internal/own_tree.h"
#include "platform/user/internal/system_classes.h"
#include "platform/user/testing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <strings.h>
#include <string>
#include <variant>
#include <vector>

namespace tavisk::user {

namespace {

struct Dialogs {
  std::mutex Lock;
  std::map<HWND, std::shared_ptr<DialogData>> ByWindow;
  struct Driver {
    std::variant<WORD, std::string> For;
    testing::DialogDriver Run;
  };
  std::deque<Driver> Drivers;
  std::vector<testing::ShownDialog> Shown;
};

Dialogs &dialogs() {
  static Dialogs *D = new Dialogs; // never destroyed: used from any thread
  return *D;
}

// Base units per font size, in pixels: 8 points is the 6 x 13 of the
// condensed face at 11 pixels.
struct BaseUnits {
  int Points, X, Y;
};
constexpr BaseUnits BaseUnitTable[] = {
    {7, 5, 12}, {8, 6, 13}, {9, 7, 15}, {10, 7, 16}, {11, 8, 18}, {12, 9, 20}, {14, 10, 23},
};

bool drivenMode() {
  const char *Mode = std::getenv("TAVISK_UI");
  return Mode && std::strcmp(Mode, "driven") == 0;
}

std::vector<HWND> children(HWND Dialog) {
  std::vector<HWND> Out;
  for (HWND C = GetWindow(Dialog, GW_CHILD); C; C = GetWindow(C, GW_HWNDNEXT))
    Out.push_back(C);
  return Out;
}

// A control the keyboard may reach: its own style says shown and enabled
// (the dialog itself may still be hidden while it is made).
bool usable(HWND W) { return (styleOf(W) & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE; }

// A child that holds controls of its own (a property page): the keyboard
// steps into it rather than stopping on it, while it is shown and enabled.
bool isControlParent(HWND W) {
  return (GetWindowLong(W, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) && usable(W);
}

// The controls the keyboard visits, in order: Dialog's children, with the
// controls of every shown control parent in place of that parent.
void addTabItems(HWND Parent, std::vector<HWND> &Out) {
  for (HWND C = GetWindow(Parent, GW_CHILD); C; C = GetWindow(C, GW_HWNDNEXT)) {
    if (isControlParent(C))
      addTabItems(C, Out);
    else
      Out.push_back(C);
  }
}

std::vector<HWND> tabItems(HWND Dialog) {
  std::vector<HWND> Out;
  addTabItems(Dialog, Out);
  return Out;
}

// The item of Dialog's keyboard order that Window is or lies in: the
// highest ancestor below Dialog that is not a control parent stepped into.
HWND controlOf(HWND Dialog, HWND Window) {
  std::vector<HWND> Chain;
  for (HWND W = Window; W && W != Dialog; W = GetParent(W))
    Chain.push_back(W);
  for (auto It = Chain.rbegin(); It != Chain.rend(); ++It)
    if (!isControlParent(*It))
      return *It;
  return Window;
}

UINT dialogCode(HWND Control, MSG *Msg) {
  return Control ? static_cast<UINT>(SendMessage(Control, WM_GETDLGCODE, Msg ? Msg->wParam : 0,
                                                 reinterpret_cast<LPARAM>(Msg)))
                 : 0;
}

bool isPushButton(HWND Control) {
  return dialogCode(Control, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
}

// Shows the default-button frame on the button that Enter would press:
// the focused push button, else the dialog's default one.
void updateDefaultButton(HWND Dialog, HWND Focus) {
  std::shared_ptr<DialogData> D = dialogData(Dialog);
  if (!D)
    return;
  const HWND Default = D->DefaultId ? GetDlgItem(Dialog, D->DefaultId) : nullptr;
  const HWND Chosen = Focus && isPushButton(Focus) ? Focus : Default;
  for (HWND C : children(Dialog)) {
    const UINT Code = dialogCode(C, nullptr);
    if (!(Code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
      continue;
    const bool Want = C == Chosen;
    if (Want != bool(Code & DLGC_DEFPUSHBUTTON))
      SendMessage(C, BM_SETSTYLE, (styleOf(C) & ~BS_TYPEMASK) | (Want ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                  TRUE);
  }
}

void focusControl(HWND Dialog, HWND Control) {
  if (!Control)
    return;
  SetFocus(Control);
  // An edit field takes the focus with its text selected, ready to replace.
  if (dialogCode(Control, nullptr) & DLGC_HASSETSEL)
    SendMessage(Control, EM_SETSEL, 0, -1);
  updateDefaultButton(Dialog, Control);
}

// A control's mnemonic: the character after a lone '&' in its text.
char mnemonicOf(HWND Control) {
  char Text[256];
  GetWindowText(Control, Text, sizeof Text);
  for (const char *P = Text; *P; ++P) {
    if (*P != '&')
      continue;
    if (P[1] == '&') {
      ++P;
      continue;
    }
    return static_cast<char>(std::tolower(static_cast<unsigned char>(P[1])));
  }
  return 0;
}

// Alt+letter (or a letter where the focus takes no characters): the control
// whose text marks that letter. A label hands the focus to the control after
// it; a button is pressed.
bool runMnemonic(HWND Dialog, char Letter) {
  Letter = static_cast<char>(std::tolower(static_cast<unsigned char>(Letter)));
  const std::vector<HWND> All = children(Dialog);
  for (size_t I = 0; I < All.size(); ++I) {
    HWND C = All[I];
    if (!usable(C) || mnemonicOf(C) != Letter || (styleOf(C) & SS_NOPREFIX && !(dialogCode(C, nullptr) & DLGC_BUTTON)))
      continue;
    const UINT Code = dialogCode(C, nullptr);
    if (Code & DLGC_STATIC) {
      if (HWND Next = GetNextDlgTabItem(Dialog, C, FALSE))
        focusControl(Dialog, Next);
      return true;
    }
    if (Code & DLGC_BUTTON) {
      focusControl(Dialog, C);
      SendMessage(C, BM_CLICK, 0, 0);
      return true;
    }
    focusControl(Dialog, C);
    return true;
  }
  return false;
}

// Tabbing into a group of radio buttons lands on the chosen one.
HWND checkedOfGroup(HWND Dialog, HWND Target) {
  if (!Target || !(dialogCode(Target, nullptr) & DLGC_RADIOBUTTON) ||
      SendMessage(Target, BM_GETCHECK, 0, 0) == BST_CHECKED)
    return Target;
  for (HWND C = GetNextDlgGroupItem(Dialog, Target, FALSE); C && C != Target;
       C = GetNextDlgGroupItem(Dialog, C, FALSE))
    if ((dialogCode(C, nullptr) & DLGC_RADIOBUTTON) && SendMessage(C, BM_GETCHECK, 0, 0) == BST_CHECKED)
      return C;
  return Target;
}

void pressButton(HWND Dialog, int Id) {
  HWND Button = GetDlgItem(Dialog, Id);
  if (Button && !IsWindowEnabled(Button))
    return; // a disabled button does nothing, Enter or Esc included
  SendMessage(Dialog, WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), reinterpret_cast<LPARAM>(Button));
}

DWORD helpIdOf(HWND Window) { return GetWindowContextHelpId(Window); }

void sendHelp(HWND Dialog, HWND Focus) {
  HWND Control = controlOf(Dialog, Focus);
  HELPINFO Info{};
  Info.cbSize = sizeof Info;
  Info.iContextType = HELPINFO_WINDOW;
  Info.iCtrlId = Control ? GetDlgCtrlID(Control) : 0;
  Info.hItemHandle = Control ? static_cast<HANDLE>(Control) : static_cast<HANDLE>(Dialog);
  const DWORD ControlHelp = Control ? helpIdOf(Control) : 0;
  Info.dwContextId = ControlHelp ? ControlHelp : helpIdOf(Dialog);
  GetCursorPos(&Info.MousePos);
  SendMessage(Dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&Info));
}

void dispatch(MSG &M) {
  TranslateMessage(&M);
  DispatchMessage(&M);
}

bool keyHandled(HWND Dialog, MSG &M) {
  HWND Focus = GetFocus();
  HWND Control = controlOf(Dialog, Focus);
  const UINT Code = dialogCode(Focus, &M);
  if (Code & DLGC_WANTMESSAGE)
    return false;
  const bool Shift = GetKeyState(VK_SHIFT) & 0x8000;
  switch (M.wParam) {
  case VK_TAB:
    if (Code & DLGC_WANTTAB)
      return false;
    focusControl(Dialog, checkedOfGroup(Dialog, GetNextDlgTabItem(Dialog, Control, Shift)));
    return true;
  case VK_LEFT:
  case VK_UP:
  case VK_RIGHT:
  case VK_DOWN: {
    if (Code & DLGC_WANTARROWS)
      return false;
    HWND Next = GetNextDlgGroupItem(Dialog, Control, M.wParam == VK_LEFT || M.wParam == VK_UP);
    if (!Next || Next == Control)
      return true;
    focusControl(Dialog, Next);
    // Moving onto a radio button of the group chooses it.
    if (dialogCode(Next, nullptr) & DLGC_RADIOBUTTON)
      SendMessage(Next, BM_CLICK, 0, 0);
    return true;
  }
  case VK_RETURN: {
    std::shared_ptr<DialogData> D = dialogData(Dialog);
    if (Control && isPushButton(Control))
      pressButton(Dialog, GetDlgCtrlID(Control));
    else
      pressButton(Dialog, D && D->DefaultId ? D->DefaultId : IDOK);
    return true;
  }
  case VK_ESCAPE:
    pressButton(Dialog, IDCANCEL);
    return true;
  case VK_F1:
    sendHelp(Dialog, Focus);
    return true;
  default:
    return false;
  }
}

} // namespace

bool dialogDriverQueued(const std::string &Title) {
  Dialogs &All = dialogs();
  std::lock_guard<std::mutex> Guard(All.Lock);
  return std::any_of(All.Drivers.begin(), All.Drivers.end(), [&](const Dialogs::Driver &D) {
    return std::holds_alternative<std::string>(D.For) && std::get<std::string>(D.For) == Title;
  });
}

namespace {

std::shared_ptr<Dialogs::Driver> takeDriver(WORD TemplateId, const std::string &Title) {
  Dialogs &All = dialogs();
  std::lock_guard<std::mutex> Guard(All.Lock);
  for (auto It = All.Drivers.begin(); It != All.Drivers.end(); ++It) {
    const bool Match = std::holds_alternative<WORD>(It->For)
                           ? TemplateId && std::get<WORD>(It->For) == TemplateId
                           : std::get<std::string>(It->For) == Title;
    if (Match) {
      auto Found = std::make_shared<Dialogs::Driver>(std::move(*It));
      All.Drivers.erase(It);
      return Found;
    }
  }
  return nullptr;
}

// Handles what is queued for this thread, through the dialog's keyboard
// interface, until nothing is left.
void pumpIdle(HWND Dialog) {
  MSG M;
  while (PeekMessage(&M, nullptr, 0, 0, PM_REMOVE)) {
    if (M.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(M.wParam));
      return;
    }
    if (!IsWindow(Dialog) || !IsDialogMessage(Dialog, &M))
      dispatch(M);
  }
}

INT_PTR runModal(HWND Dialog, const std::shared_ptr<DialogData> &D, HWND Owner) {
  testing::ShownDialog Record{D->TemplateId, D->Title, 0, false};
  std::shared_ptr<Dialogs::Driver> Driver = takeDriver(D->TemplateId, D->Title);
  if (Driver) {
    pumpIdle(Dialog);
    if (!D->Ended)
      Driver->Run(Dialog);
    pumpIdle(Dialog);
    if (!D->Ended) {
      Record.LeftOpen = true;
      EndDialog(Dialog, IDABORT);
    }
  } else if (Owner && !drivenMode() && !D->Ended) {
    // No one is there to answer a dialog a program asks: as if cancelled.
    std::fprintf(stderr, "dialog \"%s\" (template %u) shown with no one to answer: cancelled\n",
                 D->Title.c_str(), static_cast<unsigned>(D->TemplateId));
    EndDialog(Dialog, IDCANCEL);
  }
  MSG M;
  while (!D->Ended && IsWindow(Dialog)) {
    const BOOL Got = GetMessage(&M, nullptr, 0, 0);
    if (Got <= 0) {
      // WM_QUIT ends the dialog and stays for the program's own loop.
      if (Got == 0)
        PostQuitMessage(static_cast<int>(M.wParam));
      break;
    }
    if (!IsDialogMessage(Dialog, &M))
      dispatch(M);
  }
  Record.Result = D->Ended ? D->Result : IDABORT;
  {
    Dialogs &All = dialogs();
    std::lock_guard<std::mutex> Guard(All.Lock);
    All.Shown.push_back(Record);
  }
  return Record.Result;
}

// A top-level dialog's rectangle moved, not resized, so that all of it is
// on the work area; one larger than the work area keeps its caption (top
// left corner) on it.
RECT keptOnWorkArea(RECT R) {
  RECT Work{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &Work, 0);
  const LONG Dx = R.right > Work.right ? Work.right - R.right : 0;
  const LONG Dy = R.bottom > Work.bottom ? Work.bottom - R.bottom : 0;
  OffsetRect(&R, Dx, Dy);
  OffsetRect(&R, R.left < Work.left ? Work.left - R.left : 0, R.top < Work.top ? Work.top - R.top : 0);
  return R;
}

// The dialog's window rectangle for a template: the client area is the
// template's size in dialog units; the position is relative to the owner's
// client area, or centred over the owner (or the work area) for DS_CENTER.
// A top-level dialog is then kept on the work area: a template at (0, 0)
// would otherwise put its frame and caption above and left of the screen.
RECT dialogRect(const TaviskDialogTemplate &T, HWND Owner, int BaseX, int BaseY) {
  RECT R{MulDiv(T.X, BaseX, 4), MulDiv(T.Y, BaseY, 8), MulDiv(T.X + T.Width, BaseX, 4),
         MulDiv(T.Y + T.Height, BaseY, 8)};
  AdjustWindowRectEx(&R, T.Style, T.Menu != 0, T.ExStyle);
  const int Width = R.right - R.left, Height = R.bottom - R.top;
  if (T.Style & DS_CENTER) {
    RECT Around{};
    if (!Owner || !GetWindowRect(Owner, &Around))
      SystemParametersInfo(SPI_GETWORKAREA, 0, &Around, 0);
    const int X = Around.left + (Around.right - Around.left - Width) / 2;
    const int Y = Around.top + (Around.bottom - Around.top - Height) / 2;
    const RECT Centred{X, Y, X + Width, Y + Height};
    return (T.Style & WS_CHILD) ? Centred : keptOnWorkArea(Centred);
  }
  if (T.Style & WS_CHILD)
    return RECT{R.left, R.top, R.left + Width, R.top + Height};
  POINT Origin{0, 0};
  if (Owner)
    ClientToScreen(Owner, &Origin);
  return keptOnWorkArea(RECT{Origin.x + R.left, Origin.y + R.top, Origin.x + R.left + Width,
                             Origin.y + R.top + Height});
}

HWND createDialog(HINSTANCE Instance, const TaviskDialogTemplate *T, WORD TemplateId, HWND Owner,
                  DLGPROC Proc, LPARAM Param, bool Modal) {
  if (!T) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (Owner && !IsWindow(Owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // The frame and its controls are written to the window directory in one
  // transaction, committed before WM_INITDIALOG (or before anything else
  // lets another thread or process look).
  directory::Batch Batch;
  auto D = std::make_shared<DialogData>();
  D->Proc = Proc;
  D->Modal = Modal;
  D->TemplateId = TemplateId;
  D->Title = T->Caption ? T->Caption : "";
  dialogBaseUnits(T->FontSize ? T->FontSize : 0, D->BaseX, D->BaseY);
  const RECT R = dialogRect(*T, Owner, D->BaseX, D->BaseY);
  const DWORD Style = T->Style & ~WS_VISIBLE;
  // The template's menu bar, from the same module; the dialog owns it.
  HMENU Menu = T->Menu && !(Style & WS_CHILD) ? LoadMenu(Instance, MAKEINTRESOURCE(T->Menu)) : nullptr;
  HWND Dialog = CreateWindowEx(T->ExStyle, DialogClassName, D->Title.c_str(), Style, R.left, R.top,
                               R.right - R.left, R.bottom - R.top, Owner, Menu, Instance, nullptr);
  if (!Dialog && Menu)
    DestroyMenu(Menu);
  if (!Dialog)
    return nullptr;
  {
    Dialogs &All = dialogs();
    std::lock_guard<std::mutex> Guard(All.Lock);
    All.ByWindow[Dialog] = D;
  }
  SetWindowLongPtr(Dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(Proc));
  SetWindowContextHelpId(Dialog, T->HelpId);
  HFONT Font = dialogFont(T->FontSize ? T->FontSize : 8);
  SendMessage(Dialog, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);

  for (UINT I = 0; I < T->ItemCount; ++I) {
    const TaviskDialogItem &Item = T->Items[I];
    RECT Place{Item.X, Item.Y, Item.X + Item.Width, Item.Y + Item.Height};
    MapDialogRect(Dialog, &Place);
    DWORD ItemStyle = Item.Style | WS_CHILD, ItemEx = Item.ExStyle | WS_EX_NOPARENTNOTIFY;
    // A bordered field of a dialog is drawn sunken, as dialogs show fields.
    if ((ItemStyle & WS_BORDER) && Item.Class &&
        (strcasecmp(Item.Class, "Edit") == 0 || strcasecmp(Item.Class, "ListBox") == 0)) {
      ItemStyle &= ~WS_BORDER;
      ItemEx |= WS_EX_CLIENTEDGE;
    }
    HWND Control = CreateWindowEx(ItemEx, Item.Class, Item.Text, ItemStyle, Place.left, Place.top,
                                  Place.right - Place.left, Place.bottom - Place.top, Dialog,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(Item.Id)), Instance,
                                  nullptr);
    if (!Control) {
      // A control that cannot be made fails the whole dialog, and nothing
      // made is left behind.
      const DWORD Error = GetLastError();
      DestroyWindow(Dialog);
      SetLastError(Error);
      return nullptr;
    }
    // Template order is tab order: each new control goes below the others.
    SetWindowPos(Control, HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
    SetWindowContextHelpId(Control, Item.HelpId);
    SendMessage(Control, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
    if (!D->DefaultId && (dialogCode(Control, nullptr) & DLGC_DEFPUSHBUTTON))
      D->DefaultId = Item.Id;
  }

  // The procedure runs with every change written through: it may wait, or
  // tell other processes about its controls.
  directory::Unbatched Procedure;
  if (!Procedure.ok()) {
    // The frame and controls never reached the directory: no other process
    // could reach them, so the dialog fails as a whole.
    DestroyWindow(Dialog);
    SetLastError(ERROR_GEN_FAILURE);
    return nullptr;
  }
  HWND First = GetNextDlgTabItem(Dialog, nullptr, FALSE);
  if (SendMessage(Dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(First), Param) && First &&
      IsWindow(First)) {
    // The procedure may have turned that control off or hidden it: the
    // focus goes to the first control that takes it now.
    if (!usable(First))
      First = GetNextDlgTabItem(Dialog, nullptr, FALSE);
    focusControl(Dialog, First);
  }
  if (!IsWindow(Dialog))
    return nullptr; // closed by its own WM_INITDIALOG
  if (T->Style & WS_VISIBLE) {
    ShowWindow(Dialog, SW_SHOWNORMAL);
    SetForegroundWindow(Dialog);
  }
  return Dialog;
}

INT_PTR dialogBox(HINSTANCE Instance, const TaviskDialogTemplate *T, WORD TemplateId, HWND Owner,
                  DLGPROC Proc, LPARAM Param) {
  // The owner is the top-level window, disabled while the dialog runs.
  if (Owner)
    Owner = GetAncestor(Owner, GA_ROOT);
  HWND Dialog = createDialog(Instance, T, TemplateId, Owner, Proc, Param, true);
  if (!Dialog)
    return -1;
  std::shared_ptr<DialogData> D = dialogData(Dialog);
  const bool Disabled = Owner && IsWindowEnabled(Owner) && !D->Ended;
  if (Disabled)
    EnableWindow(Owner, FALSE);
  if (!D->Ended) {
    // A modal dialog is where the user's keys go while it runs.
    ShowWindow(Dialog, SW_SHOWNORMAL);
    SetForegroundWindow(Dialog);
  }
  const INT_PTR Result = runModal(Dialog, D, Owner);
  if (Disabled)
    EnableWindow(Owner, TRUE);
  DestroyWindow(Dialog);
  if (Owner && IsWindow(Owner))
    SetForegroundWindow(Owner);
  return Result;
}

const TaviskDialogTemplate *templateOf(HINSTANCE Instance, LPCSTR Name, WORD &Id) {
  const TaviskResource *R = kernel::findResource(Instance, RT_DIALOG, Name);
  if (!R)
    return nullptr;
  Id = R->Id;
  return static_cast<const TaviskDialogTemplate *>(R->Data);
}

} // namespace

std::shared_ptr<DialogData> dialogData(HWND Dialog) {
  Dialogs &All = dialogs();
  std::lock_guard<std::mutex> Guard(All.Lock);
  auto It = All.ByWindow.find(Dialog);
  return It == All.ByWindow.end() ? nullptr : It->second;
}

bool isDialog(HWND Window) { return dialogData(Window) != nullptr; }

void setDialogKeyFilter(HWND Dialog, BOOL (*Filter)(HWND Dialog, MSG *Msg)) {
  if (std::shared_ptr<DialogData> D = dialogData(Dialog))
    D->Filter = Filter;
}

void moveFocusFromUnusable(HWND Window) {
  HWND Focus = GetFocus();
  if (!Focus || (Focus != Window && !IsChild(Window, Focus)))
    return;
  // The outermost dialog around it decides the order: a sheet steps through
  // its pages' controls and its own buttons alike.
  HWND Dialog = nullptr;
  for (HWND Up = Window; Up && (styleOf(Up) & WS_CHILD);) {
    Up = GetParent(Up);
    if (Up && isDialog(Up))
      Dialog = Up;
  }
  if (!Dialog)
    return;
  HWND Next = GetNextDlgTabItem(Dialog, controlOf(Dialog, Window), FALSE);
  if (Next && Next != Window && !IsChild(Window, Next) && usable(Next)) {
    focusControl(Dialog, Next);
    return;
  }
  // Nothing else takes the focus: the dialog keeps it, so its keys still
  // reach the dialog manager.
  if (std::shared_ptr<DialogData> D = dialogData(Dialog); D && D->SavedFocus == Window)
    D->SavedFocus = nullptr;
  SetFocus(Dialog);
}

void dialogBaseUnits(int PointSize, int &X, int &Y) {
  if (PointSize <= 0) {
    X = 8; // the system font
    Y = 16;
    return;
  }
  const BaseUnits *Best = &BaseUnitTable[1];
  for (const BaseUnits &B : BaseUnitTable)
    if (B.Points <= PointSize)
      Best = &B;
  X = Best->X;
  Y = Best->Y;
}

// The dialog class's window procedure: the dialog procedure first, then
// the defaults.
LRESULT CALLBACK dialogClassProc(HWND Dialog, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_NCDESTROY) {
    Dialogs &All = dialogs();
    std::lock_guard<std::mutex> Guard(All.Lock);
    All.ByWindow.erase(Dialog);
  }
  auto Proc = reinterpret_cast<DLGPROC>(GetWindowLongPtr(Dialog, DWLP_DLGPROC));
  if (Proc) {
    SetWindowLongPtr(Dialog, DWLP_MSGRESULT, 0);
    const INT_PTR Handled = Proc(Dialog, Message, W, L);
    switch (Message) {
    // These answer with the procedure's return value itself.
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_INITDIALOG:
    case WM_COMPAREITEM:
      if (Handled || Message == WM_INITDIALOG)
        return Handled;
      break;
    default:
      if (Handled)
        return IsWindow(Dialog) ? GetWindowLongPtr(Dialog, DWLP_MSGRESULT) : 0;
    }
  }
  return DefDlgProc(Dialog, Message, W, L);
}

} // namespace tavisk::user

using namespace tavisk::user;

namespace tavisk::user::testing {

void queueDialogDriver(WORD TemplateId, DialogDriver Driver) {
  Dialogs &All = dialogs();
  std::lock_guard<std::mutex> Guard(All.Lock);
  All.Drivers.push_back({TemplateId, std::move(Driver)});
}

void queueDialogDriver(const std::string &Title, DialogDriver Driver) {
  Dialogs &All = dialogs();
  std::lock_guard<std::mutex> Guard(All.Lock);
  All.Drivers.push_back({Title, std::move(Driver)});
}

std::vector<ShownDialog> takeShownDialogs() {
  Dialogs &All = dialogs();
  std::lock_guard<std::mutex> Guard(All.Lock);
  return std::exchange(All.Shown, {});
}

} // namespace tavisk::user::testing

extern "C" {

LRESULT DefDlgProc(HWND Dialog, UINT Message, WPARAM W, LPARAM L) {
  std::shared_ptr<DialogData> D = dialogData(Dialog);
  switch (Message) {
  case WM_INITDIALOG:
    return TRUE;
  case WM_CLOSE:
    pressButton(Dialog, IDCANCEL);
    return 0;
  case WM_COMMAND:
    // A dialog without a procedure of its own ends on OK and Cancel.
    if (!GetWindowLongPtr(Dialog, DWLP_DLGPROC) && (LOWORD(W) == IDOK || LOWORD(W) == IDCANCEL))
      EndDialog(Dialog, LOWORD(W));
    return 0;
  case WM_SETFONT:
    SetProp(Dialog, "TaviskDialogFont", reinterpret_cast<HANDLE>(W));
    return 0;
  case WM_GETFONT:
    return reinterpret_cast<LRESULT>(GetProp(Dialog, "TaviskDialogFont"));
  case WM_NEXTDLGCTL: {
    HWND Focus = GetFocus();
    HWND Next = L ? reinterpret_cast<HWND>(W)
                  : GetNextDlgTabItem(Dialog, controlOf(Dialog, Focus), W != 0);
    focusControl(Dialog, Next);
    return 0;
  }
  case DM_GETDEFID:
    return D && D->DefaultId ? MAKELONG(D->DefaultId, DC_HASDEFID) : 0;
  case DM_SETDEFID:
    if (D) {
      D->DefaultId = static_cast<WORD>(W);
      updateDefaultButton(Dialog, GetFocus());
    }
    return TRUE;
  case WM_ACTIVATE:
    if (D && LOWORD(W) == WA_INACTIVE)
      D->SavedFocus = GetFocus();
    else if (D && D->SavedFocus && IsWindow(D->SavedFocus))
      SetFocus(D->SavedFocus);
    return 0;
  case WM_SETFOCUS:
    if (D && D->SavedFocus && IsWindow(D->SavedFocus) && IsChild(Dialog, D->SavedFocus))
      SetFocus(D->SavedFocus);
    else if (HWND First = GetNextDlgTabItem(Dialog, nullptr, FALSE))
      SetFocus(First);
    return 0;
  case WM_CTLCOLORMSGBOX:
  case WM_CTLCOLORDLG:
  case WM_CTLCOLORBTN:
  case WM_CTLCOLORSTATIC:
  case WM_CTLCOLORSCROLLBAR:
  case WM_CTLCOLOREDIT:
  case WM_CTLCOLORLISTBOX: {
    const bool Field = Message == WM_CTLCOLOREDIT || Message == WM_CTLCOLORLISTBOX;
    auto Dc = reinterpret_cast<HDC>(W);
    SetTextColor(Dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(Dc, GetSysColor(Field ? COLOR_WINDOW : COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(Field ? COLOR_WINDOW : COLOR_BTNFACE));
  }
  default:
    return DefWindowProc(Dialog, Message, W, L);
  }
}

HWND CreateDialogParam(HINSTANCE Instance, LPCSTR Template, HWND Owner, DLGPROC Proc, LPARAM Param) {
  WORD Id = 0;
  const TaviskDialogTemplate *T = templateOf(Instance, Template, Id);
  return T ? createDialog(Instance, T, Id, Owner, Proc, Param, false) : nullptr;
}

HWND CreateDialogIndirectParam(HINSTANCE Instance, LPCDLGTEMPLATE Template, HWND Owner, DLGPROC Proc,
                               LPARAM Param) {
  return createDialog(Instance, Template, 0, Owner, Proc, Param, false);
}

INT_PTR DialogBoxParam(HINSTANCE Instance, LPCSTR Template, HWND Owner, DLGPROC Proc, LPARAM Param) {
  WORD Id = 0;
  const TaviskDialogTemplate *T = templateOf(Instance, Template, Id);
  return T ? dialogBox(Instance, T, Id, Owner, Proc, Param) : -1;
}

INT_PTR DialogBoxIndirectParam(HINSTANCE Instance, LPCDLGTEMPLATE Template, HWND Owner, DLGPROC Proc,
                               LPARAM Param) {
  return dialogBox(Instance, Template, 0, Owner, Proc, Param);
}

BOOL EndDialog(HWND Dialog, INT_PTR Result) {
  std::shared_ptr<DialogData> D = dialogData(Dialog);
  if (!D) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  D->Ended = true;
  D->Result = Result;
  // A modeless dialog is only hidden; its program destroys it.
  if (!D->Modal)
    ShowWindow(Dialog, SW_HIDE);
  else
    PostMessage(Dialog, WM_NULL, 0, 0); // wakes the modal loop
  return TRUE;
}

BOOL IsDialogMessage(HWND Dialog, LPMSG Msg) {
  if (!Msg || !IsWindow(Dialog) || !Msg->hwnd)
    return FALSE;
  if (Msg->hwnd != Dialog && !IsChild(Dialog, Msg->hwnd))
    return FALSE;
  if (std::shared_ptr<DialogData> D = dialogData(Dialog); D && D->Filter && D->Filter(Dialog, Msg))
    return TRUE;
  switch (Msg->message) {
  case WM_KEYDOWN:
    if (keyHandled(Dialog, *Msg))
      return TRUE;
    break;
  case WM_SYSCHAR:
    if (runMnemonic(Dialog, static_cast<char>(Msg->wParam)))
      return TRUE;
    break;
  case WM_CHAR: {
    // Tab, Enter and Esc were handled as keys; a letter is a mnemonic where
    // the focus takes no characters.
    const UINT Code = dialogCode(GetFocus(), Msg);
    if (Msg->wParam == '\t' || Msg->wParam == '\r' || Msg->wParam == 27) {
      if (!(Code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE | DLGC_WANTTAB)))
        return TRUE;
      break;
    }
    if (!(Code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) && runMnemonic(Dialog, static_cast<char>(Msg->wParam)))
      return TRUE;
    break;
  }
  default:
    break;
  }
  dispatch(*Msg);
  return TRUE;
}

HWND GetDlgItem(HWND Dialog, int Id) {
  // An own dialog's controls, in one look at this process's records.
  if (std::optional<uint32_t> Item = own::childWithId(handleValue(Dialog), Id)) {
    if (*Item)
      return handleOf(*Item);
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
  }
  if (!IsWindow(Dialog)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  for (HWND C : children(Dialog))
    if (GetDlgCtrlID(C) == Id)
      return C;
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

BOOL SetDlgItemText(HWND Dialog, int Id, LPCSTR Text) {
  HWND Item = GetDlgItem(Dialog, Id);
  return Item ? SetWindowText(Item, Text) : FALSE;
}

UINT GetDlgItemText(HWND Dialog, int Id, LPSTR Buffer, int BufferMax) {
  HWND Item = GetDlgItem(Dialog, Id);
  if (!Item) {
    if (Buffer && BufferMax > 0)
      Buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowText(Item, Buffer, BufferMax));
}

BOOL SetDlgItemInt(HWND Dialog, int Id, UINT Value, BOOL Signed) {
  char Text[16];
  if (Signed)
    std::snprintf(Text, sizeof Text, "%d", static_cast<int>(Value));
  else
    std::snprintf(Text, sizeof Text, "%u", Value);
  return SetDlgItemText(Dialog, Id, Text);
}

UINT GetDlgItemInt(HWND Dialog, int Id, BOOL *Translated, BOOL Signed) {
  if (Translated)
    *Translated = FALSE;
  char Text[64];
  if (!GetDlgItemText(Dialog, Id, Text, sizeof Text) && !IsWindow(GetDlgItem(Dialog, Id)))
    return 0;
  const char *P = Text;
  while (*P == ' ')
    ++P;
  bool Negative = false;
  if (Signed && *P == '-')
    Negative = true, ++P;
  if (*P < '0' || *P > '9')
    return 0;
  unsigned long long Value = 0;
  for (; *P >= '0' && *P <= '9'; ++P) {
    Value = Value * 10 + static_cast<unsigned>(*P - '0');
    if (Value > (Signed ? 0x80000000ull : 0xFFFFFFFFull))
      return 0; // out of range: not translated
  }
  while (*P == ' ')
    ++P;
  if (*P || (Signed && !Negative && Value > 0x7FFFFFFF))
    return 0;
  if (Translated)
    *Translated = TRUE;
  return Negative ? static_cast<UINT>(-static_cast<long long>(Value)) : static_cast<UINT>(Value);
}

LRESULT SendDlgItemMessage(HWND Dialog, int Id, UINT Message, WPARAM W, LPARAM L) {
  HWND Item = GetDlgItem(Dialog, Id);
  return Item ? SendMessage(Item, Message, W, L) : 0;
}

BOOL CheckDlgButton(HWND Dialog, int Id, UINT Check) {
  HWND Item = GetDlgItem(Dialog, Id);
  if (!Item)
    return FALSE;
  SendMessage(Item, BM_SETCHECK, Check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND Dialog, int Id) {
  HWND Item = GetDlgItem(Dialog, Id);
  return Item ? static_cast<UINT>(SendMessage(Item, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND Dialog, int First, int Last, int Check) {
  if (!IsWindow(Dialog)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  for (HWND C : children(Dialog)) {
    const int Id = GetDlgCtrlID(C);
    if (Id >= First && Id <= Last)
      SendMessage(C, BM_SETCHECK, Id == Check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

HWND GetNextDlgTabItem(HWND Dialog, HWND Control, BOOL Previous) {
  const std::vector<HWND> All = tabItems(Dialog);
  if (All.empty())
    return nullptr;
  const auto At = std::find(All.begin(), All.end(), Control);
  const size_t N = All.size();
  size_t Start = At == All.end() ? (Previous ? 0 : N - 1) : static_cast<size_t>(At - All.begin());
  for (size_t Step = 1; Step <= N; ++Step) {
    const size_t I = Previous ? (Start + N - Step % N) % N : (Start + Step) % N;
    if ((styleOf(All[I]) & WS_TABSTOP) && usable(All[I]))
      return All[I];
  }
  return Control;
}

HWND GetNextDlgGroupItem(HWND Dialog, HWND Control, BOOL Previous) {
  // A group never spans windows: a control inside a page groups with its
  // siblings there.
  HWND Parent = Control && IsChild(Dialog, Control) ? GetParent(Control) : Dialog;
  const std::vector<HWND> All = children(Parent);
  const auto At = std::find(All.begin(), All.end(), Control);
  if (At == All.end())
    return GetNextDlgTabItem(Dialog, nullptr, FALSE);
  // The group: from the control with WS_GROUP at or before this one to the
  // next WS_GROUP.
  size_t First = static_cast<size_t>(At - All.begin());
  while (First > 0 && !(styleOf(All[First]) & WS_GROUP))
    --First;
  size_t End = First + 1;
  while (End < All.size() && !(styleOf(All[End]) & WS_GROUP))
    ++End;
  const size_t N = End - First, Here = static_cast<size_t>(At - All.begin()) - First;
  for (size_t Step = 1; Step <= N; ++Step) {
    const size_t I = First + (Previous ? (Here + N - Step) % N : (Here + Step) % N);
    if (usable(All[I]))
      return All[I];
  }
  return Control;
}

BOOL MapDialogRect(HWND Dialog, LPRECT Rect) {
  std::shared_ptr<DialogData> D = dialogData(Dialog);
  if (!D || !Rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Rect->left = MulDiv(Rect->left, D->BaseX, 4);
  Rect->right = MulDiv(Rect->right, D->BaseX, 4);
  Rect->top = MulDiv(Rect->top, D->BaseY, 8);
  Rect->bottom = MulDiv(Rect->bottom, D->BaseY, 8);
  return TRUE;
}

LONG GetDialogBaseUnits(void) { return MAKELONG(8, 16); }

BOOL SetWindowContextHelpId(HWND Window, DWORD HelpId) {
  if (!HelpId) {
    RemoveProp(Window, "TaviskHelpId");
    return IsWindow(Window);
  }
  return SetProp(Window, "TaviskHelpId", reinterpret_cast<HANDLE>(static_cast<uintptr_t>(HelpId)));
}

DWORD GetWindowContextHelpId(HWND Window) {
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(GetProp(Window, "TaviskHelpId")));
}
}
