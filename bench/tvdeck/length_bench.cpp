// The viewer's length of a capsule against ffprobe reading the same file's
// first and last video stamps:
//   tvdeck_length_bench [LARGEST_MB]
//   tvdeck_length_bench --pairs N
// ffmpeg writes 20 s of a 720x480 MPEG-2 program of about 8 Mbit/s with
// Layer II sound in 2,048-byte packs, and loops it (stamps running on) into
// capsules of 128 MB, 512 MB and LARGEST_MB (default 2048). For each
// capsule, eleven times in turn: GetPTSLength (the blocks each call reads
// are counted), and ffprobe asking for the video stream's start time and
// duration, which it takes from the stamps at the file's start and end.
// Prints the medians, the ratio ffprobe / GetPTSLength on the medians and on
// the fastest runs (target: at least 100 on the largest capsule), and
// whether the cost stays flat in the capsule's size (at most 700 blocks a
// call). Both sides run on a machine other work shares: the fastest runs
// show each side's own cost best.
// With --pairs, only N read opens and closes of a small capsule, timed, and
// nothing else after the set-up: run it under `strace -c -f` with N and
// with 0 to count the system calls of one pair.
#include "bench_database.h"

#include "tvdeck/queries/tape_queries.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Runs = 11;

[[noreturn]] void fail(const std::string &What) {
  std::fprintf(stderr, "%s\n", What.c_str());
  std::exit(1);
}

class BenchHost : public tvdeck::ITapeQueryHost {
public:
  explicit BenchHost(HWND Window) : Window(Window) {}
  HWND queryMainWindow() override { return Window; }
  void queryTrace(const std::string &) override {}
  bool queryIsRecordingTape() override { return false; }
  int queryDefaultTapeQuality() override { return 1; }

private:
  HWND Window;
};

double median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

double best(const std::vector<double> &Values) { return *std::min_element(Values.begin(), Values.end()); }

// A capsule of at least Bytes: the clip looped by ffmpeg, its bytes written
// through the database as a recorder would. Its ID; the movie file's host
// path in Path.
DWORD makeCapsule(HWND Window, const std::string &Clip, uint64_t ClipBytes, uint64_t Bytes, std::string &Path) {
  const uint64_t Loops = (Bytes + ClipBytes - 1) / ClipBytes;
  const std::string Name = "length " + std::to_string(Bytes >> 20) + " MB";
  DWORD TapeID = 0;
  TapeInfo *Writer = nullptr;
  if (KavoCreateTape(Window, &TapeID, Name.c_str(), 1, "bench", 0, 1) != 0 ||
      KavoOpenTape(Window, &Writer, TapeID, 1) != 0)
    fail("cannot create the capsule");
  const std::string Command = "ffmpeg -nostdin -v error -stream_loop " + std::to_string(Loops - 1) + " -i '" + Clip +
                              "' -c copy -f vob -packetsize 2048 pipe:1";
  FILE *Pipe = popen(Command.c_str(), "r");
  if (!Pipe)
    fail("cannot start ffmpeg");
  std::vector<uint8_t> Buffer(8 << 20);
  size_t Got = 0;
  while ((Got = std::fread(Buffer.data(), 1, Buffer.size(), Pipe)) > 0) {
    ULONGLONG Written = 0;
    if (KavoWriteMovieData(Window, Buffer.data(), DWORD(Got), 0, &Written, Writer) != 0 || Written != Got)
      fail("cannot write the capsule");
  }
  if (pclose(Pipe) != 0)
    fail("ffmpeg failed: " + Command);
  if (KavoCloseTape(Window, Writer) != 0)
    fail("cannot close the capsule");
  char *Suite = nullptr;
  if (KavoGetMovieFilePath(Window, TapeID, &Suite) != 0)
    fail("no movie file");
  Path = tavisk::kernel::hostPathFromSuitePath(Suite).value_or("");
  KavoFreeMovieFilePath(Window, Suite);
  return TapeID;
}

std::string capture(const std::string &Command) {
  std::string Out;
  FILE *P = popen(Command.c_str(), "r");
  if (!P)
    fail("cannot start " + Command);
  char Line[256];
  while (std::fgets(Line, sizeof Line, P))
    Out += Line;
  if (pclose(P) != 0)
    fail("failed: " + Command);
  return Out;
}

struct Measure {
  uint64_t Bytes = 0;
  double Ours = 0, Probe = 0;         // median seconds
  double OursBest = 0, ProbeBest = 0; // the fastest run's
  uint64_t MostBlocks = 0;
  DWORD Length = 0;
  std::string Probed;
};

Measure measure(HWND Window, DWORD TapeID, const std::string &Path) {
  Measure M;
  BenchHost Host(Window);
  std::vector<double> Ours, Probe;
  const std::string Command = "ffprobe -v error -select_streams v:0 -show_entries stream=start_time,duration "
                              "-of default=nw=1:nk=1 '" + Path + "'";
  // Taking turns spreads the machine's other work over both sides.
  for (int Run = 0; Run < Runs; ++Run) {
    tvdeck::CTapeQueries Queries(Host);
    Clock::time_point Start = Clock::now();
    if (!Queries.GetPTSLength(TapeID, Window, &M.Length))
      fail("no length");
    Ours.push_back(std::chrono::duration<double>(Clock::now() - Start).count());
    M.MostBlocks = std::max(M.MostBlocks, Queries.blocksRead());
    Start = Clock::now();
    M.Probed = capture(Command);
    Probe.push_back(std::chrono::duration<double>(Clock::now() - Start).count());
  }
  for (char &C : M.Probed)
    if (C == '\n')
      C = ' ';
  M.Ours = median(Ours);
  M.Probe = median(Probe);
  M.OursBest = best(Ours);
  M.ProbeBest = best(Probe);
  return M;
}

// N read opens and closes of one tape; the mean time of a pair.
int openClosePairs(HWND Window, int Pairs) {
  DWORD TapeID = 0;
  TapeInfo *Writer = nullptr;
  if (KavoCreateTape(Window, &TapeID, "pairs", 1, "bench", 0, 1) != 0 || KavoOpenTape(Window, &Writer, TapeID, 1) != 0)
    fail("cannot create the tape");
  std::vector<uint8_t> Bytes(1 << 20, 0);
  ULONGLONG Written = 0;
  if (KavoWriteMovieData(Window, Bytes.data(), DWORD(Bytes.size()), 0, &Written, Writer) != 0 ||
      KavoCloseTape(Window, Writer) != 0)
    fail("cannot write the tape");
  // Looks that mark the pairs in a system call trace.
  (void)std::filesystem::exists("/tvdeck-pairs-begin");
  const Clock::time_point Start = Clock::now();
  for (int N = 0; N < Pairs; ++N) {
    TapeInfo *Reader = nullptr;
    if (KavoOpenTape(Window, &Reader, TapeID, 0) != 0 || KavoCloseTape(Window, Reader) != 0)
      fail("cannot open the tape");
  }
  (void)std::filesystem::exists("/tvdeck-pairs-end");
  if (Pairs > 0)
    std::printf("KavoOpenTape + KavoCloseTape: %.1f us a pair (%d pairs)\n",
                std::chrono::duration<double>(Clock::now() - Start).count() * 1e6 / Pairs, Pairs);
  KavoDeleteTape(Window, TapeID, 1);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  const bool PairsOnly = argc > 2 && std::string(argv[1]) == "--pairs";
  const uint64_t LargestMb = argc > 1 && !PairsOnly ? std::max(512, std::atoi(argv[1])) : 2048;
  const vaultdb_bench::BenchDatabase Db =
      vaultdb_bench::openBenchDatabase(std::filesystem::temp_directory_path(), "tvdeck-length", "LengthBench");
  if (!Db.Window)
    return 1;
  if (PairsOnly) {
    const int Result = openClosePairs(Db.Window, std::atoi(argv[2]));
    KavoDBClose(Db.Window);
    std::filesystem::remove_all(Db.Root);
    return Result;
  }
  const std::string Clip = Db.Root + "/clip.mpg";
  const std::string Make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 "
                           "-f lavfi -i sine=frequency=1000:sample_rate=48000 -t 20 -vf noise=alls=12:allf=t "
                           "-c:v mpeg2video -b:v 8M -maxrate 8M -bufsize 1835k -g 15 -c:a mp2 -b:a 192k "
                           "-f vob -packetsize 2048 '" + Clip + "'";
  if (std::system(Make.c_str()) != 0)
    fail("ffmpeg failed: " + Make);
  const uint64_t ClipBytes = std::filesystem::file_size(Clip);

  std::vector<Measure> Measures;
  for (uint64_t Mb : {uint64_t(128), uint64_t(512), LargestMb}) {
    std::string Path;
    const DWORD TapeID = makeCapsule(Db.Window, Clip, ClipBytes, Mb << 20, Path);
    Measure M = measure(Db.Window, TapeID, Path);
    M.Bytes = std::filesystem::file_size(Path);
    Measures.push_back(M);
    // Each capsule goes once measured, so the disk holds one at a time.
    KavoDeleteTape(Db.Window, TapeID, 1);
  }

  std::printf("GetPTSLength against ffprobe's video start time and duration, 720x480 MPEG-2 at 8 Mbit/s\n");
  std::printf("  (medians of %d runs; the files were just written, so both read from the page cache)\n", Runs);
  for (const Measure &M : Measures)
    std::printf("  %6.0f MB: GetPTSLength %8.3f ms (%llu blocks at most, length %lu ms)  ffprobe %8.3f ms (%s)  "
                "ratio %.0f\n",
                double(M.Bytes) / 1e6, M.Ours * 1e3, (unsigned long long)M.MostBlocks, (unsigned long)M.Length,
                M.Probe * 1e3, M.Probed.c_str(), M.Probe / M.Ours);
  const Measure &Largest = Measures.back();
  std::printf("  largest: ffprobe / GetPTSLength %.0f on the medians, %.0f on the fastest runs (%.3f / %.3f ms) "
              "(target >= 100)\n",
              Largest.Probe / Largest.Ours, Largest.ProbeBest / Largest.OursBest, Largest.ProbeBest * 1e3,
              Largest.OursBest * 1e3);
  std::printf("  largest / smallest GetPTSLength: %.2f for %.0fx the bytes (flat: about 1); most blocks a call %llu "
              "(limit 700)\n",
              Largest.Ours / Measures.front().Ours, double(Largest.Bytes) / double(Measures.front().Bytes),
              (unsigned long long)std::max({Measures[0].MostBlocks, Measures[1].MostBlocks, Largest.MostBlocks}));

  KavoDBClose(Db.Window);
  std::filesystem::remove_all(Db.Root);
  return 0;
}
