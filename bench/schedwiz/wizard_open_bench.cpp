// Opening the reservation wizard, in one run on a machine of its own: from
// the StartWiz3 call (new mode, the library already loaded) to the first
// paint of its first page, beside the same measure for an empty wizard
// sheet with as many pages (six, as the new mode has) made from empty
// templates. Prints both medians and their ratio (target: at most 1.5).
//   schedwiz_open_bench [ROUNDS]
#include "bench/vaultdb/bench_database.h"

#include "platform/comctl/comctl.h"
#include "platform/user/render.h"
#include "platform/user/testing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using StartWiz3Fn = int (*)(HWND, const char *, const char *);

constexpr const char *WizardCaption = "Reservation Wizard";
constexpr const char *EmptyCaption = "Empty Wizard";
constexpr int PageCount = 6;

bool writeChannelTable() {
  const std::string Table = "C:\\Bench\\CHANNEL.SDB";
  CreateDirectory("C:\\Bench", nullptr);
  const std::string Text = "# version: 2\r\n# Channels of the area\r\n"
                           "1,3,0,0,1,Channel 1,First One,Station A\r\n"
                           "0,3,0,100,0,Rear video,Rear video\r\n";
  HANDLE F = CreateFile(Table.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (F == INVALID_HANDLE_VALUE)
    return false;
  DWORD Written = 0;
  WriteFile(F, Text.data(), DWORD(Text.size()), &Written, nullptr);
  CloseHandle(F);
  return vaultdb_bench::setSuiteValue("ChannelDB", Table);
}

// Runs Open, whose modal sheet of caption Caption gets a driver that paints
// it once (the first paint of its first page) and cancels it; the seconds
// from the call to the end of that paint.
template <class F> double timeToFirstPaint(const char *Caption, F Open) {
  Clock::time_point Painted{};
  tavisk::user::testing::queueDialogDriver(Caption, [&](HWND Sheet) {
    tavisk::ui::renderWindow(Sheet);
    Painted = Clock::now();
    SendMessage(Sheet, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(Sheet, IDCANCEL)));
  });
  const Clock::time_point Start = Clock::now();
  Open();
  if (Painted == Clock::time_point{})
    return -1;
  return std::chrono::duration<double>(Painted - Start).count();
}

struct Figures {
  double Min = 0, Median = 0, Max = 0;
  bool Failed = false;
};

Figures summarise(std::vector<double> Seconds) {
  Figures F;
  if (Seconds.empty() || *std::min_element(Seconds.begin(), Seconds.end()) < 0) {
    F.Failed = true;
    return F;
  }
  std::sort(Seconds.begin(), Seconds.end());
  F.Min = Seconds.front();
  F.Median = Seconds[Seconds.size() / 2];
  F.Max = Seconds.back();
  return F;
}

} // namespace

int main(int Argc, char **Argv) {
  const int Rounds = Argc > 1 ? std::max(1, std::atoi(Argv[1])) : 15;
  const vaultdb_bench::BenchDatabase Db =
      vaultdb_bench::openBenchDatabase(std::filesystem::temp_directory_path(), "schedwiz-open", "WizardOpenBench");
  if (!Db.Window || !writeChannelTable()) {
    std::printf("cannot set the machine up\n");
    return 1;
  }
  INITCOMMONCONTROLSEX Controls{sizeof Controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&Controls);
  HMODULE Wizard = LoadLibrary("schedwiz.dll");
  auto StartWiz3 = Wizard ? reinterpret_cast<StartWiz3Fn>(reinterpret_cast<void *>(GetProcAddress(Wizard, "StartWiz3"))) : nullptr;
  if (!StartWiz3) {
    std::printf("cannot load the wizard's library\n");
    return 1;
  }

  // The empty sheet: six pages of the wizard's page size without controls.
  const TaviskDialogTemplate Empty{WS_CHILD | WS_CAPTION | DS_CONTROL, 0, 0, 0, 276, 140, "Empty", 0, 8, 0, 0,
                                   nullptr};
  PROPSHEETPAGE Pages[PageCount]{};
  for (PROPSHEETPAGE &P : Pages) {
    P.dwSize = sizeof P;
    P.dwFlags = PSP_DLGINDIRECT;
    P.pResource = &Empty;
    P.pfnDlgProc = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
  }
  PROPSHEETHEADER Header{};
  Header.dwSize = sizeof Header;
  Header.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD;
  Header.pszCaption = EmptyCaption;
  Header.nPages = PageCount;
  Header.ppsp = Pages;

  // One of each first, so that neither pays for first loads.
  timeToFirstPaint(WizardCaption, [&] { StartWiz3(nullptr, "N", nullptr); });
  timeToFirstPaint(EmptyCaption, [&] { PropertySheet(&Header); });
  std::vector<double> WizardTimes, EmptyTimes;
  for (int I = 0; I < Rounds; ++I) {
    WizardTimes.push_back(timeToFirstPaint(WizardCaption, [&] { StartWiz3(nullptr, "N", nullptr); }));
    EmptyTimes.push_back(timeToFirstPaint(EmptyCaption, [&] { PropertySheet(&Header); }));
  }
  const Figures W = summarise(WizardTimes), E = summarise(EmptyTimes);
  if (W.Failed || E.Failed) {
    std::printf("a sheet did not open (wizard %s, empty sheet %s)\n", W.Failed ? "failed" : "ok",
                E.Failed ? "failed" : "ok");
    return 1;
  }
  std::printf("to the first page's first paint (median of %d):\n", Rounds);
  std::printf("  StartWiz3, new mode:        %8.2f ms (%.2f-%.2f)\n", W.Median * 1e3, W.Min * 1e3, W.Max * 1e3);
  std::printf("  empty wizard of %d pages:    %8.2f ms (%.2f-%.2f)\n", PageCount, E.Median * 1e3, E.Min * 1e3,
              E.Max * 1e3);
  std::printf("  ratio %.2f (target <= 1.5)\n", W.Median / E.Median);
  std::filesystem::remove_all(Db.Root);
  return 0;
}
