/*
 * Stands in for the capture graph's COM class, so that recording code can run without a tuner.
 * Registering the factory makes COM create the fake under the class ID the real component is
 * looked up by. Its methods log their names and answer from one script shared by the test and
 * every instance. Capture is partly real: the first start step opens a database tape, and the
 * second stop step writes generated video packs to it and closes it. A test resets the script,
 * sets what should differ, and revokes the registration with its cookie at the end.
 */
#include "schedmgr/tests/fake_capgraph.h"

#include "schedmgr/rec_messages.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/dshow/base/filter.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>

namespace schedmgr::test {

FakeScript &fakeScript() {
  // Built on first use and kept until the program ends, so the test and the fakes reach the same
  // object in whatever order they start.
  static FakeScript Script;
  return Script;
}

// With Results empty, every scripted method succeeds. The 300 blocks are enough for
// MeasureTapeLength to read separate windows: its first stamp comes from blocks 0 to 99 and its
// last from blocks 200 to 299. FirstStamp is one second in 90 kHz ticks, so a length that forgot
// to subtract it would come out 1000 ms too long.
void FakeScript::reset() {
  std::lock_guard<std::mutex> Hold(Lock);
  Results.clear();
  Calls.clear();
  OfferHardwareInfo = true;
  Viewer = nullptr;
  Channel = 0;
  MaxSeconds = 4 * 3600;
  HardwareValue1 = 0;
  ChannelAvailable = 1;
  OpenResult = 0;
  BlocksToWrite = 300;
  FirstStamp = 90000;
  PostEncodeEndOnStop = true;
  LengthOnClose = 0;
  RecordingStatus = 0;
  RecordingTapeID = 0;
  PublishedStatus.clear();
  NotifyWindow = nullptr;
  TapeID = 0;
}

// The call is logged before its result is looked up, so a method scripted to fail still counts as
// called. The lock is released on return, which lets callers take it themselves afterwards.
HRESULT FakeScript::result(const char *Method) {
  std::lock_guard<std::mutex> Hold(Lock);
  Calls.push_back(Method);
  auto Found = Results.find(Method);
  return Found == Results.end() ? S_OK : Found->second;
}

// Takes no lock here, because count() does and the mutex is not recursive.
bool FakeScript::called(const std::string &Method) { return count(Method) > 0; }

size_t FakeScript::count(const std::string &Method) {
  std::lock_guard<std::mutex> Hold(Lock);
  return size_t(std::count(Calls.begin(), Calls.end(), Method));
}

// Builds blocks of 2048 bytes that differ only in their time stamp: 14 bytes of Pack, 9 of Pes,
// the five stamp bytes at 23 to 27, and 0xFF for the rest. Block N carries FirstStamp + N *
// FrameTicks, so the stamps rise evenly and the length follows from the block count. Zero blocks
// give an empty vector.
std::vector<uint8_t> syntheticPacks(DWORD Blocks, int64_t FirstStamp) {
  std::vector<uint8_t> Data(size_t(Blocks) * 2048, 0xFF);
  for (DWORD N = 0; N < Blocks; ++N) {
    uint8_t *B = Data.data() + size_t(N) * 2048;
    const int64_t Pts = FirstStamp + int64_t(N) * FrameTicks;
    const uint8_t Pack[14] = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8};
    std::copy(Pack, Pack + 14, B);
    const uint8_t Pes[9] = {0, 0, 1, 0xE0, 0x07, 0xEC, 0x81, 0x80, 0x05};
    std::copy(Pes, Pes + 9, B + 14);
    // The 33-bit stamp is spread over five bytes as 3, 15 and 15 bits, each group closed by a
    // marker bit of 1. For 90000 the bytes are 21 00 05 BF 21 in hexadecimal.
    B[23] = uint8_t(0x21 | ((Pts >> 29) & 0x0E));
    B[24] = uint8_t(Pts >> 22);
    B[25] = uint8_t(((Pts >> 14) & 0xFE) | 1);
    B[26] = uint8_t(Pts >> 7);
    B[27] = uint8_t(((Pts << 1) & 0xFE) | 1);
  }
  return Data;
}

namespace {

DEFINE_GUID(CLSID_FakeNone, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);

// The name is both the method and the key under which a test scripts or counts it. Parameters are
// unnamed and outputs stay unwritten, so a method whose output matters has to be written out by
// hand.
#define FAKE(Name, ...)                                                                                        \
  HRESULT STDMETHODCALLTYPE Name(__VA_ARGS__) override { return fakeScript().result(#Name); }

class FakeCapgraph final : public CBaseFilter,
                           public ICapgraph,
                           public IQvxlTVTuner,
                           public IQvxlHardwareInfo {
public:
  // Lock is a member and is constructed after the base, so the base constructor may keep this
  // address but must not lock through it.
  explicit FakeCapgraph(LPUNKNOWN Outer) : CBaseFilter("fake capgraph", Outer, &Lock, CLSID_FakeNone) {}
  // Closes a tape left open when a recording was started but never brought to its second stop
  // step.
  ~FakeCapgraph() override { closeTape(); }

  // Defines the IUnknown methods once for all the inherited interfaces and forwards them to the
  // object's owner, which ends up in the non-delegating query below.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override {
    if (Iid == IID_ICapgraph)
      return GetInterface(static_cast<ICapgraph *>(this), Object);
    if (Iid == IID_IQvxlTVTuner)
      return GetInterface(static_cast<IQvxlTVTuner *>(this), Object);
    if (Iid == IID_IQvxlHardwareInfo) {
      // Plays a device without this interface. COM expects the output to be null when a query
      // fails.
      if (!fakeScript().OfferHardwareInfo) {
        *Object = nullptr;
        return E_NOINTERFACE;
      }
      return GetInterface(static_cast<IQvxlHardwareInfo *>(this), Object);
    }
    return CBaseFilter::NonDelegatingQueryInterface(Iid, Object);
  }
  int GetPinCount() override { return 0; }
  CBasePin *GetPin(int) override { return nullptr; }

  // ICapgraph
  HRESULT STDMETHODCALLTYPE InitCapgraph(HWND, DWORD) override { return fakeScript().result("InitCapgraph"); }
  HRESULT STDMETHODCALLTYPE ExitCapgraph(DWORD) override { return fakeScript().result("ExitCapgraph"); }
  HRESULT STDMETHODCALLTYPE get_Hwnd(HWND *Window, DWORD Client) override {
    HRESULT R = fakeScript().result("get_Hwnd");
    *Window = Client == CAPGRAPH_CLIENT_VIEWER ? fakeScript().Viewer : nullptr;
    return R;
  }
  // Neither logged nor scriptable, so reading the status leaves the call log unchanged and cannot
  // fail.
  HRESULT STDMETHODCALLTYPE get_RecordingStatus(DWORD *Status) override {
    *Status = fakeScript().RecordingStatus;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_RecordingStatus(DWORD Status) override {
    HRESULT R = fakeScript().result("put_RecordingStatus");
    // Taken only after result() has returned, since that locks the same mutex and would deadlock
    // otherwise. The status is stored and published even when the scripted result is a failure.
    std::lock_guard<std::mutex> Hold(fakeScript().Lock);
    fakeScript().RecordingStatus = Status;
    fakeScript().PublishedStatus.push_back(Status);
    return R;
  }
  HRESULT STDMETHODCALLTYPE get_RecordingTapeID(DWORD *TapeID) override {
    *TapeID = fakeScript().RecordingTapeID;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_RecordingTapeID(DWORD TapeID) override {
    HRESULT R = fakeScript().result("put_RecordingTapeID");
    // Unlike the status, the tape ID changes only when the call succeeds.
    if (R == S_OK)
      fakeScript().RecordingTapeID = TapeID;
    return R;
  }
  HRESULT STDMETHODCALLTYPE get_MAXRecordingTime(DWORD *Seconds) override {
    *Seconds = fakeScript().MaxSeconds;
    return fakeScript().result("get_MAXRecordingTime");
  }
  FAKE(put_MAXRecordingTime, DWORD)
  FAKE(ReservedCapgraph1, DWORD)
  FAKE(ReservedCapgraph2, DWORD, DWORD)

  // IQvxlTVTuner: what a recording uses.
  HRESULT STDMETHODCALLTYPE InitGraph(HWND, DWORD, HWND *Holder) override {
    *Holder = nullptr;
    return fakeScript().result("InitGraph");
  }
  HRESULT STDMETHODCALLTYPE ExitGraph(HWND) override { return fakeScript().result("ExitGraph"); }
  HRESULT STDMETHODCALLTYPE GetTVChannel(DWORD *Channel) override {
    *Channel = fakeScript().Channel;
    return fakeScript().result("GetTVChannel");
  }
  FAKE(SetTVChannel, DWORD)
  FAKE(SetEncParams, DWORD)
  HRESULT STDMETHODCALLTYPE StartCapture1stStep(HWND Notify, DWORD *OpenResult, DWORD TapeID) override {
    HRESULT R = fakeScript().result("StartCapture1stStep");
    *OpenResult = 0;
    if (R != S_OK)
      return R;
    // The second way to fail: the call itself succeeds and the error travels in the output, with
    // no tape opened.
    if (fakeScript().OpenResult) {
      *OpenResult = fakeScript().OpenResult;
      return S_OK;
    }
    // The capsule writer opens the tape for writing with the client's window.
    closeTape();
    *OpenResult = KavoOpenTape(Notify, &Writing, TapeID, 1);
    // Set after the previous tape was closed, because closeTape() needs the window that tape was
    // opened with. Writing and closing this one use the new window.
    WritingWindow = Notify;
    fakeScript().NotifyWindow = Notify;
    fakeScript().TapeID = TapeID;
    return S_OK;
  }
  FAKE(StartCapture2ndStep)
  HRESULT STDMETHODCALLTYPE StopCapture1stStep() override {
    HRESULT R = fakeScript().result("StopCapture1stStep");
    // Posted, not sent, so the window handles it only after this call has returned and its thread
    // is back at the message loop. Clearing PostEncodeEndOnStop plays an encoder that never
    // reports its end.
    if (R == S_OK && fakeScript().PostEncodeEndOnStop && fakeScript().NotifyWindow)
      PostMessage(fakeScript().NotifyWindow, WM_ENCODE_NOTIFY, 2, 0);
    return R;
  }
  HRESULT STDMETHODCALLTYPE StopCapture2ndStep(DWORD *CloseResult) override {
    *CloseResult = 0;
    HRESULT R = fakeScript().result("StopCapture2ndStep");
    // The whole movie is written here in one go, so the tape has no data while the recording seems
    // to run. This happens whatever result is scripted, and the tape is closed either way. With
    // BlocksToWrite at 0 the tape stays empty.
    if (Writing) {
      const std::vector<uint8_t> Data = syntheticPacks(fakeScript().BlocksToWrite, fakeScript().FirstStamp);
      ULONGLONG Written = 0;
      if (!Data.empty())
        KavoWriteMovieData(WritingWindow, Data.data(), DWORD(Data.size()), 0, &Written, Writing);
      *CloseResult = closeTape();
    }
    // A later first stop step finds no window and posts nothing.
    fakeScript().NotifyWindow = nullptr;
    return R;
  }

  // IQvxlTVTuner: the rest is never called by a recording.
  FAKE(DecideDevice)
  FAKE(GetGraphState, LONG *)
  FAKE(GetInputSrcParameter, InputSrcParam *)
  FAKE(SetInputSrcParameter, InputSrcParam)
  FAKE(GetTVAudioMode, DWORD *)
  FAKE(SetTVAudioMode, DWORD)
  FAKE(GetInputIndex, DWORD *)
  FAKE(SetInputIndex, DWORD)
  FAKE(GetVidProcAmpRangeBri, DWORD *, DWORD *, DWORD *, DWORD *, DWORD *)
  FAKE(GetVidProcAmpRangeCon, DWORD *, DWORD *, DWORD *, DWORD *, DWORD *)
  FAKE(GetVidProcAmpRangeHue, DWORD *, DWORD *, DWORD *, DWORD *, DWORD *)
  FAKE(GetVidProcAmpRangeSat, DWORD *, DWORD *, DWORD *, DWORD *, DWORD *)
  FAKE(WriteRegVidProcAmpParam, DWORD, DWORD, DWORD, DWORD, DWORD)
  FAKE(ReadRegVidProcAmpParam, DWORD, DWORD *, DWORD *, DWORD *, DWORD *, DWORD *)
  FAKE(GetVidProcAmpParamDefault, DWORD *, DWORD *, DWORD *, DWORD *)
  FAKE(SetVidProcAmpParam, DWORD, DWORD, DWORD, DWORD)
  FAKE(SetVidProcAmpParamBri, DWORD)
  FAKE(SetVidProcAmpParamCon, DWORD)
  FAKE(SetVidProcAmpParamHue, DWORD)
  FAKE(SetVidProcAmpParamSat, DWORD)
  FAKE(StartPreview, HWND, LONG, LONG, LONG, LONG, DWORD)
  FAKE(StopPreview)
  FAKE(SetVideoPosition, HWND, LONG, LONG, LONG, LONG, DWORD)
  FAKE(ChannelConfig, HWND)
  FAKE(VideoProcAmpConfig, HWND)
  FAKE(ReservedTVTuner35)
  FAKE(GetColorKey, COLORKEY *)
  FAKE(ReservedTVTuner37, DWORD)
  FAKE(ReservedTVTuner38, DWORD)
  FAKE(ReservedTVTuner39, DWORD)
  FAKE(ReservedTVTuner40, DWORD)
  FAKE(SetVideoPositionRect, LONG, LONG, LONG, LONG)
  FAKE(ReservedTVTuner42, DWORD)
  FAKE(ReservedTVTuner43, DWORD)
  FAKE(GetWindowHandle, HWND *)
  FAKE(InitScanTune, DWORD, DWORD, DWORD *, DWORD *, DWORD *)
  FAKE(ScanTune, DWORD, DWORD, DWORD *, DWORD *)
  FAKE(put_VideoFrequency, DWORD)
  FAKE(GetFrequencyTuning, IUnknown **)
  FAKE(GetIMediaControl, IMediaControl **)
  FAKE(GetIAMTVTuner, IAMTVTuner **)
  FAKE(GetIAMAnalogVideoDecoder, IAMAnalogVideoDecoder **)
  FAKE(RepaintVideo, HWND, HDC)
  FAKE(DisplayModeChanged, DWORD)

  // IQvxlHardwareInfo
  HRESULT STDMETHODCALLTYPE GetHardwareValue1(DWORD *Value) override {
    *Value = fakeScript().HardwareValue1;
    return fakeScript().result("GetHardwareValue1");
  }
  FAKE(GetHardwareValue2, DWORD *)
  FAKE(GetHardwareValue3, DWORD *, DWORD *)
  FAKE(GetHardwareValue4, DWORD *)
  FAKE(GetHardwareValue5, DWORD *, DWORD *)
  HRESULT STDMETHODCALLTYPE IsChannelAvailable(DWORD, DWORD *Available) override {
    *Available = fakeScript().ChannelAvailable;
    return fakeScript().result("IsChannelAvailable");
  }
  FAKE(GetHardwareValue7, DWORD, DWORD *)
  FAKE(GetHardwareValue8, DWORD *)
  FAKE(GetHardwareValue9, DWORD *)
  FAKE(GetHardwareValue10, DWORD *)

private:
  DWORD closeTape() {
    if (!Writing)
      return 0;
    // The ID is copied first because Writing is not touched again after the close.
    const DWORD Tape = Writing->ID;
    const DWORD Closed = KavoCloseTape(WritingWindow, Writing);
    // Makes a second call harmless: after a normal stop the destructor finds nothing to close.
    Writing = nullptr;
    // Set by ID once the tape is closed. Zero means that the length is left alone.
    if (DWORD Length = fakeScript().LengthOnClose)
      KavoSetTapeLength(WritingWindow, Tape, Length);
    return Closed;
  }

  CCritSec Lock;
  // Non-null only while a tape is open for writing.
  TapeInfo *Writing = nullptr;
  HWND WritingWindow = nullptr;
};

#undef FAKE

class FakeFactory final : public IClassFactory {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void **Object) override {
    if (Iid == IID_IUnknown || Iid == IID_IClassFactory) {
      *Object = static_cast<IClassFactory *>(this);
      return S_OK;
    }
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  // The factory is a static object, so references are not counted and the results are mere
  // constants. Release must never delete it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *Outer, REFIID Iid, void **Object) override {
    if (Outer)
      return CLASS_E_NOAGGREGATION;
    auto *Made = new FakeCapgraph(nullptr);
    // A new filter starts with no references. This temporary one keeps it alive during the query;
    // releasing it afterwards destroys the object if the query failed and otherwise leaves just
    // the caller's reference.
    Made->NonDelegatingAddRef();
    const HRESULT Result = Made->NonDelegatingQueryInterface(Iid, Object);
    Made->NonDelegatingRelease();
    return Result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// COM keeps a pointer to this object while it is registered, so it has to outlive the
// registration.
FakeFactory Factory;

} // namespace

// Returns the cookie for revokeFakeCapgraph, or 0 when the class ID cannot be read or COM refuses
// the registration. COM must already be initialised on the calling thread. One registration serves
// any number of creations.
DWORD registerFakeCapgraph() {
  GUID Clsid{};
  if (QualtabGetQvxcomGUID(&Clsid) < 0)
    return 0;
  DWORD Cookie = 0;
  if (CoRegisterClassObject(Clsid, &Factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &Cookie) != S_OK)
    return 0;
  return Cookie;
}

void revokeFakeCapgraph(DWORD Cookie) {
  // Zero is the failure value of the registration, so teardown can pass the cookie on without
  // checking it.
  if (Cookie)
    CoRevokeClassObject(Cookie);
}

} // namespace schedmgr::test
