/*
 * Lets a user pick a local file, a server tape or a capsule and hands the choice to the filter.
 * OnConnect obtains the two interfaces that OnApplyChanges later steers the filter with, and
 * OnDisconnect releases them. In between, a click on a radio button refreshes the model from the
 * dialog, recomputes which fields are enabled and shows the result. Applying reads the dialog once
 * more, sets mode and growing state, then loads a name built from the fields.
 */
#include "netsrcfilt/property_page.h"

#include "platform/comctl/init.h"
#include "platform/shell/shell.h"

#include <cstring>
#include <new>

using namespace netsrc;

CUnknown *CVarnelProperties::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  trace("CVarnelProperties: Create()\n");
  auto *Page = new (std::nothrow) CVarnelProperties(Outer, Result);
  if (!Page)
    *Result = E_OUTOFMEMORY;
  return Page;
}

CVarnelProperties::CVarnelProperties(LPUNKNOWN Outer, HRESULT *)
    : CBasePropertyPage("VarneL Properties", Outer, PageDialogId, PageTitleId) {
  InitCommonControls();
  trace("CVarnelProperties: Init()\n");
}

HRESULT CVarnelProperties::OnConnect(IUnknown *Object) {
  trace("CVarnelProperties: OnConnect()\n");
  // A successful query leaves a counted reference in the member, held until OnDisconnect.
  HRESULT Result = Object->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void **>(&m_pFileSource));
  if (FAILED(Result))
    return E_NOINTERFACE;
  Result = Object->QueryInterface(IID_ISourceControl, reinterpret_cast<void **>(&m_pSourceControl));
  if (FAILED(Result)) {
    // The page holds both interfaces or neither: the first is given back and cleared, so that
    // OnDisconnect does not release it a second time.
    m_pFileSource->Release();
    m_pFileSource = nullptr;
    return E_NOINTERFACE;
  }
  return S_OK;
}

HRESULT CVarnelProperties::OnDisconnect() {
  if (m_pFileSource)
    m_pFileSource->Release();
  if (m_pSourceControl)
    m_pSourceControl->Release();
  m_pFileSource = nullptr;
  m_pSourceControl = nullptr;
  return S_OK;
}

HRESULT CVarnelProperties::OnActivate() {
  trace("CVarnelProperties: OnActive()\n");
  // The fields of the three sources start disabled, and a click on a radio button enables those
  // that belong to it.
  for (int Id : {IdFileButton, IdServerName, IdServerTape, IdServerSlip, IdCapsuleTape, IdCapsuleSlip})
    m_Controls[Id].Enabled = false;
  m_Controls.showIn(m_Dlg);
  // From here on OnReceiveMessage acts on messages; while the flag is set it answers 0 to them.
  m_bInactive = false;
  return S_OK;
}

STDMETHODIMP CVarnelProperties::Deactivate() {
  // Raised before the base class takes the dialog down, so that messages sent during the teardown
  // are ignored.
  m_bInactive = true;
  return CBasePropertyPage::Deactivate();
}

// Each source's fields are usable only while its radio button is checked.
void CVarnelProperties::enableFields() {
  const bool Local = m_Controls.checked(IdLocalRadio);
  const bool Server = m_Controls.checked(IdServerRadio);
  const bool Capsule = m_Controls.checked(IdCapsuleRadio);
  m_Controls[IdFileButton].Enabled = Local;
  for (int Id : {IdServerName, IdServerTape, IdServerSlip})
    m_Controls[Id].Enabled = Server;
  for (int Id : {IdCapsuleTape, IdCapsuleSlip})
    m_Controls[Id].Enabled = Capsule;
}

std::string CVarnelProperties::chooseFile() const {
  // One byte longer than the size given to the dialog and zeroed, so the path stays terminated. A
  // cancelled dialog gives an empty string.
  char Path[261] = {};
  OPENFILENAME Dialog{};
  Dialog.lStructSize = sizeof Dialog;
  Dialog.hwndOwner = m_Dlg;
  // The filter is a list of zero-terminated pairs closed by an empty string; the literal's own
  // final zero supplies that end.
  Dialog.lpstrFilter = "Video files (*.mpg)\0*.mpg\0";
  Dialog.nFilterIndex = 1;
  Dialog.lpstrFile = Path;
  Dialog.nMaxFile = 260;
  Dialog.lpstrDefExt = "MPG";
  Dialog.Flags = OFN_READONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  if (!GetOpenFileName(&Dialog))
    return {};
  return std::string(Path, strnlen(Path, 260));
}

INT_PTR CVarnelProperties::OnReceiveMessage(HWND, UINT Message, WPARAM WParam, LPARAM) {
  if (m_bInactive)
    return 0;
  if (Message == WM_DESTROY)
    return 1;
  if (Message != WM_COMMAND)
    return 0;
  // The low word of WParam is the control's id; the notification code in the high word is not
  // looked at.
  const int Id = int(WParam & 0xFFFF);
  if (Id == IdFileButton) {
    if (std::string Path = chooseFile(); !Path.empty()) {
      // Kept apart from the button's text, which may be either the caption or a path;
      // OnApplyChanges relies on this to tell whether a file was chosen.
      m_ChosenFile = Path;
      m_Controls[IdFileButton].Text = Path;
      m_Controls.showIn(m_Dlg);
    }
    SetDirty();
    return 0;
  }
  if (Id == IdLocalRadio || Id == IdServerRadio || Id == IdCapsuleRadio) {
    // The order matters: enableFields works from the model's check states, so they are read first,
    // and showIn then carries its result to the dialog.
    m_Controls.readFrom(m_Dlg);
    enableFields();
    m_Controls.showIn(m_Dlg);
    SetDirty();
  }
  return 0;
}

HRESULT CVarnelProperties::OnApplyChanges() {
  if (!m_pSourceControl || !m_pFileSource)
    return E_UNEXPECTED;
  // Typing in an edit field does not update the model, so the texts are fetched here.
  m_Controls.readFrom(m_Dlg);
  std::string Name;
  if (m_Controls.checked(IdLocalRadio)) {
    // No file chosen: the button still shows its caption, not a file.
    if (m_ChosenFile.empty())
      return S_OK;
    m_pSourceControl->SetSourceMode(LocalFiles);
    m_pSourceControl->SetGrowing(0);
    Name = m_ChosenFile;
  } else if (m_Controls.checked(IdServerRadio)) {
    // Host "alpha" and tape "12" make the name "alpha:12P=", with nothing after the "P=".
    m_pSourceControl->SetSourceMode(ServerTape);
    m_pSourceControl->SetGrowing(m_Controls.checked(IdServerSlip) ? 1 : 0);
    // The page has no login token to give: such a name only opens tapes of
    // a server that takes that login.
    Name = m_Controls.text(IdServerName, 260) + ":" + m_Controls.text(IdServerTape, 10) + "P=";
  } else if (m_Controls.checked(IdCapsuleRadio)) {
    m_pSourceControl->SetSourceMode(LocalCapsule);
    m_pSourceControl->SetGrowing(m_Controls.checked(IdCapsuleSlip) ? 1 : 0);
    Name = m_Controls.text(IdCapsuleTape, 10);
  } else {
    // With no radio button checked, the filter is left as it is.
    return S_OK;
  }
  // Names are text of at most 260 bytes, as Load takes them.
  if (Name.size() > 260)
    Name = Name.substr(0, 260);
  m_pFileSource->Load(Name.c_str(), nullptr);
  return S_OK;
}
