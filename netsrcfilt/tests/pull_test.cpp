// The filter in a graph with a puller that stands in for the MPEG splitter:
// the connection as the graph makes it, then the whole stream pulled
// through the reader with several requests outstanding, and a flush.
#include "netsrc_fixture.h"

#include <cstring>

namespace netsrc::test {
namespace {

// An input pin that takes only an MPEG-2 program stream and keeps the
// reader its peer offers, as a splitter does while it connects.
class PullInput final : public CBasePin {
public:
  PullInput(CBaseFilter *Filter, CCritSec *Lock) : CBasePin("Pull input", Filter, Lock, nullptr, "Input", PINDIR_INPUT) {}
  // Gives the reader back if the pin goes away while still holding one.
  ~PullInput() override { BreakConnect(); }
  HRESULT CheckMediaType(const CMediaType *Type) override {
    // S_FALSE counts as a refusal, because CBasePin accepts a type only on S_OK.
    return *Type->Type() == MEDIATYPE_Stream && *Type->Subtype() == MEDIASUBTYPE_MPEG2_PROGRAM ? S_OK : S_FALSE;
  }
  HRESULT CheckConnect(IPin *Pin) override {
    HRESULT Result = CBasePin::CheckConnect(Pin);
    if (FAILED(Result))
      return Result;
    // CheckConnect can run more than once before a connection stands, so a reader kept from an
    // earlier try is released first. A peer without IAsyncReader fails the query and with it the
    // connection.
    BreakConnect();
    return Pin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void **>(&Reader));
  }
  HRESULT BreakConnect() override {
    if (Reader)
      Reader->Release();
    // Clearing the pointer lets BreakConnect run again without a second Release.
    Reader = nullptr;
    return S_OK;
  }
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }
  IAsyncReader *Reader = nullptr;
};

class Puller final : public CBaseFilter {
public:
  Puller() : CBaseFilter("Puller", nullptr, &Lock, GUID_NULL), Input(this, &Lock) {}
  int GetPinCount() override { return 1; }
  CBasePin *GetPin(int Index) override { return Index == 0 ? &Input : nullptr; }
  // Shared by the filter and its pin. Being declared ahead of Input, it is constructed before the
  // pin and destroyed after it.
  CCritSec Lock;
  PullInput Input;
};

class PullTest : public NetSourceTest {
protected:
  void SetUp() override {
    NetSourceTest::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void **>(&Graph)),
              S_OK);
    Sink = new Puller;
    // The test's own reference, which keeps the puller alive after the graph has released its
    // filters in TearDown.
    Sink->NonDelegatingAddRef();
  }
  void TearDown() override {
    if (Graph)
      Graph->Release();
    if (Sink)
      Sink->NonDelegatingRelease();
    NetSourceTest::TearDown();
  }
  // Source (mode and name) and the puller in the graph, connected.
  IAsyncReader *connect(LONG Mode, const char *Name) {
    CNetSourceFilter *Source = makeFilter();
    // Mode and name are set before the filter joins the graph, so the stream is known when the
    // pins agree on a media type.
    Source->SetSourceMode(Mode);
    EXPECT_EQ(Source->Load(Name, nullptr), S_OK);
    EXPECT_EQ(Graph->AddFilter(Source, "source"), S_OK);
    EXPECT_EQ(Graph->AddFilter(Sink, "puller"), S_OK);
    EXPECT_EQ(Graph->ConnectDirect(pinOf(Source), &Sink->Input, nullptr), S_OK);
    CMediaType Agreed;
    EXPECT_EQ(Sink->Input.ConnectionMediaType(&Agreed), S_OK);
    EXPECT_EQ(*Agreed.Subtype(), MEDIASUBTYPE_MPEG2_PROGRAM);
    // The reader is borrowed: the pin holds the reference and releases it in BreakConnect, so
    // callers must not release it.
    return Sink->Input.Reader;
  }
  // Every byte of the stream through requests of Chunk bytes, Depth of them
  // outstanding at a time.
  std::vector<uint8_t> pullAll(IAsyncReader *Reader, LONG Chunk, LONG Depth) {
    LONGLONG Total = 0, Available = 0;
    EXPECT_EQ(Reader->Length(&Total, &Available), S_OK);
    // Depth buffers of Chunk bytes, alignment 1, no prefix: one buffer for each request that may
    // be outstanding.
    ALLOCATOR_PROPERTIES Want{Depth, Chunk, 1, 0};
    IMemAllocator *Allocator = nullptr;
    EXPECT_EQ(Reader->RequestAllocator(nullptr, &Want, &Allocator), S_OK);
    EXPECT_EQ(Allocator->Commit(), S_OK);
    std::vector<uint8_t> Stream(size_t(Total), 0);
    LONGLONG Next = 0;
    int Outstanding = 0;
    auto request = [&] {
      IMediaSample *Sample = nullptr;
      EXPECT_EQ(Allocator->GetBuffer(&Sample, nullptr, nullptr, 0), S_OK);
      // The reader takes byte positions as sample times, scaled by UNITS. With a Chunk of 32768
      // the second request runs from 32768 * UNITS to 65536 * UNITS.
      REFERENCE_TIME Start = Next * UNITS, Stop = (Next + Chunk) * UNITS;
      Sample->SetTime(&Start, &Stop);
      // The position travels as the user value, so each finished sample can be copied to its place
      // whatever order they come back in.
      EXPECT_EQ(Reader->Request(Sample, DWORD_PTR(Next)), S_OK);
      Next += Chunk;
      ++Outstanding;
    };
    while (Outstanding < Depth && Next < Total)
      request();
    while (Outstanding > 0) {
      IMediaSample *Sample = nullptr;
      DWORD_PTR At = 0;
      EXPECT_EQ(Reader->WaitForNext(INFINITE, &Sample, &At), S_OK);
      --Outstanding;
      BYTE *Data = nullptr;
      Sample->GetPointer(&Data);
      const LONG Got = Sample->GetActualDataLength();
      // Only the last request may come back short. For the clip, 221184 bytes in chunks of 32768,
      // it starts at 196608 and yields 24576.
      EXPECT_EQ(Got, std::min<LONGLONG>(Chunk, Total - LONGLONG(At)));
      std::memcpy(Stream.data() + At, Data, size_t(Got));
      // The buffer must go back to the allocator before the next request, since GetBuffer would
      // otherwise wait for a free one with all of them in use.
      Sample->Release();
      if (Next < Total)
        request();
    }
    Allocator->Decommit();
    Allocator->Release();
    return Stream;
  }

  IGraphBuilder *Graph = nullptr;
  Puller *Sink = nullptr;
};

TEST_F(PullTest, TheClipPullsWhole) {
  IAsyncReader *Reader = connect(BuiltInClip, "SAMPLE");
  ASSERT_NE(Reader, nullptr);
  const std::vector<uint8_t> Pulled = pullAll(Reader, 32768, 4);
  ASSERT_EQ(Pulled.size(), 221184u);
  std::vector<uint8_t> Expected(221184);
  // Reads the same bytes again in one synchronous call, as a reference for the queued requests.
  ASSERT_EQ(Reader->SyncRead(0, 221184, Expected.data()), S_OK);
  EXPECT_EQ(Pulled, Expected);
}

TEST_F(PullTest, TwoFilesPullAsOneOnceConnected) {
  const std::vector<uint8_t> First = mpegBytes(Mpeg2Rate10000, 300000), Second = mpegBytes(Mpeg2Rate10000, 123457);
  writeFile("C:\\first.mpg", First);
  writeFile("C:\\second.mpg", Second);
  CNetSourceFilter *Source = makeFilter();
  Source->SetSourceMode(LocalFiles);
  ASSERT_EQ(Source->Load("C:\\first.mpg", nullptr), S_OK);
  // The second file has to be added between Load and the connection, which is why connect() is not
  // used here.
  ASSERT_EQ(Source->AddFile("C:\\second.mpg"), S_OK);
  ASSERT_EQ(Graph->AddFilter(Source, "source"), S_OK);
  ASSERT_EQ(Graph->AddFilter(Sink, "puller"), S_OK);
  ASSERT_EQ(Graph->ConnectDirect(pinOf(Source), &Sink->Input, nullptr), S_OK);
  // The request at 262144 spans the join at 300000, so one sample must hold bytes of both files.
  // The last one starts at 393216 and yields 30241 of the 423457 bytes.
  const std::vector<uint8_t> Pulled = pullAll(Sink->Input.Reader, 65536, 3);
  std::vector<uint8_t> Expected = First;
  Expected.insert(Expected.end(), Second.begin(), Second.end());
  EXPECT_EQ(Pulled, Expected) << "the real bytes, the connect phase over";
}

TEST_F(PullTest, FlushHandsBackQueuedSamples) {
  IAsyncReader *Reader = connect(BuiltInClip, "SAMPLE");
  ASSERT_NE(Reader, nullptr);
  ALLOCATOR_PROPERTIES Want{3, 4096, 1, 0};
  IMemAllocator *Allocator = nullptr;
  ASSERT_EQ(Reader->RequestAllocator(nullptr, &Want, &Allocator), S_OK);
  ASSERT_EQ(Allocator->Commit(), S_OK);
  IPin *Pin = nullptr;
  ASSERT_EQ(Reader->QueryInterface(IID_IPin, reinterpret_cast<void **>(&Pin)), S_OK);
  for (int I = 0; I < 3; ++I) {
    IMediaSample *Sample = nullptr;
    ASSERT_EQ(Allocator->GetBuffer(&Sample, nullptr, nullptr, 0), S_OK);
    REFERENCE_TIME Start = I * 4096 * UNITS, Stop = (I + 1) * 4096 * UNITS;
    Sample->SetTime(&Start, &Stop);
    ASSERT_EQ(Reader->Request(Sample, I), S_OK);
  }
  // Nothing waits for the requests before the flush, so some may already have been read. That is
  // why the loop accepts both S_OK and VFW_E_TIMEOUT.
  ASSERT_EQ(Pin->BeginFlush(), S_OK);
  int Back = 0;
  for (;;) {
    IMediaSample *Sample = nullptr;
    DWORD_PTR User = 0;
    const HRESULT Result = Reader->WaitForNext(0, &Sample, &User);
    if (!Sample) {
      // During a flush, no sample together with this result means that the queue is empty. The
      // loop therefore has to run before EndFlush.
      EXPECT_EQ(Result, VFW_E_WRONG_STATE);
      break;
    }
    EXPECT_TRUE(Result == S_OK || Result == VFW_E_TIMEOUT) << std::hex << Result;
    // Each sample handed back carries a reference that is now the caller's to release.
    Sample->Release();
    ++Back;
  }
  EXPECT_EQ(Back, 3);
  ASSERT_EQ(Pin->EndFlush(), S_OK);
  Pin->Release();
  Allocator->Decommit();
  Allocator->Release();
}

} // namespace
} // namespace netsrc::test
