// What the main window lends a conversion: its progress window (cancel,
// bar, message pump), the message window, the conversion log, the tray
// tooltip, the program's texts and profile, and its thumbnail decoder.
#pragma once

#include "mpegdown/engine/capsule_index.h"
#include "shelfview/transcode/mpeg_transcoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace mpegdown {

// Texts of the program's string table that the engine uses.
enum EngineText : unsigned {
  kTextProgressCaption = 129,
  kTextConvertingPercent = 136, // "Converting (%d%%)"
  kTextNoSpace = 165,           // "... '%s' ... not enough disk space ..."
};

class ConversionHost {
public:
  virtual ~ConversionHost() = default;

  // The progress window lives for one run.
  virtual void openProgress() = 0;
  virtual void closeProgress() = 0;
  virtual bool isCancelled() = 0;
  // Cancels the run as the progress window's Cancel button does.
  virtual void cancel() = 0;
  virtual void setMarquee() = 0;
  virtual void setPos(int Percent) = 0;
  // Dispatches the thread's messages, waiting at most WaitMs for one.
  virtual void pumpMessages(unsigned WaitMs) = 0;

  virtual void showMessage(const std::string &Text) = 0;
  virtual void appendLog(const std::string &Line) = 0;
  virtual void setTrayTip(const std::string &Text) = 0;
  virtual std::string text(unsigned Id) = 0;
  // The profile's "FS list" (section "Settings").
  virtual std::string fsList() = 0;

  // The first picture of an MPEG-1 stretch, scaled to 80x60 (24-bit);
  // black when nothing could be decoded.
  virtual void thumbnail(const uint8_t *Data, size_t Length, uint8_t (&Picture)[kThumbnailPixelBytes]) = 0;

  // A transcoder object for one run; null when none can be made.
  virtual std::unique_ptr<shelfview::CMpegTranscoder> makeTranscoder();
};

} // namespace mpegdown
