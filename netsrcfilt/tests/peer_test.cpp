// What ffprobe makes of the streams the filter shows: the connect-phase
// stream (a whole block and a tail) and the built-in clip.
#include "netsrcfilt/clip_source.h"
#include "netsrcfilt/synthetic_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace netsrc {
namespace {

// The shell's exit status is the answer: command -v returns 0 when it finds Name. Its output is
// discarded to keep the test log quiet.
bool haveTool(const char *Name) {
  return std::system((std::string("command -v ") + Name + " >/dev/null 2>&1").c_str()) == 0;
}

// Returns what Command prints, read in blocks until fread gives 0. If the pipe cannot be opened
// the result is empty; the command's exit status is not passed on, so callers judge by the text
// alone.
std::string capture(const std::string &Command) {
  std::string Out;
  FILE *P = popen(Command.c_str(), "r");
  if (!P)
    return Out;
  char Buffer[4096];
  size_t N;
  while ((N = fread(Buffer, 1, sizeof Buffer, P)) > 0)
    Out.append(Buffer, N);
  pclose(P);
  return Out;
}

// A file of its own in a folder of its own, removed afterwards.
class PeerFile {
public:
  // mkdtemp replaces the X's in place, which is why it gets Template's own buffer. The ofstream is
  // a temporary: it is flushed and closed at the end of its statement, before ffprobe opens the
  // path.
  explicit PeerFile(const std::vector<uint8_t> &Bytes) {
    std::string Template = (std::filesystem::temp_directory_path() / "netsrc-peer-XXXXXX").string();
    Folder = mkdtemp(Template.data()) ? Template : "";
    Path = Folder + "/stream.mpg";
    std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char *>(Bytes.data()), Bytes.size());
  }
  ~PeerFile() {
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code Ignored;
    std::filesystem::remove_all(Folder, Ignored);
  }
  std::string Folder, Path;
};

// The payloads of the video packets (stream 0xE0) of an MPEG-2 program
// stream, joined: its video elementary stream.
std::vector<uint8_t> videoOf(const std::vector<uint8_t> &Stream) {
  std::vector<uint8_t> Video;
  // Relies on packs starting at multiples of 2048 bytes. The low three bits of byte 13 give the
  // stuffing after the 14-byte pack header: 0xF8 means none, so the first packet of pack 0 is at
  // 14.
  for (size_t Pack = 0; Pack + 14 <= Stream.size(); Pack += 2048) {
    size_t At = Pack + 14 + (Stream[Pack + 13] & 7);
    // The walk ends at the pack's end, at bytes that are no start code, such as 0xFF filling, or
    // at the end code 0xB9, which has no length field to step over.
    while (At + 9 <= std::min(Stream.size(), Pack + 2048) && Stream[At] == 0 && Stream[At + 1] == 0 &&
           Stream[At + 2] == 1 && Stream[At + 3] != 0xB9) {
      // The length counts from after the six bytes that hold it: 0x07EC is 2028, so a packet at 14
      // ends at 14 + 6 + 2028 = 2048.
      const size_t End = At + 6 + (size_t(Stream[At + 4]) << 8 | Stream[At + 5]);
      // Byte 8 is the length of the optional header fields, so with 5 there the payload starts 14
      // bytes into the packet. A packet running past the stream's end is left out.
      if (Stream[At + 3] == 0xE0 && End <= Stream.size())
        Video.insert(Video.end(), Stream.begin() + At + 9 + Stream[At + 8], Stream.begin() + End);
      At = End;
    }
  }
  return Video;
}

// Each [STREAM] or [FORMAT] line opens a new map, and key=value lines fill the latest one:
// "width=352" is stored as "352" under "width". Lines without '=', such as closing tags, and
// anything before the first section are dropped. Format is pasted in front of the next option, so
// it must end with a space.
std::vector<std::map<std::string, std::string>> probeStreams(const std::string &File, bool CountFrames,
                                                             const char *Format = "") {
  const std::string Out = capture(std::string("ffprobe -v error ") + Format + (CountFrames ? "-count_frames " : "") +
                                  "-show_entries stream=codec_type,codec_name,width,height,nb_read_frames:format="
                                  "format_name -of default=nw=0 '" +
                                  File + "' 2>&1");
  std::vector<std::map<std::string, std::string>> Sections;
  std::istringstream In(Out);
  std::string Line;
  while (std::getline(In, Line)) {
    if (Line == "[STREAM]" || Line == "[FORMAT]") {
      Sections.emplace_back();
      Sections.back()["section"] = Line;
      continue;
    }
    const size_t Eq = Line.find('=');
    if (Eq != std::string::npos && !Sections.empty())
      Sections.back()[Line.substr(0, Eq)] = Line.substr(Eq + 1);
  }
  return Sections;
}

// Returns the first section in which Key has exactly Value, or null. The pointer leads into
// Sections, so the caller must keep that vector alive.
const std::map<std::string, std::string> *find(const std::vector<std::map<std::string, std::string>> &Sections,
                                               const char *Key, const char *Value) {
  for (const auto &S : Sections) {
    auto It = S.find(Key);
    if (It != S.end() && It->second == Value)
      return &S;
  }
  return nullptr;
}

TEST(NetSourcePeer, SyntheticStreamReadsAsAProgramStream) {
  if (!haveTool("ffprobe"))
    GTEST_SKIP() << "ffprobe not installed";
  // A splitter's first read and its read of the end, as one file.
  const PackHeader First = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x00, 0x9C, 0x43, 0xF8};
  StreamParams Params;
  Params.Width = 352;
  Params.Height = 288;
  Params.Aspect = 2;
  Params.FrameRate = 3;
  // The whole block and the 32768-byte tail lie back to back, and the tail is told the total size
  // so that it is built for the end of this very file.
  std::vector<uint8_t> Stream(Mpeg2WholeBytes + 32768, 0xFF);
  buildWhole(First, Params, 0, std::span<uint8_t>(Stream.data(), Mpeg2WholeBytes));
  buildTail(First, Params, std::span<uint8_t>(Stream.data() + Mpeg2WholeBytes, 32768), int64_t(Stream.size()));
  PeerFile File(Stream);
  const auto Sections = probeStreams(File.Path, false);
  const auto *Format = find(Sections, "section", "[FORMAT]");
  ASSERT_NE(Format, nullptr);
  EXPECT_EQ(Format->at("format_name"), "mpeg");
  ASSERT_NE(find(Sections, "codec_type", "video"), nullptr);
  const auto *Audio = find(Sections, "codec_type", "audio");
  ASSERT_NE(Audio, nullptr);
  EXPECT_EQ(Audio->at("codec_name"), "mp2");

  // The video packets hold sequence headers and no pictures, which is all a
  // splitter needs to learn the type; ffprobe names a codec only after
  // seeing pictures, so the video is read as an elementary stream of its
  // own.
  PeerFile Elementary(videoOf(Stream));
  const auto VideoSections = probeStreams(Elementary.Path, false, "-f mpegvideo ");
  const auto *Video = find(VideoSections, "codec_type", "video");
  ASSERT_NE(Video, nullptr);
  EXPECT_EQ(Video->at("codec_name"), "mpeg2video");
  EXPECT_EQ(Video->at("width"), "352");
  EXPECT_EQ(Video->at("height"), "288");
}

TEST(NetSourcePeer, BuiltInClipIsAShortMpeg2ProgramStream) {
  if (!haveTool("ffprobe"))
    GTEST_SKIP() << "ffprobe not installed";
  ClipSource Source;
  ASSERT_EQ(Source.Open("SAMPLE"), 0);
  std::vector<uint8_t> Clip(size_t(Source.Size()));
  DWORD Actual = 0;
  ASSERT_EQ(Source.SetPosition(0), 0);
  ASSERT_EQ(Source.Read(Clip.data(), DWORD(Clip.size()), FALSE, &Actual), 0);
  PeerFile File(Clip);
  // Frames are counted here, unlike above, because this clip holds pictures; without the option
  // nb_read_frames has no number to compare with "7".
  const auto Sections = probeStreams(File.Path, true);
  const auto *Format = find(Sections, "section", "[FORMAT]");
  ASSERT_NE(Format, nullptr);
  EXPECT_EQ(Format->at("format_name"), "mpeg");
  const auto *Video = find(Sections, "codec_type", "video");
  ASSERT_NE(Video, nullptr);
  EXPECT_EQ(Video->at("codec_name"), "mpeg2video");
  EXPECT_EQ(Video->at("width"), "720");
  EXPECT_EQ(Video->at("height"), "480");
  EXPECT_EQ(Video->at("nb_read_frames"), "7");
  const auto *Audio = find(Sections, "codec_type", "audio");
  ASSERT_NE(Audio, nullptr);
  EXPECT_EQ(Audio->at("codec_name"), "mp2");
}

} // namespace
} // namespace netsrc
