/*
 * Decodes the first headers of elementary streams, plus the time stamps and picture sizes that go
 * with them. The video path runs a bounds-checked bit cursor over the sequence header, takes the
 * next start code to tell MPEG-1 from MPEG-2, then walks on to the first picture header. Results
 * gather in a copy that replaces the caller's entry only at the end. The audio, time stamp and
 * ring size functions are independent of the cursor and keep no state.
 */
#include "recoder/transcoder/stream_headers.h"

namespace {

// Big-endian bit cursor over [Begin, End); bits past the end read as 0 and
// mark the read as overrun, so a short header is refused, never over-read.
class BitCursor {
public:
  BitCursor(const uint8_t *Begin, const uint8_t *End) : End(End), Cur(Begin) {}

  uint32_t read(int N) {  // 1..32 bits
    uint64_t Word = 0;
    // Five bytes are needed because 32 bits starting at bit 7 of a byte span 39 bits.
    for (int I = 0; I < 5; ++I)
      Word = (Word << 8) | (Cur + I < End ? Cur[I] : 0u);
    // The left shift drops the 24 empty bits and those already read; with Offset 4 and N 12 it
    // moves by 28, and shifting right by 52 leaves the 12 wanted.
    const uint32_t V = static_cast<uint32_t>((Word << (24 + Offset)) >> (64 - N));
    Offset += N;
    Cur += Offset / 8;
    Offset %= 8;
    // Ending exactly on End with no bits over is a complete read, not an overrun.
    if (Cur > End || (Cur == End && Offset))
      Overrun = true;
    return V;
  }
  void skipBytes(size_t N) {
    if (static_cast<size_t>(End - Cur) < N) {
      Cur = End;
      Overrun = true;
      return;
    }
    Cur += N;
  }
  void align() {
    if (Offset) {
      Offset = 0;
      ++Cur;
    }
  }
  // Start code 0x100 + its last byte, the cursor left on its first 00; -1 when
  // no complete start code lies before the end.
  int nextStartCode() {
    align();
    for (const uint8_t *P = Cur; P + 4 <= End; ++P)
      if (P[0] == 0 && P[1] == 0 && P[2] == 1) {
        Cur = P;
        return 0x100 + P[3];
      }
    return -1;
  }
  bool overrun() const { return Overrun; }

private:
  const uint8_t *End, *Cur;
  int Offset = 0;
  bool Overrun = false;
};

constexpr uint32_t kVariableBitRate = 0x3FFFF;

bool parsePictureHeader(BitCursor &C, VideoStreamInfo &E) {
  for (;;) {
    const int Code = C.nextStartCode();
    if (Code < 0)
      return false;
    // Steps past the code just found; without this the next search would return it again.
    C.read(32);
    if (Code == 0x100)
      break;
  }
  C.read(10);  // temporal_reference
  const uint32_t Type = C.read(3);
  E.nVbvDelay = static_cast<int32_t>(C.read(16));
  // P and B pictures carry a 4-bit forward vector field here, and B pictures a backward one as
  // well.
  if (Type == 2 || Type == 3)
    C.read(4);
  if (Type == 3)
    C.read(4);
  if (C.read(1))
    C.read(9);
  if (C.overrun())
    return false;
  if (E.nKind == 1)
    return true;
  // In MPEG-2 the picture header must be followed directly by an extension.
  return C.nextStartCode() == 0x1B5;
}

}  // namespace

// Marker bits are masked or shifted out, not checked. Bytes 21 00 05 BF 21 give 65536 + 24448 + 16
// = 90000, one second at 90 kHz.
uint64_t readTimeStamp(const uint8_t B[5]) {
  return (uint64_t(B[0] & 0x0E) << 29) | (uint64_t(B[1]) << 22) | (uint64_t(B[2] & 0xFE) << 14) |
         (uint64_t(B[3]) << 7) | (uint64_t(B[4]) >> 1);
}

bool parseVideoHeaders(const uint8_t *Bytes, size_t Size, VideoStreamInfo &Entry) {
  if (Size < 4 || Bytes[0] != 0 || Bytes[1] != 0 || Bytes[2] != 1 || Bytes[3] != 0xB3)
    return false;
  BitCursor C(Bytes + 4, Bytes + Size);
  // Starting from Entry keeps the fields this parser does not set.
  VideoStreamInfo E = Entry;
  const uint32_t Width = C.read(12), Height = C.read(12);
  const uint32_t Aspect = C.read(4), FrameRate = C.read(4);
  const uint32_t BitRate = C.read(18);
  if (C.read(1) != 1)
    return false;
  const uint32_t Vbv = C.read(10);
  C.read(1);  // constrained_parameters_flag
  if (C.read(1))
    C.skipBytes(64);  // 64 eight-bit entries, not byte-aligned
  if (C.read(1))
    C.skipBytes(64);
  if (Aspect == 0 || FrameRate == 0)
    return false;
  E.nDisplayWidth = static_cast<int32_t>(Width);
  E.nDisplayHeight = static_cast<int32_t>(Height);
  // Rounds up to whole 16-pixel macroblocks: 480 stays 480, 1080 becomes 1088.
  E.nCodedWidth = static_cast<int32_t>((Width + 15) & ~15u);
  E.nCodedHeight = static_cast<int32_t>((Height + 15) & ~15u);
  E.nFrameRateCode = static_cast<int32_t>(FrameRate);
  // The field counts units of 400 bit/s, so 10000 means 4 Mbit/s; the variable-rate marker is
  // stored as 0.
  E.nBitRate = BitRate == kVariableBitRate ? 0 : static_cast<int32_t>(BitRate * 400);
  E.nVbvSize = static_cast<int32_t>(Vbv * 2048);
  C.align();
  if (C.overrun())
    return false;
  if (C.nextStartCode() == 0x1B5) {
    C.read(32);
    C.read(4);  // extension identifier
    C.read(1);  // escape bit
    const uint32_t Profile = C.read(3), Level = C.read(4);
    const uint32_t Progressive = C.read(1), ChromaFormat = C.read(2);
    const uint32_t HExt = C.read(2), VExt = C.read(2), RateExt = C.read(12);
    C.read(17);
    // The extension bits are the high parts of width, height and bit rate, so refusing nonzero
    // ones keeps the values computed above complete.
    if (HExt || VExt || RateExt || ChromaFormat != 1 || (Profile != 5 && Profile != 4) ||
        (Level != 10 && Level != 8))
      return false;
    E.nKind = Progressive ? 2 : 3;
  } else {
    E.nKind = 1;
  }
  E.nChromaWidth = E.nCodedWidth / 2;
  E.nChromaHeight = E.nCodedHeight / 2;
  C.align();
  if (C.overrun() || !parsePictureHeader(C, E))
    return false;
  Entry = E;
  return true;
}

bool parseAudioFrameHeader(const uint8_t B[4], AudioStreamInfo &Entry) {
  // MPEG-1 Layer II bit rates in kbit/s by index.
  static const int kLayer2Kbps[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
  if (B[0] != 0xFF || (B[1] & 0xF0) != 0xF0 || ((B[1] >> 1) & 3) != 2)
    return false;
  Entry.nLayer = 1;
  Entry.nFrequencyIndex = (B[2] >> 2) & 3;
  Entry.nMode = B[3] >> 6;
  // Byte A4 has rate index 10, giving 192000, and frequency index 1; indexes 0 and 15 give rate 0.
  Entry.dBitRate = kLayer2Kbps[B[2] >> 4] * 1000.0;
  return true;
}

double audioStartOffsetSeconds(const VideoStreamInfo &Video, const AudioStreamInfo &Audio) {
  if (Video.nFirstTimeStamp == kTimeStampUnknown || Audio.nFirstTimeStamp == kTimeStampUnknown)
    return 0.0;
  // Positive when audio starts later: stamps 93600 and 90000 give 0.04 s.
  return (static_cast<double>(Audio.nFirstTimeStamp) - static_cast<double>(Video.nFirstTimeStamp)) / 90000.0;
}

RingPicture ringPictureFor(int32_t CodedWidth, int32_t CodedHeight) {
  // Full-height sources are scaled to half width (720), three quarters (480)
  // or kept (352) and to half height; a picture already 352 pixels wide at
  // 240 or 288 lines is copied as it is.
  if (CodedHeight == 480 || CodedHeight == 576) {
    const int32_t Code = CodedWidth == 720 ? 19 : CodedWidth == 480 ? 20 : CodedWidth == 352 ? 21 : 0;
    // 720x480 gives code 19 and 352x240; other widths at full height fall through to the zero
    // result.
    if (Code)
      return {Code, 352, CodedHeight / 2};
  }
  if (CodedWidth == 352 && (CodedHeight == 240 || CodedHeight == 288))
    return {13, 352, CodedHeight};
  return {0, 0, 0};
}
