// Decodes an MPEG-1/2 video elementary stream through the decoder filter, as
// a graph without a clock would: 64 KiB input samples from a source pin, the
// first stamped 0, every picture converted into a sample of the output
// allocator and delivered to a sink that drops it. Prints the pictures
// delivered.
//   mvdecfilt_bench FILE yuy2|rgb565|rgb24
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mvdecfilt/decoder_filter.h"

namespace {

// {6A1D2E30-8C4E-4D66-AB72-3F5C9E1F7D21}
DEFINE_GUID(CLSID_BenchSource, 0x6A1D2E30, 0x8C4E, 0x4D66, 0xAB, 0x72, 0x3F, 0x5C, 0x9E, 0x1F, 0x7D, 0x21);
// {6A1D2E30-8C4E-4D66-AB72-3F5C9E1F7D22}
DEFINE_GUID(CLSID_BenchSink, 0x6A1D2E30, 0x8C4E, 0x4D66, 0xAB, 0x72, 0x3F, 0x5C, 0x9E, 0x1F, 0x7D, 0x22);

constexpr LONG kSampleBytes = 64 << 10;

// An output pin without a thread of its own: main fetches the buffers, fills them and delivers
// them. It accepts every type because main names the exact one when it connects.
class SourcePin final : public CBaseOutputPin {
public:
  SourcePin(CBaseFilter *Filter, CCritSec *Lock, HRESULT *Result)
      : CBaseOutputPin("Bench source pin", Filter, Lock, Result, "Out") {}
  HRESULT CheckMediaType(const CMediaType *) override { return S_OK; }
  HRESULT DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) override {
    // With a single buffer, main's next GetDeliveryBuffer waits until the sample before it has
    // been released by everyone holding it.
    Request->cBuffers = 1;
    Request->cbBuffer = kSampleBytes;
    ALLOCATOR_PROPERTIES Actual{};
    return Allocator->SetProperties(Request, &Actual);
  }
};

// Takes any video type and counts the samples. Nothing keeps the picture, so its buffer can go
// back to the decoder's allocator as soon as the call returns.
class SinkPin final : public CBaseInputPin {
public:
  SinkPin(CBaseFilter *Filter, CCritSec *Lock, HRESULT *Result) : CBaseInputPin("Bench sink pin", Filter, Lock, Result, "In") {}
  HRESULT CheckMediaType(const CMediaType *Type) override {
    return Type->majortype == MEDIATYPE_Video ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  STDMETHODIMP Receive(IMediaSample *Sample) override {
    // The base class checks the state of the pin and the sample first. Only S_OK counts as a
    // picture; a sample turned away while flushing gives S_FALSE and is left out.
    HRESULT Result = CBaseInputPin::Receive(Sample);
    if (Result == S_OK)
      ++Pictures;
    return Result;
  }
  long Pictures = 0;
};

// The smallest filter that can carry a pin. The filter and its pin share one lock, and the filter
// owns the pin and deletes it. The base class gets the address of Lock before that member is
// constructed; the pin is made in the body, when Lock is ready.
template <class Pin> class OnePinFilter final : public CBaseFilter {
public:
  explicit OnePinFilter(REFCLSID Clsid) : CBaseFilter("Bench filter", nullptr, &Lock, Clsid) {
    HRESULT Result = S_OK;
    ThePin = new Pin(this, &Lock, &Result);
  }
  ~OnePinFilter() override { delete ThePin; }
  int GetPinCount() override { return 1; }
  CBasePin *GetPin(int Index) override { return Index == 0 ? ThePin : nullptr; }
  CCritSec Lock;
  Pin *ThePin;
};

// The input type around the stream's first sequence header and extension.
bool inputTypeOf(const std::vector<uint8_t> &Stream, CMediaType &Type) {
  size_t Start = 0;
  // Looks for the start code 00 00 01 B3. If there is none, Start stops three bytes before the
  // end, End falls beyond it and the size test below returns false.
  while (Start + 4 <= Stream.size() &&
         !(Stream[Start] == 0 && Stream[Start + 1] == 0 && Stream[Start + 2] == 1 && Stream[Start + 3] == 0xB3))
    ++Start;
  size_t End = Start + 4;
  // Up to the first start code that is neither the header nor an extension.
  for (; End + 4 <= Stream.size(); ++End)
    if (Stream[End] == 0 && Stream[End + 1] == 0 && Stream[End + 2] == 1 && Stream[End + 3] != 0xB5)
      break;
  // A header that runs to the end of the data with no start code after it is refused too, because
  // its length is then unknown.
  if (End + 4 > Stream.size() || End - Start > 150)
    return false;
  Type.majortype = MEDIATYPE_Video;
  Type.subtype = MEDIASUBTYPE_MPEG2_VIDEO;
  Type.formattype = FORMAT_MPEG2Video;
  // The header bytes begin inside the structure, at its last member, so the size is counted from
  // that offset and not from the structure's full size.
  const size_t Offset = offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
  BYTE *Format = Type.AllocFormatBuffer(ULONG(Offset + End - Start));
  std::memcpy(Format + Offset, Stream.data() + Start, End - Start);
  reinterpret_cast<MPEG2VIDEOINFO *>(Format)->cbSequenceHeader = DWORD(End - Start);
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE yuy2|rgb565|rgb24\n", argv[0]);
    return 2;
  }
  const std::string Format = argv[2];
  // Any other word, even a misspelt one, selects YUY2.
  const GUID &Subtype = Format == "rgb565" ? MEDIASUBTYPE_RGB565 : Format == "rgb24" ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_YUY2;
  std::vector<uint8_t> Stream;
  if (std::FILE *In = std::fopen(argv[1], "rb")) {
    uint8_t Chunk[1 << 16];
    for (size_t Got; (Got = std::fread(Chunk, 1, sizeof Chunk, In)) > 0;)
      Stream.insert(Stream.end(), Chunk, Chunk + Got);
    std::fclose(In);
  }
  // The added end code closes the stream even when the file has none, and gives inputTypeOf a
  // start code to stop at. An unreadable file leaves just these four bytes and ends in the message
  // about the missing header.
  static const uint8_t SequenceEnd[4] = {0, 0, 1, 0xB7};
  Stream.insert(Stream.end(), SequenceEnd, SequenceEnd + 4);
  CMediaType Input;
  if (!inputTypeOf(Stream, Input)) {
    std::fprintf(stderr, "no sequence header in %s\n", argv[1]);
    return 1;
  }

  CoInitialize(nullptr);
  auto *Decoder = new mvdecfilt::CMpegVideoDecoder(nullptr);
  // These objects start with a count of zero, so each gets one reference here, matched by the
  // release at the end.
  Decoder->NonDelegatingAddRef();
  auto *Source = new OnePinFilter<SourcePin>(CLSID_BenchSource);
  Source->NonDelegatingAddRef();
  auto *Sink = new OnePinFilter<SinkPin>(CLSID_BenchSink);
  Sink->NonDelegatingAddRef();
  int Exit = 1;
  // From here each step runs only if the ones before it succeeded, and Step keeps the first
  // failure for the message.
  HRESULT Step = Source->ThePin->Connect(Decoder->GetPin(0), &Input);
  // The output types follow from the input.
  CMediaType Output;
  bool Found = false;
  // Found is tested before the next type is fetched, so Output still holds the matching type when
  // the loop ends.
  for (int Position = 0; SUCCEEDED(Step) && !Found && Decoder->GetMediaType(Position, &Output) == S_OK; ++Position)
    Found = Output.subtype == Subtype;
  if (SUCCEEDED(Step))
    Step = Found ? Decoder->GetPin(1)->Connect(Sink->ThePin, &Output) : VFW_E_NO_ACCEPTABLE_TYPES;
  // The sink is paused first and the source last, so that whatever receives a sample is already
  // active. Pausing also commits the allocators; without that GetDeliveryBuffer fails.
  if (SUCCEEDED(Step))
    Step = Sink->Pause();
  if (SUCCEEDED(Step))
    Step = Decoder->Pause();
  if (SUCCEEDED(Step))
    Step = Source->Pause();
  if (FAILED(Step))
    std::fprintf(stderr, "cannot build the graph: 0x%08X\n", unsigned(Step));
  if (SUCCEEDED(Step)) {
    for (size_t At = 0; At < Stream.size(); At += kSampleBytes) {
      IMediaSample *Sample = nullptr;
      if (FAILED(Source->ThePin->GetDeliveryBuffer(&Sample, nullptr, nullptr, 0)))
        break;
      BYTE *Data = nullptr;
      Sample->GetPointer(&Data);
      // The last sample is shorter: 150,000 bytes go out as 65,536, 65,536 and 18,928. The actual
      // length must be set, as the buffer's size would otherwise be taken for it.
      const LONG Length = LONG(std::min<size_t>(kSampleBytes, Stream.size() - At));
      std::memcpy(Data, Stream.data() + At, size_t(Length));
      Sample->SetActualDataLength(Length);
      REFERENCE_TIME Start = 0, Stop = 1;
      // Null pointers clear the times, which matters because the same buffer comes back with each
      // turn.
      Sample->SetTime(At == 0 ? &Start : nullptr, At == 0 ? &Stop : nullptr);
      Sample->SetSyncPoint(At == 0);
      Sample->SetDiscontinuity(At == 0);
      Source->ThePin->Deliver(Sample);
      Sample->Release();
    }
    // The end is signalled after the last sample and before the count is read, so pictures the
    // decoder gives out only at the end are included.
    Decoder->GetPin(0)->EndOfStream();
    std::printf("%ld pictures\n", Sink->ThePin->Pictures);
    Exit = 0;
  }
  // Also reached when the set-up failed. The filters are stopped first because a pin refuses to
  // disconnect while its filter is running or paused, and both ends of each connection are
  // disconnected before the filters are released.
  Source->Stop();
  Decoder->Stop();
  Sink->Stop();
  Source->ThePin->Disconnect();
  Decoder->GetPin(0)->Disconnect();
  Decoder->GetPin(1)->Disconnect();
  Sink->ThePin->Disconnect();
  Source->NonDelegatingRelease();
  Sink->NonDelegatingRelease();
  Decoder->NonDelegatingRelease();
  CoUninitialize();
  return Exit;
}
