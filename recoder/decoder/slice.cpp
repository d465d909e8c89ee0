// Slices, macroblocks and coefficients: the slice and macroblock syntax,
// motion vectors, DCT coefficients and their dequantisation, and the hand-off
// of each macroblock to prediction and reconstruction (recon.cpp).
#include <algorithm>
#include <bit>
#include <cstring>

#include "recoder/decoder/coef_table.h"
#include "recoder/decoder/instance.h"
#include "recoder/decoder/motion_code.h"
#include "recoder/decoder/recon.h"
#include "recoder/decoder/vlc.h"

namespace mvdec {

namespace {

class SliceDecoder {
public:
  SliceDecoder(DecoderInstance &D)
      : D(D), T(vlcTables()), IntraCodes(signedDctTable(intraTable(D), true)),
        IntraLonger(signedMediumTable(intraTable(D), true)), NonIntraLonger(signedMediumTable(0, false)) {
    constexpr int Entries = 1 << kSignedDctBits;
    std::memcpy(NonIntraCodes, signedDctTable(0, false), Entries * sizeof(SignedDctEntry));
    NonIntraCodes[Entries] = SignedDctEntry{2, 0, 3, 0};
    NonIntraCodes[Entries + 1] = SignedDctEntry{2, 0, 3, -1};
    for (int I = 0; I < 64; ++I) {
      Scan[I] = D.ScanIndex[I];
      ScanBit[I] = 1u << (D.ScanIndex[I] >> 2);
    }
    for (int S = 0; S < 2; ++S) {
      for (int C = 0; C < 2; ++C)
        RSize[S][C] = std::clamp(D.FCode[S][C], 0, 14);
      VectorShift[S] = D.Mpeg2 ? 0 : D.FullPel[S];
    }
    FieldPicture = D.PictureStructure != PS_FRAME;
    MbTypes = T.MbType[std::clamp(D.PictureType, 1, 3) - 1];
    // frame_motion_type and dct_type are coded only where frame pictures
    // may predict by fields.
    static const int FieldTypes[4] = {2, 2, 3, 4}, FrameTypes[4] = {1, 2, 1, 4};  // code 0 is reserved
    MotionTypes = !D.Mpeg2 ? nullptr : FieldPicture ? FieldTypes : D.FramePredFrameDct ? nullptr : FrameTypes;
    DctTypeCoded = D.Mpeg2 && !FieldPicture && !D.FramePredFrameDct;
    DcReset = 1 << (7 + D.IntraDcPrecision);
  }

  void run(BitCursor &C);

private:
  // The macroblock layer reads through a copy of the reader, Rd, that is
  // local to decodeSlice: as a local whose address never escapes it lives
  // in registers, where a member would be stored and loaded again around
  // every read. The rarer paths that are not inlined (intra blocks, field
  // vectors) read through the member R, which is handed over to them and
  // back.
  void decodeSlice(int Row);
  void decodeMacroblocks(SliceReader &Rd, int Row);
  bool decodeMacroblock(SliceReader &Rd, int Increment, MotionState &Motion, int &Cbp, int &DctType, int &Flags);
  void decodeVectors(SliceReader &Rd, int S, MotionState &Motion);
  void decodeFieldVectors(int S, MotionState &Motion);
  int decodeComponent(SliceReader &Rd, int Pred, int RSize);
  int decodeDmVector();
  template <bool Mpeg2>
  bool decodeIntraBlocks();
  template <bool Mpeg2>
  bool decodeNonIntraBlocks(SliceReader &Rd, int Cbp);
  int quantiserScale(int Code) const;
  const int32_t *scaledWeights(int MatrixIdx);
  void resetDc() { DcPred[0] = DcPred[1] = DcPred[2] = DcReset; }
  void resetVectors(int S) {
    for (int R = 0; R < 2; ++R)
      PMV[R][S][0] = PMV[R][S][1] = 0;
  }

  DecoderInstance &D;
  const VlcTables &T;
  static int intraTable(const DecoderInstance &D) { return D.Mpeg2 && D.IntraVlcFormat ? 1 : 0; }

  const SignedDctEntry *IntraCodes;  // this picture's table, intra levels
  // The second lookups of the codes longer than the first table takes: the
  // medium tables, with the long ones after them.
  const SignedDctEntry *IntraLonger, *NonIntraLonger;
  SliceReader R;
  int Quant = 0;
  int DcPred[3] = {};
  int DcReset;  // what a reset sets the DC predictors to, by this picture's precision
  int PMV[2][2][2] = {};  // [vector][direction][component]
  int PrevFlags = 0;
  bool Error = false;
  // This picture's vector ranges (f_code minus one, [direction][component])
  // and the shift of MPEG-1's full-pel vectors to half-pels.
  int RSize[2][2];
  int VectorShift[2];
  // What this picture's macroblock syntax holds: its macroblock type
  // table, its motion types by code (null where none is coded), whether
  // dct_type is coded.
  bool FieldPicture;
  bool DctTypeCoded;
  const VlcEntry *MbTypes;
  const int *MotionTypes;
  // Each matrix's weights times the quantiser scale they were last scaled
  // by (the weights stay put through a picture, this object's life), so a
  // coefficient's dequantisation takes one product, straight from memory.
  int32_t Scaled[4][64];
  int ScaledBy[4] = {-1, -1, -1, -1};
  // This picture's scan, and the block-mask bit of each of its positions:
  // copies beside the reader, so that the coefficient loop finds them at
  // fixed places rather than through a pointer it must keep in a register.
  uint8_t Scan[64];
  uint32_t ScanBit[64];
  // Likewise coefficient table zero, which every non-intra block reads,
  // followed by the two entries of a non-intra block's first code "1s".
  SignedDctEntry NonIntraCodes[(1 << kSignedDctBits) + 2];
};

}  // namespace

int SliceDecoder::quantiserScale(int Code) const {
  if (!D.Mpeg2)
    return Code;
  return D.QScaleType ? T.NonLinearScale[Code] : 2 * Code;
}

const int32_t *SliceDecoder::scaledWeights(int MatrixIdx) {
  int32_t *S = Scaled[MatrixIdx];
  if (ScaledBy[MatrixIdx] != Quant) {
    const uint16_t *W = D.Weight[MatrixIdx];
    for (int I = 0; I < 64; ++I)
      S[I] = W[I] * Quant;
    ScaledBy[MatrixIdx] = Quant;
  }
  return S;
}

void SliceDecoder::run(BitCursor &C) {
  int Code = C.nextStartCode();
  if (Code < 0x101 || Code > 0x1AF)
    return;
  const uint8_t *End = C.End;
  R.load(C.Cur, End, 0);
  int Rows = D.PictureStructure == PS_FRAME ? D.MbRows : D.MbRows / 2;
  for (;;) {
    R.refill();
    int Row = static_cast<int>(R.get(32) & 0xFF);
    if (D.VSize > 2800) {
      R.refill();
      Row += static_cast<int>(R.get(3)) << 7;
    }
    if (Row >= 1 && Row <= Rows)
      decodeSlice(Row);
    // On to the next start code; slices follow one another.
    const uint8_t *Cur;
    int Bit;
    R.store(Cur, Bit);
    C = BitCursor(Cur, End, Bit);
    Code = C.nextStartCode();
    if (Code < 0x101 || Code > 0x1AF)
      return;
    R.load(C.Cur, End, 0);
  }
}

void SliceDecoder::decodeSlice(int Row) {
  SliceReader Rd = R;
  decodeMacroblocks(Rd, Row);
  R = Rd;
}

[[gnu::always_inline]] inline void SliceDecoder::decodeMacroblocks(SliceReader &Rd, int Row) {
  Rd.refill();
  Quant = quantiserScale(static_cast<int>(Rd.get(5)));
  for (int Guard = 0; Guard < 64; ++Guard) {  // extra_bit_slice loop; zeros past the end stop it
    Rd.refill();
    if (!Rd.get(1))
      break;
    Rd.skip(8);
  }
  D.ErrorFlag = false;
  Error = false;
  resetVectors(0);
  resetVectors(1);
  resetDc();
  PrevFlags = 0;

  const int MbLimit = D.MbCols * (FieldPicture ? D.MbRows / 2 : D.MbRows);
  MotionState Skip{};
  Skip.Flags = MB_FORWARD;
  Skip.MotionType = FieldPicture ? 2 : 1;
  Skip.FieldSelect[0][0] = Skip.FieldSelect[0][1] = D.BottomField;

  int Address = (Row - 1) * D.MbCols - 1;
  bool First = true;
  for (;;) {
    // macroblock_address_increment, with escapes and MPEG-1 stuffing. Most
    // macroblocks follow the one before, code "1", which needs no table
    // (whose entries for it are half the table, to keep out of the cache).
    int Increment = 1;
    Rd.refill();
    if (Rd.peek(1)) [[likely]] {
      Rd.skip(1);
    } else {
      Increment = 0;
      for (;;) {
        Rd.refill();
        const VlcEntry &E = T.MbAddress[Rd.peek(11)];
        if (E.Length == 0)
          return;  // no valid code: the slice ends here
        Rd.skip(E.Length);
        if (E.Value == kMbaEscape) {
          Increment += 33;
          continue;
        }
        if (E.Value == kMbaStuffing)
          continue;
        Increment += E.Value;
        break;
      }
    }
    if (Rd.pastEnd())
      return;
    int NewAddress = Address + Increment;
    if (NewAddress >= MbLimit)
      return;
    int Skipped = First ? 0 : Increment - 1;
    if (First)
      Address = NewAddress - 1;

    // What the skipped macroblocks predict from, fixed before this
    // macroblock changes the predictors.
    if (Skipped > 0) {
      if (D.PictureType == PT_P) {
        resetVectors(0);
        Skip = MotionState{};
        Skip.Flags = MB_FORWARD;
        Skip.MotionType = FieldPicture ? 2 : 1;
        Skip.FieldSelect[0][0] = D.BottomField;
      } else {
        Skip.MotionType = FieldPicture ? 2 : 1;
        for (int S = 0; S < 2; ++S) {
          Skip.Vector[0][S][0] = PMV[0][S][0] << D.FullPel[S];
          Skip.Vector[0][S][1] = PMV[0][S][1] << D.FullPel[S];
          Skip.FieldSelect[0][S] = D.BottomField;
        }
        if (PrevFlags & (MB_FORWARD | MB_BACKWARD))
          Skip.Flags = PrevFlags & (MB_FORWARD | MB_BACKWARD);
      }
      resetDc();
    }

    MotionState Motion{};
    int Cbp = 0, DctType = 0, Flags = 0;
    if (!decodeMacroblock(Rd, Increment, Motion, Cbp, DctType, Flags) || Error) {
      // The macroblock and the skipped ones before it stay as they were;
      // the coefficients read so far are dropped.
      std::memset(D.Blocks, 0, sizeof(D.Blocks));
      return;
    }

    for (int A = Address + 1; A < NewAddress; ++A)
      reconstructSkipped(D, A, Skip);
    reconstructMacroblock(D, NewAddress, Flags, Motion, Cbp, DctType);

    PrevFlags = Flags;
    Address = NewAddress;
    First = false;

    // The slice ends where 23 zero bits announce a start code.
    Rd.refill();
    if (Rd.peek(23) == 0)
      return;
  }
}

[[gnu::always_inline]] inline bool SliceDecoder::decodeMacroblock(SliceReader &Rd, int Increment, MotionState &Motion,
                                                                 int &Cbp, int &DctType, int &Flags) {
  Rd.refill();
  const VlcEntry &TypeCode = MbTypes[Rd.peek(6)];
  Rd.skip(TypeCode.Length);  // an invalid code reads as no flags, consuming nothing
  Flags = static_cast<uint8_t>(TypeCode.Value);

  Motion.MotionType = FieldPicture ? 2 : 1;
  if (MotionTypes && (Flags & (MB_FORWARD | MB_BACKWARD)))
    Motion.MotionType = MotionTypes[Rd.get(2)];
  if (DctTypeCoded && (Flags & (MB_INTRA | MB_PATTERN)))
    DctType = static_cast<int>(Rd.get(1));
  if (Flags & MB_QUANT)
    Quant = quantiserScale(static_cast<int>(Rd.get(5)));

  if (Flags & MB_INTRA) {
    if (D.ConcealmentMv) {
      decodeVectors(Rd, 0, Motion);
      Rd.refill();
      if (!Rd.get(1))
        Error = true;
    } else {
      resetVectors(0);
      resetVectors(1);
    }
    if (Increment > 1 || !(PrevFlags & MB_INTRA))
      resetDc();
    if (Error)
      return false;
    R = Rd;
    const bool Decoded = D.Mpeg2 ? decodeIntraBlocks<true>() : decodeIntraBlocks<false>();
    Rd = R;
    if (!Decoded)
      return false;
    Cbp = 0x3F;
    return true;
  }

  resetDc();
  if (Flags & MB_FORWARD) {
    D.UsedForward = true;
    decodeVectors(Rd, 0, Motion);
  }
  if (Flags & MB_BACKWARD) {
    D.UsedBackward = true;
    decodeVectors(Rd, 1, Motion);
  }
  if (!(Flags & (MB_FORWARD | MB_BACKWARD))) {
    // A P macroblock without motion compensation: zero vector, same parity.
    resetVectors(0);
    Motion.MotionType = FieldPicture ? 2 : 1;
    Motion.FieldSelect[0][0] = D.BottomField;
    Motion.Flags = MB_FORWARD;
  } else {
    Motion.Flags = Flags & (MB_FORWARD | MB_BACKWARD);
  }
  if (Error)
    return false;

  Cbp = 0;
  if (Flags & MB_PATTERN) {
    Rd.refill();
    const VlcEntry &E = T.CodedBlockPattern[Rd.peek(9)];
    if (E.Length == 0)
      return false;
    Rd.skip(E.Length);
    Cbp = E.Value;
  }
  return D.Mpeg2 ? decodeNonIntraBlocks<true>(Rd, Cbp) : decodeNonIntraBlocks<false>(Rd, Cbp);
}

inline int SliceDecoder::decodeComponent(SliceReader &Rd, int Pred, int RSize) {
  Rd.refill();
  const MotionComponent M = readMotionComponent(T.MotionCode, Rd.peek(32), Pred, RSize);
  if (M.Length == 0) [[unlikely]]
    Error = true;
  Rd.skip(M.Length);
  return M.Value;
}

int SliceDecoder::decodeDmVector() {
  R.refill();
  const VlcEntry &E = T.DmVector[R.peek(2)];
  R.skip(E.Length);
  return E.Value;
}

// A direction's vectors. Frame pictures with one frame vector, the common
// case, take the short path here; the others go to decodeFieldVectors.
inline void SliceDecoder::decodeVectors(SliceReader &Rd, int S, MotionState &Motion) {
  if (Motion.MotionType != 1) {
    R = Rd;
    decodeFieldVectors(S, Motion);
    Rd = R;
    return;
  }
  const int H = decodeComponent(Rd, PMV[0][S][0], RSize[S][0]);
  const int V = decodeComponent(Rd, PMV[0][S][1], RSize[S][1]);
  PMV[0][S][0] = PMV[1][S][0] = H;
  PMV[0][S][1] = PMV[1][S][1] = V;
  Motion.Vector[0][S][0] = H << VectorShift[S];
  Motion.Vector[0][S][1] = V << VectorShift[S];
}

void SliceDecoder::decodeFieldVectors(int S, MotionState &Motion) {
  const int RH = RSize[S][0], RV = RSize[S][1];
  switch (Motion.MotionType) {
  case 2:
    if (FieldPicture) {  // one field vector
      R.refill();
      Motion.FieldSelect[0][S] = static_cast<int>(R.get(1));
      PMV[0][S][0] = decodeComponent(R, PMV[0][S][0], RH);
      PMV[0][S][1] = decodeComponent(R, PMV[0][S][1], RV);
      PMV[1][S][0] = PMV[0][S][0];
      PMV[1][S][1] = PMV[0][S][1];
      Motion.Vector[0][S][0] = PMV[0][S][0];
      Motion.Vector[0][S][1] = PMV[0][S][1];
    } else {  // two field vectors; the vertical predictor is in frame units
      for (int V = 0; V < 2; ++V) {
        R.refill();
        Motion.FieldSelect[V][S] = static_cast<int>(R.get(1));
        PMV[V][S][0] = decodeComponent(R, PMV[V][S][0], RH);
        int Vertical = decodeComponent(R, PMV[V][S][1] >> 1, RV);
        PMV[V][S][1] = Vertical * 2;
        Motion.Vector[V][S][0] = PMV[V][S][0];
        Motion.Vector[V][S][1] = Vertical;
      }
    }
    break;
  case 3:  // 16 x 8 in a field picture: two vectors
    for (int V = 0; V < 2; ++V) {
      R.refill();
      Motion.FieldSelect[V][S] = static_cast<int>(R.get(1));
      PMV[V][S][0] = decodeComponent(R, PMV[V][S][0], RH);
      PMV[V][S][1] = decodeComponent(R, PMV[V][S][1], RV);
      Motion.Vector[V][S][0] = PMV[V][S][0];
      Motion.Vector[V][S][1] = PMV[V][S][1];
    }
    break;
  case 4: {  // dual prime
    PMV[0][S][0] = decodeComponent(R, PMV[0][S][0], RH);
    Motion.DmVector[0] = decodeDmVector();
    int Vertical = decodeComponent(R, FieldPicture ? PMV[0][S][1] : PMV[0][S][1] >> 1, RV);
    Motion.DmVector[1] = decodeDmVector();
    PMV[0][S][1] = FieldPicture ? Vertical : Vertical * 2;
    PMV[1][S][0] = PMV[0][S][0];
    PMV[1][S][1] = PMV[0][S][1];
    Motion.Vector[0][S][0] = PMV[0][S][0];
    Motion.Vector[0][S][1] = Vertical;
    break;
  }
  default:
    break;
  }
}

// The coefficient loop of a block, over the caller's copies of the reader
// and the mask: as locals they stay in registers, where a store through
// Block could otherwise alias them. Dequantises the AC coefficients of an
// intra block, or all coefficients of a non-intra one, into Block (internal
// order, scaled by 8). Answers false on a damaged block; Parity's low bit
// is updated.
template <bool Mpeg2, bool Intra>
[[gnu::always_inline]] static inline bool coefficientLoop(SliceReader &Rd, int16_t *Block, const SignedDctEntry *Longer,
                                                          const SignedDctEntry *Fast, const int32_t *WQ,
                                                          const uint8_t *Scan, const uint32_t *ScanBit, uint32_t &M,
                                                          int &Parity) {
  // The scan position: a pointer-sized index, so that it addresses the
  // per-position arrays without a widening step.
  ptrdiff_t I = Intra ? 1 : 0;
  // Intra levels are magnitudes; non-intra ones arrive as 2 * magnitude + 1,
  // which the doubled divisor takes back.
  constexpr int Shift = (Mpeg2 ? 4 : 3) + (Intra ? 0 : 1);
  // Dequantises, saturates and stores the coefficient at I, whose weight
  // multiplies Level, of sign Sign (0, or -1 for a negative level).
  auto put = [&](int Level, int Sign) [[gnu::always_inline]] {
    int V = (Level * WQ[I]) >> Shift;
    if constexpr (!Mpeg2) {
      if (V && !(V & 1))
        --V;  // MPEG-1 mismatch control: make odd, towards zero
    }
    // Saturates to 2047, or to -2048 for a negative value; rare, so a
    // branch rather than a select on every coefficient.
    if (static_cast<unsigned>(V) > 2047u) [[unlikely]] {
      V = 2047 - Sign;
      asm volatile("" : "+r"(V));  // keeps the rare case a branch, not a select
    }
    V = (V ^ Sign) - Sign;
    Block[Scan[I]] = static_cast<int16_t>(V * 8);
    M |= ScanBit[I];
    Parity ^= V;  // only the low bit counts
    ++I;
  };
  // Steps Run places on and stores the coefficient there; false past the
  // end of the block. For escapes.
  auto putAt = [&](int Run, int Abs, int Sign) {
    I += Run;
    if (I > 63)
      return false;
    put(Intra ? Abs : 2 * Abs + 1, Sign);
    return true;
  };
  // The common case: a code of up to ten bits, its sign bit included.
  // The reader is topped up to full every kFastReads lookups, which leaves
  // the last of them a whole window; a longer code or an escape sets Reads
  // to 0, and so tops the reader up for the lookup after it.
  constexpr int kFastReads = (SliceReader::kFullBits - kSignedDctBits) / kSignedDctBits + 1;
  int Reads = 0;
  auto next = [&]() [[gnu::always_inline]] {
    if (--Reads < 0) {
      Rd.refillFull();
      Reads = kFastReads - 1;
    }
    return &Fast[Rd.peek(kSignedDctBits)];
  };
  const SignedDctEntry *F;
  if constexpr (Intra) {
    F = next();
  } else {
    // The first coefficient of a non-intra block has a code of its own for
    // run 0, level 1 ("1s"), and no end of block can come before it. Its
    // two entries follow the table's, so that it takes the loop's common
    // path.
    Rd.refillFull();
    Reads = kFastReads - 1;
    const uint32_t Look = Rd.peek(kSignedDctBits);
    F = &Fast[Look >> (kSignedDctBits - 1) ? (1u << kSignedDctBits) + ((Look >> (kSignedDctBits - 2)) & 1) : Look];
  }
  for (;;) {
    // A marker's run (end of block, longer code, escape, no code) is at
    // least 64, so one test leaves the fast path for all of them and for a
    // run past the end of the block.
    I += F->Run;
    if (I <= 63) [[likely]] {
      Rd.skip(F->Length);
      put(F->Level, F->Sign);
      F = next();
      continue;
    }
    I -= F->Run;
    if (F->Run < kDctEob)
      return false;
    if (F->Run == kDctEob) {
      Rd.skip(F->Length);
      return true;
    }
    // A longer code with its sign from the second lookup, an escape, or no
    // valid code.
    Rd.refill();
    if (F->Run == kDctMedium || F->Run == kDctLong) {
      // The medium table by bits 6 to 12, or the long one after it by bits
      // 8 to 16; the index picks either without a branch.
      const uint32_t Look = Rd.peek(17);
      const uint32_t Index = F->Run == kDctMedium ? (Look >> 4) & ((1u << kSignedMediumBits) - 1)
                                                  : (1u << kSignedMediumBits) + (Look & ((1u << kSignedLongBits) - 1));
      const SignedDctEntry *L = &Longer[Index];
      I += L->Run;  // no code (a marker) passes 63 as well
      if (I > 63)
        return false;
      Rd.skip(L->Length);
      put(L->Level, L->Sign);
      Reads = 0;
      F = next();
      continue;
    }
    if (F->Run == kDctEscape) {
      Rd.skip(6);
      const int Run = static_cast<int>(Rd.get(6));
      int Level;
      if constexpr (Mpeg2) {
        Level = static_cast<int>(Rd.get(12));
        if (Level & 0x800)
          Level -= 4096;
        if (Level == 0 || Level == -2048)
          return false;
      } else {
        Level = static_cast<int>(Rd.get(8));
        if (Level == 0)
          Level = static_cast<int>(Rd.get(8));
        else if (Level == 128)
          Level = static_cast<int>(Rd.get(8)) - 256;
        else if (Level > 128)
          Level -= 256;
        if (Level == 0)
          return false;
      }
      const int Sign = Level >> 31;
      if (!putAt(Run, (Level ^ Sign) - Sign, Sign))
        return false;
      Reads = 0;
      F = next();
      continue;
    }
    return false;  // no valid code
  }
}

// Mismatch control: an even sum of a block's coefficients (Parity's low bit)
// toggles the low bit of coefficient (7, 7). Without a branch: the parity
// is as good as random, so a branch on it would be mispredicted for about
// every other block.
static void controlMismatch(int16_t *Block, uint32_t &Mask, int Parity) {
  constexpr int Index = idctIndex(7, 7);
  const int Even = ~Parity & 1;
  Block[Index] = static_cast<int16_t>(Block[Index] ^ (Even << 3));
  Mask |= static_cast<uint32_t>(Even) << (Index >> 2);
}

// The six blocks of an intra macroblock: DC differences and coefficients,
// dequantised into D.Blocks (internal order, scaled by 8), with their masks.
// One copy of the reader serves the whole macroblock. Past the end of the
// data the reader gives zeros, which are no coefficient code, so every loop
// ends; a macroblock that ran past the end is damaged.
template <bool Mpeg2>
bool SliceDecoder::decodeIntraBlocks() {
  SliceReader Rd = R;
  const int32_t *Weights[2] = {scaledWeights(0), scaledWeights(2)};
  for (int B = 0; B < 6; ++B) {
    const int Cc = B < 4 ? 0 : B - 3;
    Rd.refill();
    const VlcEntry &E = (Cc == 0 ? T.DcSizeLuma : T.DcSizeChroma)[Rd.peek(10)];
    if (E.Length == 0) {
      R = Rd;
      return false;
    }
    Rd.skip(E.Length);
    int Diff = 0;
    if (const int Size = E.Value) {
      const int Bits = static_cast<int>(Rd.get(Size));
      Diff = Bits < (1 << (Size - 1)) ? Bits - (1 << Size) + 1 : Bits;
    }
    DcPred[Cc] = std::clamp(DcPred[Cc] + Diff, -4096, 4095);
    const int Dc = std::clamp(DcPred[Cc] << (3 - D.IntraDcPrecision), -2048, 2047);
    int16_t *Block = D.Blocks[B];
    Block[0] = static_cast<int16_t>(Dc * 8);
    uint32_t Mask = 1;
    int Parity = Dc;
    if (!coefficientLoop<Mpeg2, true>(Rd, Block, IntraLonger, IntraCodes, Weights[Cc != 0], Scan, ScanBit, Mask,
                                      Parity)) {
      R = Rd;
      return false;
    }
    if constexpr (Mpeg2)
      controlMismatch(Block, Mask, Parity);
    D.BlockMask[B] = Mask;
  }
  R = Rd;
  return !R.pastEnd();
}

// The coded blocks (Cbp, block 0 in bit 5) of a non-intra macroblock, as
// decodeIntraBlocks does them.
template <bool Mpeg2>
[[gnu::always_inline]] inline bool SliceDecoder::decodeNonIntraBlocks(SliceReader &Rd, int Cbp) {
  // Weights scaled only for the kinds of block that are coded.
  const int32_t *Luma = Cbp & 0x3C ? scaledWeights(1) : nullptr;
  const int32_t *Chroma = Cbp & 0x03 ? scaledWeights(3) : nullptr;
  for (unsigned Left = static_cast<unsigned>(Cbp) & 0x3F; Left;) {
    const int B = std::countl_zero(Left) - 26;
    Left &= ~(0x20u >> B);
    int16_t *Block = D.Blocks[B];
    uint32_t Mask = 0;
    int Parity = 0;
    const int32_t *Weights = B < 4 ? Luma : Chroma;
    if (!coefficientLoop<Mpeg2, false>(Rd, Block, NonIntraLonger, NonIntraCodes, Weights, Scan, ScanBit, Mask,
                                       Parity))
      return false;
    if constexpr (Mpeg2)
      controlMismatch(Block, Mask, Parity);
    D.BlockMask[B] = Mask;
  }
  return !Rd.pastEnd();
}

}  // namespace mvdec

void mvdec::decodeSlices(DecoderInstance &D, BitCursor &C) {
  preparePrediction(D);
  SliceDecoder S(D);
  S.run(C);
}
