// The writer's state and what it does with each sample, apart from COM and
// the graph: which tape it writes, the start record and the whole header it
// was given, the counts of stream bytes and index records, the end-code
// scan, the failures it has noted and the notices it posts. The write thread
// hands it every queued sample; the client's thread opens and closes the
// tape through it.
#pragma once

#include "filters/capsink/capsule_store.h"
#include "filters/capsink/live_publisher.h"
#include "filters/capsink/pack_scanner.h"
#include "filters/capsink/trace.h"
#include "filters/common/capsule_format.h"

#include "platform/dshow/base/locks.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace capsink {

// put_TapeID's tape ID for live mode.
inline constexpr DWORD LiveTapeID = 0xFFFFFFFF;

// Notices: wParam values, and the lParam of a sample whose buffer could not
// be had (also the last error it leaves).
enum : DWORD {
  CAPSINK_NOTICE_DATABASE = 1,
  CAPSINK_NOTICE_SAMPLE = 2,
  CAPSINK_NOTICE_LIVE_RECORD = 0x100,
  CAPSINK_E_SAMPLE_BUFFER = 0x01010101,
  KAVO_MEDIUM_FULL = 2012,
};

class CapsuleWriter {
public:
  // Posts a notice to the client window; the default posts the message.
  using NoticeSink = std::function<void(HWND Window, UINT Message, WPARAM, LPARAM)>;

  CapsuleWriter(CapsuleStore &Store, CapsinkTrace &Trace);
  ~CapsuleWriter();
  CapsuleWriter(const CapsuleWriter &) = delete;
  CapsuleWriter &operator=(const CapsuleWriter &) = delete;

  void setNoticeSink(NoticeSink Sink) { Notices = std::move(Sink); }
  LivePublisher &live() { return Live; }

  // put_TapeID: LiveTapeID switches live mode on, any other ID off.
  void setTape(HWND Window, DWORD TapeID, UINT Message);
  // OpenTape: a fresh capsule, 0 or the database code.
  DWORD openTape();
  // CloseTape: waits with WaitForQueue until no sample is left, then
  // rewrites the header, closes the tape and stamps its length. 0 or the
  // database code; nothing to do (no tape, live mode) is 0.
  DWORD closeTape(const std::function<void()> &WaitForQueue);

  // One queued sample from the write thread; BufferOk false when its buffer
  // could not be had. Notes and posts failures; after a failure other than
  // a full medium, samples are only taken off until the next OpenTape.
  void takeSample(const uint8_t *Data, size_t Length, bool BufferOk);

  DWORD lastError() const { return LastError; }
  bool stopped() const { return Stop; }
  uint64_t byteCount() const { return ByteCount; }
  uint64_t recordCount() const { return RecordCount; }
  bool isLive() const { return LiveMode; }
  bool hasOpenTape() const { return OpenTape != nullptr; }

private:
  DWORD handleSample(const uint8_t *Data, size_t Length);
  DWORD handleLiveSample(const uint8_t *Data, size_t Length);
  DWORD writeStream(const uint8_t *Payload, size_t Length);
  DWORD writeIndexRecord(uint16_t SubValue, const uint8_t *Payload, size_t Length);
  // The index record a tag-2 payload gives; false when it is too short.
  bool recordFrom(uint16_t SubValue, const uint8_t *Payload, size_t Length, tavisk::capsule::CapsuleIndexRecord &Record);
  tavisk::capsule::CapsuleHeader currentHeader();
  // False (and traced) when a tag's payload is shorter than it needs.
  bool payloadHolds(size_t Length, size_t Needed, const char *What);
  void notify(WPARAM Code, LPARAM Value);

  CapsuleStore &Store;
  CapsinkTrace &Trace;
  CCritSec ObjectLock;
  NoticeSink Notices;
  LivePublisher Live;
  HANDLE LiveEvent = nullptr;
  CapsinkPackScanner Scanner;

  HWND Window = 0;
  DWORD TapeID = 0;
  UINT Message = 0;
  TapeInfo *OpenTape = nullptr;
  std::atomic<bool> LiveMode{false};

  tavisk::capsule::CapsinkStartRecord StartRecord{};
  bool HaveFullHeader = false;
  tavisk::capsule::CapsuleHeader FullHeader{};

  std::atomic<uint64_t> ByteCount{0};
  std::atomic<uint64_t> RecordCount{0};
  std::atomic<bool> Stop{false};
  std::atomic<DWORD> LastError{0};
  // Failures the write thread has noted: a sample whose buffer could not be
  // had, a database failure other than a full medium.
  std::atomic<bool> SampleFailureNoted{false};
  std::atomic<bool> DatabaseFailureNoted{false};
  // A full medium is told once in the writer's life.
  std::atomic<bool> MediumFullPosted{false};
};

} // namespace capsink
