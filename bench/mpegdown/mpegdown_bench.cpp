// A conversion through the converter's engine against the transcoder run
// directly, on the same bytes, in one run:
//   mpegdown_bench SOURCE [FOLDER]
// SOURCE is an MPEG-2 program stream (compare.sh makes one with ffmpeg);
// FOLDER (default: the system's temporary folder) holds the machine root.
//
// The source is stored as a tape; each round converts it once with the
// transcoder library driven directly from memory and once with
// ConvertCapsule to a file set (reads through the database access server by
// dispatch identifier, the index with its thumbnails, the files written),
// both with the transcoder's own group length, so that the movies are the
// same bytes (checked).
// Five rounds, each going first in turn; prints both times' medians and their ratio,
// which should stay at 1.1 or below.
#include "bench/common/bench_machine.h"
#include "mpegdown/engine/convert_capsule.h"
#include "mpegdown/engine/thumbnail_picture.h"
#include "platform/kernel/machine.h"
#include "platform/mfc/mfc.h"
#include "recoder/pipeline/tests/transcode_driver.h"
#include "tools/setup/setup.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Rounds = 5;

double secondsSince(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

// The main window's part in a run, without windows.
class BenchHost : public mpegdown::ConversionHost {
public:
  void openProgress() override {}
  void closeProgress() override {}
  bool isCancelled() override { return false; }
  void cancel() override {}
  void setMarquee() override {}
  void setPos(int) override {}
  void pumpMessages(unsigned) override {}
  void showMessage(const std::string &Text) override { std::fprintf(stderr, "%s\n", Text.c_str()); }
  void appendLog(const std::string &Line) override { std::fprintf(stderr, "%s\n", Line.c_str()); }
  void setTrayTip(const std::string &) override {}
  std::string text(unsigned) override { return "%s"; }
  std::string fsList() override { return ""; }
  void thumbnail(const uint8_t *Data, size_t Length, uint8_t (&Picture)[mpegdown::kThumbnailPixelBytes]) override {
    const Clock::time_point Start = Clock::now();
    mpegdown::MakeThumbnailPicture(Decoder, Data, Length, Picture);
    ThumbnailSeconds += secondsSince(Start);
    ++Thumbnails;
  }

  // The transcoder's own group length, as the direct run uses, so that both
  // do the same transcoding work and give the same bytes.
  std::unique_ptr<shelfview::CMpegTranscoder> makeTranscoder() override {
    shelfview::TranscoderSettings Settings;
    Settings.GopLimitText = [] { return std::string("0"); };
    Settings.ShowErrorInfo = [] { return false; };
    return shelfview::CMpegTranscoder::create(std::move(Settings));
  }

  double ThumbnailSeconds = 0;
  int Thumbnails = 0;

private:
  shelfview::CMpegThumbnail Decoder;
};

double median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SOURCE [FOLDER]\n", argv[0]);
    return 2;
  }
  std::ifstream In(argv[1], std::ios::binary);
  const std::vector<uint8_t> Source((std::istreambuf_iterator<char>(In)), {});
  if (Source.empty()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  TaviskAttachLinkedLibraries();
  tavisk::bench::BenchMachine Machine("mpegdown-bench", argc > 2 ? argv[2] : "", MPEGDOWN_BENCH_BIN_DIR);
  int Exit = 1;
  if (!Machine.ok()) {
    std::fprintf(stderr, "set-up: %s\n", Machine.error().c_str());
  } else {
    CoInitialize(nullptr);
    CWnd Client;
    Client.CreateEx(0, nullptr, "bench client", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
    HWND Window = Client.GetSafeHwnd();
    SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
    DWORD TapeID = 0;
    TapeInfo *Tape = nullptr;
    bool Ready = KavoDBInitialize(Window, KAVO_CLIENT_VIEWER) == 0 &&
                 KavoCreateTape(Window, &TapeID, "bench", 1, "mpegdown_bench", 0, 2) == 0 &&
                 KavoOpenTape(Window, &Tape, TapeID, 1) == 0;
    ULONGLONG Written = 0;
    Ready = Ready && KavoWriteMovieData(Window, Source.data(), DWORD(Source.size()), 0, &Written, Tape) == 0 &&
            Written == Source.size();
    if (Tape)
      Ready = KavoCloseTape(Window, Tape) == 0 && Ready;
    mpegdown::DbaccessDriver Server;
    Ready = Ready && Server.create() && CreateDirectory("C:\\bench", nullptr);
    if (!Ready) {
      std::fprintf(stderr, "cannot prepare the capsule or the server\n");
    } else {
      std::vector<double> Direct, Engine;
      BenchHost Host;
      for (int Round = 0; Round < Rounds; ++Round) {
        // Either goes first in turn, so that neither always finds the
        // caches the other warmed.
        recoder_testing::TranscodeRun Run;
        auto direct = [&] {
          const Clock::time_point Start = Clock::now();
          Run = recoder_testing::transcodeBytes(Source);
          Direct.push_back(secondsSince(Start));
          return Run.Failure == 0;
        };
        const std::string Target = "C:\\bench\\round" + std::to_string(Round) + ".mpg";
        auto engine = [&] {
          LONG Handle = 0;
          if (!Server.OpenVideoCapsule(LONG(TapeID), &Handle))
            return false;
          const Clock::time_point Start = Clock::now();
          const bool Done = mpegdown::ConvertCapsule(Server, Host, Handle, Target, mpegdown::OutputFileSet);
          Engine.push_back(secondsSince(Start));
          Server.CloseVideoCapsule(Handle);
          return Done;
        };
        const bool Ran = Round % 2 ? engine() && direct() : direct() && engine();
        if (!Ran) {
          std::fprintf(stderr, "a conversion failed (direct: %d at %s)\n", Run.Failure, Run.Stage);
          break;
        }
        std::ifstream Made(std::string(getenv("TAVISK_ROOT")) + "/drives/C/bench/round" + std::to_string(Round) +
                               ".mpg",
                           std::ios::binary);
        const std::vector<uint8_t> Output((std::istreambuf_iterator<char>(Made)), {});
        if (Output != Run.Output) {
          std::fprintf(stderr, "the engine's movie (%zu bytes) differs from the direct output\n", Output.size());
          break;
        }
        if (Round == 0)
          std::printf("source %zu bytes; output %zu bytes; %d index pictures in %.3f s\n", Source.size(),
                      Run.Output.size(), Host.Thumbnails, Host.ThumbnailSeconds);
      }
      if (Engine.size() == Rounds && Direct.size() == Rounds) {
        const double D = median(Direct), E = median(Engine);
        std::printf("transcoder directly     median %.3f s (min %.3f)\n", D,
                    *std::min_element(Direct.begin(), Direct.end()));
        std::printf("engine through dbaccess median %.3f s (min %.3f)\n", E,
                    *std::min_element(Engine.begin(), Engine.end()));
        std::printf("ratio (engine / direct, medians): %.3f (target <= 1.1)\n", E / D);
        Exit = E / D <= 1.1 ? 0 : 2;
      }
    }
    KavoDBClose(Window);
    CoUninitialize();
  }
  return Exit;
}
