// The export state: the program stream split, the two decoders, and the
// numbered output files.
#include "platform/outside/aviexport/aviexport.h"

#include "platform/outside/aviexport/avi_file.h"
#include "platform/outside/aviexport/program_stream.h"

#include "codec/madec/madec_core.h"
#include "recoder/decoder/decoder_wrapper.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace aviexport;

namespace {

constexpr size_t DecoderCapacity = size_t(4) << 20;
// A 1920x1088 picture at half size, 960 by 544, with 3/2 bytes a pixel: 783360 bytes.
constexpr size_t LargestPicture = 1920 / 2 * 1088 / 2 * 3 / 2;
constexpr uint32_t PcmRoom = 6400;
// The explorer's estimate: 3,792 bytes a millisecond, a file per
// 2,097,152,000 of them.
constexpr uint64_t DefaultMsPerFile = 2097152000ull / 3792;

struct Rate {
  uint32_t Numerator, Denominator;
};

// Code 4 and unknown codes take the default, and so does the -1 that stands while no sequence
// header has been seen.
Rate frameRateOf(int Code) {
  switch (Code) {
  case 1: return {24000, 1001};
  case 2: return {24, 1};
  case 3: return {25, 1};
  case 5: return {30, 1};
  case 6: return {50, 1};
  case 7: return {60000, 1001};
  case 8: return {60, 1};
  default: return {30000, 1001};
  }
}

} // namespace

struct AviExportState {
  uint32_t BlockSize = 0;
  std::string Pattern;
  bool Ready = false;
  bool Failed = false;
  uint64_t RiffBytes = AviFile::kRiffLimit;
  uint64_t MsPerFile = DefaultMsPerFile;

  std::unique_ptr<ProgramStream> Split;
  std::unique_ptr<DecoderWrapper> Video;
  DecodeFrameDesc Desc{};
  std::vector<uint8_t> Picture;
  int RateCode = -1;

  AudioDecoderState AudioState{};
  AudioHeader AudioHead{};
  std::vector<uint8_t> AudioIn;
  std::vector<uint8_t> PendingPcm; // sound decoded before the first file exists
  AudioFormat Sound;

  AviFile File;
  VideoFormat Format;
  int FileNumber = 0;
  uint32_t FramesInFile = 0;

  std::string nameOf(int Number) const {
    std::vector<char> Name(Pattern.size() + 32);
    std::snprintf(Name.data(), Name.size(), Pattern.c_str(), Number);
    return Name.data();
  }
  // By default 553046 ms at 30000/1001 give 553046 * 30000 / 1001000 = 16574 pictures. A very
  // short limit still gives one picture a file.
  uint32_t framesPerFile() const {
    const uint64_t F = MsPerFile * Format.RateNumerator / (uint64_t(1000) * Format.RateDenominator);
    return uint32_t(std::max<uint64_t>(F, 1));
  }
  // Closing first completes the full file and gives it its name; if that fails, no next file is
  // begun. Numbers start at 0.
  bool openNext() {
    if (File.IsOpen() && !File.Close())
      return false;
    FramesInFile = 0;
    return File.Open(nameOf(FileNumber++), Format, Sound, RiffBytes);
  }

  bool takeVideo(const uint8_t *Data, size_t Size) {
    if (RateCode < 0)
      for (size_t I = 0; I + 8 <= Size; ++I)
        if (Data[I] == 0 && Data[I + 1] == 0 && Data[I + 2] == 1 && Data[I + 3] == 0xB3) {
          // After the four bytes of the start code come three of width and height, then a byte
          // with the rate code in its low four bits.
          RateCode = Data[I + 7] & 0x0F;
          break;
        }
    if (!decodePictures(1))
      return false;
    // If the piece is refused, what is held is decoded down to 0 to make room and the piece is
    // offered once more; a second refusal is a failure.
    return Video->append(Data, Size) || (decodePictures(0) && Video->append(Data, Size));
  }

  bool decodePictures(int32_t Keep) {
    while (Video->held() > Keep) {
      Desc.outputBuffer = Picture.data();
      const int32_t Result = Video->decode(Desc);
      if (Result != MPEG3DEC_OK) {
        // A damaged stretch: what is held is dropped, the stream goes on.
        Video->reset();
        Video->discontinuity();
        return true;
      }
      if (!Desc.skipped && !writePicture())
        return false;
    }
    return true;
  }

  bool writePicture() {
    // Half size, then the width is cut to a multiple of 16 and the height to an even number:
    // 720x480 becomes 360x240, then 352x240, or 126720 bytes in the file.
    const uint32_t Width = uint32_t((Desc.width / 2) & ~15), Height = uint32_t(Desc.height / 2) & ~1u;
    if (Width == 0 || Height == 0)
      return false;
    if (!File.IsOpen()) {
      Format.Width = Width;
      Format.Height = Height;
      const Rate R = frameRateOf(RateCode);
      Format.RateNumerator = R.Numerator;
      Format.RateDenominator = R.Denominator;
      if (!openNext())
        return false;
    } else if (Width != Format.Width || Height != Format.Height) {
      return true; // a picture of another size has no place in these files
    } else if (FramesInFile >= framesPerFile() && !openNext()) {
      return false;
    }
    ++FramesInFile;
    if (!File.WriteVideo(Picture.data(), Width * Height * 3 / 2))
      return false;
    // Filled only while no file is open, so the early sound is written once, right after the first
    // picture.
    if (!PendingPcm.empty()) {
      const bool Ok = File.WriteAudio(PendingPcm.data(), uint32_t(PendingPcm.size()));
      PendingPcm.clear();
      return Ok;
    }
    return true;
  }

  bool takeAudio(const uint8_t *Data, size_t Size) {
    AudioIn.insert(AudioIn.end(), Data, Data + Size);
    return decodeAudio();
  }

  // Decodes the frames that AudioIn holds and keeps the rest for the next call, since a frame may
  // be split between two pieces.
  bool decodeAudio() {
    size_t At = 0;
    int16_t Pcm[PcmRoom / 2];
    while (At + 4 <= AudioIn.size()) {
      AudioFrameDesc D{};
      D.pInput = AudioIn.data() + At;
      D.pOutput = Pcm;
      D.dwBitsConsumed = PcmRoom;
      D.dwInputBits = uint32_t((AudioIn.size() - At) * 8);
      madecDecodeFrame(&D, &AudioState, &AudioHead);
      if (D.dwResult == MADEC_MORE_DATA) {
        At = size_t(D.pInput - AudioIn.data());
        break;
      }
      if (D.dwResult == MADEC_NO_SYNC) {
        // The last byte is kept, as it may be the start of a sync word that the next piece
        // completes.
        At = AudioIn.size() - 1;
        break;
      }
      // A call that moved nothing must not repeat at the same place, or the loop would never end;
      // one byte is skipped instead.
      const size_t Moved = size_t(D.pInput - (AudioIn.data() + At));
      if (D.dwResult != MADEC_OK || Moved == 0) {
        ++At; // not a frame here: look for the next sync word
        continue;
      }
      At += Moved;
      if (!putPcm(reinterpret_cast<const uint8_t *>(Pcm), D.dwOutBytes))
        return false;
    }
    AudioIn.erase(AudioIn.begin(), AudioIn.begin() + std::ptrdiff_t(std::min(At, AudioIn.size())));
    return true;
  }

  bool putPcm(const uint8_t *Pcm, uint32_t Bytes) {
    if (Bytes == 0)
      return true;
    if (Sound.SampleRate == 0) {
      static constexpr uint32_t Rates[] = {44100, 48000, 32000};
      if (AudioHead.nFrequencyIndex < 0 || AudioHead.nFrequencyIndex > 2)
        return true;
      // Known before the first file opens: only sound that comes before
      // the first picture can set the format.
      if (File.IsOpen())
        return true;
      // Set once and used for each file opened after it. Sound that first appears with a file open
      // is dropped, because that file's headers already say there is none.
      Sound.SampleRate = Rates[AudioHead.nFrequencyIndex];
      Sound.Channels = uint16_t(AudioState.nChannels == 1 ? 1 : 2);
    }
    if (!File.IsOpen()) {
      PendingPcm.insert(PendingPcm.end(), Pcm, Pcm + Bytes);
      return true;
    }
    return File.WriteAudio(Pcm, Bytes);
  }
};

extern "C" {

AviExportState *CaviexportCreateInstance() { return new (std::nothrow) AviExportState(); }

// Deleting without CaviexportExit discards a file in progress, through AviFile's destructor.
void CaviexportDeleteInstance(AviExportState *S) { delete S; }

// A 0 leaves that limit as it is. The RIFF size takes effect with the next file opened, the time
// limit with the next picture.
void CaviexportSetLimits(AviExportState *S, uint64_t RiffBytes, uint64_t MillisecondsPerFile) {
  if (!S)
    return;
  if (RiffBytes)
    S->RiffBytes = RiffBytes;
  if (MillisecondsPerFile)
    S->MsPerFile = MillisecondsPerFile;
}

int32_t CaviexportInit(AviExportState *S, uint32_t BlockSize, const char *Pattern) {
  if (!S || !Pattern || BlockSize == 0 || S->Ready)
    return 1;
  S->BlockSize = BlockSize;
  S->Pattern = Pattern;
  S->Video = DecoderWrapper::open(DecoderCapacity);
  if (!S->Video)
    return 1;
  S->Picture.assign(LargestPicture, 0);
  S->Desc = DecodeFrameDesc{};
  S->Desc.outputFormat = DOC_PLANAR_HALF;
  S->Desc.outputPitch = 8;
  S->Desc.decodeMask = 7;
  madecInit(&S->AudioState, &S->AudioHead);
  S->Split = std::make_unique<ProgramStream>(
      [S](const uint8_t *D, size_t N) { return S->takeVideo(D, N); },
      [S](const uint8_t *D, size_t N) { return S->takeAudio(D, N); });
  S->Ready = true;
  return 0;
}

int32_t CaviexportPutStream(AviExportState *S, const uint8_t *Data, uint32_t Length) {
  if (!S || !S->Ready || S->Failed || (!Data && Length) || Length > S->BlockSize)
    return 1;
  if (!S->Split->Put(Data, Length)) {
    // A failure is final: later calls are refused, and CaviexportExit reports it.
    S->Failed = true;
    return 1;
  }
  return 0;
}

int32_t CaviexportExit(AviExportState *S) {
  if (!S || !S->Ready)
    return 1;
  S->Ready = false;
  bool Ok = !S->Failed;
  if (Ok) {
    // The decoder is told that the stream has ended before the held pictures are drained down to
    // 0; while streaming, takeVideo leaves one held.
    S->Video->endStream();
    Ok = S->decodePictures(0);
  }
  // Close stands first in the expression so that it runs even after a failure; otherwise an open
  // file would stay under its working name.
  if (S->File.IsOpen())
    Ok = S->File.Close() && Ok;
  return Ok ? 0 : 1;
}

} // extern "C"
