// The calendar's month painting against plain bitmap copies: a library of
// 200 capsules with index pictures, recorded over the 31 days of May 2030,
// shown by the explorer's calendar view (42 day cells). Measured in one run
// on one machine root, each the best of a few runs:
//   plain    42 plain windows in the cells' places, each painted again with
//            only its thumbnails copied from ready 40 x 30 bitmaps
//   repaint  every day cell painted again (background, day number, frame
//            and the thumbnails that fit, as a window exposure repaints them)
//   load     the month filled anew and painted (each day's capsules listed
//            and their pictures read from the database and halved)
//   copies   the same thumbnails copied straight into the cells, without a
//            paint (a device context got for each copy)
// Prints the times and the ratios to the plain painting; the target is a
// repaint within 1.5 times the plain painting.
//   shelfview_calendar_bench [RUNS] [repaint]   (default 5; "repaint" skips
//                                                the load, for profiling)
#include "bench/common/bench_machine.h"
#include "shelfview/app/calendar_view.h"
#include "shelfview/lib/tape_api.h"
#include "tools/setup/setup.h"

#include "platform/kernel/filetime.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "platform/user/user.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Capsules = 200, Scenes = 3;

void clockAt(int Day) {
  SYSTEMTIME Local{};
  Local.wYear = 2030;
  Local.wMonth = 5;
  Local.wDay = WORD(Day);
  Local.wHour = 10;
  FILETIME LocalFile, Utc;
  SystemTimeToFileTime(&Local, &LocalFile);
  LocalFileTimeToFileTime(&LocalFile, &Utc);
  tavisk::kernel::setTestClockFixed(tavisk::kernel::fileTimeValue(Utc));
}

// Index data of Scenes records, each picture a pattern of its own.
std::vector<uint8_t> indexData(int Seed) {
  constexpr size_t HeaderBytes = 328, RecordBytes = 7220;
  std::vector<uint8_t> Index(HeaderBytes + Scenes * RecordBytes, 0);
  Index[16] = Scenes;
  for (size_t R = 0; R < Scenes; ++R)
    for (size_t I = 0; I < 7200; ++I)
      Index[HeaderBytes + R * RecordBytes + 20 + I] = uint8_t(Seed * 37 + R * 11 + I / 240);
  return Index;
}

bool makeCapsules(HWND Db) {
  const std::vector<uint8_t> Movie(4096, 0x47);
  for (int I = 0; I < Capsules; ++I) {
    tavisk::bench::pumpMessages();
    clockAt(1 + I % 31);
    DWORD Tape = 0;
    const std::string Name = "Capsule " + std::to_string(I);
    if (KavoCreateTape(Db, &Tape, Name.c_str(), 1, "bench", 0, 1) != 0)
      return false;
    TapeInfo *Open = nullptr;
    if (KavoOpenTape(Db, &Open, Tape, 1) != 0 || !Open)
      return false;
    ULONGLONG Written = 0;
    const std::vector<uint8_t> Index = indexData(I);
    KavoWriteMovieData(Db, Movie.data(), DWORD(Movie.size()), 0, &Written, Open);
    KavoWriteIndexInfoData(Db, Index.data(), DWORD(Index.size()), 0, &Written, Open);
    KavoCloseTape(Db, Open);
  }
  tavisk::bench::pumpMessages();
  return true;
}

class BenchParent : public CWnd {
public:
  BenchParent() { CreateEx(0, nullptr, "Calendar bench", WS_POPUP, 0, 0, 720, 460, nullptr, nullptr); }
};

// A window that paints nothing but its thumbnails, copied from a ready
// bitmap.
class PlainCell : public CWnd {
public:
  PlainCell(CWnd *Parent, const RECT &Place, HDC Pictures) : Pictures(Pictures) {
    Create(nullptr, "plain", WS_CHILD | WS_VISIBLE, Place, Parent, 0xFFFF);
  }
  std::vector<RECT> Places;

protected:
  LRESULT WindowProc(UINT Message, WPARAM W, LPARAM L) override {
    if (Message != WM_PAINT)
      return CWnd::WindowProc(Message, W, L);
    PAINTSTRUCT Paint;
    HDC Dc = BeginPaint(m_hWnd, &Paint);
    for (const RECT &P : Places)
      BitBlt(Dc, P.left, P.top, shelfview::ThumbWidth, shelfview::ThumbHeight, Pictures, 0, 0, SRCCOPY);
    EndPaint(m_hWnd, &Paint);
    return 0;
  }

private:
  HDC Pictures;
};

} // namespace

int main(int argc, char **argv) {
  const int Runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  tavisk::bench::BenchMachine Machine("shelfview-calbench");
  if (!Machine.ok()) {
    std::fprintf(stderr, "machine set-up failed: %s\n", Machine.error().c_str());
    return 1;
  }
  TaviskAttachLinkedLibraries();
  HMODULE Resources = LoadLibrary("shelfres.dll");
  if (!Resources) {
    std::fprintf(stderr, "the explorer's resource library did not load\n");
    return 1;
  }
  AfxSetResourceHandle(Resources);
  HWND Db = tavisk::bench::databaseClientWindow("bench client");
  if (const DWORD Code = KavoDBInitialize(Db, KAVO_CLIENT_VIEWER)) {
    std::fprintf(stderr, "database client: %u\n", unsigned(Code));
    return 1;
  }
  int Result = 0;
  if (!makeCapsules(Db)) {
    std::fprintf(stderr, "could not make the capsules\n");
    Result = 1;
  }
  clockAt(20);
  if (Result == 0) {
    shelfview::CTapeApi Api;
    if (!Api.InitializeClient(tavisk::bench::databaseClientWindow("bench explorer"))) {
      std::fprintf(stderr, "the explorer's client did not open\n");
      return 1;
    }
    Api.RebuildIndex();
    shelfview::ExplorerViewHost Host;
    Host.Api = &Api;
    {
      BenchParent Parent;
      Parent.ShowWindow(SW_SHOW);
      shelfview::CCalenderView View(Host);
      View.Create(&Parent, CRect(0, 0, 706, 440), 100);
      View.ShowWindow(SW_SHOW);
      View.showMonth(2030, 5);
      tavisk::bench::pumpMessages();
      View.UpdateWindow();

      // The thumbnails each cell shows, and ready bitmaps of them.
      struct Copy {
        HWND Cell;
        RECT Place;
      };
      std::vector<Copy> Copies;
      int Listed = 0;
      for (int I = 0; I < shelfview::CalendarCells; ++I) {
        shelfview::CCalenderDayCell &Cell = View.cell(I);
        CRect Client;
        Cell.GetClientRect(&Client);
        Listed += int(Cell.capsules().size());
        for (int P = 0; P < int(Cell.capsules().size()); ++P) {
          const RECT Place = shelfview::thumbRect(Client.Height(), P);
          if (Place.left >= Client.right)
            break;
          Copies.push_back({Cell.GetSafeHwnd(), Place});
        }
      }
      HDC Screen = GetDC(View.GetSafeHwnd());
      HDC Memory = CreateCompatibleDC(Screen);
      HBITMAP Picture = CreateCompatibleBitmap(Screen, shelfview::ThumbWidth, shelfview::ThumbHeight);
      HGDIOBJ Old = SelectObject(Memory, Picture);
      ReleaseDC(View.GetSafeHwnd(), Screen);

      const double CopySeconds = tavisk::bench::bestSeconds(Runs, [&] {
        for (const Copy &C : Copies) {
          HDC Dc = GetDC(C.Cell);
          BitBlt(Dc, C.Place.left, C.Place.top, shelfview::ThumbWidth, shelfview::ThumbHeight, Memory, 0, 0, SRCCOPY);
          ReleaseDC(C.Cell, Dc);
        }
      });
      // The plain cells, over a second parent of the same size.
      BenchParent PlainParent;
      PlainParent.ShowWindow(SW_SHOW);
      std::vector<std::unique_ptr<PlainCell>> Plain;
      for (int I = 0; I < shelfview::CalendarCells; ++I) {
        CRect Place;
        View.cell(I).GetWindowRect(&Place);
        View.ScreenToClient(&Place);
        Plain.push_back(std::make_unique<PlainCell>(&PlainParent, Place, Memory));
        for (const Copy &C : Copies)
          if (C.Cell == View.cell(I).GetSafeHwnd())
            Plain.back()->Places.push_back(C.Place);
      }
      tavisk::bench::pumpMessages();
      const double PlainSeconds = tavisk::bench::bestSeconds(Runs, [&] {
        for (const auto &Cell : Plain) {
          InvalidateRect(Cell->GetSafeHwnd(), nullptr, TRUE);
          UpdateWindow(Cell->GetSafeHwnd());
        }
      });
      const auto paintAll = [&] {
        for (int I = 0; I < shelfview::CalendarCells; ++I) {
          HWND Cell = View.cell(I).GetSafeHwnd();
          InvalidateRect(Cell, nullptr, TRUE);
          UpdateWindow(Cell);
        }
      };
      const double Repaint = tavisk::bench::bestSeconds(Runs, paintAll);
      const double Load = tavisk::bench::bestSeconds(argc > 2 ? 0 : Runs, [&] {
        View.Reload();
        paintAll();
      });
      SelectObject(Memory, Old);
      DeleteObject(Picture);
      DeleteDC(Memory);

      std::printf("capsules listed %d, thumbnails shown %zu, runs %d\n", Listed, Copies.size(), Runs);
      std::printf("%10s %12s %8s\n", "", "ms", "ratio");
      std::printf("%10s %12.3f %8s\n", "plain", PlainSeconds * 1e3, "1.000");
      std::printf("%10s %12.3f %8.3f%s\n", "repaint", Repaint * 1e3, Repaint / PlainSeconds,
                  Repaint / PlainSeconds <= 1.5 ? "" : "  (above 1.5)");
      if (argc <= 2)
        std::printf("%10s %12.3f %8.3f\n", "load", Load * 1e3, Load / PlainSeconds);
      std::printf("%10s %12.3f %8.3f\n", "copies", CopySeconds * 1e3, CopySeconds / PlainSeconds);
      if (Listed != Capsules)
        Result = 1;
    }
    Api.CloseClient();
  }
  KavoDBClose(Db);
  FreeLibrary(Resources);
  return Result;
}
