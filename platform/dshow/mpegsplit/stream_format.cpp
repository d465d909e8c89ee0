// Sequence and audio frame headers, and the media types built from them.
#include "platform/dshow/mpegsplit/stream_format.h"

#include "platform/dshow/mpegsplit/pack_walker.h"
#include "platform/dshow/mpeg_guids.h"
#include "platform/dshow/mpegsplit/stream_tables.h"

#include <algorithm>
#include <cstring>

namespace tavisk::dshow::mpegsplit {

namespace {

// Scans elementary-stream bytes for a video sequence header or an audio frame header, unpacks the
// bit fields into a VideoFormat or AudioFormat, and builds DirectShow media types from those. The
// two parsers write their output argument only on success, so a failed call leaves the caller's
// earlier value intact. The audio search confirms a candidate by parsing the frame its computed
// length points to. No state is kept between calls.
constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr uint8_t kExtensionCode = 0xB5;
constexpr int kSequenceExtensionId = 1;
constexpr size_t kSequenceHeaderBytes = 12; // start code included, without matrices
constexpr size_t kMatrixBytes = 64;

// The next 00 00 01 prefix at or after From, or Size.
size_t nextPrefix(const uint8_t *Es, size_t Size, size_t From) {
  for (size_t I = From; I + 3 <= Size; ++I)
    if (Es[I] == 0 && Es[I + 1] == 0 && Es[I + 2] == 1)
      return I;
  return Size;
}

// Only stuffing from here to the end: one repeated 0xFF or zero byte. A
// lone frame padded out to its packet's end ends this way; frame data by
// chance does not.
bool onlyStuffing(const uint8_t *Data, size_t Size) {
  if (Size == 0 || (Data[0] != 0xFF && Data[0] != 0x00))
    return false;
  return std::all_of(Data, Data + Size, [Fill = Data[0]](uint8_t B) { return B == Fill; });
}

} // namespace

// Returns false when the bytes stop before the start code that ends the header, since an extension
// could still follow; the same data with more bytes appended may then succeed.
bool findVideoFormat(const uint8_t *Es, size_t Size, VideoFormat &Format) {
  const size_t At = findStartCode(Es, Size, kSequenceHeaderCode);
  if (At + kSequenceHeaderBytes > Size)
    return false;
  const uint8_t *H = Es + At + 4;
  VideoFormat F;
  // Width and height are 12 bits each and share the middle byte: 2D 02 40 gives 0x2D0 = 720 and
  // 0x240 = 576.
  F.Width = (H[0] << 4) | (H[1] >> 4);
  F.Height = ((H[1] & 0x0F) << 8) | H[2];
  F.AspectCode = H[3] >> 4;
  F.FrameRateCode = H[3] & 0x0F;
  const uint32_t RateUnits = (uint32_t(H[4]) << 10) | (uint32_t(H[5]) << 2) | (H[6] >> 6);
  // The frame rate code later indexes kFramePeriods, so this range check must come before that
  // lookup.
  if (F.Width == 0 || F.Height == 0 || F.FrameRateCode < 1 || F.FrameRateCode > 8 || F.AspectCode == 0)
    return false;
  size_t End = At + kSequenceHeaderBytes;
  const bool IntraMatrix = H[7] & 0x02;
  if (IntraMatrix)
    End += kMatrixBytes;
  if (End > Size)
    return false;
  // The flag for the second matrix is the last bit before that matrix. Without a first matrix it
  // is bit 0 of H[7]; with one, the 64 bytes sit one bit off byte alignment and the flag ends up
  // in the last byte they touch. Reading at End - 1 covers both cases.
  const bool NonIntraMatrix = Es[End - 1] & 0x01;
  if (NonIntraMatrix)
    End += kMatrixBytes;
  if (End > Size)
    return false;
  // The extensions that follow belong to the header; the next other start
  // code ends it.
  uint32_t RateExtension = 0;
  for (;;) {
    size_t Next = nextPrefix(Es, Size, End);
    if (Next + 4 > Size)
      return false;
    // Any start code other than an extension, such as a group or picture, closes the header and is
    // left out of the stored bytes.
    if (Es[Next + 3] != kExtensionCode) {
      End = Next;
      break;
    }
    const uint8_t *X = Es + Next + 4;
    // Ten bytes are the start code and the six-byte body of a sequence extension. Its presence is
    // what marks the stream as MPEG-2.
    if (Next + 10 <= Size && (X[0] >> 4) == kSequenceExtensionId) {
      F.Mpeg2 = true;
      // The field straddles two bytes: 14 8x gives 0x48, so profile 4 and level 8. The mask on the
      // profile drops the field's top bit.
      const int ProfileLevel = ((X[0] & 0x0F) << 4) | (X[1] >> 4);
      F.Profile = (ProfileLevel >> 4) & 0x07;
      F.Level = ProfileLevel & 0x0F;
      // The extension carries the two high bits of each dimension, placed above the 12 already
      // read.
      F.Width |= ((X[1] & 0x01) << 13) | ((X[2] >> 7) << 12);
      F.Height |= ((X[2] >> 5) & 0x03) << 12;
      RateExtension = ((uint32_t(X[2]) & 0x1F) << 7) | (X[3] >> 1);
    }
    End = Next + 4;
  }
  const uint32_t Units = RateUnits | (RateExtension << 18);
  // Rates count in units of 400 bits a second: 37500 units are 15,000,000. All 18 base bits set
  // means a variable rate, reported as 0.
  F.BitRate = RateUnits == 0x3FFFF ? 0 : Units * 400;
  F.FramePeriod = kFramePeriods[F.FrameRateCode];
  // Matrices and extensions are kept along with the header, because the media type hands these
  // bytes on whole.
  F.Headers.assign(Es + At, Es + End);
  Format = std::move(F);
  return true;
}

bool parseAudioHeader(const uint8_t B[4], AudioFormat &Format) {
  if (B[0] != 0xFF || (B[1] & 0xE0) != 0xE0)
    return false;
  const int Version = (B[1] >> 3) & 0x03; // 3 the first version, 2 the lower rates
  const int LayerBits = (B[1] >> 1) & 0x03;
  const int RateIndex = B[2] >> 4;
  const int FrequencyIndex = (B[2] >> 2) & 0x03;
  // Refuses the reserved values, and also rate index 0 (free format), whose frame length can't be
  // computed from the header.
  if ((Version != 3 && Version != 2) || LayerBits == 0 || RateIndex == 0 || RateIndex == 15 ||
      FrequencyIndex == 3 || (B[3] & 0x03) == 2)
    return false;
  AudioFormat F;
  F.Mpeg2 = Version == 2;
  // Layer bits count downwards: 3 is layer 1 and 1 is layer 3.
  F.Layer = 4 - LayerBits;
  F.BitRate = uint32_t(kAudioBitRates[F.Mpeg2][F.Layer - 1][RateIndex]) * 1000;
  // The lower rates are half of the first version's, so one table serves both.
  F.SampleRate = kAudioSampleRates[FrequencyIndex] >> (F.Mpeg2 ? 1 : 0);
  F.Protected = !(B[1] & 0x01);
  F.Private = B[2] & 0x01;
  F.Padded = B[2] & 0x02;
  F.Mode = B[3] >> 6;
  F.ModeExtension = (B[3] >> 4) & 0x03;
  F.Copyright = B[3] & 0x08;
  F.Original = B[3] & 0x04;
  F.Emphasis = B[3] & 0x03;
  Format = F;
  return true;
}

// Needs a parsed format, as it divides by SampleRate. Layer 1 counts in four-byte slots, so the
// division must round down before the multiplication by 4. Layer 3 at 128000 bits and 44100 Hz
// gives 417 bytes, or 418 when padded.
size_t AudioFormat::FrameBytes() const {
  if (Layer == 1)
    return (12 * BitRate / SampleRate + (Padded ? 1 : 0)) * 4;
  const uint32_t Factor = Layer == 3 && Mpeg2 ? 72 : 144;
  return Factor * BitRate / SampleRate + (Padded ? 1 : 0);
}

// Returns the offset of the first believable frame, or Size if there is none. A sync pattern can
// turn up inside frame data, so the following header must agree on layer and sample rate; bit rate
// may differ between frames.
size_t findAudioFrame(const uint8_t *Data, size_t Size) {
  for (size_t I = 0; I + 4 <= Size; ++I) {
    AudioFormat Here, Next;
    if (Data[I] != 0xFF || !parseAudioHeader(Data + I, Here))
      continue;
    const size_t Following = I + Here.FrameBytes();
    // Too few bytes are left to check the next header, so the candidate is accepted on its own.
    if (Following + 4 > Size)
      return I;
    if (parseAudioHeader(Data + Following, Next) && Next.Layer == Here.Layer && Next.SampleRate == Here.SampleRate)
      return I;
    if (onlyStuffing(Data + Following, Size - Following))
      return I;
  }
  return Size;
}

CMediaType videoMediaType(const VideoFormat &Format) {
  CMediaType Type(&MEDIATYPE_Video);
  Type.SetTemporalCompression(TRUE);
  Type.SetVariableSize();
  const RECT Picture{0, 0, Format.Width, Format.Height};
  const ULONG HeaderBytes = ULONG(Format.Headers.size());
  if (Format.Mpeg2) {
    Type.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
    Type.SetFormatType(&FORMAT_MPEG2Video);
    // The sequence header array is declared as a placeholder at the end of the structure, so the
    // buffer is sized from its offset plus the real header length.
    auto *Info = reinterpret_cast<MPEG2VIDEOINFO *>(
        Type.AllocFormatBuffer(ULONG(offsetof(MPEG2VIDEOINFO, dwSequenceHeader)) + HeaderBytes));
    if (!Info)
      return Type;
    Info->hdr.rcSource = Info->hdr.rcTarget = Picture;
    Info->hdr.dwBitRate = Format.BitRate;
    Info->hdr.AvgTimePerFrame = Format.FramePeriod;
    const AspectRatio Aspect = kMpeg2Aspects[Format.AspectCode & 0x0F];
    // A table entry with zero X or Y falls back to the picture's own dimensions, which amounts to
    // square pixels.
    Info->hdr.dwPictAspectRatioX = Aspect.X ? Aspect.X : DWORD(Format.Width);
    Info->hdr.dwPictAspectRatioY = Aspect.Y ? Aspect.Y : DWORD(Format.Height);
    Info->hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    Info->hdr.bmiHeader.biWidth = Format.Width;
    Info->hdr.bmiHeader.biHeight = Format.Height;
    Info->cbSequenceHeader = HeaderBytes;
    Info->dwProfile = DWORD(Format.Profile);
    Info->dwLevel = DWORD(Format.Level);
    std::memcpy(reinterpret_cast<BYTE *>(Info->dwSequenceHeader), Format.Headers.data(), HeaderBytes);
    return Type;
  }
  Type.SetSubtype(&MEDIASUBTYPE_MPEG1Payload);
  Type.SetFormatType(&FORMAT_MPEGVideo);
  auto *Info = reinterpret_cast<MPEG1VIDEOINFO *>(
      Type.AllocFormatBuffer(ULONG(offsetof(MPEG1VIDEOINFO, bSequenceHeader)) + HeaderBytes));
  if (!Info)
    return Type;
  Info->hdr.rcSource = Info->hdr.rcTarget = Picture;
  Info->hdr.dwBitRate = Format.BitRate;
  Info->hdr.AvgTimePerFrame = Format.FramePeriod;
  Info->hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info->hdr.bmiHeader.biWidth = Format.Width;
  Info->hdr.bmiHeader.biHeight = Format.Height;
  Info->cbSequenceHeader = HeaderBytes;
  std::memcpy(Info->bSequenceHeader, Format.Headers.data(), HeaderBytes);
  return Type;
}

CMediaType audioMediaType(const AudioFormat &Format) {
  CMediaType Type(&MEDIATYPE_Audio);
  Type.SetSubtype(Format.Mpeg2 ? &MEDIASUBTYPE_MPEG2_AUDIO : &MEDIASUBTYPE_MPEG1AudioPayload);
  Type.SetFormatType(&FORMAT_WaveFormatEx);
  Type.SetVariableSize();
  auto *Wave = reinterpret_cast<MPEG1WAVEFORMAT *>(Type.AllocFormatBuffer(sizeof(MPEG1WAVEFORMAT)));
  if (!Wave)
    return Type;
  Wave->wfx.wFormatTag = WAVE_FORMAT_MPEG;
  Wave->wfx.nChannels = WORD(Format.Channels());
  Wave->wfx.nSamplesPerSec = Format.SampleRate;
  Wave->wfx.nAvgBytesPerSec = Format.BitRate / 8;
  Wave->wfx.nBlockAlign = 1;
  Wave->wfx.wBitsPerSample = 0;
  // cbSize counts only the bytes that follow the WAVEFORMATEX part.
  Wave->wfx.cbSize = sizeof(MPEG1WAVEFORMAT) - sizeof(WAVEFORMATEX);
  Wave->fwHeadLayer = WORD(Format.Layer == 1 ? ACM_MPEG_LAYER1 : Format.Layer == 2 ? ACM_MPEG_LAYER2 : ACM_MPEG_LAYER3);
  Wave->dwHeadBitrate = Format.BitRate;
  static constexpr WORD Modes[4] = {ACM_MPEG_STEREO, ACM_MPEG_JOINTSTEREO, ACM_MPEG_DUALCHANNEL,
                                    ACM_MPEG_SINGLECHANNEL};
  Wave->fwHeadMode = Modes[Format.Mode & 3];
  // The wave format wants a flag here, not the header's number: extension 2 becomes 4.
  Wave->fwHeadModeExt = WORD(1 << Format.ModeExtension);
  // Stored one higher than in the header, so no emphasis (0) becomes 1.
  Wave->wHeadEmphasis = WORD(Format.Emphasis + 1);
  Wave->fwHeadFlags = WORD((Format.Private ? ACM_MPEG_PRIVATEBIT : 0) | (Format.Copyright ? ACM_MPEG_COPYRIGHT : 0) |
                           (Format.Original ? ACM_MPEG_ORIGINALHOME : 0) |
                           (Format.Protected ? ACM_MPEG_PROTECTIONBIT : 0) | (Format.Mpeg2 ? 0 : ACM_MPEG_ID_MPEG1));
  return Type;
}

} // namespace tavisk::dshow::mpegsplit
