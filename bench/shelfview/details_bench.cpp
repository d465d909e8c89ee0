// The details list filled with 5,000 capsules and sorted by name (its fill
// ends with that sort) against building the same rows in a plain vector and
// sorting them with std::sort by the same collation over the same library
// index, in one run on one machine root. Names mix Latin, kana and kanji.
// Prints both times (each the best of a few runs) and their ratio; the
// target is a ratio of at most 1.5.
//   shelfview_details_bench [RUNS]     (default 3)
#include "shelfview/app/details_view.h"
#include "shelfview/app/text_collation.h"
#include "shelfview/lib/tape_api.h"
#include "tools/setup/setup.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "platform/mfc/mfc.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kCapsules = 5000;

HWND clientWindow(const char *Title) {
  HWND Window = CreateWindowEx(0, "STATIC", Title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  return Window;
}

void takeNotices() {
  MSG Notice;
  while (PeekMessage(&Notice, nullptr, 0, 0, PM_REMOVE))
    DispatchMessage(&Notice);
}

std::string nameOf(int I) {
  static const char *Words[] = {"Evening news ", "\xE6\x98\xA0\xE7\x94\xBB ", "documentary ",
                                "\xE3\x83\x8B\xE3\x83\xA5\xE3\x83\xBC\xE3\x82\xB9 ", "Film ", "\xE3\x81\x82\xE3\x81\x97\xE3\x81\x9F "};
  return Words[I % 6] + std::to_string((I * 7919) % kCapsules);
}

bool makeCapsules(HWND Db) {
  DWORD Cabinet = 1;
  for (int I = 0; I < kCapsules; ++I) {
    takeNotices();
    DWORD Tape = 0;
    const std::string Name = nameOf(I);
    DWORD Code = KavoCreateTape(Db, &Tape, Name.c_str(), Cabinet, "bench", 0, 1);
    if (Code == KAVO_E_NO_FREE_SLOT) {
      const std::string Folder = "Folder" + std::to_string(I);
      DWORD FolderId = 0;
      Code = KavoAddFolder(Db, ("C:\\" + Folder).c_str(), Folder.c_str(), &FolderId);
      if (Code == 0)
        Code = KavoAddCabinet(Db, &Cabinet, Folder.c_str(), FolderId);
      if (Code == 0)
        Code = KavoCreateTape(Db, &Tape, Name.c_str(), Cabinet, "bench", 0, 1);
    }
    if (Code != 0) {
      std::fprintf(stderr, "tape %d: %u\n", I, unsigned(Code));
      return false;
    }
  }
  takeNotices();
  return true;
}

template <class Run> double bestSeconds(int Runs, Run &&Body) {
  double Best = 1e30;
  for (int I = 0; I < Runs; ++I) {
    const auto Start = std::chrono::steady_clock::now();
    Body();
    Best = std::min(Best, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
  }
  return Best;
}

} // namespace

int main(int argc, char **argv) {
  const int Runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::string Root = (std::filesystem::temp_directory_path() / "shelfview-details-bench-XXXXXX").string();
  if (!mkdtemp(Root.data()))
    return 1;
  ::setenv("TAVISK_ROOT", Root.c_str(), 1);
  ::setenv("TAVISK_LIBRARY_PATH", TAVISK_BIN_DIR, 0);
  tavisk::kernel::resetMachineRootForTests();
  std::string Error;
  if (!tavisk::setup::setUpMachine(tavisk::setup::defaultInstallation(), &Error)) {
    std::fprintf(stderr, "machine set-up failed: %s\n", Error.c_str());
    return 1;
  }
  TaviskAttachLinkedLibraries();
  INITCOMMONCONTROLSEX Classes{sizeof Classes, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&Classes);
  HMODULE Resources = LoadLibrary("shelfres.dll");
  if (Resources)
    AfxSetResourceHandle(Resources);
  HWND Db = clientWindow("bench client");
  if (KavoDBInitialize(Db, KAVO_CLIENT_VIEWER) != 0 || !makeCapsules(Db)) {
    std::fprintf(stderr, "could not make the library\n");
    return 1;
  }
  int Result = 0;
  {
    shelfview::CTapeApi Api;
    if (!Api.InitializeClient(clientWindow("bench explorer"))) {
      std::fprintf(stderr, "the explorer's client did not open\n");
      return 1;
    }
    Api.RebuildIndex();
    CWnd Parent;
    Parent.CreateEx(0, nullptr, "bench", WS_OVERLAPPEDWINDOW, 0, 0, 1000, 600, nullptr, nullptr);
    shelfview::CViewHost Host;
    shelfview::CListViewContainer View(Api, Host);
    View.CreateIn(&Parent, CRect(0, 0, 980, 560), 2);

    const double List = bestSeconds(Runs, [&] { View.FillList(false); });
    // Of which the sort: the filled list sorted again (a sort of a list in
    // order costs as much as any with a merge sort).
    const double ListSort = bestSeconds(Runs, [&] { View.SortList(shelfview::ColumnName); });
    std::vector<uint32_t> Rows;
    const double Plain = bestSeconds(Runs, [&] {
      Rows.clear();
      for (int I = 0; I < Api.GetCapsuleCount(); ++I)
        Rows.push_back(uint32_t(Api.GetCapsuleIdAt(I)));
      std::sort(Rows.begin(), Rows.end(), [&](uint32_t A, uint32_t B) {
        return shelfview::collateText(Api.GetCapsuleName(A), Api.GetCapsuleName(B)) < 0;
      });
    });
    // Both orders agree (ties aside, which the names here do not have).
    bool Same = View.List().GetItemCount() == int(Rows.size());
    for (size_t I = 0; Same && I < Rows.size(); ++I)
      Same = Api.GetCapsuleName(uint32_t(View.List().GetItemData(int(I)))) == Api.GetCapsuleName(Rows[I]);
    std::printf("%8s %14s %14s %14s %8s %6s\n", "rows", "details s", "(its sort s)", "plain s", "ratio", "same");
    std::printf("%8zu %14.4f %14.4f %14.4f %8.2f %6s\n", Rows.size(), List, ListSort, Plain, List / Plain,
                Same ? "yes" : "NO");
    Result = Same && List / Plain <= 1.5 ? 0 : 2;
    View.DestroyWindow();
    Parent.DestroyWindow();
    Api.CloseClient();
  }
  KavoDBClose(Db);
  std::error_code Ignored;
  std::filesystem::remove_all(Root, Ignored);
  return Result;
}
