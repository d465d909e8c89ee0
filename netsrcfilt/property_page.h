// CVarnelProperties: the filter's property page. It picks one of three
// sources (a local MPEG file, a recording on a server, a local capsule) and
// applies the choice through ISourceControl and Load, as the player does.
// Each step leaves a trace line for the debugger.
#pragma once

#include "netsrcfilt/netsrcfilt.h"
#include "netsrcfilt/page_controls.h"
#include "platform/dshow/base/base.h"

#include <functional>
#include <string>

class CVarnelProperties : public CBasePropertyPage {
public:
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  CVarnelProperties(LPUNKNOWN Outer, HRESULT *Result);

  HRESULT OnConnect(IUnknown *Object) override;
  HRESULT OnDisconnect() override;
  HRESULT OnApplyChanges() override;
  std::string Title() override { return "VarneL Properties"; }
  STDMETHODIMP Deactivate() override;

  // What the dialog would do once shown: activation looks up the controls
  // and disables the source fields; messages come from the controls.
  HRESULT OnActivate() override;
  INT_PTR OnReceiveMessage(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) override;

  netsrc::PageControls &controls() { return m_Controls; }
  bool isInactive() const { return m_bInactive; }
  // The file-open dialog: fills in a chosen path and answers true, or
  // answers false when cancelled. Tests script it.
  std::function<bool(std::string *Path)> m_ChooseFile;
  // Where the trace lines go; none without a debugger.
  std::function<void(const char *Line)> m_Trace;

private:
  void trace(const char *Line) {
    if (m_Trace)
      m_Trace(Line);
  }
  void enableFields();

  IFileSourceFilter *m_pFileSource = nullptr;
  ISourceControl *m_pSourceControl = nullptr;
  bool m_bInactive = true;
  netsrc::PageControls m_Controls;
};
