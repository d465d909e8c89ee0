// The strip and the application as the index model sees them, recording
// what the model asked of them.
#pragma once

#include "tvdeck/filmroll/index_model.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tvdeck::filmroll::test {

class RecordingModelHost : public IIndexModelHost {
public:
  FilmrollViewer &viewer() override { return Viewer; }
  DWORD byte2Time(DWORD, uint64_t Bytes) override { return BytesPerMs ? DWORD(Bytes / BytesPerMs) : 0; }
  void sendLength(DWORD Ms) override { SentLengths.push_back(Ms); }
  void trace(const std::string &Message) override { Trace.push_back(Message); }
  void setTimer(UINT Id, UINT) override { Timers.insert(Id); }
  void killTimer(UINT Id) override { Timers.erase(Id); }
  void recordCountChanged(uint32_t Count) override { LastCount = Count; }
  void startThumbnails() override { ++ThumbnailStarts; }

  FilmrollViewer Viewer;
  // byte2Time divides by this (0: unknown time).
  uint64_t BytesPerMs = 0;
  std::vector<DWORD> SentLengths;
  std::vector<std::string> Trace;
  std::set<UINT> Timers;
  uint32_t LastCount = 0;
  int ThumbnailStarts = 0;
};

} // namespace tvdeck::filmroll::test
