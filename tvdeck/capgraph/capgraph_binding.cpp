/*
 * Holds the capture component for the viewer and answers questions through it. bind() picks the
 * class and creates the object, bindObject() takes the interfaces, and release() undoes both, also
 * after a partial failure. The query methods test the interface they need for null, so before
 * binding they fall back to a default answer. What the viewer itself is doing comes in through
 * DeckFlags, which checkOlderStatus() also writes.
 */
#include "tvdeck/capgraph/capgraph_binding.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/com/com.h"

namespace tvdeck {

namespace {

// Takes the pointer by reference so the member itself becomes null; that is what lets release()
// run twice or over a half-filled binding.
template <typename Interface> void releaseAndClear(Interface *&Pointer) {
  if (!Pointer)
    return;
  Pointer->Release();
  Pointer = nullptr;
}

} // namespace

bool CapgraphBinding::bind() {
  release();
  GUID Class = CLSID_Capgraph;
  if (QualtabGetQvxcomGUID(&Class) < 0)
    return false;
  bool IsCurrent = false;
  if (IsEqualGUID(Class, CLSID_Capgraph))
    IsCurrent = true;
  else if (!IsEqualGUID(Class, CLSID_CapgraphOlder))
    return false;
  IBaseFilter *Object = nullptr;
  if (FAILED(CoCreateInstance(Class, nullptr, CLSCTX_INPROC, IID_IBaseFilter, reinterpret_cast<void **>(&Object))) ||
      !Object)
    return false;
  const bool Bound = bindObject(Object, IsCurrent);
  // bindObject took its own reference, so the one from creation is given back whether or not
  // binding succeeded.
  Object->Release();
  return Bound;
}

bool CapgraphBinding::bindObject(IBaseFilter *Object, bool IsCurrent) {
  release();
  Current = IsCurrent;
  Filter = Object;
  Filter->AddRef();
  // The chain stops at the first refusal. Interfaces not yet reached are still null, so release()
  // lets go of exactly those obtained.
  const bool Required =
      SUCCEEDED(Filter->QueryInterface(IID_ICapgraph, reinterpret_cast<void **>(&Capgraph))) &&
      SUCCEEDED(Filter->QueryInterface(IID_IQvxlMixer, reinterpret_cast<void **>(&Mixer))) &&
      SUCCEEDED(Filter->QueryInterface(IID_IQvxlTVTuner, reinterpret_cast<void **>(&TVTuner))) &&
      SUCCEEDED(Filter->QueryInterface(IID_IQvxlVideoCapsule, reinterpret_cast<void **>(&VideoCapsule)));
  if (!Required) {
    release();
    return false;
  }
  if (FAILED(Filter->QueryInterface(IID_IQvxlHardwareInfo, reinterpret_cast<void **>(&HardwareInfo)))) {
    HardwareInfo = nullptr;
    // The current component may keep its hardware questions to itself.
    if (!Current) {
      release();
      return false;
    }
  }
  return true;
}

// The mixer is closed and the client signed off while their interfaces are still held; the
// references are dropped afterwards, the filter's last. bind() and bindObject() start here too, so
// binding again does not leak the earlier component.
void CapgraphBinding::release() {
  if (Mixer)
    Mixer->CloseMixer();
  if (Capgraph)
    Capgraph->ExitCapgraph(1);
  releaseAndClear(VideoCapsule);
  releaseAndClear(TVTuner);
  releaseAndClear(Mixer);
  releaseAndClear(HardwareInfo);
  releaseAndClear(Capgraph);
  releaseAndClear(Filter);
}

// The platform's renderers draw every picture themselves: the overlay the
// viewer asks for is always there.
HRESULT CapgraphBinding::checkOverlay() { return S_OK; }

DWORD CapgraphBinding::recordingStatus() {
  DWORD Status = 0;
  if (!Capgraph || Capgraph->get_RecordingStatus(&Status) != S_OK)
    return 0;
  return Status;
}

bool CapgraphBinding::isRecordingTape() {
  DWORD Tape = 0;
  return Capgraph && Capgraph->get_RecordingTapeID(&Tape) == S_OK && Tape != 0;
}

// Zero stands for no tape on both sides, so a TapeID of 0 does not match an idle recorder.
bool CapgraphBinding::isTapeRecorded(DWORD TapeID) {
  DWORD Tape = 0;
  return TapeID != 0 && Capgraph && Capgraph->get_RecordingTapeID(&Tape) == S_OK && Tape != 0 && Tape == TapeID;
}

// Status 0x100 passes at once, and so does one not listed. 0x110 and 0x111 set their flag and go
// on to the hardware question, where a nonzero value passes; otherwise the message is shown and
// the result is false, with the flag left set.
bool CapgraphBinding::checkOlderStatus(DeckFlags &Flags, const MessageBoxFn &Box) {
  if (checkOverlay() == S_OK) {
    switch (recordingStatus()) {
    case 0x100:
      Flags.RsvSoon = true;
      return true;
    case 0x110:
      Flags.RsvStarting = true;
      break;
    case 0x111:
      Flags.RsvRecording = true;
      break;
    default:
      return true;
    }
  }
  DWORD Value = 0;
  if (HardwareInfo && HardwareInfo->GetHardwareValue10(&Value) == S_OK && Value != 0)
    return true;
  Box(63526, MB_ICONSTOP);
  return false;
}

bool CapgraphBinding::isCurrentChAvailable(DWORD Channel, const DeckFlags &Flags) {
  Trace.trace("★CRerarApp::apIsCurrentChAvailable(%d)\n", int(Channel));
  // In these states the answer is yes without asking the component, even when it has no hardware
  // interface.
  if (!Flags.CanPreviewWhenRecording || Flags.RecRequested || Flags.RsvRecording || Flags.RsvSoon ||
      Flags.RsvStarting)
    return true;
  if (!HardwareInfo)
    return false;
  DWORD Available = 0;
  HRESULT Result = E_FAIL;
  if (Current) {
    Result = HardwareInfo->IsChannelAvailable(Channel, &Available);
  } else {
    // The older component refuses while it is busy: ask again for about ten seconds.
    for (int Call = 1; Call <= 100; ++Call) {
      Result = HardwareInfo->IsChannelAvailable(Channel, &Available);
      Trace.trace("IsChannelAvailable [%d]呼び出しました\n", Call);
      if (Result == S_OK)
        break;
      Sleep(100);
    }
  }
  if (Result == S_OK && Available != 0) {
    Trace.trace("[%d]チャンネルは使用可能\n", int(Channel));
    return true;
  }
  Trace.trace("[%d]チャンネルは使用不可能\n", int(Channel));
  return false;
}

// Without the interface for the current mode the result is 0; when the interface is there but the
// call fails, it is 0x100010, a very dark purple with red and blue at 16.
COLORREF CapgraphBinding::getKeyColor(const DeckFlags &Flags) {
  COLORKEY Key{};
  HRESULT Result;
  if (isTVMode(Flags)) {
    if (!TVTuner)
      return 0;
    Result = TVTuner->GetColorKey(&Key);
  } else {
    if (!VideoCapsule)
      return 0;
    Result = VideoCapsule->GetColorKey(&Key);
  }
  if (FAILED(Result))
    Key.LowColorValue = 0x100010;
  Trace.trace("%x = CRerarApp::GetKeyColor(0x%08x)\n", unsigned(Result), unsigned(Key.LowColorValue));
  return Key.LowColorValue;
}

bool CapgraphBinding::isTVMode(const DeckFlags &Flags) {
  if (Flags.CanPreviewWhenRecording)
    return !Flags.PlaybackDeck;
  if (Flags.PlaybackDeck)
    return false;
  // Without preview during recording, a requested recording takes the viewer out of TV mode,
  // unless RsvSoon is set: RecRequested alone gives false, both together give true.
  return !(Flags.RecRequested && !Flags.RsvSoon);
}

bool CapgraphBinding::canPreviewWhenRecording() { return QualtabCanPreviewWhenRecording() == 1; }

} // namespace tvdeck
