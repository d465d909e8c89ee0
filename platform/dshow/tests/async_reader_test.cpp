// "File Source (Async.)": alignment and flush rules of IAsyncReader, loading,
// and RenderFile with nothing to pull the stream.
#include "graph_fixture.h"

#include <cstring>

namespace tavisk::dshow::test {
namespace {

// Gives each test a file of 1000 known bytes and a fresh source filter with nothing loaded. A test
// calls load() to get the reader, or drives the loader itself to see the errors.
class AsyncReaderTest : public GraphTest {
protected:
  void SetUp() override {
    GraphTest::SetUp();
    HANDLE F = CreateFile(Path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(F, INVALID_HANDLE_VALUE);
    // The bytes follow from their index, wrapping at 256: byte 0 is 3, byte 36 is 255 and byte 37
    // is 6.
    for (int I = 0; I < FileBytes; ++I)
      Bytes[I] = uint8_t(I * 7 + 3);
    DWORD Written = 0;
    ASSERT_TRUE(WriteFile(F, Bytes, FileBytes, &Written, nullptr));
    // Closed before any test loads the file, because the handle was opened without sharing.
    CloseHandle(F);
    ASSERT_EQ(CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void **>(&Source)),
              S_OK);
    // The tests use Source without releasing it themselves; the reference from creation goes on
    // this list.
    Added.push_back(Source);
  }
  // Loads the file and hands out the reader of its pin.
  IAsyncReader *load() {
    IFileSourceFilter *Loader = nullptr;
    EXPECT_EQ(Source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void **>(&Loader)), S_OK);
    EXPECT_EQ(Loader->Load(Path, nullptr), S_OK);
    Loader->Release();
    IPin *Pin = pinOf(Source, PINDIR_OUTPUT);
    EXPECT_NE(Pin, nullptr);
    IAsyncReader *Reader = nullptr;
    // A missing pin gives a null reader instead of a crash, so callers assert on the result. They
    // also own the reference and must release it.
    if (Pin) {
      Pin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void **>(&Reader));
      Pin->Release();
    }
    return Reader;
  }
  // A reader's request carries its byte range in the sample times, scaled by UNITS (10,000,000).
  // Position 512 with length 512 becomes 5,120,000,000 to 10,240,000,000, which needs 64 bits; the
  // end is exclusive.
  static void setRange(IMediaSample *Sample, LONGLONG Position, LONGLONG Length) {
    REFERENCE_TIME Start = Position * UNITS, End = (Position + Length) * UNITS;
    Sample->SetTime(&Start, &End);
  }

  static constexpr const char *Path = "C:\\clip.bin";
  static constexpr int FileBytes = 1000;
  uint8_t Bytes[FileBytes];
  IBaseFilter *Source = nullptr;
};

TEST_F(AsyncReaderTest, LoadingAndItsErrors) {
  IFileSourceFilter *Loader = nullptr;
  ASSERT_EQ(Source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void **>(&Loader)), S_OK);
  // Not loaded: no pin.
  EXPECT_EQ(pinOf(Source, PINDIR_OUTPUT), nullptr);
  // The failed loads come first to show that they leave the filter able to load; after the one
  // success a further Load is refused.
  EXPECT_EQ(Loader->Load("C:\\missing.bin", nullptr), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Loader->Load(nullptr, nullptr), E_POINTER);
  ASSERT_EQ(Loader->Load(Path, nullptr), S_OK);
  EXPECT_EQ(Loader->Load(Path, nullptr), E_UNEXPECTED);
  LPOLESTR Name = nullptr;
  AM_MEDIA_TYPE Type{};
  ASSERT_EQ(Loader->GetCurFile(&Name, &Type), S_OK);
  EXPECT_STREQ(Name, Path);
  EXPECT_EQ(Type.majortype, MEDIATYPE_Stream);
  // The name and the format block inside Type were allocated for the caller, so both are freed
  // here.
  CoTaskMemFree(Name);
  FreeMediaType(Type);
  Loader->Release();
}

TEST_F(AsyncReaderTest, AlignmentRules) {
  IAsyncReader *Reader = load();
  ASSERT_NE(Reader, nullptr);
  LONGLONG Total = 0, Available = 0;
  EXPECT_EQ(Reader->Length(&Total, &Available), S_OK);
  EXPECT_EQ(Total, FileBytes);

  // Two buffers of 512 bytes, aligned to 512 and with no prefix. The alignment asked for here is
  // what the cases below are measured against.
  ALLOCATOR_PROPERTIES Want{2, 512, 512, 0};
  IMemAllocator *Allocator = nullptr;
  ASSERT_EQ(Reader->RequestAllocator(nullptr, &Want, &Allocator), S_OK);
  // An allocator hands out buffers only once it is committed.
  ASSERT_EQ(Allocator->Commit(), S_OK);
  IMediaSample *Sample = nullptr;
  ASSERT_EQ(Allocator->GetBuffer(&Sample, nullptr, nullptr, 0), S_OK);

  // In turn a bad start, a bad length, and a range where both are multiples of 256 but not of 512.
  // The queued and the direct read must refuse them alike.
  struct Case {
    LONGLONG Position, Length;
    HRESULT Expected;
  } Cases[] = {{1, 512, VFW_E_BADALIGN}, {0, 100, VFW_E_BADALIGN}, {256, 256, VFW_E_BADALIGN}};
  for (const Case &C : Cases) {
    setRange(Sample, C.Position, C.Length);
    EXPECT_EQ(Reader->Request(Sample, 1), C.Expected) << C.Position << "+" << C.Length;
    EXPECT_EQ(Reader->SyncReadAligned(Sample), C.Expected) << C.Position << "+" << C.Length;
  }
  // Aligned: read through the queue; the last block stops at the end.
  setRange(Sample, 512, 512);
  ASSERT_EQ(Reader->Request(Sample, 77), S_OK);
  IMediaSample *Back = nullptr;
  DWORD_PTR User = 0;
  // The block would run to 1024 but the file ends at 1000, so 488 bytes arrive and the short read
  // is reported as S_FALSE.
  EXPECT_EQ(Reader->WaitForNext(10000, &Back, &User), S_FALSE);
  EXPECT_EQ(Back, Sample);
  EXPECT_EQ(User, 77u);
  EXPECT_EQ(Sample->GetActualDataLength(), FileBytes - 512);
  BYTE *Data = nullptr;
  Sample->GetPointer(&Data);
  EXPECT_EQ(std::memcmp(Data, Bytes + 512, FileBytes - 512), 0);
  setRange(Sample, 0, 512);
  EXPECT_EQ(Reader->SyncReadAligned(Sample), S_OK);
  EXPECT_EQ(std::memcmp(Data, Bytes, 512), 0);

  // A plain read may start and end anywhere.
  BYTE Odd[10];
  EXPECT_EQ(Reader->SyncRead(3, 10, Odd), S_OK);
  EXPECT_EQ(std::memcmp(Odd, Bytes + 3, 10), 0);
  // Only the 5 bytes from 995 to 999 are left.
  EXPECT_EQ(Reader->SyncRead(995, 10, Odd), S_FALSE);
  EXPECT_EQ(Reader->SyncRead(0, 10, nullptr), E_POINTER);
  // The refused requests must not have been queued: the one good request was already collected, so
  // a wait of 0 finds nothing.
  EXPECT_EQ(Reader->WaitForNext(0, &Back, &User), VFW_E_TIMEOUT);

  Sample->Release();
  Allocator->Decommit();
  Allocator->Release();
  Reader->Release();
}

TEST_F(AsyncReaderTest, FlushReturnsEveryRequest) {
  IAsyncReader *Reader = load();
  ASSERT_NE(Reader, nullptr);
  // Three buffers of 256 bytes: the ranges start at 0, 256 and 512 and all end inside the file, so
  // a short read cannot blur the results.
  ALLOCATOR_PROPERTIES Want{3, 256, 1, 0};
  IMemAllocator *Allocator = nullptr;
  ASSERT_EQ(Reader->RequestAllocator(nullptr, &Want, &Allocator), S_OK);
  ASSERT_EQ(Allocator->Commit(), S_OK);
  IMediaSample *Samples[3] = {};
  for (int I = 0; I < 3; ++I) {
    ASSERT_EQ(Allocator->GetBuffer(&Samples[I], nullptr, nullptr, 0), S_OK);
    setRange(Samples[I], I * 256, 256);
  }
  ASSERT_EQ(Reader->Request(Samples[0], 0), S_OK);
  ASSERT_EQ(Reader->Request(Samples[1], 1), S_OK);
  ASSERT_EQ(Reader->BeginFlush(), S_OK);
  // A refused sample is not queued, so Samples[2] is free to be used again after EndFlush.
  EXPECT_EQ(Reader->Request(Samples[2], 2), VFW_E_WRONG_STATE);
  // Both come back, whether read or not, and then nothing more.
  int Returned = 0;
  // The result code is the same for a returned request and for an empty queue, so the null sample
  // is what ends the loop. The wait can be INFINITE because an empty queue answers at once during
  // a flush.
  for (;;) {
    IMediaSample *Back = nullptr;
    DWORD_PTR User = 0;
    HRESULT Result = Reader->WaitForNext(INFINITE, &Back, &User);
    if (!Back) {
      EXPECT_EQ(Result, VFW_E_WRONG_STATE);
      break;
    }
    EXPECT_EQ(Result, VFW_E_WRONG_STATE);
    ++Returned;
  }
  EXPECT_EQ(Returned, 2);
  ASSERT_EQ(Reader->EndFlush(), S_OK);
  // Shows that the reader works again after the flush: this request must succeed and bring back
  // its own user value, with nothing left over from before.
  ASSERT_EQ(Reader->Request(Samples[2], 2), S_OK);
  IMediaSample *Back = nullptr;
  DWORD_PTR User = 0;
  EXPECT_EQ(Reader->WaitForNext(10000, &Back, &User), S_OK);
  EXPECT_EQ(User, 2u);
  // These are the references from GetBuffer; the pointers WaitForNext returned are not released
  // separately.
  for (IMediaSample *S : Samples)
    S->Release();
  Allocator->Decommit();
  Allocator->Release();
  Reader->Release();
}

TEST_F(AsyncReaderTest, RenderFileThroughARegisteredParser) {
  // Nothing in the graph renders video yet: the parser is tried, the file
  // cannot be rendered, and the graph is left as it was.
  EXPECT_EQ(Graph->RenderFile(Path, nullptr), VFW_E_CANNOT_RENDER);
  IEnumFilters *Enum = nullptr;
  ASSERT_EQ(Graph->EnumFilters(&Enum), S_OK);
  IBaseFilter *F = nullptr;
  // S_FALSE for one filter asked means that the graph is empty, so the file source used in the
  // attempt is gone again.
  EXPECT_EQ(Enum->Next(1, &F, nullptr), S_FALSE);
  Enum->Release();

  // With a renderer: file source, registered parser, renderer.
  auto *Recorder = new RecordingRenderer(MEDIASUBTYPE_YUY2);
  // The renderer must be in the graph before RenderFile runs, as the first attempt failed without
  // one.
  add(asFilter(Recorder), "Recorder");
  ASSERT_EQ(Graph->RenderFile(Path, nullptr), S_OK);
  IBaseFilter *Parser = nullptr;
  ASSERT_EQ(Graph->FindFilterByName("Test Stream Parser", &Parser), S_OK);
  // The lookup added a reference. Only the filter's presence matters, so it is given back at once.
  Parser->Release();
  IBaseFilter *File = nullptr;
  // RenderFile names the source filter after the path it was given.
  ASSERT_EQ(Graph->FindFilterByName(Path, &File), S_OK);
  File->Release();
  // Finding the filters shows only that they were added; the connected pin shows that the chain
  // reaches the renderer.
  EXPECT_TRUE(Recorder->GetPin(0)->IsConnected());

  // A file that cannot be opened keeps its own error and is not reported as VFW_E_CANNOT_RENDER.
  EXPECT_EQ(Graph->RenderFile("C:\\missing.bin", nullptr), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Graph->RenderFile(nullptr, nullptr), E_POINTER);
}

} // namespace
} // namespace tavisk::dshow::test
