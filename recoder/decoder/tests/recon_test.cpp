// Reconstruction of bidirectional macroblocks whose backward reference cannot
// give a prediction (a broken stream, its store empty): the picture must show
// the forward prediction, whatever the memory the decoder used before held.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "recoder/decoder/instance.h"
#include "recoder/decoder/recon.h"
#include "recoder/decoder/vlc.h"

namespace mvdec {
namespace {

constexpr int kW = 32, kH = 32;

uint8_t lumaAt(int X, int Y) { return uint8_t(X * 7 + Y * 13); }
uint8_t cbAt(int X, int Y) { return uint8_t(X * 11 + Y * 29 + 3); }
uint8_t crAt(int X, int Y) { return uint8_t(X * 5 + Y * 31 + 200); }

// Fills the stack below the caller with Value, so that a buffer the next
// call leaves unwritten holds it rather than whatever happened to be there.
[[gnu::noinline]] void poisonStack(uint8_t Value) {
  volatile uint8_t Area[32 * 1024];
  for (auto &B : Area)
    B = Value;
}

// Reconstructs the lower right macroblock of a 32 x 32 B picture whose
// forward reference is a pattern and whose backward store holds nothing, as
// a bidirectional macroblock of MotionType (forward vectors (-8, -4)), after
// filling the stack with Poison; answers its 16 x 16 luma, then its Cb and Cr.
std::vector<uint8_t> reconstructWithoutBackward(SimdLevel L, int MotionType, bool Skipped, uint8_t Poison) {
  auto D = std::make_unique<DecoderInstance>();
  D->Dsp = makePixelDsp(L);
  D->MbCols = kW / 16;
  D->MbRows = kH / 16;
  D->MbX = {0, 16, 0, 16};
  D->MbY = {0, 0, 16, 16};
  D->PictureType = PT_B;
  D->PictureStructure = PS_FRAME;
  if (!D->Older->allocate(kW, kH) || !D->Current.allocate(kW, kH))
    return {};
  FrameStore &F = *D->Older;
  for (int Y = 0; Y < kH; ++Y)
    for (int X = 0; X < kW; ++X)
      F.Y[Y * F.LumaPitch + X] = lumaAt(X, Y);
  for (int Y = 0; Y < kH / 2; ++Y)
    for (int X = 0; X < kW / 2; ++X) {
      F.Cb[Y * F.ChromaPitch + X] = cbAt(X, Y);
      F.Cr[Y * F.ChromaPitch + X] = crAt(X, Y);
    }
  D->FwdTop.bind(F, PS_TOP);
  D->FwdBottom.bind(F, PS_BOTTOM);
  D->BwdTop.bind(*D->Newer, PS_TOP);
  D->BwdBottom.bind(*D->Newer, PS_BOTTOM);
  preparePrediction(*D);

  MotionState M;
  M.Flags = MB_FORWARD | MB_BACKWARD;
  M.MotionType = MotionType;
  std::memset(M.FieldSelect, 0, sizeof(M.FieldSelect));
  std::memset(M.Vector, 0, sizeof(M.Vector));
  std::memset(M.DmVector, 0, sizeof(M.DmVector));
  M.FieldSelect[1][0] = 1;  // field vectors: each field from its own
  for (int V = 0; V < 2; ++V) {
    M.Vector[V][0][0] = -8;
    M.Vector[V][0][1] = -4;
    M.Vector[V][1][0] = 6;
    M.Vector[V][1][1] = 2;
  }
  poisonStack(Poison);
  if (Skipped)
    reconstructSkipped(*D, 3, M);
  else
    reconstructMacroblock(*D, 3, M.Flags, M, 0, 0);

  std::vector<uint8_t> Out;
  const FrameStore &P = D->Current;
  for (int Y = 16; Y < 32; ++Y)
    Out.insert(Out.end(), P.Y + Y * P.LumaPitch + 16, P.Y + Y * P.LumaPitch + 32);
  for (const uint8_t *Plane : {P.Cb, P.Cr})
    for (int Y = 8; Y < 16; ++Y)
      Out.insert(Out.end(), Plane + Y * P.ChromaPitch + 8, Plane + Y * P.ChromaPitch + 16);
  return Out;
}

struct EmptyBackwardCase {
  const char *Name;
  int MotionType;        // 1 frame, 2 field vectors in a frame picture
  int Dx, Dy, CDx, CDy;  // where the forward vector (-8, -4) reads from, in samples
};

TEST(Recon, BidirectionalMacroblockWithAnEmptyBackwardStoreShowsTheForwardPrediction) {
  const EmptyBackwardCase Cases[] = {
      {"frame vector", 1, -4, -2, -2, -1},
      {"field vectors, each field from its own", 2, -4, -4, -2, -2},
  };
  for (const EmptyBackwardCase &C : Cases) {
    std::vector<uint8_t> Want;
    for (int Y = 16; Y < 32; ++Y)
      for (int X = 16; X < 32; ++X)
        Want.push_back(lumaAt(X + C.Dx, Y + C.Dy));
    for (auto *At : {cbAt, crAt})
      for (int Y = 8; Y < 16; ++Y)
        for (int X = 8; X < 16; ++X)
          Want.push_back(At(X + C.CDx, Y + C.CDy));
    for (SimdLevel L : availableSimdLevels())
      for (bool Skipped : {true, false})
        for (uint8_t Poison : {uint8_t(0x00), uint8_t(0xFF)}) {
          SCOPED_TRACE(testing::Message() << C.Name << ", level " << int(L) << (Skipped ? ", skipped" : ", coded")
                                          << ", stack poisoned with " << int(Poison));
          EXPECT_EQ(reconstructWithoutBackward(L, C.MotionType, Skipped, Poison), Want);
        }
  }
}

// Dual prime (a broken B picture's motion type) combines two predictions of
// its own, so it shows no plain forward prediction; but what it shows must
// not depend on what the stack held.
TEST(Recon, DualPrimeWithAnEmptyBackwardStoreDoesNotReadTheStack) {
  for (SimdLevel L : availableSimdLevels()) {
    SCOPED_TRACE(testing::Message() << "level " << int(L));
    std::vector<uint8_t> Zeros = reconstructWithoutBackward(L, 4, true, 0x00);
    ASSERT_EQ(Zeros.size(), 384u);
    EXPECT_EQ(reconstructWithoutBackward(L, 4, true, 0xFF), Zeros);
  }
}

}  // namespace
}  // namespace mvdec
