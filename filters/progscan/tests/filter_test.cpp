// The de-interlacing filter between a push source and a capturing sink:
// its registry mode, its types, the pictures it delivers, what it passes
// through, the types samples carry, and its page.
#include "filters/progscan/progscan_filter.h"
#include "filters/progscan/progscan_page.h"
#include "filters/testing/pin_harness.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace progscan::test {
using namespace filters::test;
namespace {

// Drives a real CProgscan by hand, without a graph: a source pushes samples into the input pin,
// and a sink records what comes out of the output pin. A test calls create first, then
// connectInput, since the output types depend on the input's picture size, then connectOutput and
// run. Tests that only ask about types or the page stop earlier. The IBaseFilter members own the
// references that TearDown gives back; the class pointers and pins beside them are borrowed views
// of the same objects.
class ProgscanTest : public ::testing::Test {
protected:
  // CoInitialize answers S_FALSE on a thread that already has COM, so S_OK also shows that no
  // earlier test left it initialized. CoUninitialize in TearDown balances this call.
  void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
  void TearDown() override {
    // Filters go in two passes. Connected pins hold references on each other, so all connections
    // are broken before the first filter is released; stopping comes first because a pin does not
    // disconnect while its filter is active. A test may end before making some of the filters,
    // which leaves null members to skip.
    for (IBaseFilter *F : {SourceFilter, SinkFilter, AsFilter})
      if (F) {
        F->Stop();
        if (IPin *P = pinOf(F, PINDIR_OUTPUT)) {
          P->Disconnect();
          P->Release();
        }
        if (IPin *P = pinOf(F, PINDIR_INPUT)) {
          P->Disconnect();
          P->Release();
        }
      }
    for (IBaseFilter *F : {SourceFilter, SinkFilter, AsFilter})
      if (F)
        F->Release();
    CoUninitialize();
  }

  void create() {
    HRESULT Result = S_OK;
    // The new object carries no reference yet. The call to held below takes the first one through
    // IBaseFilter, and TearDown releases it, so Filter itself must never be released.
    Filter = static_cast<CProgscan *>(CProgscan::CreateInstance(nullptr, &Result));
    ASSERT_NE(Filter, nullptr);
    AsFilter = held(Filter);
    In = pinOf(AsFilter, PINDIR_INPUT);
    Out = pinOf(AsFilter, PINDIR_OUTPUT);
    In->Release();  // the pins live as long as the filter
    Out->Release();
  }

  // Source of InType -> filter; then filter -> sink with OutType.
  HRESULT connectInput(const CMediaType &InType, LONG BufferBytes = 0) {
    // BufferBytes of 0 means one sample of the type. A type without a fixed sample size reports 0
    // and gets 1 << 20 bytes instead.
    Source = new PushSource(InType, BufferBytes ? BufferBytes : LONG(InType.GetSampleSize() ? InType.GetSampleSize() : 1 << 20));
    SourceFilter = held(Source);
    return Source->pin()->Connect(In, &InType);
  }
  HRESULT connectOutput(const CMediaType *OutType) {
    Sink = new CaptureSink;
    SinkFilter = held(Sink);
    return Out->Connect(Sink->pin(), OutType);
  }
  // Starts from the sink upwards, so a filter is ready to receive before the one feeding it
  // becomes active. Paused is enough for samples to flow; nothing here needs a clock or the
  // running state.
  void run() {
    ASSERT_EQ(SinkFilter->Pause(), S_OK);
    ASSERT_EQ(AsFilter->Pause(), S_OK);
    ASSERT_EQ(SourceFilter->Pause(), S_OK);
  }

  // As a member it is built before SetUp and destroyed after TearDown, so it outlasts the filters.
  tavisk::kernel::test::TempRoot Root{"progscan-test"};
  CProgscan *Filter = nullptr;
  IBaseFilter *AsFilter = nullptr;
  IPin *In = nullptr, *Out = nullptr;
  PushSource *Source = nullptr;
  IBaseFilter *SourceFilter = nullptr;
  CaptureSink *Sink = nullptr;
  IBaseFilter *SinkFilter = nullptr;
};

// A YUY2 picture: line k has luma 10 + 3k on even lines, 200 on odd lines,
// chroma 128.
Bytes combedPicture(int W, int H) {
  Bytes P;
  for (int K = 0; K < H; ++K)
    for (int X = 0; X < W; ++X) {
      P.push_back(uint8_t(K % 2 ? 200 : 10 + 3 * K));
      P.push_back(128);
    }
  return P;
}

TEST_F(ProgscanTest, ModeFromTheRegistry) {
  // Only 0, 1 and 2 stored as four bytes are taken as they are. A missing key, a number outside
  // that range or a value of another size gives mode 0; the last row stores a valid 2 in two bytes
  // to show that the size alone rules it out.
  struct Case {
    bool Write;
    DWORD Value;
    DWORD Size;
    LONG Mode;
  } Cases[] = {
      {false, 0, 4, 0}, {true, 2, 4, 2}, {true, 1, 4, 1}, {true, 0, 4, 0},
      {true, 3, 4, 0},  {true, 0xFFFFFFFF, 4, 0}, {true, 2, 2, 0},  // a short value is no mode
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Value << " in " << C.Size << " bytes");
    // Clears what the previous case wrote, so the first row sees no key and a later one cannot
    // pass on an old value. The result is not checked because the key may not exist.
    RegDeleteKey(HKEY_LOCAL_MACHINE, kRegistryKey);
    if (C.Write) {
      HKEY Key = nullptr;
      ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr),
                ERROR_SUCCESS);
      RegSetValueEx(Key, kRegistryValue, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&C.Value), C.Size);
      RegCloseKey(Key);
    }
    HRESULT Result = S_OK;
    CUnknown *Made = CProgscan::CreateInstance(nullptr, &Result);
    auto *Made2 = static_cast<CProgscan *>(Made);
    // This object bypasses create and held, so the test takes its only reference here, and the
    // matching release below destroys it before the next case.
    Made2->NonDelegatingAddRef();
    // -1 is no mode, so a getter that answered S_OK without writing would show.
    LONG Mode = -1;
    EXPECT_EQ(Made2->get_DeInterMode(&Mode), S_OK);
    EXPECT_EQ(Mode, C.Mode);
    EXPECT_EQ(Made2->get_DeInterMode(nullptr), E_POINTER);
    Made2->NonDelegatingRelease();
  }
}

TEST_F(ProgscanTest, InputTypesSetThePictureSize) {
  create();
  // A negative height marks a top-down picture and is reported by its magnitude: -480 gives 480.
  struct Case {
    CMediaType Type;
    HRESULT Check;
    LONG Width, Height;
  } Cases[] = {
      {videoType(MEDIASUBTYPE_YUY2, 720, 480), S_OK, 720, 480},
      {videoType(MEDIASUBTYPE_YUY2, 720, -480), S_OK, 720, 480},
      {videoType(MEDIASUBTYPE_RGB24, 640, 480, 24), E_INVALIDARG, 720, 480},
      {videoType(MEDIASUBTYPE_YUY2, 721, 480), E_INVALIDARG, 352, 240},  // YUY2 pairs pixels
      {videoType(MEDIASUBTYPE_YUY2, 0, 480), E_INVALIDARG, 352, 240},
  };
  for (const Case &C : Cases) {
    const LONG Before = Filter->width();
    EXPECT_EQ(Filter->CheckInputType(&C.Type), C.Check);
    // A question alone changes nothing; a connection sets the size.
    EXPECT_EQ(Filter->width(), Before);
    if (C.Check != S_OK)
      continue;
    ASSERT_EQ(connectInput(C.Type), S_OK);
    EXPECT_EQ(Filter->width(), C.Width);
    EXPECT_EQ(Filter->height(), C.Height);
    // Disconnect acts on one end only, so both pins are told before the source goes. Clearing
    // SourceFilter lets the next case connect a new source and keeps TearDown from releasing this
    // one twice.
    Source->pin()->Disconnect();
    In->Disconnect();
    SourceFilter->Release();
    SourceFilter = nullptr;
  }
  CMediaType Short = videoType(MEDIASUBTYPE_YUY2, 720, 480);
  // The subtype and picture size are ones accepted above; only the block is four bytes too small
  // for its header, so the refusal has to come from checking the length.
  Short.ReallocFormatBuffer(sizeof(VIDEOINFOHEADER) - 4);
  EXPECT_EQ(Filter->CheckInputType(&Short), E_INVALIDARG);
}

TEST_F(ProgscanTest, OutputTypesAcceptedForA720x480Input) {
  create();
  ASSERT_EQ(connectInput(videoType(MEDIASUBTYPE_YUY2, 720, 480)), S_OK);
  const CMediaType InType = videoType(MEDIASUBTYPE_YUY2, 720, 480);
  CMediaType Audio(&MEDIATYPE_Audio);
  // For YUY2 the output width is a line stride: it may exceed the picture's 720 but not fall below
  // it, while the height must agree apart from its sign. RGB must match the width exactly and be
  // bottom-up, so 768 passes as YUY2 and fails as RGB24.
  struct Case {
    const char *What;
    CMediaType Type;
    HRESULT Answer;
  } Cases[] = {
      {"YUY2 768 wide", videoType(MEDIASUBTYPE_YUY2, 768, 480), S_OK},
      {"YUY2 720 top-down", videoType(MEDIASUBTYPE_YUY2, 720, -480), S_OK},
      {"YUY2 704 wide", videoType(MEDIASUBTYPE_YUY2, 704, 480), VFW_E_TYPE_NOT_ACCEPTED},
      {"YUY2 240 high", videoType(MEDIASUBTYPE_YUY2, 720, 240), VFW_E_TYPE_NOT_ACCEPTED},
      {"RGB24 720", videoType(MEDIASUBTYPE_RGB24, 720, 480, 24), S_OK},
      {"RGB24 768", videoType(MEDIASUBTYPE_RGB24, 768, 480, 24), VFW_E_TYPE_NOT_ACCEPTED},
      {"RGB565 top-down", videoType(MEDIASUBTYPE_RGB565, 720, -480), VFW_E_TYPE_NOT_ACCEPTED},
      {"RGB555 720", videoType(MEDIASUBTYPE_RGB555, 720, 480), S_OK},
      {"RGB32", videoType(MEDIASUBTYPE_RGB32, 720, 480, 32), VFW_E_TYPE_NOT_ACCEPTED},
      {"RGB8", videoType(MEDIASUBTYPE_RGB8, 720, 480, 8), VFW_E_TYPE_NOT_ACCEPTED},
      {"UYVY 720 (taken, never made)", videoType(MEDIASUBTYPE_UYVY, 720, 480), S_OK},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(Filter->CheckTransform(&InType, &C.Type), C.Answer) << C.What;
  // A type that is not video is an invalid argument, a different answer from a video type the
  // filter declines.
  EXPECT_EQ(Filter->CheckTransform(&Audio, &Audio), E_INVALIDARG);
}

TEST_F(ProgscanTest, OfferedOutputTypes) {
  create();
  CMediaType Type;
  // The input is top-down on purpose: the offered types must still carry +480, not the input's
  // sign.
  ASSERT_EQ(connectInput(videoType(MEDIASUBTYPE_YUY2, 720, -480)), S_OK);
  // Image is bytes per line times lines: 720 pixels take 1440 bytes at 16 bits and 2160 at 24.
  // Both are multiples of four, so RGB lines need no padding.
  struct Case {
    const GUID *Subtype;
    WORD Bits;
    DWORD Compression;
    DWORD Image;
  } Cases[] = {
      {&MEDIASUBTYPE_YUY2, 16, MAKEFOURCC('Y', 'U', 'Y', '2'), 1440 * 480},
      {&MEDIASUBTYPE_RGB24, 24, BI_RGB, 2160 * 480},
      {&MEDIASUBTYPE_RGB565, 16, BI_BITFIELDS, 1440 * 480},
      {&MEDIASUBTYPE_RGB555, 16, BI_RGB, 1440 * 480},
  };
  for (int P = 0; P < 4; ++P) {
    SCOPED_TRACE(testing::Message() << "position " << P);
    // One Type is refilled at each position, so a field that GetMediaType left alone would still
    // show the previous position's value.
    ASSERT_EQ(Filter->GetMediaType(P, &Type), S_OK);
    EXPECT_EQ(*Type.Type(), MEDIATYPE_Video);
    EXPECT_EQ(*Type.Subtype(), *Cases[P].Subtype);
    EXPECT_EQ(*Type.FormatType(), FORMAT_VideoInfo);
    const auto *Info = reinterpret_cast<const VIDEOINFOHEADER *>(Type.Format());
    EXPECT_EQ(Info->bmiHeader.biSize, 40u);
    EXPECT_EQ(Info->bmiHeader.biWidth, 720);
    EXPECT_EQ(Info->bmiHeader.biHeight, 480) << "positive: RGB goes bottom-up";
    EXPECT_EQ(Info->bmiHeader.biBitCount, Cases[P].Bits);
    EXPECT_EQ(Info->bmiHeader.biCompression, Cases[P].Compression);
    EXPECT_EQ(Info->bmiHeader.biSizeImage, Cases[P].Image);
    // 80000000 is 8 bits times the 10,000,000 reference time units in a second. For YUY2, 691200 *
    // 80000000 / 333667 gives 165722112; the product is far beyond 32 bits, hence the uint64_t.
    EXPECT_EQ(Info->dwBitRate, DWORD(uint64_t(Cases[P].Image) * 80000000 / 333667));
    EXPECT_EQ(Type.GetSampleSize(), Cases[P].Image);
    EXPECT_FALSE(Type.IsTemporalCompressed());
    if (Cases[P].Compression == BI_BITFIELDS) {
      // The three colour masks follow the header as DWORDs. This has to be an ASSERT, since the
      // reads below would run past a shorter block.
      ASSERT_EQ(Type.FormatLength(), sizeof(VIDEOINFOHEADER) + 12);
      const auto *Masks = reinterpret_cast<const DWORD *>(Type.Format() + sizeof(VIDEOINFOHEADER));
      EXPECT_EQ(Masks[0], 0xF800u);
      EXPECT_EQ(Masks[1], 0x07E0u);
      EXPECT_EQ(Masks[2], 0x001Fu);
    }
  }
  // One past the last type is a success code that ends an enumeration; a negative position is an
  // error.
  EXPECT_EQ(Filter->GetMediaType(4, &Type), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(Filter->GetMediaType(-1, &Type), E_INVALIDARG);
}

TEST_F(ProgscanTest, WideYuy2OutputIsWrittenAtItsStrideInTheMode) {
  create();
  const int W = 720, H = 480;
  ASSERT_EQ(connectInput(videoType(MEDIASUBTYPE_YUY2, W, H)), S_OK);
  const CMediaType Wide = videoType(MEDIASUBTYPE_YUY2, 768, H);
  ASSERT_EQ(connectOutput(&Wide), S_OK);
  EXPECT_EQ(Filter->outputFormat(), OutputFormat::Yuy2);
  // The stride counts pixels, so an output line is 1536 bytes, of which the picture fills the
  // first 1440.
  EXPECT_EQ(Filter->outputStride(), 768);
  run();
  const Bytes Picture = combedPicture(W, H);
  // The mode changes between samples while the filters stay active, and the next picture already
  // follows it. Mode 7 is not a known one and must copy the lines just as kModeNone does.
  for (LONG Mode : {LONG(kModeNone), LONG(kModeAverage), LONG(7)}) {
    Filter->put_DeInterMode(Mode);
    ASSERT_EQ(Source->push(Picture), S_OK);
    ASSERT_FALSE(Sink->Samples.empty());
    const Bytes &Got = Sink->Samples.back().Data;
    ASSERT_GE(Got.size(), size_t(1536) * H);
    for (int K = 0; K < H; ++K) {
      const bool Rebuilt = Mode == kModeAverage && K % 2 && K + 1 < H;
      auto LumaOf = [&](int Line) { return int(Picture[size_t(2) * W * Line]); };
      const uint8_t Luma = Rebuilt ? uint8_t((LumaOf(K - 1) + LumaOf(K + 1) + 1) >> 1) : uint8_t(LumaOf(K));
      ASSERT_EQ(Got[size_t(1536) * K], Luma) << "mode " << Mode << " line " << K;
      // Byte 1438 is the luma of pixel 719, the last of the picture; the 96 bytes after the
      // picture are not checked.
      ASSERT_EQ(Got[size_t(1536) * K + 1438], Luma) << "mode " << Mode << " line " << K;
    }
  }
  EXPECT_TRUE(Sink->Samples.back().TimeValid);
  EXPECT_EQ(Sink->Samples.back().Start, 1000);
}

TEST_F(ProgscanTest, RgbOutputIgnoresTheMode) {
  create();
  const int W = 64, H = 16;
  ASSERT_EQ(connectInput(videoType(MEDIASUBTYPE_YUY2, W, H)), S_OK);
  const CMediaType Rgb = videoType(MEDIASUBTYPE_RGB24, W, H, 24);
  ASSERT_EQ(connectOutput(&Rgb), S_OK);
  run();
  const Bytes Picture = combedPicture(W, H);
  std::vector<Bytes> Outputs;
  for (LONG Mode : {0, 1, 2}) {
    Filter->put_DeInterMode(Mode);
    ASSERT_EQ(Source->push(Picture), S_OK);
    Outputs.push_back(Sink->Samples.back().Data);
  }
  Bytes Expected(size_t(3) * W * H);
  // The expected bytes come from the combed picture itself, so filtering before the conversion
  // would show. The plain engine can serve as reference on any processor, as the kernel tests hold
  // the SSE2 engine to the same bytes.
  PlainProgscanEngine().Yuy2ToRgb24(Picture.data(), Expected.data(), W, H);
  for (const Bytes &O : Outputs)
    EXPECT_EQ(Bytes(O.begin(), O.begin() + Expected.size()), Expected);
}

TEST_F(ProgscanTest, SamplesOfOtherStreamsPassUntouched) {
  create();
  ASSERT_EQ(connectInput(videoType(MEDIASUBTYPE_YUY2, 16, 4)), S_OK);
  const CMediaType Rgb = videoType(MEDIASUBTYPE_RGB24, 16, 4, 24);
  ASSERT_EQ(connectOutput(&Rgb), S_OK);
  run();
  // Seven bytes are far short of the 128 a 16 x 4 YUY2 picture needs, so treating this sample as a
  // picture would get it refused.
  const Bytes Control = {1, 2, 3, 4, 5, 6, 7};
  ASSERT_EQ(Source->push(Control, {.StreamId = 4 /* a control stream */}), S_OK);
  ASSERT_EQ(Sink->Samples.size(), 1u);
  EXPECT_EQ(Sink->Samples[0].Data, Control);
  EXPECT_EQ(Sink->Samples[0].StreamId, 4u);
}

// Input samples that cannot be converted safely are refused and nothing is
// delivered for them: a short picture, and a carried type of another size
// that this sample or the output buffer cannot hold. A carried size that
// both hold is taken.
TEST_F(ProgscanTest, SamplesThatCannotBeConvertedAreRefused) {
  create();
  const int W = 32, H = 8;
  ASSERT_EQ(connectInput(videoType(MEDIASUBTYPE_YUY2, W, H), 4096), S_OK);
  const CMediaType Rgb = videoType(MEDIASUBTYPE_RGB24, W, H, 24, false);
  ASSERT_EQ(connectOutput(&Rgb), S_OK);
  run();
  const CMediaType Bigger = videoType(MEDIASUBTYPE_YUY2, W, 2 * H);
  const CMediaType Smaller = videoType(MEDIASUBTYPE_YUY2, W, H / 2);
  // The rows build on each other, as the filter keeps the last size it took. A 32 x 8 picture is
  // 512 bytes: 256 are too few, and the taller type would need 1024. Its refusal leaves the height
  // at 8. The shorter type then sets it to 4, so the last row's 512 bytes, sent without a type,
  // are twice a picture and still accepted.
  struct Case {
    const char *What;
    Bytes Data;
    const CMediaType *Carried;
    HRESULT Answer;
    LONG HeightAfter;
  } Cases[] = {
      {"half a picture", Bytes(size_t(W) * H, 16), nullptr, VFW_E_BUFFER_UNDERFLOW, H},
      {"taller type, sample of the old size", combedPicture(W, H), &Bigger, VFW_E_TYPE_NOT_ACCEPTED, H},
      {"shorter type, whole", combedPicture(W, H / 2), &Smaller, S_OK, H / 2},
      {"more than a picture", combedPicture(W, H), nullptr, S_OK, H / 2},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    const size_t Before = Sink->Samples.size();
    EXPECT_EQ(Source->push(C.Data, {.Carried = C.Carried}), C.Answer);
    EXPECT_EQ(Sink->Samples.size(), Before + (C.Answer == S_OK ? 1 : 0));
    EXPECT_EQ(Filter->height(), C.HeightAfter);
  }
}

TEST_F(ProgscanTest, BufferOfAtLeast100000BytesWhenTheInputSizeIsNotFixed) {
  create();
  // Without a fixed size the type names no sample size. The converted picture takes only 32 * 8 *
  // 3 = 768 bytes, so the bound checked below cannot come from the picture.
  ASSERT_EQ(connectInput(videoType(MEDIASUBTYPE_YUY2, 32, 8, 16, false)), S_OK);
  const CMediaType Rgb = videoType(MEDIASUBTYPE_RGB24, 32, 8, 24, false);
  ASSERT_EQ(connectOutput(&Rgb), S_OK);
  IMemInputPin *Mem = nullptr;
  ASSERT_EQ(Sink->pin()->QueryInterface(IID_IMemInputPin, reinterpret_cast<void **>(&Mem)), S_OK);
  IMemAllocator *Allocator = nullptr;
  // The sink's input pin hands out the allocator agreed on while connecting, so its properties can
  // be read without starting the filters.
  ASSERT_EQ(Mem->GetAllocator(&Allocator), S_OK);
  ALLOCATOR_PROPERTIES Props{};
  Allocator->GetProperties(&Props);
  EXPECT_EQ(Props.cBuffers, 1);
  EXPECT_GE(Props.cbBuffer, 100000);
  Allocator->Release();
  Mem->Release();
}

// A type change on the streaming thread takes only the filter's own type
// lock: it finishes while another thread holds the filter lock, as a Stop
// waiting for the receive lock would.
TEST_F(ProgscanTest, TypeChangeInStreamDoesNotWaitForTheFilterLock) {
  create();
  const int W = 32, H = 8;
  ASSERT_EQ(connectInput(videoType(MEDIASUBTYPE_YUY2, W, H), 4096), S_OK);
  const CMediaType Rgb = videoType(MEDIASUBTYPE_RGB24, W, H, 24);
  ASSERT_EQ(connectOutput(&Rgb), S_OK);
  run();
  // Same size but top-down: a carried type that differs from the connected one, yet fits the
  // sample and the output buffer, so only locking could hold it up.
  const CMediaType Same = videoType(MEDIASUBTYPE_YUY2, W, -H);
  // Declared outside the block on purpose. The destructor of a future from std::async waits for
  // its task, so if the ASSERT below fails, Holding must be released first or a push waiting for
  // that lock would never end.
  std::future<HRESULT> Pushed;
  {
    CAutoLock Holding(Filter->Lock());
    // The push needs a thread of its own: a critical section lets its owner in again, so pushing
    // from this thread would prove nothing. launch::async rules out a deferred task, which
    // wait_for would never report as ready.
    Pushed = std::async(std::launch::async, [&] { return Source->push(combedPicture(W, H), {.Carried = &Same}); });
    ASSERT_EQ(Pushed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  }
  EXPECT_EQ(Pushed.get(), S_OK);
}

TEST_F(ProgscanTest, PageShowsAndSetsTheMode) {
  create();
  HRESULT Result = S_OK;
  auto *Page = static_cast<CProgscanPropertyPage *>(CProgscanPropertyPage::CreateInstance(nullptr, &Result));
  Page->NonDelegatingAddRef();
  IUnknown *Object = AsFilter;
  struct Case {
    // An unknown mode such as 7 shows as the button for none.
    LONG FilterMode;
    int Shown;
  } Shown[] = {{0, kButtonNone}, {1, kButtonAverage}, {2, kButtonAdaptive0}, {7, kButtonNone}};
  for (const Case &C : Shown) {
    Filter->put_DeInterMode(C.FilterMode);
    ASSERT_EQ(Page->SetObjects(1, &Object), S_OK);
    EXPECT_TRUE(Page->OnReceiveMessage(nullptr, WM_INITDIALOG, 0, 0));
    EXPECT_EQ(Page->checkedButton(), C.Shown) << C.FilterMode;
    // Disconnecting also writes the page's mode to the filter, so the next round has to set the
    // filter's mode before it connects again.
    ASSERT_EQ(Page->SetObjects(0, nullptr), S_OK);
  }
  ASSERT_EQ(Page->SetObjects(1, &Object), S_OK);
  EXPECT_EQ(Page->IsPageDirty(), S_FALSE);
  // The low word of the parameter is the button's identifier; the high word of 0 is the click
  // notification.
  EXPECT_TRUE(Page->OnReceiveMessage(nullptr, WM_COMMAND, kButtonAdaptive0, 0));
  LONG Mode = -1;
  Filter->get_DeInterMode(&Mode);
  EXPECT_EQ(Mode, 2) << "a click reaches the filter at once";
  EXPECT_EQ(Page->IsPageDirty(), S_OK);
  // Changes the filter behind the page's back. The page still holds 2 from the click, so a 1 after
  // Apply shows that the value went from filter to page and not the other way.
  Filter->put_DeInterMode(1);
  EXPECT_EQ(Page->Apply(), S_OK);
  EXPECT_EQ(Page->mode(), 1) << "apply reads the filter's mode back";
  EXPECT_EQ(Page->IsPageDirty(), S_FALSE);
  EXPECT_TRUE(Page->OnReceiveMessage(nullptr, WM_COMMAND, 4242, 0));
  EXPECT_EQ(Page->mode(), 1) << "other commands leave the mode";
  // The page holds 1 from Apply while the filter is set to 0, so the two differ and the 1 read
  // afterwards can only have come from the page.
  Filter->put_DeInterMode(0);
  ASSERT_EQ(Page->SetObjects(0, nullptr), S_OK);
  Filter->get_DeInterMode(&Mode);
  EXPECT_EQ(Mode, 1) << "disconnecting writes the page's mode";

  // The page itself serves as a valid COM object that lacks the filter's interface; SetObjects
  // must report that rather than accept it.
  IUnknown *NotAFilter = static_cast<IUnknown *>(static_cast<IPropertyPage *>(Page));
  EXPECT_EQ(Page->SetObjects(1, &NotAFilter), E_NOINTERFACE);
  Page->NonDelegatingRelease();

  CAUUID Pages{};
  ASSERT_EQ(Filter->GetPages(&Pages), S_OK);
  ASSERT_EQ(Pages.cElems, 1u);
  EXPECT_EQ(Pages.pElems[0], CLSID_ProgscanPropertyPage);
  // The array was allocated for the caller, who frees it with the COM task allocator.
  CoTaskMemFree(Pages.pElems);
}

}  // namespace
}  // namespace progscan::test
