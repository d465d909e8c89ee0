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

// One scan step finds a station only on its carrier or within the PLL's
// one-move reach of it, tuning the carrier; farther off, though the picture
// may lock already, it reports nothing and where the next step goes.
TEST_F(TuningComponent, AScanStepFindsAStationOnlyWithinThePllsReach) {
  const ULONG Step = 62500;
  ULONG Found = 7;
  EXPECT_EQ(Tuning->ScanVideoFrequency(55250000, Step, &Found) & 0xFF, 0u) << "no tuner yet";
  EXPECT_EQ(Found, 55250000 + Step);
  ASSERT_EQ(Tuning->PutTVTuner(Tuner), S_OK);

  const ULONG Carrier = 55250000; // region 1's channel 2, the lowest station
  struct Case {
    const char *Name;
    ULONG From;
    DWORD Signal;
    ULONG Found;
  } Cases[] = {
      {"on the carrier", Carrier, 1, Carrier},
      {"one PLL step above", Carrier + 62500, 1, Carrier},
      {"two PLL steps below", Carrier - 125000, 1, Carrier},
      {"250 kHz below", Carrier - 250000, 0, Carrier - 250000 + Step},
      {"1 MHz below", Carrier - 1000000, 0, Carrier - 1000000 + Step},
      {"no station in range", 58000000, 0, 58000000 + Step},
      {"below the tuner's range", 1000000, 0, 1000000 + Step},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    Found = 7;
    EXPECT_EQ(Tuning->ScanVideoFrequency(C.From, Step, &Found) & 0xFF, C.Signal);
    EXPECT_EQ(Found, C.Found);
    if (C.Signal) {
      EXPECT_EQ(tunedFrequency(), long(C.Found));
    }
  }
}

// Scanning as the channel entry dialog does, in 250 kHz steps upward from
// anywhere up to 1 MHz below a station, stops within two PLL steps of it,
// tuned onto its carrier, whatever the start's place on the PLL's grid:
// no station is stepped over, and none is taken where the picture first
// locks.
TEST_F(TuningComponent, A250kHzScanStopsAtEveryStationFromEveryStart) {
  ASSERT_EQ(Tuning->PutTVTuner(Tuner), S_OK);
  for (const Station &S : readStations()) {
    for (ULONG Below = 1000000; Below > 750000; Below -= 62500) {
      SCOPED_TRACE(::testing::Message() << S.CarrierHz << " from " << Below << " Hz below");
      const ULONG Last = S.CarrierHz + 250000;
      ULONG From = S.CarrierHz - Below, Found = 0;
      while (From <= Last && !(Tuning->ScanVideoFrequency(From, 62500, &Found) & 0xFF))
        From += 250000;
      EXPECT_LE(From > S.CarrierHz ? From - S.CarrierHz : S.CarrierHz - From, 125000u);
      EXPECT_EQ(Found, S.CarrierHz);
      EXPECT_EQ(tunedFrequency(), long(S.CarrierHz));
      if (Below == 1000000) {
        EXPECT_EQ(From, S.CarrierHz) << "a scan from 1 MHz below stops on the carrier";
      }
    }
  }
}

} // namespace
} // namespace tavisk::tvcard::test
