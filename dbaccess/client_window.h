// CQvxserviceRtnWnd: an object's hidden database client window. It hears
// the database's notices and its timer and runs the recording-start notice
// on them. The window belongs to the thread that made it: only that thread
// handles its messages, and a release on another thread has that thread
// destroy it.
#pragma once

#include "dbaccess/rec_start_notice.h"

#include "platform/mfc/mfc.h"

#include <mutex>

namespace dbaccess {

class CQvxserviceRtnWnd final : public CWnd {
public:
  // Reads the notice settings; makes no window yet.
  CQvxserviceRtnWnd();

  // The system window with the client mark, on this thread.
  bool createClientWindow();
  bool exists() const { return m_hWnd != nullptr; }

  void setTarget(HWND Target, UINT Message);
  bool noticesEnabled() const { return Notice.enabled(); }

  // Ends the object from any thread: at once on the owner thread, else
  // through a message the owner thread handles.
  void destroyFromAnyThread();

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;

private:
  ~CQvxserviceRtnWnd() override;
  RecStartNotice::Hooks hooks();

  mutable std::mutex TargetLock;
  HWND Target = nullptr;
  UINT Message = 0;
  DWORD OwnerThread = 0;
  bool SelfOwned = false;
  RecStartNotice Notice;
};

} // namespace dbaccess
