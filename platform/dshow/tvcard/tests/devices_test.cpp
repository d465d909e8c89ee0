// The card's devices as the system device enumerator offers them, and their
// control interfaces: enumeration, crossbar, tuner, decoder, chip
// properties and stream formats.
#include "card_fixture.h"

#include <gtest/gtest.h>

namespace tavisk::tvcard::test {
namespace {

// Adds two helpers that work on the device categories directly: namesOf reads a category through
// the enumerator, and addDevice writes an instance into the registry for the enumerator to find.
// Together they let a test add a second card and see it listed or bind it.
class TvCardDevices : public TvCardTest {
protected:
  // FriendlyNames the enumerator lists for Category, in order; Result gets
  // CreateClassEnumerator's answer.
  std::vector<std::string> namesOf(const GUID &Category, HRESULT *Result) {
    std::vector<std::string> Names;
    ICreateDevEnum *Devices = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                               reinterpret_cast<void **>(&Devices)),
              S_OK);
    // The pointer starts out as a value that is not null, so the check below shows that the call
    // itself stored null for an empty category and did not just leave the pointer alone.
    IEnumMoniker *Monikers = reinterpret_cast<IEnumMoniker *>(1);
    *Result = Devices->CreateClassEnumerator(Category, &Monikers, 0);
    Devices->Release();
    // S_FALSE, the answer for an empty category, is a success code, so a FAILED test would go on
    // to use a null enumerator.
    if (*Result != S_OK) {
      EXPECT_EQ(Monikers, nullptr);
      return Names;
    }
    IMoniker *Moniker = nullptr;
    while (Monikers->Next(1, &Moniker, nullptr) == S_OK) {
      IPropertyBag *Bag = nullptr;
      EXPECT_EQ(Moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void **>(&Bag)), S_OK);
      VARIANT Name;
      VariantInit(&Name);
      Name.vt = VT_BSTR;
      EXPECT_EQ(Bag->Read("FriendlyName", &Name, nullptr), S_OK);
      // The name is copied into the vector before VariantClear frees the string.
      Names.push_back(Name.bstrVal ? Name.bstrVal : "");
      VariantClear(&Name);
      Bag->Release();
      Moniker->Release();
    }
    Monikers->Release();
    return Names;
  }

  // Writes Instance under the category's key in HKEY_CLASSES_ROOT with its name, its filter's
  // class and the card it belongs to. A failing ASSERT leaves only this helper, not the test that
  // called it.
  void addDevice(const GUID &Category, const char *Instance, const char *Name, const GUID &Clsid, DWORD Card) {
    // A GUID's text is 38 characters and a terminating null, so 40 bytes hold it. The buffer is
    // used twice: Key has copied the category's text before the class's text overwrites it.
    char Text[40];
    StringFromGUID2(Category, Text, sizeof Text);
    std::string Key = std::string("CLSID\\") + Text + "\\Instance\\" + Instance;
    StringFromGUID2(Clsid, Text, sizeof Text);
    std::string Error;
    ASSERT_TRUE(tavisk::setup::setRegString(HKEY_CLASSES_ROOT, Key, "FriendlyName", Name, &Error) &&
                tavisk::setup::setRegString(HKEY_CLASSES_ROOT, Key, "CLSID", Text, &Error) &&
                tavisk::setup::setRegDword(HKEY_CLASSES_ROOT, Key, "Card", Card, &Error))
        << Error;
  }
};

// Checks the enumerator on a category nobody registered, on the five that the set-up fills for
// card 0, and on the tuner category once a second card has joined it.
TEST_F(TvCardDevices, CategoriesListTheirDevicesInOrderAndAnEmptyOneGivesNoEnumerator) {
  const GUID Empty = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  // Starting from a failure code proves that the S_FALSE below came from the call.
  HRESULT Result = E_FAIL;
  EXPECT_TRUE(namesOf(Empty, &Result).empty());
  EXPECT_EQ(Result, S_FALSE);

  struct Installed {
    const GUID *Category;
    const char *Name;
  };
  const Installed Card0[] = {
      {&AM_KSCATEGORY_TVTUNER, "Tavisk Analog TV Tuner"},  {&AM_KSCATEGORY_TVAUDIO, "Tavisk Analog TV Audio"},
      {&AM_KSCATEGORY_CROSSBAR, "Tavisk Analog Crossbar"}, {&CLSID_VideoInputDeviceCategory, "Tavisk Analog Capture"},
      {&CLSID_AudioInputDeviceCategory, "Tavisk Capture Audio"},
  };
  for (const Installed &Device : Card0) {
    EXPECT_EQ(namesOf(*Device.Category, &Result), std::vector<std::string>{Device.Name}) << Device.Name;
    EXPECT_EQ(Result, S_OK);
  }

  // The added tuner has to be listed after the installed one, since tests pick a card's device by
  // its position in the category.
  addDevice(AM_KSCATEGORY_TVTUNER, "{9D9FE22B-8CF1-4D77-BAA4-4C1592C68733}#1", "Tavisk Analog TV Tuner 1",
            CLSID_TaviskTVTuner, 1);
  EXPECT_EQ(namesOf(AM_KSCATEGORY_TVTUNER, &Result),
            (std::vector<std::string>{"Tavisk Analog TV Tuner", "Tavisk Analog TV Tuner 1"}));
}

// Shows that the bag's Card value decides which card a bound filter works on. The two tuners share
// a class and differ only in that value.
TEST_F(TvCardDevices, AMonikerBindsAFilterOfTheCardItsBagNames) {
  addDevice(AM_KSCATEGORY_TVTUNER, "second", "Tavisk Analog TV Tuner 1", CLSID_TaviskTVTuner, 1);
  IBaseFilter *First = device(AM_KSCATEGORY_TVTUNER, "Tuner 0", 0);
  IBaseFilter *Second = device(AM_KSCATEGORY_TVTUNER, "Tuner 1", 1);
  ASSERT_TRUE(First && Second);
  tune(First, 2);
  // Channel 2 is at 55.25 MHz and channel 4 at 67.25 MHz. If both filters worked on one card, this
  // second call would replace the first tuning and both reads below would give 67250000.
  tune(Second, 4);
  long Frequency[2] = {};
  query<IAMTVTuner>(First, IID_IAMTVTuner)->get_VideoFrequency(&Frequency[0]);
  query<IAMTVTuner>(Second, IID_IAMTVTuner)->get_VideoFrequency(&Frequency[1]);
  EXPECT_EQ(Frequency[0], 55250000);
  EXPECT_EQ(Frequency[1], 67250000);
  // A second filter of card 0 sees card 0's tuning: the state is the card's.
  IBaseFilter *Again = device(AM_KSCATEGORY_TVTUNER, "Tuner 0 again", 0);
  long Channel = 0, Video = 0, Audio = 0;
  query<IAMTVTuner>(Again, IID_IAMTVTuner)->get_Channel(&Channel, &Video, &Audio);
  EXPECT_EQ(Channel, 2);
}

// Compares the crossbar's pins with a table, through the crossbar interface and through the pins
// themselves, then tries routes that are possible, of the wrong kind and out of range.
TEST_F(TvCardDevices, CrossbarPinsAndRoutes) {
  IBaseFilter *Filter = device(AM_KSCATEGORY_CROSSBAR, "Crossbar");
  auto *Xbar = query<IAMCrossbar>(Filter, IID_IAMCrossbar);
  ASSERT_TRUE(Xbar);
  long Outputs = 0, Inputs = 0;
  ASSERT_EQ(Xbar->get_PinCounts(&Outputs, &Inputs), S_OK);
  EXPECT_EQ(Outputs, 2);
  EXPECT_EQ(Inputs, 5);

  struct PinRow {
    BOOL Input;
    long Index;
    const char *Name;
    // Related is the index of the pin that goes with this one on the same side. Video input 0 and
    // audio input 3 name each other. Video inputs 1 and 2 both name audio input 4, which can name
    // only one of them back and names 1.
    long Type, Related;
  };
  const PinRow Rows[] = {
      {TRUE, 0, "Video Tuner In", 1, 3},      {TRUE, 1, "Video Composite In", 2, 4}, {TRUE, 2, "Video SVideo In", 3, 4},
      {TRUE, 3, "Audio Tuner In", 4096, 0},   {TRUE, 4, "Audio Line In", 4097, 1},   {FALSE, 0, "Video Decoder Out", 12, 1},
      {FALSE, 1, "Audio Decoder Out", 4105, 0},
  };
  for (const PinRow &Row : Rows) {
    // No row expects -7, so a call that succeeds without filling in its results still fails the
    // comparison.
    long Related = -7, Type = -7;
    ASSERT_EQ(Xbar->get_CrossbarPinInfo(Row.Input, Row.Index, &Related, &Type), S_OK) << Row.Name;
    EXPECT_EQ(Type, Row.Type) << Row.Name;
    EXPECT_EQ(Related, Row.Related) << Row.Name;
    PIN_INFO Info{};
    IPin *Pin = pin(Filter, Row.Input ? PINDIR_INPUT : PINDIR_OUTPUT, int(Row.Index));
    ASSERT_TRUE(Pin) << Row.Name;
    Pin->QueryPinInfo(&Info);
    // QueryPinInfo hands out a reference to the filter along with the name, and the caller has to
    // release it.
    Info.pFilter->Release();
    EXPECT_STREQ(Info.achName, Row.Name);
  }
  long Related, Type;
  EXPECT_EQ(Xbar->get_CrossbarPinInfo(TRUE, 5, &Related, &Type), E_INVALIDARG);
  EXPECT_EQ(Xbar->get_CrossbarPinInfo(FALSE, -1, &Related, &Type), E_INVALIDARG);

  struct RouteCase {
    long Output, Input;
    HRESULT CanRoute;
  };
  // S_OK means the route can be made, S_FALSE that both pins exist but one is video and the other
  // audio, and E_INVALIDARG that an index is out of range. Input -1 is accepted and leaves the
  // output without a source. The rows run in order and share one crossbar, so each starts from the
  // routes left by those before it.
  const RouteCase Routes[] = {
      {0, 0, S_OK}, {0, 1, S_OK},    {0, 2, S_OK},    {0, 3, S_FALSE},  {0, 4, S_FALSE},     {1, 3, S_OK},
      {1, 4, S_OK}, {1, 0, S_FALSE}, {0, -1, S_OK},   {2, 0, E_INVALIDARG}, {0, 5, E_INVALIDARG},
  };
  for (const RouteCase &R : Routes) {
    EXPECT_EQ(Xbar->CanRoute(R.Output, R.Input), R.CanRoute) << R.Output << " <- " << R.Input;
    long Before = -9;
    // Output 2 does not exist, so for that row output 0 is watched instead, to show that a refused
    // request does not disturb another output.
    Xbar->get_IsRoutedTo(R.Output < 2 ? R.Output : 0, &Before);
    HRESULT Routed = Xbar->Route(R.Output, R.Input);
    long After = -9;
    Xbar->get_IsRoutedTo(R.Output < 2 ? R.Output : 0, &After);
    if (R.CanRoute == S_OK) {
      EXPECT_EQ(Routed, S_OK);
      EXPECT_EQ(After, R.Input);
    } else {
      // CanRoute answers a mismatch with the success code S_FALSE, but Route has to fail on it and
      // leave the old route standing. The row with output 1 and input 0, for example, must still
      // find input 4 there from the row before.
      EXPECT_TRUE(FAILED(Routed)) << R.Output << " <- " << R.Input;
      EXPECT_EQ(After, Before);
    }
  }
}

// Steps through frequencies and routes on card 0 to show that signal strength describes the tuner
// alone, while the decoder's lock depends on the input routed to it. The tuner, crossbar and
// capture filters are separate objects, so this works only because they share the card's state.
TEST_F(TvCardDevices, TunerStatusAndDecoderLockFollowTheStationsAndRoutes) {
  // This has to be set before the card's filters are made. It gives the S-Video input a source and
  // leaves composite without one, which the rows for routes 1 and 2 rely on.
  setCardDword("External Sources", PluggedSVideo);
  IBaseFilter *TunerFilter = device(AM_KSCATEGORY_TVTUNER, "Tuner");
  IBaseFilter *Capture = device(CLSID_VideoInputDeviceCategory, "Capture");
  IBaseFilter *CrossbarFilter = device(AM_KSCATEGORY_CROSSBAR, "Crossbar");
  auto *Properties = query<IKsPropertySet>(TunerFilter, IID_IKsPropertySet);
  auto *Decoder = query<IAMAnalogVideoDecoder>(Capture, IID_IAMAnalogVideoDecoder);
  auto *Xbar = query<IAMCrossbar>(CrossbarFilter, IID_IAMCrossbar);
  ASSERT_TRUE(Properties && Decoder && Xbar);

  // Stations of region 1's set-up: channels 2, 4, 6 (55.25, 67.25, 83.25 MHz).
  struct Case {
    ULONG Frequency;
    long Route;
    LONG Pll;
    ULONG Signal;
    long Locked;
  };
  // Tuned 125 kHz below a station, the offset is 2; 62.5 kHz above, it is -1; and 1 MHz above, it
  // goes no further than -2. At 61.25 MHz there is no station, so route 0 has no lock, yet route 2
  // locks on the S-Video source. In the last row the tuner has its station, but the decoder looks
  // at the empty composite input and does not lock.
  const Case Cases[] = {
      {55250000, 0, 0, 1, 1},          {55250000 - 125000, 0, 2, 1, 1}, {67250000 + 62500, 0, -1, 1, 1},
      {83250000 + 1000000, 0, -2, 1, 1}, {61250000, 0, 0, 0, 0},        {61250000, 1, 0, 0, 0},
      {61250000, 2, 0, 0, 1},          {55250000, 1, 0, 1, 0},
  };
  DWORD Support = 0;
  ASSERT_EQ(Properties->QuerySupported(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, &Support), S_OK);
  EXPECT_EQ(Support, DWORD(KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET));
  for (const Case &C : Cases) {
    KSPROPERTY_TUNER_FREQUENCY_S Frequency{};
    Frequency.Frequency = C.Frequency;
    ASSERT_EQ(Properties->Set(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, nullptr, 0, &Frequency, sizeof Frequency),
              S_OK);
    ASSERT_EQ(Xbar->Route(0, C.Route), S_OK);
    KSPROPERTY_TUNER_STATUS_S Status{};
    DWORD Returned = 0;
    ASSERT_EQ(Properties->Get(PROPSETID_TUNER, KSPROPERTY_TUNER_STATUS, nullptr, 0, &Status, sizeof Status, &Returned),
              S_OK);
    EXPECT_EQ(Status.CurrentFrequency, C.Frequency);
    // PLLOffset is an unsigned field, so without the cast an offset of -1 would read as
    // 4294967295.
    EXPECT_EQ(LONG(Status.PLLOffset), C.Pll) << C.Frequency;
    EXPECT_EQ(Status.SignalStrength, C.Signal) << C.Frequency;
    long Locked = -1;
    ASSERT_EQ(Decoder->get_HorizontalLocked(&Locked), S_OK);
    EXPECT_EQ(Locked, C.Locked) << C.Frequency << " route " << C.Route;
  }
  KSPROPERTY_TUNER_STATUS_S Small{};
  // A buffer one byte too short is refused outright; the status is not cut to fit.
  EXPECT_EQ(Properties->Get(PROPSETID_TUNER, KSPROPERTY_TUNER_STATUS, nullptr, 0, &Small, sizeof Small - 1, nullptr),
            E_INVALIDARG);
  EXPECT_EQ(Properties->Get(KSPROPSETID_Audio7134, 1, nullptr, 0, &Small, sizeof Small, nullptr),
            E_PROP_SET_UNSUPPORTED);
}

// Shows which source gives a channel its frequency: a value stored for the tuning space and input
// type comes first, and the channel plan serves when there is none.
TEST_F(TvCardDevices, AutoTuneFrequenciesWinOverThePlan) {
  std::string Error;
  // The stored value lies 62.5 kHz above the plan's 55250000, so the frequency read back tells
  // which of the two was used.
  ASSERT_TRUE(tavisk::setup::setRegDword(HKEY_LOCAL_MACHINE, std::string(AutoTuneKey) + "\\TS1-1", "2", 55312500,
                                         &Error));
  IBaseFilter *TunerFilter = device(AM_KSCATEGORY_TVTUNER, "Tuner");
  auto *Tuner = query<IAMTVTuner>(TunerFilter, IID_IAMTVTuner);
  long Frequency = 0;
  tune(TunerFilter, 2);
  Tuner->get_VideoFrequency(&Frequency);
  EXPECT_EQ(Frequency, 55312500);
  // The cable plan of the same space has no stored value.
  ASSERT_EQ(Tuner->put_InputType(0, TunerInputCable), S_OK);
  // Channel 2 is set again under cable, where the plan's 55.25 MHz applies, not the 55.3125 MHz
  // stored for antenna.
  ASSERT_EQ(Tuner->put_Channel(2, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), S_OK);
  Tuner->get_VideoFrequency(&Frequency);
  EXPECT_EQ(Frequency, 55250000);
  // Channels off the plan are refused and leave the tuning alone.
  EXPECT_EQ(Tuner->put_Channel(200, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), E_INVALIDARG);
  Tuner->get_VideoFrequency(&Frequency);
  EXPECT_EQ(Frequency, 55250000);
  // A channel without a station tunes, and says there is no signal.
  ASSERT_EQ(Tuner->put_InputType(0, TunerInputAntenna), S_OK);
  // S_FALSE is still a success: the tuner moves to the channel, unlike with channel 200 above,
  // which is refused.
  EXPECT_EQ(Tuner->put_Channel(3, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), S_FALSE);
}

// Runs the same requests against a plain card and a chip card. The plain one must answer as if the
// property set did not exist, and the chip one must keep what it is given and show its extra pins.
TEST_F(TvCardDevices, DecoderChipAudioPropertiesOnlyOnTheChipVariant) {
  for (DWORD Variant : {DWORD(0), DecoderChipVariant}) {
    SCOPED_TRACE(Variant);
    // The setting is written before the filter is bound, because a card's settings must be in
    // place before its filters are made.
    setCardDword("Variant", Variant);
    IBaseFilter *Capture = device(CLSID_VideoInputDeviceCategory, "Capture");
    auto *Properties = query<IKsPropertySet>(Capture, IID_IKsPropertySet);
    ASSERT_TRUE(Properties);
    struct Case {
      DWORD Id;
      DWORD Value;
      HRESULT Set;
      DWORD Read;
    };
    // The rows run in order on one filter. The third offers channel 4, which is refused, and then
    // reads the 2 that the second row stored.
    const Case Chip[] = {
        {KSPROPERTY_AUDIO7134_LOOPBACK, 1, S_OK, 1}, {KSPROPERTY_AUDIO7134_CHANNEL, 2, S_OK, 2},
        {KSPROPERTY_AUDIO7134_CHANNEL, 4, E_INVALIDARG, 2}, {KSPROPERTY_AUDIO7134_INPUT, 1, S_OK, 1},
    };
    for (const Case &C : Chip) {
      DWORD Support = 0;
      HRESULT Supported = Properties->QuerySupported(KSPROPSETID_Audio7134, C.Id, &Support);
      HRESULT Set = Properties->Set(KSPROPSETID_Audio7134, C.Id, nullptr, 0, const_cast<DWORD *>(&C.Value), 4);
      // No row expects 99, so a Get that reports success without writing a value is noticed.
      DWORD Value = 99, Returned = 0;
      HRESULT Got = Properties->Get(KSPROPSETID_Audio7134, C.Id, nullptr, 0, &Value, 4, &Returned);
      if (Variant != DecoderChipVariant) {
        EXPECT_EQ(Supported, E_PROP_SET_UNSUPPORTED);
        EXPECT_EQ(Set, E_PROP_SET_UNSUPPORTED);
        EXPECT_EQ(Got, E_PROP_SET_UNSUPPORTED);
        continue;
      }
      EXPECT_EQ(Supported, S_OK);
      EXPECT_EQ(Support, DWORD(KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET));
      EXPECT_EQ(Set, C.Set) << C.Id << "=" << C.Value;
      EXPECT_EQ(Got, S_OK);
      EXPECT_EQ(Value, C.Read) << C.Id;
    }
    DWORD Support;
    if (Variant == DecoderChipVariant) {
      // Here the set is known and only the ID is not, so the error differs from the one the plain
      // card gives.
      EXPECT_EQ(Properties->QuerySupported(KSPROPSETID_Audio7134, 4, &Support), E_PROP_ID_UNSUPPORTED);
    }
    // The chip variant has the audio input and outputs up to 3.
    EXPECT_EQ(pin(Capture, PINDIR_INPUT, 1) != nullptr, Variant == DecoderChipVariant);
    EXPECT_EQ(pin(Capture, PINDIR_OUTPUT, 3) != nullptr, Variant == DecoderChipVariant);
    EXPECT_TRUE(pinOfCategory(Capture, PINDIR_OUTPUT, PIN_CATEGORY_CAPTURE));
    EXPECT_TRUE(pinOfCategory(Capture, PINDIR_OUTPUT, PIN_CATEGORY_PREVIEW));
    EXPECT_TRUE(pinOfCategory(Capture, PINDIR_INPUT, PIN_CATEGORY_ANALOGVIDEOIN));
    // The filter leaves the graph, but the fixture keeps its reference until TearDown. The next
    // pass binds a new filter, made after the changed setting.
    Graph->RemoveFilter(Capture);
  }
}

// Checks that a refused setting leaves the one before it in force, for the TV format through the
// line count and for the picture controls through their ranges.
TEST_F(TvCardDevices, DecoderFormatsAndPictureControls) {
  IBaseFilter *Capture = device(CLSID_VideoInputDeviceCategory, "Capture");
  auto *Decoder = query<IAMAnalogVideoDecoder>(Capture, IID_IAMAnalogVideoDecoder);
  auto *ProcAmp = query<IAMVideoProcAmp>(Capture, IID_IAMVideoProcAmp);
  ASSERT_TRUE(Decoder && ProcAmp);
  struct FormatCase {
    long Format;
    HRESULT Result;
    long Lines;
  };
  // The formats are bit flags and exactly one known bit is accepted, so 0, two bits together and
  // an unknown bit are refused. Lines is the count after the call: the first row still shows the
  // 525 the decoder started with, and the third keeps the 625 that PAL B set.
  const FormatCase Formats[] = {{0, E_INVALIDARG, 525},
                                {AnalogVideo_PAL_B, S_OK, 625},
                                {AnalogVideo_NTSC_M | AnalogVideo_PAL_B, E_INVALIDARG, 625},
                                {AnalogVideo_NTSC_M_J, S_OK, 525},
                                {AnalogVideo_SECAM_L, S_OK, 625},
                                {0x40000000, E_INVALIDARG, 625}};
  for (const FormatCase &F : Formats) {
    EXPECT_EQ(Decoder->put_TVFormat(F.Format), F.Result) << F.Format;
    long Lines = 0;
    Decoder->get_NumberOfLines(&Lines);
    EXPECT_EQ(Lines, F.Lines) << F.Format;
  }
  for (long Property = 0; Property < 4; ++Property) {
    long Min, Max, Step, Default, Caps;
    ASSERT_EQ(ProcAmp->GetRange(Property, &Min, &Max, &Step, &Default, &Caps), S_OK);
    EXPECT_EQ(Min, 0);
    EXPECT_EQ(Max, 255);
    EXPECT_EQ(Default, 128);
    long Value = -1, Flags = 0;
    EXPECT_EQ(ProcAmp->Get(Property, &Value, &Flags), S_OK);
    EXPECT_EQ(Value, 128);
    // The range ends at 255, so 256 is the first value above it.
    EXPECT_EQ(ProcAmp->Set(Property, 256, VideoProcAmp_Flags_Manual), E_INVALIDARG);
    // Each control gets its own value, 7 to 10, so a filter that mixed the controls up would not
    // read back what was set.
    EXPECT_EQ(ProcAmp->Set(Property, 7 + Property, VideoProcAmp_Flags_Manual), S_OK);
    ProcAmp->Get(Property, &Value, &Flags);
    EXPECT_EQ(Value, 7 + Property);
  }
  long Min, Max, Step, Default, Caps;
  EXPECT_EQ(ProcAmp->GetRange(4, &Min, &Max, &Step, &Default, &Caps), E_PROP_ID_UNSUPPORTED);
}

// Checks the three listed formats, then sets sizes at and beyond the limits and reads the accepted
// ones back.
TEST_F(TvCardDevices, VideoStreamFormats) {
  IBaseFilter *Capture = device(CLSID_VideoInputDeviceCategory, "Capture");
  auto *Config = query<IAMStreamConfig>(pinOfCategory(Capture, PINDIR_OUTPUT, PIN_CATEGORY_CAPTURE),
                                        IID_IAMStreamConfig);
  ASSERT_TRUE(Config);
  int Count = 0, Size = 0;
  ASSERT_EQ(Config->GetNumberOfCapabilities(&Count, &Size), S_OK);
  EXPECT_EQ(Count, 3);
  EXPECT_EQ(Size, int(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
  // The order matches PictureFormat, which lets the size check further down turn a subtype's index
  // into that enumeration with a cast.
  const GUID *Subtypes[3] = {&MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_YV12};
  for (int I = 0; I < Count; ++I) {
    AM_MEDIA_TYPE *Type = nullptr;
    VIDEO_STREAM_CONFIG_CAPS Caps{};
    ASSERT_EQ(Config->GetStreamCaps(I, &Type, reinterpret_cast<BYTE *>(&Caps)), S_OK);
    EXPECT_EQ(Type->subtype, *Subtypes[I]);
    EXPECT_EQ(Caps.MinOutputSize.cx, 160);
    EXPECT_EQ(Caps.MaxOutputSize.cy, 576);
    // In units of 100 ns this is one frame at 29.97 frames a second: 10,000,000 x 1001 / 30,000 =
    // 333,666.67, with the fraction dropped.
    EXPECT_EQ(Caps.MinFrameInterval, 333666);
    DeleteMediaType(Type);
  }
  struct SizeCase {
    int Subtype;
    LONG Width, Height;
    HRESULT Result;
  };
  // The refused sizes each break one rule: 152 is narrower than 160, 728 wider than 720, 580
  // taller than 576, 354 is not a multiple of 8 (44 x 8 = 352), and -240 is negative, which in a
  // bitmap header means rows stored top first.
  const SizeCase Sizes[] = {{0, 352, 240, S_OK},           {2, 720, 576, S_OK},           {1, 160, 120, S_OK},
                            {0, 152, 120, VFW_E_INVALIDMEDIATYPE}, {0, 728, 480, VFW_E_INVALIDMEDIATYPE},
                            {2, 352, 580, VFW_E_INVALIDMEDIATYPE}, {0, 354, 240, VFW_E_INVALIDMEDIATYPE},
                            {1, 320, -240, VFW_E_INVALIDMEDIATYPE}};
  for (const SizeCase &S : Sizes) {
    AM_MEDIA_TYPE *Type = nullptr;
    VIDEO_STREAM_CONFIG_CAPS Caps;
    ASSERT_EQ(Config->GetStreamCaps(S.Subtype, &Type, reinterpret_cast<BYTE *>(&Caps)), S_OK);
    auto *Info = reinterpret_cast<VIDEOINFOHEADER *>(Type->pbFormat);
    Info->bmiHeader.biWidth = S.Width;
    Info->bmiHeader.biHeight = S.Height;
    EXPECT_EQ(Config->SetFormat(Type), S.Result) << S.Width << "x" << S.Height;
    DeleteMediaType(Type);
    if (S.Result != S_OK)
      continue;
    ASSERT_EQ(Config->GetFormat(&Type), S_OK);
    // Info pointed into the media type that was just deleted, so it has to be taken again from the
    // new one.
    Info = reinterpret_cast<VIDEOINFOHEADER *>(Type->pbFormat);
    EXPECT_EQ(Type->subtype, *Subtypes[S.Subtype]);
    EXPECT_EQ(Info->bmiHeader.biWidth, S.Width);
    EXPECT_EQ(Info->bmiHeader.biHeight, S.Height);
    // The test changed only the width and height, so a matching sample size has to come from the
    // filter.
    EXPECT_EQ(Type->lSampleSize, pictureBytes(PictureFormat(S.Subtype), S.Width, S.Height));
    DeleteMediaType(Type);
  }
}

// A card set to list no capabilities still records at its formats.
TEST_F(TvCardDevices, AudioCapabilitiesStopAtTheCardsHighestRate) {
  struct Case {
    DWORD Highest;
    DWORD Listed; // "Audio Capabilities"
    size_t Rates;
    bool Has48k;
  };
  // The list holds two entries for each rate, so a limit of 48000 gives 7 x 2 = 14. A limit of
  // 44100 drops one rate and leaves 12, and 8000 leaves a single rate with 2 entries. With the
  // listing turned off the count is 0, whatever the limit.
  for (const Case &C : {Case{48000, 1, 7, true}, Case{44100, 1, 6, false}, Case{8000, 1, 1, false},
                        Case{48000, 0, 0, false}}) {
    SCOPED_TRACE(::testing::Message() << C.Highest << " Hz, listed " << C.Listed);
    setCardDword("Max Audio Rate", C.Highest);
    setCardDword("Audio Capabilities", C.Listed);
    IBaseFilter *Audio = device(CLSID_AudioInputDeviceCategory, "Audio");
    IPin *Out = pinOfCategory(Audio, PINDIR_OUTPUT, PIN_CATEGORY_CAPTURE);
    ASSERT_TRUE(Out);
    auto *Config = query<IAMStreamConfig>(Out, IID_IAMStreamConfig);
    int Count = 0, Size = 0;
    ASSERT_EQ(Config->GetNumberOfCapabilities(&Count, &Size), S_OK);
    EXPECT_EQ(size_t(Count), C.Rates * 2) << C.Highest;
    bool Saw48k = false;
    DWORD HighestStereo16 = 0;
    for (int I = 0; I < Count; ++I) {
      AM_MEDIA_TYPE *Type = nullptr;
      AUDIO_STREAM_CONFIG_CAPS Caps;
      ASSERT_EQ(Config->GetStreamCaps(I, &Type, reinterpret_cast<BYTE *>(&Caps)), S_OK);
      auto *Wave = reinterpret_cast<WAVEFORMATEX *>(Type->pbFormat);
      Saw48k |= Wave->nSamplesPerSec == 48000;
      if (Wave->nChannels == 2 && Wave->wBitsPerSample == 16)
        HighestStereo16 = std::max(HighestStereo16, DWORD(Wave->nSamplesPerSec));
      DeleteMediaType(Type);
    }
    EXPECT_EQ(Saw48k, C.Has48k) << C.Highest;
    // The highest listed rate must be on offer in 16-bit stereo too. With an empty list the loop
    // never ran and the value is still 0.
    EXPECT_EQ(HighestStereo16, C.Rates ? C.Highest : 0u);
    AM_MEDIA_TYPE *Listed = nullptr;
    AUDIO_STREAM_CONFIG_CAPS Caps;
    // Count is the first index past the end. S_FALSE marks that, and no media type is handed over,
    // so there is nothing to delete.
    EXPECT_EQ(Config->GetStreamCaps(Count, &Listed, reinterpret_cast<BYTE *>(&Caps)), S_FALSE);
    // The current format is taken back; a rate above the highest is refused.
    AM_MEDIA_TYPE *Type = nullptr;
    ASSERT_EQ(Config->GetFormat(&Type), S_OK);
    // The format in force starts at the card's highest rate, and does so even when no capabilities
    // are listed.
    EXPECT_EQ(reinterpret_cast<WAVEFORMATEX *>(Type->pbFormat)->nSamplesPerSec, std::min<DWORD>(C.Highest, 48000));
    EXPECT_EQ(Config->SetFormat(Type), S_OK);
    reinterpret_cast<WAVEFORMATEX *>(Type->pbFormat)->nSamplesPerSec = C.Highest + 1;
    EXPECT_EQ(Config->SetFormat(Type), VFW_E_INVALIDMEDIATYPE);
    DeleteMediaType(Type);
    Graph->RemoveFilter(Audio);
  }
}

} // namespace
} // namespace tavisk::tvcard::test

namespace tavisk::tvcard::test {
namespace {

// Runs the set-up a second time over a machine whose settings and stations were changed by hand,
// and expects the changes to survive and no device to be registered twice.
TEST_F(TvCardDevices, SetUpAgainKeepsTheCardsSettingsAndTheStations) {
  setCardDword("Variant", DecoderChipVariant);
  setCardString("Drop Frames", "5");
  std::string Error;
  // This adds a station at 500 MHz before the list is read, so a set-up that rebuilt the stations
  // from its own table would change the count.
  ASSERT_TRUE(tavisk::setup::setRegDword(HKEY_LOCAL_MACHINE, std::string(StationsKey) + "\\500000000", "Number", 9,
                                         &Error));
  std::vector<Station> Before = readStations();
  ASSERT_TRUE(tavisk::setup::setUpMachine(installation(), &Error)) << Error;
  CardSettings After = readCardSettings(0);
  EXPECT_EQ(After.Variant, DecoderChipVariant);
  EXPECT_EQ(After.DropFrames, std::vector<uint32_t>{5});
  EXPECT_EQ(After.MaxAudioRate, 48000u);
  EXPECT_EQ(readStations().size(), Before.size());
  HRESULT Result;
  // One name in the list shows that the second set-up reused the tuner's entry and did not add
  // another.
  EXPECT_EQ(namesOf(AM_KSCATEGORY_TVTUNER, &Result), std::vector<std::string>{"Tavisk Analog TV Tuner"});
}

} // namespace
} // namespace tavisk::tvcard::test
