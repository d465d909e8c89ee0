// CCapgraph, "Kvl COM": a pinless filter that answers the component's six
// interfaces. Instances of different programs never talk to one another;
// they coordinate through per-user registry values that name each client's
// window and which window holds each graph, and test those windows before
// trusting them.
#pragma once

#include "capgraph/capgraph.h"
#include "capgraph/graph_probe.h"
#include "capgraph/input_table.h"
#include "capgraph/managers.h"
#include "capgraph/mixer_ctrl.h"
#include "capgraph/trace_file.h"
#include "platform/dshow/base/base.h"

#include <memory>
#include <string>

namespace capgraph {

// One video input's sound line, as BuildSourceTable found it.
struct MixerSourceEntry {
  DWORD Index = 0;
  DWORD Type = 0;
  std::string AudioMixerSource;
  DWORD Kind = 0; // 5 when Type is non-zero, else 1
  std::string Line;
};
inline constexpr size_t MaxMixerSources = 10;

// The colour key when the renderer gives none: red 16, green 0, blue 16.
inline constexpr COLORREF DefaultColorKey = 16u | (0u << 8) | (16u << 16);

// Levels at or above this leave a line's volume as it is.
inline constexpr DWORD VolumeUnchanged = 0x10000;

class CCapgraph : public CBaseFilter {
public:
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  CCapgraph(LPUNKNOWN Outer, HRESULT *Result);
  ~CCapgraph() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;
  int GetPinCount() override { return 0; }
  CBasePin *GetPin(int) override { return nullptr; }

  // What the other parts of the component use.
  int IsNowRecording();
  HRESULT put_SourceVolume(DWORD Volume, DWORD Kind, DWORD Index);
  bool LookupSourceLine(DWORD Index, std::string *Line) const;
  void trace(const char *Format, ...) __attribute__((format(printf, 2, 3)));
  void reportError(const char *Operation, HRESULT Result);
  const CInputTable &inputTable() const { return Input; }
  CMixerCtrl &mixer() { return Mixer; }
  size_t sourceCount() const { return SourceCount; }
  const MixerSourceEntry &source(size_t I) const { return Sources[I]; }
  const std::string &mixerDeviceName() const { return MixerDevice; }
  // The TV sound line (input 1 on the playback side) and an input's
  // recording selector, for the TV graph manager.
  HRESULT muteTvSound(bool Mute) { return put_Mute(Mute ? 1 : 0, CAPGRAPH_LINE_PLAYBACK, 1); }
  HRESULT muteRecordingSource(DWORD Input) { return put_Mute(1, CAPGRAPH_LINE_RECORDING, Input); }
  // The live window of a client code, or null.
  HRESULT clientWindow(DWORD Client, HWND *Window) { return get_Hwnd(Window, Client); }

private:
  // Each interface is a table of its own: the TV and capsule interfaces
  // share method names that must not share one implementation.
  template <class Interface> struct Table : Interface {
    explicit Table(CCapgraph *Self) : Self(Self) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void **Object) override {
      return Self->GetOwner()->QueryInterface(Iid, Object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return Self->GetOwner()->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return Self->GetOwner()->Release(); }
    CCapgraph *Self;
  };
  struct CapgraphTable;
  struct TVTunerTable;
  struct VideoCapsuleTable;
  struct MixerTable;
  struct InputInfoTable;
  struct HardwareInfoTable;
  struct GraphProbeTable;
  friend struct GraphProbeTable;
  friend struct CapgraphTable;
  friend struct TVTunerTable;
  friend struct VideoCapsuleTable;
  friend struct MixerTable;
  friend struct InputInfoTable;
  friend struct HardwareInfoTable;

  void BuildSourceTable();
  HRESULT InitGetRegValue(DWORD Client);
  HRESULT ExitSetRegValue(DWORD Client);

  // ICapgraph
  HRESULT InitCapgraph(HWND Window, DWORD Client);
  HRESULT ExitCapgraph(DWORD Client);
  HRESULT get_Hwnd(HWND *Window, DWORD Client);
  HRESULT readRecordingValue(const char *Name, DWORD *Value);
  bool anotherRecorderRecords(HWND Window);

  // IQvxlTVTuner and IQvxlVideoCapsule operations answered here.
  HRESULT TvInitGraph(HWND Window, DWORD Client, HWND *Holder);
  static bool recorderBesidePreview(DWORD Client, HWND User);
  HRESULT TvExitGraph(HWND Window);
  HRESULT CapsuleInitGraph(HWND Window, HWND *Holder, DWORD TapeID);
  HRESULT CapsuleExitGraph(HWND Window);
  template <class Step> HRESULT muted(Step Run);
  HRESULT RunConfig(bool Channels, HWND Parent);
  static HRESULT colorKeyOf(HRESULT ManagerResult, COLORKEY *Key);

  // IQvxlMixer
  HRESULT OpenMixer(HWND Notify);
  HRESULT get_Volume(DWORD *Volume, DWORD LineType, DWORD Source);
  HRESULT put_Volume(DWORD Volume, DWORD LineType, DWORD Source);
  HRESULT get_Mute(DWORD *Mute, DWORD LineType, DWORD Source);
  HRESULT put_Mute(DWORD Mute, DWORD LineType, DWORD Source);

  std::unique_ptr<Table<ICapgraph>> CapgraphItf;
  std::unique_ptr<Table<IQvxlTVTuner>> TunerItf;
  std::unique_ptr<Table<IQvxlVideoCapsule>> CapsuleItf;
  std::unique_ptr<Table<IQvxlMixer>> MixerItf;
  std::unique_ptr<Table<IQvxlInputInfo>> InputItf;
  std::unique_ptr<Table<IQvxlHardwareInfo>> HardwareItf;
  std::unique_ptr<Table<ITaviskGraphProbe>> ProbeItf;
  CInputTable Input;
  std::unique_ptr<CTVTunerMng> Tv;
  std::unique_ptr<CVideoCapsuleMng> Capsule;
  CCritSec ObjectLock;
  CMixerCtrl Mixer;
  std::unique_ptr<CTraceFile> Trace;
  DWORD TvClient = 0;
  // The window InitCapgraph recorded as this instance's client window; null
  // when it recorded none (another recorder kept its place).
  HWND OwnWindow = nullptr;
  std::string SavedRecordingSource;
  size_t SourceCount = 0;
  MixerSourceEntry Sources[MaxMixerSources];
  std::string MixerDevice;
};

} // namespace capgraph
