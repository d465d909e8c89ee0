// Field pictures, 16 x 8 prediction and dual prime, which ffmpeg's encoder
// never writes: a small interlaced MPEG-2 stream written here bit by bit,
// decoded by ffmpeg and by us. Its blocks carry only DC levels and its
// predicted macroblocks no residual, so both decoders must agree exactly
// (motion compensation is exact; a DC-only block is flat in every inverse
// DCT).
#include <gtest/gtest.h>

#include <fstream>

#include "recoder/decoder/tests/peer_util.h"
#include "recoder/decoder/tests/stream_builder.h"

namespace mvdec {
namespace {

using namespace mvdec::testing;

constexpr int kW = 64, kH = 64;

class FieldStream : public StreamBuilder {
public:
  void sequence() {
    sequenceHeader(kW, kH);
    startCode(0xB5);
    bits(1, 4);      // sequence extension
    bits(0x48, 8);   // main profile, main level
    bits(0, 1);      // interlaced sequence
    bits(1, 2);      // 4:2:0
    bits(0, 4);      // size extensions
    bits(0, 12);     // bit rate extension
    bits(1, 1);      // marker
    bits(0, 8);
    bits(0, 1);      // low_delay
    bits(0, 7);
    gop(true);
  }
  // Picture header and coding extension, f_code 1 where a direction is used.
  void mpeg2Picture(int Tr, int Type, int Structure, int TopFirst, int FramePredFrameDct) {
    startCode(0x00);
    bits(Tr, 10);
    bits(Type, 3);
    bits(0xFFFF, 16);
    if (Type >= 2) bits(0x7, 4);
    if (Type == 3) bits(0x7, 4);
    bits(0, 1);
    startCode(0xB5);
    bits(8, 4);
    bits(Type >= 2 ? 1 : 15, 4);
    bits(Type >= 2 ? 1 : 15, 4);
    bits(Type == 3 ? 1 : 15, 4);
    bits(Type == 3 ? 1 : 15, 4);
    bits(0, 2);          // intra_dc_precision
    bits(Structure, 2);
    bits(TopFirst, 1);
    bits(FramePredFrameDct, 1);
    bits(0, 6);          // concealment, q_scale_type, intra_vlc, alternate scan, rff, chroma_420_type
    bits(0, 1);          // progressive_frame
    bits(0, 1);          // composite display
  }
  // Each macroblock in a slice of its own, so that vector and DC predictors
  // start afresh: the vectors written are the deltas.
  void beginMacroblock(int Row, int Col) {
    slice(Row + 1, 4);
    addressIncrement(Col + 1);
  }
  void intra(int Row, int Col, const int Levels[6], bool FrameDctBit) {
    beginMacroblock(Row, Col);
    bits(1, 1);  // macroblock_type: intra
    if (FrameDctBit) bits(0, 1);  // dct_type frame
    int Pred[3] = {128, 128, 128};
    for (int B = 0; B < 6; ++B) {
      int Cc = B < 4 ? 0 : B - 3;
      int Diff = Levels[B] - Pred[Cc];
      Pred[Cc] = Levels[B];
      int Size = 0;
      for (int A = Diff < 0 ? -Diff : Diff; A; A >>= 1) ++Size;
      code(Cc == 0 ? mpeg12::kDcSizeLuma[Size] : mpeg12::kDcSizeChroma[Size]);
      if (Size) bits(Diff > 0 ? Diff : Diff + (1 << Size) - 1, Size);
      code(mpeg12::kEndOfBlockZero);
    }
  }
  void vector(int H, int V) {
    component(H);
    component(V);
  }
  void component(int Delta) {
    code(mpeg12::kMotionCode[Delta < 0 ? -Delta : Delta]);
    if (Delta) bits(Delta < 0, 1);
  }
  void dualPrimeVector(int H, int Dh, int V, int Dv) {
    component(H);
    code(mpeg12::kDmVector[Dh + 1]);
    component(V);
    code(mpeg12::kDmVector[Dv + 1]);
  }
  // macroblock_type of a macroblock predicted without residual.
  void predictedType(int PictureType, bool Forward, bool Backward) {
    if (PictureType == 2) {
      code({mpeg12::kMbTypeP[2].Code, mpeg12::kMbTypeP[2].Length});
      return;
    }
    const mpeg12::MbTypeCode &T = Forward && Backward ? mpeg12::kMbTypeB[0]
                                  : Forward          ? mpeg12::kMbTypeB[4]
                                                     : mpeg12::kMbTypeB[2];
    code({T.Code, T.Length});
  }
};

// Vectors are chosen from a fixed pseudo-random sequence among those that
// keep every prediction inside its reference (what lies outside is not
// defined alike by every decoder).
class VectorChooser {
public:
  // A luma block of Rows rows at (X, Y) of a reference of Lines lines.
  static bool fits(int X, int Y, int Mx, int My, int Rows, int Lines) {
    int Sx = X + (Mx >> 1), Sy = Y + (My >> 1);
    return Sx >= 0 && Sx + 16 + (Mx & 1) <= kW && Sy >= 0 && Sy + Rows + (My & 1) <= Lines;
  }
  int next(int Range) {
    State = State * 1103515245u + 12345u;
    return int((State >> 16) % unsigned(2 * Range + 1)) - Range;
  }
  // A vector for which Ok(vector) holds.
  template <class Pred>
  std::pair<int, int> pick(Pred Ok) {
    for (;;) {
      int Mx = next(9), My = next(7);
      if (Ok(Mx, My))
        return {Mx, My};
    }
  }

private:
  uint32_t State = 2024;
};

// The dual-prime vector for the opposite parity.
int dualPrime(int V, int M, int Correction, int Dm) { return ((V * M + (V > 0)) >> 1) + Correction + Dm; }

std::vector<uint8_t> buildStream() {
  FieldStream S;
  VectorChooser Choose;
  S.sequence();
  // I0 as two field pictures: every block its own DC level.
  for (int Structure : {1, 2}) {
    S.mpeg2Picture(0, 1, Structure, 0, 0);
    for (int Row = 0; Row < 2; ++Row)
      for (int Col = 0; Col < 4; ++Col) {
        int Base = 30 + 40 * Col + 25 * Row + (Structure == 2 ? 12 : 0);
        int Levels[6] = {Base, Base + 17, Base + 33, Base + 9, 90 + 20 * Col, 160 - 15 * Row};
        S.intra(Row, Col, Levels, false);
      }
  }
  // P3 as two field pictures: field prediction from both parities, 16 x 8
  // and dual prime; the second field also predicts from the first.
  for (int Structure : {1, 2}) {
    S.mpeg2Picture(3, 2, Structure, 0, 0);
    for (int Row = 0; Row < 2; ++Row)
      for (int Col = 0; Col < 4; ++Col) {
        const int X = 16 * Col, Y = 16 * Row;
        S.beginMacroblock(Row, Col);
        S.predictedType(2, true, false);
        int Kind = (Row * 4 + Col + Structure) % 3;
        if (Kind == 0) {
          S.bits(1, 2);  // field prediction
          S.bits((Col + Structure) & 1, 1);
          auto [Mx, My] = Choose.pick([&](int Mx, int My) { return VectorChooser::fits(X, Y, Mx, My, 16, 32); });
          S.vector(Mx, My);
        } else if (Kind == 1) {
          S.bits(2, 2);  // 16 x 8
          for (int Half = 0; Half < 2; ++Half) {
            S.bits((Col + Half) & 1, 1);
            auto [Mx, My] =
                Choose.pick([&](int Mx, int My) { return VectorChooser::fits(X, Y + 8 * Half, Mx, My, 8, 32); });
            S.vector(Mx, My);
          }
        } else {
          S.bits(3, 2);  // dual prime
          int Correction = Structure == 1 ? -1 : 1;
          int Dh = Choose.next(1), Dv = Choose.next(1);
          auto [Mx, My] = Choose.pick([&](int Mx, int My) {
            return VectorChooser::fits(X, Y, Mx, My, 16, 32) &&
                   VectorChooser::fits(X, Y, dualPrime(Mx, 1, 0, Dh), dualPrime(My, 1, Correction, Dv), 16, 32);
          });
          S.dualPrimeVector(Mx, Dh, My, Dv);
        }
      }
  }
  // B1 as two field pictures, from both directions and each alone.
  for (int Structure : {1, 2}) {
    S.mpeg2Picture(1, 3, Structure, 0, 0);
    for (int Row = 0; Row < 2; ++Row)
      for (int Col = 0; Col < 4; ++Col) {
        const int X = 16 * Col, Y = 16 * Row;
        S.beginMacroblock(Row, Col);
        bool F = Col != 1, B = Col != 2;
        S.predictedType(3, F, B);
        bool Halves = (Row + Col) & 1;
        S.bits(Halves ? 2 : 1, 2);
        for (int Dir = 0; Dir < 2; ++Dir) {
          if (!(Dir == 0 ? F : B))
            continue;
          for (int Half = 0; Half < (Halves ? 2 : 1); ++Half) {
            S.bits((Col + Dir + Half) & 1, 1);
            int Rows = Halves ? 8 : 16;
            auto [Mx, My] =
                Choose.pick([&](int Mx, int My) { return VectorChooser::fits(X, Y + 8 * Half, Mx, My, Rows, 32); });
            S.vector(Mx, My);
          }
        }
      }
  }
  // B2 as a frame picture with frame and field prediction.
  S.mpeg2Picture(2, 3, 3, 1, 0);
  for (int Row = 0; Row < 4; ++Row)
    for (int Col = 0; Col < 4; ++Col) {
      const int X = 16 * Col, Y = 16 * Row;
      S.beginMacroblock(Row, Col);
      S.predictedType(3, true, true);
      bool Field = (Row + Col) & 1;
      S.bits(Field ? 1 : 2, 2);  // frame_motion_type
      for (int Dir = 0; Dir < 2; ++Dir) {
        if (!Field) {
          auto [Mx, My] = Choose.pick([&](int Mx, int My) { return VectorChooser::fits(X, Y, Mx, My, 16, kH); });
          S.vector(Mx, My);
          continue;
        }
        for (int Parity = 0; Parity < 2; ++Parity) {
          S.bits((Dir + Parity + Col) & 1, 1);
          auto [Mx, My] = Choose.pick([&](int Mx, int My) { return VectorChooser::fits(X, Y / 2, Mx, My, 8, 32); });
          S.vector(Mx, My);
        }
      }
    }
  // P4 as a frame picture with dual prime and field prediction.
  S.mpeg2Picture(4, 2, 3, 1, 0);
  for (int Row = 0; Row < 4; ++Row)
    for (int Col = 0; Col < 4; ++Col) {
      const int X = 16 * Col, Y = 16 * Row;
      S.beginMacroblock(Row, Col);
      S.predictedType(2, true, false);
      if ((Row + Col) % 2 == 0) {
        S.bits(3, 2);  // dual prime; top field first: scales 1 and 3
        int Dh = Choose.next(1), Dv = Choose.next(1);
        auto [Mx, My] = Choose.pick([&](int Mx, int My) {
          return VectorChooser::fits(X, Y / 2, Mx, My, 8, 32) &&
                 VectorChooser::fits(X, Y / 2, dualPrime(Mx, 1, 0, Dh), dualPrime(My, 1, -1, Dv), 8, 32) &&
                 VectorChooser::fits(X, Y / 2, dualPrime(Mx, 3, 0, Dh), dualPrime(My, 3, 1, Dv), 8, 32);
        });
        S.dualPrimeVector(Mx, Dh, My, Dv);
      } else {
        S.bits(1, 2);  // field prediction
        for (int Parity = 0; Parity < 2; ++Parity) {
          S.bits((Col + Parity) & 1, 1);
          auto [Mx, My] = Choose.pick([&](int Mx, int My) { return VectorChooser::fits(X, Y / 2, Mx, My, 8, 32); });
          S.vector(Mx, My);
        }
      }
    }
  S.sequenceEnd();
  return S.Bytes;
}

TEST(FieldPictures, HandMadeStreamDecodesAsFfmpegDecodesIt) {
  if (!haveTool("ffmpeg"))
    GTEST_SKIP() << "ffmpeg is not installed";
  TempDir Dir;
  std::vector<uint8_t> Stream = buildStream();
  {
    std::ofstream Out(Dir.path("fields.m2v"), std::ios::binary);
    Out.write(reinterpret_cast<const char *>(Stream.data()), std::streamsize(Stream.size()));
  }
  ASSERT_TRUE(run("ffmpeg -nostdin -loglevel error -y -threads 1 -i " + Dir.path("fields.m2v") +
                  " -fps_mode passthrough -f rawvideo -pix_fmt yuv420p " + Dir.path("ref.yuv")));
  std::vector<std::vector<uint8_t>> Reference = splitPlanar(readFile(Dir.path("ref.yuv")), kW, kH);
  std::vector<DecodedPicture> Ours = decodeStream(Stream);
  ASSERT_EQ(Ours.size(), 5u);
  ASSERT_EQ(Reference.size(), 5u);
  const char *Names[5] = {"I0 fields", "B1 fields", "B2 frame", "P3 fields", "P4 frame dual prime"};
  for (size_t I = 0; I < 5; ++I) {
    size_t Differ = 0;
    for (size_t B = 0; B < Ours[I].Bytes.size(); ++B)
      Differ += Ours[I].Bytes[B] != Reference[I][B];
    EXPECT_EQ(Differ, 0u) << Names[I] << ": PSNR " << psnr(Ours[I].Bytes, Reference[I]);
  }
}

}  // namespace
}  // namespace mvdec
