// A second process for the card's multi-process tests.
//
//   tvcard_peer stream FILE SECONDS   builds tuner, crossbar and video capture
//                                     of card 0, runs them on the clock for
//                                     SECONDS and appends "frame station" for
//                                     every picture it captures to FILE (a
//                                     host path), one line each, flushed
#include "platform/dshow/base/base.h"
#include "platform/dshow/tv_interfaces.h"
#include "platform/dshow/tvcard/picture.h"
#include "card_devices.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace tavisk::tvcard;
using tavisk::tvcard::test::nthPin;

namespace {

// Ends the capture graph: each picture that arrives is reduced to its brightness, the code strip
// in it is decoded, and the result becomes one line of text. The file handle is borrowed, and main
// closes it.
class StripWriter final : public CBaseRenderer {
public:
  explicit StripWriter(FILE *Out) : CBaseRenderer(GUID_NULL, "Strip writer", nullptr, nullptr), Out(Out) {}
  // DoRenderSample picks bytes by the YUY2 layout, so a connection with any other subtype is
  // refused here.
  HRESULT CheckMediaType(const CMediaType *Type) override {
    return *Type->Subtype() == MEDIASUBTYPE_YUY2 ? S_OK : E_FAIL;
  }
  HRESULT DoRenderSample(IMediaSample *Sample) override {
    BYTE *Data = nullptr;
    Sample->GetPointer(&Data);
    std::vector<uint8_t> Luma(720 * 480);
    // YUY2 stores a brightness byte at every even offset, so pixel 3 comes from byte 6. The loop
    // reads 691,200 bytes, a full 720 by 480 picture.
    for (size_t I = 0; I < Luma.size(); ++I)
      Luma[I] = Data[I * 2];
    uint32_t Code = readStrip(Luma.data(), 720, 720, 480);
    // The low byte is the frame number, so it runs from 0 to 255, and the upper 16 bits are the
    // station: 0x00050012 is written as "18 5".
    std::fprintf(Out, "%u %u\n", Code & 0xFF, Code >> 16);
    std::fflush(Out);
    return S_OK;
  }

private:
  FILE *Out;
};

// A missing device ends the process with code 2, so main can use the result without a null check.
IBaseFilter *device(const GUID &Category) {
  IBaseFilter *Filter = tavisk::tvcard::test::findCardDevice(Category);
  if (!Filter)
    std::exit(2);
  return Filter;
}

} // namespace

int main(int Argc, char **Argv) {
  if (Argc != 4 || strcmp(Argv[1], "stream") != 0)
    return 100;
  // Append mode keeps the lines that are already in the file.
  FILE *Out = std::fopen(Argv[2], "a");
  if (!Out)
    return 3;
  CoInitialize(nullptr);
  IGraphBuilder *Graph = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void **>(&Graph))))
    return 4;
  IBaseFilter *Tuner = device(AM_KSCATEGORY_TVTUNER), *Crossbar = device(AM_KSCATEGORY_CROSSBAR),
              *Capture = device(CLSID_VideoInputDeviceCategory);
  auto *Writer = new StripWriter(Out);
  IBaseFilter *Sink = nullptr;
  Writer->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void **>(&Sink));
  Graph->AddFilter(Tuner, "Tuner");
  Graph->AddFilter(Crossbar, "Crossbar");
  Graph->AddFilter(Capture, "Capture");
  Graph->AddFilter(Sink, "Sink");
  // Both filters of a pair must be in the graph before their pins are connected. Comparing with
  // S_OK also turns away success codes that report only a partial result.
  if (Graph->Connect(nthPin(Tuner, PINDIR_OUTPUT, 0), nthPin(Crossbar, PINDIR_INPUT, 0)) != S_OK ||
      Graph->Connect(nthPin(Crossbar, PINDIR_OUTPUT, 0), nthPin(Capture, PINDIR_INPUT, 0)) != S_OK ||
      Graph->Connect(nthPin(Capture, PINDIR_OUTPUT, 0), nthPin(Sink, PINDIR_INPUT, 0)) != S_OK)
    return 5;
  IMediaControl *Control = nullptr;
  Graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&Control));
  if (FAILED(Control->Run()))
    return 6;
  Sleep(DWORD(std::atoi(Argv[3])) * 1000);
  // Stopping comes before fclose because DoRenderSample writes to the same handle while the graph
  // runs.
  Control->Stop();
  std::fclose(Out);
  return 0;
}
