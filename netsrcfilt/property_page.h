// CVarnelProperties: the filter's property page. It picks one of three
// sources (a local MPEG file, a recording on a server, a local capsule) and
// applies the choice through ISourceControl and Load, as the player does.
// Each step leaves a trace line in the debugger output.
#pragma once

#include "netsrcfilt/netsrcfilt.h"
#include "netsrcfilt/page_controls.h"
#include "platform/kernel/debug_output.h"
#include "platform/dshow/base/base.h"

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

private:
  static void trace(const char *Line) { OutputDebugString(Line); }
  void enableFields();
  // The file-open dialog for an MPEG file: the chosen path, or empty when
  // the user cancelled.
  std::string chooseFile() const;

  IFileSourceFilter *m_pFileSource = nullptr;
  ISourceControl *m_pSourceControl = nullptr;
  bool m_bInactive = true;
  netsrc::PageControls m_Controls;
  // The file the dialog last gave. Until one is chosen the file button shows
  // its caption, which is no file name, and a local source has nothing to load.
  std::string m_ChosenFile;
};
