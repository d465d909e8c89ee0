#include "filters/capsink/capsule_writer.h"

#include "platform/user/user.h"

#include <cstdio>
#include <cstring>

namespace capsink {

using namespace tavisk::capsule;

CapsuleWriter::CapsuleWriter(CapsuleStore &Store, CapsinkTrace &Trace) : Store(Store), Trace(Trace) {
  Notices = [](HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
    PostMessage(Window, Message, WParam, LParam);
  };
  LiveEvent = CreateEvent(nullptr, FALSE, FALSE, LiveEventName);
  Live.setEvent(LiveEvent);
}

CapsuleWriter::~CapsuleWriter() {
  Live.close();
  if (LiveEvent)
    CloseHandle(LiveEvent);
}

void CapsuleWriter::notify(WPARAM Code, LPARAM Value) {
  if (Window)
    Notices(Window, Message, Code, Value);
}

void CapsuleWriter::setTape(HWND NewWindow, DWORD NewTapeID, UINT NewMessage) {
  CAutoLock Hold(&ObjectLock);
  Window = NewWindow;
  TapeID = NewTapeID;
  Message = NewMessage;
  if (NewTapeID != LiveTapeID) {
    Live.close();
    LiveMode = false;
    return;
  }
  // Live mode goes on even without the mapping: its samples then reach
  // nothing.
  if (!Live.open())
    Trace.line("CCapsink::put_TapeID() live mapping not available");
  LiveMode = true;
  ByteCount = 0;
  LastError = 0;
  Stop = false;
}

CapsuleHeader CapsuleWriter::currentHeader() {
  if (HaveFullHeader)
    return withRecordCount(FullHeader, uint32_t(RecordCount));
  HeaderFields Fields;
  Fields.RecordCount = uint32_t(RecordCount);
  Fields.Start = &StartRecord.Start; // all zero until a start record came
  Fields.SsxQuality = OpenTape ? Store.ssxQuality(Store.tapeQuality(OpenTape)) : 0;
  Fields.Setup = StartRecord.Setup;
  return buildHeader(Fields);
}

DWORD CapsuleWriter::openTape() {
  CAutoLock Hold(&ObjectLock);
  Trace.line("CCapsink::OpenTape()");
  if (LiveMode)
    return 0;
  TapeInfo *Tape = nullptr;
  if (DWORD Code = Store.openForWriting(Window, TapeID, &Tape))
    return Code;
  OpenTape = Tape;
  StartRecord = {};
  ByteCount = 0;
  RecordCount = 0;
  Stop = false;
  HaveFullHeader = false;
  // A writer used again starts clean: failures noted on the last capsule
  // must not silently drop this one's samples.
  LastError = 0;
  SampleFailureNoted = false;
  DatabaseFailureNoted = false;

  CapsuleHeader Header = currentHeader();
  if (DWORD Code = Store.writeIndex(Window, reinterpret_cast<const uint8_t *>(&Header), HeaderSize, OpenTape))
    return Code;
  return Store.setBookmark(Window, TapeID, 0xFFFFFFFF);
}

DWORD CapsuleWriter::closeTape(const std::function<void()> &WaitForQueue) {
  CAutoLock Hold(&ObjectLock);
  Trace.line("CCapsink::CloseTape()");
  if (LiveMode || !Window || !TapeID || !OpenTape)
    return 0;
  WaitForQueue();
  // The database frees the open tape whatever its close answers, and a
  // header that cannot be rewritten (a tape deleted while it was written,
  // a failing drive) must not keep the tape open for the writer's life:
  // the close runs in every case and the first failure is the result.
  DWORD Code = Store.rewindIndex(Window, OpenTape);
  CapsuleHeader Header = currentHeader();
  if (Code == 0)
    Code = Store.writeIndex(Window, reinterpret_cast<const uint8_t *>(&Header), HeaderSize, OpenTape);
  uint32_t Quality = Store.tapeQuality(OpenTape);
  DWORD Closed = Store.closeWithNotice(Window, OpenTape);
  OpenTape = nullptr;
  if (Code == 0)
    Code = Closed;
  if (Code)
    return Code;

  // The length is the last thing the close writes. When it cannot be
  // written (a disk full to the last block refuses the tape's record file)
  // the tables keep the length the close stamped from the wall clock, which
  // the other processes do not share: the caller is told, so that a
  // recording is not taken for closed whole. The tape itself is closed and
  // its data stays as written.
  int Rate = Store.muxBitrate(Quality);
  uint64_t BytesPerSecond = Rate > 0 ? uint64_t(Rate) / 8 : Header.MuxRate / 8;
  DWORD Lengthened = 0;
  if (BytesPerSecond != 0)
    Lengthened = Store.setLength(Window, TapeID, DWORD(ByteCount / BytesPerSecond * 1000));
  Window = 0;
  TapeID = 0;
  return Lengthened;
}

bool CapsuleWriter::payloadHolds(size_t Length, size_t Needed, const char *What) {
  if (Length >= Needed)
    return true;
  char Line[128];
  std::snprintf(Line, sizeof Line, "CCapsink::ThreadProc() short %s sample ignored (%zu of %zu bytes)", What, Length,
                Needed);
  Trace.line(Line);
  return false;
}

DWORD CapsuleWriter::writeStream(const uint8_t *Payload, size_t Length) {
  if (Stop)
    return 0;
  if (size_t Cut = Scanner.scan(Payload, Length, ByteCount)) {
    Length = Cut;
    Stop = true;
  }
  DWORD Code = Store.writeMovie(Window, Payload, Length, OpenTape);
  // A full medium still took the bytes: the count must follow them, or the
  // index positions and the scan would drift from the movie data.
  if (Code == 0 || Code == KAVO_MEDIUM_FULL)
    ByteCount += Length;
  return Code;
}

bool CapsuleWriter::recordFrom(uint16_t SubValue, const uint8_t *Payload, size_t Length,
                               CapsuleIndexRecord &Record) {
  // Both forms start with a word: the TV audio mode, or one that is not read.
  if (SubValue == CAPSINK_SUB_WHOLE) {
    if (!payloadHolds(Length, 4 + RecordSize, "index record"))
      return false;
    std::memcpy(&Record, Payload + 4, RecordSize);
    return true;
  }
  if (!payloadHolds(Length, 4 + ThumbnailSize, "thumbnail"))
    return false;
  uint32_t Mode;
  std::memcpy(&Mode, Payload, 4);
  Record = buildIndexRecord(uint32_t(RecordCount), Mode, ByteCount, Payload + 4);
  return true;
}

DWORD CapsuleWriter::writeIndexRecord(uint16_t SubValue, const uint8_t *Payload, size_t Length) {
  CapsuleIndexRecord Record;
  if (!recordFrom(SubValue, Payload, Length, Record))
    return 0;
  DWORD Code = Store.writeIndex(Window, reinterpret_cast<const uint8_t *>(&Record), RecordSize, OpenTape);
  if (Code == 0 || Code == KAVO_MEDIUM_FULL)
    ++RecordCount;
  return Code;
}

// A sample's tag and sub-value, and the payload after them.
struct TaggedSample {
  uint16_t Tag = 0;
  uint16_t SubValue = 0;
  const uint8_t *Payload = nullptr;
  size_t Length = 0;
};

static TaggedSample splitTag(const uint8_t *Data, size_t Length) {
  TaggedSample Sample;
  std::memcpy(&Sample.Tag, Data, 2);
  std::memcpy(&Sample.SubValue, Data + 2, 2);
  Sample.Payload = Data + SampleTagSize;
  Sample.Length = Length - SampleTagSize;
  return Sample;
}

DWORD CapsuleWriter::handleSample(const uint8_t *Data, size_t Length) {
  if (!payloadHolds(Length, SampleTagSize, "untagged"))
    return 0;
  auto [Tag, SubValue, Payload, PayloadLength] = splitTag(Data, Length);
  switch (Tag) {
  case CAPSINK_TAG_START:
    if (SubValue == CAPSINK_SUB_WHOLE) {
      if (!payloadHolds(PayloadLength, HeaderSize, "header"))
        return 0;
      std::memcpy(&FullHeader, Payload, HeaderSize);
      HaveFullHeader = true;
      return 0;
    }
    if (!payloadHolds(PayloadLength, sizeof StartRecord, "start record"))
      return 0;
    std::memcpy(&StartRecord, Payload, sizeof StartRecord);
    HaveFullHeader = false;
    return 0;
  case CAPSINK_TAG_STREAM:
    return writeStream(Payload, PayloadLength);
  case CAPSINK_TAG_THUMBNAIL:
    return writeIndexRecord(SubValue, Payload, PayloadLength);
  default:
    return 0;
  }
}

DWORD CapsuleWriter::handleLiveSample(const uint8_t *Data, size_t Length) {
  CAutoLock Hold(&ObjectLock);
  if (!payloadHolds(Length, SampleTagSize, "untagged"))
    return 0;
  auto [Tag, SubValue, Payload, PayloadLength] = splitTag(Data, Length);
  if (Tag == CAPSINK_TAG_STREAM) {
    if (Stop)
      return 0;
    size_t Cut = Scanner.scan(Payload, PayloadLength, ByteCount);
    if (Cut) {
      PayloadLength = Cut;
      Stop = true;
      Sleep(100);
    }
    Live.append(Payload, PayloadLength, Cut != 0);
    ByteCount += PayloadLength;
    return 0;
  }
  if (Tag != CAPSINK_TAG_THUMBNAIL)
    return 0;
  // The record replaces the last; live mode neither resets nor advances
  // the record count.
  CapsuleIndexRecord Record;
  if (!recordFrom(SubValue, Payload, PayloadLength, Record))
    return 0;
  Live.putRecord(Record);
  notify(CAPSINK_NOTICE_LIVE_RECORD, 0);
  return 0;
}

void CapsuleWriter::takeSample(const uint8_t *Data, size_t Length, bool BufferOk) {
  if (SampleFailureNoted || DatabaseFailureNoted)
    return;
  if (!BufferOk) {
    SampleFailureNoted = true;
    LastError = CAPSINK_E_SAMPLE_BUFFER;
    notify(CAPSINK_NOTICE_SAMPLE, CAPSINK_E_SAMPLE_BUFFER);
    return;
  }
  DWORD Code = LiveMode ? handleLiveSample(Data, Length) : handleSample(Data, Length);
  if (Code == 0)
    return;
  if (Code == KAVO_MEDIUM_FULL) {
    if (!MediumFullPosted.exchange(true))
      notify(CAPSINK_NOTICE_DATABASE, Code);
    return;
  }
  DatabaseFailureNoted = true;
  LastError = Code;
  notify(CAPSINK_NOTICE_DATABASE, Code);
}

} // namespace capsink
