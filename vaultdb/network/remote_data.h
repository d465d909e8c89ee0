// The data channels of a tape opened on a server: for each opened tape the
// server listens on two ports, one for its movie data and one for its index
// data. Movie reads go through a read-ahead that the session's movie data
// thread fills; writes go through a write-behind queue that the data thread
// of the channel sends; index reads are direct.
#pragma once

#include "vaultdb/core/kavo_sync.h"
#include "vaultdb/network/net_session.h"

#include <cstdint>
#include <string>

struct TapeInfo;

// Between a data connection and its reader or writer.
struct NetTransfer {
  uint8_t *Buffer = nullptr;
  uint64_t SizeToReceive = 0;
  uint64_t Announced = 0;
  uint64_t Received = 0;
  uint64_t ToSend = 0;
  uint64_t Sent = 0;
};

enum NetStreamState : uint32_t {
  NetStreamIdle = 1,
  NetStreamRunning = 2,
  NetStreamEndReached = 3,
  NetStreamStopping = 4,
  NetStreamStopped = 5,
  NetStreamError = 255,
};

struct NetStream {
  uint32_t Port = 0;
  CKavoEvent Created;
  CNetDataConnection *Connection = nullptr;
  CKavoCriticalSection ChannelLock;
  NetTransfer *Transfer = nullptr;
  uint64_t BytesSent = 0;
  CKavoCriticalSection OperationLock;
  uint32_t State = NetStreamIdle;
  CKavoCriticalSection StateLock;
  uint32_t Error = 0;
  CKavoEvent Ended;
  CKavoEvent Stopped;
  CKavoEvent Wanted;
  uint64_t WantedBytes = 0;
  CKavoEvent StopAtEnd;
};

struct NetRemoteTape {
  std::string Host;
  uint32_t OpenHandle = 0;
  NetStream Movie;
  NetStream Index;
  NetRequest *WriteWatch = nullptr;
  // Set while reads follow a recording: called now and then while a reader
  // waits for more data, so that the tape's owner can look whether the
  // recording has ended and let the stream stop at its end (NetStopAtEnd).
  void (*WhileWaiting)(TapeInfo *Tape) = nullptr;
  // Not part of the server's state: the session the tape was opened on and
  // the open mode, which the data threads and seeks need.
  CNetSession *Session = nullptr;
  uint32_t Mode = 0;
};

// Mode 0 reading, 1 writing. The state goes to Tape->RemoteTape.
DWORD NetOpenRemoteTape(CNetSession *Session, int32_t TapeID, DWORD Mode, TapeInfo *Tape);
DWORD NetCloseRemoteTape(CNetSession *Session, DWORD Mode, TapeInfo *Tape);
DWORD NetReadMovieData(CNetSession *Session, void *Buffer, uint64_t Size, uint64_t *Read, TapeInfo *Tape);
DWORD NetReadIndexData(CNetSession *Session, void *Buffer, uint64_t Size, uint64_t *Read, TapeInfo *Tape);
DWORD NetSeekMovieData(CNetSession *Session, int64_t Offset, DWORD Origin, TapeInfo *Tape);
DWORD NetSeekIndexData(CNetSession *Session, int64_t Offset, DWORD Origin, TapeInfo *Tape);
DWORD NetWriteMovieData(CNetSession *Session, const void *Buffer, uint64_t Size, uint64_t *Taken, TapeInfo *Tape);
DWORD NetWriteIndexData(CNetSession *Session, const void *Buffer, uint64_t Size, uint64_t *Taken, TapeInfo *Tape);
// Reads past the end wait for more data (a tape still being recorded), or
// end there again. While a read waits, WhileWaiting (when given) is called
// about once a second on the reader's thread.
DWORD NetFollowRecording(TapeInfo *Tape, void (*WhileWaiting)(TapeInfo *Tape) = nullptr);
DWORD NetStopAtEnd(TapeInfo *Tape);

// Runs one streaming step on a data thread (codes 0x805, 0x806, 0x905, 0x906).
void netRunStreamStep(DWORD Code, NetRemoteTape *Tape);

// The read-ahead limit and the write-behind limit of a channel.
inline constexpr uint64_t NetStreamLimit = 0x400000;
inline constexpr uint32_t NetSendPiece = 0x80000;
