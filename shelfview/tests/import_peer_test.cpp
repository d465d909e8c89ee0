// A scene set whose scene index brings no picture for each scene: every
// picture is decoded from the movie (an ffmpeg program stream) at its
// scene's position, shrunk to 80 x 60 and packed as the index stores it.
#include "import_machine.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/kernel.h"
#include "recoder/pipeline/tests/peer_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace shelfview::test {
namespace {

class ImportPeerTest : public ImportMachine {};

// The pack start nearest after At.
size_t packAfter(const std::vector<uint8_t> &Movie, size_t At) {
  for (; At + 4 <= Movie.size(); ++At)
    if (Movie[At] == 0 && Movie[At + 1] == 0 && Movie[At + 2] == 1 && Movie[At + 3] == 0xBA)
      return At;
  return 0;
}

TEST_F(ImportPeerTest, ASceneSetWithoutAPicturePerSceneDecodesEveryPictureFromTheMovie) {
  if (!recoder_testing::haveTool("ffmpeg"))
    GTEST_SKIP() << "ffmpeg is needed";
  recoder_testing::TempDir Dir;
  std::string Out;
  ASSERT_TRUE(recoder_testing::capture(
      "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -t 4 -c:v mpeg2video -b:v 6M "
      "-g 15 -bf 2 -aspect 4:3 -pix_fmt yuv420p -f vob '" + Dir.path("src.mpg") + "'",
      Out));
  const std::vector<uint8_t> Movie = recoder_testing::readFile(Dir.path("src.mpg"));
  ASSERT_GT(Movie.size(), 2u << 20);
  const std::vector<uint32_t> Positions = {0, uint32_t(packAfter(Movie, Movie.size() / 2))};

  // Two scenes, one picture entry: the pictures come from the movie.
  Bytes Scenes(324 + 2 * 45 + 7204, 0);
  std::memcpy(Scenes.data(), "SCix", 4);
  Scenes[4] = 0x44;
  Scenes[5] = 1;
  Scenes[14] = 2;
  Scenes[20] = 1;
  const uint32_t SceneAt = 324, PictureAt = 324 + 90;
  std::memcpy(Scenes.data() + 22, &SceneAt, 4);
  std::memcpy(Scenes.data() + 26, &PictureAt, 4);
  Scenes[38] = uint8_t(QualtabTQtoSsxQ(1));
  for (size_t S = 0; S < 2; ++S)
    std::memcpy(Scenes.data() + SceneAt + S * 45 + 6, &Positions[S], 4);
  std::memset(Scenes.data() + PictureAt + 4, 0x11, 7200);
  writeFile(exportPath("peer.mpg"), Movie);
  writeFile(exportPath("peer.scx"), Scenes);

  ASSERT_TRUE(Api->ImportCapsuleFiles(exportPath("peer.mpg"), "Decoded"));
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  const Bytes Index = indexOf(capsuleNamed("Decoded"));
  ASSERT_EQ(Index.size(), 328u + 2 * 7220);

  CMpegThumbnail Decoder;
  for (size_t S = 0; S < 2; ++S) {
    SCOPED_TRACE(S);
    const size_t From = Positions[S];
    const size_t N = std::min<size_t>(Movie.size() - From, 1 << 20);
    ASSERT_GT(Decoder.DecodePicture(Movie.data() + From, int(N)), 0);
    std::vector<uint8_t> Small(14400);
    Decoder.ScaleTo(Small.data(), 80, 60);
    std::vector<uint8_t> Packed(7200);
    for (size_t K = 0; K < 7200; ++K)
      Packed[K] = uint8_t((Small[2 * K] & 0xF0) | (Small[2 * K + 1] >> 4));
    const uint8_t *Stored = Index.data() + 328 + S * 7220 + 20;
    EXPECT_EQ(std::vector<uint8_t>(Stored, Stored + 7200), Packed);
    // A picture, not the entry's filler nor black.
    EXPECT_GT(std::count_if(Stored, Stored + 7200, [](uint8_t B) { return B != 0 && B != 0x11; }), 3000);
  }
}

} // namespace
} // namespace shelfview::test
