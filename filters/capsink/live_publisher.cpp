/*
 * Copies stream bytes into a named shared mapping and announces each block to a reader. append()
 * writes at Fill inside the half that liveWriteHalf() picks from the counter in the mapping;
 * publish() steps that counter, stores the block's length and restarts Fill. open() has to succeed
 * first, since append() and putRecord() do nothing without a View.
 */
#include "filters/capsink/live_publisher.h"

#include <algorithm>
#include <cstring>

namespace capsink {

using namespace tavisk::capsule;

static uint32_t loadU32(const uint8_t *At) {
  uint32_t Value;
  std::memcpy(&Value, At, 4);
  return Value;
}

static void storeU32(uint8_t *At, uint32_t Value) { std::memcpy(At, &Value, 4); }

bool LivePublisher::open() {
  close();
  Mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, DWORD(LiveMappingSize),
                              LiveMappingName);
  if (!Mapping)
    return false;
  View = static_cast<uint8_t *>(MapViewOfFile(Mapping, FILE_MAP_ALL_ACCESS, 0, 0, LiveMappingSize));
  if (!View) {
    CloseHandle(Mapping);
    Mapping = nullptr;
    return false;
  }
  // CreateFileMapping also succeeds when the named mapping already exists, so an old counter,
  // length and record could otherwise remain.
  storeU32(View + LiveCounterOffset, 0);
  storeU32(View + LiveLengthOffset, 0);
  std::memset(View + LiveRecordOffset, 0, RecordSize);
  Fill = 0;
  return true;
}

void LivePublisher::close() {
  if (View)
    UnmapViewOfFile(View);
  if (Mapping)
    CloseHandle(Mapping);
  View = nullptr;
  Mapping = nullptr;
  Fill = 0;
}

uint32_t LivePublisher::counter() const { return loadU32(View + LiveCounterOffset); }

void LivePublisher::publish() {
  storeU32(View + LiveCounterOffset, counter() + 1);
  storeU32(View + LiveLengthOffset, uint32_t(Fill));
  Fill = 0;
  if (PublishEvent)
    SetEvent(PublishEvent);
  if (PublishHook)
    PublishHook();
}

void LivePublisher::append(const uint8_t *Bytes, size_t Length, bool Final) {
  if (!View)
    return;
  while (Length > 0) {
    // Fill > 0 keeps a payload larger than a half from publishing an empty block first.
    if (Fill > 0 && Fill + Length > LiveHalfSize)
      publish();
    size_t Part = std::min(Length, LiveHalfSize - Fill);
    std::memcpy(View + liveWriteHalf(counter()) + Fill, Bytes, Part);
    Fill += Part;
    Bytes += Part;
    Length -= Part;
    if (Fill > LivePublishThreshold)
      publish();
  }
  if (Final && Fill > 0)
    publish();
}

void LivePublisher::putRecord(const CapsuleIndexRecord &Record) {
  if (View)
    std::memcpy(View + LiveRecordOffset, &Record, RecordSize);
}

} // namespace capsink
