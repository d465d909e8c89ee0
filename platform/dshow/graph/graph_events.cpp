// Events from the filters to the application: a queue with a waitable
// handle, and a window message posted for each event when asked for.
// EC_COMPLETE by default reaches the application once, after every renderer
// of the running graph sent it.
#include "platform/dshow/graph/filter_graph.h"

namespace tavisk::dshow {

// The event is stored before the flags are looked at, so with AM_MEDIAEVENT_NONOTIFY set GetEvent
// can still read it; just the handle and the window message are left out.
void FilterGraph::queueEvent(const Event &E) {
  HWND Window = nullptr;
  UINT Message = 0;
  LONG_PTR Data = 0;
  {
    std::lock_guard<std::mutex> Lock(m_EventLock);
    m_Events.push_back(E);
    if (m_NotifyFlags & AM_MEDIAEVENT_NONOTIFY)
      return;
    SetEvent(m_EventHandle);
    Window = m_NotifyWindow;
    Message = m_NotifyMessage;
    Data = m_NotifyData;
  }
  // Posted, never sent: the filters' threads must not run the window's code.
  if (Window)
    PostMessage(Window, Message, 0, Data);
}

STDMETHODIMP FilterGraph::Notify(LONG EventCode, LONG_PTR Param1, LONG_PTR Param2) {
  if (EventCode == EC_COMPLETE) {
    std::lock_guard<std::mutex> Lock(m_EventLock);
    if (m_DefaultComplete) {
      // One renderer's end: the application hears of it when the last one
      // is done.
      if (m_RenderersLeft <= 0)
        return S_OK; // an extra one after the graph completed
      // Two renderers: the first end takes the count from 2 to 1 and stops here, the second takes
      // it to 0 and goes on to the queue.
      if (--m_RenderersLeft > 0)
        return S_OK;
      Param2 = 0;
    }
  }
  // The lock above must be gone by now: queueEvent takes m_EventLock itself, and a std::mutex
  // cannot be locked twice by one thread.
  queueEvent({EventCode, Param1, Param2});
  return S_OK;
}

STDMETHODIMP FilterGraph::GetEventHandle(OAEVENT *Event) {
  if (!Event)
    return E_POINTER;
  *Event = reinterpret_cast<OAEVENT>(m_EventHandle);
  return S_OK;
}

STDMETHODIMP FilterGraph::GetEvent(LONG *EventCode, LONG_PTR *Param1, LONG_PTR *Param2, LONG Timeout) {
  if (!EventCode || !Param1 || !Param2)
    return E_POINTER;
  *EventCode = 0;
  *Param1 = *Param2 = 0;
  // Set once, so a wakeup that finds nothing does not restart the timeout: of 500 ms, 200 ms spent
  // leave 300 ms for the next wait. A negative Timeout waits without end and does not use it.
  ULONGLONG Deadline = Timeout < 0 ? 0 : GetTickCount64() + ULONGLONG(Timeout);
  for (;;) {
    {
      std::lock_guard<std::mutex> Lock(m_EventLock);
      if (!m_Events.empty()) {
        Event E = m_Events.front();
        m_Events.pop_front();
        if (m_Events.empty())
          ResetEvent(m_EventHandle);
        *EventCode = E.Code;
        *Param1 = E.Param1;
        *Param2 = E.Param2;
        return S_OK;
      }
      ResetEvent(m_EventHandle);
    }
    DWORD Left = INFINITE;
    if (Timeout >= 0) {
      ULONGLONG Now = GetTickCount64();
      if (Now >= Deadline)
        return E_ABORT;
      Left = DWORD(Deadline - Now);
    }
    if (WaitForSingleObject(m_EventHandle, Left) != WAIT_OBJECT_0) {
      // An event may have come in just as the wait ended, or without a signal under
      // AM_MEDIAEVENT_NONOTIFY, so the queue decides, not the wait.
      std::lock_guard<std::mutex> Lock(m_EventLock);
      if (m_Events.empty())
        return E_ABORT;
    }
  }
}

// Reads through GetEvent and drops other events on the way; the application cannot fetch those
// afterwards.
STDMETHODIMP FilterGraph::WaitForCompletion(LONG Timeout, LONG *EventCode) {
  if (!EventCode)
    return E_POINTER;
  *EventCode = 0;
  {
    // Held for the check alone: kept through the wait, it would shut out other threads that need
    // the graph lock, such as one that seeks.
    CAutoLock Guard(&m_GraphLock);
    if (m_State != State_Running)
      return VFW_E_WRONG_STATE;
  }
  ULONGLONG Deadline = Timeout < 0 ? 0 : GetTickCount64() + ULONGLONG(Timeout);
  for (;;) {
    LONG Left = -1;
    if (Timeout >= 0) {
      ULONGLONG Now = GetTickCount64();
      // Past the deadline GetEvent is still asked with 0, which takes what is queued without
      // waiting.
      Left = Now >= Deadline ? 0 : LONG(Deadline - Now);
    }
    LONG Code = 0;
    LONG_PTR P1 = 0, P2 = 0;
    if (FAILED(GetEvent(&Code, &P1, &P2, Left)))
      return E_ABORT;
    if (Code == EC_COMPLETE || Code == EC_ERRORABORT || Code == EC_USERABORT) {
      *EventCode = Code;
      return S_OK;
    }
  }
}

// While this is off Notify neither counts nor holds back, so each renderer's EC_COMPLETE reaches
// the queue with its own Param2. S_FALSE answers a code without default handling here.
STDMETHODIMP FilterGraph::CancelDefaultHandling(LONG EventCode) {
  std::lock_guard<std::mutex> Lock(m_EventLock);
  if (EventCode == EC_COMPLETE) {
    m_DefaultComplete = false;
    return S_OK;
  }
  return S_FALSE;
}

STDMETHODIMP FilterGraph::RestoreDefaultHandling(LONG EventCode) {
  std::lock_guard<std::mutex> Lock(m_EventLock);
  if (EventCode == EC_COMPLETE) {
    m_DefaultComplete = true;
    return S_OK;
  }
  return S_FALSE;
}

// A null Window ends the posting. InstanceData comes back as the message's lParam.
STDMETHODIMP FilterGraph::SetNotifyWindow(OAHWND Window, LONG Message, LONG_PTR InstanceData) {
  HWND Target = reinterpret_cast<HWND>(Window);
  if (Target && !IsWindow(Target))
    return E_INVALIDARG;
  std::lock_guard<std::mutex> Lock(m_EventLock);
  m_NotifyWindow = Target;
  m_NotifyMessage = UINT(Message);
  m_NotifyData = InstanceData;
  return S_OK;
}

STDMETHODIMP FilterGraph::SetNotifyFlags(LONG Flags) {
  if (Flags & ~AM_MEDIAEVENT_NONOTIFY)
    return E_INVALIDARG;
  std::lock_guard<std::mutex> Lock(m_EventLock);
  m_NotifyFlags = Flags;
  // Turning notification on again signals for events queued meanwhile, but posts no window
  // messages for them.
  if (Flags & AM_MEDIAEVENT_NONOTIFY)
    ResetEvent(m_EventHandle);
  else if (!m_Events.empty())
    SetEvent(m_EventHandle);
  return S_OK;
}

STDMETHODIMP FilterGraph::GetNotifyFlags(LONG *Flags) {
  if (!Flags)
    return E_POINTER;
  std::lock_guard<std::mutex> Lock(m_EventLock);
  *Flags = m_NotifyFlags;
  return S_OK;
}

} // namespace tavisk::dshow
