// The thumbnail pictures: the stored 12-bit picture widened byte by byte,
// the half-size average, the bitmaps made of them, and slots that a writer
// overwrites while the strip copies them.
#include "tvdeck/filmroll/thumbnail_loader.h"
#include "tvdeck/filmroll/tests/fake_index_store.h"

#include "filters/common/capsule_format.h"

#include <gtest/gtest.h>

#include <thread>

namespace tvdeck::filmroll::test {
namespace {

// The BGR bytes of pixel (X, Y), Y = 0 the top row, in a bottom-up picture.
const uint8_t *pixelAt(const uint8_t *Rgb, int Width, int Height, int X, int Y) {
  return Rgb + (size_t(Height - 1 - Y) * Width + X) * 3;
}

TEST(ThumbnailPictureTest, EachStoredByteGivesItsHighNibbleThenItsLowNibble) {
  std::vector<uint8_t> Stored(PictureBytes, 0);
  Stored[0] = 0xAB;
  Stored[1] = 0x0F;
  Stored[2] = 0xF0;
  Stored[PictureBytes - 1] = 0x5C;
  Picture Rgb;
  expandThumbnail(Stored.data(), Rgb.data());
  EXPECT_EQ(Rgb[0], 0xA0);
  EXPECT_EQ(Rgb[1], 0xB0);
  EXPECT_EQ(Rgb[2], 0x00);
  EXPECT_EQ(Rgb[3], 0xF0);
  EXPECT_EQ(Rgb[4], 0xF0);
  EXPECT_EQ(Rgb[5], 0x00);
  EXPECT_EQ(Rgb[PictureRgbBytes - 2], 0x50);
  EXPECT_EQ(Rgb[PictureRgbBytes - 1], 0xC0);
}

TEST(ThumbnailPictureTest, PixelsKeepTheirPlaceAndColourAsTheRecorderStoredThem) {
  // Pixels written by the recorder's own layout code; each component c
  // must come out as 16 x c, blue green red, at the same place.
  struct Case {
    int X, Y;
    tavisk::capsule::Pixel12 Value;
  } Cases[] = {
      {0, 0, {1, 2, 3}}, {1, 0, {4, 5, 6}}, {79, 0, {15, 0, 15}}, {0, 59, {7, 8, 9}}, {41, 30, {10, 11, 12}},
  };
  std::vector<uint8_t> Stored(PictureBytes, 0);
  for (const Case &C : Cases)
    tavisk::capsule::setThumbnailPixel(Stored.data(), size_t(C.X), size_t(C.Y), C.Value);
  Picture Rgb;
  expandThumbnail(Stored.data(), Rgb.data());
  for (const Case &C : Cases) {
    const uint8_t *P = pixelAt(Rgb.data(), ThumbWidth, ThumbHeight, C.X, C.Y);
    EXPECT_EQ(P[0], C.Value.Blue * 16) << C.X << "," << C.Y;
    EXPECT_EQ(P[1], C.Value.Green * 16) << C.X << "," << C.Y;
    EXPECT_EQ(P[2], C.Value.Red * 16) << C.X << "," << C.Y;
  }
}

TEST(ThumbnailPictureTest, HalfSizeAveragesEachTwoByTwoBlockPerComponent) {
  Picture Rgb{};
  // The block of half-size pixel (3, 2) (top-down): full pixels (6..7, 4..5).
  const uint8_t Blocks[4][3] = {{0x10, 0xF0, 0x00}, {0x20, 0xF0, 0x00}, {0x30, 0xF0, 0x10}, {0x50, 0xE0, 0x20}};
  const int Xs[4] = {6, 7, 6, 7}, Ys[4] = {4, 4, 5, 5};
  for (int I = 0; I < 4; ++I) {
    uint8_t *P = const_cast<uint8_t *>(pixelAt(Rgb.data(), ThumbWidth, ThumbHeight, Xs[I], Ys[I]));
    std::copy(Blocks[I], Blocks[I] + 3, P);
  }
  HalfPicture Half;
  halveThumbnail(Rgb.data(), Half.data());
  const uint8_t *P = pixelAt(Half.data(), HalfWidth, HalfHeight, 3, 2);
  EXPECT_EQ(P[0], (0x10 + 0x20 + 0x30 + 0x50) >> 2);
  EXPECT_EQ(P[1], (0xF0 * 3 + 0xE0) >> 2) << "truncated, not rounded";
  EXPECT_EQ(P[2], (0x10 + 0x20) >> 2);
  EXPECT_EQ(pixelAt(Half.data(), HalfWidth, HalfHeight, 3, 1)[0], 0);
  EXPECT_EQ(pixelAt(Half.data(), HalfWidth, HalfHeight, 4, 2)[0], 0);
}

TEST(ThumbnailPictureTest, BitmapsHoldThePictureInBothSizes) {
  Picture Rgb;
  for (size_t I = 0; I < Rgb.size(); ++I)
    Rgb[I] = uint8_t((I * 7) & 0xF0);
  // The strip's device context has the screen's depth, as the screen's has.
  HDC Dc = GetDC(nullptr);
  HDC Reader = CreateCompatibleDC(Dc);
  for (bool Full : {true, false}) {
    HBITMAP Bitmap = MakeThumbnailBitmap(Dc, Rgb, Full);
    ASSERT_NE(Bitmap, nullptr);
    BITMAP Shape{};
    GetObject(Bitmap, sizeof Shape, &Shape);
    EXPECT_EQ(Shape.bmWidth, Full ? 80 : 40);
    EXPECT_EQ(Shape.bmHeight, Full ? 60 : 30);
    EXPECT_GE(Shape.bmBitsPixel, 24);
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    Info.bmiHeader.biWidth = Shape.bmWidth;
    Info.bmiHeader.biHeight = Shape.bmHeight;
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 24;
    std::vector<uint8_t> Back(size_t(Shape.bmWidth) * Shape.bmHeight * 3);
    EXPECT_EQ(GetDIBits(Reader, Bitmap, 0, UINT(Shape.bmHeight), Back.data(), &Info, DIB_RGB_COLORS), Shape.bmHeight);
    if (Full) {
      EXPECT_TRUE(std::equal(Back.begin(), Back.end(), Rgb.begin()));
    } else {
      HalfPicture Half;
      halveThumbnail(Rgb.data(), Half.data());
      EXPECT_TRUE(std::equal(Back.begin(), Back.end(), Half.begin()));
    }
    DeleteObject(Bitmap);
  }
  DeleteDC(Reader);
  ReleaseDC(nullptr, Dc);
}

TEST(ThumbnailSlotTest, ACopyIsWholeOrNone) {
  // One slot overwritten again and again with two records of different
  // pictures while the strip's side copies it: every copy it keeps is one
  // picture throughout.
  auto Slot = std::make_unique<ThumbnailSlot>();
  const std::vector<uint8_t> First = indexRecord(0, 0, 0x11), Second = indexRecord(0, 0, 0x22);
  Slot->fill(First.data(), 1);
  std::atomic<bool> Done{false};
  std::atomic<int> Spins{0};
  std::thread Writer([&] {
    for (int I = 0; !Done; ++I) {
      Slot->fill((I & 1 ? First : Second).data(), I & 1 ? 1 : 2);
      // Leaves the slot whole for about as long as a copy takes, so that
      // copies start on a whole slot and the next fill runs into them.
      for (int Spin = 0; Spin < 2000; ++Spin)
        Spins.fetch_add(1, std::memory_order_relaxed);
    }
  });
  int Kept = 0, Torn = 0;
  Picture Copy;
  // Until enough copies were kept to mean something, slow builds included.
  for (int Attempt = 0; Attempt < 5'000'000 && (Attempt < 100'000 || Kept < 200); ++Attempt) {
    const uint32_t N = Attempt & 1 ? 1 : 2;
    if (!Slot->copyIf(N, Copy))
      continue;
    ++Kept;
    const uint8_t Expected = N == 1 ? 0x10 : 0x20;
    if (std::any_of(Copy.begin(), Copy.end(), [&](uint8_t B) { return B != Expected; }))
      ++Torn;
  }
  Done = true;
  Writer.join();
  EXPECT_EQ(Torn, 0) << "of " << Kept << " copies kept";
  EXPECT_GT(Kept, 0);
  Slot->fill(First.data(), 1);
  EXPECT_TRUE(Slot->copyIf(1, Copy));
  EXPECT_FALSE(Slot->copyIf(2, Copy));
  EXPECT_FALSE(Slot->copyIf(EmptySlot, Copy));
}

} // namespace
} // namespace tvdeck::filmroll::test
