// The data ports of an open tape: a listener on an ephemeral TCP port for
// each of its movie and index data, accepting one data connection from the
// client. The read side sends blocks (the synchronous read verbs) or streams
// continuously, driven by write notifications; the write side writes what it
// receives to the tape. Everything here lives and is notified on the
// connection's thread.
#pragma once

#include "platform/net/async_socket.h"
#include "platform/user/user.h"
#include "vaultdb/vaultdb.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tvserver {

class Connection;

enum class DataKind { Movie, Index };

// The log line for a data connection refused because it came from an
// address other than the command connection's peer.
std::string refusedDataPeerText(const sockaddr_in &From);

// Sends the whole block on a data connection, yielding the thread's time
// while the socket would block. False when a send fails otherwise: the rest
// of the block is then abandoned.
bool sendBlock(CAsyncSocket &Socket, const uint8_t *Data, size_t Size);

// The read side's data connection.
class CSrvSendSocket : public CAsyncSocket {
public:
  static constexpr size_t BlockSize = 1048576; // read from the tape per refill
  static constexpr int MaxSend = 131072;       // per socket send while streaming
  static constexpr UINT PollMs = 50;           // between looks at a recording that has no new data yet

  CSrvSendSocket(Connection *C, DataKind Kind) : Conn(C), Kind(Kind) {}
  ~CSrvSendSocket() override;

  // Starts continuous streaming of the kind's data from the tape's current
  // position (again, after the data ended or the stream was paused).
  void startStreaming(HWND Window, TapeInfo *Tape);
  void pause() { Done = true; }
  void resume();
  // Forgets the block read ahead, so that a stream goes on from a new
  // position of the tape.
  void discardBuffer() { Length = Position = 0; }
  bool streaming() const { return Streaming; }
  // Makes the destruction silent (no connection to log to any more).
  void forgetConnection() { Conn = nullptr; }

  bool Accepted = false;

  void OnSend(int nErrorCode) override;

private:
  bool refill();
  // False for a failed read (not the end of the data): the stream then ends
  // with the database error reply on the command connection.
  bool readOk(DWORD Result);
  void requestWrite();
  void pollLater();
  void endOfData();
  static void CALLBACK pollTimer(HWND, UINT, UINT_PTR Id, DWORD);

  Connection *Conn;
  DataKind Kind;
  bool Failed = false;    // a streaming send failed; the stream stays stopped
  bool Done = false;      // held: paused, or the data ended
  bool Streaming = false;
  std::vector<uint8_t> Buffer;
  size_t Length = 0, Position = 0; // bytes in the buffer, bytes of them sent
  HWND Window = nullptr;
  TapeInfo *Tape = nullptr;
  UINT_PTR PollTimerId = 0;
};

// A listener for one data connection of either side: it accepts the first
// connection from its command connection's peer into its data socket and
// then stops listening. A connection from anywhere else is closed at once
// and logged, and the port goes on waiting for the right one.
class DataPortListener : public CAsyncSocket {
public:
  explicit DataPortListener(Connection *C) : Conn(C) {}
  // Listens on an ephemeral port of every local address; false with Error.
  bool open();
  // True once the client's data connection was accepted. A connection the
  // client made whose notification is still queued is accepted here, so a
  // request that follows the connect at once finds it.
  bool connected();
  void OnAccept(int nErrorCode) override;

  int Error = 0;
  UINT Port = 0;

protected:
  // The socket that takes the data connection, the notifications it wants,
  // and the mark that it was accepted (its destruction then logs).
  virtual CAsyncSocket &dataSocket() = 0;
  virtual long dataEvents() const = 0;
  virtual void markAccepted() = 0;

private:
  Connection *Conn;
  bool Connected = false;
};

// The read side's listener.
class CSrvSendListener : public DataPortListener {
public:
  CSrvSendListener(Connection *C, DataKind Kind) : DataPortListener(C), Sender(C, Kind) {}
  CSrvSendSocket Sender;

protected:
  CAsyncSocket &dataSocket() override { return Sender; }
  long dataEvents() const override { return FD_WRITE | FD_CLOSE; }
  void markAccepted() override { Sender.Accepted = true; }
};

// The write side's data connection: every receive goes to the tape.
class CSrvRecvSocket : public CAsyncSocket {
public:
  static constexpr int ReceiveSize = 65536;

  CSrvRecvSocket(Connection *C, DataKind Kind, HWND Window, TapeInfo *Tape)
      : Conn(C), Kind(Kind), Window(Window), Tape(Tape) {}
  ~CSrvRecvSocket() override;

  // One receive of at most ReceiveSize bytes, written to the tape at its
  // current position. False when nothing was waiting or the connection
  // ended.
  bool receiveOnce();
  // Receives until nothing more is waiting.
  void drain() {
    while (receiveOnce()) {
    }
  }
  void forgetConnection() { Conn = nullptr; }
  void OnReceive(int nErrorCode) override;

  uint64_t Total = 0; // bytes written to the tape
  bool Accepted = false;

private:
  Connection *Conn;
  DataKind Kind;
  HWND Window;
  TapeInfo *Tape;
  bool Ended = false;
  std::vector<uint8_t> Buffer;
};

// The write side's listener.
class CSrvRecvListener : public DataPortListener {
public:
  CSrvRecvListener(Connection *C, DataKind Kind, HWND Window, TapeInfo *Tape)
      : DataPortListener(C), Receiver(C, Kind, Window, Tape) {}
  CSrvRecvSocket Receiver;

protected:
  CAsyncSocket &dataSocket() override { return Receiver; }
  long dataEvents() const override { return FD_READ | FD_CLOSE; }
  void markAccepted() override { Receiver.Accepted = true; }
};

} // namespace tvserver
