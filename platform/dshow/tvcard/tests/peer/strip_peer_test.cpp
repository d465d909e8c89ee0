// The picture's code strip read back after ffmpeg has coded the card's
// pictures as MPEG-2 at 352 x 240 and decoded them again.
#include "platform/dshow/tv_interfaces.h"
#include "platform/dshow/tvcard/picture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace tavisk::tvcard::test {
namespace {

// Draws sixty pictures into a raw file in a fresh temporary folder, passes it through two ffmpeg
// commands and decodes the strip from the luma that comes back. Each step reads the file the one
// before it wrote, so a failed command ends the test there. Frames are matched by position alone,
// which is why the decoded size is checked before any strip is read.
TEST(TvCardStripPeer, SurvivesMpeg2At352x240) {
  std::string Folder = (std::filesystem::temp_directory_path() / "tvcard-strip-XXXXXX").string();
  // mkdtemp replaces the X's in place, so from here Folder holds the real name.
  ASSERT_NE(mkdtemp(Folder.data()), nullptr);
  const int Width = 352, Height = 240, Frames = 60;
  std::string Raw = Folder + "/in.yuv", Coded = Folder + "/coded.m2v", Decoded = Folder + "/out.y";
  {
    // The enclosing block closes and flushes this stream before ffmpeg opens the file.
    std::ofstream Out(Raw, std::ios::binary);
    std::vector<uint8_t> Picture(pictureBytes(PictureFormat::Yv12, Width, Height));
    for (int N = 0; N < Frames; ++N) {
      PictureParams Params;
      Params.Format = PictureFormat::Yv12;
      Params.Width = Width;
      Params.Height = Height;
      Params.Signal = true;
      Params.Station = uint32_t(1 + N / 20); // three stations in turn
      Params.Input = PhysConn_Video_Tuner;
      Params.Frame = uint32_t(N);
      Params.Time = int64_t(N) * 333667;
      drawPicture(Params, Picture.data());
      // YV12 stores V before U; the raw file wants U first.
      size_t Luma = size_t(Width) * Height, Chroma = Luma / 4;
      Out.write(reinterpret_cast<const char *>(Picture.data()), std::streamsize(Luma));
      // V starts at byte 84480 and U at 84480 + 21120 = 105600.
      Out.write(reinterpret_cast<const char *>(Picture.data() + Luma + Chroma), std::streamsize(Chroma));
      Out.write(reinterpret_cast<const char *>(Picture.data() + Luma), std::streamsize(Chroma));
    }
  }
  std::string Encode = "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s 352x240 -r 30000/1001 -i '" +
                       Raw + "' -c:v mpeg2video -b:v 1500k -g 15 -bf 2 '" + Coded + "'";
  ASSERT_EQ(std::system(Encode.c_str()), 0) << Encode;
  // Gray output is one byte per pixel without chroma, 84480 bytes a frame.
  std::string Decode = "ffmpeg -nostdin -v error -y -i '" + Coded + "' -f rawvideo -pix_fmt gray '" + Decoded + "'";
  ASSERT_EQ(std::system(Decode.c_str()), 0) << Decode;
  std::ifstream In(Decoded, std::ios::binary);
  std::vector<uint8_t> Lumas((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  ASSERT_EQ(Lumas.size(), size_t(Width) * Height * Frames);
  for (int N = 0; N < Frames; ++N) {
    uint32_t Code = readStrip(Lumas.data() + size_t(Width) * Height * size_t(N), Width, Width, Height);
    // Frame 45, for example, must name station 3 and frame 45.
    EXPECT_EQ(Code, stripCode(uint32_t(1 + N / 20), PhysConn_Video_Tuner, uint32_t(N))) << "frame " << N;
  }
  std::error_code Ignored;
  // With an error code, a failed clean-up does not throw.
  std::filesystem::remove_all(Folder, Ignored);
}

} // namespace
} // namespace tavisk::tvcard::test
