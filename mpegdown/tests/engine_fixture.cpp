/*
 * Builds the world a conversion test runs in. SetUp makes the server and the driver over it, and
 * points Stand at the test's own script, which the transcoder callbacks read because they are
 * plain functions with no other way to reach the test. Input collects in the script's Pending
 * buffer, and output hands it on in blocks of up to 64 KiB along with the scene changes that fall
 * in each. RecordingHost moves a test clock instead of waiting, and the helpers at the end make
 * movies and indexes whose bytes tell where they came from.
 */
#include "mpegdown/tests/engine_fixture.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing.h"
#include "mpegdown/engine/thumbnail_picture.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace mpegdown::test {

// Set only between SetUp and TearDown; the callbacks use it without a check, so no transcoder may
// run outside that span.
PassThrough *Stand = nullptr;

namespace {

// A made-up address that only has to be non-null; the callbacks below never look behind it.
TranscodeHandle *const kStandHandle = reinterpret_cast<TranscodeHandle *>(0x2000);

// Appends the unread bytes and then marks the block as consumed, so that the caller does not offer
// the same bytes twice.
void takeInto(std::vector<uint8_t> &To, TranscodeInBuffer *B) {
  if (B && B->nBytesLeft && B->pRead)
    To.insert(To.end(), B->pRead, B->pRead + B->nBytesLeft);
  if (B) {
    B->pRead += B->nBytesLeft;
    B->nBytesLeft = 0;
  }
}

// The entries are matched by position, so their order must follow the fields of TranscoderCalls.
const shelfview::TranscoderCalls kPassThroughCalls{
    [](int32_t *V) { *V = 2; return 1; },
    [](TranscodeHandle **Out) { *Out = kStandHandle; return 0; },
    [](TranscodeHandle *) { return 0; },
    [](SystemStreamInfo *Info, TranscodeInBuffer *B, TranscodeHandle *) {
      // Probed bytes are consumed but not kept in Pending; they reach the output only if they are
      // given again through the input calls.
      if (B) {
        B->pRead += B->nBytesLeft;
        B->nBytesLeft = 0;
      }
      if (Stand->Unreadable)
        return 4;
      // Success with the stream counts left unfilled, which keeps the probing going.
      if (Stand->NeverKnown)
        return 0;
      Info->nStreamCount = 2;
      Info->nVideoCount = Info->nAudioCount = 1;
      Info->pVideo[0]->nFirstTimeStamp = 3600;
      Info->pAudio[0]->nFirstTimeStamp = 3600;
      return 0;
    },
    [](SystemStreamInfo *, TranscodeTarget *, TranscodeOptions *, TranscodeHandle *) { return 0; },
    [](TranscodeInBuffer *B, SystemStreamInfo *, TranscodeHandle *) {
      ++Stand->InputCalls;
      // With other results the block stays unread and nothing of it reaches the output.
      if (Stand->InputResult == 0 || Stand->InputResult == 1)
        takeInto(Stand->Pending, B);
      // Runs after Pending has grown, so a test can add HandedOut and Pending to learn how much
      // was taken.
      if (Stand->OnInput)
        Stand->OnInput();
      return Stand->InputResult;
    },
    [](TranscodeInBuffer *B, SystemStreamInfo *, TranscodeHandle *) {
      ++Stand->LastInputCalls;
      takeInto(Stand->Pending, B);
      Stand->Ended = true;
      return 0;
    },
    [](TranscodeOutBuffer *Out, TranscodeHandle *) {
      // Static because the caller reads the block after this call returns; the next output call
      // overwrites it.
      static std::vector<uint8_t> Held;
      const size_t N = std::min<size_t>(Stand->Pending.size(), 65536);
      Held.assign(Stand->Pending.begin(), Stand->Pending.begin() + N);
      Stand->Pending.erase(Stand->Pending.begin(), Stand->Pending.begin() + N);
      Out->pStart = Out->pWrite = Held.data();
      Out->nBytes = uint32_t(N);
      const uint64_t From = Stand->HandedOut;
      Stand->HandedOut += N;
      Stand->Reported.clear();
      for (uint64_t Pack : Stand->ScenePacks) {
        const uint64_t At = Pack * kTranscodePackBytes;
        // A change belongs to the block whose range holds it, start excluded and end included.
        // Pack 30 lies at 30 * 2324 = 69720 and is reported with the second block, 65536 to
        // 131072; pack 0 is never reported.
        if (At > From && At <= Stand->HandedOut)
          Stand->Reported.push_back(uint32_t(Pack));
      }
      // With 98304 bytes before the block, the block at 65536 reports nothing, while the one at
      // 131072 reports (131072 - 98304) / 2324 = pack 14.
      if (N && Stand->SceneBeforeBlock && From >= Stand->SceneBeforeBlock)
        Stand->Reported.push_back(uint32_t((From - Stand->SceneBeforeBlock) / kTranscodePackBytes));
      if (N)
        return 2;
      // Without bytes to hand out, the answer depends on whether the last input has come.
      return Stand->Ended ? 6 : 1;
    },
    [](uint32_t **Entries, uint32_t *PackBytes, TranscodeHandle *) {
      if (Stand->Reported.empty())
        return 0;
      *Entries = Stand->Reported.data();
      *PackBytes = kTranscodePackBytes;
      // The caller gets a pointer into Reported, good until the next output call clears the list.
      return int32_t(Stand->Reported.size());
    },
    [](int32_t *, int32_t *, TranscodeHandle *) { return 0; },
    [](TranscodeHandle *) { return 0; },
    [] { return 0; },
};

} // namespace

const shelfview::TranscoderCalls &passThroughCalls() { return kPassThroughCalls; }

void RecordingHost::pumpMessages(unsigned) {
  ++Pumps;
  // Every pump is a second of the wall clock.
  static int64_t Offset = 0;
  Offset += 10000000;
  tavisk::kernel::setTestClockOffset(Offset);
  if (OnPump)
    OnPump();
}

std::string RecordingHost::text(unsigned Id) {
  switch (Id) {
  case kTextConvertingPercent:
    // Filled with 42 by formatText this reads "Converting (42%)".
    return "Converting (%d%%)";
  case kTextNoSpace:
    return "Cannot convert the Video Capsule \n'%s'\nsince there is not enough disk space for saving the converted "
           "data.";
  default:
    return "text " + std::to_string(Id);
  }
}

void RecordingHost::thumbnail(const uint8_t *Data, size_t Length, uint8_t (&Picture)[kThumbnailPixelBytes]) {
  ThumbnailInputs.push_back(Length);
  if (Real) {
    // Made at the first real thumbnail and kept for the later ones.
    if (!Decoder)
      Decoder = std::make_unique<shelfview::CMpegThumbnail>();
    MakeThumbnailPicture(*Decoder, Data, Length, Picture);
    return;
  }
  // The picture tells what it was made from: its first byte, repeated.
  std::memset(Picture, Length ? Data[0] : 0, sizeof Picture);
}

std::unique_ptr<shelfview::CMpegTranscoder> RecordingHost::makeTranscoder() {
  if (Real)
    return ConversionHost::makeTranscoder();
  shelfview::TranscoderSettings S;
  S.GopLimitText = [] { return std::string(); };
  S.ShowErrorInfo = [] { return false; };
  return shelfview::CMpegTranscoder::create(S, passThroughCalls());
}

void EngineTest::SetUp() {
  DbaccessTest::SetUp();
  // A failed ASSERT in the base SetUp leaves only that function, so it has to be checked here.
  if (HasFatalFailure())
    return;
  Stand = &Script;
  Server = make();
  ASSERT_TRUE(Server);
  Driver = std::make_unique<DbaccessDriver>(Server.get());
}

void EngineTest::TearDown() {
  // The driver holds a bare pointer to the server and so goes first.
  Driver.reset();
  Server.reset();
  Stand = nullptr;
  tavisk::kernel::clearTestClock();
  DbaccessTest::TearDown();
}

DWORD EngineTest::makeSource(const std::vector<uint8_t> &Movie, const std::vector<uint8_t> &Index, DWORD Quality) {
  return makeTape("source", std::string(Movie.begin(), Movie.end()), std::string(Index.begin(), Index.end()),
                  Quality);
}

LONG EngineTest::open(DWORD TapeID) {
  // Stays 0 if opening fails; the EXPECT records that but lets the test go on.
  LONG Handle = 0;
  EXPECT_EQ(Driver->OpenVideoCapsule(LONG(TapeID), &Handle), 1);
  return Handle;
}

std::string EngineTest::outFolder() {
  // The result is ignored, so a test may call this again when the folder exists.
  CreateDirectory("C:\\out", nullptr);
  return "C:\\out";
}

std::vector<uint8_t> EngineTest::readSuiteFile(const std::string &SuitePath) const {
  // A file that cannot be opened gives the same empty result as an empty one.
  std::vector<uint8_t> Bytes;
  HANDLE F = CreateFile(SuitePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (F == INVALID_HANDLE_VALUE)
    return Bytes;
  uint8_t Buffer[65536];
  DWORD Got = 0;
  while (ReadFile(F, Buffer, sizeof Buffer, &Got, nullptr) && Got)
    Bytes.insert(Bytes.end(), Buffer, Buffer + Got);
  CloseHandle(F);
  return Bytes;
}

bool EngineTest::suiteFileExists(const std::string &SuitePath) const {
  return GetFileAttributes(SuitePath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<uint8_t> packedMovie(size_t Packs, uint32_t RateBytes) {
  std::vector<uint8_t> Movie(Packs * kTranscodePackBytes);
  for (size_t P = 0; P < Packs; ++P)
    std::fill_n(Movie.begin() + P * kTranscodePackBytes, kTranscodePackBytes, uint8_t(P));
  if (RateBytes) {
    // The inverse of ReadPackMuxRate's MPEG-2 branch, chosen by the 0x44: 174300 / 50 = 3486 units
    // become the bytes 0, 54 and 123, and 54 << 6 | 123 >> 2 is 3486 again. A rate that is no
    // multiple of 50 is rounded down.
    const uint32_t Units = RateBytes / 50;
    const uint8_t Pack[14] = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, uint8_t(Units >> 14), uint8_t(Units >> 6),
                              uint8_t(Units << 2 | 3), 0xF8};
    std::copy(std::begin(Pack), std::end(Pack), Movie.begin());
  }
  return Movie;
}

std::vector<uint8_t> sourceIndex(const std::vector<std::pair<uint64_t, uint8_t>> &Records) {
  std::vector<uint8_t> Index(kIndexHeaderBytes, 0);
  for (size_t I = 0; I < kIndexHeaderBytes; ++I)
    Index[I] = uint8_t(0x40 + I % 64);
  for (const auto &[Position, Kind] : Records) {
    // Only kind and position are set, the position with its lowest byte first: 178948 (0x2BB04) is
    // stored as 04 BB 02 and five zeros.
    std::vector<uint8_t> R(kIndexRecordBytes, 0);
    R[6] = Kind;
    for (int B = 0; B < 8; ++B)
      R[8 + B] = uint8_t(Position >> (8 * B));
    Index.insert(Index.end(), R.begin(), R.end());
  }
  return Index;
}

} // namespace mpegdown::test
