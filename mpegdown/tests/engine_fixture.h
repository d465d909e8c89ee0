// The conversion engine over the real database access server and database,
// with a host that records what the engine shows, logs and asks, and a
// stand-in transcoder that passes its input through unchanged and reports
// scene changes at output positions a test chooses, so that every output
// byte and index record can be checked against the source.
#pragma once

#include "dbaccess/tests/dbaccess_fixture.h"
#include "mpegdown/engine/convert_capsule.h"
#include "shelfview/thumbdec/mpeg_thumbnail.h"

#include <functional>
#include <string>
#include <vector>

namespace mpegdown::test {

// The stand-in transcoder's script and record.
struct PassThrough {
  // Output positions (multiples of the pack size) reported as scene changes.
  std::vector<uint64_t> ScenePacks;
  // Result of every Input call (0 or 1 pass the bytes on).
  int32_t InputResult = 0;
  // Makes Init fail as a source the transcoder cannot read.
  bool Unreadable = false;
  // The streams never become known: probing goes on.
  bool NeverKnown = false;
  // Report a scene change at this many bytes before the block handed out.
  uint64_t SceneBeforeBlock = 0;
  std::vector<uint8_t> Pending; // bytes taken, not yet handed out
  bool Ended = false;
  uint64_t HandedOut = 0;
  int InputCalls = 0;
  int LastInputCalls = 0;
  std::vector<uint32_t> Reported; // pack numbers reported by the last output
  std::function<void()> OnInput;   // after each block taken
};
extern PassThrough *Stand;
const shelfview::TranscoderCalls &passThroughCalls();

class RecordingHost : public ConversionHost {
public:
  void openProgress() override { ++ProgressOpened; }
  void closeProgress() override { ++ProgressClosed; }
  bool isCancelled() override {
    if (CancelAtCheck && ++Checks >= CancelAtCheck)
      Cancelled = true;
    return Cancelled;
  }
  void cancel() override { Cancelled = true; }
  void setMarquee() override { Marquee = true; }
  void setPos(int Percent) override { Positions.push_back(Percent); }
  void pumpMessages(unsigned WaitMs) override;
  void showMessage(const std::string &Text) override { Messages.push_back(Text); }
  void appendLog(const std::string &Line) override { Log.push_back(Line); }
  void setTrayTip(const std::string &Text) override { Tips.push_back(Text); }
  std::string text(unsigned Id) override;
  std::string fsList() override { return FsList; }
  void thumbnail(const uint8_t *Data, size_t Length, uint8_t (&Picture)[kThumbnailPixelBytes]) override;
  std::unique_ptr<shelfview::CMpegTranscoder> makeTranscoder() override;

  bool Real = false; // the suite's transcoder and thumbnail decoder instead of the stand-ins
  std::unique_ptr<shelfview::CMpegThumbnail> Decoder;
  bool Cancelled = false;
  int CancelAtCheck = 0; // cancels at this check of isCancelled (0: never)
  int Checks = 0;
  bool Marquee = false;
  int ProgressOpened = 0, ProgressClosed = 0;
  int Pumps = 0;
  std::vector<int> Positions;
  std::vector<std::string> Messages, Log, Tips;
  std::string FsList;
  std::vector<size_t> ThumbnailInputs; // bytes given for each thumbnail
  // Runs at every pump, after the clock moved on by a second.
  std::function<void()> OnPump;
};

class EngineTest : public dbaccess::test::DbaccessTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // A closed MPEG-2 tape with this movie and index.
  DWORD makeSource(const std::vector<uint8_t> &Movie, const std::vector<uint8_t> &Index, DWORD Quality = 2);
  // Opens a tape through the server; its read handle.
  LONG open(DWORD TapeID);
  bool convert(LONG Handle, const std::string &Target, int Kind) {
    return ConvertCapsule(*Driver, Host, Handle, Target, Kind);
  }
  std::vector<uint8_t> readSuiteFile(const std::string &SuitePath) const;
  bool suiteFileExists(const std::string &SuitePath) const;
  // The C: folder made for a test's files ("C:\out").
  std::string outFolder();

  dbaccess::test::Ref<IQvxserviceRtn4> Server;
  std::unique_ptr<DbaccessDriver> Driver;
  RecordingHost Host;
  PassThrough Script;
};

// A movie of Packs packs of 2,324 bytes that starts with an MPEG-2 pack
// header of RateBytes a second (0: no pack header), each pack's bytes
// telling its number.
std::vector<uint8_t> packedMovie(size_t Packs, uint32_t RateBytes);
// A source index: a 328-byte header (its first bytes telling it) and one
// record per (position, audio kind).
std::vector<uint8_t> sourceIndex(const std::vector<std::pair<uint64_t, uint8_t>> &Records);

} // namespace mpegdown::test
