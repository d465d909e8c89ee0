// The recorder's five steps: the encoder parameters and capture formats of
// a tape quality, the two start steps that connect the chain, open the tape
// and run the graph once encoding has started, and the two stop steps.
#include "capgraph/managers.h"

#include "filters/capsink/capsink.h"
#include "filters/encmux/encmux.h"
#include "lookup/qualtab/qualtab.h"

namespace capgraph {

namespace {

bool isPal(DWORD Standard) { return (Standard >= 0x10 && Standard <= 0x800) || Standard == 0x100000; }
bool isSecam(DWORD Standard) { return Standard >= 0x1000 && Standard <= 0x80000; }

constexpr DWORD VideoTypeInterlaced = 4;  // DVD interlaced
constexpr DWORD VideoTypeProgressive = 5; // DVD progressive

} // namespace

HRESULT CTVTunerMng::SetEncParams(DWORD TapeQuality) {
  trace("SetEncParams(%u)", unsigned(TapeQuality));
  if (!Encmux) {
    trace("!m_pEncmux");
    return E_FAIL;
  }
  const int Tq = int(TapeQuality);
  int Width = 0, Height = 0;
  if (QualtabGetImageSize(&Height, &Width, Tq) != 0 || Width <= 0 || Height <= 0) {
    Width = 352;
    Height = 240;
  }

  InputSrcParam Param{};
  HRESULT Result = GetInputSrcParameter(&Param);
  if (FAILED(Result))
    return report("GetInputSrcParameter()", Result);
  Param.dwVidInputFormat = 1;
  Param.dwVidInputWidth = DWORD(Width);
  Param.dwVidInputHeight = DWORD(Height);
  Param.dwAudInputSampleFreq = DWORD(QualtabGetAudioSamplingFrequency(Tq));
  Param.dwAudInputNumOfChannel = DWORD(QualtabGetAudioCh(Tq));
  Param.dwAudInputNumOfBit = DWORD(QualtabGetAudioBit(Tq));
  if (FAILED(Result = SetInputSrcParameter(Param)))
    return Result;

  PsmuxSetup Setup{};
  if (FAILED(Result = Encmux->InitEncParams(&Setup)))
    return report("InitEncParams()", Result);
  if (FAILED(Result = Encmux->get_EncParams(&Setup))) {
    Encmux->ExitEncParams(&Setup);
    return report("get_EncParams()", Result);
  }
  const DWORD Standard = GetTVFormat();
  Setup.dwMuxType = PSMUX_TYPE_MPEG2_PROGRAM;
  Setup.dwMuxRate = 0;
  // InitEncParams hangs one video record on the set.
  if (Setup.ppVideoParam && Setup.ppVideoParam[0]) {
    PsmuxVideoParam &Video = *Setup.ppVideoParam[0];
    Video.dwFrameRateCode = DWORD(QualtabGetFpsCode(Tq));
    Video.dwDisplayWidth = DWORD(Width);
    Video.dwDisplayHeight = DWORD(Height);
    Video.dwVideoFormat = isPal(Standard) ? 1 : isSecam(Standard) ? 3 : 2;
    Video.dwVideoType = Height >= 480 ? VideoTypeInterlaced : VideoTypeProgressive;
    Video.dwBitRate = DWORD(QualtabGetVideoBitrate(Tq));
    Video.dwTcDropFrame = isPal(Standard) || isSecam(Standard) ? 0 : 1;
  }
  HRESULT Put = Encmux->put_EncParams(&Setup);
  HRESULT Exit = Encmux->ExitEncParams(&Setup);
  if (FAILED(Put))
    return report("put_EncParams()", Put);
  if (FAILED(Exit))
    return report("ExitEncParams()", Exit);
  return S_OK;
}

HRESULT CTVTunerMng::StartCapture1stStep(HWND Window, DWORD *OpenResult, DWORD TapeID) {
  if (OpenResult)
    *OpenResult = 0;
  if (!Capsink || !Encmux)
    return E_FAIL;
  // The tuner is this recording's until it stops: another program's
  // recording refuses this one, and the others cannot tune it away.
  TunerClaim::Recorded What;
  GetTVChannel(&What.Channel);
  GetInputIndex(&What.Input);
  if (!Claim.take(What)) {
    trace("StartCapture1stStep() refused: another program records from the tuner");
    return report("StartCapture1stStep()", CAPGRAPH_E_TUNER_RECORDING);
  }
  HRESULT Result = CreateCaptureGraph();
  if (FAILED(Result)) {
    DestroyCaptureGraph();
    Claim.release();
    return Result;
  }
  const DWORD WindowValue = DWORD(reinterpret_cast<uintptr_t>(Window));
  if (FAILED(Result = Capsink->put_TapeID(WindowValue, TapeID, WM_WRITER_NOTIFY))) {
    report("put_TapeID()", Result);
    DestroyCaptureGraph();
    Claim.release();
    return Result;
  }
  int Opened = 0;
  Result = Capsink->OpenTape(&Opened);
  if (OpenResult)
    *OpenResult = DWORD(Opened);
  if (FAILED(Result) || Opened != 0) {
    if (SUCCEEDED(Result))
      Result = E_FAIL;
    report("OpenTape()", Result);
    DestroyCaptureGraph();
    Claim.release();
    return Result;
  }
  const char *Failed = nullptr;
  if (FAILED(Result = Encmux->SetNotifyWindow(Window, WM_ENCODE_NOTIFY)))
    Failed = "SetNotifyWindow()";
  else if (FAILED(Result = Encmux->StartEncode(TVAudio.get(), nullptr)))
    Failed = "StartEncode()";
  if (!Failed)
    return S_OK;
  // The tape is open: cancel the run that never ran and close the tape, so
  // that it is not left open (and undeletable) and the next recording
  // starts cleanly.
  report(Failed, Result);
  Encmux->StopEncode();
  int Closed = 0;
  Capsink->CloseTape(&Closed);
  DestroyCaptureGraph();
  Claim.release();
  return Result;
}

HRESULT CTVTunerMng::StartCapture2ndStep() {
  if (tassok() && FAILED(SetTassokAudioLoopBack(1)))
    trace("failed SetTassokAudioLoopBack(1)");
  HRESULT Result = SetTVAudioMode(AMTVAUDIO_MODE_STEREO);
  const char *Failed = nullptr;
  if (FAILED(Result))
    Failed = "failed SetTVAudioMode(AUDIOMODE_STEREO)";
  else if (FAILED(Result = RunStream()))
    Failed = "failed RunStream()";
  if (!Failed)
    return S_OK;
  trace("%s", Failed);
  // As in the first step: the tape opened there is closed again, after
  // the graph is stopped so that the chain can be taken apart.
  StopStream();
  if (Encmux)
    Encmux->StopEncode();
  if (Capsink) {
    int Closed = 0;
    Capsink->CloseTape(&Closed);
  }
  DestroyCaptureGraph();
  Claim.release();
  return Result;
}

HRESULT CTVTunerMng::StopCapture1stStep() {
  if (!Encmux)
    return S_OK;
  HRESULT Result = Encmux->StopEncode();
  return FAILED(Result) ? report("StopEncode()", Result) : S_OK;
}

HRESULT CTVTunerMng::StopCapture2ndStep(DWORD *CloseResult) {
  if (CloseResult)
    *CloseResult = 0;
  StopStream();
  if (Capsink) {
    int Closed = 0;
    Capsink->CloseTape(&Closed);
    if (CloseResult)
      *CloseResult = DWORD(Closed);
  }
  DestroyCaptureGraph();
  Claim.release();
  return S_OK;
}

} // namespace capgraph
