// Whole capsules played through a graph with no clock: the capsule source
// over the recordings database, the splitter and the decoders the graph
// picks, progscan, and renderers that keep every sample. The capsules are
// program streams ffmpeg wrote, stored with KavoWriteMovieData.
#include "filters/capsource/capsource_filter.h"
#include "codec/psmux/tests/encoder_harness.h"
#include "filters/progscan/progscan_filter.h"
#include "graph_fixture.h"
#include "keeping_renderer.h"

#include "platform/dshow/mpeg_guids.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "platform/user/user.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace capsource::test {
namespace {

using tavisk::dshow::mpegsplit::test::Kept;
using tavisk::dshow::mpegsplit::test::KeepingRenderer;
using tavisk::dshow::test::asFilter;
using tavisk::dshow::test::GraphTest;
using tavisk::dshow::test::pinOf;
using Bytes = std::vector<uint8_t>;

constexpr int kPictures = 50;                 // 2 s at 25 pictures a second
constexpr REFERENCE_TIME kPicture = 400000;   // 40 ms
constexpr int kGop = 12;
constexpr double kAudioSeconds = 2.0;
constexpr double kAudioFrameSeconds = 1152.0 / 48000;

bool haveFfmpeg() { return std::system("ffmpeg -nostdin -version > /dev/null 2>&1") == 0; }

bool setSuiteValue(const char *Name, const std::string &Value) {
  HKEY Key = nullptr;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0, KEY_ALL_ACCESS,
                     nullptr, &Key, nullptr) != ERROR_SUCCESS)
    return false;
  const LONG Result = RegSetValueEx(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Value.c_str()),
                                    DWORD(Value.size() + 1));
  RegCloseKey(Key);
  return Result == ERROR_SUCCESS;
}

struct Program {
  const char *What;
  const char *Codec, *Format;
};
const Program kPrograms[] = {{"MPEG-2", "mpeg2video", "vob"}, {"MPEG-1", "mpeg1video", "mpeg"}};

class CapsulePlayback : public GraphTest {
protected:
  void SetUp() override {
    GraphTest::SetUp();
    if (!haveFfmpeg())
      GTEST_SKIP() << "ffmpeg not installed";
    for (const char *Module : {"mpegsplit.so", "mpegvdec.so", "mpegadec.so"})
      ASSERT_EQ(registerModule(std::string(TAVISK_BIN_DIR) + "/" + Module), S_OK) << Module;
    ASSERT_TRUE(setSuiteValue("VAULTDBPath", "C:\\DB"));
    ASSERT_TRUE(setSuiteValue("RESOURCEPATH", tavisk::kernel::suitePathFromHostPath(CAPSOURCE_TEST_TEXTS)));
    ASSERT_TRUE(setSuiteValue("INSTALLEDPATH", tavisk::kernel::suitePathFromHostPath(TAVISK_BIN_DIR)));
    WNDCLASS Class{};
    Class.lpfnWndProc = DefWindowProc;
    Class.lpszClassName = "CapsulePlaybackClient";
    RegisterClass(&Class);
    Window = CreateWindowEx(0, Class.lpszClassName, "playback test", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                            nullptr);
    ASSERT_NE(Window, nullptr);
    SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
    ASSERT_EQ(KavoDBInitialize(Window, KAVO_CLIENT_VIEWER), 0u);
    Open = true;
  }
  void TearDown() override {
    if (Control)
      Control->Stop();
    if (Open)
      KavoDBClose(Window);
    Open = false;
    if (Window)
      DestroyWindow(Window);
    Window = nullptr;
    GraphTest::TearDown();
  }

  // The program ffmpeg writes for P: 2 s of a test picture and a tone.
  static Bytes ffmpegProgram(const Program &P, int Seconds = 2) {
    const std::string Host = *tavisk::kernel::hostPathFromSuitePath("C:\\peer.mpg");
    const std::string Command = std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=352x288:rate=25 ") +
                                "-f lavfi -i sine=frequency=1000:sample_rate=48000 -t " + std::to_string(Seconds) +
                                " -c:v " + P.Codec +
                                " -g 12 -bf 2 -b:v 2M -c:a mp2 -b:a 192k -f " + P.Format + " '" + Host + "'";
    EXPECT_EQ(std::system(Command.c_str()), 0) << Command;
    std::ifstream In(Host, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(In), {});
  }

  DWORD storeCapsule(const Bytes &Data) {
    DWORD TapeID = 0;
    EXPECT_EQ(KavoCreateTape(Window, &TapeID, "capsule", 1, "tests", 0, 1), 0u);
    TapeInfo *Writer = nullptr;
    EXPECT_EQ(KavoOpenTape(Window, &Writer, TapeID, 1), 0u);
    if (!Writer)
      return 0;
    ULONGLONG Written = 0;
    EXPECT_EQ(KavoWriteMovieData(Window, Data.data(), DWORD(Data.size()), 0, &Written, Writer), 0u);
    EXPECT_EQ(Written, Data.size());
    EXPECT_EQ(KavoCloseTape(Window, Writer), 0u);
    return TapeID;
  }

  // The capsule source on TapeID, progscan and the two keeping renderers in
  // the graph, the source's pin rendered through them.
  void buildGraph(DWORD TapeID) {
    HRESULT Result = S_OK;
    Source = new CapsourceFilter(nullptr, makeDatabaseTapeAccess(), &Result);
    ASSERT_EQ(Result, S_OK);
    IBaseFilter *SourceFilter = add(asFilter(Source), "Capsule Source");
    ASSERT_EQ(Source->put_KavoParam(DWORD(reinterpret_cast<uintptr_t>(Window)), TapeID, 2), S_OK);
    ASSERT_EQ(Source->Load("capsule", nullptr), S_OK);
    // progscan ahead of the renderers, so the decoder's pictures go through it.
    IBaseFilter *Progscan = add(asFilter(progscan::CProgscan::CreateInstance(nullptr, &Result)), "Corvane progscan");
    Video = new KeepingRenderer(MEDIATYPE_Video, {MEDIASUBTYPE_YUY2});
    add(asFilter(Video), "Video Out");
    Audio = new KeepingRenderer(MEDIATYPE_Audio, {MEDIASUBTYPE_PCM});
    add(asFilter(Audio), "Audio Out");
    IPin *Out = pinOf(SourceFilter, PINDIR_OUTPUT);
    ASSERT_EQ(Graph->Render(Out), S_OK);
    Out->Release();
    IPin *ProgscanIn = pinOf(Progscan, PINDIR_INPUT), *Upstream = nullptr;
    EXPECT_EQ(ProgscanIn->ConnectedTo(&Upstream), S_OK) << "pictures bypass progscan";
    if (Upstream)
      Upstream->Release();
    ProgscanIn->Release();
    ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
    drainEvents();
  }

  LONG runToEnd() {
    EXPECT_EQ(Control->Run(), S_OK);
    LONG Code = 0;
    EXPECT_EQ(Events->WaitForCompletion(30000, &Code), S_OK);
    return Code;
  }

  double audioSeconds() {
    size_t Total = 0;
    for (const Kept &K : Audio->samples())
      Total += K.Bytes.size();
    const auto *Format = reinterpret_cast<const WAVEFORMATEX *>(Audio->type().Format());
    return Format && Format->nAvgBytesPerSec ? double(Total) / Format->nAvgBytesPerSec : 0;
  }

  HWND Window = nullptr;
  bool Open = false;
  CapsourceFilter *Source = nullptr;
  KeepingRenderer *Video = nullptr;
  KeepingRenderer *Audio = nullptr;
};

// One program a case: the database keeps one machine root a process.
class FinishedCapsule : public CapsulePlayback, public ::testing::WithParamInterface<Program> {};

TEST_P(FinishedCapsule, PlaysEveryPictureInOrder) {
  {
    const Program &P = GetParam();
    const DWORD TapeID = storeCapsule(ffmpegProgram(P));
    ASSERT_NE(TapeID, 0u);
    buildGraph(TapeID);
    EXPECT_EQ(runToEnd(), EC_COMPLETE);
    const std::vector<Kept> Pictures = Video->samples();
    ASSERT_EQ(Pictures.size(), size_t(kPictures));
    for (size_t N = 0; N < Pictures.size(); ++N) {
      EXPECT_NEAR(double(Pictures[N].Start), double(N * kPicture), double(MILLISECONDS)) << N;
      EXPECT_EQ(Pictures[N].Bytes.size(), size_t(352 * 288 * 2)) << N;
    }
    EXPECT_NE(Pictures.front().Bytes, Pictures.back().Bytes);
    EXPECT_NEAR(audioSeconds(), kAudioSeconds, kAudioFrameSeconds);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, FinishedCapsule, ::testing::ValuesIn(kPrograms),
                         [](const auto &Info) { return std::string(Info.param.Format); });

TEST_F(CapsulePlayback, SeekDecodesFromTheGopAndShowsFromTheTarget) {
  const DWORD TapeID = storeCapsule(ffmpegProgram(kPrograms[0]));
  ASSERT_NE(TapeID, 0u);
  buildGraph(TapeID);
  std::vector<Kept> Whole;
  for (REFERENCE_TIME Target : {REFERENCE_TIME(0), 10 * kPicture, 13 * kPicture}) {
    SCOPED_TRACE(Target);
    // Paused, the seek flushes what the renderers kept from the last play.
    ASSERT_TRUE(SUCCEEDED(Control->Pause()));
    OAFilterState State = 0;
    ASSERT_EQ(Control->GetState(30000, &State), S_OK);
    LONGLONG Position = Target;
    ASSERT_EQ(Seeking->SetPositions(&Position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    ASSERT_EQ(runToEnd(), EC_COMPLETE);
    const std::vector<Kept> Pictures = Video->samples();
    ASSERT_FALSE(Pictures.empty());
    // Stamps count from the seek's position. The splitter starts at the GOP
    // at or before the target, so the first picture is at most a GOP ahead
    // of it (a negative stamp), and every later picture follows in order.
    const REFERENCE_TIME First = Pictures.front().Start;
    EXPECT_LE(First, MILLISECONDS);
    EXPECT_GE(First, -kGop * kPicture - MILLISECONDS);
    const size_t Skipped = size_t((First + Target + MILLISECONDS) / kPicture);
    ASSERT_EQ(Pictures.size(), size_t(kPictures) - Skipped);
    for (size_t N = 0; N < Pictures.size(); ++N) {
      EXPECT_NEAR(double(Pictures[N].Start), double(First + REFERENCE_TIME(N) * kPicture), double(MILLISECONDS)) << N;
      // From the target on, a picture decoded without its references would
      // differ from the one the whole play showed.
      if (Target > 0 && Pictures[N].Start >= 0) {
        EXPECT_TRUE(Pictures[N].Bytes == Whole[N + Skipped].Bytes) << N;
      }
    }
    if (Target == 0)
      Whole = Pictures;
    EXPECT_NEAR(double(Pictures.back().Start + Target), double((kPictures - 1) * kPicture), double(MILLISECONDS));
  }
}

TEST_F(CapsulePlayback, CapsuleCutInsideAPackPlaysToTheCut) {
  Bytes Program = ffmpegProgram(kPrograms[0]);
  Program.resize(Program.size() / 2 / 2048 * 2048 + 777);
  const DWORD TapeID = storeCapsule(Program);
  ASSERT_NE(TapeID, 0u);
  buildGraph(TapeID);
  EXPECT_EQ(runToEnd(), EC_COMPLETE);
  const std::vector<Kept> Pictures = Video->samples();
  EXPECT_GT(Pictures.size(), size_t(kPictures / 4));
  EXPECT_LT(Pictures.size(), size_t(kPictures));
  for (size_t N = 0; N < Pictures.size(); ++N)
    EXPECT_NEAR(double(Pictures[N].Start), double(N * kPicture), double(MILLISECONDS)) << N;
}

// A capsule as the recording path makes it: psmux's MPEG-2 program of
// 352x480 pictures at 29.97 a second and 48 kHz stereo sound.
TEST_F(CapsulePlayback, APsmuxCapsulePlaysEveryPicture) {
  psmux_test::EncoderConfig C;
  psmux_test::EncoderHarness E(C);
  ASSERT_EQ(E.InitResult, 0u);
  ASSERT_EQ(E.setup(), 0u);
  ASSERT_EQ(E.systemHeader(), 0u);
  constexpr uint32_t kMade = 30;
  uint64_t SoundDone = 0;
  DWORD Status = 0;
  for (uint32_t K = 0; K < kMade; ++K) {
    const bool Last = K + 1 == kMade;
    const DWORD V = E.putPicture(K, Last);
    ASSERT_TRUE(V == 0 || ((V >> 16) & 0xFF) == 2) << K;
    const uint64_t SoundEnd = uint64_t(K + 1) * 48000 * 1001 / 30000;
    ASSERT_EQ(E.putSound(SoundDone, uint32_t(SoundEnd - SoundDone), Last), 0u) << K;
    SoundDone = SoundEnd;
    ASSERT_EQ(E.drain(Status), 0u) << K;
  }
  ASSERT_EQ(E.finish(), 0u);
  const DWORD TapeID = storeCapsule(E.Stream);
  ASSERT_NE(TapeID, 0u);
  buildGraph(TapeID);
  EXPECT_EQ(runToEnd(), EC_COMPLETE);
  const std::vector<Kept> Pictures = Video->samples();
  ASSERT_EQ(Pictures.size(), size_t(kMade));
  const double Period = 10000000.0 * 1001 / 30000;
  for (size_t N = 0; N < Pictures.size(); ++N) {
    EXPECT_NEAR(double(Pictures[N].Start - Pictures[0].Start), N * Period, double(MILLISECONDS)) << N;
    EXPECT_EQ(Pictures[N].Bytes.size(), size_t(352 * 480 * 2)) << N;
  }
  EXPECT_NEAR(audioSeconds(), kMade * 1001.0 / 30000, kAudioFrameSeconds);
}

// A VideoCD program as the transcoder keeps it: ffmpeg's "vcd" format packs
// MPEG-1 into 2324-byte sectors (the 2352-byte sector less its header and
// error codes), 44.1 kHz sound. The source presents the capsule in whole
// 2352-byte sectors; read front to back, the splitter still gets every
// stored byte in order, and the play ends where the stored bytes end.
TEST_F(CapsulePlayback, AVideoCdCapsulePlaysEveryPictureWithItsSound) {
  const std::string Host = *tavisk::kernel::hostPathFromSuitePath("C:\\peer.mpg");
  const std::string Command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=352x288:rate=25 "
                              "-f lavfi -i sine=frequency=1000:sample_rate=44100 -t 2 -target pal-vcd -g 12 '" +
                              Host + "'";
  ASSERT_EQ(std::system(Command.c_str()), 0) << Command;
  std::ifstream In(Host, std::ios::binary);
  const Bytes Program(std::istreambuf_iterator<char>(In), {});
  ASSERT_EQ(Program.size() % 2324, 0u) << "not a sector-packed program";
  const DWORD TapeID = storeCapsule(Program);
  ASSERT_NE(TapeID, 0u);
  buildGraph(TapeID);
  DWORD Mpeg1 = 0;
  EXPECT_EQ(Source->get_MpegType(&Mpeg1), S_OK);
  EXPECT_EQ(Mpeg1, 1u);
  IAsyncReader *Reader = nullptr;
  ASSERT_EQ(Source->GetPin(0)->QueryInterface(IID_IAsyncReader, reinterpret_cast<void **>(&Reader)), S_OK);
  LONGLONG Total = 0, Available = 0;
  EXPECT_EQ(Reader->Length(&Total, &Available), S_OK);
  Reader->Release();
  EXPECT_EQ(Total, LONGLONG(Program.size() / 2324 * 2352));

  EXPECT_EQ(runToEnd(), EC_COMPLETE);
  const std::vector<Kept> Pictures = Video->samples();
  ASSERT_EQ(Pictures.size(), size_t(kPictures));
  for (size_t N = 0; N < Pictures.size(); ++N) {
    EXPECT_NEAR(double(Pictures[N].Start - Pictures[0].Start), double(N * kPicture), double(MILLISECONDS)) << N;
    EXPECT_EQ(Pictures[N].Bytes.size(), size_t(352 * 288 * 2)) << N;
  }
  EXPECT_NE(Pictures.front().Bytes, Pictures.back().Bytes);
  const auto *Format = reinterpret_cast<const WAVEFORMATEX *>(Audio->type().Format());
  ASSERT_NE(Format, nullptr);
  EXPECT_EQ(Format->nSamplesPerSec, 44100u);
  EXPECT_NEAR(audioSeconds(), kAudioSeconds, 1152.0 / 44100);
}

// A capsule played while another process records it at its own rate.
class CapsuleChasing : public CapsulePlayback {
protected:
  static constexpr int kSeconds = 4;

  void TearDown() override {
    if (Writer.hProcess) {
      DWORD Code = 0;
      if (GetExitCodeProcess(Writer.hProcess, &Code) && Code == STILL_ACTIVE) {
        TerminateProcess(Writer.hProcess, 1);
        WaitForSingleObject(Writer.hProcess, 10000);
      }
      CloseHandle(Writer.hThread);
      CloseHandle(Writer.hProcess);
    }
    CapsulePlayback::TearDown();
  }

  // Makes a tape and starts the writer on it with a kSeconds program; comes
  // back once the writer's record vouches for the program's first bytes, so
  // the source opens a capsule that is being recorded.
  DWORD startRecording() {
    const Bytes Program = ffmpegProgram(kPrograms[0], kSeconds);
    EXPECT_GT(Program.size(), 65536u);
    DWORD TapeID = 0;
    EXPECT_EQ(KavoCreateTape(Window, &TapeID, "chased", 1, "tests", 0, 1), 0u);
    ReportPath = *tavisk::kernel::hostPathFromSuitePath("C:\\writer.report");
    std::string Exe = "Z:" + std::string(CAPSOURCE_CHASE_WRITER);
    std::replace(Exe.begin(), Exe.end(), '/', '\\');
    std::string Line = "capsource_chase_writer " + std::to_string(TapeID) + " C:\\peer.mpg " +
                       std::to_string(kSeconds) + " " + ReportPath;
    STARTUPINFO Startup{};
    Startup.cb = sizeof Startup;
    EXPECT_TRUE(CreateProcess(Exe.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                              &Writer));
    const ULONGLONG Start = GetTickCount64();
    for (;;) {
      TapeInfo *Record = nullptr;
      bool Stamped = false;
      if (KavoGetTapeInfoLight(Window, TapeID, &Record) == 0) {
        Stamped = Record->Status == 2 && Record->cStatus == 'W' && Record->assignedTotalMovieSize >= 65536;
        KavoFreeTape(Window, Record);
      }
      if (Stamped)
        return TapeID;
      if (GetTickCount64() - Start > 20000) {
        ADD_FAILURE() << "the writer stamped nothing";
        return 0;
      }
      Sleep(20);
    }
  }

  // The numbers of the writer's first report line starting with Word.
  std::vector<unsigned long long> writerLine(const std::string &Word) {
    std::ifstream In(ReportPath);
    for (std::string Line; std::getline(In, Line);) {
      if (Line.rfind(Word + " ", 0) != 0)
        continue;
      std::vector<unsigned long long> Numbers;
      std::istringstream Words(Line.substr(Word.size()));
      for (unsigned long long N; Words >> N;)
        Numbers.push_back(N);
      return Numbers;
    }
    return {};
  }

  bool writerEnded(DWORD TimeoutMs) { return WaitForSingleObject(Writer.hProcess, TimeoutMs) == WAIT_OBJECT_0; }

  PROCESS_INFORMATION Writer{};
  std::string ReportPath;
};

TEST_F(CapsuleChasing, PlaysAsTheRecordingGrowsAndCompletesSoonAfterItsClose) {
  const DWORD TapeID = startRecording();
  ASSERT_NE(TapeID, 0u);
  buildGraph(TapeID);
  ASSERT_EQ(Control->Run(), S_OK);
  LONG Code = 0;
  ASSERT_EQ(Events->WaitForCompletion(60000, &Code), S_OK);
  const ULONGLONG Completed = GetTickCount64();
  EXPECT_EQ(Code, EC_COMPLETE);
  ASSERT_TRUE(writerEnded(10000));
  const std::vector<unsigned long long> Closed = writerLine("closed");
  ASSERT_EQ(Closed.size(), 2u);
  EXPECT_EQ(Closed[0], 0u);
  EXPECT_LE(Completed, Closed[1] + 3000) << "the end came more than 3 s after the recording's";
  const std::vector<Kept> Pictures = Video->samples();
  ASSERT_EQ(Pictures.size(), size_t(kSeconds * 25));
  for (size_t N = 0; N < Pictures.size(); ++N)
    EXPECT_NEAR(double(Pictures[N].Start), double(N * kPicture), double(MILLISECONDS)) << N;
}

TEST_F(CapsuleChasing, StopDuringAWaitingReadReturnsAtOnce) {
  const DWORD TapeID = startRecording();
  ASSERT_NE(TapeID, 0u);
  buildGraph(TapeID);
  ASSERT_EQ(Control->Run(), S_OK);
  // Without a clock the graph reaches the writer soon after its first
  // picture and waits for it; a loaded machine may take a while to start.
  for (int Waited = 0; Video->samples().empty() && Waited < 3000; Waited += 20)
    Sleep(20);
  ASSERT_FALSE(Video->samples().empty()) << "no picture came while the recording ran";
  Sleep(300);
  ASSERT_EQ(writerLine("closing").size(), 0u) << "the recording ended before the graph waited for it";
  const ULONGLONG Before = GetTickCount64();
  EXPECT_EQ(Control->Stop(), S_OK);
  EXPECT_LT(GetTickCount64() - Before, 500u);
}

TEST_F(CapsuleChasing, AForcedDeleteEndsThePlayWithinTwoSeconds) {
  const DWORD TapeID = startRecording();
  ASSERT_NE(TapeID, 0u);
  buildGraph(TapeID);
  ASSERT_EQ(Control->Run(), S_OK);
  Sleep(500);
  ASSERT_EQ(KavoDeleteTape(Window, TapeID, 1), 0u);
  LONG Code = 0;
  ASSERT_EQ(Events->WaitForCompletion(2000, &Code), S_OK);
  EXPECT_TRUE(Code == EC_COMPLETE || Code == EC_ERRORABORT) << Code;
  EXPECT_EQ(Control->Stop(), S_OK);
  Source->CloseTape();
  // The writer learns that its tape is gone and ends.
  ASSERT_TRUE(writerEnded(10000));
  const std::vector<unsigned long long> Closed = writerLine("closed");
  ASSERT_EQ(Closed.size(), 2u);
  EXPECT_EQ(Closed[0], 10005u);
}

}  // namespace
}  // namespace capsource::test
