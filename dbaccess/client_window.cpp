#include "dbaccess/client_window.h"

#include "dbaccess/module_state.h"
#include "platform/com/server.h"
#include "vaultdb/vaultdb.h"

namespace dbaccess {

// Asks the owner thread to destroy the window of a released object.
static constexpr UINT WM_DBACCESS_DESTROY = WM_APP + 0x31;

// A window object may outlive its COM object until its owner thread gets to
// destroy it, and its window procedure lives in this module: it holds the
// module like an object does.
CQvxserviceRtnWnd::CQvxserviceRtnWnd()
    : Notice(readNoticeSettings(), moduleString(IDS_PREPARING), hooks()) {
  ++tavisk::com::moduleLockCount();
}

CQvxserviceRtnWnd::~CQvxserviceRtnWnd() { --tavisk::com::moduleLockCount(); }

RecStartNotice::Hooks CQvxserviceRtnWnd::hooks() {
  RecStartNotice::Hooks H;
  H.TargetIsWindow = [this] {
    std::lock_guard<std::mutex> Hold(TargetLock);
    return Target && IsWindow(Target);
  };
  H.Post = [this](WPARAM W, LPARAM L) {
    std::lock_guard<std::mutex> Hold(TargetLock);
    ::PostMessage(Target, Message, W, L);
  };
  H.StartTimer = [this](UINT Ms) { SetTimer(RecStartTimerId, Ms); };
  H.StopTimer = [this] { KillTimer(RecStartTimerId); };
  H.ReadTape = [this](DWORD TapeID) -> std::optional<RecStartNotice::TapeFacts> {
    TapeInfo *Info = nullptr;
    if (KavoGetTapeInfoLight(m_hWnd, TapeID, &Info) != 0)
      return std::nullopt;
    RecStartNotice::TapeFacts Facts{Info->Quality, Info->Name ? Info->Name : ""};
    KavoFreeTape(m_hWnd, Info);
    return Facts;
  };
  H.PlaceholderQuality = readPlaceholderQuality;
  return H;
}

bool CQvxserviceRtnWnd::createClientWindow() {
  if (!CreateEx(0, nullptr, "Vidmora Database Client Window", WS_POPUP | WS_CHILD, 0, 0, 100, 100, nullptr,
                nullptr))
    return false;
  OwnerThread = GetCurrentThreadId();
  SetProp(m_hWnd, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  return true;
}

void CQvxserviceRtnWnd::setTarget(HWND NewTarget, UINT NewMessage) {
  std::lock_guard<std::mutex> Hold(TargetLock);
  Target = NewTarget;
  Message = NewMessage;
}

void CQvxserviceRtnWnd::destroyFromAnyThread() {
  if (!m_hWnd || GetCurrentThreadId() == OwnerThread) {
    delete this;
    return;
  }
  SelfOwned = true;
  // The owner thread destroys the window and, through PostNcDestroy, this.
  // Should the thread be gone already, its windows went with it.
  if (!::PostMessage(m_hWnd, WM_DBACCESS_DESTROY, 0, 0) && !IsWindow(m_hWnd))
    delete this;
}

void CQvxserviceRtnWnd::PostNcDestroy() {
  if (SelfOwned)
    delete this;
}

LRESULT CQvxserviceRtnWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case KAVO_MSG_NOTICE: {
    DWORD Sender = 0, Code = 0, Value = 0;
    KavoEvalBroadcastMessage(DWORD(lParam), &Sender, &Code, &Value);
    Notice.onNotice(Sender, Code, Value, moduleClientType());
    return 0;
  }
  case WM_TIMER:
    if (wParam == RecStartTimerId)
      Notice.onTimer();
    break;
  case WM_DBACCESS_DESTROY:
    DestroyWindow();
    return 0;
  default:
    break;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

} // namespace dbaccess
