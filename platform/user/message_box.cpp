// Message boxes as real dialogs: the kernel's MessageBox hands a box to
// this back end, which shows it as a modal dialog when someone can answer
// (TAVISK_UI=driven, or a test's driver queued for its caption) and
// otherwise leaves it to the kernel's default answer. Answers a test or a
// starter queued with the kernel are taken before this is asked.
#include "platform/user/user.h"

#include "platform/gdi/gdi.h"
#include "platform/kernel/messagebox.h"
#include "platform/kernel/testing.h"
#include "platform/user/internal/caption.h"
#include "platform/user/internal/dialog.h"
#include "platform/user/internal/system_classes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tavisk::user {

namespace {

constexpr WORD IconId = 20, TextId = 0xFFFF;
constexpr int Margin = 11, IconSize = 32, ButtonWidth = 75, ButtonHeight = 23, ButtonGap = 6;
constexpr int MaxTextWidth = 360;

struct Button {
  int Id;
  const char *Text;
};

// The buttons of each MB_ type, left to right.
const std::vector<Button> &buttonsOf(UINT Type) {
  static const std::vector<Button> Sets[] = {
      {{IDOK, "OK"}},
      {{IDOK, "OK"}, {IDCANCEL, "Cancel"}},
      {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}},
      {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}},
      {{IDYES, "&Yes"}, {IDNO, "&No"}},
      {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}},
      {{IDCANCEL, "Cancel"}, {IDTRYAGAIN, "&Try Again"}, {IDCONTINUE, "&Continue"}},
  };
  const UINT Set = Type & MB_TYPEMASK;
  return Sets[Set < std::size(Sets) ? Set : 0];
}

LPCSTR iconOf(UINT Type) {
  switch (Type & MB_ICONMASK) {
  case MB_ICONHAND: return IDI_HAND;
  case MB_ICONQUESTION: return IDI_QUESTION;
  case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
  case MB_ICONASTERISK: return IDI_ASTERISK;
  default: return nullptr;
  }
}

bool drivenMode() {
  const char *Mode = std::getenv("TAVISK_UI");
  return Mode && std::strcmp(Mode, "driven") == 0;
}

// The text's size in the dialog font, wrapped at MaxTextWidth.
SIZE textSize(const char *Text) {
  HDC Dc = CreateCompatibleDC(nullptr);
  HGDIOBJ Old = SelectObject(Dc, dialogFont(8));
  RECT R{0, 0, MaxTextWidth, 0};
  DrawText(Dc, Text, -1, &R, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(Dc, Old);
  DeleteDC(Dc);
  return SIZE{R.right - R.left, R.bottom - R.top};
}

// Pixels of the 8-point dialog font (6 x 13 per 4 x 8 units) to units,
// rounded up so the layout never shrinks.
short unitsX(int Pixels) { return static_cast<short>((Pixels * 4 + 5) / 6); }
short unitsY(int Pixels) { return static_cast<short>((Pixels * 8 + 12) / 13); }

struct Box {
  UINT Type;
  HICON Icon;
};

INT_PTR CALLBACK boxProc(HWND Dialog, UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
  case WM_INITDIALOG: {
    SetWindowLongPtr(Dialog, DWLP_USER, L);
    const auto *B = reinterpret_cast<const Box *>(L);
    const std::vector<Button> &Buttons = buttonsOf(B->Type);
    size_t Default = (B->Type & MB_DEFMASK) >> 8;
    if (Default >= Buttons.size())
      Default = 0;
    SetFocus(GetDlgItem(Dialog, Buttons[Default].Id));
    return FALSE;
  }
  case WM_DRAWITEM: {
    const auto *Draw = reinterpret_cast<const DRAWITEMSTRUCT *>(L);
    const auto *B = reinterpret_cast<const Box *>(GetWindowLongPtr(Dialog, DWLP_USER));
    if (Draw->CtlID == IconId && B && B->Icon)
      DrawIconEx(Draw->hDC, Draw->rcItem.left, Draw->rcItem.top, B->Icon, IconSize, IconSize, 0,
                 nullptr, DI_NORMAL);
    return TRUE;
  }
  case WM_COMMAND: {
    const int Id = LOWORD(W);
    const auto *B = reinterpret_cast<const Box *>(GetWindowLongPtr(Dialog, DWLP_USER));
    if (!B || HIWORD(W) != BN_CLICKED)
      return FALSE;
    const std::vector<Button> &Buttons = buttonsOf(B->Type);
    if (Id == IDCANCEL && std::none_of(Buttons.begin(), Buttons.end(),
                                       [](const Button &X) { return X.Id == IDCANCEL; })) {
      // Esc and the close box: a lone OK answers OK; other boxes need a button.
      if (Buttons.size() == 1)
        EndDialog(Dialog, Buttons[0].Id);
      return TRUE;
    }
    if (std::any_of(Buttons.begin(), Buttons.end(), [Id](const Button &X) { return X.Id == Id; }))
      EndDialog(Dialog, Id);
    return TRUE;
  }
  default:
    return FALSE;
  }
}

int showMessageBox(HWND Owner, const char *Text, const char *Caption, UINT Type) {
  if (!drivenMode() && !dialogDriverQueued(Caption))
    return 0; // no one to answer: the kernel's default answer
  Box B{Type, iconOf(Type) ? LoadIcon(nullptr, iconOf(Type)) : nullptr};
  const SIZE Words = textSize(Text);
  const int TextLeft = Margin + (B.Icon ? IconSize + Margin : 0);
  const int Top = Margin;
  const int TextTop = B.Icon && Words.cy < IconSize ? Top + (IconSize - Words.cy) / 2 : Top;
  const std::vector<Button> &Buttons = buttonsOf(Type);
  const int Count = static_cast<int>(Buttons.size());
  const int Row = std::max<int>(TextTop + Words.cy, B.Icon ? Top + IconSize : 0) + 14;
  const int ButtonsWidth = Count * ButtonWidth + (Count - 1) * ButtonGap;
  // Wide enough for the text, the buttons and the whole caption, which is
  // often longer than a short text; never wider than the work area.
  const DWORD Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFOREGROUND;
  RECT Work{}, Frame{0, 0, 0, 0};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &Work, 0);
  AdjustWindowRectEx(&Frame, Style, FALSE, 0);
  const int CaptionWidth = std::min<int>(caption::barWidthFor(Caption ? Caption : "", Style, 0),
                                         (Work.right - Work.left) - (Frame.right - Frame.left));
  const int Width = std::max({TextLeft + Words.cx + Margin, ButtonsWidth + 2 * Margin, CaptionWidth});
  const int Height = Row + ButtonHeight + Margin;

  size_t Default = (Type & MB_DEFMASK) >> 8;
  if (Default >= Buttons.size())
    Default = 0;
  std::vector<TaviskDialogItem> Items;
  if (B.Icon)
    Items.push_back({"Static", IconId, unitsX(Margin), unitsY(Top), unitsX(IconSize), unitsY(IconSize),
                     WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 0, "", 0});
  Items.push_back({"Static", TextId, unitsX(TextLeft), unitsY(TextTop), unitsX(Words.cx + 1),
                   unitsY(Words.cy), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, Text, 0});
  int X = (Width - ButtonsWidth) / 2;
  for (int I = 0; I < Count; ++I) {
    DWORD Style = WS_CHILD | WS_VISIBLE | WS_TABSTOP |
                  (static_cast<size_t>(I) == Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    if (I == 0)
      Style |= WS_GROUP;
    Items.push_back({"Button", static_cast<WORD>(Buttons[static_cast<size_t>(I)].Id), unitsX(X),
                     unitsY(Row), unitsX(ButtonWidth), unitsY(ButtonHeight), Style, 0,
                     Buttons[static_cast<size_t>(I)].Text, 0});
    X += ButtonWidth + ButtonGap;
  }
  TaviskDialogTemplate Template{};
  Template.Style = Style;
  Template.ExStyle = (Type & MB_TOPMOST) ? WS_EX_TOPMOST : 0;
  Template.Width = unitsX(Width);
  Template.Height = unitsY(Height);
  Template.Caption = Caption;
  Template.FontSize = 8;
  Template.ItemCount = static_cast<UINT>(Items.size());
  Template.Items = Items.data();
  const INT_PTR Answer = DialogBoxIndirectParam(nullptr, &Template, Owner && IsWindow(Owner) ? Owner : nullptr,
                                                boxProc, reinterpret_cast<LPARAM>(&B));
  // A box its driver left open, or one that could not be made, takes the default.
  return Answer > 0 && Answer != IDABORT ? static_cast<int>(Answer)
         : Answer == IDABORT && (Type & MB_TYPEMASK) == MB_ABORTRETRYIGNORE ? IDABORT
                                                                          : 0;
}

// Installed when the user family is loaded: every process that can show
// windows shows its message boxes as dialogs. A module that brought this
// library in may free it again; the kernel must then forget the back end,
// whose code goes with the library.
struct BackendInstallation {
  BackendInstallation() { kernel::setMessageBoxBackend(showMessageBox); }
  ~BackendInstallation() { kernel::setMessageBoxBackend({}); }
};
[[maybe_unused]] const BackendInstallation Installed;

} // namespace

} // namespace tavisk::user
