// Reconstruction of bidirectional macroblocks whose backward reference cannot
// give a prediction (a broken stream, its store empty): the picture must show
// the forward prediction, whatever the memory the decoder used before held.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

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
  for (const EmptyBackwardCase &C : Cases)
    for (SimdLevel L : availableSimdLevels())
      for (bool Skipped : {true, false})
        for (uint8_t Poison : {uint8_t(0x00), uint8_t(0xFF)}) {
          SCOPED_TRACE(testing::Message() << C.Name << ", level " << int(L) << (Skipped ? ", skipped" : ", coded")
                                          << ", stack poisoned with " << int(Poison));
          auto D = std::make_unique<DecoderInstance>();
          D->Dsp = makePixelDsp(L);
          D->MbCols = kW / 16;
          D->MbRows = kH / 16;
          D->MbX = {0, 16, 0, 16};
          D->MbY = {0, 0, 16, 16};
          D->PictureType = PT_B;
          D->PictureStructure = PS_FRAME;
          ASSERT_TRUE(D->Older->allocate(kW, kH));
          ASSERT_TRUE(D->Current.allocate(kW, kH));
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
          M.MotionType = C.MotionType;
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

          const FrameStore &P = D->Current;
          for (int Y = 16; Y < 32; ++Y)
            for (int X = 16; X < 32; ++X)
              ASSERT_EQ(int(P.Y[Y * P.LumaPitch + X]), int(lumaAt(X + C.Dx, Y + C.Dy))) << "luma " << X << "," << Y;
          for (int Y = 8; Y < 16; ++Y)
            for (int X = 8; X < 16; ++X) {
              ASSERT_EQ(int(P.Cb[Y * P.ChromaPitch + X]), int(cbAt(X + C.CDx, Y + C.CDy))) << "Cb " << X << "," << Y;
              ASSERT_EQ(int(P.Cr[Y * P.ChromaPitch + X]), int(crAt(X + C.CDx, Y + C.CDy))) << "Cr " << X << "," << Y;
            }
        }
}

}  // namespace
}  // namespace mvdec
