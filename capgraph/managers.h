// The two graph managers that each component instance owns from
// InitCapgraph to ExitCapgraph: the TV graph (preview, tuning, recording)
// and the capsule playback graph. The component's own rules around them
// (one user at a time, the mute bracket, the colour key default) are in
// capgraph_object.cpp; the managers build and drive the graphs.
#pragma once

#include "capgraph/capgraph.h"
#include "capgraph/com_ref.h"
#include "capgraph/crossbar_ctrl.h"
#include "capgraph/trace_file.h"
#include "capgraph/tuner_claim.h"
#include "platform/dshow/render_interfaces.h"

#include <atomic>
#include <memory>
#include <string>

struct IEncmux;
struct ICapsink;
struct ICapsource;
struct IZezuTVFrequencyTuning;

namespace capgraph {

class CCapgraph;

// How long RunStream, StopStream and the playback state waits poll, and
// the pause between polls.
inline constexpr DWORD StateWaitMs = 10000;
inline constexpr DWORD StatePollMs = 10;

class CTVTunerMng {
public:
  CTVTunerMng(CCapgraph *Owner, HRESULT *Result, CTraceFile *Trace);
  virtual ~CTVTunerMng();
  CTVTunerMng(const CTVTunerMng &) = delete;
  CTVTunerMng &operator=(const CTVTunerMng &) = delete;

  // Devices and graph building (tv_build.cpp).
  HRESULT DecideDevice();
  virtual HRESULT InitGraph(DWORD Client);
  virtual HRESULT ExitGraph();
  HRESULT GetIMediaControl(IMediaControl **Control);
  HRESULT GetIAMTVTuner(IAMTVTuner **Tuner);
  HRESULT GetIAMAnalogVideoDecoder(IAMAnalogVideoDecoder **Decoder);
  IFilterGraph *graph() const { return Graph.get(); }
  IGraphBuilder *graphBuilder() const { return Graph.get(); }
  IBaseFilter *videoRenderer() const { return VidRender.get(); }
  DWORD client() const { return Client; }

  // Tuning, inputs and TV sound (tv_tuning.cpp).
  HRESULT GetTVChannel(DWORD *Channel);
  HRESULT SetTVChannel(DWORD Channel);
  HRESULT GetTVAudioMode(DWORD *Mode);
  HRESULT SetTVAudioMode(DWORD Mode);
  HRESULT GetInputIndex(DWORD *Index);
  HRESULT SetInputIndex(DWORD Index);
  HRESULT InitScanTune(DWORD Region, DWORD Band, DWORD *Min, DWORD *Max, DWORD *Step);
  HRESULT ScanTune(DWORD Frequency, DWORD Step, DWORD *NewFrequency, DWORD *Signal);
  HRESULT put_VideoFrequency(DWORD Frequency);
  HRESULT GetFrequencyTuning(IUnknown **Tuning);

  // Formats, connections and running (tv_stream.cpp).
  virtual HRESULT GetGraphState(LONG *State, DWORD Timeout);
  HRESULT GetInputSrcParameter(InputSrcParam *Param);
  HRESULT SetInputSrcParameter(InputSrcParam Param);

  // Recording (tv_record.cpp).
  HRESULT SetEncParams(DWORD TapeQuality);
  HRESULT StartCapture1stStep(HWND Window, DWORD *OpenResult, DWORD TapeID);
  HRESULT StartCapture2ndStep();
  HRESULT StopCapture1stStep();
  HRESULT StopCapture2ndStep(DWORD *CloseResult);

  // Picture, window, preview and the worker threads (tv_window.cpp).
  HRESULT GetVidProcAmpRange(long Property, DWORD *Min, DWORD *Max, DWORD *Step, DWORD *Default, DWORD *Flags);
  HRESULT GetVidProcAmpParamDefault(DWORD *Bri, DWORD *Con, DWORD *Hue, DWORD *Sat);
  HRESULT SetVidProcAmpParam(DWORD Bri, DWORD Con, DWORD Hue, DWORD Sat);
  HRESULT SetVidProcAmpValue(long Property, DWORD Value);
  HRESULT StartPreview(HWND Window, LONG Left, LONG Top, LONG Right, LONG Bottom);
  HRESULT StopPreview();
  HRESULT SetVideoPosition(HWND Window, LONG Left, LONG Top, LONG Right, LONG Bottom);
  virtual HRESULT GetColorKey(COLORKEY *Key);
  virtual HRESULT GetWindowHandle(HWND *Window);
  virtual HRESULT RepaintVideo(HWND Window, HDC Dc);
  virtual HRESULT DisplayModeChanged(DWORD Value);
  virtual HRESULT SetVideoPositionRect(LONG Left, LONG Top, LONG Width, LONG Height);

protected:
  CCapgraph *Owner;
  CTraceFile *Trace;

private:
  HRESULT inputOfChannel(DWORD Id, DWORD *Input) const;
  // CAPGRAPH_E_TUNER_RECORDING (reported as Step) while another instance
  // records from the tuner and the change would not keep what it records:
  // a channel other than its own, an input other than its own, or any
  // frequency (null for what the change does not name). Else S_OK.
  HRESULT refuseRetune(const char *Step, const DWORD *Channel, const DWORD *Input);
  void trace(const char *Format, ...) __attribute__((format(printf, 2, 3)));
  HRESULT report(const char *Step, HRESULT Result);
  bool tassok() const;

  HRESULT FindDevice(const GUID &Category, const std::string &Name, ComRef<IBaseFilter> &Filter);
  HRESULT addDevice(const GUID &Category, const std::string &Name, const char *GraphName,
                    ComRef<IBaseFilter> &Filter);
  HRESULT addFilter(const CLSID &Clsid, const char *GraphName, ComRef<IBaseFilter> &Filter);
  HRESULT GetAllPins();
  HRESULT FindInterfaces();
  HRESULT takeCrossbarPins();
  HRESULT setUpTuner();

  // Streams and connection sets.
  HRESULT SetVideoStream(InputSrcParam *Param);
  HRESULT SetAudioStream(InputSrcParam *Param);
  HRESULT SetAudioBufferSize(InputSrcParam *Param);
  HRESULT connectSet(bool Recording);
  HRESULT disconnectSet(bool Recording);
  HRESULT CreatePreviewGraph();
  HRESULT DestroyPreviewGraph();
  HRESULT CreateCaptureGraph();
  HRESULT DestroyCaptureGraph();
  HRESULT RunStream();
  HRESULT StopStream();
  HRESULT waitForState(OAFilterState Wanted);
  DWORD GetTVFormat();
  HRESULT SetTVFormat(DWORD Format);
  void setTVFormatAfterConnect();

  // Decoder chip and signal.
  bool GetTassokAudioPropertySet();
  HRESULT SetTassokAudioLoopBack(DWORD Value);
  HRESULT GetTassokAudioMode(DWORD *Mode);
  HRESULT SetTassokAudioMode(DWORD Mode);
  HRESULT IsSignalLocked(DWORD *Locked);
  HRESULT WaitForSignalLock(DWORD *Locked, DWORD Polls);

  // TV sound.
  void TvSoundOff();
  void TvSoundOn();
  void TvSoundReset();
  void setChannelChange(bool Value);
  bool channelChange();

  // Worker threads.
  HRESULT MediaEvThreadStart();
  HRESULT MediaEvThreadStop();
  HRESULT GeneralPurposeThreadStart();
  HRESULT GeneralPurposeThreadStop();
  static DWORD WINAPI MediaEvThreadProc(LPVOID Self);
  static DWORD WINAPI GeneralPurposeThreadProc(LPVOID Self);
  void mediaEvents();
  void generalPurpose();
  void postToClient(DWORD Client, UINT Message, WPARAM W, LPARAM L);

  ComRef<IGraphBuilder> Graph;
  ComRef<IBaseFilter> TVTunerFilter, TVAudioFilter, CrossbarFilter, VidCap, AudCap, ColorSpaceConv, VidRender,
      Multiplexer, Writer;
  ComRef<IZezuTVFrequencyTuning> Tuning;
  std::unique_ptr<CCrossbarCtrl> XbarCtrl;

  ComRef<IAMGraphStreams> GraphStreams;
  ComRef<IMediaControl> MediaControl;
  ComRef<IMediaEventEx> MediaEvent;
  ComRef<IAMTVTuner> TVTuner;
  ComRef<IAMTVAudio> TVAudio;
  ComRef<IAMCrossbar> Crossbar;
  ComRef<IAMVideoProcAmp> ProcAmp;
  ComRef<IAMAnalogVideoDecoder> VideoDecoder;
  ComRef<IAMStreamConfig> VidStreamConfig, AudStreamConfig;
  ComRef<IAMBufferNegotiation> AudBuffers;
  ComRef<IVMRWindowlessControl> Windowless;
  ComRef<IEncmux> Encmux;
  ComRef<ICapsink> Capsink;
  ComRef<IKsPropertySet> KsPropSet;

  ComRef<IPin> TVTunerVidPin, TVTunerAudPin, TVAudioInPin, TVAudioOutPin, XbarVidTunerInPin, XbarAudTunerInPin,
      XbarVOutPin, XbarAOutPin, VCapAnalogVideoInPin, VCapAnalogAudioInPin, VidCapPin, VidPreviewPin, VidAudPin,
      ColorSpaceConvInPin, ColorSpaceConvOutPin, VidRenderPin, AudCapPin, MuxVidPin, MuxAudPin, MuxStrmPin,
      WriterPin;

  std::atomic<DWORD> Client{0xFF};
  InputSrcParam InputParam{};
  std::atomic<DWORD> FirstTune{0};
  std::atomic<DWORD> Running{0};
  WORD Band = 0;
  DWORD TVFormat = 0;
  DWORD FreqMin = 0, FreqMax = 0, FreqStep = 0;
  bool LoopBackSet = false, LoopBackGet = false, ChannelGet = false, ChannelSet = false, InputGet = false,
       InputSet = false;
  DWORD ChipMode = 0, LastChipMode = 0;
  bool TvSoundIsOn = false;
  bool ChannelChanging = false;
  HANDLE MediaEvThread = nullptr, MediaEvStop = nullptr, GraphEvent = nullptr;
  HANDLE GeneralThread = nullptr, GeneralStop = nullptr;
  HWND ClippingWindow = nullptr;
  bool GuideEnabled = false;
  struct GuideChannel {
    DWORD Id = 1;
    WORD Number = 1;
    WORD Band = 0;
    std::string Caption;
  } Current;
  CCritSec GuideLock; // the current channel record crosses to the thread
  CCritSec DecoderLock, AudioPropertyLock, SoundLock, ChannelLock, StreamLock;
  TunerClaim Claim; // held from the start of a recording to its stop
};

class CVideoCapsuleMng {
public:
  CVideoCapsuleMng(CCapgraph *Owner, HRESULT *Result, CTraceFile *Trace);
  virtual ~CVideoCapsuleMng();
  CVideoCapsuleMng(const CVideoCapsuleMng &) = delete;
  CVideoCapsuleMng &operator=(const CVideoCapsuleMng &) = delete;

  virtual HRESULT InitGraph(HWND Window, DWORD TapeID);
  virtual HRESULT ExitGraph();
  virtual HRESULT GetGraphState(LONG *State);
  HRESULT InitVideoCapsuleSource(HWND Window, DWORD TapeID, DWORD OpenMode);
  HRESULT CloseVideoCapsuleSource();
  virtual HRESULT StartPlay();
  virtual HRESULT StopPlay();
  virtual HRESULT PausePlay();
  virtual HRESULT SeekPlay(double Seconds);
  HRESULT GetCurrentPos(double *Seconds);
  HRESULT SetVideoPosition(HWND Window, LONG Left, LONG Top, LONG Right, LONG Bottom);
  HRESULT SetNotifyWindow(HWND Window);
  HRESULT GetEvent(LONG *EventCode);
  HRESULT GetTapeLength(DWORD *Length);
  HRESULT GetAudioMode(DWORD *Mode);
  HRESULT SetAudioMode(DWORD Mode);
  HRESULT GetDecoderProperty(DWORD Id, DWORD *Value);
  HRESULT PutDecoderProperty(DWORD Id, DWORD Value);
  virtual HRESULT GetColorKey(COLORKEY *Key);
  virtual HRESULT GetWindowHandle(HWND *Window);
  virtual HRESULT RepaintVideo(HWND Window, HDC Dc);
  virtual HRESULT DisplayModeChanged(HWND Window);
  IFilterGraph *graph() const { return Graph.get(); }

protected:
  CCapgraph *Owner;
  CTraceFile *Trace;

private:
  HRESULT decideMpegType(int Quality);
  HRESULT createProgscan(int Quality);
  HRESULT RenderGraph();
  void gatherGuideData();
  HRESULT WaitForGraphState(OAFilterState Target);
  HRESULT WaitForFilterState(IBaseFilter *Filter, FILTER_STATE Target);
  HRESULT settle(OAFilterState Target);
  HRESULT startThread();
  void stopThread();
  static DWORD WINAPI ThreadProc(LPVOID Self);

  struct Impl;
  std::unique_ptr<Impl> State;
  ComRef<IGraphBuilder> Graph;
};

// How InitCapgraph makes its managers; tests put fakes in their place.
struct ManagerFactory {
  std::unique_ptr<CTVTunerMng> (*MakeTv)(CCapgraph *Owner, HRESULT *Result, CTraceFile *Trace);
  std::unique_ptr<CVideoCapsuleMng> (*MakeCapsule)(CCapgraph *Owner, HRESULT *Result, CTraceFile *Trace);
};
const ManagerFactory &managerFactory();
// Null restores the real managers.
void setManagerFactory(const ManagerFactory *Factory);

} // namespace capgraph
