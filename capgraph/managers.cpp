#include "capgraph/managers.h"

namespace capgraph {

CTVTunerMng::CTVTunerMng(CCapgraph *TheOwner, HRESULT *Result, CTraceFile *TheTrace)
    : Owner(TheOwner), Trace(TheTrace) {
  if (Trace)
    Trace->write("->CTVTunerMng::CTVTunerMng()");
  *Result = S_OK;
}

HRESULT CTVTunerMng::InitGraph(DWORD) { return E_NOTIMPL; }
HRESULT CTVTunerMng::ExitGraph() { return S_OK; }
HRESULT CTVTunerMng::GetGraphState(LONG *, DWORD) { return E_NOTIMPL; }
HRESULT CTVTunerMng::GetColorKey(COLORKEY *) { return E_NOTIMPL; }
HRESULT CTVTunerMng::GetWindowHandle(HWND *) { return E_NOTIMPL; }
HRESULT CTVTunerMng::RepaintVideo(HWND, HDC) { return E_NOTIMPL; }
HRESULT CTVTunerMng::DisplayModeChanged(DWORD) { return E_NOTIMPL; }
HRESULT CTVTunerMng::SetVideoPositionRect(LONG, LONG, LONG, LONG) { return E_NOTIMPL; }

CVideoCapsuleMng::CVideoCapsuleMng(CCapgraph *TheOwner, HRESULT *Result, CTraceFile *TheTrace)
    : Owner(TheOwner), Trace(TheTrace) {
  *Result = S_OK;
}

HRESULT CVideoCapsuleMng::InitGraph(HWND, DWORD) { return E_NOTIMPL; }
HRESULT CVideoCapsuleMng::ExitGraph() { return S_OK; }
HRESULT CVideoCapsuleMng::GetGraphState(LONG *) { return E_NOTIMPL; }
HRESULT CVideoCapsuleMng::StartPlay() { return E_NOTIMPL; }
HRESULT CVideoCapsuleMng::StopPlay() { return E_NOTIMPL; }
HRESULT CVideoCapsuleMng::PausePlay() { return E_NOTIMPL; }
HRESULT CVideoCapsuleMng::SeekPlay(double) { return E_NOTIMPL; }
HRESULT CVideoCapsuleMng::GetColorKey(COLORKEY *) { return E_NOTIMPL; }
HRESULT CVideoCapsuleMng::GetWindowHandle(HWND *) { return E_NOTIMPL; }
HRESULT CVideoCapsuleMng::RepaintVideo(HWND, HDC) { return E_NOTIMPL; }
HRESULT CVideoCapsuleMng::DisplayModeChanged(HWND) { return E_NOTIMPL; }

namespace {

const ManagerFactory RealManagers = {
    [](CCapgraph *Owner, HRESULT *Result, CTraceFile *Trace) {
      return std::make_unique<CTVTunerMng>(Owner, Result, Trace);
    },
    [](CCapgraph *Owner, HRESULT *Result, CTraceFile *Trace) {
      return std::make_unique<CVideoCapsuleMng>(Owner, Result, Trace);
    },
};

const ManagerFactory *Current = &RealManagers;

} // namespace

const ManagerFactory &managerFactory() { return *Current; }
void setManagerFactory(const ManagerFactory *Factory) { Current = Factory ? Factory : &RealManagers; }

} // namespace capgraph
