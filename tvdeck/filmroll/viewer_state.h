// What the film roll reads and writes of the viewer's state. The application
// object keeps one and hands it to its film roll; every member is touched on
// the user-interface thread only, except m_bRecLock, which the thumbnail
// loader thread reads too.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

#include <atomic>
#include <cstdint>

namespace tvdeck::filmroll {

struct FilmrollViewer {
  DWORD m_dwCapsuleLength = 0;     // ms of the capsule in playback (message 0x483)
  DWORD m_dwListLength = 0;        // ms of the list in playback
  int64_t m_qwListMovieSize = 0;   // movie bytes while a list plays
  double m_dPlaySeconds = 0;       // playback position
  bool m_bPlaybackDeck = false;    // the view shows the capsule deck; the film roll works only then
  bool m_bListPlay = false;
  bool m_bGrowing = false;         // the capsule in playback is still being recorded
  bool m_bListLengthPending = false;
  std::atomic<bool> m_bRecLock{false}; // the deck shows a recording being made
  bool m_bRecRequested = false;
  bool m_bTrickPlay = false;
  bool m_bPaused = false;
  bool m_bDeckReady = false;
  bool m_bFullScreen = false;
  bool m_bMaxFilmrollOpen = false;
  int m_nMaxScreenPattern = 0;
  bool m_bSmallLayout = false;
  bool m_bCurrentComponent = true; // full-size film roll; half-size with the older component
  bool m_bLargeScreen = false;
  bool m_bFilmrollDocked = true;
  bool m_bNtscUI = false;
  DWORD m_dwLastTapeID = 0;
  int m_nIndexCount = 0;           // written by the film roll
  DWORD m_dwJumpPos = 0;           // written by the panel
  int m_nSelectedIndex = -1;       // written by the panel
  int m_nIdleTicks = 0;
  POINT m_ptFilmrollDrag{};
  HWND m_hViewWnd = nullptr;       // receives 0x483
  int m_nClipWidth = 0, m_nClipHeight = 0; // the picture's clipped border (E and G of the layouts)
  HFONT m_fontTime = nullptr;      // the time texts of the large film roll

  // The length the panel and the mouse clamp to.
  DWORD lengthInUse() const { return m_bListPlay ? m_dwListLength : m_dwCapsuleLength; }
  // The film roll's extra height in the full-size style.
  int filmrollExtra() const { return m_bCurrentComponent ? 30 : 0; }
  bool useLargeFilmroll() const { return m_bLargeScreen && m_bCurrentComponent; }
};

} // namespace tvdeck::filmroll
