// A module that draws: loading it brings the gdi family and the drawing
// libraries under it into a process that had none of them.
#include "platform/gdi/gdi.h"

TAVISK_EXPORT BOOL DrawSquare() {
  HDC Dc = CreateCompatibleDC(nullptr);
  if (!Dc)
    return FALSE;
  HBITMAP Bitmap = CreateCompatibleBitmap(Dc, 16, 16);
  HGDIOBJ Old = Bitmap ? SelectObject(Dc, Bitmap) : nullptr;
  const BOOL Drawn = Bitmap && PatBlt(Dc, 0, 0, 16, 16, BLACKNESS);
  if (Old)
    SelectObject(Dc, Old);
  if (Bitmap)
    DeleteObject(Bitmap);
  DeleteDC(Dc);
  return Drawn;
}
