// The filter at the head of a playback graph built as the player builds it:
// the splitter, both decoder stand-ins and keeping renderers added by class
// identifier first, then the source's pin rendered into them; and streams
// the suite's own encoder and multiplexer write.
#pragma once

#include "graph_fixture.h"
#include "keeping_renderer.h"

#include "codec/psmux/tests/encoder_harness.h"
#include "netsrcfilt/netsrcfilt.h"
#include "platform/dshow/mpeg_guids.h"
#include "platform/outside/mpegadec/mpegadec.h"
#include "platform/outside/mpegvdec/mpegvdec.h"

#include <string>
#include <vector>

namespace netsrc::test {

using tavisk::dshow::mpegsplit::test::KeepingRenderer;
using tavisk::dshow::mpegsplit::test::Kept;
using tavisk::dshow::test::asFilter;
using tavisk::dshow::test::GraphTest;

// Pictures pictures (29.97 a second) with their sound, as the capture
// filter hands them to the suite's encoder and multiplexer.
inline std::vector<uint8_t> suiteStream(bool Mpeg2, uint32_t Pictures) {
  psmux_test::EncoderConfig C;
  C.MuxType = Mpeg2 ? PSMUX_TYPE_MPEG2_PROGRAM : PSMUX_TYPE_MPEG1_SYSTEM;
  C.VideoType = Mpeg2 ? PSMUX_VIDEO_MPEG2_INTERLACED : PSMUX_VIDEO_MPEG1;
  C.Height = Mpeg2 ? 480 : 240;
  C.VideoBitRate = Mpeg2 ? 4000000 : 1150000;
  psmux_test::EncoderHarness E(C);
  EXPECT_EQ(E.InitResult, 0u);
  EXPECT_EQ(E.setup(), 0u);
  EXPECT_EQ(E.systemHeader(), 0u);
  uint64_t SoundDone = 0;
  DWORD Status = 0;
  for (uint32_t K = 0; K < Pictures; ++K) {
    const bool Last = K + 1 == Pictures;
    E.putPicture(K, Last);
    const uint64_t SoundEnd = uint64_t(K + 1) * C.InputRate * 1001 / 30000;
    E.putSound(SoundDone, uint32_t(SoundEnd - SoundDone), Last);
    SoundDone = SoundEnd;
    E.drain(Status);
  }
  EXPECT_EQ(E.finish(), 0u);
  return E.Stream;
}

class NetGraphTest : public GraphTest {
protected:
  void SetUp() override {
    GraphTest::SetUp();
    if (HasFatalFailure())
      return;
    for (const char *Module :
         {"netsrcfilt.so", "mpegsplit.so", "mpegvdec.so", "mpegadec.so"})
      ASSERT_EQ(registerModule(std::string(TAVISK_BIN_DIR) + "/" + Module),
                S_OK)
          << Module;
    // The fixture's test parser takes any stream: without it a stream the
    // splitter refuses has nowhere else to go, as in the player's graph.
    ASSERT_EQ(unregisterModule(std::string(DSHOW_TEST_MODULE_DIR) +
                               "/dshow_test_transform.so"),
              S_OK);
  }

  static HRESULT unregisterModule(const std::string &HostPath) {
    HMODULE Module = LoadLibrary(("Z:" + HostPath).c_str());
    if (!Module)
      return HRESULT_FROM_WIN32(GetLastError());
    auto Unregister =
        reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void *>(
            GetProcAddress(Module, "DllUnregisterServer")));
    HRESULT Result = Unregister ? Unregister() : E_FAIL;
    FreeLibrary(Module);
    return Result;
  }

  // The length the source states, through the reader the splitter uses.
  LONGLONG statedLength() {
    IBaseFilter *Source = nullptr;
    if (Graph->FindFilterByName("Network Source", &Source) != S_OK)
      return -1;
    IPin *Out = tavisk::dshow::test::pinOf(Source, PINDIR_OUTPUT);
    Source->Release();
    IAsyncReader *Reader = nullptr;
    Out->QueryInterface(IID_IAsyncReader, reinterpret_cast<void **>(&Reader));
    Out->Release();
    LONGLONG Total = -1, Available = -1;
    if (Reader) {
      Reader->Length(&Total, &Available);
      Reader->Release();
    }
    return Total;
  }

  IBaseFilter *create(REFCLSID Clsid, const char *Name) {
    IBaseFilter *F = nullptr;
    EXPECT_EQ(CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IBaseFilter, reinterpret_cast<void **>(&F)),
              S_OK);
    return F ? add(F, Name) : nullptr;
  }

  // The player's build: splitter, decoders and renderers first, then the
  // source in Mode over Files (the first loaded, the others added), its
  // pin rendered. The result of that render.
  HRESULT build(bool Mpeg2, LONG Mode, const std::vector<std::string> &Files) {
    create(Mpeg2 ? CLSID_MMSPLITTER : CLSID_MPEG1Splitter,
           Mpeg2 ? "MPEG-2 Splitter" : nullptr);
    create(CLSID_OutsideMpegVideoDecoder, nullptr);
    create(CLSID_OutsideMpegAudioDecoder, nullptr);
    Video = new KeepingRenderer(MEDIATYPE_Video, {MEDIASUBTYPE_YUY2});
    add(asFilter(Video), "Video Renderer");
    Audio = new KeepingRenderer(MEDIATYPE_Audio, {MEDIASUBTYPE_PCM});
    add(asFilter(Audio), "Audio Renderer");

    IBaseFilter *Source = create(CLSID_NetSourceFilter, "Network Source");
    if (!Source)
      return E_FAIL;
    ISourceControl *Control2 = nullptr;
    IFileSourceFilter *FileSource = nullptr;
    EXPECT_EQ(Source->QueryInterface(IID_ISourceControl,
                                     reinterpret_cast<void **>(&Control2)),
              S_OK);
    EXPECT_EQ(Source->QueryInterface(IID_IFileSourceFilter,
                                     reinterpret_cast<void **>(&FileSource)),
              S_OK);
    if (!Control2 || !FileSource)
      return E_FAIL;
    EXPECT_EQ(Control2->SetSourceMode(Mode), S_OK);
    HRESULT Result =
        FileSource->Load(Files.empty() ? "clip" : Files[0].c_str(), nullptr);
    for (size_t I = 1; Result == S_OK && I < Files.size(); ++I)
      EXPECT_EQ(Control2->AddFile(Files[I].c_str()), S_OK);
    Control2->Release();
    FileSource->Release();
    if (FAILED(Result))
      return Result;
    IPin *Out = tavisk::dshow::test::pinOf(Source, PINDIR_OUTPUT);
    if (!Out)
      return E_FAIL;
    Result = Graph->Render(Out);
    Out->Release();
    return Result;
  }

  void writeFile(const std::string &Path, const uint8_t *Bytes, size_t Size) {
    HANDLE F = CreateFile(Path.c_str(), GENERIC_WRITE, 0, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(F, INVALID_HANDLE_VALUE) << Path;
    DWORD Written = 0;
    ASSERT_TRUE(Size == 0 ||
                WriteFile(F, Bytes, DWORD(Size), &Written, nullptr));
    ASSERT_EQ(Written, Size);
    CloseHandle(F);
  }

  // Stream as one file, or split into two at a 2048-byte boundary near its
  // middle (inside a pack for most multiplexers: the list must join the
  // bytes exactly).
  std::vector<std::string> writeFiles(const std::vector<uint8_t> &Stream,
                                      bool Split) {
    if (!Split) {
      writeFile("C:\\one.mpg", Stream.data(), Stream.size());
      return {"C:\\one.mpg"};
    }
    const size_t Cut = Stream.size() / 2 / 2048 * 2048 + 1000;
    writeFile("C:\\part1.mpg", Stream.data(), Cut);
    writeFile("C:\\part2.mpg", Stream.data() + Cut, Stream.size() - Cut);
    return {"C:\\part1.mpg", "C:\\part2.mpg"};
  }

  // Seconds of sound the audio renderer has taken.
  double soundSeconds() {
    const auto *Format = reinterpret_cast<const WAVEFORMATEX *>(Audio->type().Format());
    if (!Format || Format->nAvgBytesPerSec == 0)
      return 0;
    size_t Bytes = 0;
    for (const Kept &K : Audio->samples())
      Bytes += K.Bytes.size();
    return double(Bytes) / Format->nAvgBytesPerSec;
  }

  LONG runToCompletion() {
    EXPECT_EQ(Control->Run(), S_OK);
    LONG Code = 0;
    EXPECT_EQ(Events->WaitForCompletion(30000, &Code), S_OK);
    return Code;
  }

  KeepingRenderer *Video = nullptr;
  KeepingRenderer *Audio = nullptr;
};

} // namespace netsrc::test
