// The tuner card maker's tuning component working the card's tuner.
#include "card_fixture.h"

#include "platform/outside/zezu_tv_tune/zezu_tv_tune.h"

#include <gtest/gtest.h>

namespace tavisk::tvcard::test {
namespace {

class TuningComponent : public TvCardTest {
protected:
  void SetUp() override {
    TvCardTest::SetUp();
    CLSID Clsid{};
    ASSERT_EQ(CLSIDFromProgID(ZezuTVTuneProgId, &Clsid), S_OK);
    ASSERT_EQ(Clsid, CLSID_ZezuTVFrequencyTuning);
    ASSERT_EQ(CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IZezuTVFrequencyTuning,
                               reinterpret_cast<void **>(&Tuning)),
              S_OK);
    TunerFilter = device(AM_KSCATEGORY_TVTUNER, "Tuner");
    Capture = device(CLSID_VideoInputDeviceCategory, "Capture");
    ASSERT_TRUE(TunerFilter && Capture);
    Tuner = query<IAMTVTuner>(TunerFilter, IID_IAMTVTuner);
  }
  void TearDown() override {
    if (Tuning)
      Tuning->Release();
    TvCardTest::TearDown();
  }
  long tunedFrequency() {
    long Frequency = 0;
    Tuner->get_VideoFrequency(&Frequency);
    return Frequency;
  }

  IZezuTVFrequencyTuning *Tuning = nullptr;
  IBaseFilter *TunerFilter = nullptr, *Capture = nullptr;
  IAMTVTuner *Tuner = nullptr;
};

TEST_F(TuningComponent, SetsAndMeasuresFrequenciesThroughTheTuner) {
  EXPECT_EQ(Tuning->PutVideoFrequency(55250000), E_UNEXPECTED);
  ASSERT_EQ(Tuning->PutTVTuner(Tuner), S_OK);
  ASSERT_EQ(Tuning->PutVideoDecoder(query<IAMAnalogVideoDecoder>(Capture, IID_IAMAnalogVideoDecoder)), S_OK);
  EXPECT_EQ(Tuning->GetTuningInformation(nullptr), E_NOTIMPL);
  ULONG Min = 0, Max = 0, Step = 0;
  ASSERT_EQ(Tuning->GetVideoFrequencyRange(&Min, &Max, &Step), S_OK);
  EXPECT_LE(Min, 45250000u);
  EXPECT_GE(Max, 864250000u);
  EXPECT_EQ(Step, 62500u);

  ASSERT_EQ(Tuning->PutVideoFrequency(67250000), S_OK);
  EXPECT_EQ(tunedFrequency(), 67250000);
  EXPECT_EQ(Tuning->PutVideoFrequency(Max + 1), E_INVALIDARG);
  EXPECT_EQ(tunedFrequency(), 67250000);

  struct Case {
    ULONG Frequency;
    LONG Offset;
    BOOL Locked;
  };
  // The picture locks within the capture range, off the carrier too.
  const Case Cases[] = {{55250000, 0, TRUE}, {55187500, 1, TRUE}, {55500000, -2, TRUE}, {58000000, 0, FALSE}};
  for (const Case &C : Cases) {
    LONG Offset = 9;
    BOOL Locked = 9;
    ASSERT_EQ(Tuning->MeasureVideoFrequency(C.Frequency, &Offset, &Locked), S_OK);
    EXPECT_EQ(Offset, C.Offset) << C.Frequency;
    EXPECT_EQ(Locked, C.Locked) << C.Frequency;
    EXPECT_EQ(tunedFrequency(), long(C.Frequency));
  }
}

TEST_F(TuningComponent, AScanFindsEveryStationExactlyOnce) {
  ASSERT_EQ(Tuning->PutTVTuner(Tuner), S_OK);
  std::vector<ULONG> Stations;
  for (const Station &S : readStations())
    Stations.push_back(S.CarrierHz);
  std::sort(Stations.begin(), Stations.end());
  ASSERT_EQ(Stations.size(), 6u);
  for (ULONG Step : {250000u, 1000000u, 1500000u}) {
    std::vector<ULONG> Found;
    ULONG From = 45250000, Next = 0;
    while (Tuning->ScanVideoFrequency(From, Step, &Next) & 0xFF) {
      Found.push_back(Next);
      EXPECT_EQ(tunedFrequency(), long(Next));
      From = Next;
    }
    EXPECT_EQ(Found, Stations) << "step " << Step;
  }
}

} // namespace
} // namespace tavisk::tvcard::test
