// Index pictures and the thumbnail decoder, each against the plainest way
// to the same result, in one run:
//  - the explorer's thumbnails of 1,000 capsules (GetIndexThumbnail) against
//    a plain loop that opens each capsule, reads its header and the same
//    index record through the database calls and widens the same nibbles;
//    the target is a rate of at least 0.8 of the plain loop's;
//  - DecodePicture of the first intra picture of a 1 MiB block of a
//    6 Mbit/s MPEG-2 program stream (ffmpeg makes it) against the suite's
//    decoder decoding the same picture from the same elementary stream bytes
//    directly; the target is at most 1.2 times its time.
// Each figure is the best of a few runs.
//   shelfview_thumbnail_bench [RUNS]     (default 5)
#include "bench/common/bench_machine.h"
#include "recoder/decoder/mpeg3dec.h"
#include "shelfview/lib/tape_api.h"
#include "shelfview/thumbdec/mpeg_thumbnail.h"
#include "tools/setup/setup.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "platform/user/user.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kCapsules = 1000;
constexpr uint32_t kRecords = 4;

std::vector<uint8_t> indexData(uint32_t Seed) {
  std::vector<uint8_t> B(328 + kRecords * 7220, 0);
  std::memcpy(B.data(), "SSix", 4);
  B[4] = 0x48;
  B[5] = 1;
  B[16] = kRecords;
  for (size_t I = 328; I < B.size(); ++I)
    B[I] = uint8_t(Seed + I * 31);
  return B;
}

std::vector<DWORD> makeCapsules(HWND Db) {
  std::vector<DWORD> Tapes;
  const std::vector<uint8_t> Movie(4096, 0x47);
  for (int I = 0; I < kCapsules; ++I) {
    tavisk::bench::pumpMessages();
    DWORD Tape = 0;
    if (KavoCreateTape(Db, &Tape, ("Capsule " + std::to_string(I)).c_str(), 1, "bench", 0, 1) != 0)
      break;
    TapeInfo *Open = nullptr;
    if (KavoOpenTape(Db, &Open, Tape, 1) != 0)
      break;
    const std::vector<uint8_t> Index = indexData(uint32_t(I));
    ULONGLONG Written = 0;
    KavoWriteMovieData(Db, Movie.data(), DWORD(Movie.size()), 0, &Written, Open);
    KavoWriteIndexInfoData(Db, Index.data(), DWORD(Index.size()), 0, &Written, Open);
    KavoCloseTape(Db, Open);
    Tapes.push_back(Tape);
  }
  tavisk::bench::pumpMessages();
  return Tapes;
}

// The plain loop: the same database calls and the same widening, nothing else.
uint64_t plainThumbnails(HWND Db, const std::vector<DWORD> &Tapes, uint32_t Record) {
  uint64_t Sum = 0;
  std::vector<uint8_t> Header(328), Bytes(7220), Out(14400);
  for (const DWORD Tape : Tapes) {
    TapeInfo *Open = nullptr;
    if (KavoOpenTape(Db, &Open, Tape, 0) != 0)
      continue;
    ULONGLONG Got = 0;
    KavoReadIndexInfoData(Db, Header.data(), 328, 0, &Got, Open);
    KavoSeekTapeIndexInfo(Db, DWORD(328 + Record * 7220), 0, 0, Open);
    KavoReadIndexInfoData(Db, Bytes.data(), 7220, 0, &Got, Open);
    for (size_t I = 0; I < 7200; ++I) {
      Out[2 * I] = uint8_t((Bytes[20 + I] >> 4) * 17);
      Out[2 * I + 1] = uint8_t((Bytes[20 + I] & 15) * 17);
    }
    KavoCloseTape(Db, Open);
    Sum += Out[Record];
  }
  return Sum;
}

uint64_t explorerThumbnails(shelfview::CTapeApi &Api, const std::vector<DWORD> &Tapes, uint32_t Record) {
  uint64_t Sum = 0;
  std::vector<uint8_t> Out(14400);
  for (const DWORD Tape : Tapes) {
    Api.GetIndexThumbnail(Tape, int(Record), Out.data(), false);
    Sum += Out[Record];
  }
  return Sum;
}

// The video payload of an MPEG-2 program stream from its first sequence
// header on, packet by packet, up to Limit bytes.
std::vector<uint8_t> videoPayload(const std::vector<uint8_t> &Block, size_t Limit) {
  std::vector<uint8_t> Es;
  bool Started = false;
  for (size_t At = 0; At + 9 <= Block.size() && Es.size() < Limit;) {
    const uint8_t *P = Block.data() + At;
    if (P[0] || P[1] || P[2] != 1 || P[3] < 0xBC) {
      ++At;
      continue;
    }
    const size_t Next = At + 6 + ((size_t(P[4]) << 8) | P[5]);
    if (Next > Block.size())
      break;
    if (P[3] >= 0xE0 && P[3] <= 0xEF) {
      size_t From = At + 9 + P[8];
      if (!Started) {
        for (size_t S = From; S + 4 <= Next; ++S)
          if (!Block[S] && !Block[S + 1] && Block[S + 2] == 1 && Block[S + 3] == 0xB3) {
            Started = true;
            From = S;
            break;
          }
      }
      if (Started)
        Es.insert(Es.end(), Block.begin() + ptrdiff_t(From), Block.begin() + ptrdiff_t(Next));
    }
    At = Next;
  }
  Es.resize(std::min(Es.size(), Limit));
  return Es;
}

// The suite's decoder on its own: the first shown picture of Es as 24-bit
// colour, intra pictures only.
int directDecode(const std::vector<uint8_t> &Es, std::vector<uint8_t> &Picture) {
  const uint8_t *Cur = Es.data(), *End = Es.data() + Es.size();
  int32_t Bit = 0;
  DecoderInstance *D = nullptr;
  Mpeg3DecInit(&D, &Cur, &End, &Bit);
  DecodeFrameDesc Desc{};
  Desc.outputFormat = DOC_RGB24;
  Desc.decodeMask = 1;
  Desc.outputBuffer = Picture.data();
  Desc.outputPitch = 720 * 3;
  Desc.progscan = 1;
  int Steps = 0;
  while (Mpeg3DecAFrame(D, &Desc) == 0 && Desc.skipped && Steps < 64)
    ++Steps;
  Mpeg3DecExit(D);
  return Desc.skipped ? -1 : Steps;
}

} // namespace

int main(int argc, char **argv) {
  const int Runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // The modules of this build unless a library path is set.
  tavisk::bench::BenchMachine Machine("shelfview-thumb-bench", {},
                                      std::getenv("TAVISK_LIBRARY_PATH") ? nullptr : TAVISK_BIN_DIR);
  if (!Machine.ok()) {
    std::fprintf(stderr, "machine set-up failed: %s\n", Machine.error().c_str());
    return 1;
  }
  const std::string &Root = Machine.path();
  TaviskAttachLinkedLibraries();
  HWND Db = tavisk::bench::databaseClientWindow("bench plain");
  if (const DWORD Code = KavoDBInitialize(Db, KAVO_CLIENT_VIEWER)) {
    std::fprintf(stderr, "database client: %u\n", unsigned(Code));
    return 1;
  }
  int Result = 0;
  {
    const std::vector<DWORD> Tapes = makeCapsules(Db);
    shelfview::CTapeApi Api;
    if (Tapes.size() != size_t(kCapsules) || !Api.InitializeClient(tavisk::bench::databaseClientWindow("bench explorer"))) {
      std::fprintf(stderr, "made %zu capsules; the explorer's client did not open\n", Tapes.size());
      return 1;
    }
    Api.RebuildIndex();
    // The two take turns, so that a busy moment of the machine falls on both.
    uint64_t PlainSum = 0, ExplorerSum = 0;
    double Plain = 1e30, Explorer = 1e30;
    for (int Run = 0; Run < Runs; ++Run) {
      Plain = std::min(Plain, tavisk::bench::bestSeconds(1, [&] { PlainSum = plainThumbnails(Db, Tapes, 2); }));
      Explorer = std::min(Explorer, tavisk::bench::bestSeconds(1, [&] { ExplorerSum = explorerThumbnails(Api, Tapes, 2); }));
    }
    const double Rate = Plain / Explorer;
    std::printf("thumbnails of %d capsules: explorer %.4f s, plain loop %.4f s, rate %.3f of the plain loop's%s\n",
                kCapsules, Explorer, Plain, Rate, Rate >= 0.8 ? "" : "  (below 0.8)");
    if (PlainSum != ExplorerSum) {
      std::fprintf(stderr, "the pictures differ\n");
      Result = 1;
    }
    Api.CloseClient();
  }
  KavoDBClose(Db);

  const std::string Stream = Root + "/dvd.mpg";
  const std::string Make = "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -t 3 "
                           "-c:v mpeg2video -b:v 6M -minrate 6M -maxrate 6M -bufsize 1835k -g 15 -bf 2 "
                           "-pix_fmt yuv420p -f vob '" + Stream + "'";
  if (std::system(Make.c_str()) == 0) {
    std::ifstream In(Stream, std::ios::binary);
    std::vector<uint8_t> Block((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    Block.resize(std::min<size_t>(Block.size(), 1 << 20));
    shelfview::CMpegThumbnail Thumbnail;
    // The same bytes the thumbnail feeds, decoded directly.
    const std::vector<uint8_t> Es = videoPayload(Block, shelfview::CMpegThumbnail::kStreamBytes - 16);
    std::vector<uint8_t> Picture(720 * 480 * 3);
    // A picture takes about a millisecond: many turns, taken in turn, the
    // best of each.
    int Stopped = 0, Steps = 0;
    double Ours = 1e30, Direct = 1e30;
    for (int Run = 0; Run < Runs * 20; ++Run) {
      Ours = std::min(Ours, tavisk::bench::bestSeconds(1, [&] { Stopped = Thumbnail.DecodePicture(Block.data(), int(Block.size())); }));
      Direct = std::min(Direct, tavisk::bench::bestSeconds(1, [&] { Steps = directDecode(Es, Picture); }));
    }
    const double Ratio = Ours / Direct;
    const bool Same = std::memcmp(Picture.data(), Thumbnail.outputBuffer(), Picture.size()) == 0;
    std::printf("first intra picture: DecodePicture %.6f s (stopped at byte %d), decoder directly %.6f s "
                "(%d pictures passed over), ratio %.3f%s; pictures %s\n",
                Ours, Stopped, Direct, Steps, Ratio, Ratio <= 1.2 ? "" : "  (above 1.2)", Same ? "equal" : "differ");
    if (!Same)
      Result = 1;
  } else {
    std::printf("ffmpeg is needed for the decoder comparison\n");
  }
  return Result;
}
