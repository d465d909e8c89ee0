// What the application hands its film roll, without the film roll's
// drawing headers: the application's sources include the media filter
// headers, whose bitmap types are their own.
#pragma once

#include "platform/kernel/kernel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tvdeck {

class ViewerFilmroll;

struct FilmrollLinks {
  // The time of a movie byte position of a tape, in ms; 0 when unknown.
  std::function<DWORD(DWORD TapeID, uint64_t Bytes)> Byte2Time;
  // The capsule playback position in seconds; false when it cannot be had.
  std::function<bool(double &Seconds)> CurrentPos;
  // Seeks the capsule playback; false when refused.
  std::function<bool(double Seconds)> SeekPlay;
  std::function<void(const std::string &)> Trace;
  // Starts the button timer on the graph holder window.
  std::function<void()> StartButtonTimer;
};

// The viewer's facts the film roll starts with.
struct FilmrollFacts {
  bool CurrentComponent = true;
  bool NtscUI = false;
  bool LargeScreen = false;
  bool Compact = false;
  HWND View = nullptr;
};

struct ViewerFilmrollDeleter {
  void operator()(ViewerFilmroll *Filmroll) const;
};
using ViewerFilmrollPtr = std::unique_ptr<ViewerFilmroll, ViewerFilmrollDeleter>;

// The film roll over the recordings database, reached through MainWindow.
ViewerFilmrollPtr makeViewerFilmroll(HWND MainWindow, FilmrollLinks Links, const FilmrollFacts &Facts);

} // namespace tvdeck
