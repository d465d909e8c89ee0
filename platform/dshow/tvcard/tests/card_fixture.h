// A machine set up as tavisk-setup sets it up (card 0 installed, stations
// on the air for region 1), COM started, and helpers to find the card's
// devices and pins, build the capture graph and collect what it captures.
#pragma once

#include "platform/dshow/base/base.h"
#include "platform/dshow/tv_interfaces.h"
#include "platform/dshow/tvcard/card.h"
#include "platform/dshow/tvcard/picture.h"
#include "tools/testing/temp_machine_root.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace tavisk::tvcard::test {

// Keeps every sample it is given: times, and the bytes.
class Grabber final : public CBaseRenderer {
public:
  struct Sample {
    REFERENCE_TIME Start = 0, Stop = 0;
    bool Discontinuity = false;
    std::vector<uint8_t> Data;
  };
  Grabber() : CBaseRenderer(GUID_NULL, "Grabber", nullptr, nullptr) {}
  HRESULT CheckMediaType(const CMediaType *Type) override { return S_OK; }
  HRESULT DoRenderSample(IMediaSample *Sample) override;
  // Without a clock the card delivers as fast as it is taken: a sample
  // beyond Count waits until the limit is raised, so a test keeps a bounded
  // number of frames whatever the machine's load. Stopping lets the waiting
  // sample go, and what arrives until the next hold is not kept.
  void holdAt(size_t Count);
  HRESULT Inactive() override;
  HRESULT BeginFlush() override;
  std::vector<Sample> samples();
  size_t count();
  CMediaType type() { return CurrentType(); }

private:
  CMediaType CurrentType();
  void letGo();
  std::mutex Lock;
  std::condition_variable Room;
  size_t Limit = SIZE_MAX;
  bool Stopping = false;
  std::vector<Sample> Kept;
};

// The luma of a frame of the card's, whatever its format.
std::vector<uint8_t> lumaOf(const std::vector<uint8_t> &Frame, PictureFormat Format, int Width, int Height);
// The strength of Frequency in the channel Channel of interleaved 16-bit PCM.
double toneLevel(const std::vector<uint8_t> &Pcm, int Channels, int Channel, int Rate, double Frequency);

class TvCardTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override;
  void TearDown() override;

  // Card 0's settings (before its filters are made).
  void setCardDword(const char *Name, DWORD Value);
  void setCardString(const char *Name, const char *Value);

  // The Index-th device of Category, bound, added to the graph (referenced
  // by the fixture).
  IBaseFilter *device(const GUID &Category, const char *Name, int Index = 0);
  IBaseFilter *keep(IBaseFilter *Filter, const char *Name);
  // The pin counted among its direction's pins, or null (referenced by the fixture).
  IPin *pin(IBaseFilter *Filter, PIN_DIRECTION Direction, int Index);
  IPin *pinOfCategory(IBaseFilter *Filter, PIN_DIRECTION Direction, const GUID &Category);

  // The card's four devices connected as the capture component connects
  // them (the chip variant also wires the sound to the capture filter).
  struct CardGraph {
    IBaseFilter *Tuner, *TVAudio, *Crossbar, *Capture;
  };
  CardGraph buildCardGraph(bool DecoderChip);
  // Tunes Channel on antenna in region 1 through the tuner.
  void tune(IBaseFilter *Tuner, long Channel);
  template <class I> I *query(IUnknown *Object, const IID &Iid) {
    I *Result = nullptr;
    EXPECT_EQ(Object->QueryInterface(Iid, reinterpret_cast<void **>(&Result)), S_OK);
    if (Result)
      Held.push_back(Result);
    return Result;
  }

  IGraphBuilder *Graph = nullptr;
  IMediaControl *Control = nullptr;
  IMediaFilter *GraphFilter = nullptr;

private:
  std::vector<IUnknown *> Held;
};

} // namespace tavisk::tvcard::test
