// SeekMovieNext and SeekMoviePrev by dispatch identifier on program streams
// that ffmpeg and our multiplexer made: they land on the pack starts of the
// key frames that ffprobe reports, and the next read starts there.
#include "dbaccess_fixture.h"

#ifdef DBACCESS_WITH_PSMUX
#include "codec/psmux/tests/encoder_harness.h"
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace dbaccess::test {
namespace {

bool haveTool(const char *Name) { return std::system((std::string("command -v ") + Name + " >/dev/null").c_str()) == 0; }

std::string capture(const std::string &Command) {
  std::string Out;
  FILE *Pipe = popen(Command.c_str(), "r");
  if (!Pipe)
    return Out;
  char Buffer[4096];
  size_t Got;
  while ((Got = fread(Buffer, 1, sizeof Buffer, Pipe)) > 0)
    Out.append(Buffer, Got);
  pclose(Pipe);
  return Out;
}

std::string readHost(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

struct KeyFrames {
  size_t Count = 0;
  std::vector<uint64_t> Positions; // of those ffprobe gives one for
};

KeyFrames keyFrames(const std::string &File) {
  KeyFrames K;
  std::istringstream Lines(capture("ffprobe -v error -select_streams v -show_entries frame=key_frame,pkt_pos "
                                   "-of csv=p=0 '" + File + "'"));
  std::string Line;
  while (std::getline(Lines, Line)) {
    if (Line.rfind("1,", 0) != 0)
      continue;
    ++K.Count;
    if (Line.size() > 2 && Line[2] >= '0' && Line[2] <= '9')
      K.Positions.push_back(std::stoull(Line.substr(2)));
  }
  return K;
}

// Whether the video packet at Packet begins with the end of a start code
// whose first bytes came in an earlier packet.
bool continuesAStartCode(const std::string &Stream, uint64_t Packet) {
  if (Packet + 9 > Stream.size() || (uint8_t(Stream[Packet + 6]) & 0xC0) != 0x80)
    return false;
  std::string Payload = Stream.substr(Packet + 9 + uint8_t(Stream[Packet + 8]), 3);
  for (const std::string &Tail : {std::string("\x01\xB3"), std::string("\xB3"), std::string("\0\x01\xB3", 3)})
    if (Payload.compare(0, Tail.size(), Tail) == 0)
      return true;
  return false;
}

class GopPeer : public DbaccessTest {
protected:
  void check(const std::string &Stream, const char *What) {
    const std::string File = rootHostPath() + "/stream.mpg";
    std::ofstream(File, std::ios::binary).write(Stream.data(), std::streamsize(Stream.size()));
    KeyFrames Keys = keyFrames(File);
    ASSERT_GT(Keys.Count, 2u) << What;

    DWORD Tape = makeTape(What, Stream);
    Ref<IQvxserviceRtn4> Object = make();
    LONG Handle = 0, Result = 0;
    ASSERT_EQ(Object->OpenVideoCapsule(LONG(Tape), &Handle, &Result), S_OK);

    auto seek = [&](DISPID Id) {
      LONG Low = -1, High = -1;
      VARIANT Out;
      VariantInit(&Out);
      EXPECT_EQ(invoke(Object.get(), Id, {value(Handle), ref(&Low), ref(&High)}, &Out), S_OK);
      EXPECT_EQ(Out.lVal, 1);
      return uint64_t(uint32_t(Low)) | uint64_t(uint32_t(High)) << 32;
    };
    // Forward from the start, reading at each stop. A group that begins in
    // the first pack is at 0, where the walk starts.
    std::vector<uint64_t> Forward;
    if (Keys.Positions.empty() || Stream.rfind(std::string("\0\0\1\xBA", 4), Keys.Positions[0]) == 0)
      Forward.push_back(0);
    for (;;) {
      uint64_t At = seek(DISPID_SeekMovieNext);
      if (At >= Stream.size()) {
        EXPECT_EQ(At, Stream.size()) << What;
        break;
      }
      ASSERT_TRUE(Forward.empty() || At > Forward.back()) << What;
      Forward.push_back(At);
      char Head[4];
      LONG Count = 4;
      ASSERT_EQ(Object->ReadMovie(Handle, buffer(Head), &Count, &Result), S_OK);
      EXPECT_EQ(std::string(Head, 4), std::string("\0\0\1\xBA", 4)) << What << " at " << At;
      ASSERT_LT(Forward.size(), 10000u);
    }
    std::string Found;
    for (uint64_t At : Forward)
      Found += " " + std::to_string(At);
    std::string Reported;
    for (uint64_t At : Keys.Positions)
      Reported += " " + std::to_string(At);
    // Two groups may begin in one pack (ffmpeg's MPEG-1 packs are as long as
    // the multiplexer likes), and both give that pack: one stop per pack in
    // which a sequence header begins, never more stops than key frames.
    std::vector<uint64_t> HeaderPacks;
    for (size_t At = Stream.find(std::string("\0\0\1\xB3", 4)); At != std::string::npos;
         At = Stream.find(std::string("\0\0\1\xB3", 4), At + 4)) {
      uint64_t Pack = Stream.rfind(std::string("\0\0\1\xBA", 4), At);
      if (HeaderPacks.empty() || HeaderPacks.back() != Pack)
        HeaderPacks.push_back(Pack);
    }
    for (uint64_t Pack : HeaderPacks)
      EXPECT_NE(std::find(Forward.begin(), Forward.end(), Pack), Forward.end())
          << What << ": a sequence header in the pack at " << Pack << "; found" << Found;
    EXPECT_LE(Forward.size(), Keys.Count) << What << ": found" << Found << "; ffprobe" << Reported;
    for (uint64_t Position : Keys.Positions) {
      uint64_t Pack = Stream.rfind(std::string("\0\0\1\xBA", 4), Position);
      if (std::find(Forward.begin(), Forward.end(), Pack) != Forward.end())
        continue;
      // ffprobe names the packet in which a start code ends; a sequence
      // header whose first bytes lie in an earlier packet begins there, and
      // the position is the pack where it begins.
      EXPECT_TRUE(continuesAStartCode(Stream, Position)) << What << ": the key frame at " << Position;
      auto Before = std::lower_bound(Forward.begin(), Forward.end(), Pack);
      ASSERT_NE(Before, Forward.begin()) << What;
      EXPECT_EQ(Stream.substr(*(Before - 1), 4), std::string("\0\0\1\xBA", 4));
    }
    // Backward from the end.
    LONG Ignored = 0;
    ASSERT_EQ(Object->SeekMovie(Handle, LONG(Stream.size()), 0, &Ignored), S_OK);
    std::vector<uint64_t> Backward;
    for (uint64_t At = Stream.size(); At > 0;) {
      At = seek(DISPID_SeekMoviePrev);
      Backward.insert(Backward.begin(), At);
      ASSERT_LT(Backward.size(), 10000u);
    }
    // Going back ends at 0 whether or not a group begins there.
    if (Forward.empty() || Forward[0] != 0)
      Backward.erase(Backward.begin());
    EXPECT_EQ(Backward, Forward) << What;
  }
};

TEST_F(GopPeer, FfmpegProgramStreams) {
  if (!haveTool("ffmpeg") || !haveTool("ffprobe"))
    GTEST_SKIP() << "ffmpeg or ffprobe not installed";
  const struct {
    const char *What, *Arguments;
  } Cases[] = {
      {"MPEG-2 with sound in 2048-byte packs",
       "-f lavfi -i testsrc=size=352x240:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 4 -g 12 "
       "-c:v mpeg2video -b:v 2M -c:a mp2 -f vob"},
      {"MPEG-1 system stream", "-f lavfi -i testsrc=size=352x240:rate=25 -t 4 -g 10 -c:v mpeg1video -b:v 1M -f mpeg"},
  };
  for (const auto &C : Cases) {
    const std::string File = rootHostPath() + "/made.mpg";
    ASSERT_EQ(std::system(("ffmpeg -v error -y " + std::string(C.Arguments) + " '" + File + "'").c_str()), 0);
    check(readHost(File), C.What);
  }
}

#ifdef DBACCESS_WITH_PSMUX
TEST_F(GopPeer, OurMultiplexersProgramStream) {
  if (!haveTool("ffprobe"))
    GTEST_SKIP() << "ffprobe not installed";
  psmux_test::EncoderConfig C;
  psmux_test::EncoderHarness E(C);
  ASSERT_EQ(E.InitResult, 0u);
  ASSERT_EQ(E.setup(), 0u);
  ASSERT_EQ(E.systemHeader(), 0u);
  const uint32_t Pictures = 75;
  uint64_t SoundDone = 0;
  DWORD Status = 0;
  for (uint32_t K = 0; K < Pictures; ++K) {
    bool Last = K + 1 == Pictures;
    E.putPicture(K, Last);
    uint64_t SoundEnd = uint64_t(K + 1) * C.InputRate * 1001 / 30000;
    ASSERT_EQ(E.putSound(SoundDone, uint32_t(SoundEnd - SoundDone), Last), 0u);
    SoundDone = SoundEnd;
    ASSERT_EQ(E.drain(Status), 0u);
  }
  ASSERT_EQ(E.finish(), 0u);
  check(std::string(E.Stream.begin(), E.Stream.end()), "psmux");
}
#endif

} // namespace
} // namespace dbaccess::test
