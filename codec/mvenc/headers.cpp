// Stream headers, user data, time codes and the caption ring.
#include <cmath>

#include "codec/common/mpeg12_tables.h"
#include "codec/mvenc/context.h"
#include "codec/mvenc/stages.h"

namespace mvenc {

// Writes the MPEG-1 and MPEG-2 headers bit by bit and keeps the caption ring between input and
// output. The sequence, GOP and picture writers note their byte position before the start code,
// and the exports turn these into offsets. Most writers finish by aligning, because the next start
// code must begin on a byte boundary and several writers do not align first;
// putSequenceHeaderCommon leaves that to its callers. storeCaptionData fills the ring as pictures
// are fed, and putCaptionBlock empties it one range at a time.
static void putStartCode(BitWriter &W, uint8_t Code) { W.putBits(0x100u | Code, 32); }

// Matrix entries go out in zigzag order; the stored matrices are transposed.
static void putMatrix(BitWriter &W, const int32_t *M) {
  for (int K = 0; K < 64; ++K) {
    int Raster = mpeg12::kZigzagScan[K];
    // Swapping row and column undoes the transposition: zigzag entry 1 is raster position 1 (row
    // 0, column 1) and is read from M[8].
    W.putBits(uint32_t(M[(Raster % 8) * 8 + Raster / 8]), 8);
  }
}

static bool sequenceUserDataDue(const Gv &G) { return G.SeqUserDataPending && G.SequenceUserData == 1; }

// One-time block after the first sequence header: an identifier, the bit
// rate and the starting VBV delay.
static void putSequenceUserData(Gv &G) {
  BitWriter &W = G.Bits;
  W.alignBits();
  putStartCode(W, mpeg12::kUserDataStartCode);
  W.putBits(0x03190C0Bu, 32);
  W.putBits(1, 1);
  // The rate is split into 8 high and 22 low bits with marker bits between, which keep the payload
  // from imitating a start code. 8000000 gives 1 and 3805696.
  W.putBits(uint32_t(G.BitRate >> 22) & 0xFF, 8);
  W.putBits(1, 1);
  W.putBits(uint32_t(G.BitRate) & 0x3FFFFF, 22);
  W.putBits(1, 1);
  int32_t D = int32_t(-double(G.Rc.F) / G.BitRate * 90000.0);
  W.putBits(uint32_t(D) & 0x3FFFFF, 22);
  W.putBits(1, 1);
  G.SeqUserDataPending = 0;
}

static void putSequenceHeaderCommon(Gv &G, int Constrained) {
  BitWriter &W = G.Bits;
  G.SeqHeaderPos = W.bytePosition();
  putStartCode(W, mpeg12::kSequenceHeaderCode);
  W.putBits(uint32_t(G.Width) & 0xFFF, 12);
  W.putBits(uint32_t(G.Height) & 0xFFF, 12);
  W.putBits(uint32_t(G.AspectRatio) & 0xF, 4);
  W.putBits(uint32_t(G.FrameRateCode) & 0xF, 4);
  // The header counts the rate in units of 400 bit/s, rounded up: 8000000 gives 20000 and 8000001
  // gives 20001. The 64-bit sum cannot overflow near the top of the range. Only the low 18 bits
  // fit here; putSequenceExtension derives the same value and sends the upper 12.
  uint32_t V = uint32_t((int64_t(G.BitRate) + 399) / 400);
  W.putBits(V & 0x3FFFF, 18);
  W.putBits(1, 1);
  // Units of 16384 bits, rounded up: 1835008 gives 112. The bits above the low 10 go into the
  // sequence extension.
  uint32_t B = uint32_t((G.VbvBufferSize + 16383) >> 14);
  W.putBits(B & 0x3FF, 10);
  W.putBits(uint32_t(Constrained), 1);
  // Without a matrix the decoder uses its default one; intra sets 0 and 1 and non-intra set 0 are
  // sent that way.
  int IntraSet = G.QSet[0], NonIntraSet = G.QSet[1];
  if (IntraSet >= 2) {
    W.putBits(1, 1);
    putMatrix(W, G.YIq.data() + 64 * IntraSet);
  } else {
    W.putBits(0, 1);
  }
  if (NonIntraSet >= 1) {
    W.putBits(1, 1);
    putMatrix(W, G.YNiq.data() + 64 * NonIntraSet);
  } else {
    W.putBits(0, 1);
  }
}

void putSequenceHeader(Gv &G) {
  putSequenceHeaderCommon(G, 0);
  G.Bits.alignBits();
}

void putSequenceHeaderMpeg1(Gv &G) {
  putSequenceHeaderCommon(G, G.ConstrainedParameters);
  // In MPEG-1 user data may follow the sequence header directly. MPEG-2 needs the sequence
  // extension first, so there putExtensionAndUserData writes it.
  if (sequenceUserDataDue(G))
    putSequenceUserData(G);
  G.Bits.alignBits();
}

void putSequenceExtension(Gv &G) {
  BitWriter &W = G.Bits;
  putStartCode(W, mpeg12::kExtensionStartCode);
  W.putBits(mpeg12::kSequenceExtensionId, 4);
  W.putBits(uint32_t(G.ProfileLevel), 8);
  W.putBits(uint32_t(G.ProgressiveSequence), 1);
  W.putBits(uint32_t(G.ChromaFormat), 2);
  W.putBits(uint32_t(G.Width >> 12) & 3, 2);
  W.putBits(uint32_t(G.Height >> 12) & 3, 2);
  uint32_t V = uint32_t((int64_t(G.BitRate) + 399) / 400);
  W.putBits((V >> 18) & 0xFFF, 12);
  W.putBits(1, 1);
  uint32_t B = uint32_t((G.VbvBufferSize + 16383) >> 14);
  W.putBits((B >> 10) & 0xFF, 8);
  W.putBits(uint32_t(G.LowDelay), 1);
  W.putBits(uint32_t(G.FrameRateExtN), 2);
  W.putBits(uint32_t(G.FrameRateExtD), 5);
  W.alignBits();
}

static void putSequenceDisplayExtension(Gv &G) {
  BitWriter &W = G.Bits;
  putStartCode(W, mpeg12::kExtensionStartCode);
  W.putBits(mpeg12::kSequenceDisplayExtensionId, 4);
  W.putBits(uint32_t(G.VideoFormat) & 7, 3);
  // Zero is a forbidden value for each of these three codes, so the colour description is sent
  // only when all are set.
  bool Colour = G.ColourPrimaries && G.TransferCharacteristics && G.MatrixCoefficients;
  W.putBits(Colour ? 1 : 0, 1);
  if (Colour) {
    W.putBits(uint32_t(G.ColourPrimaries), 8);
    W.putBits(uint32_t(G.TransferCharacteristics), 8);
    W.putBits(uint32_t(G.MatrixCoefficients), 8);
  }
  W.putBits(uint32_t(G.DisplayWidth) & 0x3FFF, 14);
  W.putBits(1, 1);
  W.putBits(uint32_t(G.DisplayHeight) & 0x3FFF, 14);
  W.alignBits();
}

// Closed-caption block: the bytes of the current range, triplet count first.
static void putCaptionBlock(Gv &G) {
  BitWriter &W = G.Bits;
  W.alignBits();
  putStartCode(W, mpeg12::kUserDataStartCode);
  W.putBits(0x4343, 16);
  W.putBits(0x01F8, 16);
  W.putBits(uint32_t(G.CcField) & 1, 1);
  W.putBits(0, 1);
  int Start = G.CcRangeStart, End = G.CcRangeEnd, L = G.CcLength;
  // A range may run past the end of the ring: with L = 600, Start = 594 and End = 12 it holds 18
  // bytes, or 6 triplets, and goes out in two runs.
  int Count = End >= Start ? End - Start : End + L - Start;
  W.putBits(uint32_t(Count / 3) & 0x3F, 6);
  if (End >= Start) {
    for (int I = Start; I < End; ++I)
      W.putBits(G.CcBuffer[I], 8);
  } else {
    for (int I = Start; I < L; ++I)
      W.putBits(G.CcBuffer[I], 8);
    for (int I = 0; I < End; ++I)
      W.putBits(G.CcBuffer[I], 8);
  }
  G.CcConsumed = End;
}

// Kind is the place in the MPEG-2 syntax: 0 after the sequence extension, 1 after the GOP header,
// 2 after the picture coding extension.
void putExtensionAndUserData(Gv &G, int Kind) {
  BitWriter &W = G.Bits;
  switch (Kind) {
  case 0:
    putSequenceDisplayExtension(G);
    if (sequenceUserDataDue(G))
      putSequenceUserData(G);
    W.alignBits();
    return;
  case 1:
    if (G.Captions) {
      // A range that points outside the ring (a GOP opened by a repeated
      // copy carries no caption position) writes nothing.
      bool Valid = G.CcRangeStart >= 0 && G.CcRangeStart < G.CcLength && G.CcRangeEnd >= 0 &&
                   G.CcRangeEnd < G.CcLength;
      if (Valid && G.CcRangeStart != G.CcRangeEnd)
        putCaptionBlock(G);
    } else if (G.PictureUserData) {
      W.alignBits();
      putStartCode(W, mpeg12::kUserDataStartCode);
      W.putBits(0x050E0716u, 32);
    }
    W.alignBits();
    return;
  case 2:
    W.alignBits();
    return;
  default:
    return;
  }
}

TimeCode timeCodeOf(int32_t T, int32_t R, bool Drop) {
  TimeCode Tc = {Drop ? 1 : 0, 0, 0, 0, 0};
  int32_t U;
  if (Drop) {
    int32_t Hour = 3600 * R - 108, TenMinutes = 600 * R - 18;
    Tc.Hours = T / Hour;
    U = T - Tc.Hours * Hour;
    int32_t Tens = U / TenMinutes;
    U -= Tens * TenMinutes;
    Tc.Minutes = 10 * Tens;
    // Drop-frame counting skips two numbers in each minute except every tenth, so the first minute
    // of a ten-minute block has 60 * R pictures and the others two fewer. With R = 30, T = 1800
    // gives K = 0, minute 1 and U = 2, which is 00:01:00 picture 2.
    if (U >= 60 * R) {
      int32_t K = (U - 60 * R) / (60 * R - 2);
      Tc.Minutes += K + 1;
      U = U - 60 * R - K * (60 * R - 2) + 2;
    }
  } else {
    Tc.Hours = T / (3600 * R);
    Tc.Minutes = (T % (3600 * R)) / (60 * R);
    U = T % (60 * R);
  }
  Tc.Seconds = U / R;
  Tc.Pictures = U % R;
  Tc.Hours %= 24;
  return Tc;
}

void putGopHeader(Gv &G, const PicParam &P) {
  BitWriter &W = G.Bits;
  G.GopHeaderPos = W.bytePosition();
  putStartCode(W, mpeg12::kGroupStartCode);
  // The opening picture's coding number equals the display index of the first picture shown in the
  // GOP, which is the one the time code refers to.
  TimeCode Tc = timeCodeOf(P[kPwCodingNo] + G.TcStart, integerFrameRate(G.FrameRateCode), G.TcDrop != 0);
  W.putBits(uint32_t(Tc.Drop), 1);
  W.putBits(uint32_t(Tc.Hours), 5);
  W.putBits(uint32_t(Tc.Minutes), 6);
  W.putBits(1, 1);
  W.putBits(uint32_t(Tc.Seconds), 6);
  W.putBits(uint32_t(Tc.Pictures), 6);
  W.putBits(uint32_t(P[kPwClosedGop]) & 1, 1);
  W.putBits(uint32_t(G.BrokenLink), 1);
  W.alignBits();
  ++G.GopCount;
}

int32_t vbvDelayFor(double F, double BitRate) {
  double D = F * 90000.0 / BitRate;
  if (D < 0)
    return 0;
  // The delay is in 90 kHz ticks: 1000000 bits at 8000000 bit/s give 11250. It stops at 0xFFFE
  // because 0xFFFF is reserved for streams that state no delay.
  if (D >= 65534.0)
    return 0xFFFE;
  return int32_t(D);
}

// Start code, temporal reference, type and vbv_delay, common to both forms.
static void putPictureHeaderStart(Gv &G, const PicParam &P) {
  BitWriter &W = G.Bits;
  G.PictureHeaderPos = W.bytePosition();
  putStartCode(W, mpeg12::kPictureStartCode);
  int32_t H = W.Pending;
  // H is read after the start code is put and is taken off Rc.F below. Adding it once for the
  // first picture cancels that, so the first delay comes from the starting Rc.F unchanged.
  if (!G.FirstPictureSeen) {
    G.FirstPictureSeen = true;
    G.Rc.F += H;
  }
  G.VbvDelay = vbvDelayFor(double(G.Rc.F - H), double(G.BitRate));
  W.putBits(uint32_t(P[kPwDisplay] - G.TemporalRefBase) & 0x3FF, 10);
  W.putBits(uint32_t(P[kPwType]) & 7, 3);
  W.putBits(uint32_t(G.VbvDelay), 16);
}

void putPictureHeader(Gv &G, const PicParam &P) {
  BitWriter &W = G.Bits;
  putPictureHeaderStart(G, P);
  // MPEG-2 streams carry their f_codes in the coding extension; these fields
  // are fixed at full_pel 0, f_code 7.
  if (P[kPwType] == kTypeP || P[kPwType] == kTypeB)
    W.putBits(0x7, 4);
  if (P[kPwType] == kTypeB)
    W.putBits(0x7, 4);
  W.putBits(0, 1);
  W.alignBits();
}

void putPictureHeaderMpeg1(Gv &G, const PicParam &P) {
  BitWriter &W = G.Bits;
  putPictureHeaderStart(G, P);
  if (P[kPwType] == kTypeP || P[kPwType] == kTypeB) {
    // MPEG-1 has one f_code per direction for both vector components, so entry 0 serves forward
    // and entry 2 backward prediction.
    W.putBits(0, 1);
    W.putBits(uint32_t(P[kPwFCode]) & 7, 3);
  }
  if (P[kPwType] == kTypeB) {
    W.putBits(0, 1);
    W.putBits(uint32_t(P[kPwFCode + 2]) & 7, 3);
  }
  W.putBits(0, 1);
  W.alignBits();
}

void putPictureCodingExtension(Gv &G, const PicParam &P) {
  BitWriter &W = G.Bits;
  putStartCode(W, mpeg12::kExtensionStartCode);
  W.putBits(mpeg12::kPictureCodingExtensionId, 4);
  for (int I = 0; I < 4; ++I)
    W.putBits(uint32_t(P[kPwFCode + I]) & 0xF, 4);
  W.putBits(uint32_t(P[kPwDcPrecision]) & 3, 2);
  W.putBits(uint32_t(P[kPwPictureStructure]) & 3, 2);
  // The order is that of the MPEG-2 syntax and must not change.
  static const int Flags[] = {kPwTopFieldFirst, kPwFramePredFrameDct, kPwConcealment,       kPwQScaleType,
                              kPwIntraVlc,      kPwAlternateScan,     kPwRepeatFirstField,  kPwChroma420,
                              kPwProgressiveFrame, kPwCompositeDisplay};
  for (int F : Flags)
    W.putBits(uint32_t(P[F]) & 1, 1);
  W.alignBits();
}

void putSliceHeader(Gv &G, int RowPlusOne, int QCode) {
  BitWriter &W = G.Bits;
  W.putBits(0x100u | uint32_t(RowPlusOne), 32);
  W.putBits(uint32_t(QCode), 5);
  W.putBits(0, 1);
  // The decoder starts the slice with this quantiser, so later changes have to be measured against
  // it.
  G.Coder.LastQ = QCode;
}

int storeCaptionData(Gv &G, const uint8_t *Bytes, int32_t Display) {
  PicParam &P = G.picOfDisplay(Display);
  int32_t W = G.CcWrite;
  P[kPwCcPos] = P[kPwCcStart] = W;
  for (int I = 0; I < 6; ++I)
    G.CcBuffer[W + I] = Bytes[I];
  int32_t Old = W;
  W += 6;
  // With CcLength 600, a write at 594 wraps to 0. If CcConsumed is 300 the result is 0; if it is 0
  // the writer has caught up with the reader and the result is -1. Equal positions cannot stand
  // for a full ring, because putExtensionAndUserData treats an equal start and end as empty.
  if (Old >= G.CcConsumed && W >= G.CcLength)
    W = 0;
  G.CcWrite = W;
  P[kPwCcEnd] = W;
  return W == G.CcConsumed ? -1 : 0;
}

}  // namespace mvenc
