// The two property pages of the decoder filter: "Post Properties" for the
// post-processing details and "MPEG Properties" for the per-standard
// switches and de-interlacing. Their logic runs over a control model, which
// the shown dialog (101 or 103 of the module's resources) mirrors.
#pragma once

#include "mvdecfilt/control_model.h"
#include "mvdecfilt/mvdecfilt.h"
#include "platform/dshow/base/base.h"

namespace mvdecfilt {

// Control ids of the pages' dialogs.
enum PageControl : int {
  IDC_VERTICAL = 1009,
  IDC_HORIZONTAL = 1010,
  IDC_TEMPORALIIR = 1011,
  IDC_EDGETHR = 1015,
  IDC_CORRTHR = 1016,
  IDC_IIRMODE = 1017,
  IDC_STRONG = 1019,
  IDC_MEDIUM = 1020,
  IDC_WEAK = 1021,
  IDC_DIVISION = 1022,
  IDC_MPEG1POST = 1007,
  IDC_MPEG2POST = 1008,
  IDC_DEINTERLACE = 1025,
};

// A page over one filter's IMpegProp.
class CDecoderPropertyPage : public CBasePropertyPage {
public:
  CDecoderPropertyPage(LPCSTR Name, LPUNKNOWN Outer, int DialogId, int TitleId, const char *TitleText);
  ~CDecoderPropertyPage() override;

  HRESULT OnConnect(IUnknown *Object) override;
  HRESULT OnDisconnect() override;
  std::string Title() override { return TitleText; }
  // The dialog shows the model once the page has read the filter.
  STDMETHODIMP Activate(HWND Parent, LPCRECT Rect, BOOL Modal) override;
  // Leaving an active page runs OnDeactivate.
  STDMETHODIMP Deactivate() override;
  // What the dialog shows is what applies.
  STDMETHODIMP Apply() override;
  // The dialog's messages: the controls' state into the model, the page's
  // logic, and the model's answer back onto the controls.
  INT_PTR OnReceiveMessage(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) override;

  // What the page's dialog calls: shown, left, and its messages.
  virtual HRESULT OnActivate() = 0;
  virtual HRESULT OnDeactivate() = 0;
  virtual INT_PTR OnReceiveMessage(UINT Message, WPARAM WParam, LPARAM LParam) = 0;

  ControlModel &controls() { return Controls; }
  bool active() const { return Active; }

protected:
  int get(int Id, int Default = 0);
  void put(int Id, int Value);

  IMpegProp *Prop = nullptr;
  bool Active = false;
  ControlModel Controls;

private:
  void readDialog();
  void showDialog();

  const char *TitleText;
  bool Syncing = false; // the page is writing its own controls
};

class CPostPropertiesPage final : public CDecoderPropertyPage {
public:
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  explicit CPostPropertiesPage(LPUNKNOWN Outer);

  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override;
  INT_PTR OnReceiveMessage(UINT Message, WPARAM WParam, LPARAM LParam) override;
  HRESULT OnApplyChanges() override;

private:
  void updateEnabling();
  void apply();
  int readEdit(int Id) const;
  void showDivision();

  int Divisions[3] = {};  // strong, medium, weak
  int Strength = 0;       // 1 strong, 2 medium, 3 weak
  bool Vertical = false, Horizontal = false, Iir = false;
  int MmxPresent = 0;
};

class CMpegPropertiesPage final : public CDecoderPropertyPage {
public:
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  explicit CMpegPropertiesPage(LPUNKNOWN Outer);

  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override;
  INT_PTR OnReceiveMessage(UINT Message, WPARAM WParam, LPARAM LParam) override;
  HRESULT OnApplyChanges() override;

private:
  bool Deinterlace = false, Mpeg1Post = false, Mpeg2Post = false;
};

}  // namespace mvdecfilt
