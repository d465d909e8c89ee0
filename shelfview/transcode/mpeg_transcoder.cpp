#include "shelfview/transcode/mpeg_transcoder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/mfc/win_app.h"

namespace shelfview {

namespace {

// Pictures per group when no setting says otherwise.
constexpr int32_t kGop625 = 15;
constexpr int32_t kGop525 = 18;

// Video option words (numbered from 0) that depend on the source width.
constexpr int kOptionWidthA = 7, kOptionWidthB = 8, kOptionWord9 = 9, kOptionWord10 = 10;

const char *categoryName(int32_t Category) {
  switch (Category) {
  case TEC_AUDIO_DECODE: return "Audio decode";
  case TEC_VIDEO_DECODE: return "Video decode";
  case TEC_SYSTEM_DEMUX: return "System demultiplex";
  case TEC_AUDIO_ENCODE: return "Audio encode";
  case TEC_VIDEO_ENCODE: return "Video encode";
  case TEC_SYSTEM_MUX: return "System multiplex";
  default: return "???";
  }
}

} // namespace

bool showErrorInfoOfProfile() {
  CWinApp *App = AfxGetApp();
  return App && App->GetProfileInt("Settings", "ShowErrorInfo", 0) != 0;
}

TranscoderSettings defaultTranscoderSettings() {
  TranscoderSettings S;
  S.GopLimitText = [] { return std::string(); };
  S.ShowErrorInfo = showErrorInfoOfProfile;
  return S;
}

CMpegTranscoder::CMpegTranscoder(TranscoderSettings S, const TranscoderCalls &C) : Calls(C), Settings(std::move(S)) {
  resetTables();
  for (int I = 0; I < 2; ++I) {
    In[I].pRead = Blocks[I];
    In[I].pStart = Blocks[I];
    In[I].pContinuation = &In[next(I)];
  }
  Options.pVideo = VideoOptions;
  Options.pAudio = AudioOptions;
}

CMpegTranscoder::~CMpegTranscoder() {
  if (!Handle)
    return;
  Calls.Exit(Handle);
  Calls.Fine();
}

std::unique_ptr<CMpegTranscoder> CMpegTranscoder::create(TranscoderSettings S, const TranscoderCalls &C) {
  return std::unique_ptr<CMpegTranscoder>(new (std::nothrow) CMpegTranscoder(std::move(S), C));
}

void CMpegTranscoder::resetTables() {
  Source = SystemStreamInfo{};
  Target = TranscodeTarget{};
  for (int I = 0; I < kAudioSlots; ++I) {
    SourceAudio[I] = AudioStreamInfo{};
    TargetAudio[I] = AudioStreamInfo{};
    SourceAudio[I].nStreamId = TargetAudio[I].nStreamId = kFreeAudioSlot;
    SourceAudio[I].nFirstTimeStamp = TargetAudio[I].nFirstTimeStamp = kTimeStampUnknown;
    Source.pAudio[I] = &SourceAudio[I];
    Target.pAudio[I] = &TargetAudio[I];
  }
  for (int I = 0; I < kVideoSlots; ++I) {
    SourceVideo[I] = VideoStreamInfo{};
    TargetVideo[I] = VideoStreamInfo{};
    SourceVideo[I].nStreamId = TargetVideo[I].nStreamId = kFreeVideoSlot;
    SourceVideo[I].nFirstTimeStamp = TargetVideo[I].nFirstTimeStamp = kTimeStampUnknown;
    Source.pVideo[I] = &SourceVideo[I];
    Target.pVideo[I] = &TargetVideo[I];
  }
  // The source has nothing selected until its streams are known; the
  // target's entries 0 are the ones filled in.
  Source.nSelectedAudio = Source.nSelectedVideo = -1;
}

int32_t CMpegTranscoder::refuse(const char *Why) {
  Error = Why;
  return Refused;
}

void CMpegTranscoder::storeBlock(const uint8_t *Data, uint32_t Length) {
  TranscodeInBuffer &B = In[WriteIndex];
  B.pRead = Blocks[WriteIndex];
  if (Length)
    std::memcpy(Blocks[WriteIndex], Data, Length);
  B.nBytesLeft = Length;
}

bool CMpegTranscoder::streamsKnown() const {
  return Source.nStreamCount >= 2 && Source.nVideoCount != 0 && SourceVideo[0].nFirstTimeStamp != kTimeStampUnknown &&
         Source.nAudioCount != 0 && SourceAudio[0].nFirstTimeStamp != kTimeStampUnknown;
}

int32_t CMpegTranscoder::gopLength(bool Lines625) const {
  const std::string Text = Settings.GopLimitText ? Settings.GopLimitText() : std::string();
  if (Text.empty())
    return Lines625 ? kGop625 : kGop525;
  // A text that is no number gives 0: the transcoder's own default.
  return static_cast<int32_t>(std::strtol(Text.c_str(), nullptr, 10));
}

void CMpegTranscoder::setTarget(bool Lines625) {
  const int32_t Gop = gopLength(Lines625);
  Source.nSelectedAudio = Source.nSelectedVideo = 0;
  Calls.InitVal(Handle);

  Target.nSelectedAudio = 0;
  AudioStreamInfo &A = TargetAudio[0];
  A.nStreamId = 0xC0;
  A.nLayer = 1;
  A.nFrequencyIndex = 0;
  A.nMode = 2;

  Target.nSelectedVideo = 0;
  VideoStreamInfo &V = TargetVideo[0];
  V.nStreamId = 0xE0;
  V.nKind = 0;
  V.nGopLength = Gop;
  V.nLineStandard = Lines625 ? 1 : 2;
  V.nFrameRateCode = Lines625 ? 3 : 4;

  std::memset(AudioOptions, 0, sizeof AudioOptions);
  std::memset(VideoOptions, 0, sizeof VideoOptions);
  const bool FullWidth = SourceWidth == 720;
  VideoOptions[kOptionWidthA] = FullWidth ? 2 : 4;
  VideoOptions[kOptionWidthB] = FullWidth ? 1 : 3;
  VideoOptions[kOptionWord9] = 2;
  VideoOptions[kOptionWord10] = 1;
  Options.pVideo = VideoOptions;
  Options.pAudio = AudioOptions;
  Calls.SetMethod(&Source, &Target, &Options, Handle);
}

int32_t CMpegTranscoder::Init(const uint8_t *Data, uint32_t Length, uint32_t Bit625Lines) {
  if (State == Phase::Failed)
    return refuse("the source could not be read");
  if (State != Phase::Probing)
    return refuse("the transcoder is already set up");
  if (Length > kBlockBytes)
    return refuse("a block holds at most 65536 bytes");
  if (Length && !Data)
    return refuse("no data");
  Error.clear();
  if (!Handle) {
    TranscodeHandle *H = nullptr;
    if (Calls.Init(&H) != 0 || !H) {
      Error = "the transcoder could not be started";
      return NoTranscoder;
    }
    Handle = H;
  }
  storeBlock(Data, Length);
  if (FirstBlock) {
    WriteIndex = next(WriteIndex);
    FirstBlock = false;
    return NeedMore;
  }
  // The block stored before this one, whose continuation is the block just
  // stored, so that a header running past its end is read whole.
  const int32_t Info = Calls.GetInfo(&Source, &In[ReadIndex], Handle);
  WriteIndex = next(WriteIndex);
  ReadIndex = next(ReadIndex);
  // A source the transcoder cannot parse never becomes known; waiting on
  // would only read the whole capsule to no end.
  if (Info == 4) {
    State = Phase::Failed;
    Error = "the transcoder cannot read the source as a program stream";
    return NoTranscoder;
  }
  if (!streamsKnown())
    return NeedMore;

  setTarget(Bit625Lines != 0);
  WriteIndex = ReadIndex = 0;
  FirstBlock = true;
  // The blocks still hold probing data; the conversion must never hand
  // them on (LastInput right after set-up hands an empty block).
  In[0].nBytesLeft = In[1].nBytesLeft = 0;
  LastHandedIn = nullptr;
  State = Phase::Converting;
  return Ready;
}

int32_t CMpegTranscoder::Input(const uint8_t *Data, uint32_t Length) {
  if (State == Phase::Probing)
    return refuse("input before the transcoder is set up");
  if (State == Phase::Ended)
    return refuse("input after the last input");
  if (State == Phase::Failed)
    return refuse("input after the conversion failed");
  if (Length > kBlockBytes)
    return refuse("a block holds at most 65536 bytes");
  if (Length && !Data)
    return refuse("no data");
  Error.clear();
  storeBlock(Data, Length);
  if (FirstBlock) {
    // The first block waits for its successor, its continuation.
    WriteIndex = next(WriteIndex);
    FirstBlock = false;
    return Stored;
  }
  TranscodeInBuffer *Block = &In[ReadIndex];
  const int32_t Result = Calls.Input(Block, &Source, Handle);
  WriteIndex = next(WriteIndex);
  ReadIndex = next(ReadIndex);
  LastHandedIn = Block;
  return Result;
}

int32_t CMpegTranscoder::LastInput() {
  if (State == Phase::Probing)
    return refuse("last input before the transcoder is set up");
  if (State == Phase::Ended)
    return refuse("the last input was already given");
  if (State == Phase::Failed)
    return refuse("last input after the conversion failed");
  Error.clear();
  State = Phase::Ended;
  // The block stored last; with none stored since set-up, an empty one.
  TranscodeInBuffer *Block = &In[ReadIndex];
  LastHandedIn = Block;
  return Calls.LastInput(Block, &Source, Handle);
}

int32_t CMpegTranscoder::Output(uint8_t *Buffer, int32_t *Length, SceneChangeMark *Mark) {
  if (Mark)
    *Mark = SceneChangeMark{0, 0};
  if (!Length)
    return refuse("no length");
  const int32_t Room = *Length;
  *Length = 0;
  if (State == Phase::Probing)
    return refuse("output before the transcoder is set up");
  if (State == Phase::Failed)
    return refuse("output after the conversion failed");
  if (Room < int32_t(kBlockBytes) || !Buffer) {
    Error = "the output buffer holds less than 65536 bytes";
    return SmallBuffer;
  }
  Error.clear();
  int32_t Result = Calls.Output(&Out, Handle);
  if (Out.nBytes > uint32_t(Room)) {
    // Never written past the caller's buffer; the transcoder never hands
    // out this much, so the conversion cannot go on truthfully.
    State = Phase::Failed;
    Error = "the transcoder handed out more bytes than the buffer holds";
    return TRANSCODE_FAILED;
  }
  if (Out.nBytes && Out.pStart)
    std::memcpy(Buffer, Out.pStart, Out.nBytes);
  *Length = Out.pStart ? int32_t(Out.nBytes) : 0;

  // The transcoder's scene-change list covers the last bytes it handed
  // out; a call that hands out none must not report that list again.
  uint32_t *Entries = nullptr, PackBytes = 0;
  const int32_t Scenes = Calls.SceneChangeInfo(&Entries, &PackBytes, Handle);
  if (Mark && Scenes > 0 && Entries && *Length > 0)
    *Mark = SceneChangeMark{1, uint64_t(Entries[0]) * uint64_t(PackBytes)};

  if (Result == TRANSCODE_DECODE_ERROR) {
    reportDecodeError();
    Result = TRANSCODE_CALL_AGAIN;
  } else if (Result == TRANSCODE_FAILED) {
    State = Phase::Failed;
    Error = "the transcoder failed";
  }
  return Result;
}

void CMpegTranscoder::reportDecodeError() {
  int32_t Category = 0, Position = -1;
  Calls.GetErrorInfo(&Category, &Position, Handle);
  if (!Settings.ShowErrorInfo || !Settings.ShowErrorInfo())
    return;
  char Text[128];
  std::snprintf(Text, sizeof Text, "Detect Syntax Error:%s(pos:%d)", categoryName(Category), int(Position));
  AfxMessageBox(Text, MB_OK | MB_ICONINFORMATION);
}

} // namespace shelfview
