// The viewer's one instance of the capture component, made in process by
// the class the quality tables name and kept for the life of the program,
// with the interfaces it takes of it; and the small questions the viewer's
// windows ask through it: whether the timer recording manager runs (and
// starting it), the recording status, whether a channel may be tuned, the
// overlay's colour key.
#pragma once

#include "tvdeck/trace/trace_writer.h"

#include "capgraph/capgraph.h"

#include <functional>

// The older capture component, which the viewer still accepts.
DEFINE_GUID(CLSID_CapgraphOlder, 0x9EB4C952, 0xF3C3, 0x4D43, 0xAB, 0x04, 0xE5, 0x24, 0x9C, 0xD3, 0xA8, 0xBA);

namespace tvdeck {

// What the view and the timer recording manager's notices have set, as far
// as the component's questions depend on it.
struct DeckFlags {
  bool CanPreviewWhenRecording = false;
  bool RecRequested = false; // a recording this viewer asked for runs
  bool RsvSoon = false;      // recording status 0x100 seen
  bool RsvStarting = false;  // 0x110
  bool RsvRecording = false; // 0x111
  bool PlaybackDeck = false;
};

// Shows message Id with the box type; the application's apMessageBox.
using MessageBoxFn = std::function<int(UINT Id, UINT Type)>;

class CapgraphBinding {
public:
  explicit CapgraphBinding(TraceWriter &Trace) : Trace(Trace) {}
  ~CapgraphBinding() { release(); }
  CapgraphBinding(const CapgraphBinding &) = delete;
  CapgraphBinding &operator=(const CapgraphBinding &) = delete;

  // Creates the component by the class of the quality tables and takes its
  // interfaces. False when the class is missing or unknown, the component
  // cannot be made or refuses a required interface: the program then ends.
  bool bind();
  // The steps after creation: takes the interfaces of Object (which the
  // binding keeps a reference of) for the current or the older component.
  bool bindObject(IBaseFilter *Object, bool Current);
  // Closes the mixer, ends the component's client registration and lets go
  // of every interface.
  void release();

  // 1 when the timer recording manager runs or was started now.
  bool startSchedmgr(const MessageBoxFn &Box);
  // 0 when the display can give the viewer its video overlay.
  HRESULT checkOverlay();
  // The start-up check with the older component; notes the manager's status.
  bool checkOlderStatus(DeckFlags &Flags, const MessageBoxFn &Box);
  DWORD recordingStatus();
  bool isRecordingTape();
  bool isTapeRecorded(DWORD TapeID);
  bool isCurrentChAvailable(DWORD Channel, const DeckFlags &Flags);
  COLORREF getKeyColor(const DeckFlags &Flags);
  static bool isTVMode(const DeckFlags &Flags);
  static bool canPreviewWhenRecording();

  bool currentComponent() const { return Current; }
  IBaseFilter *filter() const { return Filter; }
  ICapgraph *capgraph() const { return Capgraph; }
  IQvxlMixer *mixer() const { return Mixer; }
  IQvxlTVTuner *tvTuner() const { return TVTuner; }
  IQvxlVideoCapsule *videoCapsule() const { return VideoCapsule; }
  IQvxlHardwareInfo *hardwareInfo() const { return HardwareInfo; }

  HWND graphHolderWindow() const { return GraphHolder; }
  void setGraphHolderWindow(HWND Window) { GraphHolder = Window; }
  HWND videoWindow() const { return VideoWindow; }
  void setVideoWindow(HWND Window) { VideoWindow = Window; }

private:
  TraceWriter &Trace;
  bool Current = true;
  IBaseFilter *Filter = nullptr;
  ICapgraph *Capgraph = nullptr;
  IQvxlMixer *Mixer = nullptr;
  IQvxlTVTuner *TVTuner = nullptr;
  IQvxlVideoCapsule *VideoCapsule = nullptr;
  IQvxlHardwareInfo *HardwareInfo = nullptr;
  HWND GraphHolder = nullptr;
  HWND VideoWindow = nullptr;
};

} // namespace tvdeck
