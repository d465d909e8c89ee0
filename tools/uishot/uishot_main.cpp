// tavisk-uishot LIBRARY FOLDER: the picture (PNG) and description (text) of
// every dialog template of a resource library, made with the dialog
// manager's defaults and no program logic, for a reviewer to look at.
//
//   tavisk-uishot tvserverres.dll shots/     (LIBRARY as the suite names it, FOLDER on the host)
//
// Each template N gives FOLDER/dialog-N.png and FOLDER/dialog-N.txt; a
// template that cannot be made (a control of a program's own class, say)
// gives only its text, saying why. The exit status is 1 when any failed.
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

INT_PTR CALLBACK defaultsOnly(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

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
  const fs::path Folder = Argv[2];
  std::error_code Made;
  fs::create_directories(Folder, Made);
  std::vector<WORD> Ids;
  EnumResourceNames(Module, RT_DIALOG, collect, reinterpret_cast<LONG_PTR>(&Ids));
  int Failed = 0;
  for (WORD Id : Ids) {
    const std::string Stem = "dialog-" + std::to_string(Id);
    HWND Dialog = CreateDialogParam(Module, MAKEINTRESOURCE(Id), nullptr, defaultsOnly, 0);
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
    DestroyWindow(Dialog);
  }
  std::printf("%zu dialog templates, %d failed\n", Ids.size(), Failed);
  FreeLibrary(Module);
  return Failed ? 1 : 0;
}
