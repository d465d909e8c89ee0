// The TV graph's capture formats, its two connection sets (the viewer's
// preview and the recorder's chain), the decoder's TV format, and running
// and stopping the graph.
#include "capgraph/managers.h"

#include "lookup/qualtab/qualtab.h"

namespace capgraph {

namespace {

// Code 5 selects the fixed standard in setTVFormatAfterConnect. Code 3 adds the crossbar audio
// link in both connection sets and makes the preview 576 lines high.
constexpr DWORD NtscMJ = 0x2; // AnalogVideo_NTSC_M_J
constexpr DWORD NtscMJCode = 5;
constexpr DWORD TassokCode = 3;

// Null for a code outside 0 to 2, which SetVideoStream turns into E_FAIL before the driver is
// asked to change anything. The preview uses code 1, YUY2.
const GUID *subtypeOf(DWORD Format) {
  switch (Format) {
  case 0:
    return &MEDIASUBTYPE_RGB24;
  case 1:
    return &MEDIASUBTYPE_YUY2;
  case 2:
    return &MEDIASUBTYPE_YV12;
  default:
    return nullptr;
  }
}

// GetFormat and GetStreamCaps hand over an allocated media type that the caller must free, and
// this does it on each return path. Keep it a local: a copy would free the same block twice.
struct MediaTypeHolder {
  AM_MEDIA_TYPE *Type = nullptr;
  ~MediaTypeHolder() {
    if (Type)
      DeleteMediaType(Type);
  }
};

} // namespace

HRESULT CTVTunerMng::GetInputSrcParameter(InputSrcParam *Param) {
  if (!Param)
    return E_POINTER;
  *Param = InputParam;
  return S_OK;
}

// The values are stored before the device is asked, and the helpers get a pointer to the stored
// member, not to the argument. So a sampling rate that SetAudioStream lowers stays lowered in
// InputParam, and a failed step leaves the new values stored.
HRESULT CTVTunerMng::SetInputSrcParameter(InputSrcParam Param) {
  InputParam = Param;
  trace("SetInputSrcParameter(%u, %u, %u, %u, %u, %u)", unsigned(Param.dwVidInputFormat),
        unsigned(Param.dwVidInputWidth), unsigned(Param.dwVidInputHeight), unsigned(Param.dwAudInputSampleFreq),
        unsigned(Param.dwAudInputNumOfChannel), unsigned(Param.dwAudInputNumOfBit));
  HRESULT Result = SetVideoStream(&InputParam);
  if (FAILED(Result))
    return Result;
  // Without a Writer the audio values are only stored. The format goes before the buffer size
  // because it may lower the rate that the size is computed from.
  if (Writer) {
    if (FAILED(Result = SetAudioStream(&InputParam)) || FAILED(Result = SetAudioBufferSize(&InputParam)))
      return Result;
  }
  return S_OK;
}

// Takes the driver's current format and changes only subtype, width and height, so the rest of the
// block goes back as the driver gave it.
HRESULT CTVTunerMng::SetVideoStream(InputSrcParam *Param) {
  if (!VidStreamConfig)
    return E_FAIL;
  MediaTypeHolder Held;
  HRESULT Result = VidStreamConfig->GetFormat(&Held.Type);
  if (FAILED(Result))
    return report("GetFormat()", Result);
  const GUID *Subtype = subtypeOf(Param->dwVidInputFormat);
  if (!Subtype) {
    trace("video format %u is not supported", unsigned(Param->dwVidInputFormat));
    return E_FAIL;
  }
  AM_MEDIA_TYPE *Type = Held.Type;
  Type->subtype = *Subtype;
  // Both format types begin with a VIDEOINFOHEADER, which is what makes the cast below valid. The
  // size and pointer tests must come before it.
  if ((Type->formattype != FORMAT_MPEGVideo && Type->formattype != FORMAT_VideoInfo) ||
      Type->cbFormat < sizeof(VIDEOINFOHEADER) || !Type->pbFormat) {
    trace("format type is not supported");
    return E_FAIL;
  }
  auto *Info = reinterpret_cast<VIDEOINFOHEADER *>(Type->pbFormat);
  Info->bmiHeader.biWidth = LONG(Param->dwVidInputWidth);
  Info->bmiHeader.biHeight = LONG(Param->dwVidInputHeight);
  Result = VidStreamConfig->SetFormat(Type);
  return FAILED(Result) ? report("SetFormat()", Result) : S_OK;
}

// Looks through the pin's capabilities for the highest usable rate, lowers the request to it if
// needed, then writes rate, channels and bits into the current format. The lowered rate goes back
// to the caller through Param.
HRESULT CTVTunerMng::SetAudioStream(InputSrcParam *Param) {
  if (!AudStreamConfig)
    return E_FAIL;
  MediaTypeHolder Held;
  HRESULT Result = AudStreamConfig->GetFormat(&Held.Type);
  if (FAILED(Result))
    return report("GetFormat()", Result);
  int Count = 0, Size = 0;
  if (FAILED(Result = AudStreamConfig->GetNumberOfCapabilities(&Count, &Size)))
    report("GetNumberOfCapabilities()", Result);
  DWORD Highest = 0;
  for (int I = 0; I < Count; ++I) {
    MediaTypeHolder Caps;
    AUDIO_STREAM_CONFIG_CAPS Info{};
    if (FAILED(Result = AudStreamConfig->GetStreamCaps(I, &Caps.Type, reinterpret_cast<BYTE *>(&Info)))) {
      report("GetStreamCaps()", Result);
      continue;
    }
    if (!Caps.Type || Caps.Type->cbFormat < sizeof(WAVEFORMATEX) || !Caps.Type->pbFormat)
      continue;
    auto *Wave = reinterpret_cast<const WAVEFORMATEX *>(Caps.Type->pbFormat);
    // Only 16-bit stereo entries count. A mono entry at 96 kHz does not raise the limit when the
    // best stereo one is 48 kHz.
    if (Wave->nChannels == 2 && Wave->wBitsPerSample == 16 && Wave->nSamplesPerSec > Highest)
      Highest = Wave->nSamplesPerSec;
  }
  AM_MEDIA_TYPE *Type = Held.Type;
  if (Type->cbFormat < sizeof(WAVEFORMATEX) || !Type->pbFormat)
    return E_FAIL;
  auto *Wave = reinterpret_cast<WAVEFORMATEX *>(Type->pbFormat);
  trace("audio format now %u Hz, %u channels, %u bits", unsigned(Wave->nSamplesPerSec), unsigned(Wave->nChannels),
        unsigned(Wave->wBitsPerSample));
  // With a highest rate of 44,100, a request for 48,000 becomes 44,100, while one for 32,000 stays
  // as it is.
  if (Highest < Param->dwAudInputSampleFreq)
    Param->dwAudInputSampleFreq = Highest;
  Wave->nSamplesPerSec = Param->dwAudInputSampleFreq;
  Wave->nChannels = WORD(Param->dwAudInputNumOfChannel & 0xFFFF);
  Wave->wBitsPerSample = WORD(Param->dwAudInputNumOfBit & 0xFFFF);
  trace("audio format set to %u Hz, %u channels, %u bits", unsigned(Wave->nSamplesPerSec),
        unsigned(Wave->nChannels), unsigned(Wave->wBitsPerSample));
  Result = AudStreamConfig->SetFormat(Type);
  return FAILED(Result) ? report("SetFormat()", Result) : S_OK;
}

// The pin heeds a suggestion only before it is connected, so this has to run ahead of connectSet.
// A -1 leaves that property to the allocator.
HRESULT CTVTunerMng::SetAudioBufferSize(InputSrcParam *Param) {
  if (!AudBuffers)
    return E_FAIL;
  // 320 ms' worth of bytes per thousand: 15,360 bytes at 48 kHz.
  ALLOCATOR_PROPERTIES Props = {-1, LONG(Param->dwAudInputSampleFreq * 320 / 1000), -1, -1};
  HRESULT Result = AudBuffers->SuggestAllocatorProperties(&Props);
  return FAILED(Result) ? report("SuggestAllocatorProperties()", Result) : S_OK;
}

// Not a plain getter: it asks the model table, not the decoder, and overwrites TVFormat with the
// answer, including one that SetTVFormat stored earlier.
DWORD CTVTunerMng::GetTVFormat() {
  TVFormat = DWORD(QualtabGetColorStandardFromModel());
  return TVFormat;
}

// Format 0 means the standard of the model. Any other value goes to the decoder as given.
HRESULT CTVTunerMng::SetTVFormat(DWORD Format) {
  if (!VideoDecoder)
    return E_POINTER;
  TVFormat = Format;
  if (Format == 0) {
    TVFormat = GetTVFormat();
    // A negative answer from the table is no standard, so the decoder keeps the one it has.
    if (LONG(TVFormat) < 0)
      return E_FAIL;
  }
  return VideoDecoder->put_TVFormat(long(TVFormat));
}

// A failure is reported but not returned, so a graph whose pins connected still counts as created.
void CTVTunerMng::setTVFormatAfterConnect() {
  HRESULT Result =
      SetTVFormat(DWORD(QualtabGetHardwareNameCodeFromModel()) == NtscMJCode ? NtscMJ : 0);
  if (FAILED(Result))
    report("SetTVFormat()", Result);
}

// --- Connection sets --------------------------------------------------------------

HRESULT CTVTunerMng::connectSet(bool Recording) {
  struct Link {
    ComRef<IPin> *From, *To;
    const char *Text;
    bool TassokOnly;
  };
  // The tables hold the addresses of the pin members, so each pin is looked at only when its link
  // is made. They run from source to sink: the analog side first, then either the preview or the
  // recording chain.
  const Link Common[] = {
      {&TVTunerVidPin, &XbarVidTunerInPin, "Connect(m_pTVTunerVidPin, m_pXbarVidTunerInPin)", false},
      {&TVTunerAudPin, &TVAudioInPin, "Connect(m_pTVTunerAudPin, m_pTVAudioInPin)", false},
      {&TVAudioOutPin, &XbarAudTunerInPin, "Connect(m_pTVAudioOutPin, m_pXbarAudTunerInPin)", false},
      {&XbarVOutPin, &VCapAnalogVideoInPin, "Connect(m_pXbarVOutPin, m_pVCapAnalogVideoInPin)", false},
      {&XbarAOutPin, &VCapAnalogAudioInPin, "Connect(m_pXbarAOutPin, m_pVCapAnalogAudioInPin)", true},
  };
  const Link Preview[] = {
      {&VidCapPin, &ColorSpaceConvInPin, "Connect(m_pVidCapPin, m_pColorSpaceConvInPin)", false},
      {&ColorSpaceConvOutPin, &VidRenderPin, "Connect(m_pColorSpaceConvOutPin, m_pVidRenderPin)", false},
  };
  const Link Record[] = {
      {&VidCapPin, &MuxVidPin, "Connect(m_pVidCapPin, m_pMuxVidPin)", false},
      {&AudCapPin, &MuxAudPin, "Connect(m_pAudCapPin, m_pMuxAudPin)", false},
      {&MuxStrmPin, &WriterPin, "Connect(m_pMuxStrmPin, m_pWriterPin)", false},
  };
  const bool Tassok = DWORD(QualtabGetHardwareNameCodeFromModel()) == TassokCode;
  auto Run = [&](const Link *Links, size_t Count) {
    for (size_t I = 0; I < Count; ++I) {
      const Link &L = Links[I];
      if (L.TassokOnly && !Tassok)
        continue;
      // A missing pin is an error here, whereas disconnectSet skips it. The first failure ends the
      // run without undoing the links already made; taking them down is left to the caller, as
      // StartCapture1stStep does with DestroyCaptureGraph.
      HRESULT Result = *L.From && *L.To ? Graph->Connect(L.From->get(), L.To->get()) : E_POINTER;
      if (FAILED(Result))
        return report(L.Text, Result);
    }
    return S_OK;
  };
  // Both sets start from VidCapPin, and an output pin holds one connection, so one set must be
  // disconnected before the other is connected.
  HRESULT Result = Run(Common, std::size(Common));
  if (SUCCEEDED(Result))
    Result = Recording ? Run(Record, std::size(Record)) : Run(Preview, std::size(Preview));
  return Result;
}

// Disconnect breaks only the pin it is given, so both ends of each link are listed. The graph has
// to be stopped first, because filters refuse to disconnect while they run; the stop steps
// therefore call StopStream before this.
HRESULT CTVTunerMng::disconnectSet(bool Recording) {
  struct Unlink {
    ComRef<IPin> *Pin;
    const char *Text;
    bool TassokOnly;
  };
  const Unlink Preview[] = {
      {&VidRenderPin, "Disconnect(m_pVidRenderPin)", false},
      {&ColorSpaceConvOutPin, "Disconnect(m_pColorSpaceConvOutPin)", false},
      {&ColorSpaceConvInPin, "Disconnect(m_pColorSpaceConvInPin)", false},
      {&VidCapPin, "Disconnect(m_pVidCapPin)", false},
  };
  const Unlink Record[] = {
      {&WriterPin, "Disconnect(m_pWriterPin)", false},   {&MuxStrmPin, "Disconnect(m_pMuxStrmPin)", false},
      {&MuxAudPin, "Disconnect(m_pMuxAudPin)", false},   {&MuxVidPin, "Disconnect(m_pMuxVidPin)", false},
      {&AudCapPin, "Disconnect(m_pAudCapPin)", false},   {&VidCapPin, "Disconnect(m_pVidCapPin)", false},
  };
  const Unlink Common[] = {
      {&VCapAnalogAudioInPin, "Disconnect(m_pVCapAnalogAudioInPin)", true},
      {&XbarAOutPin, "Disconnect(m_pXbarAOutPin)", true},
      {&VCapAnalogVideoInPin, "Disconnect(m_pVCapAnalogVideoInPin)", false},
      {&XbarVOutPin, "Disconnect(m_pXbarVOutPin)", false},
      {&XbarAudTunerInPin, "Disconnect(m_pXbarAudTunerInPin)", false},
      {&TVAudioOutPin, "Disconnect(m_pTVAudioOutPin)", false},
      {&TVAudioInPin, "Disconnect(m_pTVAudioInPin)", false},
      {&TVTunerAudPin, "Disconnect(m_pTVTunerAudPin)", false},
      {&XbarVidTunerInPin, "Disconnect(m_pXbarVidTunerInPin)", false},
      {&TVTunerVidPin, "Disconnect(m_pTVTunerVidPin)", false},
  };
  const bool Tassok = DWORD(QualtabGetHardwareNameCodeFromModel()) == TassokCode;
  IFilterGraph *G = Graph.get();
  auto Run = [&](const Unlink *List, size_t Count) {
    for (size_t I = 0; I < Count; ++I) {
      if ((List[I].TassokOnly && !Tassok) || !*List[I].Pin)
        continue;
      HRESULT Result = G->Disconnect(List[I].Pin->get());
      if (FAILED(Result))
        return report(List[I].Text, Result);
    }
    return S_OK;
  };
  HRESULT Result = Recording ? Run(Record, std::size(Record)) : Run(Preview, std::size(Preview));
  // The lists go from sink back to source, so the common part comes last. It is left connected if
  // the first part fails.
  if (SUCCEEDED(Result))
    Result = Run(Common, std::size(Common));
  return Result;
}

// The capture format is set before connecting, since the pins agree on their media type at that
// moment.
HRESULT CTVTunerMng::CreatePreviewGraph() {
  if (!Graph)
    return E_FAIL;
  const bool Tassok = DWORD(QualtabGetHardwareNameCodeFromModel()) == TassokCode;
  // YUY2, 720 by 576 or 480, with 48 kHz 16-bit stereo sound.
  InputSrcParam Preview = {1, 720, Tassok ? 576u : 480u, 48000, 2, 16};
  HRESULT Result = SetInputSrcParameter(Preview);
  if (FAILED(Result) || FAILED(Result = connectSet(false)))
    return Result;
  setTVFormatAfterConnect();
  return S_OK;
}

HRESULT CTVTunerMng::DestroyPreviewGraph() { return Graph ? disconnectSet(false) : E_POINTER; }

// Sets no capture format of its own. The recorder calls SetEncParams beforehand, and the pins
// connect with what that left.
HRESULT CTVTunerMng::CreateCaptureGraph() {
  if (!Graph)
    return E_FAIL;
  HRESULT Result = connectSet(true);
  if (FAILED(Result))
    return Result;
  setTVFormatAfterConnect();
  return S_OK;
}

HRESULT CTVTunerMng::DestroyCaptureGraph() { return Graph ? disconnectSet(true) : E_FAIL; }

// --- Running -----------------------------------------------------------------------

// Polls the graph until it reports Wanted, asking for it once. A graph that
// never gets there (a capture thread stuck in a driver) must not hang the
// client: after StateWaitMs the wait gives up with E_FAIL.
HRESULT CTVTunerMng::waitForState(OAFilterState Wanted) {
  // Held through the whole wait, sleeps included, so GetGraphState and another run or stop can
  // block for about StateWaitMs.
  CAutoLock Hold(&StreamLock);
  if (!Graph || !MediaControl) {
    Running = 0;
    return E_FAIL;
  }
  bool Asked = false;
  const ULONGLONG Deadline = GetTickCount64() + StateWaitMs;
  for (;;) {
    OAFilterState State = State_Stopped;
    HRESULT Result = MediaControl->GetState(0, &State);
    if (FAILED(Result)) {
      // Only a failed run clears Running. After a failed stop the graph may still be going, so the
      // old value stays.
      if (Wanted == State_Running)
        Running = 0;
      return report("GetState()", Result);
    }
    // The intermediate code is a success code, so FAILED does not catch it, and State alone would
    // name a target not yet reached.
    if (Result != VFW_S_STATE_INTERMEDIATE && State == Wanted) {
      Running = Wanted == State_Running ? 1 : 0;
      return S_OK;
    }
    // A graph still in transition is left to settle before it is asked. Once asked it is only
    // polled, even if it settles in another state.
    if (Result != VFW_S_STATE_INTERMEDIATE && !Asked) {
      Asked = true;
      Result = Wanted == State_Running ? MediaControl->Run() : MediaControl->Stop();
      if (FAILED(Result)) {
        if (Wanted == State_Running)
          Running = 0;
        return report(Wanted == State_Running ? "Run()" : "Stop()", Result);
      }
      // Looks again at once, so a graph that changes state immediately costs no sleep.
      continue;
    }
    if (GetTickCount64() >= Deadline) {
      if (Wanted == State_Running)
        Running = 0;
      return report("GetState()", E_FAIL);
    }
    Sleep(StatePollMs);
  }
}

HRESULT CTVTunerMng::RunStream() { return waitForState(State_Running); }
HRESULT CTVTunerMng::StopStream() { return waitForState(State_Stopped); }

HRESULT CTVTunerMng::GetGraphState(LONG *State, DWORD Timeout) {
  if (!State)
    return E_POINTER;
  CAutoLock Hold(&StreamLock);
  if (!MediaControl)
    return E_FAIL;
  HRESULT Result = MediaControl->GetState(LONG(Timeout), State);
  // Success codes are folded into S_OK, so a caller cannot tell a graph still in transition from a
  // settled one.
  return FAILED(Result) ? Result : S_OK;
}

} // namespace capgraph
