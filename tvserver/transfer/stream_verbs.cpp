// Reading an open tape's data on its data ports: blocks on request,
// continuous streaming, the head and tail of the movie, seeking, pausing.
#include "tvserver/transfer/data_ports.h"
#include "tvserver/transfer/transfer_state.h"
#include "tvserver/transfer/transfer_util.h"
#include "tvserver/verbs.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <vector>

namespace tvserver {

// The largest block a synchronous read serves (the usage line says 64 KB;
// clients ask for up to 512 KB).
static constexpr int64_t MaxReadBytes = 524288;

static CSrvSendListener *readPort(OpenTape *Tape, DataKind Kind) {
  if (!Tape)
    return nullptr;
  return (Kind == DataKind::Movie ? Tape->ReadMovie : Tape->ReadIndex).get();
}

static DWORD readTape(HWND Window, DataKind Kind, uint8_t *Buffer, int64_t Count, ULONGLONG &Read,
                      TapeInfo *Tape) {
  Read = 0;
  if (Count <= 0)
    return 0;
  return Kind == DataKind::Movie ? KavoReadMovieData(Window, Buffer, DWORD(Count), 0, &Read, Tape)
                                 : KavoReadIndexInfoData(Window, Buffer, DWORD(Count), 0, &Read, Tape);
}

// "ReadSSG" / "ReadSSX" handle count: a block of count bytes, or continuous
// streaming for a count of 0.
static void readVerb(Connection &C, const char *Args, DataKind Kind) {
  int64_t Values[2] = {};
  if (scanNumbers(Args, Values, 2) < 2) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  int64_t Handle = Values[0], Count = Values[1];
  OpenTape *Tape = C.transfer().find(Handle);
  CSrvSendListener *Port = readPort(Tape, Kind);
  if (Count == 0) {
    // Streaming answers with data, and with the end lines when it ends.
    if (Port && Port->connected())
      Port->Sender.startStreaming(C.databaseClient(), Tape->Tape);
    return;
  }
  if (Count < 0 || Count > MaxReadBytes) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  if (!Tape) {
    C.argumentError(ArgumentError::InvalidHandle);
    return;
  }
  if (!Port || !Port->connected()) {
    C.argumentError(ArgumentError::PortNotConnected);
    return;
  }
  std::vector<uint8_t> Buffer(static_cast<size_t>(Count));
  ULONGLONG Read = 0;
  DWORD Result = readTape(C.databaseClient(), Kind, Buffer.data(), Count, Read, Tape->Tape);
  // The end of the data comes with the bytes before it; any other failure
  // is a failed read, never the end of the tape.
  if (Result != 0 && Result != KAVO_E_END_OF_DATA) {
    C.databaseError(Result);
    return;
  }
  if (Read == 0) {
    C.sendLine(Kind == DataKind::Movie ? "NoMoreData:" : "NoMoreIndex:");
    return;
  }
  sendBlock(Port->Sender, Buffer.data(), size_t(Read));
  sendFormat(C, Kind == DataKind::Movie ? "MovieData:%d %d" : "IndexData:%d %d", int(Handle),
             int(uint32_t(Read)));
}

void verbReadSSG(Connection &C, const char *Args) { readVerb(C, Args, DataKind::Movie); }

void verbReadSSX(Connection &C, const char *Args) { readVerb(C, Args, DataKind::Index); }

static DWORD seekMovie(HWND Window, int64_t Offset, DWORD Origin, TapeInfo *Tape) {
  return KavoSeekTapeMovieData(Window, DWORD(uint64_t(Offset)), DWORD(uint64_t(Offset) >> 32), Origin, Tape);
}

// "ReadHeadTailSSG" handle size: the first and the last size bytes of the
// movie data in one block of twice the size.
void verbReadHeadTailSSG(Connection &C, const char *Args) {
  int64_t Values[2] = {};
  if (scanNumbers(Args, Values, 2) < 2) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  int64_t Handle = Values[0], Size = Values[1];
  OpenTape *Tape = C.transfer().find(Handle);
  if (!Tape) {
    C.argumentError(ArgumentError::InvalidHandle);
    return;
  }
  CSrvSendListener *Port = readPort(Tape, DataKind::Movie);
  if (!Port || !Port->connected()) {
    C.argumentError(ArgumentError::PortNotConnected);
    return;
  }
  if (Size < 0 || Size > MaxReadBytes) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  HWND Window = C.databaseClient();
  // Zero-filled: a half that the movie data does not fill goes out as zeros.
  std::vector<uint8_t> Buffer(size_t(Size) * 2);
  ULONGLONG Head = 0, Tail = 0;
  seekMovie(Window, 0, 0, Tape->Tape);
  readTape(Window, DataKind::Movie, Buffer.data(), Size, Head, Tape->Tape);
  // A movie shorter than the size gives its whole data as the tail too.
  seekMovie(Window, std::max<int64_t>(Tape->Tape->MovieSize - Size, 0), 0, Tape->Tape);
  readTape(Window, DataKind::Movie, Buffer.data() + Size, Size, Tail, Tape->Tape);
  seekMovie(Window, 0, 0, Tape->Tape);
  if (Tail == 0) {
    C.sendLine("NoMoreData:");
    return;
  }
  sendBlock(Port->Sender, Buffer.data(), Buffer.size());
  sendFormat(C, "HeadTailData:%d %d * 2", int(Handle), int(uint32_t(Tail)));
}

// "SeekSSG" / "SeekSSX" handle origin offset.
static void seekVerb(Connection &C, const char *Args, DataKind Kind) {
  int64_t Values[3] = {};
  if (scanNumbers(Args, Values, 3) < 3) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  int64_t Handle = Values[0], Offset = Values[2];
  OpenTape *Tape = C.transfer().find(Handle);
  if (!Tape) {
    C.argumentError(ArgumentError::InvalidHandle);
    return;
  }
  DWORD Origin = Values[1] == 1 ? 1 : Values[1] == 2 ? 2 : 0;
  HWND Window = C.databaseClient();
  DWORD Result = Kind == DataKind::Movie
                     ? seekMovie(Window, Offset, Origin, Tape->Tape)
                     : KavoSeekTapeIndexInfo(Window, DWORD(uint64_t(Offset)), DWORD(uint64_t(Offset) >> 32),
                                             Origin, Tape->Tape);
  if (Result != 0) {
    C.databaseError(Result);
    return;
  }
  sendFormat(C, "SeekEnd:%d", int(Handle));
  // A running movie stream goes on from the new position, without the rest
  // of the block it had read ahead.
  if (Kind == DataKind::Movie && Tape->ReadMovie)
    Tape->ReadMovie->Sender.discardBuffer();
}

void verbSeekSSG(Connection &C, const char *Args) { seekVerb(C, Args, DataKind::Movie); }

void verbSeekSSX(Connection &C, const char *Args) { seekVerb(C, Args, DataKind::Index); }

// The movie stream of a handle of this connection; null after the reply.
static CSrvSendSocket *movieStream(Connection &C, const char *Args, int64_t &Handle) {
  if (scanNumbers(Args, &Handle, 1) < 1) {
    C.argumentError(ArgumentError::Parameter);
    return nullptr;
  }
  CSrvSendListener *Port = readPort(C.transfer().find(Handle), DataKind::Movie);
  if (!Port) {
    C.argumentError(ArgumentError::InvalidHandle);
    return nullptr;
  }
  return &Port->Sender;
}

void verbPauseSSG(Connection &C, const char *Args) {
  int64_t Handle = 0;
  if (CSrvSendSocket *Stream = movieStream(C, Args, Handle)) {
    Stream->pause();
    sendFormat(C, "Pause:%d", int(Handle));
  }
}

void verbResumeSSG(Connection &C, const char *Args) {
  int64_t Handle = 0;
  if (CSrvSendSocket *Stream = movieStream(C, Args, Handle)) {
    Stream->resume();
    sendFormat(C, "Resume:%d", int(Handle));
  }
}

} // namespace tvserver
