/*
 * Streams the movie and index data of a server's tape, each over its own data connection. Movie
 * reads take from a queue that a step on the data thread fills ahead; index reads go straight into
 * the caller's buffer; writes fill a queue that another step sends. A step reposts itself while
 * its stream is running, and events wake whoever waits for bytes or for the stop. OperationLock
 * keeps steps, seeks, index reads and the closing flush of a stream apart, and is taken before
 * StateLock. Closing a tape deletes its remote object.
 */
#include "vaultdb/network/remote_data.h"

#include "vaultdb/kavo_records.h"
#include "common/netline/command_line.h"
#include "vaultdb/network/net_codes.h"
#include "common/netline/net_settings.h"

#include <algorithm>
#include <vector>

// Silence limits, in milliseconds.
static constexpr DWORD DataLimit = 64000;
static constexpr DWORD OpenLimit = 5000;
static constexpr DWORD WriteCloseLimit = 10000;
static constexpr DWORD StopLimit = 30000;
static constexpr DWORD FollowSlice = 1000; // a waiting follower looks at its recording
// 640 slices of 100 ms are 64000 ms, the same silence as DataLimit.
static constexpr int DrainSlices = 640; // of 100 ms

namespace {
// Lets one set of functions serve both streams. The two tables below fill it by position, so a new
// field must go into both at the same place.
struct StreamCodes {
  DWORD Channel, Create, Delete, Connect, Close, Receive, Send, Read, Seek;
  DWORD ConnectionFailed, ConnectionLate, BytesMissing, QueueFull;
};
} // namespace

static const StreamCodes MovieCodes = {2, NET_RQ_MOVIE_CREATE, NET_RQ_MOVIE_DELETE, NET_RQ_MOVIE_CONNECT,
                                       NET_RQ_MOVIE_CLOSE, NET_RQ_MOVIE_RECEIVE, NET_RQ_MOVIE_SEND,
                                       NET_RQ_READ_SSG, NET_RQ_SEEK_SSG, NET_E_MOVIE_CONNECTION,
                                       NET_E_MOVIE_CONNECTION_LATE, NET_E_MOVIE_BYTES_MISSING,
                                       NET_E_MOVIE_QUEUE_FULL};
static const StreamCodes IndexCodes = {3, NET_RQ_INDEX_CREATE, NET_RQ_INDEX_DELETE, NET_RQ_INDEX_CONNECT,
                                       NET_RQ_INDEX_CLOSE, NET_RQ_INDEX_RECEIVE, NET_RQ_INDEX_SEND,
                                       NET_RQ_READ_SSX, NET_RQ_SEEK_SSX, NET_E_INDEX_CONNECTION,
                                       NET_E_INDEX_CONNECTION_LATE, NET_E_INDEX_BYTES_MISSING,
                                       NET_E_INDEX_QUEUE_FULL};

static NetStream &streamOf(NetRemoteTape &T, const StreamCodes &K) { return K.Channel == 2 ? T.Movie : T.Index; }
// The status recorded in the request wins; the result of posting counts only when the request
// holds none.
static DWORD statusOf(const NetRequest &R, DWORD Posted) { return R.status() ? R.status() : Posted; }

// ---- Stream states ------------------------------------------------------------------------

static uint32_t stateOf(NetStream &S) {
  // The result is a snapshot: the state may change as soon as the lock is released.
  CKavoCriticalSectionLock Lock(&S.StateLock);
  return S.State;
}

// The one way a stream changes state (a seek, a flush and an opening set a
// stream back directly). Entering the running state queues the step.
static void setState(NetRemoteTape &T, const StreamCodes &K, uint32_t New, DWORD StepCode) {
  NetStream &S = streamOf(T, K);
  CKavoCriticalSectionLock Lock(&S.StateLock);
  const uint32_t Old = S.State;
  switch (Old) {
  case NetStreamIdle:
  case NetStreamEndReached:
    // No step is at work for an idle or ended stream, so a wish to stop is fulfilled at once and
    // the wait in NetCloseRemoteTape returns immediately.
    S.State = New == NetStreamStopping ? uint32_t(NetStreamStopped) : New;
    break;
  case NetStreamRunning:
    // A step may still be using the connection, so a running stream only gets as far as stopping.
    // A step that finds it stopping confirms with stopped.
    S.State = New == NetStreamStopped ? uint32_t(NetStreamStopping) : New;
    break;
  case NetStreamStopping:
    if (New == NetStreamStopping || New == NetStreamStopped || New == NetStreamError)
      S.State = New;
    break;
  default: // stopped and error stay
    break;
  }
  // Only the change into running posts a message. Asking a running stream to run posts nothing,
  // since its step reposts itself.
  if (Old != NetStreamRunning && S.State == NetStreamRunning)
    PostThreadMessage(T.Session->DataThreadId(K.Channel), WM_NET_REQUEST, StepCode, reinterpret_cast<LPARAM>(&T));
  // Once the stream no longer runs, the awaited bytes may never come; waiters are woken to look at
  // the state again.
  if (S.State != NetStreamRunning) {
    S.WantedBytes = 0;
    S.Wanted.Set();
  }
  // Ended is signalled as soon as stopping begins, Stopped only when it is complete.
  if (S.State == NetStreamStopping || S.State == NetStreamStopped || S.State == NetStreamError)
    S.Ended.Set();
  if (S.State == NetStreamStopped || S.State == NetStreamError)
    S.Stopped.Set();
}

// After a seek or a flush: a running, ended or failed stream starts afresh.
static void setBack(NetStream &S) {
  CKavoCriticalSectionLock Lock(&S.StateLock);
  // A stopping or stopped stream keeps its state, so a seek does not revive it.
  if (S.State == NetStreamRunning || S.State == NetStreamEndReached || S.State == NetStreamError)
    S.State = NetStreamIdle;
  S.Error = 0;
  S.Ended.Reset();
  S.Stopped.Reset();
}

// A waiting reader or writer whose condition is met now.
static void wakeWanted(NetStream &S, bool Reader) {
  CKavoCriticalSectionLock Lock(&S.StateLock);
  if (!S.WantedBytes || !S.Connection)
    return;
  uint64_t Buffered = S.Connection->Buffered();
  // WantedBytes is a minimum for a reader and a maximum for a writer. A reader that wants 1000
  // bytes wakes at 1000 or more buffered; a writer wakes once the queue has shrunk to its limit or
  // below.
  if (Reader ? Buffered >= S.WantedBytes : Buffered <= S.WantedBytes) {
    S.WantedBytes = 0;
    S.Wanted.Set();
  }
}

// ---- Asking for data and receiving it ----------------------------------------------------

static uint32_t readBlockSize(NetRemoteTape &T) {
  CNetCommandConnection *C = T.Session->Command();
  return C ? C->m_State.ReadBlockSize : NetReadBlockLarge;
}

// Asks the server with ReadSSG/ReadSSX until the transfer's size is
// announced or the server has no more. A server that refuses the large read
// size is asked again in small pieces.
static DWORD askForData(NetRemoteTape &T, const StreamCodes &K, NetTransfer &X) {
  while (X.Announced < X.SizeToReceive) {
    // The block size is read anew in each round because it can shrink between two requests.
    uint64_t Ask = std::min<uint64_t>(X.SizeToReceive - X.Announced, readBlockSize(T));
    NetRequest Q;
    Q.RemoteTape = &T;
    Q.Data.OpenHandle = T.OpenHandle;
    DWORD R = statusOf(Q, PostNetRequest(T.Session, 1, K.Read, &Q, DataLimit,
                                         netline::readData(K.Channel == 3, T.OpenHandle, uint32_t(Ask))));
    // Counted before the result is examined, so that drain also waits for bytes announced by a
    // request that failed.
    X.Announced += Q.Data.Announced;
    if (R == NET_E_PARAMETER) {
      // Asking again makes sense only if the block size has dropped meanwhile. If 64000 was
      // refused and the size is now 16000, the next round asks for 16000; if it is still 64000,
      // the refusal is final.
      if (Ask <= readBlockSize(T))
        return R;
      continue;
    }
    if (R)
      return R;
    if (Q.Data.Announced < Ask)
      break; // the server had no more
  }
  return 0;
}

// Waits until every announced byte arrived; silence of 640 slices fails.
static DWORD drain(NetStream &S, const StreamCodes &K, NetTransfer &X) {
  CNetDataConnection *C = S.Connection;
  int Silent = 0;
  for (;;) {
    {
      // The lock is needed because Received grows while this thread waits.
      CKavoCriticalSectionLock Lock(&C->RequestLock());
      if (X.Received >= X.Announced)
        return 0;
    }
    // The wait is only the length of a slice; a signalled abort event cuts it short.
    WaitForSingleObject(C->AbortEvent(), netTime(100));
    // Activity restarts the count, so the limit applies to silence and not to the length of the
    // whole transfer.
    if (C->TakeActivity())
      Silent = 0;
    else if (++Silent >= DrainSlices)
      return K.BytesMissing;
  }
}

// One receive of up to Size bytes into Buffer: attach, ask, drain, detach.
static DWORD receive(NetRemoteTape &T, const StreamCodes &K, uint8_t *Buffer, uint64_t Size, NetTransfer &X) {
  // The caller must hold OperationLock: the stream has a single Transfer pointer, and X lives on
  // the caller's stack.
  NetStream &S = streamOf(T, K);
  CNetDataConnection *C = S.Connection;
  if (!C)
    return NET_E_NOT_OPEN;
  X = NetTransfer{};
  X.Buffer = Buffer;
  X.SizeToReceive = Size;
  S.Transfer = &X;
  NetRequest Receive;
  Receive.Code = K.Receive;
  Receive.Channel = K.Channel;
  Receive.RemoteTape = &T;
  // Attached before anything is asked for, so that the first bytes already find their buffer.
  if (DWORD R = C->AttachRequest(&Receive)) {
    S.Transfer = nullptr;
    return R;
  }
  DWORD Asked = askForData(T, K, X);
  // Runs even when asking failed. Bytes already announced are still on their way and would
  // otherwise end up in the next transfer.
  DWORD Drained = drain(S, K, X);
  C->DetachRequest();
  S.Transfer = nullptr;
  return Asked ? Asked : Drained;
}

// ---- The steps of the data threads -------------------------------------------------------

static DWORD readAheadStep(NetRemoteTape &T, const StreamCodes &K) {
  // One round of reading ahead: fetch a block, queue it, wake the reader and post the next round.
  // Every return before the final post ends the chain, until setState brings the stream back to
  // running.
  NetStream &S = streamOf(T, K);
  CKavoCriticalSectionLock Operation(&S.OperationLock);
  uint32_t State = stateOf(S);
  if (State != NetStreamRunning) {
    // This is where a stop requested during an earlier round is confirmed, which releases the wait
    // on Stopped.
    if (State == NetStreamStopping)
      setState(T, K, NetStreamStopped, K.Receive);
    return 0;
  }
  CNetDataConnection *C = S.Connection;
  if (!C)
    return NET_E_NOT_OPEN;
  // Enough is buffered. The stream goes idle, and the next NetReadMovieData that finds the queue
  // below the limit starts it again.
  if (C->Buffered() >= NetStreamLimit) {
    setState(T, K, NetStreamIdle, K.Receive);
    return 0;
  }
  uint32_t Block = readBlockSize(T);
  std::vector<uint8_t> Buffer(Block);
  NetTransfer X;
  if (DWORD R = receive(T, K, Buffer.data(), Block, X))
    return R;
  // Only a short block hints at the end. If exactly one block is left, this round counts as full,
  // and the next one receives 0 bytes and finds the end.
  const bool Full = X.Received == Block;
  if (X.Received) {
    Buffer.resize(X.Received);
    // Queued before the wake, since wakeWanted compares the buffered amount with the wanted one.
    C->AppendBlock(std::move(Buffer));
    wakeWanted(S, true);
  }
  if (!Full && S.StopAtEnd.Wait(0) == WAIT_OBJECT_0) {
    setState(T, K, NetStreamEndReached, K.Receive);
    return 0;
  }
  // A recording in progress is asked again; a short pause when nothing came
  // keeps the step from hammering the server.
  if (!X.Received)
    Sleep(netTime(100));
  // Posting instead of looping releases OperationLock between blocks, so a seek or a close gets
  // its turn, as do other messages of this thread.
  PostThreadMessage(T.Session->DataThreadId(K.Channel), WM_NET_REQUEST, K.Receive, reinterpret_cast<LPARAM>(&T));
  return 0;
}

// Sends one piece of the queue; its failure is the caller's.
static DWORD sendPiece(NetRemoteTape &T, const StreamCodes &K, std::vector<uint8_t> &Piece) {
  NetStream &S = streamOf(T, K);
  NetTransfer X;
  X.Buffer = Piece.data();
  X.ToSend = Piece.size();
  // The pointer is valid only during the request, as X and Piece belong to this call and its
  // caller.
  S.Transfer = &X;
  NetRequest Send;
  Send.RemoteTape = &T;
  DWORD R = statusOf(Send, PostNetRequest(T.Session, K.Channel, K.Send, &Send, DataLimit, {}));
  S.Transfer = nullptr;
  // Added even after a failure, because part of the piece may have gone out; the closing command
  // reports this total.
  S.BytesSent += X.Sent;
  return R;
}

static std::vector<uint8_t> takePiece(CNetDataConnection &C) {
  std::vector<uint8_t> Piece(std::min<uint64_t>(C.Buffered(), NetSendPiece));
  // Take may deliver less than was buffered a moment ago; the piece shrinks to what it really got.
  Piece.resize(C.Take(Piece.data(), Piece.size()));
  return Piece;
}

static DWORD writeStep(NetRemoteTape &T, const StreamCodes &K) {
  NetStream &S = streamOf(T, K);
  CKavoCriticalSectionLock Operation(&S.OperationLock);
  // WriteWatch stays attached to the command connection while the tape is written. A status on it
  // means trouble there, and it becomes the error of this stream.
  if (T.WriteWatch && T.WriteWatch->status())
    return T.WriteWatch->status();
  uint32_t State = stateOf(S);
  if (State != NetStreamRunning) {
    if (State == NetStreamStopping)
      setState(T, K, NetStreamStopped, K.Send);
    return 0;
  }
  CNetDataConnection *C = S.Connection;
  if (!C)
    return NET_E_NOT_OPEN;
  std::vector<uint8_t> Piece = takePiece(*C);
  // The queue is empty: the stream goes idle and the next write starts it again.
  if (Piece.empty()) {
    setState(T, K, NetStreamIdle, K.Send);
    return 0;
  }
  if (DWORD R = sendPiece(T, K, Piece))
    return R;
  // The piece has left the queue, so a writer held back by the limit may go on. After a failed
  // send the change to the error state wakes it instead.
  wakeWanted(S, false);
  PostThreadMessage(T.Session->DataThreadId(K.Channel), WM_NET_REQUEST, K.Send, reinterpret_cast<LPARAM>(&T));
  return 0;
}

void netRunStreamStep(DWORD Code, NetRemoteTape *Tape) {
  if (!Tape)
    return;
  // Relies on the index step codes being numbered from NET_RQ_INDEX_CREATE upwards and the movie
  // step codes below it.
  const StreamCodes &K = Code >= NET_RQ_INDEX_CREATE ? IndexCodes : MovieCodes;
  DWORD R = Code == K.Receive ? readAheadStep(*Tape, K) : Code == K.Send ? writeStep(*Tape, K) : 0;
  if (!R)
    return;
  NetStream &S = streamOf(*Tape, K);
  if (R == NET_E_STREAM_ENDED) {
    setState(*Tape, K, NetStreamStopped, Code);
    return;
  }
  {
    // Stored before the state changes, so that whoever sees the error state also finds its code.
    CKavoCriticalSectionLock Lock(&S.StateLock);
    S.Error = R;
  }
  setState(*Tape, K, NetStreamError, Code);
}

// Sends the whole queue (closing, or a seek while writing).
static DWORD flush(NetRemoteTape &T, const StreamCodes &K) {
  // The caller holds OperationLock, which keeps writeStep from taking pieces in between and
  // sending them out of order.
  NetStream &S = streamOf(T, K);
  CNetDataConnection *C = S.Connection;
  while (C && C->Buffered()) {
    std::vector<uint8_t> Piece = takePiece(*C);
    if (DWORD R = sendPiece(T, K, Piece))
      return R;
  }
  CKavoCriticalSectionLock Lock(&S.StateLock);
  // A step message still in the thread's queue then finds the stream idle and does nothing.
  if (S.State == NetStreamRunning || S.State == NetStreamError)
    S.State = NetStreamIdle;
  S.Error = 0;
  return 0;
}

// ---- Opening and closing -----------------------------------------------------------------

static bool createStreamObjects(NetStream &S) {
  // Created, Ended and Stopped start unsignalled. Wanted starts signalled because nobody waits
  // yet, and StopAtEnd because a tape ends at its end unless NetFollowRecording says otherwise.
  return S.Created.Create(nullptr, TRUE, FALSE, nullptr) && S.Ended.Create(nullptr, TRUE, FALSE, nullptr) &&
         S.Stopped.Create(nullptr, TRUE, FALSE, nullptr) && S.Wanted.Create(nullptr, TRUE, TRUE, nullptr) &&
         S.StopAtEnd.Create(nullptr, TRUE, TRUE, nullptr);
}

// Makes (or deletes) the channel's data connection on the control thread.
static DWORD makeConnection(NetRemoteTape &T, const StreamCodes &K, DWORD Code) {
  NetStream &S = streamOf(T, K);
  // Reset before posting, or the signal of an earlier request would end the wait at once.
  S.Created.Reset();
  PostThreadMessage(T.Session->ControlThreadId(), WM_NET_REQUEST, Code, reinterpret_cast<LPARAM>(&T));
  if (S.Created.Wait(netTime(OpenLimit)) != WAIT_OBJECT_0)
    return K.ConnectionLate;
  // The event only tells that the control thread is done; whether a connection was made shows in
  // S.Connection.
  if (Code == K.Create && !S.Connection)
    return K.ConnectionFailed;
  return 0;
}

static DWORD openChannel(NetRemoteTape &T, const StreamCodes &K) {
  if (DWORD R = makeConnection(T, K, K.Create))
    return R;
  NetRequest Connect;
  Connect.RemoteTape = &T;
  return statusOf(Connect, PostNetRequest(T.Session, K.Channel, K.Connect, &Connect, OpenLimit, {}));
}

// Opens the tape on the server first, then both data connections to the ports it answered with.
// Mode 0 reads and 1 writes. Once the server has given a handle, every failure goes through
// NetCloseRemoteTape, so that the handle is returned and whatever was built so far is taken down.
DWORD NetOpenRemoteTape(CNetSession *Session, int32_t TapeID, DWORD Mode, TapeInfo *Tape) {
  if (!Session)
    return NET_E_NO_SESSION;
  if (!Tape)
    return NET_E_MISSING_ARGUMENT;
  if (Mode > 1)
    return NET_E_BAD_OPEN_MODE;
  auto *T = new (std::nothrow) NetRemoteTape;
  if (!T)
    return 10001;
  T->Session = Session;
  T->Mode = Mode;
  Tape->RemoteTape = T;
  NetRequest Open;
  DWORD R = statusOf(Open, PostNetRequest(Session, 1, Mode ? NET_RQ_WRITE_OPEN : NET_RQ_READ_OPEN, &Open,
                                          OpenLimit, Mode ? netline::writeOpenTape(TapeID)
                                                          : netline::readOpenTape(TapeID)));
  if (R) {
    // The server has opened nothing yet, so deleting the object is enough.
    delete T;
    Tape->RemoteTape = nullptr;
    return R;
  }
  T->OpenHandle = Open.Data.OpenHandle;
  T->Movie.Port = Open.Data.MoviePort;
  T->Index.Port = Open.Data.IndexPort;
  T->Host = Session->Command()->m_Host;
  if (!createStreamObjects(T->Movie) || !createStreamObjects(T->Index)) {
    NetCloseRemoteTape(Session, Mode, Tape);
    return NET_E_DONE_EVENT;
  }
  if (Mode == 1) {
    // Attached only after the open command has ended, because both use the command connection.
    // From here on it occupies that connection until a seek or the close detaches it.
    T->WriteWatch = new NetRequest;
    T->WriteWatch->Channel = 1;
    T->WriteWatch->RemoteTape = T;
    if (Session->Command()->AttachRequest(T->WriteWatch)) {
      delete T->WriteWatch;
      T->WriteWatch = nullptr;
      NetCloseRemoteTape(Session, Mode, Tape);
      return NET_E_BUSY;
    }
  }
  for (const StreamCodes *K : {&MovieCodes, &IndexCodes})
    if (DWORD Failed = openChannel(*T, *K)) {
      NetCloseRemoteTape(Session, Mode, Tape);
      return Failed;
    }
  // Both connections exist here, so their queues can be emptied and the streams begin idle; the
  // first read or write sets a stream running.
  for (NetStream *S : {&T->Movie, &T->Index}) {
    S->StopAtEnd.Set();
    S->Ended.Reset();
    S->Stopped.Reset();
    S->Connection->FreeBlocks();
    S->State = NetStreamIdle;
  }
  return 0;
}

// Takes the tape down in a fixed order: send what is queued, stop the steps, close the data
// connections, then tell the server. The steps use the connections, so these may go only after the
// stop. Also serves a partly opened tape, hence the checks for missing events and connections.
DWORD NetCloseRemoteTape(CNetSession *Session, DWORD Mode, TapeInfo *Tape) {
  if (!Tape)
    return NET_E_MISSING_ARGUMENT;
  NetRemoteTape *T = Tape->RemoteTape;
  if (!T)
    return NET_E_MISSING_ARGUMENT;
  if (!Session)
    Session = T->Session;
  // Ends the following of a recording, so that a short block now counts as the end.
  T->Movie.StopAtEnd.Set();
  T->Index.StopAtEnd.Set();
  if (Mode == 1) {
    CKavoCriticalSectionLock MovieOperation(&T->Movie.OperationLock);
    CKavoCriticalSectionLock IndexOperation(&T->Index.OperationLock);
    flush(*T, MovieCodes);
    flush(*T, IndexCodes);
  }
  for (const StreamCodes *K : {&MovieCodes, &IndexCodes}) {
    NetStream &S = streamOf(*T, *K);
    // Without this event the stream never got its objects, and there is nothing to wait for.
    if (!S.Stopped.GetHandle())
      continue;
    setState(*T, *K, NetStreamStopping, Mode ? K->Send : K->Receive);
    // An idle stream is already stopped here; a running one is waited for until its step confirms,
    // at most StopLimit.
    S.Stopped.Wait(netTime(StopLimit));
    if (Mode == 0 && S.Connection)
      S.Connection->FreeBlocks();
  }
  for (const StreamCodes *K : {&MovieCodes, &IndexCodes}) {
    NetStream &S = streamOf(*T, *K);
    if (!S.Connection)
      continue;
    NetRequest Close;
    Close.RemoteTape = T;
    PostNetRequest(Session, K->Channel, K->Close, &Close, OpenLimit, {});
    makeConnection(*T, *K, K->Delete);
  }
  DWORD Result = 0;
  if (Mode == 1) {
    CNetCommandConnection *C = Session->Command();
    // The watch must leave the command connection before the close command can use it.
    if (T->WriteWatch && C && C->CurrentRequest() == T->WriteWatch)
      C->DetachRequest();
    delete T->WriteWatch;
    T->WriteWatch = nullptr;
    NetRequest Close;
    // The command carries the bytes sent on both streams together: 5000 of movie and 200 of index
    // give 5200.
    Result = statusOf(Close, PostNetRequest(Session, 1, NET_RQ_WRITE_CLOSE, &Close, WriteCloseLimit,
                                            netline::writeCloseTape(T->OpenHandle,
                                                                    int64_t(T->Movie.BytesSent + T->Index.BytesSent))));
  } else {
    NetRequest Close;
    Result = statusOf(Close, PostNetRequest(Session, 1, NET_RQ_CLOSE_TAPE, &Close, OpenLimit,
                                            netline::closeTape(T->OpenHandle)));
  }
  // Deleted whatever the server answered, so after a failed close the tape cannot be closed again.
  delete T;
  Tape->RemoteTape = nullptr;
  return Result;
}

// ---- Reading, writing, seeking -------------------------------------------------------------

static NetRemoteTape *remoteOf(CNetSession *Session, TapeInfo *Tape, const void *Buffer, DWORD &Failure) {
  Failure = !Session ? NET_E_NO_SESSION : (!Tape || !Tape->RemoteTape || !Buffer) ? NET_E_MISSING_ARGUMENT : 0;
  return Failure ? nullptr : Tape->RemoteTape;
}

// Waits until the reader's bytes are buffered or the stream stops running;
// false after the data limit. A reader that follows a recording would
// otherwise wait out the limit at the end of a recording that has ended
// meanwhile (the server only ever answers that it has no more yet), so it
// lets the tape's owner look at the recording every slice; once the owner
// lets the stream stop at its end, the read-ahead ends and wakes it.
static bool waitForWantedBytes(NetRemoteTape &T, NetStream &S, TapeInfo *Tape) {
  const DWORD Limit = netTime(DataLimit);
  if (!T.WhileWaiting)
    return S.Wanted.Wait(Limit) != WAIT_TIMEOUT;
  const DWORD Slice = netTime(FollowSlice);
  for (DWORD Waited = 0; Waited < Limit; Waited += Slice) {
    // The last slice is cut to the time left, so the slices together do not exceed the limit.
    if (S.Wanted.Wait(std::min(Slice, Limit - Waited)) != WAIT_TIMEOUT)
      return true;
    // Once the stream may stop at its end, the owner has nothing more to decide and is not called
    // again.
    if (S.StopAtEnd.Wait(0) != WAIT_OBJECT_0)
      T.WhileWaiting(Tape);
  }
  return false;
}

// Takes movie bytes from the read-ahead queue, starting the read-ahead if it is idle and waiting
// until Size bytes are there or the stream stops running.
DWORD NetReadMovieData(CNetSession *Session, void *Buffer, uint64_t Size, uint64_t *Read, TapeInfo *Tape) {
  if (Read)
    *Read = 0;
  DWORD Failure = 0;
  NetRemoteTape *T = remoteOf(Session, Tape, Buffer, Failure);
  if (!T)
    return Failure;
  // A size of zero, or one that is negative as a signed number, reads nothing and counts as
  // success.
  if (int64_t(Size) <= 0)
    return 0;
  NetStream &S = T->Movie;
  CNetDataConnection *C = S.Connection;
  {
    CKavoCriticalSectionLock Lock(&S.StateLock);
    // The error stays until a seek clears it; until then each read returns it at once.
    if (S.State == NetStreamError)
      return S.Error;
  }
  if (stateOf(S) == NetStreamIdle && C->Buffered() < NetStreamLimit)
    setState(*T, MovieCodes, NetStreamRunning, NET_RQ_MOVIE_RECEIVE);
  for (;;) {
    {
      CKavoCriticalSectionLock Lock(&S.StateLock);
      // Checking and resetting Wanted under one lock loses no wake: a block queued before the
      // check is counted here, and for a later one wakeWanted finds WantedBytes set.
      if (C->Buffered() >= Size || S.State != NetStreamRunning)
        break;
      S.WantedBytes = Size;
      S.Wanted.Reset();
    }
    if (!waitForWantedBytes(*T, S, Tape)) {
      // The stream is left stopping, so later reads do not start it again and get only what is
      // still buffered.
      setState(*T, MovieCodes, NetStreamStopping, NET_RQ_MOVIE_RECEIVE);
      return NET_E_NO_DATA;
    }
  }
  {
    CKavoCriticalSectionLock Lock(&S.StateLock);
    S.WantedBytes = 0;
    S.Wanted.Set();
  }
  uint64_t Got = C->Take(Buffer, Size);
  if (Read)
    *Read = Got;
  // With 300 of 1000 bytes available, Read is 300 and the result is NET_W_END_OF_DATA at the end
  // of the data, otherwise 0. NET_E_NO_DATA is returned only when nothing came and the end was not
  // reached.
  if (Got == Size)
    return 0;
  if (stateOf(S) == NetStreamEndReached)
    return NET_W_END_OF_DATA;
  return Got == 0 ? NET_E_NO_DATA : 0;
}

DWORD NetReadIndexData(CNetSession *Session, void *Buffer, uint64_t Size, uint64_t *Read, TapeInfo *Tape) {
  if (Read)
    *Read = 0;
  DWORD Failure = 0;
  NetRemoteTape *T = remoteOf(Session, Tape, Buffer, Failure);
  if (!T)
    return Failure;
  if (int64_t(Size) <= 0)
    return 0;
  // Index data has no read-ahead here: the caller's own thread asks and waits, and the lock keeps
  // a seek from moving the position meanwhile.
  CKavoCriticalSectionLock Operation(&T->Index.OperationLock);
  NetTransfer X;
  DWORD R = receive(*T, IndexCodes, static_cast<uint8_t *>(Buffer), Size, X);
  if (Read)
    *Read = X.Received;
  if (R)
    return R;
  // If 500 bytes were wanted and the server announced and delivered 200, the end is reported and
  // Read tells 200.
  return X.Received < Size && X.Announced < Size ? NET_W_END_OF_DATA : 0;
}

// Moves the server's position and drops what was read ahead. For a seek from the current position,
// with the server at 10000 and 4000 bytes buffered, the caller stands at 6000; an offset of 500 is
// sent as -3500 and leads to 6500.
static DWORD seek(CNetSession *Session, const StreamCodes &K, int64_t Offset, DWORD Origin, TapeInfo *Tape) {
  DWORD Failure = 0;
  // A seek has no buffer; Tape is passed in its place to satisfy that check.
  NetRemoteTape *T = remoteOf(Session, Tape, Tape, Failure);
  if (!T)
    return Failure;
  NetStream &S = streamOf(*T, K);
  CKavoCriticalSectionLock Operation(&S.OperationLock);
  const bool Writing = T->Mode == 1;
  // Queued bytes belong to the old position and must go out before it moves.
  if (Writing)
    if (DWORD R = flush(*T, K))
      return R;
  // While writing, the watch holds the command connection; it steps aside
  // for the seek and comes back after it.
  CNetCommandConnection *C = Session->Command();
  const bool Watched = Writing && T->WriteWatch && C && C->CurrentRequest() == T->WriteWatch;
  if (Watched)
    C->DetachRequest();
  // The server's position is past the bytes read ahead and not yet taken;
  // a seek from the current position counts from the caller's.
  if (!Writing && Origin == 1 && S.Connection)
    Offset -= int64_t(S.Connection->Buffered());
  NetRequest Q;
  Q.Data.OpenHandle = T->OpenHandle;
  DWORD R = statusOf(Q, PostNetRequest(Session, 1, K.Seek, &Q, OpenLimit,
                                       netline::seekData(K.Channel == 3, T->OpenHandle, int32_t(Origin), Offset)));
  // Comes back whether or not the seek succeeded, since writing goes on either way.
  if (Watched)
    C->AttachRequest(T->WriteWatch);
  // After a failed seek the buffered bytes are kept and reading continues where it was.
  if (!R && !Writing) {
    if (S.Connection)
      S.Connection->FreeBlocks();
    setBack(S);
  }
  return R;
}

DWORD NetSeekMovieData(CNetSession *Session, int64_t Offset, DWORD Origin, TapeInfo *Tape) {
  return seek(Session, MovieCodes, Offset, Origin, Tape);
}
DWORD NetSeekIndexData(CNetSession *Session, int64_t Offset, DWORD Origin, TapeInfo *Tape) {
  return seek(Session, IndexCodes, Offset, Origin, Tape);
}

// Copies the caller's bytes into the queue and makes sure the step is sending. Success means
// queued, not sent: a failure in sending shows up in a later write.
static DWORD write(CNetSession *Session, const StreamCodes &K, const void *Buffer, uint64_t Size, uint64_t *Taken,
                   TapeInfo *Tape) {
  if (Taken)
    *Taken = 0;
  DWORD Failure = 0;
  NetRemoteTape *T = remoteOf(Session, Tape, Buffer, Failure);
  if (!T)
    return Failure;
  if (int64_t(Size) <= 0)
    return 0;
  NetStream &S = streamOf(*T, K);
  CNetDataConnection *C = S.Connection;
  {
    CKavoCriticalSectionLock Lock(&S.StateLock);
    if (S.State == NetStreamError)
      return S.Error;
    // Set before the queue is measured, so that a step shrinking it between the check and the wait
    // still signals Wanted.
    S.WantedBytes = NetStreamLimit;
    S.Wanted.Reset();
  }
  // Only a running stream is waited for, as nothing else would empty the queue. The limit is
  // checked before the bytes are added, so a single large write may exceed it.
  if (C->Buffered() > NetStreamLimit && stateOf(S) == NetStreamRunning &&
      S.Wanted.Wait(netTime(DataLimit)) == WAIT_TIMEOUT) {
    // The stream fails for good, as when a send runs out of time: a later
    // write must not be taken into a queue that nothing sends any more.
    {
      CKavoCriticalSectionLock Lock(&S.StateLock);
      S.Error = K.QueueFull;
    }
    setState(*T, K, NetStreamError, K.Send);
    return K.QueueFull;
  }
  {
    CKavoCriticalSectionLock Lock(&S.StateLock);
    S.WantedBytes = 0;
    S.Wanted.Set();
  }
  const uint8_t *From = static_cast<const uint8_t *>(Buffer);
  for (uint64_t Done = 0; Done < Size;) {
    uint64_t Piece = std::min<uint64_t>(Size - Done, NetSendPiece);
    // Each piece is a copy, so the caller may reuse its buffer on return.
    C->AppendBlock(std::vector<uint8_t>(From + Done, From + Done + Piece));
    Done += Piece;
  }
  // Started only after the bytes are queued; a step that found the queue empty would go idle
  // again.
  if (stateOf(S) == NetStreamIdle)
    setState(*T, K, NetStreamRunning, K.Send);
  if (Taken)
    *Taken = Size;
  return 0;
}

DWORD NetWriteMovieData(CNetSession *Session, const void *Buffer, uint64_t Size, uint64_t *Taken, TapeInfo *Tape) {
  return write(Session, MovieCodes, Buffer, Size, Taken, Tape);
}
DWORD NetWriteIndexData(CNetSession *Session, const void *Buffer, uint64_t Size, uint64_t *Taken, TapeInfo *Tape) {
  return write(Session, IndexCodes, Buffer, Size, Taken, Tape);
}

// Keeps a short block from counting as the end while a recording still grows. WhileWaiting is
// called on the waiting reader's thread between slices; without one the reader waits in a single
// stretch.
DWORD NetFollowRecording(TapeInfo *Tape, void (*WhileWaiting)(TapeInfo *Tape)) {
  if (!Tape)
    return NET_E_MISSING_ARGUMENT;
  if (NetRemoteTape *T = Tape->RemoteTape) {
    T->WhileWaiting = WhileWaiting;
    T->Movie.StopAtEnd.Reset();
    T->Index.StopAtEnd.Reset();
  }
  return 0;
}

// The streams end at the next short block, and bytes already buffered can still be read. A tape
// without a remote object is left alone and gives 0.
DWORD NetStopAtEnd(TapeInfo *Tape) {
  if (!Tape)
    return NET_E_MISSING_ARGUMENT;
  if (NetRemoteTape *T = Tape->RemoteTape) {
    T->Movie.StopAtEnd.Set();
    T->Index.StopAtEnd.Set();
  }
  return 0;
}
