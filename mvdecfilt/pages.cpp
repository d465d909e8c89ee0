/*
 * Moves decoder parameters between a connected filter's IMpegProp and the controls of two property
 * pages. OnConnect takes the interface and OnActivate loads the values into the control model. A
 * dialog command then goes through three steps: controls into the model, the page's own handler,
 * model back onto the controls. Checkbox values return to the filter from the model, not from the
 * page's bool flags. The page handlers ignore commands until OnActivate has set Active.
 */
#include "mvdecfilt/pages.h"

#include <cctype>
#include <new>
#include <string>

#include "mvdecfilt/control_binding.h"
#include "platform/user/user.h"

namespace mvdecfilt {
namespace {

// Parameter values 0 and 1 show as unchecked and checked, anything else as
// indeterminate; a box reads back as 0, 1 or 2.
CheckState checkStateOf(int Value) { return Value == 0 ? kUnchecked : Value == 1 ? kChecked : kIndeterminate; }
// The round trip is not exact for odd values: a parameter of 5 shows as indeterminate and is
// written back as 2.
int valueOf(CheckState State) { return State == kChecked ? 1 : State == kUnchecked ? 0 : 2; }

// An unsigned decimal number, blanks around it allowed; false for anything
// else or a number too large to matter.
bool parseNumber(const std::string &Text, unsigned &Value) {
  size_t I = 0, N = Text.size();
  while (I < N && std::isspace(uint8_t(Text[I])))
    ++I;
  while (N > I && std::isspace(uint8_t(Text[N - 1])))
    --N;
  if (I == N)
    return false;
  unsigned long long V = 0;
  for (; I < N; ++I) {
    if (!std::isdigit(uint8_t(Text[I])))
      return false;
    V = V * 10 + unsigned(Text[I] - '0');
    // Checked after each digit, so V is at most 32 bits wide before the next multiplication and
    // the 64-bit sum cannot wrap, however long the text is.
    if (V > 0xFFFFFFFFull)
      return false;
  }
  Value = unsigned(V);
  return true;
}

// Fallbacks for strong, medium and weak, equal to the StrongDiv, MediumDiv and WeakDiv defaults in
// parameters.cpp; keep the two in step.
constexpr int kDefaultDivisions[3] = {64, 32, 24};

}  // namespace

// --- CDecoderPropertyPage ------------------------------------------------------------

CDecoderPropertyPage::CDecoderPropertyPage(LPCSTR Name, LPUNKNOWN Outer, int DialogId, int TitleId,
                                           const char *TitleText)
    : CBasePropertyPage(Name, Outer, DialogId, TitleId), TitleText(TitleText) {}

// Covers a page destroyed while still connected; after OnDisconnect the pointer is null and
// nothing is released twice.
CDecoderPropertyPage::~CDecoderPropertyPage() {
  if (Prop)
    Prop->Release();
}

HRESULT CDecoderPropertyPage::OnConnect(IUnknown *Object) {
  if (!Object)
    return E_POINTER;
  IMpegProp *Found = nullptr;
  if (FAILED(Object->QueryInterface(IID_IMpegProp, reinterpret_cast<void **>(&Found))) || !Found)
    return E_NOINTERFACE;
  // The old filter is released only after the new query has succeeded, so a failed connect keeps
  // the former one. The reference QueryInterface returned is the one the page holds.
  if (Prop)
    Prop->Release();
  Prop = Found;
  // The model does not yet show this filter's values, so commands are ignored until OnActivate has
  // read them.
  Active = false;
  return S_OK;
}

HRESULT CDecoderPropertyPage::OnDisconnect() {
  if (!Prop)
    return E_UNEXPECTED;
  Prop->Release();
  Prop = nullptr;
  return S_OK;
}

STDMETHODIMP CDecoderPropertyPage::Activate(HWND Parent, LPCRECT Rect, BOOL Modal) {
  const HRESULT Result = CBasePropertyPage::Activate(Parent, Rect, Modal);
  if (SUCCEEDED(Result))
    showDialog();
  return Result;
}

STDMETHODIMP CDecoderPropertyPage::Deactivate() {
  // Must come first: the post-processing page writes its values from the model in OnDeactivate,
  // and the controls are gone once the base class closes the dialog.
  readDialog();
  if (m_hwnd)
    return CBasePropertyPage::Deactivate(); // runs OnDeactivate, then closes the dialog
  // Without a window the base class is not called, so OnDeactivate is run from here, and only for
  // a page that was activated.
  if (Active)
    OnDeactivate();
  return S_OK;
}

STDMETHODIMP CDecoderPropertyPage::Apply() {
  readDialog();
  const HRESULT Result = CBasePropertyPage::Apply();
  // Applying can change what the model holds: an edge threshold typed as 300 is stored as 32, and
  // the dialog has to show that.
  showDialog();
  return Result;
}

INT_PTR CDecoderPropertyPage::OnReceiveMessage(HWND, UINT Message, WPARAM WParam, LPARAM LParam) {
  if (Message != WM_COMMAND)
    return 0;
  // Writing a control can itself raise WM_COMMAND. Handling it would read back half-updated
  // controls and toggle flags nobody clicked, so it is swallowed as handled.
  if (Syncing)
    return 1;
  readDialog();
  const INT_PTR Handled = OnReceiveMessage(Message, WParam, LParam);
  showDialog();
  return Handled;
}

void CDecoderPropertyPage::readDialog() { readControls(Controls, m_Dlg); }

void CDecoderPropertyPage::showDialog() {
  Syncing = true;
  showControls(Controls, m_Dlg);
  Syncing = false;
}

// The result code is ignored: without a filter, or when the call stores nothing, the caller gets
// Default.
int CDecoderPropertyPage::get(int Id, int Default) {
  int Value = Default;
  if (Prop)
    Prop->getProperty(Id, &Value);
  return Value;
}

void CDecoderPropertyPage::put(int Id, int Value) {
  if (Prop)
    Prop->putProperty(Id, Value);
}

// --- CPostPropertiesPage -------------------------------------------------------------

CUnknown *CPostPropertiesPage::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  auto *Page = new (std::nothrow) CPostPropertiesPage(Outer);
  if (!Page && Result)
    *Result = E_OUTOFMEMORY;
  return Page;
}

CPostPropertiesPage::CPostPropertiesPage(LPUNKNOWN Outer)
    : CDecoderPropertyPage("Post Properties", Outer, 101, 1, "Post Processing") {
  Controls.addRadioGroup({IDC_STRONG, IDC_MEDIUM, IDC_WEAK});
}

HRESULT CPostPropertiesPage::OnActivate() {
  const int Vert = get(VERTICALDEBLOCK), Horz = get(HORIZONTALDEBLOCK), Temporal = get(TEMPORALIIR);
  Controls.setCheck(IDC_VERTICAL, checkStateOf(Vert));
  Controls.setCheck(IDC_HORIZONTAL, checkStateOf(Horz));
  Controls.setCheck(IDC_TEMPORALIIR, checkStateOf(Temporal));
  Vertical = Vert != 0;
  Horizontal = Horz != 0;
  Iir = Temporal != 0;
  Divisions[0] = get(STRONGDIV);
  Divisions[1] = get(MEDIUMDIV);
  Divisions[2] = get(WEAKDIV);
  // One id serves for both sides here: these three parameters have the same numbers as their edit
  // controls. The strength buttons do not, hence the arithmetic from IDC_STRONG below.
  for (int Id : {EDGETHR, CORRTHR, IIRMODE})
    Controls.setText(Id, std::to_string(unsigned(get(Id))));
  Strength = get(DBMODE);
  for (int S = 1; S <= 3; ++S)
    Controls.setCheck(IDC_STRONG + S - 1, S == Strength ? kChecked : kUnchecked);
  // The three strengths share one edit field, so Divisions and Strength must both be set by now. A
  // strength outside 1 to 3 leaves the field's text alone and no button checked.
  showDivision();
  MmxPresent = get(MMXPRESENT);
  updateEnabling();
  Active = true;
  return S_OK;
}

void CPostPropertiesPage::showDivision() {
  if (Strength >= 1 && Strength <= 3)
    Controls.setText(IDC_DIVISION, std::to_string(unsigned(Divisions[Strength - 1])));
}

INT_PTR CPostPropertiesPage::OnReceiveMessage(UINT Message, WPARAM WParam, LPARAM) {
  if (Message != WM_COMMAND)
    return 0;
  if (!Active)
    return 1;
  // Any command counts as a change, including those from the edit fields, which fall to the
  // default case.
  SetDirty();
  switch (int(LOWORD(WParam))) {
  case IDC_VERTICAL: Vertical = !Vertical; break;
  case IDC_HORIZONTAL: Horizontal = !Horizontal; break;
  case IDC_TEMPORALIIR: Iir = !Iir; break;
  case IDC_STRONG:
  case IDC_MEDIUM:
  case IDC_WEAK:
    // The button ids are consecutive: IDC_MEDIUM gives 1020 - 1019 + 1 = 2. The edit field is then
    // refilled with the stored number of the new strength.
    Strength = int(LOWORD(WParam)) - IDC_STRONG + 1;
    showDivision();
    break;
  default: break;
  }
  updateEnabling();
  return 1;
}

void CPostPropertiesPage::updateEnabling() {
  static const int kAll[] = {IDC_VERTICAL, IDC_HORIZONTAL, IDC_TEMPORALIIR, IDC_EDGETHR, IDC_CORRTHR,
                             IDC_IIRMODE,  IDC_STRONG,     IDC_MEDIUM,      IDC_WEAK,    IDC_DIVISION};
  // Also the state without a connected filter, since get then returns 0.
  if (!MmxPresent) {
    for (int Id : kAll)
      Controls.enable(Id, false);
    return;
  }
  for (int Id : {IDC_VERTICAL, IDC_HORIZONTAL, IDC_TEMPORALIIR})
    Controls.enable(Id, true);
  Controls.enable(IDC_IIRMODE, Iir);
  const bool Deblocking = Vertical || Horizontal;
  for (int Id : {IDC_STRONG, IDC_MEDIUM, IDC_WEAK, IDC_DIVISION})
    Controls.enable(Id, Deblocking);
  // Each threshold belongs to one strength.
  Controls.enable(IDC_EDGETHR, Deblocking && Strength == 1);
  // With only Vertical on and strength 2, this field is enabled and the edge threshold is not;
  // strength 3 enables neither.
  Controls.enable(IDC_CORRTHR, Deblocking && Strength == 2);
}

// Accepts 0 to 255 and replaces anything else by a fallback for that field. For the temporal mode,
// "7" parses but is above 3 and gives 2, as does "300" or an empty field.
int CPostPropertiesPage::readEdit(int Id) const {
  unsigned Value = 0;
  if (parseNumber(Controls.text(Id), Value) && Value < 256)
    return Id == IDC_IIRMODE && Value > 3 ? 2 : int(Value);
  switch (Id) {
  case IDC_EDGETHR: return 32;
  case IDC_CORRTHR: return 8;
  case IDC_IIRMODE: return 2;
  case IDC_DIVISION: return Strength >= 1 && Strength <= 3 ? kDefaultDivisions[Strength - 1] : 1;
  default: return 1;
  }
}

void CPostPropertiesPage::apply() {
  put(VERTICALDEBLOCK, valueOf(Controls.check(IDC_VERTICAL)));
  put(HORIZONTALDEBLOCK, valueOf(Controls.check(IDC_HORIZONTAL)));
  put(TEMPORALIIR, valueOf(Controls.check(IDC_TEMPORALIIR)));
  for (int Id : {EDGETHR, CORRTHR, IIRMODE})
    put(Id, readEdit(Id));
  // The edit field belongs to the checked strength alone. With medium checked and "40" typed,
  // DBMODE becomes 2 and Divisions[1] becomes 40, while the other two go back as they were loaded.
  // This has to precede the three writes below.
  for (int S = 1; S <= 3; ++S) {
    if (Controls.check(IDC_STRONG + S - 1) != kChecked)
      continue;
    put(DBMODE, S);
    Divisions[S - 1] = readEdit(IDC_DIVISION);
    break;
  }
  put(STRONGDIV, Divisions[0]);
  put(MEDIUMDIV, Divisions[1]);
  put(WEAKDIV, Divisions[2]);
}

HRESULT CPostPropertiesPage::OnApplyChanges() {
  apply();
  // Show what the filter holds now.
  return OnActivate();
}

// Needs the filter still connected, because put does nothing once OnDisconnect has cleared the
// pointer.
HRESULT CPostPropertiesPage::OnDeactivate() {
  Active = false;
  // Leaving the page writes its values too.
  apply();
  return S_OK;
}

// --- CMpegPropertiesPage -------------------------------------------------------------

CUnknown *CMpegPropertiesPage::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  auto *Page = new (std::nothrow) CMpegPropertiesPage(Outer);
  if (!Page && Result)
    *Result = E_OUTOFMEMORY;
  return Page;
}

CMpegPropertiesPage::CMpegPropertiesPage(LPUNKNOWN Outer)
    : CDecoderPropertyPage("MPEG Properties", Outer, 103, 2, "Preferences") {}

HRESULT CMpegPropertiesPage::OnActivate() {
  const int Progscan = get(PROGSCAN), Post1 = get(MPEGPOSTSWITCH), Post2 = get(MPEGPOSTSWITCH2);
  Controls.setCheck(IDC_DEINTERLACE, checkStateOf(Progscan));
  Controls.setCheck(IDC_MPEG1POST, checkStateOf(Post1));
  Controls.setCheck(IDC_MPEG2POST, checkStateOf(Post2));
  Deinterlace = Progscan != 0;
  Mpeg1Post = Post1 != 0;
  Mpeg2Post = Post2 != 0;
  Active = true;
  return S_OK;
}

INT_PTR CMpegPropertiesPage::OnReceiveMessage(UINT Message, WPARAM WParam, LPARAM) {
  if (Message != WM_COMMAND)
    return 0;
  if (!Active)
    return 1;
  SetDirty();
  switch (int(LOWORD(WParam))) {
  case IDC_DEINTERLACE: Deinterlace = !Deinterlace; break;
  case IDC_MPEG1POST: Mpeg1Post = !Mpeg1Post; break;
  case IDC_MPEG2POST: Mpeg2Post = !Mpeg2Post; break;
  default: break;
  }
  return 1;
}

// Writes the boxes straight from the model and, unlike the post-processing page, does not reload
// from the filter afterwards.
HRESULT CMpegPropertiesPage::OnApplyChanges() {
  put(PROGSCAN, valueOf(Controls.check(IDC_DEINTERLACE)));
  put(MPEGPOSTSWITCH, valueOf(Controls.check(IDC_MPEG1POST)));
  put(MPEGPOSTSWITCH2, valueOf(Controls.check(IDC_MPEG2POST)));
  return S_OK;
}

// Nothing is written here, so changes on this page that were not applied are dropped.
HRESULT CMpegPropertiesPage::OnDeactivate() {
  Active = false;
  return S_OK;
}

}  // namespace mvdecfilt
