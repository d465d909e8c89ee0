// Drives the transcoder library over a file exactly as its callers do: two
// 65536-byte blocks naming each other as continuation, the information
// step, the method, then input and output until the last pack.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "recoder/pipeline/recoder.h"

namespace recoder_testing {

// A source handed over in blocks: the current block and the one after it.
class BlockSource {
public:
  static constexpr size_t kBlockBytes = 65536;

  explicit BlockSource(const std::vector<uint8_t> &Bytes) : Bytes(Bytes) {}

  void rewind() {
    Read = 0;
    Cur = 0;
    fill(0);
    fill(1);
  }
  // The block to hand over next; null at the end of the source. A used-up
  // block is refilled behind the other, which becomes the current one.
  TranscodeInBuffer *current() {
    if (Blocks[Cur].nBytesLeft == 0) {
      fill(Cur);
      Cur ^= 1;
    }
    return Blocks[Cur].nBytesLeft ? &Blocks[Cur] : nullptr;
  }
  // Whether the current block is the source's last.
  bool isLast() const { return Blocks[Cur ^ 1].nBytesLeft == 0 && Read == Bytes.size(); }

private:
  void fill(int I) {
    const size_t N = std::min(kBlockBytes, Bytes.size() - Read);
    if (N)
      std::memcpy(Data[I].data(), Bytes.data() + Read, N);
    Read += N;
    Blocks[I] = TranscodeInBuffer{static_cast<uint32_t>(N), Data[I].data(), Data[I].data(), &Blocks[I ^ 1], {}};
  }
  const std::vector<uint8_t> &Bytes;
  size_t Read = 0;
  std::vector<uint8_t> Data[2] = {std::vector<uint8_t>(kBlockBytes), std::vector<uint8_t>(kBlockBytes)};
  TranscodeInBuffer Blocks[2] = {};
  int Cur = 0;
};

// The caller's stream tables: every slot points at an entry of its own.
struct StreamTables {
  SystemStreamInfo Info{};
  VideoStreamInfo Video[17]{};
  AudioStreamInfo Audio[33]{};
  StreamTables() {
    for (int I = 0; I < 17; ++I) {
      Video[I].nStreamId = kFreeVideoSlot;
      Video[I].nFirstTimeStamp = kTimeStampUnknown;
      Info.pVideo[I] = &Video[I];
    }
    for (int I = 0; I < 33; ++I) {
      Audio[I].nStreamId = kFreeAudioSlot;
      Audio[I].nFirstTimeStamp = kTimeStampUnknown;
      Info.pAudio[I] = &Audio[I];
    }
    Info.nSelectedVideo = Info.nSelectedAudio = -1;
  }
  bool complete() const {
    return Info.nStreamCount >= 2 && Info.nVideoCount >= 1 && Info.nAudioCount >= 1 &&
           Video[0].nFirstTimeStamp != kTimeStampUnknown && Audio[0].nFirstTimeStamp != kTimeStampUnknown;
  }
};

struct TranscodeRun {
  int32_t Failure = 0;         // 0, or the result that ended the conversion
  const char *Stage = "";      // where it ended
  StreamTables Source, Target;
  std::vector<uint8_t> Output;
  uint32_t SceneChanges = 0;
  std::vector<uint32_t> ScenePacks;  // every entry of every scene-change list
  int32_t DecodeErrors = 0;
  int32_t ErrorCategory = 0;  // as SystemGetErrorInfo gave it when the conversion failed
  int32_t LastCategory = 0;
};

// Bounds the output calls of one conversion, so that a stream the library
// never finishes fails the run instead of hanging it.
constexpr int kMaxOutputCalls = 1000000;

// BeforeMethod, when given, sees the handle just before the method is set
// (tests that fix the processor level reach the handle's sides there).
inline TranscodeRun transcodeBytes(const std::vector<uint8_t> &Bytes,
                                   const std::function<void(TranscodeHandle *)> &BeforeMethod = {}) {
  TranscodeRun R;
  auto fail = [&](int32_t Code, const char *Stage) {
    R.Failure = Code ? Code : -1;
    if (Code == TRANSCODE_FAILED)
      R.ErrorCategory = R.LastCategory;
    R.Stage = Stage;
    return R;
  };
  int32_t Version = 0;
  if (TranscoderGetVersion(&Version) != 1 || Version != kTranscoderVersion)
    return fail(-1, "version");
  BlockSource Source(Bytes);
  TranscodeHandle *H = nullptr;
  if (SystemTranscodeInit(&H) != 0)
    return fail(-1, "init");

  Source.rewind();
  int InfoCalls = 0;
  while (!R.Source.complete()) {
    TranscodeInBuffer *B = Source.current();
    if (!B || ++InfoCalls > kMaxOutputCalls) {
      SystemTranscodeExit(H);
      return fail(-1, "information never complete");
    }
    const int32_t G = SystemGetInfo(&R.Source.Info, B, H);
    if (G == 2 || G == 3 || G == 4) {
      SystemTranscodeExit(H);
      return fail(G, "information");
    }
  }
  R.Source.Info.nSelectedVideo = R.Source.Info.nSelectedAudio = 0;
  SystemTranscodeInitVal(H);

  VideoStreamInfo &TV = R.Target.Video[0];
  TV.nStreamId = 0xE0;
  TV.nKind = 0;
  const bool Lines525 = R.Source.Video[0].nDisplayHeight % 240 == 0;
  TV.nLineStandard = Lines525 ? 2 : 1;
  TV.nFrameRateCode = Lines525 ? 4 : 3;
  TV.nGopLength = 0;
  R.Target.Audio[0].nStreamId = 0xC0;
  R.Target.Info.nSelectedVideo = R.Target.Info.nSelectedAudio = 0;
  uint8_t VideoOptions[84] = {}, AudioOptions[20] = {};
  TranscodeOptions Options{VideoOptions, AudioOptions};
  if (BeforeMethod)
    BeforeMethod(H);
  SystemSetTranscodeMethod(&R.Source.Info, &R.Target.Info, &Options, H);

  TranscodeOutBuffer Out{};
  auto output = [&]() {
    const int32_t O = SystemTranscodeOutput(&Out, H);
    if (O == TRANSCODE_FAILED) {
      int32_t Category = 0, Position = 0;
      if (SystemGetErrorInfo(&Category, &Position, H) == 1)
        R.LastCategory = Category;
    }
    if (Out.nBytes && Out.pStart)
      R.Output.insert(R.Output.end(), Out.pStart, Out.pStart + Out.nBytes);
    uint32_t *Entries = nullptr, PackBytes = 0;
    const int32_t Scenes = SystemSceneChangeInfo(&Entries, &PackBytes, H);
    if (Scenes > 0 && Out.nBytes) {
      ++R.SceneChanges;
      R.ScenePacks.insert(R.ScenePacks.end(), Entries, Entries + Scenes);
    }
    if (O == TRANSCODE_DECODE_ERROR) {
      int32_t Category = 0, Position = 0;
      SystemGetErrorInfo(&Category, &Position, H);
      ++R.DecodeErrors;
    }
    return O;
  };

  Source.rewind();
  for (;;) {
    TranscodeInBuffer *B = Source.current();
    if (!B || Source.isLast()) {
      SystemTranscodeLastInput(B, &R.Source.Info, H);
      int32_t O;
      int Calls = 0;
      while ((O = output()) != TRANSCODE_FINISHED) {
        if (O == TRANSCODE_FAILED || ++Calls > kMaxOutputCalls) {
          SystemTranscodeExit(H);
          return fail(O, "last output");
        }
      }
      break;
    }
    const int32_t I = SystemTranscodeInput(B, &R.Source.Info, H);
    if (I != 0 && I != 1 && I != 5) {
      SystemTranscodeExit(H);
      return fail(I, "input");
    }
    int32_t O = output();
    int Calls = 0;
    while (O != TRANSCODE_FAILED && I == 1 && O != TRANSCODE_GIVE_INPUT && ++Calls <= kMaxOutputCalls)
      O = output();
    if (O == TRANSCODE_FAILED || Calls > kMaxOutputCalls) {
      SystemTranscodeExit(H);
      return fail(O, "output");
    }
  }
  SystemTranscodeExit(H);
  SystemTranscodeFine();
  return R;
}

inline TranscodeRun transcodeFile(const std::string &Path,
                                  const std::function<void(TranscodeHandle *)> &BeforeMethod = {}) {
  std::vector<uint8_t> Bytes;
  if (std::FILE *F = std::fopen(Path.c_str(), "rb")) {
    uint8_t Buf[65536];
    size_t N;
    while ((N = std::fread(Buf, 1, sizeof Buf, F)) > 0)
      Bytes.insert(Bytes.end(), Buf, Buf + N);
    std::fclose(F);
  } else {
    TranscodeRun R;
    R.Failure = -1;
    R.Stage = "open";
    return R;
  }
  return transcodeBytes(Bytes, BeforeMethod);
}

}  // namespace recoder_testing
