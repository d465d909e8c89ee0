// The request record: one command (or socket operation) in flight, from the
// caller's thread that formats and waits to the thread whose notifications
// read the reply. Zero-filled before every request and owned by the caller
// for the whole call.
#pragma once

#include "vaultdb/network/net_records.h"

#include <cstdint>
#include <string>

struct NetRemoteTape;

// What the replies of the data commands carry.
struct NetDataReply {
  uint32_t OpenHandle = 0; // "ReadOpen:"/"WriteOpen:" fill it; reads and seeks check it
  uint32_t MoviePort = 0;
  uint32_t IndexPort = 0;
  uint64_t Announced = 0;  // bytes announced by "MovieData:"/"IndexData:"
  bool NoMore = false;     // "NoMoreData:"/"NoMoreIndex:"
};

struct NetRequest {
  uint32_t Code = 0;
  const char *Text = nullptr; // command text still to be sent
  uint32_t Length = 0;
  uint32_t Channel = 0;       // 1 command, 2 movie data, 3 index data
  uint32_t ServerError = 0;   // the number of an "Error (%d)" or "Write Error (%d)" line
  uint32_t Result = 0;        // the engine's or the parser's code
  int32_t OutValue = 0;       // new tape ID, deleted tape ID
  int32_t OutReserveID = 0;
  uint64_t OutSize = 0;
  std::string *OutText = nullptr;       // the name the server stored (SetTapeName)
  NetTapeDetails *OutTape = nullptr;    // GetTapeInfo, GetMemo
  NetLibDetails *OutLib = nullptr;      // GetLibInfo
  NetDataReply Data;
  NetRemoteTape *RemoteTape = nullptr;  // data-channel requests

  // The server's error when there is one, else the result.
  uint32_t status() const { return ServerError ? ServerError : Result; }
};
