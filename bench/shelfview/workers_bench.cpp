// The explorer's copy and export workers against what they stand for, in
// one run on one machine root:
//   - a copy into another local cabinet against a plain copy of the same
//     capsule files (read and write in 64 KiB blocks): throughput ratio,
//     target at least 0.8;
//   - the MPEG-1 export of an ffmpeg-made MPEG-2 capsule against the
//     transcoder driven directly on the same bytes in memory: time ratio,
//     target at most 1.1;
//   - the AVI export's processor time per second of video beside ffmpeg's
//     plain decode of the same stream.
//   shelfview_workers_bench [COPY_MIB] [SECONDS]   (defaults 256 and 60)
#include "bench/common/bench_machine.h"
#include "shelfview/lib/capsule_workers.h"
#include "shelfview/lib/tape_api.h"
#include "shelfview/transcode/mpeg1_workers.h"
#include "shelfview/transcode/mpeg_transcoder.h"
#include "tools/setup/setup.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "platform/user/user.h"
#include "lookup/qualtab/qualtab.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// An odd count gives median() a true middle value: of three timings it takes the second smallest,
// so one slow round does not move the figure.
constexpr int Rounds = 3;

double secondsSince(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

// Makes a capsule at the default tape quality and returns its number, or 0 when it cannot be
// created or opened. The length is set from the caller's figure, not worked out from the movie
// bytes.
DWORD makeCapsule(HWND Db, const char *Name, const std::vector<uint8_t> &Movie, uint32_t LengthMs) {
  DWORD Tape = 0;
  if (KavoCreateTape(Db, &Tape, Name, 1, "bench", 0, DWORD(QualtabGetDefaultTapeQuality())) != 0)
    return 0;
  TapeInfo *Open = nullptr;
  if (KavoOpenTape(Db, &Open, Tape, 1) != 0)
    return 0;
  ULONGLONG Written = 0;
  // Writes the movie in pieces of 1 MiB, the last one holding the rest: 2.5 MiB goes out as 1, 1
  // and 0.5 MiB.
  for (size_t At = 0; At < Movie.size(); At += 1 << 20)
    KavoWriteMovieData(Db, Movie.data() + At, DWORD(std::min<size_t>(1 << 20, Movie.size() - At)), 0, &Written, Open);
  // A 328-byte header and four records of 7220 bytes, 29,208 bytes in all, filled with one value
  // as the benches here need no real pictures.
  std::vector<uint8_t> Index(328 + 7220 * 4, 0x5A);
  KavoWriteIndexInfoData(Db, Index.data(), DWORD(Index.size()), 0, &Written, Open);
  KavoCloseTape(Db, Open);
  KavoSetTapeLength(Db, Tape, LengthMs);
  tavisk::bench::pumpMessages();
  return Tape;
}

// Turns a suite path into the host path that the standard file calls need; a path with no host
// counterpart gives an empty string.
std::string hostOf(const std::string &SuitePath) { return tavisk::kernel::hostPathFromSuitePath(SuitePath).value_or(""); }

// The capsule's files copied by hand: 64 KiB reads and writes, synced.
double plainCopy(const std::vector<std::string> &Files, const std::string &Folder) {
  std::vector<char> Block(65536);
  const Clock::time_point Start = Clock::now();
  for (const std::string &F : Files) {
    std::ifstream In(F, std::ios::binary);
    std::ofstream Out(Folder + "/" + std::filesystem::path(F).filename().string(), std::ios::binary | std::ios::trunc);
    // The last read of a file usually comes up short and fails the stream, so gcount() keeps its
    // bytes: 150,000 bytes go as 65,536, 65,536 and 18,928, and the next read gets 0 and ends the
    // loop.
    while (In.read(Block.data(), std::streamsize(Block.size())) || In.gcount() > 0)
      Out.write(Block.data(), In.gcount());
  }
  return secondsSince(Start);
}

// Takes a copy, so the caller's timings stay in the order they were run. V must not be empty; an
// even count gives the upper of the two middle values.
double median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

std::vector<uint8_t> readAll(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

// The transcoder on the bytes in memory, in the explorer's calling order.
double directTranscode(const std::vector<uint8_t> &Source, bool Lines625, size_t &OutBytes) {
  const Clock::time_point Start = Clock::now();
  shelfview::CMpegTranscoder T(shelfview::explorerTranscoderSettings());
  T.SetSourceWidth(720);
  constexpr size_t Block = 65536;
  size_t At = 0;
  int32_t Probe = 0;
  // Init gets block after block until it returns something other than 0. If the source runs out
  // first, it gets one call with length 0 and the loop ends: 100,000 bytes are offered as 65,536,
  // 34,464 and 0.
  while (Probe == 0 && At <= Source.size()) {
    const size_t N = std::min(Block, Source.size() - At);
    Probe = T.Init(Source.data() + At, uint32_t(N), Lines625);
    At += N;
    if (N == 0)
      break;
  }
  std::vector<uint8_t> Out(Block);
  OutBytes = 0;
  auto output = [&] {
    // Length goes in as the room in Out and comes back as the bytes produced. A negative length
    // counts as 0, as it would otherwise wrap to a huge size_t. Each call overwrites Out, so only
    // the total is kept.
    int32_t Length = int32_t(Out.size());
    shelfview::SceneChangeMark Mark{};
    const int32_t R = T.Output(Out.data(), &Length, &Mark);
    OutBytes += size_t(std::max(Length, 0));
    return R;
  };
  // Starts again at byte 0: the blocks shown to Init while probing are passed once more, now
  // through Input.
  for (At = 0; At < Source.size();) {
    const size_t N = std::min(Block, Source.size() - At);
    const int32_t In = T.Input(Source.data() + At, uint32_t(N));
    At += N;
    if (In == shelfview::CMpegTranscoder::Stored)
      continue;
    // Unless Input returned Stored, output is asked for at least once, because the loop's first
    // part runs before its test. It is asked for again only when Input returned 1 and the last
    // result was positive and not 3, 4 or 5.
    for (int32_t R = output(); In == 1 && R != 0 && R > 0 && R != 3 && R != 4 && R != 5;)
      R = output();
  }
  T.LastInput();
  // Drains what is left after LastInput until output() returns 6. The cap of a million calls keeps
  // the bench from hanging if 6 never comes.
  for (int Calls = 0; output() != 6 && Calls < 1000000; ++Calls) {
  }
  return secondsSince(Start);
}

// User and system time of child processes that have ended and been waited for. std::system waits
// for its command, so the difference between calls before and after it is that command's cost.
double childCpuSeconds() {
  rusage U{};
  getrusage(RUSAGE_CHILDREN, &U);
  return double(U.ru_utime.tv_sec + U.ru_stime.tv_sec) + double(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
  const size_t CopyMiB = argc > 1 ? size_t(std::max(1, std::atoi(argv[1]))) : 256;
  const int Seconds = argc > 2 ? std::max(2, std::atoi(argv[2])) : 60;
  tavisk::bench::BenchMachine Machine("shelfview-workers");
  if (!Machine.ok()) {
    std::fprintf(stderr, "machine set-up failed: %s\n", Machine.error().c_str());
    return 1;
  }
  const std::string &Root = Machine.path();
  TaviskAttachLinkedLibraries();
  HWND Db = tavisk::bench::databaseClientWindow("bench client");
  if (KavoDBInitialize(Db, KAVO_CLIENT_VIEWER) != 0)
    return 1;
  int Result = 0;
  {
    // This block ends the life of Api, and of the workers built on it, before KavoDBClose below.
    shelfview::CTapeApi Api;
    if (!Api.InitializeClient(tavisk::bench::databaseClientWindow("bench explorer")))
      return 1;

    // Copy into another cabinet against a plain file copy.
    std::vector<uint8_t> Movie(CopyMiB << 20);
    // Each byte is bits 13 to 20 of the product, so the content is the same in every run: byte 0
    // is 0 and byte 1 is 187.
    for (size_t I = 0; I < Movie.size(); ++I)
      Movie[I] = uint8_t(I * 2654435761u >> 13);
    const DWORD Tape = makeCapsule(Db, "Copied", Movie, 600000);
    DWORD Other = 0;
    KavoCreateTapelib(Db, &Other, "Bench copies");
    tavisk::bench::pumpMessages();
    // The capsule and the cabinet were made through Db, so Api's index is rebuilt before the
    // workers use them.
    Api.RebuildIndex();
    char *MoviePath = nullptr;
    KavoGetMovieFilePath(Db, Tape, &MoviePath);
    const std::string MovieHost = MoviePath ? hostOf(MoviePath) : std::string();
    KavoFreeMovieFilePath(Db, MoviePath);
    std::vector<std::string> Files;
    // Gathers the files beside the movie that share its name apart from the extension.
    for (const auto &E : std::filesystem::directory_iterator(std::filesystem::path(MovieHost).parent_path()))
      if (E.path().stem() == std::filesystem::path(MovieHost).stem())
        Files.push_back(E.path().string());
    const std::string Plain = Root + "/plain";
    std::filesystem::create_directories(Plain);
    shelfview::CCapsuleWorkers Workers(Api);
    std::vector<double> Copies, Plains;
    for (int R = 0; R < Rounds; ++R) {
      // Writes out what earlier steps left in the cache, so that neither timed copy pays for the
      // other's pending writes.
      sync();
      Plains.push_back(plainCopy(Files, Plain));
      sync();
      const Clock::time_point Start = Clock::now();
      const std::string Name = "Copy " + std::to_string(R);
      if (Workers.CopyToCabinet(Tape, Other, Name, false) != 1) {
        std::fprintf(stderr, "the copy failed\n");
        return 1;
      }
      Copies.push_back(secondsSince(Start));
      tavisk::bench::pumpMessages();
      // The copy is found by its name and deleted outside the timed part, so copies do not pile up
      // over the rounds.
      DWORD Copy = 0;
      KavoQueryTapeName(Db, &Copy, Name.c_str(), Other);
      KavoDeleteTape(Db, Copy, 1);
      tavisk::bench::pumpMessages();
    }
    // Both move the same capsule, so the throughput ratio is plain time over copy time: 0.8 s
    // against 1.0 s gives 0.8, which just meets the target. A miss only adds a note to the line;
    // the exit code stays the same.
    const double CopyRatio = median(Plains) / median(Copies);
    std::printf("copy into a cabinet: %zu MiB, copy %.3f s, plain file copy %.3f s (medians of %d); "
                "throughput ratio %.3f%s\n",
                CopyMiB, median(Copies), median(Plains), Rounds, CopyRatio, CopyRatio >= 0.8 ? "" : "  (below 0.8)");

    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) {
      std::printf("ffmpeg is missing: the conversion benches are left out\n");
    } else {
      int Height = 0, Width = 0;
      QualtabGetImageSize(&Height, &Width, QualtabGetDefaultTapeQuality());
      // 576 and 288 lines divide by 288 and count as 625-line video; 480 leaves 192 and does not.
      // The source is made to match the default quality, which makeCapsule also gives the capsule.
      const bool Pal = Height % 288 == 0;
      const std::string Source = Root + "/source.mpg";
      const std::string Command =
          std::string("ffmpeg -nostdin -v error -y -f lavfi -i \"testsrc2=s=720x") + (Pal ? "576:r=25" : "480:r=30000/1001") +
          "\" -f lavfi -i \"sine=frequency=1000:sample_rate=48000\" -t " + std::to_string(Seconds) +
          " -c:v mpeg2video -b:v 6M -maxrate 8M -bufsize 1835k -bf 2 -g 15 -c:a mp2 -ac 2 -b:a 224k -f vob '" + Source + "'";
      if (std::system(Command.c_str()) != 0)
        return 1;
      const std::vector<uint8_t> Stream = readAll(Source);
      const DWORD Mpeg2 = makeCapsule(Db, "Converted", Stream, uint32_t(Seconds) * 1000);
      Api.RebuildIndex();
      shelfview::CMpeg1Workers::Parts P;
      P.CheckTimeSpan = [] { return 0; };
      shelfview::CMpeg1Workers Converter(Api, shelfview::WorkerDb::real(), {}, P);
      std::vector<double> Exports, Directs;
      size_t Direct = 0;
      for (int R = 0; R < Rounds; ++R) {
        Directs.push_back(directTranscode(Stream, Pal, Direct));
        const Clock::time_point Start = Clock::now();
        if (!Converter.ExportMpeg1FileSet(Mpeg2, "Z:" + Root + "/export.mpg")) {
          std::fprintf(stderr, "the MPEG-1 export failed\n");
          return 1;
        }
        Exports.push_back(secondsSince(Start));
      }
      // Here lower is better, unlike the copy ratio: 11 s against 10 s gives 1.1, the limit.
      const double ExportRatio = median(Exports) / median(Directs);
      std::printf("MPEG-1 export: %d s of MPEG-2, export %.3f s, transcoder direct %.3f s (%zu bytes out); "
                  "time ratio %.3f%s\n",
                  Seconds, median(Exports), median(Directs), Direct, ExportRatio,
                  ExportRatio <= 1.1 ? "" : "  (above 1.1)");

      Converter.SetTimeSpanSetting([] { return 0; });
      // std::clock counts the processor time of the whole process over all its threads, so it can
      // exceed the wall time.
      const std::clock_t Cpu = std::clock();
      const Clock::time_point Start = Clock::now();
      if (!Converter.ExportAvi(Mpeg2, "Z:" + Root + "/export.avi")) {
        std::fprintf(stderr, "the AVI export failed\n");
        return 1;
      }
      const double AviCpu = double(std::clock() - Cpu) / CLOCKS_PER_SEC, AviWall = secondsSince(Start);
      // Earlier ffmpeg runs are already in the children's total, so it is read first and
      // subtracted. One thread and the null output leave mainly the decoding to measure.
      const double Before = childCpuSeconds();
      std::system(("ffmpeg -nostdin -v error -threads 1 -i '" + Source + "' -f null - 2>/dev/null").c_str());
      const double FfmpegCpu = childCpuSeconds() - Before;
      std::printf("AVI export: %.3f s of processor time (%.3f s wall) per second of video; "
                  "ffmpeg's plain decode (one thread) %.3f s per second\n",
                  AviCpu / Seconds, AviWall / Seconds, FfmpegCpu / Seconds);
    }
  }
  KavoDBClose(Db);
  return Result;
}
