// CTVSetupSheet: the scan wizard, a view of ScanWizardModel. Page 1
// (CAutoScanLocale1) picks the country and band, page 2 (CAutoScanLocale2)
// runs the scan; the sheet's extra button (4150) does what the page shown
// offers: apply a new country without a scan, start, stop, close. Every
// notification goes to the model, and the buttons and texts are then shown
// again from its state. The scan thread only posts to page 2.
#pragma once

#include "setup/areasetup/scan_session.h"
#include "setup/areasetup/scan_wizard_model.h"

#include "platform/mfc/mfc.h"

#include <memory>
#include <string>

namespace areasetup {

constexpr UINT IddScanPage1 = 4151;
constexpr UINT IddScanPage2 = 4152;

enum ScanWizardControl : int {
  IdcExtraButton = 4150,
  IdcCountry = 4153,
  IdcBand = 4154,
  IdcProgress = 4155,
  IdcStatus = 4156,
  IdcShortcut = 4157,
};

class CTVSetupSheet;

class CAutoScanLocale1 : public CPropertyPage {
public:
  explicit CAutoScanLocale1(CTVSetupSheet &Sheet);

protected:
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  BOOL OnQueryCancel() override;
  afx_msg void OnCountryChange();
  afx_msg void OnBandChange();
  afx_msg void OnShortcut();
  DECLARE_MESSAGE_MAP()

private:
  CTVSetupSheet &Sheet;
};

class CAutoScanLocale2 : public CPropertyPage {
public:
  explicit CAutoScanLocale2(CTVSetupSheet &Sheet);

protected:
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  BOOL OnWizardFinish() override;
  BOOL OnQueryCancel() override;
  afx_msg LRESULT OnFrequency(WPARAM W, LPARAM);
  afx_msg LRESULT OnProgress(WPARAM W, LPARAM);
  afx_msg LRESULT OnDone(WPARAM, LPARAM);
  afx_msg LRESULT OnFailed(WPARAM W, LPARAM);
  DECLARE_MESSAGE_MAP()

private:
  CTVSetupSheet &Sheet;
};

class CTVSetupSheet : public CPropertySheet, public ScanWizardHost, public FoundChannelSink {
public:
  explicit CTVSetupSheet(bool FirstSetup);
  ~CTVSetupSheet() override;

  // Runs the wizard modally; IDOK when it stored or applied something.
  INT_PTR Run();

  ScanWizardModel &model() { return *Model; }
  // Shows the model's state: buttons, the extra button's text, the pages' controls.
  void showState();
  // Once, when a page is first shown.
  void createExtraButton();

protected:
  void PreSubclassWindow() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  void OnDestroy() override;
  DECLARE_MESSAGE_MAP()

private:
  // ScanWizardHost
  void startScan() override;
  void stopScanThread() override;
  void tuneFirstChannel(uint32_t Channel, int Band) override;
  void endCaptureSession() override;
  void writeFineTuneTable(int Region, int Band, const areatables::FoundChannels &Found) override;
  void writeChannelTable(int Region, int Band, const areatables::FoundChannels &Found) override;
  void copyFineTuneTable(int OldRegion, int NewRegion, int Band) override;
  void closeWizard(int Result) override;
  // FoundChannelSink, on the scan thread
  HRESULT addFoundChannel(ULONG Hz, bool NoChannel) override;

  void showButton(int Id, const ButtonState &State);
  HWND page2Window() const;

  bool FirstSetup;
  std::unique_ptr<ScanWizardModel> Model;
  std::unique_ptr<ScanSession> Session;
  CAutoScanLocale1 Page1;
  CAutoScanLocale2 Page2;
  bool ButtonPending = true;
  bool CloseRestored = false; // the first set-up's close box given back
  std::string ChannelTablePath;
};

} // namespace areasetup
