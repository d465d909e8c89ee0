// CDeckInfoWnd: the 306 x 33 window that draws a deck's strip from its
// CDeckInfo and hands it the mouse and the blink timers. The strip's
// backgrounds, deck button and audio icons are drawn here as plain shapes
// until the resource library carries their bitmaps.
#pragma once

#include "tvdeck/decks/deck_info.h"

#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

namespace tvdeck {

struct DeckStripFonts {
  HFONT DeckText = nullptr;
  HFONT UpperTime = nullptr;
  HFONT LowerTime = nullptr;
};

// A field's rectangle at Scale: each left or top edge is the value times
// the scale, truncated; each right or bottom edge that plus the width or
// height times the scale, truncated.
RECT scaledRect(const RECT &R, float Scale);

// Draws the strip into Dc at (0, 0): the background over the Client size,
// every field's rectangle at Scale (1 for the strip below the video).
void drawDeckStrip(HDC Dc, CDeckInfo &Info, const DeckStripFonts &Fonts, float Scale = 1.0f,
                   SIZE Client = SIZE{deckinfo::Width, deckinfo::Height});

// The strip below the video (scale 1, with the drag to deck B) or, as
// CMaxDeckInfoWnd, the full-screen window's strip: drawn at its scale, and
// a release there selects the deck only.
class CDeckInfoWnd {
public:
  CDeckInfoWnd(CDeckInfo &Info, const DeckStripFonts &Fonts, float Scale = 1.0f, bool FullScreen = false)
      : Info(Info), Fonts(Fonts), m_fScale(Scale),
        m_bFullScreen(FullScreen), m_Size{deckinfo::Width, deckinfo::Height} {}
  ~CDeckInfoWnd();
  CDeckInfoWnd(const CDeckInfoWnd &) = delete;
  CDeckInfoWnd &operator=(const CDeckInfoWnd &) = delete;

  bool Create(HWND Parent, int X, int Y, UINT ID);
  HWND hwnd() const { return m_hWnd; }

private:
  static LRESULT CALLBACK windowProc(HWND Window, UINT Message, WPARAM W, LPARAM L);
  LRESULT onMessage(UINT Message, WPARAM W, LPARAM L);

  CDeckInfo &Info;
  DeckStripFonts Fonts;
  float m_fScale;
  bool m_bFullScreen;

protected:
  SIZE m_Size;

private:
  HWND m_hWnd = nullptr;
};

// The full-screen strip: half the desktop wide, 33/306 of that tall, at
// the scale (half the desktop width) / 306.
class CMaxDeckInfoWnd : public CDeckInfoWnd {
public:
  CMaxDeckInfoWnd(CDeckInfo &Info, const DeckStripFonts &Fonts, int HalfDesktop)
      : CDeckInfoWnd(Info, Fonts, float(HalfDesktop / 306.0), true) {
    m_Size = SIZE{HalfDesktop, HalfDesktop * deckinfo::Height / deckinfo::Width};
  }
};

} // namespace tvdeck
