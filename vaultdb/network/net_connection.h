// One TCP connection (or datagram socket) of the network client, and the
// request attached to it. The socket is created, connected, closed and
// notified on its session's control thread; the caller's thread attaches a
// request, sends its command text and waits on the done and abort events.
//
// Lock order: the channel lock (held by PostNetRequest around a whole
// request), then the request lock (attach, detach, every notification),
// then the activity lock.
#pragma once

#include "vaultdb/core/kavo_sync.h"
#include "vaultdb/network/net_request.h"
#include "vaultdb/network/reply_parser.h"

#include "platform/net/net.h"

#include <cstdint>
#include <string>
#include <vector>

class CNetConnection : public CAsyncSocket {
public:
  CNetConnection();
  ~CNetConnection() override;

  // 0, or the code of the event that could not be created.
  DWORD ConstructionResult() const { return m_dwConstruction; }

  using CAsyncSocket::Connect;
  // Creates the stream socket, turns keep-alive on and starts connecting; the
  // request ends with the connect notification.
  virtual DWORD Connect(UINT Port, LPCSTR Host);
  // Closes the socket and forgets what it was doing.
  virtual void Reset();
  virtual DWORD ProcessReceive() { return 0; }
  virtual DWORD SendPending() { return 0; }

  bool IsOpen() const { return m_hSocket != INVALID_SOCKET; }

  // 0, or NET_E_BUSY when a request is attached. Resets the done event.
  DWORD AttachRequest(NetRequest *Request);
  // Clears the current request and ends it (sets the done event).
  void DetachRequest();
  // The request is attached and not yet ended.
  bool IsRunning(const NetRequest *Request);
  // Ends the current request with Result when it is non-zero and the
  // request has none yet.
  void EndRequest(DWORD Result = 0);

  HANDLE DoneEvent() const { return m_DoneEvent.GetHandle(); }
  HANDLE AbortEvent() const { return m_AbortEvent.GetHandle(); }
  void SetAbort() { m_AbortEvent.Set(); }
  void ClearAbort() { m_AbortEvent.Reset(); }

  // The activity flag: set by every notification and by the end of a request.
  void SetActivity();
  bool TakeActivity();

  CKavoCriticalSection &RequestLock() { return m_RequestLock; }
  NetRequest *CurrentRequest() const { return m_pRequest; }
  DWORD Serial() const { return m_dwSerial; }

  void OnReceive(int nErrorCode) override;
  void OnSend(int nErrorCode) override;
  void OnConnect(int nErrorCode) override;
  void OnClose(int nErrorCode) override;

protected:
  // Whether receive notifications without a request go to ProcessReceive
  // (which then reads and drops) instead of being drained here.
  virtual bool ReadsWithoutRequest() const { return false; }
  // Ends the request; the caller holds the request lock.
  void endLocked(DWORD Result);

  CKavoCriticalSection m_ActivityLock;
  CKavoCriticalSection m_RequestLock;
  CKavoEvent m_DoneEvent;
  CKavoEvent m_AbortEvent;
  DWORD m_dwActivity = 0;
  NetRequest *m_pRequest = nullptr;
  bool m_bEnded = true;
  DWORD m_dwSerial = 0;
  DWORD m_dwConstruction = 0;
};

// The command connection of a session, which in the browse session is the
// datagram socket that asks for servers.
class CNetCommandConnection : public CNetConnection {
public:
  DWORD Connect(UINT Port, LPCSTR Host) override;
  void Reset() override;
  DWORD ProcessReceive() override;
  DWORD SendPending() override;

  // Creates the broadcast datagram socket and empties the answer list.
  DWORD OpenDatagram();

  // The reply of a command the caller sent itself is read on the caller's
  // thread as it arrives (see PostNetRequest): from the socket's readiness
  // straight to the waiting thread, where a notification would pass through
  // the socket watcher and the control thread first. While it is on, receive
  // notifications leave the bytes to the caller. Both take the request lock.
  // True when this connection can (a connected stream).
  bool BeginCallerReads();
  void EndCallerReads();
  // Reads what has arrived and takes its lines as a notification would;
  // false at the end of the stream or on a receive error (the control
  // thread's close notice then ends the request).
  bool ReceiveForCaller();

  // A request whose reply was abandoned (time-out) after its whole line was
  // sent: the lines of that reply, up to its ".", are read and dropped, so
  // they are never taken for the answer to a later request.
  void AbandonReply();

  NetReplyState m_State;             // logged in, Function mask, read block size, lists
  std::vector<std::string> m_Answers; // discovery answers, in arrival order
  std::string m_Host;

protected:
  bool ReadsWithoutRequest() const override { return true; }

private:
  // Reads once and takes the lines; Got is what Receive returned.
  DWORD receiveLines(int &Got);

  NetLineAssembler m_Lines;
  DWORD m_dwAbandoned = 0;
  bool m_bDatagram = false;
  bool m_bCallerReads = false;
  bool m_bNoticeLeft = false; // a receive notice came while the caller read
};

// A data channel of an opened server tape: bytes received go into the
// transfer buffer of the request attached (the read-ahead then keeps them as
// blocks here for the reader); bytes to send are queued here in blocks.
class CNetDataConnection : public CNetConnection {
public:
  void Reset() override;
  DWORD ProcessReceive() override;
  DWORD SendPending() override;

  // The block list takes the bytes.
  void AppendBlock(std::vector<uint8_t> &&Bytes);
  // Copies up to Size bytes from the oldest blocks; the count taken.
  uint64_t Take(void *Destination, uint64_t Size);
  uint64_t Buffered();
  void FreeBlocks();

private:
  CKavoCriticalSection m_BlockLock;
  std::vector<std::vector<uint8_t>> m_Blocks;
  size_t m_FirstBlock = 0;      // blocks before it are used up
  uint64_t m_Consumed = 0;      // bytes of the first block already taken
  uint64_t m_Buffered = 0;
};
