#include "mpegdown/engine/convert_capsule.h"

#include "mpegdown/engine/capsule_index.h"
#include "mpegdown/engine/conversion_output.h"
#include "mpegdown/engine/disk_space.h"
#include "mpegdown/engine/pack_rate.h"
#include "mpegdown/engine/text_format.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/kernel.h"
#include "platform/mfc/mfc.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace mpegdown {

std::unique_ptr<shelfview::CMpegTranscoder> ConversionHost::makeTranscoder() {
  // The converter never takes the explorer's group-length setting: the
  // group length follows the line standard.
  shelfview::TranscoderSettings Settings;
  Settings.GopLimitText = [] { return std::string(); };
  Settings.ShowErrorInfo = [] { return shelfview::showErrorInfoOfProfile(); };
  return shelfview::CMpegTranscoder::create(std::move(Settings));
}

namespace {

using shelfview::CMpegTranscoder;
using shelfview::SceneChangeMark;

constexpr size_t kBlockBytes = CMpegTranscoder::kBlockBytes;
constexpr size_t kThumbnailBufferBytes = 1048576;
// How far a conversion stays behind a capsule being recorded.
constexpr uint64_t kMarginSeconds = 5;
// The length a recording capsule is estimated with, milliseconds.
constexpr LONG kRecordingEstimateMs = 3000;
// A recording whose stream gives no rate is followed at this rate when the
// quality its index header names is unknown too (the suite's highest MPEG-2
// rate).
constexpr uint64_t kFallbackBytesPerSecond = 15000000 / 8;
// Where the index header names the recording quality (an index-file code).
constexpr size_t kHeaderQualityOffset = 40;

int64_t nowSeconds() { return CTime::GetCurrentTime().GetTime(); }

// The multiplex rate the quality tables give a recording quality named by
// its index-file code, bytes a second; 0 when the code or its rate is unknown.
uint64_t qualityBytesPerSecond(uint8_t SsxQuality) {
  const QualtabResult TapeQuality = QualtabSsxQtoTQ(SsxQuality);
  if (TapeQuality < 0)
    return 0;
  const QualtabResult Bits = QualtabGetMuxBitrate(TapeQuality);
  return Bits >= 8 ? uint64_t(Bits) / 8 : 0;
}

class ConversionRun {
public:
  ConversionRun(DbaccessDriver &Server, ConversionHost &Host, LONG Source, const std::string &Target, int Kind)
      : Server(Server), Host(Host), Source(Source), Target(Target), Kind(Kind),
        SourceIndex([this](uint8_t *B, size_t N) { return readSourceIndex(B, N); }, 0) {}

  bool run();

private:
  bool cancelled() { return Cancelled || Host.isCancelled(); }
  void fail(const char *LogLine = nullptr) {
    if (LogLine)
      Host.appendLog(LogLine);
    if (!Cancelled)
      Host.cancel();
    Cancelled = true;
  }

  bool setUp();
  bool spaceTest();
  void readHeader();
  void mainLoop();
  void probe(size_t Count);
  void waitBehindRecording();
  bool inputAccepted(int32_t InputResult);
  void outputSteps(bool AfterLastInput, int32_t LastInputResult);
  bool indexStep(size_t Length, const SceneChangeMark &Mark);
  void progressStep();
  bool writeRecord();
  void finish();

  size_t readSourceIndex(uint8_t *Buffer, size_t Length) {
    LONG Count = LONG(Length);
    return Server.ReadIndex(Source, Buffer, &Count) && Count > 0 ? size_t(Count) : 0;
  }
  void collect(const uint8_t *Data, size_t Length) {
    if (Thumb.size() + Length <= kThumbnailBufferBytes)
      Thumb.insert(Thumb.end(), Data, Data + Length);
  }

  DbaccessDriver &Server;
  ConversionHost &Host;
  LONG Source;
  std::string Target;
  int Kind;

  bool Cancelled = false;
  LONG LengthMs = 0;
  uint64_t Estimate = 0;
  bool Pal = false;
  std::unique_ptr<CMpegTranscoder> Transcoder;
  std::unique_ptr<ConversionOutput> Output;
  std::vector<uint8_t> Block;
  std::vector<uint8_t> Thumb;
  IndexHeader Header{};

  uint64_t ReadCount = 0;
  uint64_t OutputCount = 0;
  uint32_t RecordCount = 0;
  uint64_t SceneStart = 0;
  SourceIndexReader SourceIndex;
  int32_t MuxRate = 0;
  bool RateProbed = false;
  uint64_t Margin = 0;
  bool RecordingNow = false;
  bool RecordedSinceWait = false;
  bool Probing = true;
  bool ShowPercent = true;
  bool FirstOutputSeen = false;
};

bool ConversionRun::setUp() {
  const bool RecordingAtStart = Server.IsRecordingNow(Source) != 0;
  if (RecordingAtStart)
    LengthMs = kRecordingEstimateMs;
  else
    Server.GetMovieLength(Source, &LengthMs);
  uint64_t IndexBytes = 0;
  Server.GetIndexByte(Source, &IndexBytes);
  Estimate = uint64_t(std::max<LONG>(LengthMs, 0)) * kOutputBytesPerSecond / 1000 + IndexBytes;
  Estimate += Estimate * 5 / 1000;

  Transcoder = Host.makeTranscoder();
  if (!Transcoder)
    return false;
  char Type[64] = {};
  LONG TypeSize = sizeof Type;
  Server.GetMovieType(Source, Type, &TypeSize);
  Type[sizeof Type - 1] = 0;
  Transcoder->SetSourceWidth(std::strstr(Type, "480") ? 480 : 720);
  Pal = Server.IsPAL(Source) != 0;

  if (Kind == OutputFileSet)
    Output = std::make_unique<FileSetOutput>(Server, Source, Target);
  else
    Output = std::make_unique<CapsuleOutput>(Server, Source, Target);
  Block.assign(kBlockBytes, 0);
  Thumb.reserve(kThumbnailBufferBytes);
  Host.openProgress();
  return true;
}

bool ConversionRun::spaceTest() {
  if (Kind == OutputFileSet) {
    if (HasEnoughDiskSpace(Target, Estimate, Host.fsList()))
      return true;
  } else {
    LONG TimeLeft = 0;
    if (!Server.GetMpeg1MaxRecording(&TimeLeft)) {
      fail();
      return false;
    }
    if (TimeLeft >= LengthMs)
      return true;
  }
  const std::string Line = formatText(Host.text(kTextNoSpace), Server.capsuleName(Source, 256));
  Host.showMessage(Line);
  Host.appendLog(Line);
  fail();
  return false;
}

void ConversionRun::readHeader() {
  LONG Count = LONG(Header.size());
  if (!Server.ReadIndex(Source, Header.data(), &Count) || Count != LONG(Header.size()))
    Header.fill(0); // a source without an index header gets one of zeros with the new fields
  if (!Output->writeIndex(Header.data(), Header.size()))
    fail();
}

void ConversionRun::probe(size_t Count) {
  if (!RateProbed) {
    RateProbed = true;
    MuxRate = ReadPackMuxRate(Block.data(), Count);
    // The line standard as the stream itself gives it, over the server's
    // answer, which follows the recording quality's table row: a capsule
    // whose row disagrees with its pictures still gets a transcoder target
    // of its own standard (a wrong one makes the transcoder fail).
    if (const int StreamPal = SequenceIsPal(Block.data(), Count); StreamPal >= 0)
      Pal = StreamPal == 1;
    SourceIndex = SourceIndexReader([this](uint8_t *B, size_t N) { return readSourceIndex(B, N); }, MuxRate);
    SourceIndex.start();
    // Without a rate in the stream, the rate of the quality it is recorded
    // at, else the highest the suite records at.
    uint64_t Rate = MuxRate > 0 ? uint64_t(MuxRate) : qualityBytesPerSecond(Header[kHeaderQualityOffset]);
    if (!Rate)
      Rate = kFallbackBytesPerSecond;
    Margin = Rate * kMarginSeconds;
  }
  const int32_t R = Transcoder->Init(Count ? Block.data() : nullptr, uint32_t(Count), Pal ? 1 : 0);
  if (R > 0) {
    Probing = false;
    if (!Server.SeekMovie(Source, 0))
      fail("SeekMovie error");
  } else if (R < 0) {
    fail();
  }
}

void ConversionRun::waitBehindRecording() {
  const int64_t Start = nowSeconds();
  while (!cancelled() && nowSeconds() - Start <= int64_t(kMarginSeconds))
    Host.pumpMessages(200);
}

bool ConversionRun::inputAccepted(int32_t R) {
  switch (R) {
  case 2:
    fail("Error : Video input Overflow");
    return false;
  case 3:
    fail("Error : Audio input Overflow");
    return false;
  case 4:
    fail("Error : Transcoder internal");
    return false;
  case 7:
    fail("Error : Input stream syntax");
    return false;
  case CMpegTranscoder::Refused:
    fail("Error : Transcoder internal");
    return false;
  default:
    return true;
  }
}

void ConversionRun::mainLoop() {
  while (!cancelled()) {
    // 1. What may be read.
    int64_t Available = 0xFFFFFFFF;
    if (RecordingNow) {
      if (Server.IsRecordingNow(Source))
        RecordedSinceWait = true;
      else
        RecordingNow = false;
      uint64_t Bytes = 0;
      Server.GetMovieByte(Source, &Bytes);
      Available = int64_t(Bytes) - int64_t(ReadCount);
    } else {
      RecordingNow = Server.IsRecordingNow(Source) != 0;
    }

    // 2. One block.
    LONG Count = LONG(kBlockBytes);
    if (!Server.ReadMovie(Source, Block.data(), &Count)) {
      fail("ReadMovie error");
      continue;
    }
    if (Count < 0 || size_t(Count) > kBlockBytes)
      Count = 0;
    ReadCount += uint64_t(Count);

    // A recording that has not caught up yet is never taken for ended:
    // wait for more bytes instead.
    if (Count == 0 && (RecordingNow || Server.IsRecordingNow(Source))) {
      RecordingNow = true;
      waitBehindRecording();
      continue;
    }

    // 3. Probing: until the transcoder knows the streams.
    if (Probing) {
      probe(size_t(Count));
      continue;
    }

    // 4. End of the data.
    if (Count == 0) {
      if (Transcoder->LastInput() < 0) {
        fail("Error : Transcoder internal");
        break;
      }
      outputSteps(true, 0);
      break;
    }

    // 5. Behind a recording: at most one block per wait inside the margin.
    if (Available < int64_t(Margin) && (RecordingNow || RecordedSinceWait)) {
      RecordedSinceWait = false;
      waitBehindRecording();
      if (cancelled())
        continue;
    }
    const int32_t In = Transcoder->Input(Block.data(), uint32_t(Count));
    if (In == CMpegTranscoder::Stored || !inputAccepted(In))
      continue;
    outputSteps(false, In);
  }
}

void ConversionRun::outputSteps(bool AfterLastInput, int32_t LastInputResult) {
  bool More = true;
  while (More && !cancelled()) {
    int32_t Length = int32_t(kBlockBytes);
    SceneChangeMark Mark{};
    const int32_t R = Transcoder->Output(Block.data(), &Length, &Mark);
    if (Length < 0 || size_t(Length) > kBlockBytes)
      Length = 0;
    OutputCount += uint64_t(Length);
    if (R == 3) {
      fail("Error : Video output overflow");
      return;
    }
    if (R == 4) {
      fail("Error : Audio output overflow");
      return;
    }
    if (R == 5 || R < 0) {
      fail("Error : Output internal error");
      return;
    }
    More = AfterLastInput ? R != 6 : LastInputResult == 1 ? R != 0 : false;
    if (Length == 0)
      continue;
    if (!Output->writeMovie(Block.data(), size_t(Length))) {
      fail();
      return;
    }
    if (!indexStep(size_t(Length), Mark))
      return;
    progressStep();
  }
}

bool ConversionRun::writeRecord() {
  uint8_t Picture[kThumbnailPixelBytes] = {};
  Host.thumbnail(Thumb.data(), Thumb.size(), Picture);
  const IndexRecord R = MakeRecord(RecordCount, SourceIndex.nextKind(), SceneStart, Picture);
  if (!Output->writeIndex(R.data(), R.size())) {
    fail();
    return false;
  }
  ++RecordCount;
  return true;
}

bool ConversionRun::indexStep(size_t Length, const SceneChangeMark &Mark) {
  if (!Mark.bSceneChange) {
    collect(Block.data(), Length);
    return true;
  }
  // The scene begins inside the block just written; a position outside it
  // is taken as its nearest end, so no byte outside the block is copied.
  const uint64_t BlockStart = OutputCount - Length;
  const uint64_t Scene = std::clamp<uint64_t>(Mark.nPosition, BlockStart, OutputCount);
  SourceIndex.kindForScene(SceneStart, RecordingNow);
  collect(Block.data(), Length);
  if (!Thumb.empty() && !writeRecord())
    return false;
  Thumb.clear();
  SceneStart = Scene;
  collect(Block.data() + (Scene - BlockStart), size_t(OutputCount - Scene));
  return true;
}

void ConversionRun::progressStep() {
  if (!FirstOutputSeen) {
    FirstOutputSeen = true;
    return;
  }
  // Estimates under 99 bytes have no whole percent to count in.
  const uint64_t Step = Estimate / 99;
  const int Percent = Step ? int(std::min<uint64_t>(OutputCount / Step, 0x7FFFFFFF)) : 0;
  Host.setPos(Percent);
  if (ShowPercent)
    Host.setTrayTip(formatText(Host.text(kTextConvertingPercent), Percent));
}

void ConversionRun::finish() {
  if (!cancelled() && RecordCount == 0 && !Thumb.empty())
    writeRecord();
  if (!cancelled()) {
    PatchHeader(Header, RecordCount, Pal);
    if (!Output->finish(Header, OutputCount))
      fail();
  }
  if (cancelled())
    Output->discard();
}

bool ConversionRun::run() {
  if (Kind != OutputFileSet && Kind != OutputCapsule)
    return false;
  if (!setUp())
    return false;
  if (!Output->open())
    fail();
  if (!cancelled() && spaceTest())
    readHeader();
  if (!cancelled()) {
    RecordingNow = Server.IsRecordingNow(Source) != 0;
    ShowPercent = !RecordingNow;
    if (RecordingNow)
      Host.setMarquee();
    mainLoop();
  }
  finish();
  Output.reset();
  Transcoder.reset();
  Host.closeProgress();
  return !cancelled();
}

} // namespace

bool ConvertCapsule(DbaccessDriver &Server, ConversionHost &Host, LONG SourceHandle, const std::string &Target,
                    int Kind) {
  ConversionRun Run(Server, Host, SourceHandle, Target, Kind);
  return Run.run();
}

} // namespace mpegdown
