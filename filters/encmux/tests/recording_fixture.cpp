/*
 * Records a live graph through the encoder and the capsule writer onto a tape, then reads the tape
 * back and checks its index, length and movie data. The client window ties the steps together: the
 * database is opened for it, both filters send their notices to it, and its log is what the
 * recording waits on. A test makes a tape, records onto it and then checks it, in that order. The
 * log is never emptied here and the check compares all the encoder's notices, so a fixture fits
 * one recording.
 */
#include "filters/encmux/tests/recording_fixture.h"

#include "filters/common/capsule_format.h"
#include "lookup/qualtab/qualtab.h"
#include "vaultdb/vaultdb.h"

#include "platform/com/com.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace encmux::test {

namespace {

using tavisk::capsule::CapsuleHeader;
using tavisk::capsule::CapsuleIndexRecord;

// Set on the encoder and expected in the index; the probe check further down spells the same size
// out as strings, so change both together.
constexpr LONG Width = 720, Height = 480;

// Runs the command through the shell and returns its standard output; error text is included only
// if the command redirects it. Status is the raw pclose result, or -1 if the pipe could not be
// opened.
std::string capture(const std::string &Command, int &Status) {
  std::string Out;
  FILE *P = popen(Command.c_str(), "r");
  if (!P) {
    Status = -1;
    return Out;
  }
  char Buffer[4096];
  size_t N;
  while ((N = fread(Buffer, 1, sizeof Buffer, P)) > 0)
    Out.append(Buffer, N);
  Status = pclose(P);
  return Out;
}

// Returns one map for each [STREAM] section. The file name is put in single quotes for the shell,
// so it must not contain one.
std::vector<std::map<std::string, std::string>> probeStreams(const std::string &File) {
  int Status = 0;
  // Counting frames makes ffprobe read the streams through, which fills the nb_read_frames that
  // the end-time check needs; nw=0 keeps the section markers that the parser splits on.
  const std::string Out = capture("ffprobe -v error -count_frames -show_entries "
                                  "stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,channels,"
                                  "bit_rate,start_time,duration,nb_read_frames -of default=nw=0 '" +
                                      File + "' 2>&1",
                                  Status);
  std::vector<std::map<std::string, std::string>> Streams;
  std::istringstream In(Out);
  std::string Line;
  while (std::getline(In, Line)) {
    if (Line == "[STREAM]") {
      Streams.emplace_back();
      continue;
    }
    // "r_frame_rate=30000/1001" becomes key and value at the first equals sign. The closing marker
    // has none and is skipped, as is anything printed before the first section.
    size_t Eq = Line.find('=');
    if (Eq != std::string::npos && !Streams.empty())
      Streams.back()[Line.substr(0, Eq)] = Line.substr(Eq + 1);
  }
  return Streams;
}

} // namespace

LRESULT RecordingTest::Log::WindowProc(UINT Message, WPARAM W, LPARAM L) {
  if (Message >= WM_USER)
    Seen.push_back({Message, W, L});
  return CWnd::WindowProc(Message, W, L);
}

void RecordingTest::SetUp() {
  TempMachineRoot::SetUp();
  // A fatal failure in the base SetUp only returns from that function, so it has to be tested for
  // here.
  if (HasFatalFailure())
    return;
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  Client = new Log;
  ASSERT_TRUE(Client->CreateEx(0, nullptr, "recorder", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  Me = Client->GetSafeHwnd();
  SetProp(Me, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  ASSERT_EQ(KavoDBInitialize(Me, 4), 0u);
}

// Also runs after a SetUp that stopped early, hence the test of the handle. The database is closed
// while its client window still exists.
void RecordingTest::TearDown() {
  if (Me)
    KavoDBClose(Me);
  delete Client;
  CoFreeUnusedLibraries();
  CoUninitialize();
  TempMachineRoot::TearDown();
}

std::vector<WPARAM> RecordingTest::notices(UINT Message) const {
  std::vector<WPARAM> Codes;
  for (const Posted &P : Client->Seen)
    if (P.Message == Message)
      Codes.push_back(P.W);
  return Codes;
}

std::vector<LPARAM> RecordingTest::noticeParams(UINT Message) const {
  std::vector<LPARAM> Params;
  for (const Posted &P : Client->Seen)
    if (P.Message == Message)
      Params.push_back(P.L);
  return Params;
}

// Reads the index or the movie data in blocks of up to 1 MiB. Bytes that come with a nonzero code
// are kept before the loop ends, and a tape that fails to open gives an empty result.
std::vector<uint8_t> RecordingTest::readAll(DWORD TapeID, bool Index) {
  TapeInfo *Tape = nullptr;
  std::vector<uint8_t> Bytes;
  EXPECT_EQ(KavoOpenTape(Me, &Tape, TapeID, 0), 0u);
  if (!Tape)
    return Bytes;
  std::vector<uint8_t> Block(1 << 20);
  for (;;) {
    ULONGLONG Read = 0;
    DWORD Code = Index ? KavoReadIndexInfoData(Me, Block.data(), DWORD(Block.size()), 0, &Read, Tape)
                       : KavoReadMovieData(Me, Block.data(), DWORD(Block.size()), 0, &Read, Tape);
    Bytes.insert(Bytes.end(), Block.begin(), Block.begin() + std::ptrdiff_t(Read));
    if (Code != 0 || Read == 0)
      break;
  }
  KavoCloseTape(Me, Tape);
  return Bytes;
}

DWORD RecordingTest::createTape() {
  DWORD Quality = DWORD(QualtabGetDefaultTapeQuality());
  DWORD TapeID = 0;
  EXPECT_EQ(KavoCreateTape(Me, &TapeID, "recording", 1, "tests", 0, Quality), 0u);
  return TapeID;
}

// The graph must already hold the sources that own the two pins. Failed assertions only return
// from here, so a caller has to look for a fatal failure before going on.
void RecordingTest::record(IGraphBuilder *Graph, IPin *Video, IPin *Audio, IAMTVAudio *TvAudio, DWORD TapeID,
                           int Seconds) {
  Ref<IMediaControl> Control;
  ASSERT_EQ(Graph->QueryInterface(IID_IMediaControl, Control.out()), S_OK);
  Ref<IBaseFilter> Encoder, Writer;
  ASSERT_EQ(CoCreateInstance(CLSID_Encmux, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, Encoder.out()), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_Capsink, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, Writer.out()), S_OK);
  ASSERT_EQ(Graph->AddFilter(Encoder.P, "ENCMUX"), S_OK);
  ASSERT_EQ(Graph->AddFilter(Writer.P, "Capsule Writer"), S_OK);

  Ref<IEncmux> Enc;
  ASSERT_EQ(Encoder->QueryInterface(IID_IEncmux, Enc.out()), S_OK);
  PsmuxSetup Params;
  ASSERT_EQ(Enc->InitEncParams(&Params), S_OK);
  // Starts from the filter's own settings, so only the size and bit rate differ from them.
  ASSERT_EQ(Enc->get_EncParams(&Params), S_OK);
  Params.ppVideoParam[0]->dwDisplayWidth = Width;
  Params.ppVideoParam[0]->dwDisplayHeight = Height;
  Params.ppVideoParam[0]->dwBitRate = 4000000;
  ASSERT_EQ(Enc->put_EncParams(&Params), S_OK);
  Enc->ExitEncParams(&Params);

  // An assertion that returns cannot be used in a lambda with a result, so a missing pin is
  // reported and turned into E_FAIL, which the caller's assertion makes fatal.
  auto Connect = [&](IPin *Out, IBaseFilter *To, const char *InName) {
    Ref<IPin> In;
    EXPECT_EQ(To->FindPin(InName, &In.P), S_OK) << InName;
    return Out && In.P ? Graph->ConnectDirect(Out, In.P, nullptr) : E_FAIL;
  };
  Ref<IPin> EncoderOut;
  ASSERT_EQ(Encoder->FindPin("Output", &EncoderOut.P), S_OK);
  ASSERT_EQ(Connect(Video, Encoder.P, "Video Input"), S_OK);
  ASSERT_EQ(Connect(Audio, Encoder.P, "Audio Input"), S_OK);
  ASSERT_EQ(Connect(EncoderOut.P, Writer.P, "Input"), S_OK);

  Ref<ICapsink> Sink;
  ASSERT_EQ(Writer->QueryInterface(IID_ICapsink, Sink.out()), S_OK);
  ASSERT_EQ(Sink->put_TapeID(DWORD(uintptr_t(Me)), TapeID, WM_WRITER_NOTIFY), S_OK);
  int Result = -1;
  ASSERT_EQ(Sink->OpenTape(&Result), S_OK);
  ASSERT_EQ(Result, 0);

  ASSERT_EQ(Enc->SetNotifyWindow(Me, WM_ENCODE_NOTIFY), S_OK);
  ASSERT_EQ(Enc->StartEncode(TvAudio, nullptr), S_OK);
  // The graph runs only after the encoder's first notice.
  ASSERT_TRUE(pumpUntil(10000, [&] { return !notices(WM_ENCODE_NOTIFY).empty(); }));
  ASSERT_EQ(Control->Run(), S_OK);
  // The condition is never true, so the wait lasts the whole recording: 5 seconds gives 5000 ms.
  pumpUntil(DWORD(Seconds) * 1000, [] { return false; });
  ASSERT_EQ(Enc->StopEncode(), S_OK);
  // The second notice must arrive before the graph is stopped and the tape closed.
  ASSERT_TRUE(pumpUntil(60000, [&] { return notices(WM_ENCODE_NOTIFY).size() >= 2; }));
  ASSERT_EQ(Control->Stop(), S_OK);
  ASSERT_EQ(Sink->CloseTape(&Result), S_OK);
  EXPECT_EQ(Result, 0);
}

void RecordingTest::checkCapsule(DWORD TapeID, uint8_t AudioKind, int Seconds, uint32_t VideoBitRate) {
  EXPECT_EQ(notices(WM_ENCODE_NOTIFY), (std::vector<WPARAM>{1, 2}));
  EXPECT_TRUE(notices(WM_WRITER_NOTIFY).empty());

  // The index: a header as the writer builds it, records at pack starts.
  std::vector<uint8_t> Movie = readAll(TapeID, false);
  std::vector<uint8_t> Index = readAll(TapeID, true);
  ASSERT_GE(Index.size(), tavisk::capsule::HeaderSize);
  tavisk::capsule::IndexReader Reader;
  ASSERT_EQ(Reader.open(Index), tavisk::capsule::IndexError::None);
  const CapsuleHeader &H = Reader.header();
  EXPECT_GT(H.RecordCount, 0u);
  EXPECT_EQ(H.Width, Width);
  EXPECT_EQ(H.Height, Height);
  EXPECT_EQ(H.VideoBitRate, VideoBitRate);
  EXPECT_EQ(H.AudioBitRate, 256000u);
  EXPECT_EQ(H.AudioNot44100, 1);
  EXPECT_EQ(H.AudioMode, 0);
  EXPECT_GT(H.MuxRate, 4000000u);
  EXPECT_GT(H.StartYear, 2000);
  uint64_t Last = 0;
  for (uint32_t N = 0; N < Reader.recordCount(); ++N) {
    CapsuleIndexRecord Record;
    ASSERT_EQ(Reader.record(N, Record), tavisk::capsule::IndexError::None);
    uint64_t At = tavisk::capsule::recordPosition(Record);
    EXPECT_EQ(Record.RecordNumber, N);
    EXPECT_EQ(Record.AudioKind, AudioKind) << N;
    EXPECT_GE(At, Last) << N;
    // Packs lie on 2048-byte boundaries: 6144 passes, 6000 leaves 1904. Neighbouring records may
    // share a position, but none may go backwards.
    EXPECT_EQ(At % 2048, 0u) << N;
    // Fatal, because the comparison below reads four bytes at this position, the MPEG pack start
    // code.
    ASSERT_LT(At + 4, Movie.size());
    EXPECT_EQ(std::memcmp(Movie.data() + At, "\x00\x00\x01\xBA", 4), 0) << N;
    Last = At;
  }
  TapeInfo *Info = nullptr;
  ASSERT_EQ(KavoGetTapeInfo(Me, TapeID, &Info), 0u);
  EXPECT_EQ(Info->Length % 1000, 0u);
  // The length is in milliseconds and whole seconds, so a 10-second recording may show 9000, 10000
  // or 11000.
  EXPECT_NEAR(double(Info->Length), Seconds * 1000.0, 1500.0);
  KavoFreeTape(Me, Info);

  // The movie data, as other players see it.
  std::string Folder = rootHostPath() + "/recording-peer";
  // False for a folder that already exists, so a second check under the same root stops here.
  ASSERT_TRUE(std::filesystem::create_directory(Folder));
  std::string File = movieFile();
  // The temporary stream closes at the end of this statement, so the file is complete before
  // ffprobe opens it.
  std::ofstream(File, std::ios::binary).write(reinterpret_cast<const char *>(Movie.data()), std::streamsize(Movie.size()));
  auto Streams = probeStreams(File);
  ASSERT_EQ(Streams.size(), 2u);
  std::map<std::string, std::map<std::string, std::string>> ByType;
  for (auto &S : Streams)
    ByType[S["codec_type"]] = S;
  EXPECT_EQ(ByType["video"]["codec_name"], "mpeg2video");
  EXPECT_EQ(ByType["video"]["width"], "720");
  EXPECT_EQ(ByType["video"]["height"], "480");
  EXPECT_EQ(ByType["video"]["r_frame_rate"], "30000/1001");
  EXPECT_EQ(ByType["audio"]["codec_name"], "mp2");
  EXPECT_EQ(ByType["audio"]["sample_rate"], "48000");
  EXPECT_EQ(ByType["audio"]["channels"], "2");
  EXPECT_EQ(ByType["audio"]["bit_rate"], "256000");
  double VideoStart = std::atof(ByType["video"]["start_time"].c_str());
  double AudioStart = std::atof(ByType["audio"]["start_time"].c_str());
  // In step at the start (within a frame) and still at the end.
  const double Period = 1001.0 / 30000;
  EXPECT_LE(std::fabs(VideoStart - AudioStart), Period + 0.001);
  // Each end is the start plus frames times frame length. From zero, 300 video frames end at
  // 10.010 s and 417 audio frames of 24 ms at 10.008 s, well inside the limit of about 67 ms.
  double VideoEnd = VideoStart + std::atof(ByType["video"]["nb_read_frames"].c_str()) * Period;
  double AudioEnd = AudioStart + std::atof(ByType["audio"]["nb_read_frames"].c_str()) * 1152 / 48000;
  EXPECT_LE(std::fabs(VideoEnd - AudioEnd), 2 * Period);
  int Status = 0;
  std::string Duration =
      capture("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + File + "'", Status);
  EXPECT_NEAR(std::atof(Duration.c_str()), double(Seconds), 0.5);
  // Decodes everything and discards the result; at this log level any output is an error, so the
  // text must be empty as well as the status zero.
  std::string Errors = capture("ffmpeg -v error -i '" + File + "' -f null - 2>&1", Status);
  EXPECT_EQ(Status, 0);
  EXPECT_EQ(Errors, "");
}

} // namespace encmux::test
