/*
 * Encodes a texture whose motion is known exactly and counts how many macroblock vectors match it.
 * encodeTranslating draws each frame, copies it into a ring slot and calls the encoder; the
 * encoder calls onCoded, which reads the vectors of P and B pictures and adds to the caller's
 * Tally. The tally's Sx and Sy serve both to draw the frames and to judge the vectors, so they
 * must be set before encoding and left alone during it.
 */
#include "motion_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ios>

#include "codec/mvenc/context.h"

namespace mvenc_test {

// A smooth texture (values on a 6-sample grid, interpolated between) moved
// by (Sx, Sy) half samples per frame: frame N shows texture(x + N Sx / 2).
// With Split, the bottom field moves the other way horizontally.
Picture translating(int W, int H, int N, int Sx, int Sy, bool Split) {
  Picture P;
  P.Width = W;
  P.Height = H;
  P.Data.assign(size_t(W) * H * 3 / 2, 128);
  // Hashes a grid point to a fixed value from 30 to 219, so a texture point looks the same in
  // every frame. The arithmetic is unsigned so that overflow wraps.
  auto Lattice = [](int I, int J) {
    uint32_t V = uint32_t(I) * 73856093u ^ uint32_t(J) * 19349663u;
    V ^= V >> 13;
    V *= 0x5bd1e995u;
    V ^= V >> 15;
    return double(V % 190 + 30);
  };
  constexpr int Cell = 12;  // grid spacing in half samples
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      // Positions in half samples, shifted well away from negative values.
      const int Hx = 2 * X + N * (Split && Y % 2 ? -Sx : Sx) + 4096, Hy = 2 * Y + N * Sy + 4096;
      // Division and remainder round towards zero, so both positions must not be negative; the
      // 4096 offset allows for that much backward motion. Position 4096 lies in cell 341, a third
      // of the way across.
      const int I = Hx / Cell, J = Hy / Cell;
      const double Fx = double(Hx % Cell) / Cell, Fy = double(Hy % Cell) / Cell;
      const double Top = Lattice(I, J) * (1 - Fx) + Lattice(I + 1, J) * Fx;
      const double Bottom = Lattice(I, J + 1) * (1 - Fx) + Lattice(I + 1, J + 1) * Fx;
      P.Data[size_t(Y * W + X)] = uint8_t(std::lround(Top * (1 - Fy) + Bottom * Fy));
    }
  return P;
}

void fillFrame(MvencFrameSlot &Slot, const Picture &Src, const MvencParam &P) {
  for (int R = 0; R < P.iHeight; ++R)
    std::memcpy(Slot.pucFrame + R * P.iLumaStride, Src.Data.data() + R * P.iWidth, size_t(P.iWidth));
  uint8_t *C = Slot.pucFrame + P.iLumaStride * P.iHeight;
  for (int R = 0; R < P.iHeight; ++R)  // both chrominance planes
    std::memset(C + R * P.iChromaStride, 128, size_t(P.iChromaWidth));
  Slot.iFilled = 1;
}

// An f_code of 1 allows -16 to 15, and 2 allows -32 to 31. FCode must be at least 1.
static bool inRange(int32_t V, int32_t FCode) {
  const int32_t Half = 16 << (FCode - 1);
  return V >= -Half && V < Half;
}

// Checks the macroblocks of each predicted picture as it is coded.
static void onCoded(void *User, Gv &G, const mvenc::PicParam &P) {
  auto &T = *static_cast<Tally *>(User);
  const int Type = P[mvenc::kPwType];
  ++T.Pictures[Type];
  if (T.Reconstruction) {
    Picture Pic;
    Pic.Width = G.Width;
    Pic.Height = G.Height;
    Pic.Data.resize(size_t(G.Width) * G.Height * 3 / 2);
    const uint8_t *Frame = G.LFrmIndex[P[mvenc::kPwRecon]];
    uint8_t *O = Pic.Data.data();
    for (int R = 0; R < G.Height; ++R, O += G.Width)
      std::memcpy(O, Frame + R * G.LumaStride, size_t(G.Width));
    const uint8_t *Cb = Frame + G.LumaStride * G.Height;
    for (int R = 0; R < G.Height; ++R, O += G.ChromaWidth)  // Cb rows, then Cr rows
      std::memcpy(O, Cb + R * G.ChromaStride, size_t(G.ChromaWidth));
    (*T.Reconstruction)[P[mvenc::kPwDisplay]] = std::move(Pic);
  }
  if (Type != mvenc::kTypeP && Type != mvenc::kTypeB)
    return;
  // The macroblock data is found by P's position in G.Pic, so P must be a reference to that
  // array's element, not a copy.
  const mvenc::MbParam &Mb = G.Mb[size_t(&P - G.Pic.data())];
  const int32_t D = P[mvenc::kPwDisplay];
  // Distances in display order. For display 4 between references 3 and 6, Df is 1 and Db is 2, so
  // Sx = 3 expects 3 forward and -6 backward.
  const int32_t Df = D - P[mvenc::kPwPrevRef], Db = P[mvenc::kPwNextRef] - D;
  for (int32_t A = 0; A < G.MbCount; ++A) {
    ++T.Macroblocks;
    const int Kind = Mb.MbType[A];
    // Intra macroblocks stay in the Macroblocks total but can never count as true.
    if (Kind == mvenc::kMbIntra)
      continue;
    const bool Field = Mb.MotionType[A] != 0;
    T.Field += Field;
    bool Ok = true;
    for (int Dir = 0; Dir < 2; ++Dir) {
      // Bit 2 of the type means forward and bit 1 backward; an interpolated macroblock has both
      // and is checked twice.
      if (!(Kind & (Dir ? 1 : 2)))
        continue;
      const int32_t *V = (Dir ? Mb.MvBak : Mb.MvFor) + 4 * A;
      // Counted per direction from the first vector, so one macroblock can add 2.
      T.Moving += V[0] != 0 || V[1] != 0;
      const int32_t Dist = Dir ? -Db : Df;
      const int32_t Fh = P[mvenc::kPwFCode + 2 * Dir], Fv = P[mvenc::kPwFCode + 2 * Dir + 1];
      for (int K = 0; K < (Field ? 2 : 1); ++K)
        T.OutOfRange += !inRange(V[2 * K], Fh) || !inRange(V[2 * K + 1], Fv);
      // Field vectors count half field lines: half the frame figure.
      Ok = Ok && V[0] == Dist * T.Sx && V[1] == Dist * T.Sy / (Field ? 2 : 1);
      // Both field vectors must agree. With Split and a horizontal step the fields move apart, so
      // a macroblock that follows each field is not counted as true.
      if (Field)
        Ok = Ok && V[2] == V[0] && V[3] == V[1];
    }
    T.True += Ok;
  }
}

// Encodes Frames pictures of the translating texture; the hook fills T.
std::vector<uint8_t> encodeTranslating(MvencParam P, int Frames, Tally &T, bool Split) {
  std::vector<uint8_t> Stream;
  HMVENC E = nullptr;
  if (iInitCorvaneMpegEncoderQvxo(0, &E) != 0)
    return Stream;
  // Stricter than an error check: a warning also fails the test, though encoding goes on.
  EXPECT_EQ(iSetParamCorvaneMpegEncoderQvxo(&P, E), 0u);
  E->CodedHook = onCoded;
  E->CodedHookUser = &T;
  E->ReconstructAll = T.Reconstruction != nullptr;
  std::vector<uint8_t> Out(size_t(P.iOutBufferSize) + 64);
  for (int N = 0; N < Frames; ++N) {
    MvencFrameSlot &Slot = *P.pprFrameRing[N % P.iNumOfFrames];
    fillFrame(Slot, translating(P.iWidth, P.iHeight, N, T.Sx, T.Sy, Split), P);
    Slot.iFrameNo = N;
    int32_t Bytes = 0;
    const uint32_t R = N == Frames - 1 ? iLastEncodeCorvaneMpegEncoderQvxo(Out.data(), N, &Bytes, E)
                                       : iEncodeCorvaneMpegEncoderQvxo(Out.data(), N, &Bytes, E);
    EXPECT_EQ(R & MVENC_SEVERITY_ERROR, 0u) << std::hex << R;
    Stream.insert(Stream.end(), Out.begin(), Out.begin() + Bytes);
    // Leaves the loop rather than the function, so the encoder is still finalised and released.
    if (R & MVENC_SEVERITY_ERROR)
      break;
  }
  iFinalizeCorvaneMpegEncoderQvxo(E);
  iExitCorvaneMpegEncoderQvxo(&E);
  return Stream;
}

}  // namespace mvenc_test
