// Outside-tool helpers of the transcoder's peer tests: a temporary folder,
// shell runs with their output, and a few ffprobe queries.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>
#include <string>
#include <vector>

namespace recoder_testing {

// The shell that std::system starts resolves the name itself, so builtins and PATH entries both
// count, and the exit status is the whole answer.
inline bool haveTool(const char *Name) {
  return std::system((std::string("command -v ") + Name + " > /dev/null 2>&1").c_str()) == 0;
}

// Owns one fresh directory for its lifetime; whatever a test put inside goes with it.
class TempDir {
public:
  TempDir() {
    std::string Pattern = (std::filesystem::temp_directory_path() / "recoder-XXXXXX").string();
    // mkdtemp replaces the six X characters in Pattern's own storage, so it needs a writable
    // string; on failure it returns null and Dir stays empty.
    if (char *P = mkdtemp(Pattern.data()))
      Dir = P;
  }
  ~TempDir() {
    // The error_code overload reports failure instead of throwing, since an exception leaving a
    // destructor would end the test program.
    std::error_code Ignored;
    if (!Dir.empty())
      std::filesystem::remove_all(Dir, Ignored);
  }
  std::string path(const std::string &Name) const { return Dir + "/" + Name; }

private:
  std::string Dir;
};

// Runs a shell command; its standard output, and whether it exited with 0.
inline bool capture(const std::string &Command, std::string &Out) {
  Out.clear();
  std::FILE *P = popen(Command.c_str(), "r");
  if (!P)
    return false;
  std::array<char, 4096> Buf;
  size_t N;
  while ((N = std::fread(Buf.data(), 1, Buf.size(), P)) > 0)
    Out.append(Buf.data(), N);
  // pclose waits for the command and returns its wait status, which is 0 only for a normal exit
  // with code 0; a command killed by a signal counts as failed.
  return pclose(P) == 0;
}

inline std::vector<uint8_t> readFile(const std::string &Path) {
  std::ifstream F(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(F), {});
}

inline void writeFile(const std::string &Path, const std::vector<uint8_t> &Bytes) {
  std::ofstream F(Path, std::ios::binary);
  F.write(reinterpret_cast<const char *>(Bytes.data()), std::streamsize(Bytes.size()));
}

// Every stream's fields as ffprobe gives them (frames counted), keyed by
// the stream's kind and field: "video.width", "audio.start_time".
inline std::map<std::string, std::string> probeStreams(const std::string &File) {
  std::string Out;
  capture("ffprobe -v error -count_frames -show_entries "
          "stream=codec_type,codec_name,width,height,sample_rate,channels,start_time,nb_read_frames "
          "-of flat=s=_ '" + File + "'",
          Out);
  std::map<std::string, std::string> Fields;
  std::map<std::string, std::string> KindOf;  // stream number -> kind
  // A stream's other fields can be printed before its codec_type, so lines are kept under the
  // stream number until all kinds are known.
  std::vector<std::pair<std::string, std::string>> Lines;
  size_t At = 0;
  while (At < Out.size()) {
    const size_t End = Out.find('\n', At);
    const std::string Line = Out.substr(At, End == std::string::npos ? std::string::npos : End - At);
    At = End == std::string::npos ? Out.size() : End + 1;
    // streams_stream_0_codec_type="video"
    const size_t Eq = Line.find('=');
    if (Line.rfind("streams_stream_", 0) != 0 || Eq == std::string::npos)
      continue;
    // 15 is the length of "streams_stream_", which leaves "0_codec_type" from the sample line.
    const std::string Key = Line.substr(15, Eq - 15);
    std::string Value = Line.substr(Eq + 1);
    if (Value.size() >= 2 && Value.front() == '"')
      Value = Value.substr(1, Value.size() - 2);
    // Only the first underscore separates number from field, so "0_codec_type" gives "0" and
    // "codec_type".
    const size_t Us = Key.find('_');
    const std::string Stream = Key.substr(0, Us), Field = Key.substr(Us + 1);
    if (Field == "codec_type")
      KindOf[Stream] = Value;
    Lines.emplace_back(Stream + "." + Field, Value);
  }
  for (const auto &[Key, Value] : Lines) {
    const std::string Stream = Key.substr(0, Key.find('.'));
    // "0.width" becomes "video.width". emplace keeps an existing entry, so of two streams of one
    // kind the first one's values stay.
    Fields.emplace(KindOf[Stream] + Key.substr(Key.find('.')), Value);
  }
  return Fields;
}

}  // namespace recoder_testing
