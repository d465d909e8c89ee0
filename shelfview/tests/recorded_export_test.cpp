// The copy and export workers on a capsule recorded through the capture
// component by a recorder process: the file set holds the movie and index
// bytes, the copy matches them, and the MPEG-1 and AVI exports give files
// that ffprobe reads and ffmpeg decodes without a message.
#include "shelfview/lib/capsule_workers.h"
#include "shelfview/transcode/mpeg1_workers.h"

#include "recoder/pipeline/tests/peer_tools.h"
#include "schedmgr/app/tests/resident_machine.h"

#include "platform/kernel/testing.h"
#include "platform/mfc/mfc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace shelfview::test {
namespace {

using recoder_testing::capture;
using recoder_testing::haveTool;
using recoder_testing::probeStreams;
using recoder_testing::readFile;

// Records one capsule in a separate process, then runs the export and copy workers on it and
// compares what they leave with the tape's own bytes. The fixture sets up the resource library, a
// client window and the index object on top of the resident machine. The test then uses the
// recorded tape as the single source for the file set, the cabinet copy, the MPEG-1 export and the
// AVI export. The movie and index bytes are read first, because the later comparisons rest on
// them.
class RecordedExport : public schedmgr::test::ResidentMachine {
protected:
  void SetUp() override {
    ResidentMachine::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so it has to be asked
    // for here.
    if (HasFatalFailure())
      return;
    Resources = LoadLibrary("shelfres.dll");
    ASSERT_NE(Resources, nullptr);
    Previous = AfxGetResourceHandle();
    AfxSetResourceHandle(Resources);
    tavisk::kernel::resetMessageBoxes();
    Explorer = CreateWindowEx(0, "STATIC", "explorer view", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetProp(Explorer, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
    Api = std::make_unique<CTapeApi>();
    ASSERT_TRUE(Api->InitializeClient(Explorer));
  }
  void TearDown() override {
    // TearDown also runs after a SetUp that stopped early, hence the null checks below. The client
    // goes before the window it was initialised with.
    Api.reset();
    if (Explorer)
      DestroyWindow(Explorer);
    tavisk::kernel::resetMessageBoxes();
    if (Resources) {
      // The earlier resource handle is put back before the library is freed, or MFC would be left
      // with an unloaded module.
      AfxSetResourceHandle(Previous);
      FreeLibrary(Resources);
    }
    ResidentMachine::TearDown();
  }
  // A capsule recorded by the recorder process; 0 when it did not record.
  DWORD recorded(const char *Name) {
    const DWORD Tape = makeTape(Name);
    const std::string Program = std::string("Z:") + TAVISK_TEST_DIR + "/capgraph_recorder";
    std::string Line = "capgraph_recorder " + std::to_string(Tape) + " " + std::to_string(Station);
    STARTUPINFO Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION P{};
    if (!CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &P))
      return 0;
    CloseHandle(P.hThread);
    // The wait itself has a zero timeout, so serveUntil can keep polling it for up to 60 seconds
    // while this thread goes on serving.
    const bool Ended = serveUntil(60000, [&] { return WaitForSingleObject(P.hProcess, 0) == WAIT_OBJECT_0; });
    if (!Ended)
      TerminateProcess(P.hProcess, 9);
    // Termination is asynchronous, so a killed recorder gets up to 10 seconds to go; one that has
    // ended returns at once.
    WaitForSingleObject(P.hProcess, 10000);
    CloseHandle(P.hProcess);
    Api->RebuildIndex();
    return Ended ? Tape : 0;
  }
  std::vector<uint8_t> stream(DWORD Tape, bool Index) {
    std::vector<uint8_t> All;
    TapeInfo *Open = nullptr;
    if (KavoOpenTape(Explorer, &Open, Tape, 0) != 0)
      return All;
    for (;;) {
      std::vector<uint8_t> Block(65536);
      ULONGLONG Read = 0;
      const DWORD R = Index ? KavoReadIndexInfoData(Explorer, Block.data(), 65536, 0, &Read, Open)
                            : KavoReadMovieData(Explorer, Block.data(), 65536, 0, &Read, Open);
      // Only the bytes read are appended, and before the result is tested, so data that arrives
      // with a final nonzero result is kept. A stream of 150000 bytes could come as 65536, 65536
      // and 18928.
      All.insert(All.end(), Block.begin(), Block.begin() + std::ptrdiff_t(Read));
      if (R != 0 || Read == 0)
        break;
    }
    KavoCloseTape(Explorer, Open);
    return All;
  }

  std::unique_ptr<CTapeApi> Api;
  HWND Explorer = nullptr;

private:
  HMODULE Resources = nullptr;
  HINSTANCE Previous = nullptr;
};

TEST_F(RecordedExport, ARecordedCapsuleExportsCopiesAndConvertsForPeers) {
  if (!haveTool("ffmpeg") || !haveTool("ffprobe"))
    GTEST_SKIP() << "ffmpeg and ffprobe are needed";
  const DWORD Tape = recorded("captured");
  ASSERT_NE(Tape, 0u);
  ASSERT_GT(Api->GetTapeSize(Tape), 100000u);
  const std::vector<uint8_t> Movie = stream(Tape, false), Index = stream(Tape, true);

  CMpeg1Workers::Parts P;
  P.CheckTimeSpan = [] { return 0; };
  CMpeg1Workers Workers(*Api, WorkerDb::real(), {}, P);
  Workers.SetTimeSpanSetting([] { return 0; });
  // A host path: the workers get it with the Z: drive in front, while the checks open the same
  // files without it.
  const std::string Out = rootHostPath() + "/out";
  std::filesystem::create_directories(Out);

  ASSERT_TRUE(Workers.ExportFileSet(Tape, "Z:" + Out + "/set.mpg"));
  EXPECT_EQ(readFile(Out + "/set.mpg"), Movie);
  EXPECT_EQ(readFile(Out + "/set.ssx"), Index);
  EXPECT_EQ(std::filesystem::file_size(Out + "/set.scx"), 324u);

  DWORD Other = 0;
  ASSERT_EQ(KavoCreateTapelib(Explorer, &Other, "Copies"), 0u);
  Api->RebuildIndex();
  ASSERT_EQ(Workers.CopyToCabinet(Tape, Other, "copied", false), 1);
  DWORD Copy = 0;
  // CopyToCabinet returns a result, not the new tape's number, so the copy is looked up by name in
  // its cabinet.
  ASSERT_EQ(KavoQueryTapeName(Explorer, &Copy, "copied", Other), 0u);
  EXPECT_EQ(stream(Copy, false), Movie);
  EXPECT_EQ(stream(Copy, true).size(), Index.size());

  ASSERT_TRUE(Workers.ExportMpeg1FileSet(Tape, "Z:" + Out + "/one.mpg"));
  const auto One = probeStreams(Out + "/one.mpg");
  EXPECT_EQ(One.at("video.codec_name"), "mpeg1video");
  EXPECT_EQ(One.at("video.width"), "352");
  std::string Errors;
  // The null output decodes everything and writes nothing. Standard error is folded into the
  // captured text, so an empty string means no decoding error.
  EXPECT_TRUE(capture("ffmpeg -nostdin -v error -i '" + Out + "/one.mpg' -f null - 2>&1", Errors));
  EXPECT_EQ(Errors, "");

  ASSERT_TRUE(Workers.ExportAvi(Tape, "Z:" + Out + "/rec.avi"));
  // The AVI export puts a number before the extension: rec.avi becomes rec000.avi.
  const auto Avi = probeStreams(Out + "/rec000.avi");
  EXPECT_EQ(Avi.at("video.codec_name"), "rawvideo");
  EXPECT_TRUE(capture("ffmpeg -nostdin -v error -i '" + Out + "/rec000.avi' -f null - 2>&1", Errors));
  EXPECT_EQ(Errors, "");
  const auto Shown = tavisk::kernel::takeShownMessageBoxes();
  EXPECT_TRUE(Shown.empty()) << Shown.front().Text;
}

} // namespace
} // namespace shelfview::test
