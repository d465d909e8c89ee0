/*
 * Supplies what the standard controls and the dialog class share: registration from a fixed table,
 * default painting colours and one font per point size. Registration looks a name up in the table
 * and hands the matching row to RegisterClass. The colour and font functions work on their own,
 * and only the font cache keeps state between calls, guarded by its mutex.
 */
#include "platform/user/internal/system_classes.h"

#include "platform/gdi/gdi.h"

#include <map>
#include <mutex>
#include <strings.h>

namespace tavisk::user {

namespace {

struct SystemClass {
  const char *Name;
  WNDPROC Proc;
  int WndExtra;
  LPCSTR Cursor;
  int Background; // a system colour, or -1
  UINT Style;
};

const SystemClass Classes[] = {
    {DialogClassName, dialogClassProc, DLGWINDOWEXTRA, IDC_ARROW, COLOR_BTNFACE, CS_DBLCLKS},
    {"Button", buttonProc, 0, IDC_ARROW, -1, CS_DBLCLKS | CS_PARENTDC},
    {"Static", staticProc, 0, IDC_ARROW, -1, CS_DBLCLKS | CS_PARENTDC},
    {"Edit", editProc, 0, IDC_IBEAM, -1, CS_DBLCLKS | CS_PARENTDC},
    {"ListBox", listBoxProc, 0, IDC_ARROW, -1, CS_DBLCLKS | CS_PARENTDC},
    {"ComboBox", comboBoxProc, 0, IDC_ARROW, -1, CS_DBLCLKS | CS_PARENTDC},
    {"ScrollBar", scrollBarProc, 0, IDC_ARROW, -1, CS_DBLCLKS | CS_PARENTDC},
};

} // namespace

bool registerSystemClass(const std::string &Name) {
  for (const SystemClass &S : Classes) {
    if (strcasecmp(S.Name, Name.c_str()) != 0)
      continue;
    WNDCLASS Class{};
    Class.style = S.Style;
    Class.lpfnWndProc = S.Proc;
    Class.cbWndExtra = S.WndExtra;
    Class.hCursor = LoadCursor(nullptr, S.Cursor);
    // Index 0 is a valid system colour, so -1 marks a class without a brush and the test is >= 0.
    Class.hbrBackground = S.Background >= 0 ? GetSysColorBrush(S.Background) : nullptr;
    Class.lpszClassName = S.Name;
    // Another thread may have registered it meanwhile: that is as good.
    return RegisterClass(&Class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }
  return false;
}

HBRUSH controlColors(HWND Control, HDC Dc, UINT Message) {
  HWND Parent = GetParent(Control);
  if (Parent) {
    // When the parent returns a brush, whatever it set in Dc stays; after a null answer the
    // defaults below overwrite it.
    if (auto Brush = reinterpret_cast<HBRUSH>(
            SendMessage(Parent, Message, reinterpret_cast<WPARAM>(Dc), reinterpret_cast<LPARAM>(Control))))
      return Brush;
  }
  const bool Field = Message == WM_CTLCOLOREDIT || Message == WM_CTLCOLORLISTBOX;
  SetTextColor(Dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(Dc, GetSysColor(Field ? COLOR_WINDOW : COLOR_BTNFACE));
  return GetSysColorBrush(Field ? COLOR_WINDOW : COLOR_BTNFACE);
}

HFONT dialogFont(int PointSize) {
  static std::mutex Lock;
  static auto *Fonts = new std::map<int, HFONT>; // shared by every dialog, never deleted
  std::lock_guard<std::mutex> Guard(Lock);
  // A new size starts as a null entry, and a failed CreateFont leaves it null, so the next call
  // tries again.
  HFONT &Font = (*Fonts)[PointSize];
  if (!Font) {
    // 8 points are 11 pixels of the condensed face, whose average letter is
    // the 6 x 13 of the dialog base units.
    const int Pixels = (PointSize * 11 + 4) / 8;
    // The + 4 rounds to the nearest pixel: 10 points give 114 / 8 = 14. The minus sign asks for
    // character height, not cell height.
    Font = CreateFont(-Pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_SWISS, "DejaVu Sans Condensed");
  }
  return Font;
}

} // namespace tavisk::user
