// The capsule index service: the number of index records, the record
// nearest a movie position, and records with their thumbnails reduced to a
// palette that the client set.
#include "tvserver/transfer/capsule_index.h"
#include "tvserver/transfer/data_ports.h"
#include "tvserver/transfer/thumbnail_palette.h"
#include "tvserver/transfer/transfer_state.h"
#include "tvserver/transfer/transfer_util.h"
#include "tvserver/verbs.h"
#include "vaultdb/vaultdb.h"

#include <array>
#include <cstring>
#include <span>
#include <vector>

namespace tvserver {

using namespace capsule;

static DWORD seekIndex(HWND Window, int64_t Offset, TapeInfo *Tape) {
  return KavoSeekTapeIndexInfo(Window, DWORD(uint64_t(Offset)), DWORD(uint64_t(Offset) >> 32), 0, Tape);
}

static uint64_t readIndex(HWND Window, uint8_t *Buffer, size_t Count, TapeInfo *Tape) {
  ULONGLONG Read = 0;
  KavoReadIndexInfoData(Window, Buffer, DWORD(Count), 0, &Read, Tape);
  return Read;
}

// A reader that opened the tape while it was recorded knows the sizes of
// that time; once the record shows more, it takes the record's sizes and
// files, so that what was written since can be read.
static void catchUp(HWND Window, OpenTape &Tape, const TapeInfo &Record) {
  if (Tape.writing())
    return;
  if (Record.assignedTotalIndexInfoSize > Tape.Tape->assignedTotalIndexInfoSize ||
      Record.assignedTotalMovieSize > Tape.Tape->assignedTotalMovieSize)
    KavoReloadFileList(Window, Tape.Tape);
}

static void catchUp(HWND Window, OpenTape &Tape) {
  TapeInfo *Record = nullptr;
  if (KavoGetTapeInfoLight(Window, Tape.TapeID, &Record) == 0)
    catchUp(Window, Tape, *Record);
  KavoFreeTape(Window, Record);
}

// The open tape of the handle in Args, or null after the reply. Reads
// Count numbers into Values.
static OpenTape *handleArgument(Connection &C, const char *Args, int64_t *Values, int Count) {
  if (scanNumbers(Args, Values, Count) < Count) {
    C.argumentError(ArgumentError::Parameter);
    return nullptr;
  }
  OpenTape *Tape = C.transfer().find(Values[0]);
  if (!Tape)
    C.argumentError(ArgumentError::InvalidHandle);
  return Tape;
}

void verbCGetNumIndex(Connection &C, const char *Args) {
  int64_t Handle = 0;
  OpenTape *Tape = handleArgument(C, Args, &Handle, 1);
  if (!Tape)
    return;
  HWND Window = C.databaseClient();
  int64_t Count = 0;
  TapeInfo *Record = nullptr;
  if (KavoGetTapeInfoLight(Window, Tape->TapeID, &Record) == 0) {
    catchUp(Window, *Tape, *Record);
    if (Record->Status == 2) {
      // A recording in progress: count what has been written so far.
      Count = (Record->assignedTotalIndexInfoSize - int64_t(HeaderSize)) / int64_t(RecordSize);
    } else {
      std::array<uint8_t, HeaderSize> Header{};
      seekIndex(Window, 0, Tape->Tape);
      if (readIndex(Window, Header.data(), Header.size(), Tape->Tape) == Header.size())
        Count = readU32(Header.data() + HeaderCountOffset);
    }
  }
  KavoFreeTape(Window, Record);
  sendFormat(C, "NumIndex:%d", int(int32_t(uint32_t(Count))));
}

void verbCSetThumbnailPalette(Connection &C, const char *Args) {
  if (!C.transfer().palette().setFromText(Args ? Args : "")) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  C.sendLine("Palette:OK");
}

// "CGetIndex" handle first count: count records from record first on, each
// as its head and its thumbnail in palette indices, on the index data port.
void verbCGetIndex(Connection &C, const char *Args) {
  int64_t Values[3] = {};
  OpenTape *Tape = handleArgument(C, Args, Values, 3);
  if (!Tape)
    return;
  int64_t First = Values[1], Count = Values[2];
  if (Count < 0 || First < 0 || First > (INT64_MAX - int64_t(HeaderSize)) / int64_t(RecordSize)) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  HWND Window = C.databaseClient();
  catchUp(Window, *Tape);
  if (seekIndex(Window, int64_t(HeaderSize) + First * int64_t(RecordSize), Tape->Tape) != 0) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  CSrvSendListener *Port = Tape->ReadIndex.get();
  if (!Port || !Port->connected())
    return;

  // One record at a time: what is held never exceeds one record, whatever
  // count the client asked for, and the loop ends with the data.
  ThumbnailPalette &Palette = C.transfer().palette();
  std::vector<uint8_t> Record(RecordSize);
  std::vector<uint8_t> Block(ReplyBlockSize);
  int Sent = 0;
  for (int64_t I = 0; I < Count; ++I) {
    if (readIndex(Window, Record.data(), RecordSize, Tape->Tape) < RecordSize)
      break;
    std::memcpy(Block.data(), Record.data(), RecordHeadSize);
    Palette.convert(std::span<const uint8_t, ThumbnailPalette::PackedBytes>(Record.data() + ThumbnailOffset,
                                                                            ThumbnailPalette::PackedBytes),
                    std::span<uint8_t, ThumbnailPalette::Pixels>(Block.data() + RecordHeadSize,
                                                                 ThumbnailPalette::Pixels));
    if (!sendBlock(Port->Sender, Block.data(), Block.size()))
      break;
    ++Sent;
  }
  sendFormat(C, "IndexData:%d", Sent);
}

// "CGetNearlyIndex" handle offset: the last record whose movie position is
// not beyond the offset, -1 when there is none.
void verbCGetNearlyIndex(Connection &C, const char *Args) {
  int64_t Values[2] = {};
  OpenTape *Tape = handleArgument(C, Args, Values, 2);
  if (!Tape)
    return;
  int64_t Offset = Values[1];
  HWND Window = C.databaseClient();
  std::vector<uint8_t> Record(RecordSize);
  int Nearest = -1;
  catchUp(Window, *Tape);
  seekIndex(Window, 0, Tape->Tape);
  if (readIndex(Window, Record.data(), HeaderSize, Tape->Tape) == HeaderSize) {
    for (int Number = 0; readIndex(Window, Record.data(), RecordSize, Tape->Tape) == RecordSize; ++Number) {
      uint64_t Position = recordPosition(Record.data());
      if (Position > uint64_t(INT64_MAX) || int64_t(Position) > Offset)
        break;
      Nearest = Number;
    }
  }
  sendFormat(C, "IndexNo:%d", Nearest);
}

} // namespace tvserver
