// The capsule sheet: a property sheet showing either the two capsule pages
// (this computer's, the server's) or the two timer-recording pages, the
// server's page of a pair only while a server is connected, with its own
// buttons to connect to and disconnect from a server. The pages are made
// by the opener and handed in; the sheet adds and removes them.
#pragma once

#include "platform/mfc/mfc.h"

#include <optional>
#include <string>

namespace roamview::sheet {

// What the sheet needs of the application, its view and the server client.
class SheetHost {
public:
  virtual ~SheetHost() = default;
  virtual bool componentsReady() const = 0;
  virtual bool isConnected() const = 0;
  virtual std::string hostName() const = 0;
  virtual bool liveSessionRunning() const = 0;
  // The connect dialog: the host chosen, nothing when cancelled.
  virtual std::optional<std::string> askServer() = 0;
  // Connects (fetching the channel list); false when that fails.
  virtual bool connect(const std::string &Host) = 0;
  virtual void disconnect() = 0;
  // "SequenceStateChangePost" to the player view that opened the sheet.
  virtual void tellView(int Code, int Value) = 0;
  // A server capsule open in the player is forgotten.
  virtual void forgetServerSource() = 0;
};

// Results of the sheet beyond IDOK and IDCANCEL.
inline constexpr int SheetForcedToKill = 100;

class CVideoCapsuleSheet : public CPropertySheet {
public:
  enum Mode { CapsuleMode = 0, ReserveMode = 1 };
  // Caption 517: capsule pages; 519: capsule pages and connect at once;
  // 522: timer-recording pages and "New..." at once; any other: timer-
  // recording pages. A server page may be null (none built).
  CVideoCapsuleSheet(UINT Caption, SheetHost &Host, CPropertyPage &LocalCapsules, CPropertyPage *ServerCapsules,
                     CPropertyPage &LocalReserves, CPropertyPage *ServerReserves, CWnd *Parent = nullptr);

  Mode mode() const { return SheetMode; }
  // The programme-information start: the third button reads "Close".
  void setProgramInfoStart(bool On) { ProgramInfoStart = On; }
  void ShowCapsulePages();
  void ShowReservePages();
  // The pages wait for the server: the sheet is disabled meanwhile.
  void SetSheetIdle(bool Idle);

protected:
  void PreSubclassWindow() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg LRESULT OnModeChange(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnOpenNewReserve(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnForcedToKill(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnSequenceState(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnAfterInit(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

private:
  void showPages(Mode NewMode);
  void renameServerTab();
  void placeButtons();
  void layoutButtons();
  bool askAboutLiveSession(UINT Question);
  void onConnect();
  void onDisconnect();
  void removeServerPage();
  CPropertyPage *localPage(Mode M) const { return M == CapsuleMode ? &LocalCapsules : &LocalReserves; }
  CPropertyPage *serverPage(Mode M) const { return M == CapsuleMode ? ServerCapsules : ServerReserves; }

  SheetHost &Host;
  CPropertyPage &LocalCapsules, &LocalReserves;
  CPropertyPage *ServerCapsules, *ServerReserves;
  Mode SheetMode;
  bool ConnectAtOpen = false, NewAtOpen = false, ProgramInfoStart = false;
  bool Idle = true;
};

} // namespace roamview::sheet
