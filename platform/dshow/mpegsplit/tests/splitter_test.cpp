// The splitter in a graph: "File Source (Async.)" or a test reader, the
// splitter found by RenderFile, and renderers that keep every sample.
#include "graph_fixture.h"
#include "keeping_renderer.h"
#include "program_builder.h"

#include "platform/dshow/base/async_reader.h"
#include "platform/dshow/mpeg_guids.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace tavisk::dshow::mpegsplit::test {
namespace {

using tavisk::dshow::test::asFilter;
using tavisk::dshow::test::GraphTest;
using tavisk::dshow::test::pinOf;

// The number a test picture carries after its slice start code.
int pictureNumber(const std::vector<uint8_t> &Bytes) {
  static const uint8_t Slice[4] = {0, 0, 1, 1};
  for (size_t I = 0; I + 8 <= Bytes.size(); ++I)
    if (std::memcmp(Bytes.data() + I, Slice, 4) == 0)
      return Bytes[I + 4] | Bytes[I + 5] << 8 | Bytes[I + 6] << 16 | Bytes[I + 7] << 24;
  return -1;
}

REFERENCE_TIME ticks(uint64_t Ticks) { return REFERENCE_TIME(Ticks) * 1000 / 9; }

class SplitterTest : public GraphTest {
protected:
  void SetUp() override {
    GraphTest::SetUp();
    ASSERT_EQ(registerModule(std::string(TAVISK_BIN_DIR) + "/mpegsplit.so"), S_OK);
  }

  static void writeFile(const char *Path, const std::vector<uint8_t> &Bytes) {
    HANDLE F = CreateFile(Path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(F, INVALID_HANDLE_VALUE);
    DWORD Written = 0;
    ASSERT_TRUE(WriteFile(F, Bytes.data(), DWORD(Bytes.size()), &Written, nullptr));
    CloseHandle(F);
  }

  // Renderers for both kinds in the graph, then the file rendered into them.
  HRESULT renderFile(const std::vector<uint8_t> &Stream) {
    writeFile(Path, Stream);
    addRenderers();
    return Graph->RenderFile(Path, nullptr);
  }
  void addRenderers() {
    Video = new KeepingRenderer(MEDIATYPE_Video);
    add(asFilter(Video), "Video Out");
    Audio = new KeepingRenderer(MEDIATYPE_Audio);
    add(asFilter(Audio), "Audio Out");
  }
  LONG runToCompletion() {
    EXPECT_EQ(Filter->SetSyncSource(nullptr), S_OK);
    EXPECT_EQ(Control->Run(), S_OK);
    LONG Code = 0;
    EXPECT_EQ(Events->WaitForCompletion(30000, &Code), S_OK);
    return Code;
  }
  void pauseAndCue() {
    ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
    ASSERT_TRUE(SUCCEEDED(Control->Pause()));
    OAFilterState State = 0;
    ASSERT_EQ(Control->GetState(30000, &State), S_OK);
  }

  static constexpr const char *Path = "C:\\program.mpg";
  KeepingRenderer *Video = nullptr;
  KeepingRenderer *Audio = nullptr;
};

TEST_F(SplitterTest, RenderFilePlaysBothLayersInOrderWithStamps) {
  struct Case {
    bool Mpeg2;
    const char *Splitter;
    GUID VideoType, AudioType;
  };
  for (const Case &C : {Case{true, "MPEG-2 Splitter", MEDIASUBTYPE_MPEG2_VIDEO, MEDIASUBTYPE_MPEG1AudioPayload},
                        Case{false, "MPEG-1 Stream Splitter", MEDIASUBTYPE_MPEG1Payload,
                             MEDIASUBTYPE_MPEG1AudioPayload}}) {
    SCOPED_TRACE(C.Splitter);
    TearDown();
    SetUp();
    ProgramSpec Spec;
    Spec.Mpeg2 = C.Mpeg2;
    Spec.AudioStart = Spec.VideoStart + 4500; // audio starts 50 ms later: each stream counts from its own
    const std::vector<uint8_t> Stream = buildProgram(Spec);
    ASSERT_EQ(renderFile(Stream), S_OK);
    IBaseFilter *Splitter = nullptr;
    ASSERT_EQ(Graph->FindFilterByName(C.Splitter, &Splitter), S_OK);
    Splitter->Release();
    EXPECT_EQ(*Video->type().Subtype(), C.VideoType);
    EXPECT_EQ(*Audio->type().Subtype(), C.AudioType);

    // A whole file plays as long as its stamps say: first to last picture,
    // and the last one's period.
    LONGLONG Duration = 0;
    ASSERT_EQ(Seeking->GetDuration(&Duration), S_OK);
    EXPECT_NEAR(double(Duration), Spec.Pictures * double(ticks(kPictureTicks)), double(MILLISECONDS));

    EXPECT_EQ(runToCompletion(), EC_COMPLETE);
    const std::vector<Kept> Pictures = Video->samples();
    ASSERT_EQ(Pictures.size(), size_t(Spec.Pictures));
    for (size_t N = 0; N < Pictures.size(); ++N) {
      SCOPED_TRACE(N);
      EXPECT_EQ(pictureNumber(Pictures[N].Bytes), int(N));
      // Whole, though packets straddle the splitter's reads.
      EXPECT_EQ(Pictures[N].Bytes, pictureBytes(Spec, int(N)));
      EXPECT_NEAR(double(Pictures[N].Start), double(N) * UNITS * 1001 / 30000, double(MILLISECONDS));
      EXPECT_TRUE(Pictures[N].SyncPoint);
      EXPECT_EQ(Pictures[N].Discontinuity, N == 0);
    }
    const std::vector<Kept> Frames = Audio->samples();
    ASSERT_EQ(Frames.size(), size_t(Spec.AudioFrames));
    for (size_t N = 0; N < Frames.size(); ++N) {
      EXPECT_EQ(Frames[N].Start, ticks(N * kAudioFrameTicks)) << N;
      EXPECT_EQ(Frames[N].Bytes, audioFrame(int(N))) << N;
    }
  }
}

TEST_F(SplitterTest, SeeksLandOnTheGroupAtOrBeforeTheTarget) {
  ProgramSpec Spec;
  Spec.Pictures = 300;
  Spec.GopLength = 15;
  Spec.PictureBytes = 3000;
  Spec.AudioFrames = 400;
  Spec.MuxRate = 2400; // 120,000 bytes a second: what the packs carry
  ASSERT_EQ(renderFile(buildProgram(Spec)), S_OK);
  const REFERENCE_TIME Period = ticks(kPictureTicks);

  auto seekAndCheck = [&](REFERENCE_TIME Target) {
    SCOPED_TRACE(Target);
    LONGLONG Current = Target;
    ASSERT_EQ(Seeking->SetPositions(&Current, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    Kept First;
    ASSERT_TRUE(Video->waitForFirst(First));
    const int Number = pictureNumber(First.Bytes);
    // The group that holds the target: its sequence header first.
    EXPECT_EQ(Number, int(Target / Period) / Spec.GopLength * Spec.GopLength);
    EXPECT_EQ(First.Bytes[3], 0xB3);
    EXPECT_TRUE(First.Discontinuity);
    EXPECT_EQ(Video->segmentStart(), Target);
    EXPECT_NEAR(double(First.Start + Target), double(Number) * Period, double(MILLISECONDS));
    Kept FirstFrame;
    ASSERT_TRUE(Audio->waitForFirst(FirstFrame));
    EXPECT_TRUE(FirstFrame.Discontinuity);
  };

  pauseAndCue();
  seekAndCheck(REFERENCE_TIME(4.3 * UNITS));
  seekAndCheck(REFERENCE_TIME(1.0 * UNITS));
  seekAndCheck(REFERENCE_TIME(8.9 * UNITS));
  seekAndCheck(0);

  LONGLONG Current = 0, Stop = 0;
  ASSERT_EQ(Seeking->GetPositions(&Current, &Stop), S_OK);
  LONGLONG Duration = 0;
  ASSERT_EQ(Seeking->GetDuration(&Duration), S_OK);
  EXPECT_EQ(Stop, Duration);
  EXPECT_EQ(Seeking->SetRate(1.5), S_OK);
  double Rate = 0;
  ASSERT_EQ(Seeking->GetRate(&Rate), S_OK);
  EXPECT_EQ(Rate, 1.5);
  EXPECT_EQ(Seeking->SetRate(2.5), E_INVALIDARG);
  EXPECT_EQ(Seeking->SetRate(0), E_INVALIDARG);

  // Running, then a seek to the middle plays on to the end.
  ASSERT_EQ(Control->Run(), S_OK);
  seekAndCheck(REFERENCE_TIME(6.0 * UNITS));
  EXPECT_EQ(Video->segmentRate(), 1.5);
  LONG Code = 0;
  ASSERT_EQ(Events->WaitForCompletion(30000, &Code), S_OK);
  EXPECT_EQ(Code, EC_COMPLETE);
  const std::vector<Kept> Pictures = Video->samples();
  ASSERT_FALSE(Pictures.empty());
  EXPECT_EQ(pictureNumber(Pictures.back().Bytes), Spec.Pictures - 1);
  for (size_t N = 1; N < Pictures.size(); ++N)
    EXPECT_EQ(pictureNumber(Pictures[N].Bytes), pictureNumber(Pictures[N - 1].Bytes) + 1);
}

// Muxers often state a rate far above what their packs carry (10.08 Mbit/s
// over a 1 Mbit/s stream): a whole file's duration and its seeks go by its
// stamps, not by that rate.
TEST_F(SplitterTest, AStatedRateAboveTheCarriedOneMisleadsNeitherDurationNorSeeks) {
  ProgramSpec Spec;
  Spec.Pictures = 300;
  Spec.GopLength = 15;
  Spec.PictureBytes = 3000;
  Spec.AudioFrames = 400;
  Spec.MuxRate = 25200;
  ASSERT_EQ(renderFile(buildProgram(Spec)), S_OK);
  const REFERENCE_TIME Period = ticks(kPictureTicks);
  LONGLONG Duration = 0;
  ASSERT_EQ(Seeking->GetDuration(&Duration), S_OK);
  EXPECT_NEAR(double(Duration), Spec.Pictures * double(Period), double(MILLISECONDS));

  pauseAndCue();
  for (double Seconds : {7.7, 2.2}) {
    SCOPED_TRACE(Seconds);
    LONGLONG Target = LONGLONG(Seconds * UNITS);
    ASSERT_EQ(Seeking->SetPositions(&Target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    Kept First;
    ASSERT_TRUE(Video->waitForFirst(First));
    EXPECT_EQ(pictureNumber(First.Bytes), int(Target / Period) / Spec.GopLength * Spec.GopLength);
  }
}

// Muxers put small pictures several to a packet, and a packet's stamp is its
// first picture's: the last pictures of a file often carry none. A whole
// file still plays to the end of its last picture.
TEST_F(SplitterTest, AWholeFileEndsWithItsLastPictureThoughItCarriesNoStamp) {
  struct Case {
    bool Mpeg2;
    int PicturesPerPacket;
  };
  for (const Case &C : {Case{false, 2}, Case{true, 2}, Case{false, 3}}) {
    SCOPED_TRACE(testing::Message() << (C.Mpeg2 ? "MPEG-2, " : "MPEG-1, ") << C.PicturesPerPacket << " a packet");
    TearDown();
    SetUp();
    ProgramSpec Spec;
    Spec.Mpeg2 = C.Mpeg2;
    Spec.Pictures = 30; // the last packet holds the last two or three pictures
    Spec.PicturesPerPacket = C.PicturesPerPacket;
    ASSERT_EQ(renderFile(buildProgram(Spec)), S_OK);
    LONGLONG Duration = 0;
    ASSERT_EQ(Seeking->GetDuration(&Duration), S_OK);
    EXPECT_NEAR(double(Duration), Spec.Pictures * double(ticks(kPictureTicks)), double(MILLISECONDS));
  }
}

// An end the application has not read when it seeks belongs to the stream
// before the seek: a player waiting for the end must not hear it.
TEST_F(SplitterTest, AnEndNotReadBeforeASeekIsNotHeardAfterIt) {
  ASSERT_EQ(renderFile(buildProgram(ProgramSpec{})), S_OK);
  ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
  drainEvents();
  ASSERT_EQ(Control->Run(), S_OK);
  OAEVENT Handle = 0;
  ASSERT_EQ(Events->GetEventHandle(&Handle), S_OK);
  ASSERT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(Handle), 30000), WAIT_OBJECT_0) << "the play never ended";
  // Paused, the stream from the new place cues but does not end.
  ASSERT_TRUE(SUCCEEDED(Control->Pause()));
  LONGLONG Start = 0;
  ASSERT_EQ(Seeking->SetPositions(&Start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  LONG Code = 0;
  LONG_PTR One = 0, Two = 0;
  while (Events->GetEvent(&Code, &One, &Two, 0) == S_OK)
    EXPECT_NE(Code, EC_COMPLETE);
  // Run again, the end of the new play is heard.
  EXPECT_EQ(runToCompletion(), EC_COMPLETE);
  EXPECT_EQ(Video->samples().size(), size_t(ProgramSpec{}.Pictures));
}

TEST_F(SplitterTest, DamagedStreamsEndAndNeverCrash) {
  ProgramSpec Spec;
  const std::vector<uint8_t> Good = buildProgram(Spec);
  struct Case {
    const char *What;
    std::vector<uint8_t> Stream;
    int AtLeastPictures;
  };
  std::vector<uint8_t> Cut(Good.begin(), Good.begin() + std::ptrdiff_t(Good.size() / 2));
  std::vector<uint8_t> Holed = Good;
  for (size_t I = Good.size() / 3; I < Good.size() / 3 + 5000; ++I)
    Holed[I] = uint8_t(I * 131 + 7);
  const Case Cases[] = {
      {"cut in the middle of a packet", Cut, Spec.Pictures / 2 - 5},
      {"garbage over a third of the stream", Holed, Spec.Pictures / 2},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    TearDown();
    SetUp();
    ASSERT_EQ(renderFile(C.Stream), S_OK);
    EXPECT_EQ(runToCompletion(), EC_COMPLETE);
    const std::vector<Kept> Pictures = Video->samples();
    EXPECT_GE(int(Pictures.size()), C.AtLeastPictures);
    EXPECT_LT(int(Pictures.size()), Spec.Pictures + 1);
  }

  // A pack start and nothing of a program after it: nothing to split, and
  // the splitter says so when asked to connect.
  TearDown();
  SetUp();
  std::vector<uint8_t> Noise = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x00, 0x27, 0x13, 0xF8};
  for (int I = 0; I < 200000; ++I)
    Noise.push_back(uint8_t(I * 2654435761u >> 13));
  writeFile(Path, Noise);
  IBaseFilter *Source = nullptr;
  ASSERT_EQ(Graph->AddSourceFilter(Path, Path, &Source), S_OK);
  Added.push_back(Source);
  IBaseFilter *Splitter = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_MMSPLITTER, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void **>(&Splitter)),
            S_OK);
  add(Splitter, "Splitter");
  IPin *Out = pinOf(Source, PINDIR_OUTPUT);
  IPin *In = pinOf(Splitter, PINDIR_INPUT);
  EXPECT_TRUE(FAILED(Graph->ConnectDirect(Out, In, nullptr)));
  IPin *None = pinOf(Splitter, PINDIR_OUTPUT);
  EXPECT_EQ(None, nullptr);
  Out->Release();
  In->Release();
}

// A stream that is still being written: it states the length of 46,800
// seconds at its mux rate, and a read past what was written waits for the
// writer, until the writer closes it.
class GrowingStream final : public CAsyncStream {
public:
  explicit GrowingStream(LONGLONG Stated) : Stated(Stated) {}
  void append(const uint8_t *Data, size_t Size) {
    std::lock_guard<std::mutex> Guard(Mutex);
    Bytes.insert(Bytes.end(), Data, Data + Size);
    Grew.notify_all();
  }
  void close() {
    std::lock_guard<std::mutex> Guard(Mutex);
    Closed = true;
    Grew.notify_all();
  }
  HRESULT SetPointer(LONGLONG Position) override {
    At = Position;
    if (Position < 0 || Position > Stated)
      Outside = true;
    Farthest = std::max<LONGLONG>(Farthest, Position);
    return S_OK;
  }
  HRESULT Read(BYTE *Buffer, DWORD Length, BOOL, LPDWORD Read) override {
    std::unique_lock<std::mutex> Guard(Mutex);
    Grew.wait(Guard, [&] { return Closed || At + LONGLONG(Length) <= LONGLONG(Bytes.size()); });
    const LONGLONG Have = std::max<LONGLONG>(0, std::min<LONGLONG>(Length, LONGLONG(Bytes.size()) - At));
    if (Have > 0)
      std::memcpy(Buffer, Bytes.data() + At, size_t(Have));
    *Read = DWORD(Have);
    Served += Have;
    Grew.notify_all();
    return Have == LONGLONG(Length) ? S_OK : S_FALSE;
  }
  // The bytes all reads have given so far.
  LONGLONG served() {
    std::lock_guard<std::mutex> Guard(Mutex);
    return Served;
  }
  // Waits until the reads have given Bytes in all (a test's bound, not a
  // pace).
  bool waitForServed(LONGLONG Bytes) {
    std::unique_lock<std::mutex> Guard(Mutex);
    return Grew.wait_for(Guard, std::chrono::seconds(30), [&] { return Served >= Bytes; });
  }
  LONGLONG Size(LONGLONG *Available) override {
    if (Available) {
      std::lock_guard<std::mutex> Guard(Mutex);
      *Available = LONGLONG(Bytes.size());
    }
    return Stated;
  }
  DWORD Alignment() override { return 1; }
  void Lock() override { ReadLock.lock(); }
  void Unlock() override { ReadLock.unlock(); }

  // A position before the start or past the stated end was asked for.
  std::atomic<bool> Outside{false};
  // The farthest position asked for.
  std::atomic<LONGLONG> Farthest{0};

private:
  const LONGLONG Stated;
  LONGLONG At = 0;
  LONGLONG Served = 0;
  std::mutex Mutex, ReadLock;
  std::condition_variable Grew;
  std::vector<uint8_t> Bytes;
  bool Closed = false;
};

struct GrowingHolder {
  explicit GrowingHolder(LONGLONG Stated) : Stream(Stated) {}
  GrowingStream Stream;
};

class GrowingReader final : private GrowingHolder, public CAsyncReader {
public:
  explicit GrowingReader(LONGLONG Stated)
      : GrowingHolder(Stated), CAsyncReader("Growing reader", nullptr, &Stream, nullptr) {
    m_mt.InitMediaType();
    m_mt.SetType(&MEDIATYPE_Stream);
    m_mt.SetSubtype(&MEDIASUBTYPE_MPEG2_PROGRAM);
    m_bLoaded = true;
  }
  GrowingStream &stream() { return Stream; }
};

class GrowingTest : public SplitterTest {
protected:
  // Stated: the length the reader states; by default that of a stream
  // still being written.
  void build(const std::vector<uint8_t> &Head, LONGLONG Stated = 0) {
    Reader = new GrowingReader(Stated ? Stated : LONGLONG(46800) * Spec.MuxRate * 50);
    Reader->stream().append(Head.data(), Head.size());
    IBaseFilter *AsFilter = add(asFilter(Reader), "Capsule");
    addRenderers();
    IPin *Out = pinOf(AsFilter, PINDIR_OUTPUT);
    ASSERT_EQ(Graph->Render(Out), S_OK);
    Out->Release();
  }
  void SetUp() override {
    SplitterTest::SetUp();
    // Big enough that the head the splitter reads at connection is written.
    Spec.Pictures = 300;
    Spec.PictureBytes = 3000;
    Spec.AudioFrames = 400;
    Spec.MuxRate = 2400;
  }
  void TearDown() override {
    if (Reader)
      Reader->stream().close();
    SplitterTest::TearDown();
    Reader = nullptr;
  }
  // The graph completes with every picture, in order, and every sound frame.
  void expectEveryUnitInOrder() {
    LONG Code = 0;
    ASSERT_EQ(Events->WaitForCompletion(30000, &Code), S_OK);
    EXPECT_EQ(Code, EC_COMPLETE);
    const std::vector<Kept> Pictures = Video->samples();
    ASSERT_EQ(Pictures.size(), size_t(Spec.Pictures));
    for (size_t N = 0; N < Pictures.size(); ++N) {
      EXPECT_EQ(pictureNumber(Pictures[N].Bytes), int(N));
      // Whole, though the pull thread read on while the queue held them.
      EXPECT_EQ(Pictures[N].Bytes, pictureBytes(Spec, int(N))) << N;
    }
    EXPECT_EQ(Audio->samples().size(), size_t(Spec.AudioFrames));
  }
  ProgramSpec Spec;
  GrowingReader *Reader = nullptr;
};

TEST_F(GrowingTest, PlaysWhatArrivesAndEndsWhereTheWriterStopped) {
  const std::vector<uint8_t> Stream = buildProgram(Spec);
  const size_t HeadBytes = Stream.size() / 4;
  build(std::vector<uint8_t>(Stream.begin(), Stream.begin() + std::ptrdiff_t(HeadBytes)));
  LONGLONG Duration = 0;
  ASSERT_EQ(Seeking->GetDuration(&Duration), S_OK);
  EXPECT_EQ(Duration, LONGLONG(46800) * UNITS);

  ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
  ASSERT_EQ(Control->Run(), S_OK);
  // The writer goes on while the graph plays, then closes the stream.
  for (size_t At = HeadBytes; At < Stream.size(); At += 3000)
    Reader->stream().append(Stream.data() + At, std::min<size_t>(3000, Stream.size() - At));
  Reader->stream().close();
  expectEveryUnitInOrder();
}

// A stream more than twice as deep as a pin's queue, its video renderer
// holding the first picture while paused: the pull thread fills the video
// queue and waits for room. Running, the queue drains and the pull thread
// is let in again, until every picture and frame has arrived in order.
// With audio the queue runs 8 MiB deep; a stream played alone, 2 MiB.
TEST_F(GrowingTest, AFullQueueDrainsAndRefillsToTheEnd) {
  struct Case {
    int AudioFrames;
    LONGLONG QueueBytes;
  };
  for (const Case &C : {Case{400, LONGLONG(8) << 20}, Case{0, LONGLONG(2) << 20}}) {
    SCOPED_TRACE(C.AudioFrames);
    TearDown();
    SetUp();
    Spec.PictureBytes = 60000;
    Spec.AudioFrames = C.AudioFrames;
    const std::vector<uint8_t> Stream = buildProgram(Spec);
    ASSERT_GT(LONGLONG(Stream.size()), 2 * C.QueueBytes);
    build(std::vector<uint8_t>(Stream.begin(), Stream.begin() + std::ptrdiff_t(Stream.size() / 4)));
    Reader->stream().append(Stream.data() + Stream.size() / 4, Stream.size() - Stream.size() / 4);
    const LONGLONG Before = Reader->stream().served();
    pauseAndCue();
    // A queue's depth read since: the queue is at its limit or a few
    // pictures short of it, and nothing drains it while paused.
    ASSERT_TRUE(Reader->stream().waitForServed(Before + C.QueueBytes));
    ASSERT_EQ(Control->Run(), S_OK);
    Reader->stream().close();
    expectEveryUnitInOrder();
  }
}

// A seek far past the end of a finished stream (so far that its bytes at
// the stream's rate overflow a sample's times): nothing plays, the graph
// completes, and the reader is never asked for a place outside the stream.
TEST_F(GrowingTest, ASeekFarPastTheEndPlaysNothing) {
  const std::vector<uint8_t> Stream = buildProgram(Spec);
  build(Stream, LONGLONG(Stream.size()));
  Reader->stream().close();
  for (LONGLONG Target : {MAX_TIME / 2, LONGLONG(3600) * 24 * 365 * UNITS}) {
    SCOPED_TRACE(Target);
    pauseAndCue();
    ASSERT_EQ(Seeking->SetPositions(&Target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    EXPECT_EQ(runToCompletion(), EC_COMPLETE);
    EXPECT_EQ(Video->samples().size(), 0u);
    EXPECT_FALSE(Reader->stream().Outside);
    ASSERT_EQ(Control->Stop(), S_OK);
  }
}

// A finished stream's tail (read for its duration) is read while the graph
// pauses, before a run starts the clock: a source that must seek for it
// (a server recording) stalls there, not under the first pictures.
TEST_F(GrowingTest, TheTailIsReadBeforeThePauseReturns) {
  const std::vector<uint8_t> Stream = buildProgram(Spec);
  build(Stream, LONGLONG(Stream.size()));
  Reader->stream().close();
  ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
  ASSERT_TRUE(SUCCEEDED(Control->Pause()));
  EXPECT_GE(Reader->stream().Farthest, LONGLONG(Stream.size()) - 256 * 1024);
  EXPECT_EQ(runToCompletion(), EC_COMPLETE);
  EXPECT_EQ(Video->samples().size(), size_t(Spec.Pictures));
}

TEST_F(GrowingTest, StopReturnsWhileTheReaderWaits) {
  const std::vector<uint8_t> Stream = buildProgram(Spec);
  build(std::vector<uint8_t>(Stream.begin(), Stream.begin() + std::ptrdiff_t(Stream.size() / 2)));
  ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
  ASSERT_EQ(Control->Run(), S_OK);
  ASSERT_TRUE(Video->waitFor(5));
  // The splitter now waits on a read the writer has not served.
  EXPECT_EQ(Control->Stop(), S_OK);
  EXPECT_EQ(Reader->stream().Size(nullptr), LONGLONG(46800) * Spec.MuxRate * 50);
}

} // namespace
} // namespace tavisk::dshow::mpegsplit::test
