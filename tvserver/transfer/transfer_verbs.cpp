// Opening and closing tapes through the protocol, uploads and their end,
// and the data sizes of a tape.
#include "tvserver/app/server_app.h"
#include "tvserver/res/resource_ids.h"
#include "tvserver/transfer/data_ports.h"
#include "tvserver/transfer/transfer_state.h"
#include "tvserver/transfer/transfer_util.h"
#include "tvserver/transfer/upload_length.h"
#include "tvserver/verbs.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>
#include <memory>
#include <string>

namespace tvserver {

// How long "WriteCloseTape" waits for the uploads to reach the size the
// client announced.
static constexpr ULONGLONG UploadWaitMs = 10000;

static void listenerFailed(Connection &C, int Error) {
  char Line[64];
  std::snprintf(Line, sizeof Line, "Error (%d)", Error);
  C.log(Line);
  C.sendLine(Line);
}

// Opens the tape of Args for reading (Mode 0) or writing (Mode 1), with its
// two data ports, and answers "<Prefix>handle movie-port index-port".
static void openTape(Connection &C, const char *Args, DWORD Mode, const char *Prefix) {
  int64_t TapeID = 0;
  if (scanNumbers(Args, &TapeID, 1) < 1) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  HWND Window = C.databaseClient();
  TapeInfo *Tape = nullptr;
  DWORD Result = KavoOpenTapeWithNotice(Window, &Tape, DWORD(TapeID), Mode);
  if (Result != 0) {
    // A notice that could not be posted still hands the tape out: close it
    // again, the request failed.
    if (Tape)
      KavoCloseTape(Window, Tape);
    C.databaseError(Result);
    return;
  }

  auto Entry = std::make_unique<OpenTape>();
  Entry->Window = Window;
  Entry->Tape = Tape;
  Entry->TapeID = Tape->ID;
  bool Listening;
  int Error;
  UINT MoviePort, IndexPort;
  if (Mode == 0) {
    Entry->ReadMovie = std::make_unique<CSrvSendListener>(&C, DataKind::Movie);
    Entry->ReadIndex = std::make_unique<CSrvSendListener>(&C, DataKind::Index);
    Listening = Entry->ReadMovie->open() && Entry->ReadIndex->open();
    Error = Entry->ReadMovie->Error ? Entry->ReadMovie->Error : Entry->ReadIndex->Error;
    MoviePort = Entry->ReadMovie->Port;
    IndexPort = Entry->ReadIndex->Port;
  } else {
    Entry->WriteMovie = std::make_unique<CSrvRecvListener>(&C, DataKind::Movie, Window, Tape);
    Entry->WriteIndex = std::make_unique<CSrvRecvListener>(&C, DataKind::Index, Window, Tape);
    Listening = Entry->WriteMovie->open() && Entry->WriteIndex->open();
    Error = Entry->WriteMovie->Error ? Entry->WriteMovie->Error : Entry->WriteIndex->Error;
    MoviePort = Entry->WriteMovie->Port;
    IndexPort = Entry->WriteIndex->Port;
  }
  if (!Listening) {
    // Without its ports the tape is of no use to the client.
    Entry.reset();
    KavoCloseTapeWithNotice(Window, Tape);
    listenerFailed(C, Error);
    return;
  }
  std::string Name = tapeName(Tape);
  int Handle = C.transfer().add(std::move(Entry));
  sendFormat(C, "%s%d %u %u", Prefix, Handle, MoviePort, IndexPort);
  C.log(resourceWithName(ids::TapeOpenedForReading, Name));
}

void verbReadOpenTape(Connection &C, const char *Args) { openTape(C, Args, 0, "ReadOpen:"); }

void verbWriteOpenTape(Connection &C, const char *Args) { openTape(C, Args, 1, "WriteOpen:"); }

// Closes a finished upload with notice and gives it the length its movie
// bytes take at the stream's rate.
static void keepUpload(HWND Window, OpenTape &Entry) {
  uint64_t MovieBytes = Entry.WriteMovie->Receiver.Total;
  KavoCloseTapeWithNotice(Window, Entry.Tape);
  Entry.Tape = nullptr;
  KavoSetTapeLength(Window, Entry.TapeID, uploadLengthMs(Window, Entry.TapeID, MovieBytes));
}

void verbCloseTape(Connection &C, const char *Args) {
  int64_t Handle = 0;
  if (scanNumbers(Args, &Handle, 1) < 1 || !C.transfer().find(Handle)) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  std::unique_ptr<OpenTape> Entry = C.transfer().take(int(Handle));
  HWND Window = C.databaseClient();
  if (Entry->writing()) {
    // Bytes the client sent before its request still belong to the upload.
    Entry->WriteMovie->connected();
    Entry->WriteIndex->connected();
    Entry->WriteMovie->Receiver.drain();
    Entry->WriteIndex->Receiver.drain();
    keepUpload(Window, *Entry);
  } else {
    KavoCloseTapeWithNotice(Window, Entry->Tape);
  }
  Entry.reset();
  TransferState::release(int(Handle));
  C.sendLine("Tape closed");
}

// Closes and deletes an upload that is given up.
static void discardUpload(HWND Window, OpenTape &Entry) {
  KavoCloseTape(Window, Entry.Tape);
  Entry.Tape = nullptr;
  KavoDeleteTape(Window, Entry.TapeID, 1);
}

void verbWriteCloseTape(Connection &C, const char *Args) {
  int64_t Values[2] = {};
  if (scanNumbers(Args, Values, 2) < 2) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  int64_t Handle = Values[0], TransSize = Values[1];
  // Only an upload of this connection can be finished here; a tape opened
  // for reading stays as it is.
  OpenTape *Found = C.transfer().find(Handle);
  if (!Found || !Found->writing() || TransSize < 0) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  std::unique_ptr<OpenTape> Entry = C.transfer().take(int(Handle));
  HWND Window = C.databaseClient();

  if (TransSize == 0) {
    Entry->WriteMovie.reset();
    Entry->WriteIndex.reset();
    discardUpload(Window, *Entry);
    TransferState::release(int(Handle));
    C.sendLine("Closed and Delete");
    return;
  }

  // Wait for the uploads to reach the announced size. The receivers are
  // read here directly rather than through the thread's messages, so no
  // other request of this connection runs in the middle of this one; no
  // lock is held meanwhile, so other connections are not held up.
  CSrvRecvSocket &Movie = Entry->WriteMovie->Receiver;
  CSrvRecvSocket &Index = Entry->WriteIndex->Receiver;
  ULONGLONG Start = GetTickCount64();
  bool Matched = false;
  for (;;) {
    Entry->WriteMovie->connected(); // takes a data connection that is still waiting
    Entry->WriteIndex->connected();
    Movie.drain();
    Index.drain();
    uint64_t Total = Movie.Total + Index.Total;
    if (Total == uint64_t(TransSize)) {
      Matched = true;
      break;
    }
    // Totals only grow: past the size they can never match.
    if (Total > uint64_t(TransSize) || GetTickCount64() - Start > UploadWaitMs)
      break;
    Sleep(5);
  }
  if (Matched) {
    keepUpload(Window, *Entry);
    C.sendLine("Tape closed");
  } else {
    discardUpload(Window, *Entry);
    C.sendLine("unmatch size");
  }
  Entry.reset();
  TransferState::release(int(Handle));
}

// "GetMovieSize" and "GetIndexSize": a recording in progress counts what
// readers may read so far.
static void sendSize(Connection &C, const char *Args, bool Movie) {
  int64_t TapeID = 0;
  if (scanNumbers(Args, &TapeID, 1) < 1) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  HWND Window = C.databaseClient();
  TapeInfo *Info = nullptr;
  DWORD Result = KavoGetTapeInfo(Window, DWORD(TapeID), &Info);
  if (Result != 0) {
    KavoFreeTape(Window, Info);
    C.databaseError(Result);
    return;
  }
  bool Recording = Info->Status == 2;
  long long Size = Movie ? (Recording ? Info->assignedTotalMovieSize : Info->MovieSize)
                         : (Recording ? Info->assignedTotalIndexInfoSize : Info->IndexInfoSize);
  KavoFreeTape(Window, Info);
  sendFormat(C, Movie ? "MovieSize:%lld" : "IndexSize:%lld", Size);
}

void verbGetMovieSize(Connection &C, const char *Args) { sendSize(C, Args, true); }

void verbGetIndexSize(Connection &C, const char *Args) { sendSize(C, Args, false); }

} // namespace tvserver
