// The converting export through the suite's real transcoder, on an MPEG-2
// program stream made by ffmpeg and stored as a capsule: ffprobe reads an
// MPEG-1 system stream with MPEG-1 video and Layer II sound, ffmpeg decodes
// it without a message, and the index holds a record per scene.
#include "worker_machine.h"

#include "recoder/pipeline/tests/peer_tools.h"
#include "shelfview/transcode/mpeg1_workers.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace shelfview::test {
namespace {

using recoder_testing::capture;
using recoder_testing::haveTool;
using recoder_testing::probeStreams;
using recoder_testing::readFile;

class ConvertPeerTest : public WorkerMachine {
protected:
  void SetUp() override {
    // The tools are looked for before the base class sets up its machine, so a host without them
    // skips the test at once and without failing it.
    if (!haveTool("ffmpeg") || !haveTool("ffprobe"))
      GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    WorkerMachine::SetUp();
  }
};

TEST_F(ConvertPeerTest, AnMpeg2CapsuleExportsAsAnMpeg1SystemStreamPeersRead) {
  // The source film must suit the picture format of the default quality, so the size is looked up
  // first and the ffmpeg command is built from it.
  const int Quality = QualtabGetDefaultTapeQuality();
  int Height = 0, Width = 0;
  ASSERT_GE(QualtabGetImageSize(&Height, &Width, Quality), 0);
  // Heights of 288 and 576 divide by 288 and mean 25 frames a second. 480 leaves 192 and 240
  // leaves 240, so those take the 30000/1001 branch.
  const bool Pal = Height % 288 == 0;
  const std::string Source = rootHostPath() + "/source.mpg";
  // The white box drawn from 1.5 to 1.6 seconds forces an abrupt picture change inside the film.
  // Its enable expression is in single quotes because a bare comma would end the filter. -nostdin
  // keeps ffmpeg from reading the test's input, and -f vob gives the program stream.
  const std::string Command =
      std::string("ffmpeg -nostdin -v error -y -f lavfi -i \"testsrc2=s=720x") + (Pal ? "576:r=25" : "480:r=30000/1001") +
      ",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='between(t,1.5,1.6)'\" "
      "-f lavfi -i \"sine=frequency=1000:sample_rate=48000\" -t 3 -c:v mpeg2video -b:v 6M -maxrate 8M "
      "-bufsize 1835k -bf 2 -g 15 -c:a mp2 -ac 2 -b:a 224k -f vob '" + Source + "'";
  ASSERT_EQ(std::system(Command.c_str()), 0);
  const WorkerBytes Movie = readFile(Source);
  // The length of 3000 is in milliseconds and matches the -t 3 of the command above.
  const DWORD Tape = makeCapsule("Peer", Movie, indexData(2), DWORD(Quality), 1, 3000);
  ASSERT_NE(Tape, 0u);

  CMpeg1Workers::Parts P;
  // Just the time span check is replaced, by one that answers 0. The transcoder is not among the
  // parts set here, so the conversion runs through the converter's own.
  P.CheckTimeSpan = [] { return 0; };
  CMpeg1Workers Converter(*Api, WorkerDb::real(), {}, P);
  const std::string Out = rootHostPath() + "/news.mpg";
  // The library is given the path with the Z: drive in front, while ffprobe and the file helpers
  // use the same path without it.
  ASSERT_TRUE(Converter.ExportMpeg1FileSet(Tape, "Z:" + Out));
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());

  const auto Streams = probeStreams(Out);
  // at() throws when a stream or a field is missing, so an absent video or audio stream fails the
  // test instead of comparing with an empty text.
  EXPECT_EQ(Streams.at("video.codec_name"), "mpeg1video");
  EXPECT_EQ(Streams.at("video.width"), "352");
  EXPECT_EQ(Streams.at("video.height"), Pal ? "288" : "240");
  EXPECT_EQ(Streams.at("audio.codec_name"), "mp2");
  std::string Format, Errors;
  capture("ffprobe -v error -show_entries format=format_name -of csv=p=0 '" + Out + "'", Format);
  EXPECT_EQ(Format, "mpeg\n");
  // ffmpeg can report decoding errors and still exit with 0. Its error output is therefore merged
  // into the captured text, which must be empty.
  EXPECT_TRUE(capture("ffmpeg -nostdin -v error -i '" + Out + "' -f null - 2>&1", Errors));
  EXPECT_EQ(Errors, "");

  const uint64_t Output = std::filesystem::file_size(Out);
  const WorkerBytes Ssx = readFile(rootHostPath() + "/news.ssx");
  ASSERT_GE(Ssx.size(), 328u + 7220u);
  // After the 328-byte header the index must consist of whole 7220-byte records, with no partial
  // one at the end.
  EXPECT_EQ((Ssx.size() - 328) % 7220, 0u);
  TapeInfo *Record = nullptr;
  ASSERT_EQ(KavoGetTapeInfoFromFile(client(), ("Z:" + rootHostPath() + "/news.sdb").c_str(), &Record), 0u);
  EXPECT_EQ(uint64_t(Record->MovieSize), Output);
  // The length follows from the output's size at 174,300 bytes a second, in milliseconds: 522,900
  // bytes would give 3000. Output has 64 bits, so the multiplication by 1000 does not overflow.
  EXPECT_EQ(Record->Length, uint32_t(Output * 1000 / 174300));
  EXPECT_EQ(uint64_t(Record->IndexInfoSize), Ssx.size());
  // The library handed this record out, so it goes back to the library through the same client.
  KavoFreeTape(client(), Record);
}

// Scene records of an MPEG-1 index: the packed thumbnail of each.
std::vector<WorkerBytes> convertedThumbnails(const WorkerBytes &Ssx) {
  std::vector<WorkerBytes> Pictures;
  // The first 20 bytes of a record are skipped and the remaining 7200 are the picture. The loop
  // condition ignores a tail shorter than a record.
  for (size_t At = 328; At + 7220 <= Ssx.size(); At += 7220)
    Pictures.emplace_back(Ssx.begin() + long(At + 20), Ssx.begin() + long(At + 7220));
  return Pictures;
}

TEST_F(ConvertPeerTest, EachSceneOfTheConvertedIndexCarriesAPictureOfItsOwn) {
  const int Quality = QualtabGetDefaultTapeQuality();
  int Height = 0, Width = 0;
  ASSERT_GE(QualtabGetImageSize(&Height, &Width, Quality), 0);
  const bool Pal = Height % 288 == 0;
  const std::string Source = rootHostPath() + "/scenes.mpg";
  // Red, blue and green scenes: two cuts the transcoder reports. The last
  // scene has no record (one is written when the next scene begins).
  const std::string Command =
      std::string("ffmpeg -nostdin -v error -y -f lavfi -i \"testsrc2=s=720x") + (Pal ? "576:r=25" : "480:r=30000/1001") +
      ",drawbox=x=0:y=0:w=iw:h=ih:color=red:t=fill:enable='lt(t,1.5)'"
      ",drawbox=x=0:y=0:w=iw:h=ih:color=blue:t=fill:enable='between(t,1.5,3)'"
      ",drawbox=x=0:y=0:w=iw:h=ih:color=green:t=fill:enable='gt(t,3)'\" "
      "-f lavfi -i \"sine=frequency=1000:sample_rate=48000\" -t 4.5 -c:v mpeg2video -b:v 6M -maxrate 8M "
      "-bufsize 1835k -bf 2 -g 15 -c:a mp2 -ac 2 -b:a 224k -f vob '" + Source + "'";
  ASSERT_EQ(std::system(Command.c_str()), 0);
  const DWORD Tape = makeCapsule("Scenes", readFile(Source), indexData(2), DWORD(Quality), 1, 4500);
  ASSERT_NE(Tape, 0u);

  CMpeg1Workers::Parts P;
  P.CheckTimeSpan = [] { return 0; };
  // This test needs pictures made from the converted film, so the thumbnail part is supplied; the
  // test above does not set it.
  P.Thumbnail = PictureThumbnails(Api->Thumbnails());
  CMpeg1Workers Converter(*Api, WorkerDb::real(), {}, P);
  ASSERT_TRUE(Converter.ExportMpeg1FileSet(Tape, "Z:" + rootHostPath() + "/cut.mpg"));
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());

  const std::vector<WorkerBytes> Pictures = convertedThumbnails(readFile(rootHostPath() + "/cut.ssx"));
  // Three scenes less the last leave two records. The assertion also protects the comparison
  // below: with one picture front() and back() would be the same and no byte could differ.
  ASSERT_GE(Pictures.size(), 2u);
  for (size_t I = 0; I < Pictures.size(); ++I) {
    SCOPED_TRACE(I);
    // Nearly every byte of a flat red or blue picture holds colour.
    EXPECT_GT(std::count_if(Pictures[I].begin(), Pictures[I].end(), [](uint8_t B) { return B != 0; }), 3000);
  }
  // Counts the positions where the first and last pictures differ, out of 7200. Records that all
  // repeated one picture would give 0.
  size_t Differing = 0;
  for (size_t K = 0; K < 7200; ++K)
    Differing += Pictures.front()[K] != Pictures.back()[K];
  EXPECT_GT(Differing, 3000u);
}

TEST_F(ConvertPeerTest, AnAviExportThroughTheLibraryIsReadByPeers) {
  const int Quality = QualtabGetDefaultTapeQuality();
  int Height = 0, Width = 0;
  ASSERT_GE(QualtabGetImageSize(&Height, &Width, Quality), 0);
  const bool Pal = Height % 288 == 0;
  const std::string Source = rootHostPath() + "/source.mpg";
  const std::string Command =
      std::string("ffmpeg -nostdin -v error -y -f lavfi -i \"testsrc2=s=720x") + (Pal ? "576:r=25" : "480:r=30000/1001") +
      "\" -f lavfi -i \"sine=frequency=440:sample_rate=48000\" -t 2 -c:v mpeg2video -b:v 6M -c:a mp2 -ac 2 "
      "-b:a 224k -f vob '" + Source + "'";
  ASSERT_EQ(std::system(Command.c_str()), 0);
  const WorkerBytes Movie = readFile(Source);
  const DWORD Tape = makeCapsule("Avi", Movie, indexData(1), DWORD(Quality), 1, 2000);
  CCapsuleWorkers Exporter(*Api);
  Exporter.SetTimeSpanSetting([] { return 0; });
  // The count announces how many files the export will write. One is expected, so news000.avi must
  // exist afterwards and news001.avi must not.
  ASSERT_EQ(Exporter.CountAviFiles(Tape), 1);
  ASSERT_TRUE(Exporter.ExportAvi(Tape, "Z:" + rootHostPath() + "/news.avi"));
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  // The export puts a three-digit number before the extension, so the name that was asked for is
  // not the name on disk.
  const std::string Out = rootHostPath() + "/news000.avi";
  ASSERT_TRUE(std::filesystem::exists(Out));
  EXPECT_FALSE(std::filesystem::exists(rootHostPath() + "/news001.avi"));
  const auto Streams = probeStreams(Out);
  EXPECT_EQ(Streams.at("video.codec_name"), "rawvideo");
  EXPECT_EQ(Streams.at("video.width"), "352");
  EXPECT_EQ(Streams.at("audio.codec_name"), "pcm_s16le");
  // Equal frame counts show that no frames were lost or added between the capsule and the AVI
  // file.
  EXPECT_EQ(Streams.at("video.nb_read_frames"), probeStreams(Source).at("video.nb_read_frames"));
  std::string Errors;
  EXPECT_TRUE(capture("ffmpeg -nostdin -v error -i '" + Out + "' -f null - 2>&1", Errors));
  EXPECT_EQ(Errors, "");
}

} // namespace
} // namespace shelfview::test
