// Per-connection state of the tape data transfer and the index service:
// the tapes this connection opened, each with its data ports, by open
// handle, and the connection's thumbnail palette.
//
// A handle reaches only the connection that opened it: every verb looks it
// up here, so the tapes and ports of other connections stay out of reach.
#pragma once

#include "platform/user/user.h"

#include <cstdint>
#include <map>
#include <memory>

struct TapeInfo;

namespace tvserver {

class Connection;
class CSrvSendListener;
class CSrvRecvListener;
class ThumbnailPalette;

// One tape opened through the protocol.
struct OpenTape {
  OpenTape();
  ~OpenTape();
  OpenTape(const OpenTape &) = delete;
  OpenTape &operator=(const OpenTape &) = delete;

  HWND Window = nullptr;    // the database client that opened it
  TapeInfo *Tape = nullptr; // the database's open tape
  uint32_t TapeID = 0;
  // Reading: the two send ports; writing: the two receive ports.
  std::unique_ptr<CSrvSendListener> ReadMovie, ReadIndex;
  std::unique_ptr<CSrvRecvListener> WriteMovie, WriteIndex;

  bool writing() const { return WriteMovie && WriteIndex; }
  // Makes the ports' destruction silent.
  void forgetConnection();
};

class TransferState {
public:
  TransferState();
  ~TransferState();
  TransferState(const TransferState &) = delete;
  TransferState &operator=(const TransferState &) = delete;

  // The connection's end: closes the tapes of its read ports (with notice),
  // discards its unfinished uploads and destroys every port, releasing their
  // open handles. Called on the connection's thread before destruction.
  void endConnection(Connection &C);

  // This connection's tape of Handle; null for a handle it did not open.
  OpenTape *find(int64_t Handle);
  // Enters a tape under a newly allocated handle.
  int add(std::unique_ptr<OpenTape> Tape);
  // Takes the tape of Handle out; its handle stays taken until release.
  std::unique_ptr<OpenTape> take(int Handle);
  static void release(int Handle);

  ThumbnailPalette &palette();

private:
  void closeAll(Connection *C);

  std::map<int, std::unique_ptr<OpenTape>> Tapes;
  std::unique_ptr<ThumbnailPalette> Palette;
};

} // namespace tvserver
