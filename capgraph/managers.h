// The two graph managers that each component instance owns from
// InitCapgraph to ExitCapgraph: the TV graph (preview, tuning, recording)
// and the capsule playback graph. Their graph operations answer E_NOTIMPL
// until the graphs are built; the component's own rules around them (one
// user at a time, the mute bracket, the colour key default) are in place.
#pragma once

#include "capgraph/capgraph.h"
#include "capgraph/trace_file.h"

#include <memory>

namespace capgraph {

class CCapgraph;

class CTVTunerMng {
public:
  CTVTunerMng(CCapgraph *Owner, HRESULT *Result, CTraceFile *Trace);
  virtual ~CTVTunerMng() = default;

  virtual HRESULT InitGraph(DWORD Client);
  virtual HRESULT ExitGraph();
  virtual HRESULT GetGraphState(LONG *State, DWORD Timeout);
  virtual HRESULT GetColorKey(COLORKEY *Key);
  virtual HRESULT GetWindowHandle(HWND *Window);
  virtual HRESULT RepaintVideo(HWND Window, HDC Dc);
  virtual HRESULT DisplayModeChanged(DWORD Value);
  virtual HRESULT SetVideoPositionRect(LONG Left, LONG Top, LONG Width, LONG Height);

protected:
  CCapgraph *Owner;
  CTraceFile *Trace;
};

class CVideoCapsuleMng {
public:
  CVideoCapsuleMng(CCapgraph *Owner, HRESULT *Result, CTraceFile *Trace);
  virtual ~CVideoCapsuleMng() = default;

  virtual HRESULT InitGraph(HWND Window, DWORD TapeID);
  virtual HRESULT ExitGraph();
  virtual HRESULT GetGraphState(LONG *State);
  virtual HRESULT StartPlay();
  virtual HRESULT StopPlay();
  virtual HRESULT PausePlay();
  virtual HRESULT SeekPlay(double Seconds);
  virtual HRESULT GetColorKey(COLORKEY *Key);
  virtual HRESULT GetWindowHandle(HWND *Window);
  virtual HRESULT RepaintVideo(HWND Window, HDC Dc);
  virtual HRESULT DisplayModeChanged(HWND Window);

protected:
  CCapgraph *Owner;
  CTraceFile *Trace;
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
