// tavisk-uishot LIBRARY FOLDER: the picture (PNG) and description (text) of
// every dialog template of a resource library, made with the dialog
// manager's defaults and no program logic, for a reviewer to look at.
//
//   tavisk-uishot tvserverres.dll shots/     (LIBRARY as the suite names it, FOLDER on the host)
//
// Each template N gives FOLDER/dialog-N.png and FOLDER/dialog-N.txt; a
// template that cannot be made (a control of a program's own class, say)
// gives only its text, saying why. The exit status is 1 when any failed.
// Common controls are registered first; a child template (a page) is shown
// in a plain window of its size.
#include "platform/comctl/comctl.h"
#include "platform/kernel/kernel.h"
#include "platform/user/render.h"
#include "platform/user/user.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The dialog manager's defaults: the focus on the first control that takes it.
INT_PTR CALLBACK defaultsOnly(HWND, UINT Message, WPARAM, LPARAM) { return Message == WM_INITDIALOG; }

constexpr const char *HostClass = "TaviskUishotHost";

// A child template (a property page, a wizard page) is made inside a plain
// top-level window of its own, as its sheet would hold it.
struct MadeDialog {
  HWND Dialog = nullptr;
  HWND Host = nullptr;
  ~MadeDialog() {
    if (Host)
      DestroyWindow(Host); // and the page with it
    else if (Dialog)
      DestroyWindow(Dialog);
  }
};

bool isChildTemplate(HMODULE Module, WORD Id) {
  const TaviskResource *R = tavisk::kernel::findResource(Module, RT_DIALOG, MAKEINTRESOURCE(Id));
  return R && (static_cast<const TaviskDialogTemplate *>(R->Data)->Style & WS_CHILD);
}

void make(HMODULE Module, WORD Id, MadeDialog &Out) {
  if (isChildTemplate(Module, Id)) {
    Out.Host = CreateWindowEx(WS_EX_CONTROLPARENT, HostClass, "", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                              nullptr, nullptr, nullptr);
    if (!Out.Host)
      return;
  }
  Out.Dialog = CreateDialogParam(Module, MAKEINTRESOURCE(Id), Out.Host, defaultsOnly, 0);
  if (!Out.Dialog || !Out.Host)
    return;
  // The host fits the page, so the picture is the page's alone.
  RECT Page{};
  GetWindowRect(Out.Dialog, &Page);
  SetWindowPos(Out.Host, nullptr, 0, 0, Page.right - Page.left, Page.bottom - Page.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(Out.Dialog, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CALLBACK collect(HMODULE, LPCSTR, LPSTR Name, LONG_PTR Param) {
  reinterpret_cast<std::vector<WORD> *>(Param)->push_back(
      static_cast<WORD>(reinterpret_cast<ULONG_PTR>(Name)));
  return TRUE;
}

// Written beside and renamed, so a reader never sees half a description.
bool writeText(const fs::path &Path, const std::string &Text) {
  const fs::path Temporary = Path.string() + ".tmp";
  {
    std::ofstream Out(Temporary, std::ios::binary | std::ios::trunc);
    if (!Out.write(Text.data(), static_cast<std::streamsize>(Text.size())) || !Out.flush())
      return false;
  }
  std::error_code Error;
  fs::rename(Temporary, Path, Error);
  return !Error;
}

} // namespace

int main(int Argc, char **Argv) {
  if (Argc != 3) {
    std::fprintf(stderr, "usage: tavisk-uishot LIBRARY FOLDER\n");
    return 2;
  }
  HMODULE Module = LoadLibrary(Argv[1]);
  if (!Module) {
    std::fprintf(stderr, "tavisk-uishot: cannot load %s (error %lu)\n", Argv[1],
                 static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  // The common controls' classes, as the programs whose templates these are
  // register them before they show a dialog.
  INITCOMMONCONTROLSEX Controls{sizeof Controls, 0xFFFF};
  InitCommonControlsEx(&Controls);
  WNDCLASS Host{};
  Host.lpfnWndProc = DefWindowProc;
  Host.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  Host.lpszClassName = HostClass;
  RegisterClass(&Host);
  const fs::path Folder = Argv[2];
  std::error_code Made;
  fs::create_directories(Folder, Made);
  std::vector<WORD> Ids;
  EnumResourceNames(Module, RT_DIALOG, collect, reinterpret_cast<LONG_PTR>(&Ids));
  int Failed = 0;
  for (WORD Id : Ids) {
    const std::string Stem = "dialog-" + std::to_string(Id);
    MadeDialog Shown;
    make(Module, Id, Shown);
    HWND Dialog = Shown.Dialog;
    if (!Dialog) {
      ++Failed;
      writeText(Folder / (Stem + ".txt"), "dialog " + std::to_string(Id) +
                                              " could not be made (error " +
                                              std::to_string(GetLastError()) + ")\n");
      continue;
    }
    ShowWindow(Dialog, SW_SHOWNORMAL);
    const bool Pictured = tavisk::ui::renderWindowToPng(Dialog, (Folder / (Stem + ".png")).string());
    std::optional<std::string> Text = tavisk::ui::describeWindow(Dialog);
    if (!Pictured || !Text || !writeText(Folder / (Stem + ".txt"), *Text))
      ++Failed;
  }
  std::printf("%zu dialog templates, %d failed\n", Ids.size(), Failed);
  FreeLibrary(Module);
  return Failed ? 1 : 0;
}
