/*
 * Builds synthetic MPEG audio input and runs the decoder filter on it inside a real filter graph.
 * SetUp must come first, since it creates the graph and the decoder; connect then joins source,
 * decoder and sink, and pause makes the graph ready for pushed samples. What the decoder delivers
 * collects in Sink, where pcm reads it, while errors arrive as graph events.
 */
#include "filter_fixture.h"

#include "platform/kernel/kernel.h"

#include <cstring>

namespace madecfilt::test {

CMediaType mpegAudioType(const GUID &Subtype, int Rate, int Channels, WORD HeadLayer) {
  CMediaType Type(&MEDIATYPE_Audio);
  Type.SetSubtype(&Subtype);
  Type.SetFormatType(&FORMAT_WaveFormatEx);
  MPEG1WAVEFORMAT Format{};
  Format.wfx.wFormatTag = WAVE_FORMAT_MPEG;
  Format.wfx.nChannels = WORD(Channels);
  Format.wfx.nSamplesPerSec = DWORD(Rate);
  // The bytes that follow the basic wave format: 40 - 18 = 22.
  Format.wfx.cbSize = sizeof(MPEG1WAVEFORMAT) - sizeof(WAVEFORMATEX);
  Format.fwHeadLayer = HeadLayer;
  Type.SetFormat(reinterpret_cast<const BYTE *>(&Format), sizeof Format);
  Type.SetVariableSize();
  return Type;
}

namespace {
// Packs bit fields most significant bit first, as MPEG audio headers and codes are laid out.
class BitWriter {
public:
  void put(uint32_t Value, int Bits) {
    for (int I = Bits - 1; I >= 0; --I) {
      // A new zero byte is begun at a byte boundary, so the line below needs to OR in only the one
      // bits.
      if (Used % 8 == 0)
        Out.push_back(0);
      Out.back() |= uint8_t(((Value >> I) & 1) << (7 - Used % 8));
      ++Used;
    }
  }
  Bytes Out;

private:
  size_t Used = 0;
};
}  // namespace

// With allocations 3 and 0 the coded part is 32 header bits, 256 allocation bits, 6 scale factor
// bits and 12 codes of 4 bits: 342 bits, or 43 bytes.
Bytes layer1Frame(int LeftAlloc, int RightAlloc) {
  BitWriter W;
  W.put(0xFFFFC400, 32);  // sync, MPEG-1, Layer I, no CRC, 384 kbit/s, 48 kHz, stereo
  const int Alloc[2] = {LeftAlloc, RightAlloc};
  for (int Subband = 0; Subband < 32; ++Subband)
    for (int Ch = 0; Ch < 2; ++Ch)
      W.put(Subband == 0 ? uint32_t(Alloc[Ch]) : 0, 4);
  for (int Ch = 0; Ch < 2; ++Ch)
    if (Alloc[Ch])
      W.put(8, 6);  // scale factor index 8
  for (int Block = 0; Block < 12; ++Block)
    for (int Ch = 0; Ch < 2; ++Ch)
      if (Alloc[Ch] && Alloc[Ch] < 15) {
        const int Bits = Alloc[Ch] + 1;
        W.put(Block % 2 ? (1u << Bits) - 2 : 1, Bits);
      }
  // Zero fill up to the length the header implies, 48 x 384000 / 48000 = 384, so the next frame's
  // header lies where the frame search looks for it.
  W.Out.resize(384, 0);
  return W.Out;
}

Bytes pesPacket(const Bytes &Header, const Bytes &Payload) {
  Bytes P = {0x00, 0x00, 0x01, 0xC0, 0, 0};
  P.insert(P.end(), Header.begin(), Header.end());
  P.insert(P.end(), Payload.begin(), Payload.end());
  // The length counts what follows the first six bytes, high byte first: a 3-byte header and 2304
  // payload bytes give 2307, stored as 0x09 0x03.
  P[4] = uint8_t((P.size() - 6) >> 8);
  P[5] = uint8_t(P.size() - 6);
  return P;
}

static HRESULT registerModule(const std::string &HostPath) {
  HMODULE Module = LoadLibrary(("Z:" + HostPath).c_str());
  if (!Module)
    return HRESULT_FROM_WIN32(GetLastError());
  auto Register = reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void *>(GetProcAddress(Module, "DllRegisterServer")));
  HRESULT Result = Register ? Register() : E_FAIL;
  FreeLibrary(Module);
  return Result;
}

void MadecFilterTest::SetUp() {
  // The drives come first because registerModule loads its library through a Z: path, and the
  // graph's class must be registered before CoCreateInstance can find it.
  ASSERT_EQ(tavisk::kernel::writeDefaultDrives(), DWORD(ERROR_SUCCESS));
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  ASSERT_EQ(registerModule(std::string(TAVISK_BIN_DIR) + "/dshowgraph.so"), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void **>(&Graph)),
            S_OK);
  Graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&Control));
  Graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void **>(&Events));
  HRESULT Result = S_OK;
  // The decoder is created directly, without registration. Filter gives access to the class's own
  // methods; AsFilter carries the reference that TearDown releases.
  Filter = static_cast<MpegAudioDecoderFilter *>(MpegAudioDecoderFilter::CreateInstance(nullptr, &Result));
  AsFilter = filters::test::held(Filter);
  ASSERT_EQ(Graph->AddFilter(AsFilter, "Decoder"), S_OK);
}

void MadecFilterTest::TearDown() {
  // The null checks matter because a failed assertion in SetUp leaves the later pointers unset.
  // The graph is stopped before its filters are released, and COM is closed last.
  if (Control) {
    Control->Stop();
    Control->Release();
  }
  if (Events)
    Events->Release();
  for (IBaseFilter *F : {SourceFilter, SinkFilter, AsFilter})
    if (F)
      F->Release();
  if (Graph)
    Graph->Release();
  CoUninitialize();
}

void MadecFilterTest::connect(const CMediaType &InType) {
  Source = new PushSource(InType, 1 << 16);
  SourceFilter = filters::test::held(Source);
  Sink = new CaptureSink([](const CMediaType &T) { return *T.Type() == MEDIATYPE_Audio; });
  SinkFilter = filters::test::held(Sink);
  ASSERT_EQ(Graph->AddFilter(SourceFilter, "Source"), S_OK);
  ASSERT_EQ(Graph->AddFilter(SinkFilter, "Sink"), S_OK);
  IPin *In = filters::test::pinOf(AsFilter, PINDIR_INPUT), *Out = filters::test::pinOf(AsFilter, PINDIR_OUTPUT);
  // The input is connected first, since the output type offered is derived from the input's
  // format.
  ASSERT_EQ(Graph->ConnectDirect(Source->pin(), In, &InType), S_OK);
  ASSERT_EQ(Graph->ConnectDirect(Out, Sink->pin(), nullptr), S_OK);
  In->Release();
  Out->Release();
}

void MadecFilterTest::pause() {
  ASSERT_TRUE(SUCCEEDED(Control->Pause()));
  OAFilterState State;
  // Pausing may complete asynchronously, so this waits up to 5000 ms for the state to be reached.
  ASSERT_EQ(Control->GetState(5000, &State), S_OK);
}

std::vector<LONG> MadecFilterTest::events() {
  std::vector<LONG> Codes;
  LONG Code;
  LONG_PTR P1, P2;
  // The zero timeout takes what is queued without waiting. Events are removed as they are read, so
  // a later call reports just what has arrived since.
  while (Events->GetEvent(&Code, &P1, &P2, 0) == S_OK) {
    Codes.push_back(Code);
    Events->FreeEventParams(Code, P1, P2);
  }
  return Codes;
}

std::vector<int16_t> MadecFilterTest::pcm() {
  std::vector<int16_t> All;
  for (const filters::test::Received &R : Sink->Samples) {
    const size_t Count = R.Data.size() / 2;
    const size_t At = All.size();
    All.resize(At + Count);
    std::memcpy(All.data() + At, R.Data.data(), Count * 2);
  }
  return All;
}

}  // namespace madecfilt::test
