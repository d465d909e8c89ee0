// CConverterWnd: the converter's main window, child of the frame. It owns
// what lives as long as the program: the server connection, the thumbnail
// decoder, the request queue and the conversion log, the panels, the
// message window, the tray icon and the drop target; and it lends the
// engine its progress window, texts and profile for each conversion.
#pragma once

#include "mpegdown/app/converter_dialogs.h"
#include "mpegdown/engine/conversion_host.h"
#include "mpegdown/engine/conversion_queue.h"
#include "mpegdown/engine/dbaccess_driver.h"
#include "platform/mfc/mfc.h"
#include "platform/mfc/ole.h"
#include "shelfview/thumbdec/mpeg_thumbnail.h"

#include <memory>
#include <string>
#include <vector>

namespace mpegdown {

// The registered messages of the converter.
struct ConverterMessages {
  UINT CapsuleDropped = 0;
  UINT ExportStart = 0;
  UINT RecordingStart = 0;
  UINT WindowModeChange = 0;
};
// Registered at the first call; the message maps read ConverterMsgs.
extern ConverterMessages ConverterMsgs;
const ConverterMessages &converterMessages();

constexpr UINT kTrayCallback = WM_USER + 200;
constexpr UINT kTrayIconId = 1001;
constexpr UINT_PTR kAnimationTimer = 1001;

class CConverterWnd;

// Accepts capsules dragged from the library explorer.
class CConverterDropTarget : public COleDropTarget {
public:
  CConverterDropTarget();
  DROPEFFECT OnDragEnter(CWnd *Wnd, COleDataObject *Data, DWORD KeyState, CPoint Point) override;
  DROPEFFECT OnDragOver(CWnd *Wnd, COleDataObject *Data, DWORD KeyState, CPoint Point) override;
  BOOL OnDrop(CWnd *Wnd, COleDataObject *Data, DROPEFFECT Effect, CPoint Point) override;

  std::vector<uint32_t> Ids; // a multiple drop's IDs until they are queued

private:
  UINT Tape, List, Multi, NotPlay;
};

class CConverterPanel;
class CConverterMiniPanel;

class CConverterWnd : public CWnd, public QueueHost, public ConversionHost {
public:
  explicit CConverterWnd(const std::string &DocumentsFolder);
  ~CConverterWnd() override;

  BOOL CreateIn(CWnd *Frame);
  // A command of the tray menu, the panels or an accelerator; false when it
  // is none of the window's.
  bool HandleCommand(UINT Id);
  bool CommandEnabled(UINT Id) const;
  void ShowProgram();
  void AnimateTrayIcon(const std::string &Text, bool Reset);
  void ApplyWindowMode();
  bool converting() const { return Progress != nullptr; }
  const std::vector<std::string> &conversionLog() const { return Log; }
  const std::string &documentsFolder() const { return Documents; }
  bool automaticAvailable() const { return AutoAvailable; }
  CConverterDropTarget &dropTarget() { return DropTarget; }
  const ConversionQueue &queue() const { return Queue; }

  // QueueHost
  int profileInt(const char *Entry, int Default) override;
  std::string profileString(const char *Entry, const std::string &Default) override;
  std::string documentsFolder() override { return Documents; }
  bool japaneseSystem() override;
  std::string text(unsigned Id) override;
  void showMessage(const std::string &Text) override;
  void appendLog(const std::string &Line) override { Log.push_back(Line); }
  void startAnimation(unsigned PeriodMs) override;
  void stopAnimation() override;
  void setTrayTip(const std::string &Text) override;
  bool convert(LONG Handle, const std::string &Target, int Kind) override;

  // ConversionHost
  void openProgress() override;
  void closeProgress() override;
  bool isCancelled() override;
  void cancel() override;
  void setMarquee() override;
  void setPos(int Percent) override;
  void pumpMessages(unsigned WaitMs) override;
  std::string fsList() override;
  void thumbnail(const uint8_t *Data, size_t Length, uint8_t (&Picture)[kThumbnailPixelBytes]) override;

protected:
  int OnCreate(LPCREATESTRUCT Create) override;
  void OnDestroy() override;
  BOOL PreCreateWindow(CREATESTRUCT &Create) override;
  afx_msg void OnTimer(UINT_PTR Id);
  afx_msg void OnSetFocus(CWnd *Old);
  afx_msg void OnPaint();
  afx_msg LRESULT OnTrayNotify(WPARAM W, LPARAM L);
  afx_msg LRESULT OnCapsuleDropped(WPARAM W, LPARAM L);
  afx_msg LRESULT OnExportStart(WPARAM W, LPARAM L);
  afx_msg LRESULT OnRecordingStart(WPARAM W, LPARAM L);
  afx_msg LRESULT OnWindowModeChange(WPARAM W, LPARAM L);
  BOOL OnCommand(WPARAM W, LPARAM L) override;
  DECLARE_MESSAGE_MAP()

private:
  void trayMenu();
  void addTrayIcon();

  std::string Documents;
  DbaccessDriver Server;
  bool ServerAvailable = false;
  bool AutoAvailable = true;
  std::unique_ptr<CConverterPanel> Panel;
  std::unique_ptr<CConverterMiniPanel> MiniPanel;
  std::unique_ptr<CDialog> BootMessage;
  CConvertMessageDlg Messages;
  CConvertProgressDlg *Progress = nullptr;
  std::string TrayTip;
  int TrayFrame = 0;
  HICON Icons[6] = {};
  bool TrayAdded = false;
  bool Animating = false;
  CConverterDropTarget DropTarget;
  std::unique_ptr<shelfview::CMpegThumbnail> Thumbnails;
  ConversionQueue Queue;
  std::vector<std::string> Log;
};

} // namespace mpegdown
