// Every conversion request (a drop, a capsule ID on a command line, a
// recording that starts) becomes a capsule ID in one queue, worked off in
// arrival order by one pass: open the capsule, refuse what cannot be
// converted, choose the output of the request's kind, convert, log.
// A request that arrives while a pass runs (the engine dispatches messages)
// only joins the queue.
#pragma once

#include "mpegdown/engine/dbaccess_driver.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace mpegdown {

// Bit 27 of a request marks an automatic one (a recording start).
constexpr uint32_t kAutomaticRequest = 0x8000000;

// Texts of the program's string table that the queue uses.
enum QueueText : unsigned {
  kTextAppName = 131,       // "MPEG2 to MPEG1 Converter"
  kTextProcessing = 133,    // "Processing"
  kTextLongPlayManual = 160,
  kTextLongPlayAuto = 161,
  kTextNoMovie = 162,
  kTextPlaylist = 163,
  kTextInError = 164,
};

// What the main window gives a pass.
class QueueHost {
public:
  virtual ~QueueHost() = default;
  virtual int profileInt(const char *Entry, int Default) = 0;
  virtual std::string profileString(const char *Entry, const std::string &Default) = 0;
  virtual std::string documentsFolder() = 0;
  virtual bool japaneseSystem() = 0;
  virtual std::string text(unsigned Id) = 0;
  virtual void showMessage(const std::string &Text) = 0;
  virtual void appendLog(const std::string &Line) = 0;
  // The tray animation during a conversion: the timer with its period, and
  // back to the idle icon with the program's name as tooltip.
  virtual void startAnimation(unsigned PeriodMs) = 0;
  virtual void stopAnimation() = 0;
  virtual void setTrayTip(const std::string &Text) = 0;
  virtual bool convert(LONG Handle, const std::string &Target, int Kind) = 0;
};

// Where one request's output goes.
struct ConversionTarget {
  int Kind;           // OutputKind
  std::string Target; // movie path or capsule name
};
ConversionTarget ChooseTarget(const std::string &CapsuleName, bool Automatic, QueueHost &Host);

class ConversionQueue {
public:
  // Appends a request (ignored unless above 0).
  void add(int32_t Request);
  void add(const std::vector<uint32_t> &Requests);
  // Works the queue until it is empty, unless a pass already runs.
  void work(DbaccessDriver &Server, QueueHost &Host);

  bool passRunning() const { return Passing; }
  const std::deque<uint32_t> &pending() const { return Requests; }

private:
  void convertOne(DbaccessDriver &Server, QueueHost &Host, uint32_t Request);

  std::deque<uint32_t> Requests;
  bool Passing = false;
};

// The log line of one attempt.
std::string LogLine(int64_t Start, int64_t End, const std::string &Name, bool WasRecording);

} // namespace mpegdown
