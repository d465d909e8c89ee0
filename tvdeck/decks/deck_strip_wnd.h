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

// Draws the strip into Dc at (0, 0).
void drawDeckStrip(HDC Dc, CDeckInfo &Info, const DeckStripFonts &Fonts);

class CDeckInfoWnd {
public:
  CDeckInfoWnd(CDeckInfo &Info, const DeckStripFonts &Fonts) : Info(Info), Fonts(Fonts) {}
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
  HWND m_hWnd = nullptr;
};

} // namespace tvdeck
