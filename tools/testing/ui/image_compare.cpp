/*
 * Decides whether a rendered picture still looks like its stored PNG, and reads and writes such
 * PNGs through cairo. matchesGolden either overwrites the golden, when the environment asks for
 * it, or loads it, has compareImages count the differing pixels and turns that count into a test
 * result. Pixels are 32-bit words with the colour in the low 24 bits, as in cairo's RGB24, so
 * loading and saving need no reordering of channels.
 */
#include "tools/testing/ui/image_compare.h"

#include <cairo.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace tavisk::testing::ui {

using tavisk::ui::Image;

// Right and bottom are exclusive: a mask of {10, 10, 20, 20} covers pixels 10 to 19 each way, and
// an empty rectangle covers nothing.
static bool masked(const std::vector<RECT> &Masks, int X, int Y) {
  for (const RECT &M : Masks)
    if (X >= M.left && X < M.right && Y >= M.top && Y < M.bottom)
      return true;
  return false;
}

Comparison compareImages(const Image &Actual, const Image &Expected, int PerChannel,
                         const std::vector<RECT> &Masks) {
  Comparison Out;
  Out.SameSize = Actual.Width == Expected.Width && Actual.Height == Expected.Height;
  // No pixel is looked at here, so Differing stays 0; a caller must check SameSize before trusting
  // the count.
  if (!Out.SameSize)
    return Out;
  for (int Y = 0; Y < Actual.Height; ++Y)
    for (int X = 0; X < Actual.Width; ++X) {
      if (masked(Masks, X, Y))
        continue;
      uint32_t A = Actual.at(X, Y), B = Expected.at(X, Y);
      bool Near = true;
      // Blue, green and red in turn; the top byte is ignored. With PerChannel 2, 0x102030 matches
      // 0x122030 but not 0x132030.
      for (int Shift = 0; Shift <= 16; Shift += 8)
        Near = Near && std::abs(static_cast<int>((A >> Shift) & 0xFF) -
                                static_cast<int>((B >> Shift) & 0xFF)) <= PerChannel;
      if (Near)
        continue;
      if (Out.Differing++ == 0) {
        Out.FirstX = X;
        Out.FirstY = Y;
      }
    }
  return Out;
}

std::optional<Image> loadPng(const std::string &Path) {
  cairo_surface_t *S = cairo_image_surface_create_from_png(Path.c_str());
  if (cairo_surface_status(S) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(S);
    return std::nullopt;
  }
  cairo_surface_flush(S);
  Image Out;
  Out.Width = cairo_image_surface_get_width(S);
  Out.Height = cairo_image_surface_get_height(S);
  // A cairo row may be padded, so rows are found by the stride and not by Width * 4.
  const int Stride = cairo_image_surface_get_stride(S);
  const unsigned char *Data = cairo_image_surface_get_data(S);
  Out.Pixels.resize(static_cast<size_t>(Out.Width) * Out.Height);
  for (int Y = 0; Y < Out.Height; ++Y)
    for (int X = 0; X < Out.Width; ++X) {
      uint32_t P;
      std::memcpy(&P, Data + static_cast<size_t>(Y) * Stride + static_cast<size_t>(X) * 4, 4);
      Out.Pixels[static_cast<size_t>(Y) * Out.Width + X] = P & 0x00FFFFFF;
    }
  cairo_surface_destroy(S);
  return Out;
}

bool savePng(const Image &Picture, const std::string &Path) {
  // cairo wants a writable buffer and does not copy it, so Rows has to outlive the surface.
  std::vector<uint32_t> Rows = Picture.Pixels;
  cairo_surface_t *S = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char *>(Rows.data()), CAIRO_FORMAT_RGB24, Picture.Width,
      Picture.Height, Picture.Width * 4);
  // Written beside the target and renamed over it only when complete, so a failed write leaves an
  // existing golden as it was.
  std::string Temporary = Path + ".part";
  bool Ok = cairo_surface_write_to_png(S, Temporary.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(S);
  Ok = Ok && std::rename(Temporary.c_str(), Path.c_str()) == 0;
  if (!Ok)
    std::remove(Temporary.c_str());
  return Ok;
}

::testing::AssertionResult matchesGolden(const Image &Actual, const std::string &GoldenPath,
                                         Tolerance Allowed, const std::vector<RECT> &Masks) {
  // Checked before loading, so a golden that does not exist yet can be created; a value other than
  // exactly "1" compares as usual.
  const char *Update = std::getenv("TAVISK_UPDATE_GOLDEN");
  if (Update && std::strcmp(Update, "1") == 0) {
    if (!savePng(Actual, GoldenPath))
      return ::testing::AssertionFailure() << "could not write " << GoldenPath;
    return ::testing::AssertionSuccess();
  }
  std::optional<Image> Expected = loadPng(GoldenPath);
  if (!Expected)
    return ::testing::AssertionFailure()
           << "no golden " << GoldenPath << " (TAVISK_UPDATE_GOLDEN=1 writes it)";
  Comparison C = compareImages(Actual, *Expected, Allowed.PerChannel, Masks);
  if (C.SameSize && C.Differing <= Allowed.DifferingBudget)
    return ::testing::AssertionSuccess();
  // A golden named menu.png leaves menu.actual.png in the temporary folder.
  std::string Seen = (std::filesystem::temp_directory_path() /
                      (std::filesystem::path(GoldenPath).stem().string() + ".actual.png"))
                         .string();
  savePng(Actual, Seen);
  auto Failure = ::testing::AssertionFailure();
  if (!C.SameSize)
    return Failure << "size " << Actual.Width << "x" << Actual.Height << ", golden "
                   << Expected->Width << "x" << Expected->Height << "; rendered: " << Seen;
  return Failure << C.Differing << " pixels differ (budget " << Allowed.DifferingBudget
                 << "), first at " << C.FirstX << "," << C.FirstY << "; rendered: " << Seen;
}

} // namespace tavisk::testing::ui
