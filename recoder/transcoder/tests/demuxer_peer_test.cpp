// Demultiplexes program streams made by ffmpeg and compares the selected
// streams' payload with the elementary streams ffmpeg copies out of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recoder/transcoder/demuxer.h"

namespace {

bool haveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

class TempDir {
public:
  TempDir() {
    // mkdtemp writes the chosen name into this array, so it must be writable; on failure Path
    // stays empty, which the test checks before use.
    char Template[] = "/tmp/demux-peer-XXXXXX";
    Path = mkdtemp(Template) ? Template : "";
  }
  ~TempDir() {
    // Only a directory that was really created is removed.
    if (!Path.empty())
      std::system(("rm -rf '" + Path + "'").c_str());
  }
  std::string Path;
};

std::vector<uint8_t> readFile(const std::string &Path) {
  // A file that cannot be opened reads as an empty vector.
  std::ifstream In(Path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

// Accepts everything, so the video side never has to hold a packet back for lack of room.
class VectorSink : public VideoPayloadSink {
public:
  bool append(const uint8_t *Bytes, size_t N) override {
    Bytes_.insert(Bytes_.end(), Bytes, Bytes + N);
    return true;
  }
  std::vector<uint8_t> Bytes_;
};

struct PeerCase {
  const char *Name;
  // Pasted unquoted into the ffmpeg command after -c:v, so it may carry further options, as the
  // interlaced case does.
  const char *VideoCodec;
  const char *Muxer;
  int Rate;
  int Kind;
  int FrequencyIndex;
};

class DemuxPeer : public ::testing::TestWithParam<PeerCase> {};

// Walks the file in 65536-byte blocks, each naming the next as continuation.
std::vector<int32_t> demuxFile(ProgramStreamDemuxer &Demux, SystemStreamInfo &Info, const std::vector<uint8_t> &File) {
  const size_t BlockBytes = 65536;
  // Rounds up so the tail gets its own block: 150000 bytes make three, the last of 18928. The
  // vector has its full size before the loop because the blocks point at one another.
  std::vector<TranscodeInBuffer> Blocks((File.size() + BlockBytes - 1) / BlockBytes);
  for (size_t I = 0; I < Blocks.size(); ++I) {
    const size_t From = I * BlockBytes, To = std::min(File.size(), From + BlockBytes);
    Blocks[I] = TranscodeInBuffer{static_cast<uint32_t>(To - From), File.data() + From, File.data() + From,
                                  I + 1 < Blocks.size() ? &Blocks[I + 1] : nullptr, {}};
  }
  std::vector<int32_t> Results;
  // Each block is offered once, with no retry, so the results line up with the blocks.
  for (auto &B : Blocks)
    Results.push_back(Demux.demultiplex(Info, B));
  return Results;
}

TEST_P(DemuxPeer, PayloadEqualsFfmpegsElementaryStreams) {
  if (!haveFfmpeg())
    GTEST_SKIP() << "ffmpeg not installed";
  const PeerCase &C = GetParam();
  TempDir Dir;
  ASSERT_FALSE(Dir.Path.empty());
  const std::string Ps = Dir.Path + "/in.mpg", Es = Dir.Path + "/video.es", Mp2 = Dir.Path + "/audio.mp2";
  const std::string Make = std::string("ffmpeg -v error -y -f lavfi -i testsrc=s=720x480:r=30000/1001:d=2 -f lavfi -i "
                                       "sine=f=440:r=") +
                           std::to_string(C.Rate) + ":d=2 -c:v " + C.VideoCodec + " -b:v 4M -c:a mp2 -b:a 192k -f " +
                           C.Muxer + " '" + Ps + "'";
  ASSERT_EQ(std::system(Make.c_str()), 0);
  // Stream copy extracts the coded bytes without re-encoding, which is what makes a byte-for-byte
  // comparison possible.
  ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + Ps + "' -map 0:v -c copy -f rawvideo '" + Es + "'").c_str()), 0);
  ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + Ps + "' -map 0:a -c copy -f mp2 '" + Mp2 + "'").c_str()), 0);
  const std::vector<uint8_t> File = readFile(Ps), WantVideo = readFile(Es), WantAudio = readFile(Mp2);

  VideoStreamInfo Video[kVideoSlots] = {};
  AudioStreamInfo Audio[kAudioSlots] = {};
  SystemStreamInfo Info{};
  // Slots start out marked free with unknown stamps, so the checks after the first pass show what
  // the demultiplexer filled in.
  for (int I = 0; I < kVideoSlots; ++I) {
    Video[I].nStreamId = kFreeVideoSlot;
    Video[I].nFirstTimeStamp = kTimeStampUnknown;
    Info.pVideo[I] = &Video[I];
  }
  for (int I = 0; I < kAudioSlots; ++I) {
    Audio[I].nStreamId = kFreeAudioSlot;
    Audio[I].nFirstTimeStamp = kTimeStampUnknown;
    Info.pAudio[I] = &Audio[I];
  }
  // With nothing selected, the first pass serves to learn the streams and their headers.
  Info.nSelectedVideo = Info.nSelectedAudio = -1;

  VectorSink Sink;
  ByteQueue AudioQueue(8u << 20);  // room for the whole test stream
  ProgramStreamDemuxer Demux(&Sink, &AudioQueue);
  demuxFile(Demux, Info, File);
  EXPECT_EQ(Video[0].nStreamId, 0xE0);
  EXPECT_NE(Video[0].nFirstTimeStamp, kTimeStampUnknown);
  EXPECT_EQ(Video[0].nKind, C.Kind);
  EXPECT_EQ(Video[0].nDisplayWidth, 720);
  EXPECT_EQ(Video[0].nDisplayHeight, 480);
  // Code 4 is 30000/1001 frames per second, the rate asked of testsrc.
  EXPECT_EQ(Video[0].nFrameRateCode, 4);
  EXPECT_EQ(Audio[0].nStreamId, 0xC0);
  EXPECT_NE(Audio[0].nFirstTimeStamp, kTimeStampUnknown);
  EXPECT_EQ(Audio[0].nFrequencyIndex, C.FrequencyIndex);
  EXPECT_EQ(Audio[0].dBitRate, 192000.0);

  // Selects the slots learned in the first pass. The same demultiplexer then reads the file from
  // its start again, so rearm must first clear the parse state left at the end; the tables in Info
  // are kept.
  Info.nSelectedVideo = Info.nSelectedAudio = 0;
  Demux.rearm();
  const std::vector<int32_t> Results = demuxFile(Demux, Info, File);
  // A nearly full audio queue is still a used-up block, so both results count as success.
  for (int32_t R : Results)  // ffmpeg writes no program end code
    EXPECT_TRUE(R == DEMUX_DONE || R == DEMUX_AUDIO_FULL) << R;
  EXPECT_EQ(Sink.Bytes_.size(), WantVideo.size());
  EXPECT_TRUE(Sink.Bytes_ == WantVideo);
  // Must stop the test on a mismatch, since std::equal below reads WantAudio.size() bytes from the
  // queue.
  ASSERT_EQ(AudioQueue.held(), WantAudio.size());
  EXPECT_TRUE(std::equal(WantAudio.begin(), WantAudio.end(), AudioQueue.data()));
}

// The last two numbers are the expected nKind (1 for MPEG-1, 2 for progressive and 3 for
// interlaced MPEG-2) and the frequency index, 0 for 44100 and 1 for 48000.
const PeerCase kPeerCases[] = {
    {"mpeg2_48k", "mpeg2video", "vob", 48000, 2, 1},  // a progressive source
    {"mpeg2_44k_interlaced", "mpeg2video -flags +ildct+ilme", "vob", 44100, 3, 0},
    {"mpeg1_44k", "mpeg1video", "mpeg", 44100, 1, 0},
};

// Name becomes part of the test's name, so it must be unique among the cases and free of spaces.
INSTANTIATE_TEST_SUITE_P(Files, DemuxPeer, ::testing::ValuesIn(kPeerCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

}  // namespace
