// Rendering windows to images and PNG files, and describing them as text.
#include "platform/user/render.h"

#include "platform/user/display.h"

#include "platform/gdi/gdi.h"
#include "platform/gdi/png.h"
#include "platform/gdi/surface_dc.h"
#include "platform/user/internal/geometry.h"
#include "platform/user/internal/owner.h"
#include "platform/user/internal/paint.h"
#include "platform/user/internal/state.h"

#include <atomic>
#include <cairo.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tavisk::user {

using ui::Image;

namespace {

// Bounds each wait on another thread or process, so a window that does not answer cannot hold up a
// render for ever.
constexpr UINT RequestTimeoutMs = 30000;

// Pixels of a bitmap, top row first, as 0x00RRGGBB.
Image pixelsOf(HBITMAP Bitmap) {
  Image Out;
  BITMAP Info{};
  // On failure the image stays 0 by 0, and composeOwn then finds no source pixel in it and leaves
  // its picture black.
  if (!GetObject(Bitmap, sizeof Info, &Info))
    return Out;
  BITMAPINFO Header{};
  // The negative height asks GetDIBits for rows from the top down, the order Image keeps. With a
  // positive height the picture would come out upside down.
  Header.bmiHeader = {sizeof(BITMAPINFOHEADER), Info.bmWidth, -Info.bmHeight, 1, 32, BI_RGB,
                      0, 0, 0, 0, 0};
  Out.Width = Info.bmWidth;
  Out.Height = Info.bmHeight;
  Out.Pixels.assign(static_cast<size_t>(Out.Width) * Out.Height, 0);
  HDC Dc = CreateCompatibleDC(nullptr);
  GetDIBits(Dc, Bitmap, 0, static_cast<UINT>(Out.Height), Out.Pixels.data(), &Header,
            DIB_RGB_COLORS);
  DeleteDC(Dc);
  // The top byte is cleared so that layOver can compare a pixel with the colour key as whole
  // numbers.
  for (uint32_t &P : Out.Pixels)
    P &= 0x00FFFFFF;
  return Out;
}

// A COLORREF has red in its lowest byte and an Image pixel has blue there, so the two ends change
// places: 0x000000FF (red) becomes 0x00FF0000.
uint32_t rgbOf(COLORREF C) {
  return (static_cast<uint32_t>(GetRValue(C)) << 16) | (static_cast<uint32_t>(GetGValue(C)) << 8) |
         GetBValue(C);
}

// Mixes each of the three channels by itself, rounding to the nearest value. With 200 over 100 at
// alpha 128 this is (25600 + 12700 + 127) / 255 = 150. Alpha 255 gives Over exactly and alpha 0
// gives Under.
uint32_t blend(uint32_t Over, uint32_t Under, unsigned Alpha) {
  uint32_t Out = 0;
  for (int Shift = 0; Shift <= 16; Shift += 8) {
    unsigned A = (Over >> Shift) & 0xFF, B = (Under >> Shift) & 0xFF;
    Out |= ((A * Alpha + B * (255 - Alpha) + 127) / 255) << Shift;
  }
  return Out;
}

// Lays a layered window's image over Base at (X, Y), within Clip (Base
// coordinates): its colour key shows what is beneath, its alpha mixes.
void layOver(Image &Base, const Image &Top, LONG X, LONG Y, const RECT &Clip, COLORREF Key,
             BYTE Alpha, DWORD Flags) {
  const uint32_t KeyRgb = rgbOf(Key);
  for (int Row = 0; Row < Top.Height; ++Row) {
    LONG By = Y + Row;
    // Clip may reach beyond Base, so both limits are applied here; without the 0 and Base.Height
    // bounds the index below could leave the pixel array.
    if (By < std::max<LONG>(Clip.top, 0) || By >= std::min<LONG>(Clip.bottom, Base.Height))
      continue;
    for (int Col = 0; Col < Top.Width; ++Col) {
      LONG Bx = X + Col;
      if (Bx < std::max<LONG>(Clip.left, 0) || Bx >= std::min<LONG>(Clip.right, Base.Width))
        continue;
      uint32_t P = Top.at(Col, Row);
      // The key is tested on the unmixed pixel, before alpha. A key pixel leaves Base untouched
      // whatever the alpha is.
      if ((Flags & LWA_COLORKEY) && P == KeyRgb)
        continue;
      uint32_t &Under = Base.Pixels[static_cast<size_t>(By) * Base.Width + Bx];
      Under = (Flags & LWA_ALPHA) ? blend(P, Under, Alpha) : P;
    }
  }
}

Image composeOwn(const std::shared_ptr<Window> &W);

// Lays the layered windows among W's descendants over Base, where W's
// client area starts at (X, Y).
void layDescendants(Image &Base, const std::shared_ptr<Window> &W, LONG X, LONG Y,
                    const RECT &Clip) {
  std::vector<uint32_t> Children = childrenOf(handleValue(W->Handle));
  // Walked from the back, so the child that childrenOf lists first is laid last and ends up on
  // top.
  for (auto It = Children.rbegin(); It != Children.rend(); ++It) {
    std::shared_ptr<Window> C = localWindow(handleOf(*It));
    if (!C)
      continue;
    RECT Rect, Client;
    uint32_t Style, Ex;
    COLORREF Key;
    BYTE Alpha;
    DWORD Flags;
    {
      // The fields are copied together under the lock and it is released before going deeper:
      // composeOwn takes the same non-recursive mutex, so holding it across the calls below would
      // deadlock.
      std::lock_guard<std::mutex> Guard(processState().Lock);
      Rect = C->Rect;
      Client = C->Client;
      Style = C->Style;
      Ex = C->ExStyle;
      Key = C->LayeredKey;
      Alpha = C->LayeredAlpha;
      Flags = C->LayeredFlags;
    }
    // A hidden child is skipped with everything below it, as nothing inside it can show.
    if (!(Style & WS_VISIBLE))
      continue;
    const LONG Cx = X + Rect.left, Cy = Y + Rect.top;
    // composeOwn already lays the layered windows inside C, so C goes over Base as one finished
    // picture and the walk does not enter it again.
    if (Ex & WS_EX_LAYERED) {
      layOver(Base, composeOwn(C), Cx, Cy, Clip, Key, Alpha, Flags);
      continue;
    }
    // A plain child is already in Base; it is entered just to find layered windows deeper down,
    // which may show no further than its client area. With X = 5, Rect.left = 10 and Client.left =
    // 2, Cx is 15 and the child's client starts at 17.
    RECT Inner{std::max(Clip.left, Cx + Client.left), std::max(Clip.top, Cy + Client.top),
               std::min(Clip.right, Cx + Client.right), std::min(Clip.bottom, Cy + Client.bottom)};
    layDescendants(Base, C, Cx + Client.left, Cy + Client.top, Inner);
  }
}

// The window as it shows, from its surface, with its shape and the layered
// windows inside it.
Image composeOwn(const std::shared_ptr<Window> &W) {
  // A child's pixels are read from the surface of the window topOf gives; At is where W begins in
  // that surface.
  std::shared_ptr<Window> Owner = topOf(W);
  Image Whole = pixelsOf(surfaceOf(Owner));
  POINT At = surfaceOffset(W, false);
  RECT Rect, Client;
  // Created before the lock is taken and filled under it, so the loop can test a private copy
  // while other threads are free to change W->Shape. It is deleted after the loop.
  HRGN Shape = CreateRectRgn(0, 0, 0, 0);
  bool Shaped;
  {
    std::lock_guard<std::mutex> Guard(processState().Lock);
    Rect = W->Rect;
    Client = W->Client;
    Shaped = W->Shape && CombineRgn(Shape, W->Shape, nullptr, RGN_COPY) != ERROR;
  }
  Image Out;
  Out.Width = std::max<LONG>(Rect.right - Rect.left, 0);
  Out.Height = std::max<LONG>(Rect.bottom - Rect.top, 0);
  // Starts black, which is what stays where the surface does not reach or the shape cuts the
  // window away.
  Out.Pixels.assign(static_cast<size_t>(Out.Width) * Out.Height, 0);
  for (int Y = 0; Y < Out.Height; ++Y)
    for (int X = 0; X < Out.Width; ++X) {
      LONG Sx = At.x + X, Sy = At.y + Y;
      // A window may stick out of its surface on any side, so each source position is checked
      // before it is read.
      if (Sx < 0 || Sy < 0 || Sx >= Whole.Width || Sy >= Whole.Height)
        continue;
      if (Shaped && !PtInRegion(Shape, X, Y))
        continue; // outside its shape a window shows nothing
      Out.Pixels[static_cast<size_t>(Y) * Out.Width + X] = Whole.at(Sx, Sy);
    }
  DeleteObject(Shape);
  // In W's own coordinates, where (0, 0) is the corner of its frame. Descendants are held to the
  // client area, so a layered child cannot cover the frame.
  RECT Clip{Client.left, Client.top, Client.right, Client.bottom};
  layDescendants(Out, W, Client.left, Client.top, Clip);
  return Out;
}

// Paints whatever the window and its children have pending, on the thread
// that owns them.
void bringUpToDate(HWND Handle, const std::shared_ptr<Window> &W) {
  // A window is painted by its owning thread: directly when that is the caller, otherwise by a
  // message that waits for the owner. If the owner does not answer in time, the picture is taken
  // from what the surface holds by then.
  if (W->Tid == currentTid()) {
    RedrawWindow(Handle, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    return;
  }
  RedrawRequest Request{0, RECT{}, RDW_UPDATENOW | RDW_ALLCHILDREN};
  COPYDATASTRUCT Copy{0, sizeof(Request), &Request};
  DWORD_PTR Ignored;
  SendMessageTimeout(Handle, WM_TAVISK_REDRAW, 0, reinterpret_cast<LPARAM>(&Copy), SMTO_NORMAL,
                     RequestTimeoutMs, &Ignored);
}

std::optional<Image> renderOwn(HWND Handle, const std::shared_ptr<Window> &W) {
  bringUpToDate(Handle, W);
  // Painting runs the window's own code, which may destroy it, so the handle is looked up again
  // before composing.
  if (!localWindow(Handle)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return std::nullopt;
  }
  Image Out = composeOwn(W);
  // A layered top-level window over nothing: its key shows black, its
  // alpha darkens it.
  COLORREF Key;
  BYTE Alpha;
  DWORD Flags;
  bool Layered;
  {
    std::lock_guard<std::mutex> Guard(processState().Lock);
    // Just a top-level window gets this treatment. A layered child rendered by itself is shown
    // with its key and alpha not applied, since those are for laying it over a parent.
    Layered = !W->Child && (W->ExStyle & WS_EX_LAYERED);
    Key = W->LayeredKey;
    Alpha = W->LayeredAlpha;
    Flags = W->LayeredFlags;
  }
  if (Layered) {
    // Out is laid over a black image of the same size, so key pixels stay black and alpha dims the
    // rest: white (255) at alpha 128 becomes 128.
    Image Black = Out;
    std::fill(Black.Pixels.begin(), Black.Pixels.end(), 0);
    layOver(Black, Out, 0, 0, RECT{0, 0, Out.Width, Out.Height}, Key, Alpha, Flags);
    Out = std::move(Black);
  }
  return Out;
}

bool writeImagePng(const Image &Picture, const std::string &Path) {
  // A window of no width or height has no picture to write, and this is reported as a bad
  // parameter before any bitmap is made.
  if (Picture.Width <= 0 || Picture.Height <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  HBITMAP Bitmap = CreateBitmap(Picture.Width, Picture.Height, 1, 32, Picture.Pixels.data());
  if (!Bitmap)
    return false;
  bool Ok = gdi::writePng(Bitmap, Path.c_str());
  DeleteObject(Bitmap);
  return Ok;
}

std::optional<Image> readPng(const std::string &Path) {
  cairo_surface_t *S = cairo_image_surface_create_from_png(Path.c_str());
  // On failure cairo returns a surface in an error state, not null, so the status has to be asked
  // and the surface destroyed on this path too.
  if (cairo_surface_status(S) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(S);
    SetLastError(ERROR_INVALID_DATA);
    return std::nullopt;
  }
  // cairo requires a flush before its pixel memory is read directly.
  cairo_surface_flush(S);
  Image Out;
  Out.Width = cairo_image_surface_get_width(S);
  Out.Height = cairo_image_surface_get_height(S);
  const int Stride = cairo_image_surface_get_stride(S);
  const unsigned char *Data = cairo_image_surface_get_data(S);
  Out.Pixels.resize(static_cast<size_t>(Out.Width) * Out.Height);
  for (int Y = 0; Y < Out.Height; ++Y)
    for (int X = 0; X < Out.Width; ++X) {
      uint32_t P;
      // Rows are Stride bytes apart, which may be more than Width * 4, so the source is addressed
      // by Stride and the packed Image by Width. The copy gives the pixel in native byte order,
      // and the mask drops its top byte.
      std::memcpy(&P, Data + static_cast<size_t>(Y) * Stride + static_cast<size_t>(X) * 4, 4);
      Out.Pixels[static_cast<size_t>(Y) * Out.Width + X] = P & 0x00FFFFFF;
    }
  cairo_surface_destroy(S);
  return Out;
}

// A file in the root's run folder for another process to write its answer to.
std::string scratchPath(const char *Suffix) {
  // The process id keeps processes apart and the counter keeps calls within one apart; it is
  // atomic because several threads may render at once. The third call in process 4711 gets
  // "render-4711-2" and the suffix.
  static std::atomic<unsigned> Next{0};
  return windowsRunDir() + "/render-" + std::to_string(::getpid()) + "-" +
         std::to_string(Next++) + Suffix;
}

// Asks the process that owns a window to write its picture or description
// to a file, and reads that back.
bool askOwnerToWrite(HWND Handle, RenderKind Kind, const std::string &Path) {
  // The size counts the closing zero, so the receiver gets the path as a complete C string.
  COPYDATASTRUCT Copy{0, static_cast<DWORD>(Path.size() + 1), const_cast<char *>(Path.c_str())};
  DWORD_PTR Result = 0;
  // Zero here means no answer came. If the window is gone by now the error is set to say so;
  // otherwise the error left by the send stands.
  if (!SendMessageTimeout(Handle, WM_TAVISK_RENDER, static_cast<WPARAM>(Kind),
                          reinterpret_cast<LPARAM>(&Copy), SMTO_NORMAL, RequestTimeoutMs, &Result)) {
    if (!IsWindow(Handle))
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // A nonzero answer is taken as an error code from the owner, the form in which renderOwnToFile
  // reports, and becomes this thread's last error.
  if (Result) {
    SetLastError(static_cast<DWORD>(Result));
    return false;
  }
  return true;
}

std::string hex(uint32_t V) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "0x%08X", V);
  return Text;
}

// Writes one line for the window, then its children two spaces deeper, each followed by its own
// children. A window without a record adds nothing, and the depth limit ends the recursion if the
// tree is damaged or changes underway.
void describeInto(std::ostringstream &Out, HWND Handle, HWND Focus, int Depth) {
  std::optional<WindowRecord> R = windowRecord(Handle);
  if (!R || Depth > 64)
    return;
  RECT Rect{};
  GetWindowRect(Handle, &Rect);
  Out << std::string(static_cast<size_t>(Depth) * 2, ' ') << '"' << R->Class << "\" id=" << R->Id
      << " \"" << R->Title << "\" (" << Rect.left << ',' << Rect.top << ',' << Rect.right << ','
      << Rect.bottom << ") style=" << hex(R->Style) << " exstyle=" << hex(R->ExStyle)
      << ((R->Style & WS_VISIBLE) ? " visible" : " hidden")
      << ((R->Style & WS_DISABLED) ? " disabled" : " enabled") << (Handle == Focus ? " focus" : "") << '\n';
  std::vector<uint32_t> Children = childrenOf(R->Handle);
  for (uint32_t Child : Children)
    describeInto(Out, handleOf(Child), Focus, Depth + 1);
}

bool writeText(const std::string &Text, const std::string &Path) {
  // The text is written beside its target and renamed into place, so a reader finds either the
  // whole text or no new file.
  std::string Temporary = Path + ".part";
  {
    std::ofstream File(Temporary, std::ios::binary | std::ios::trunc);
    File << Text;
    // Flushing here brings out a write error, such as a full disk, while the file can still be
    // dropped. The block then closes it before the rename.
    if (!File.flush()) {
      std::remove(Temporary.c_str());
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
  }
  if (std::rename(Temporary.c_str(), Path.c_str()) != 0) {
    std::remove(Temporary.c_str());
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  return true;
}

} // namespace

LRESULT renderOwnToFile(const std::shared_ptr<Window> &W, RenderKind Kind, const std::string &Path) {
  // Only into the root's run folder: the path comes from another process.
  const std::string &Dir = windowsRunDir();
  // The path must be a plain name directly in the folder. With Dir "/run", "/run/a.png" passes,
  // while "/run2/a.png" fails on the prefix and "/run/x/a.png" on the second slash.
  if (Path.compare(0, Dir.size() + 1, Dir + "/") != 0 || Path.find("..") != std::string::npos ||
      Path.find('/', Dir.size() + 1) != std::string::npos)
    return ERROR_ACCESS_DENIED;
  if (Kind == RenderKind::Description) {
    // With W in this process, describeWindow takes its local branch, reads the focus itself and
    // sends no further request.
    std::optional<std::string> Text = ui::describeWindow(W->Handle);
    return Text && writeText(*Text, Path) ? 0 : static_cast<LRESULT>(GetLastError());
  }
  std::optional<Image> Picture = renderOwn(W->Handle, W);
  if (!Picture)
    return static_cast<LRESULT>(GetLastError());
  return writeImagePng(*Picture, Path) ? 0 : static_cast<LRESULT>(GetLastError());
}

} // namespace tavisk::user

namespace tavisk::ui {

using namespace tavisk::user;

// A plain window shows its surface as it is: no shape, no layered window
// inside it to lay over.
static bool showsSurfaceAsIs(const std::shared_ptr<Window> &Top) {
  ProcessState &P = processState();
  // Held for the whole scan, as both the map and the parent links are read. The parents are
  // therefore looked up in the map directly.
  std::lock_guard<std::mutex> Guard(P.Lock);
  if (Top->Shape)
    return false;
  for (const auto &[Handle, W] : P.Windows) {
    if (!W->Child || !(W->ExStyle & WS_EX_LAYERED) || !(W->Style & WS_VISIBLE))
      continue;
    // Climbs from the layered child to its top-level window. The step limit ends the climb should
    // the parent links form a ring.
    std::shared_ptr<Window> Up = W;
    for (int Depth = 0; Up && Up->Child && Depth < 1000; ++Depth) {
      auto It = P.Windows.find(handleValue(Up->Parent));
      Up = It == P.Windows.end() ? nullptr : It->second;
    }
    // Hidden windows on the way up are not checked. Such a child merely sends the caller to
    // composeOwn, which leaves it out.
    if (Up == Top)
      return false;
  }
  return true;
}

// The window's rectangle when it is an own top-level window, with Area
// clipped to it.
static std::shared_ptr<Window> pictureArea(HWND Handle, RECT &Area) {
  std::shared_ptr<Window> W = localWindow(Handle);
  if (!W || W->Child || W->MessageOnly)
    return nullptr;
  RECT Rect;
  {
    std::lock_guard<std::mutex> Guard(processState().Lock);
    Rect = W->Rect;
  }
  // Area is measured from the window's top left corner and is rewritten for the caller. For a
  // window 100 wide, -10..120 becomes 0..100; an area wholly outside ends up empty and gives null.
  Area = RECT{std::max<LONG>(Area.left, 0), std::max<LONG>(Area.top, 0),
              std::min<LONG>(Area.right, Rect.right - Rect.left),
              std::min<LONG>(Area.bottom, Rect.bottom - Rect.top)};
  if (Area.right <= Area.left || Area.bottom <= Area.top)
    return nullptr;
  return W;
}

static bool pictureInto(const std::shared_ptr<Window> &W, const RECT &Area, uint32_t *Out) {
  // The direct copy avoids building the whole window; if it is not possible, the window is
  // composed and Area cut out of it.
  if (showsSurfaceAsIs(W) && gdi::copySurfacePixels(surfaceOf(W), Area, Out))
    return true;
  const Image Whole = composeOwn(W);
  const LONG Width = Area.right - Area.left;
  for (LONG Y = 0; Y < Area.bottom - Area.top; ++Y) {
    uint32_t *Row = Out + static_cast<size_t>(Y) * Width;
    // The window may have shrunk since Area was clipped, so each row starts black and just the
    // columns that still exist are copied. With Area 20..100 and a window now 60 wide, 40 columns
    // are copied and 40 stay black.
    std::fill(Row, Row + Width, 0);
    const LONG Sy = Area.top + Y;
    const LONG Columns = std::min<LONG>(Width, Whole.Width - Area.left);
    if (Sy < Whole.Height && Columns > 0)
      std::memcpy(Row, &Whole.Pixels[static_cast<size_t>(Sy) * Whole.Width + Area.left],
                  static_cast<size_t>(Columns) * sizeof(uint32_t));
  }
  return true;
}

// Room counts pixels, not bytes, and rows are packed at the clipped width. Area comes back clipped
// even when the room is too small. Pending painting is not done first, unlike in renderWindow.
bool windowPictureInto(HWND Handle, RECT &Area, uint32_t *Out, size_t Room) {
  std::shared_ptr<Window> W = pictureArea(Handle, Area);
  if (!W || !Out ||
      static_cast<size_t>(Area.right - Area.left) * static_cast<size_t>(Area.bottom - Area.top) > Room)
    return false;
  return pictureInto(W, Area, Out);
}

bool windowPicture(HWND Handle, RECT &Area, Image &Out) {
  std::shared_ptr<Window> W = pictureArea(Handle, Area);
  if (!W)
    return false;
  Out.Width = Area.right - Area.left;
  Out.Height = Area.bottom - Area.top;
  // Resized, not refilled: a caller that keeps its image between frames
  // keeps its memory too.
  Out.Pixels.resize(static_cast<size_t>(Out.Width) * Out.Height);
  return pictureInto(W, Area, Out.Pixels.data());
}

std::optional<Image> renderWindow(HWND Handle) {
  // A window of this process is rendered directly; for another process's window the owner writes a
  // PNG to a scratch file, which is read back and removed.
  if (std::shared_ptr<Window> W = localWindow(Handle))
    return renderOwn(Handle, W);
  if (!IsWindow(Handle)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return std::nullopt;
  }
  std::string Path = scratchPath(".png");
  if (!askOwnerToWrite(Handle, RenderKind::Png, Path))
    return std::nullopt;
  std::optional<Image> Picture = readPng(Path);
  ::unlink(Path.c_str());
  return Picture;
}

bool renderWindowToPng(HWND Handle, const std::string &Path) {
  std::optional<Image> Picture = renderWindow(Handle);
  return Picture && writeImagePng(*Picture, Path);
}

std::optional<std::string> describeWindow(HWND Handle) {
  // The tree is in the window directory; the focus is the owning thread's
  // own, so another process's window is described by its owner.
  HWND Focus = nullptr;
  if (std::shared_ptr<Window> W = localWindow(Handle)) {
    if (std::shared_ptr<ThreadQueue> Q = queueOfThread(W->Tid))
      Focus = Q->Focus.load();
  } else if (IsWindow(Handle)) {
    const std::string Path = scratchPath(".txt");
    const bool Written = askOwnerToWrite(Handle, RenderKind::Description, Path);
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Text;
    Text << In.rdbuf();
    ::unlink(Path.c_str());
    // The file's text counts just when the owner reported success; a partial or missing answer is
    // dropped with the file.
    if (Written)
      return Text.str();
    // An owner that does not answer: the directory's part, without the focus.
  }
  // Reached for own windows and as the fallback for others. Without a directory record there is
  // nothing to describe.
  if (!windowRecord(Handle)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return std::nullopt;
  }
  std::ostringstream Out;
  describeInto(Out, Handle, Focus, 0);
  return Out.str();
}

} // namespace tavisk::ui
