/*
 * Turns captured pictures into coded MPEG video through an external encoder and keeps the output
 * until its consumer reports it sent. The calls build on each other: open makes the encoder and
 * its parameter block, setParameters fills the block and hands it over, and makeBuffers then sizes
 * the buffers from fields that fillMvencParam does not set. From there putPicture appends coded
 * bytes and thumbnail flags to Channel, and giveBack removes from the front what Report says was
 * taken. Both rely on the counts in Channel and on ThumbFill matching the buffers.
 */
#include "codec/psmux/video_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/psmux/cpu_features.h"

namespace psmux {

// Picture periods by MPEG frame rate code, rounded up to whole milliseconds: code 4, 30000/1001
// pictures a second, lasts 33.37 ms and counts as 34. latencyMs also uses entry 0 for codes above
// 8.
const uint32_t FramePeriodMs[9] = {50, 42, 42, 40, 34, 34, 20, 17, 17};

// Only bit 24 is added, so the severity in bits 16 to 23 stays readable for the caller.
static DWORD fromEncoder(uint32_t Word) { return Word | 0x01000000u; }
// Warnings (severity 2) leave the call complete; anything else nonzero failed.
static bool isFailure(uint32_t Word) { return Word != 0 && ((Word >> 16) & 0xFF) != 2; }

// Encoder type codes by video type: bit 1 marks the MPEG-1 kinds.
static int32_t typeCode(uint32_t VideoType) {
  // Of these, 3, 7 and 11 have bit 1 set, which isMpeg1Code relies on; a new code has to respect
  // that.
  static const int32_t Codes[8] = {3, 7, 0, 1, 8, 9, 16, 11};
  return VideoType < 8 ? Codes[VideoType] : -1;
}

static bool isMpeg1Code(int32_t Code) { return (Code & 2) != 0; }

// The block is cleared first, so a field not written here reaches the encoder as zero.
// V.pThumbDesc may be null, in which case thumbnails count as off.
void fillMvencParam(const PsmuxVideoParam &V, int32_t CodePath, MvencParam &P) {
  P = {};
  const int32_t Code = typeCode(V.dwVideoType);
  const int32_t Rate = int32_t(V.dwFrameRateCode);
  const int32_t BitRate = int32_t(V.dwBitRate);
  P.iFormat = Code;
  P.iPictureUserData = V.dwPictureUserData == 1 ? 1 : 0;
  int32_t W = int32_t(V.dwWidth), H = int32_t(V.dwHeight);
  // The encoder works in 16-line macroblocks, and in interlaced MPEG-2 each field needs whole
  // ones, hence 32 frame lines. A 360 x 500 picture becomes 352 x 480 there and 352 x 496
  // otherwise.
  if (V.dwInputFormat == PSMUX_INPUT_YUY2) {
    W &= ~15;
    H &= V.dwVideoType == PSMUX_VIDEO_MPEG2_INTERLACED ? ~31 : ~15;
  }
  P.iWidth = W;
  P.iHeight = H;
  P.iChromaWidth = W / 2;
  P.iChromaHeight = H / 2;
  P.iDisplayWidth = -1;
  P.iDisplayHeight = -1;
  // Copies four bytes in memory order from ucVideoFormat onwards, so on x86 the low byte comes
  // first. The bytes behind that field must stay next to it.
  const uint32_t Colour = V.dwVideoFormat;
  std::memcpy(&P.ucVideoFormat, &Colour, 4);
  P.iQScaleType = 1;
  P.iAlternateScan = 1;
  static const int32_t Search0[6] = {3, 4, 3, 2, 3, 2}, Search1[6] = {3, 3, 5, 3, 5, 3},
                       Search16[6] = {5, 5, 4, 2, 3, 2};
  for (int I = 0; I < 6; ++I) {
    if (Code == 0 || Code == 8)
      P.iSearchRange[I] = Search0[I];
    else if (Code == 1 || Code == 9)
      P.iSearchRange[I] = Search1[I];
    else if (Code == 16)
      P.iSearchRange[I] = Search16[I];
    else
      P.iSearchRange[I] = -1;
  }
  P.iNumOfQmatrix = 2;
  P.iIntraYQmatrix = P.iNonIntraYQmatrix = P.iNonIntraCQmatrix = P.iIntraCQmatrix = 1;
  // Close to half a second: 12 pictures at 25 a second (code 3) are 0.48 s, 15 at 29.97 are 0.50
  // s.
  P.iGopN = Rate == 3 ? 12 : 15;
  P.iGopM = V.dwFrameDropRatio == 1 ? 3 : int32_t(V.dwFrameDropRatio);
  P.iAspectRatio = int32_t(V.dwAspectRatio);
  P.iFrameRateCode = Rate;
  P.iBitRate = BitRate;
  P.iTcHour = int32_t(V.dwTcHour);
  P.iTcMinute = int32_t(V.dwTcMinute);
  P.iTcSecond = int32_t(V.dwTcSecond);
  P.iTcPicture = int32_t(V.dwTcPicture);
  P.iTcDropFrame = int32_t(V.dwTcDropFrame);
  if (isMpeg1Code(Code)) {
    // The three ranges join without a step: both 450014 x 0.72816 and 1856000 x 0.17655 come to
    // 327680 bits.
    if (V.dwBitRate <= 450014)
      P.iVbvBufferSize = int32_t(double(V.dwBitRate) * 0.7281555555555556);
    else if (V.dwBitRate <= 1856000)
      P.iVbvBufferSize = 327680;
    else
      P.iVbvBufferSize = int32_t(double(V.dwBitRate) * 0.17655172413793105);
  } else {
    // The largest VBV buffer, in bits, that MPEG-2 Main Profile at Main Level allows.
    P.iVbvBufferSize = 1835008;
  }
  P.iSequenceUserData = -1;
  double Delay = double(P.iVbvBufferSize);
  if (Code == 16 && Rate == 3)
    Delay = double(int32_t(double(V.dwBitRate) * 0.11111111111111112));
  // Time in 90 kHz ticks to fill 80 percent of Delay bits, as 72000 is 0.8 x 90000. For 1835008
  // bits at 3670000 bit/s that is 36000 ticks, or 0.4 s. Code 16 at 25 pictures a second comes to
  // about 8000 ticks at any bit rate. A bit rate of zero takes the cap.
  P.iStartVbvDelay = BitRate > 0 ? std::min(int32_t(72000.0 / BitRate * Delay), 52428) : 52428;
  // The words do not go out in field order, so keep each index with its field when editing.
  const LONG *E = V.alEncoderWords;  // words 19-25
  P.iReserved140 = E[1];
  P.iReserved144 = E[6];
  P.iReserved148 = E[0];
  P.iReserved152 = E[2];
  P.iGopFlags = E[3];
  P.iReserved160 = E[4];
  P.iReserved164 = E[5];
  P.iBottomFieldFirst = V.lBottomFieldFirst == -1 ? 0 : 1;
  // -1 asks for the default, which for the first group is three pictures above iGopN: 18 for 15
  // and 15 for 12.
  if (V.lGopLength != -1) {
    P.iMaxGopN = V.lGopLength;
  } else if (Code == 0 || Code == 1 || Code == 8 || Code == 9 || Code == 11) {
    P.iMaxGopN = Rate == 4 ? 18 : Rate == 3 ? 15 : P.iGopN;
  } else if (Code == 16) {
    P.iMaxGopN = P.iGopN;
  } else {
    P.iMaxGopN = 0;
  }
  P.iTargetVbvDelay = Code == 16 && Rate == 3 ? 10000 : 0;
  const bool Thumbs = V.lThumbnailMode == PSMUX_THUMBNAILS_ON && V.pThumbDesc;
  if (Thumbs)
    P.iOptions = V.pThumbDesc->dwFormat == PSMUX_THUMB_FORMAT_RGB12 ? 0x200 : 0x100;
  if (V.dwExtraOption == 1)
    P.iOptions |= 1;
  P.iUseCodePaths = 1;
  // Paths 0 and 4 apply to every slot. Any other path uses 6, except that slot 9 stays at 4 and
  // slot 4 drops to 4 for MPEG-1.
  for (int I = 0; I < MVENC_NUM_CODE_PATHS; ++I) {
    if (CodePath == 0)
      P.iCodePath[I] = 0;
    else if (CodePath == 4)
      P.iCodePath[I] = 4;
    else
      P.iCodePath[I] = I == 4 ? (isMpeg1Code(Code) ? 4 : 6) : I == 9 ? 4 : 6;
  }
  P.iIntraOnly = 0;
  if (V.dwExtraOption == 1)
    P.iRepeatLevel = int32_t(V.dwRepeatLevel);
  // Width in the high byte, height in the low one: 80 x 60 gives 20540. Only eight bits of each
  // are kept, so both sides must stay below 256.
  if (Thumbs)
    P.iThumbnailSize = int32_t((V.pThumbDesc->dwWidth & 0xFF) * 256 + (V.pThumbDesc->dwHeight & 0xFF));
}

// Has to come first, since the other methods use Param and Encoder unchecked. Any nonzero word
// from the encoder is returned here, warnings included.
DWORD VideoStream::open(uint32_t CpuFeatures) {
  CodePath = videoCodePath(CpuFeatures);
  Param.reset(new (std::nothrow) MvencParam{});
  if (!Param)
    return PSMUX_E_VIDEO_NO_MEMORY;
  const uint32_t W = iInitCorvaneMpegEncoderQvxo(CodePath, &Encoder);
  return W ? fromEncoder(W) : 0;
}

DWORD VideoStream::setParameters(const PsmuxVideoParam &V) {
  fillMvencParam(V, CodePath, *Param);
  InputFormat = V.dwInputFormat;
  // The width before rounding, which putPicture needs to step through the source lines.
  InputWidth = V.dwWidth;
  BitRate = V.dwBitRate;
  FrameRateCode = V.dwFrameRateCode;
  ThumbnailsOn = V.lThumbnailMode == PSMUX_THUMBNAILS_ON && V.pThumbDesc;
  if (ThumbnailsOn) {
    const PsmuxThumbDesc &T = *V.pThumbDesc;
    // Twelve bits are one and a half bytes per pixel, rounded up: 80 x 60 takes 7200 bytes,
    // against 14400 in the other format.
    ThumbSize = T.dwFormat == PSMUX_THUMB_FORMAT_RGB12 ? (T.dwWidth * T.dwHeight * 3 + 1) / 2
                                                       : T.dwWidth * T.dwHeight * 3;
  }
  const uint32_t W = iSetParamCorvaneMpegEncoderQvxo(Param.get(), Encoder);
  if (W && isFailure(W))
    return fromEncoder(W);
  // Interlaced kinds convert with field chroma, the others with frame chroma.
  const int Mode = V.dwConverterOption ? 2 : 1;
  // The whole word selects the mode but only its low half is the value: 0x10000 means mode 2 with
  // value 0.
  const int Value = int(V.dwConverterOption & 0xFFFF);
  if (CodePath == 0)
    Converter.reset(new (std::nothrow) PictureConverter(1, 0));
  else
    Converter.reset(new (std::nothrow) MmxPictureConverter(1, 0));
  if (!Converter)
    return PSMUX_E_VIDEO_NO_MEMORY;
  Converter->SetCoefficients(Mode, Value);
  return 0;
}

DWORD VideoStream::makeBuffers() {
  const MvencParam &P = *Param;
  // Room for one encode call plus two seconds of coded video. As putPicture wants iOutBufferSize
  // bytes free, it refuses once more than two seconds wait; at 3670000 bit/s that is 917500 bytes.
  const size_t Bytes = size_t(P.iOutBufferSize) + size_t(BitRate / 8) * 2;
  if (!Coded.allocate(Bytes))
    return PSMUX_E_VIDEO_NO_MEMORY;
  Channel.pBuffer = Channel.pParserBuffer = Coded.data();
  if (ThumbnailsOn) {
    FlagCapacity = uint32_t(P.iNumOfFrames) + 30;
    ThumbCount = FlagCapacity;
    // Spare slots past the ring: one encode call may write a thumbnail for
    // every picture it finishes, up to the whole frame ring.
    const size_t Slots = size_t(ThumbCount) + size_t(P.iNumOfFrames) + 1;
    if (!Flags.allocate(FlagCapacity) || !Thumbs.allocate(Slots * ThumbSize))
      return PSMUX_E_VIDEO_NO_MEMORY;
    Channel.pFlags = Flags.data();
  }
  return 0;
}

uint32_t VideoStream::latencyMs() const {
  const uint32_t Period = FrameRateCode < 9 ? FramePeriodMs[FrameRateCode] : FramePeriodMs[0];
  return uint32_t(Param->iNumOfFrames) * Period;
}

// Converts the picture into its ring slot, encodes, then adds the result to Channel. A bad format
// or null picture is refused before the slot is touched; a full buffer is refused after that, but
// with Channel unchanged.
DWORD VideoStream::putPicture(const PsmuxVideoData &D) {
  using Op = void (PictureConverter::*)(const uint8_t *, int, int, int, uint8_t *, int, uint8_t *, int, uint8_t *, int);
  const MvencParam &P = *Param;
  const bool Interlaced = P.iFormat == 0 || P.iFormat == 8 || P.iFormat == 16;
  const bool Variant = D.dwFieldOrderVariant != 0;
  Op Convert = nullptr;
  int Bpp = 0;
  switch (InputFormat) {
  case PSMUX_INPUT_RGB24_BOTTOM_UP:
    Bpp = 3;
    Convert = !Interlaced ? &PictureConverter::ConvertRgb24FrameBottomUp
              : Variant   ? &PictureConverter::ConvertRgb24FieldShiftedBottomUp
                          : &PictureConverter::ConvertRgb24FieldBottomUp;
    break;
  case PSMUX_INPUT_RGB24:
    Bpp = 3;
    Convert = !Interlaced ? &PictureConverter::ConvertRgb24Frame
              : Variant   ? &PictureConverter::ConvertRgb24FieldShifted
                          : &PictureConverter::ConvertRgb24Field;
    break;
  case PSMUX_INPUT_RGB32:
    Bpp = 4;
    Convert = !Interlaced ? &PictureConverter::ConvertRgb32Frame
              : Variant   ? &PictureConverter::ConvertRgb32FieldShifted
                          : &PictureConverter::ConvertRgb32Field;
    break;
  case PSMUX_INPUT_YUY2:
    Bpp = 2;
    Convert = !Interlaced ? &PictureConverter::ConvertYuy2Frame
              : Variant   ? &PictureConverter::ConvertYuy2FieldShifted
                          : &PictureConverter::ConvertYuy2Field;
    break;
  default:
    return PSMUX_E_PICTURE_FORMAT;
  }
  if (!D.pPicture)
    return PSMUX_E_PICTURE_FORMAT;

  // The frame number alone picks the slot: with ten slots picture 23 goes to slot 3. The encoder
  // gets the same number below. The planes lie one after another, chroma with half the lines.
  MvencFrameSlot &Slot = *P.pprFrameRing[D.dwFrameNumber % uint32_t(P.iNumOfFrames)];
  uint8_t *Y = Slot.pucFrame;
  uint8_t *Cb = Y + size_t(P.iLumaStride) * P.iHeight;
  uint8_t *Cr = Cb + size_t(P.iChromaStride) * (P.iHeight / 2);
  // The source keeps its own line length: YUY2 sizes are cut to whole
  // macroblocks for the encoder, the captured lines are not.
  ((*Converter).*Convert)(D.pPicture, int(InputWidth) * Bpp, P.iWidth, P.iHeight, Y, P.iLumaStride, Cb,
                          P.iChromaStride, Cr, P.iChromaStride);
  // The slot still carries the values of the picture that used it one ring earlier, so each of
  // these is written again.
  Slot.iFilled = 1;
  Slot.iFrameNo = int32_t(D.dwFrameNumber);
  Slot.iLevel = int32_t(D.dwLevel);
  Slot.iCopiesBefore = 0;
  Slot.iCopiesAfter = int32_t(D.dwCopiesAfter);
  Slot.iReserved24 = 0;
  Slot.pucCcData = nullptr;
  Slot.iReserved32 = 0;

  if (ThumbnailsOn) {
    const uint32_t W = iSetThumbnailBufferQvxo(Thumbs.data() + size_t(ThumbSize) * ThumbFill, Encoder);
    if (W && isFailure(W))
      return fromEncoder(W);
  }
  // One call may write up to iOutBufferSize bytes: refuse before, not after.
  const size_t Free = Coded.size() - Channel.dwBytes;
  if (Free < size_t(P.iOutBufferSize))
    return PSMUX_E_VIDEO_OVERFLOW;
  int32_t Bytes = 0;
  uint8_t *Out = Coded.data() + Channel.dwBytes;
  const uint32_t W = D.dwLast ? iLastEncodeCorvaneMpegEncoderQvxo(Out, int32_t(D.dwFrameNumber), &Bytes, Encoder)
                              : iEncodeCorvaneMpegEncoderQvxo(Out, int32_t(D.dwFrameNumber), &Bytes, Encoder);
  if (W && isFailure(W))
    return fromEncoder(W);
  if (Bytes < 0 || size_t(Bytes) > Free)
    return PSMUX_E_VIDEO_OVERFLOW;
  // giveBack lowers dwBytes again but leaves dwPending and dwTotal alone.
  Channel.dwBytes += uint32_t(Bytes);
  Channel.dwPending += uint32_t(Bytes);
  Channel.dwTotal += uint32_t(Bytes);

  // One call can finish several pictures or none. Each gets a flag, but only a written thumbnail
  // uses up a slot: statuses 1, 0, 1 add three flags and move ThumbFill by two.
  if (ThumbnailsOn) {
    const MvencPictureInfo &Info = *P.prPictureInfo;
    for (int32_t I = 0; I < Info.iNumOfPictures; ++I) {
      if (Channel.dwFlagCount >= FlagCapacity)
        return PSMUX_E_VIDEO_OVERFLOW;
      const bool Wrote = Info.prEntries[I].iStatus != 0;
      Channel.pFlags[Channel.dwFlagCount++] = Wrote ? 1 : 0;
      if (Wrote && ThumbFill < ThumbCount)
        ++ThumbFill;
    }
    if (D.dwLast)
      Channel.dwFlagsEnd = 1;
  }
  if (D.dwLast)
    Channel.dwEnd = 1;
  return 0;
}

// Flagged is the number of thumbnails the consumer has taken. Report must be set beforehand, and
// its counts are checked before anything moves.
DWORD VideoStream::giveBack(uint32_t Flagged) {
  EsConsumptionReport &R = *Report;
  if (R.dwBytesSent > Channel.dwBytes || R.dwFlagsTakenIn > Channel.dwFlagCount)
    return PSMUX_E_VIDEO_OVERFLOW;
  // Source and target overlap, hence memmove. With 5000 bytes held and 2048 sent, the remaining
  // 2952 move to the front, where the next read starts.
  std::memmove(Channel.pBuffer, Channel.pBuffer + R.dwBytesSent, Channel.dwBytes - R.dwBytesSent);
  Channel.dwBytes -= R.dwBytesSent;
  if (Channel.pFlags) {
    std::memmove(Channel.pFlags, Channel.pFlags + R.dwFlagsTakenIn, Channel.dwFlagCount - R.dwFlagsTakenIn);
    Channel.dwFlagCount -= R.dwFlagsTakenIn;
  }
  // Cleared so that the same bytes and flags are not removed a second time by the next call.
  R = {};
  if (!ThumbnailsOn || Flagged == 0)
    return 0;
  if (Flagged > ThumbFill)
    return PSMUX_E_VIDEO_OVERFLOW;
  std::memmove(Thumbs.data(), Thumbs.data() + size_t(Flagged) * ThumbSize, size_t(ThumbFill - Flagged) * ThumbSize);
  ThumbFill -= Flagged;
  return 0;
}

// The encoder is shut down before Param is released, because setParameters handed it that block.
// Afterwards open has to run again before any other call.
void VideoStream::close() {
  if (Encoder) {
    iFinalizeCorvaneMpegEncoderQvxo(Encoder);
    iExitCorvaneMpegEncoderQvxo(&Encoder);
  }
  Converter.reset();
  Param.reset();
}

} // namespace psmux
