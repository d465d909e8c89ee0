// Streams with real motion checked by the outside decoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "motion_harness.h"

using namespace mvenc_test;

// Streams with real motion, half-sample vectors, B-pictures in every
// direction and field prediction (the two fields move apart) decode in both
// outside decoders to the encoder's own reconstruction.
TEST(MotionStreamPeer, DecodersFollowTheVectors) {
  if (!haveTool("ffmpeg") || !haveTool("mpeg2dec"))
    GTEST_SKIP() << "ffmpeg or mpeg2dec missing";
  // Sx and Sy are half samples per frame, so 3 shifts the picture by 1.5 samples each frame and an
  // odd step needs half-sample vectors between neighbouring frames.
  struct Case {
    const char *Name;
    int Format, Sx, Sy;
    bool Split;
  };
  const Case Cases[] = {
      {"mpeg1", MVENC_FORMAT_PROGRESSIVE | MVENC_FORMAT_MPEG1, 3, -1, false},
      {"mpeg2-progressive", MVENC_FORMAT_PROGRESSIVE, -3, 1, false},
      {"mpeg2-interlaced", 0, 2, 4, false},
      {"mpeg2-fields-apart", 0, 2, 0, true},
  };
  const int W = 352, H = 288, Frames = 31;
  for (const Case &C : Cases) {
    const bool Mpeg1 = (C.Format & MVENC_FORMAT_MPEG1) != 0;
    MvencParam P = baseParam(W, H, Mpeg1, Mpeg1 ? 1500000 : 3000000);
    P.iFormat = C.Format;
    // Keyed by display number: the loops below look up 0 to 30 and compare each entry with the
    // source picture generated for the same number.
    std::map<int, Picture> Recon;
    Tally T;
    T.Sx = C.Sx;
    T.Sy = C.Sy;
    T.Reconstruction = &Recon;
    const std::vector<uint8_t> Stream = encodeTranslating(P, Frames, T, C.Split);
    // Checked before any lookup, because operator[] on the map would insert an empty picture for a
    // missing number.
    ASSERT_EQ(int(Recon.size()), Frames) << C.Name;
    EXPECT_EQ(T.OutOfRange, 0) << C.Name;
    EXPECT_GT(T.Moving, T.Macroblocks / 2) << C.Name;
    if (C.Split) {
      EXPECT_GT(T.Field, T.Macroblocks / 4) << C.Name;
    }

    double SourcePsnr = 0;
    for (int I = 0; I < Frames; ++I)
      SourcePsnr += psnr(Recon[I], [&] {
        Picture S = translating(W, H, I, C.Sx, C.Sy, C.Split);
        return S;
      }());
    SourcePsnr /= Frames;

    TempDir Dir;
    const std::string File = Dir.path() + (Mpeg1 ? "/motion.m1v" : "/motion.m2v");
    ASSERT_TRUE(writeFile(File, Stream));
    // Both run over all pictures of both decoders; 99 also caps the figure printed when the
    // pictures are identical or nearly so.
    int Worst = 0;
    double WorstPsnr = 99;
    for (const auto &Decoded : {decodeWithFfmpeg(File, W, H), decodeWithMpeg2dec(File, W, H)}) {
      ASSERT_EQ(int(Decoded.size()), Frames) << C.Name;
      for (int I = 0; I < Frames; ++I) {
        const Picture &A = Recon[I], &B = Decoded[size_t(I)];
        for (size_t K = 0; K < A.Data.size(); ++K)
          Worst = std::max(Worst, std::abs(int(A.Data[K]) - int(B.Data[K])));
        WorstPsnr = std::min(WorstPsnr, psnr(A, B));
      }
    }
    std::printf("%s: %zu bytes, %d of %d macroblocks moving, %d field-predicted, PSNR vs source %.2f dB, "
                "decoders vs reconstruction max |d| %d, worst PSNR %.2f dB\n",
                C.Name, Stream.size(), T.Moving, T.Macroblocks, T.Field, SourcePsnr, Worst, WorstPsnr);
    // Decoders may round the inverse DCT differently, so small differences are accepted. The two
    // limits complement each other: with a peak of 255, an error of 4 in every sample passes here
    // but gives about 36 dB and fails the next check.
    EXPECT_LE(Worst, 4) << C.Name;
    EXPECT_GE(WorstPsnr, 45.0) << C.Name;
    // Agreement with the decoders says nothing about quality; this ties the reconstruction to the
    // source.
    EXPECT_GE(SourcePsnr, 30.0) << C.Name;
  }
}
