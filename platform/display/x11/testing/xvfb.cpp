/*
 * Runs a private Xvfb and the X command-line tools as child processes, and turns their output into
 * window ids and pictures. The server reports its display number through a pipe, and that name is
 * handed to each tool as DISPLAY. A window picture goes from xwd's standard output through
 * runXTool to readXwd, which decodes the dump into plain pixels. Tools that fail give an empty
 * optional, which callers here treat as nothing found.
 */
#include "platform/display/x11/testing/xvfb.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavisk::testing::ui {

namespace {

// A program on PATH.
std::string onPath(const char *Program) {
  const char *Path = std::getenv("PATH");
  std::string List = Path ? Path : "/usr/bin:/bin";
  size_t Start = 0;
  while (Start <= List.size()) {
    size_t End = List.find(':', Start);
    std::string Dir = List.substr(Start, End == std::string::npos ? std::string::npos : End - Start);
    // An empty entry in PATH, as between the colons of "/usr/bin::/bin", means the current
    // directory.
    std::string Candidate = (Dir.empty() ? "." : Dir) + "/" + Program;
    if (::access(Candidate.c_str(), X_OK) == 0)
      return Candidate;
    if (End == std::string::npos)
      break;
    Start = End + 1;
  }
  return {};
}

// Reads Fd to its end, waiting at most TimeoutMs for each piece.
std::string drain(int Fd, int TimeoutMs) {
  std::string Out;
  char Buffer[65536];
  for (;;) {
    pollfd P{Fd, POLLIN, 0};
    // The limit applies to each wait, not to the whole read. A timeout ends the loop like the end
    // of the data does, and what came so far is returned.
    if (::poll(&P, 1, TimeoutMs) <= 0)
      break;
    ssize_t N = ::read(Fd, Buffer, sizeof Buffer);
    if (N <= 0)
      break;
    Out.append(Buffer, static_cast<size_t>(N));
  }
  return Out;
}

// Reads four bytes, highest first: 00 00 01 02 gives 258. Going through uint8_t keeps a byte of
// 0x80 or more from being sign-extended into the higher ones. The caller sees to it that At + 3
// lies within B.
uint32_t big32(const std::string &B, size_t At) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(B[At])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(B[At + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(B[At + 2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(B[At + 3]));
}

} // namespace

bool Xvfb::installed() { return !onPath("Xvfb").empty(); }

bool Xvfb::start(int Width, int Height, const std::vector<std::string> &Extra) {
  std::string Program = onPath("Xvfb");
  int Pipe[2];
  if (Program.empty() || ::pipe(Pipe) != 0)
    return false;
  // Taken before the fork, so the child has something to compare its parent with.
  const pid_t Parent = ::getpid();
  Pid = ::fork();
  if (Pid == 0) {
    // The server goes with the test, however the test ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers a parent that dies after the prctl call. If it died before, the
    // child already has another parent and leaves by itself.
    if (::getppid() != Parent)
      ::_exit(1);
    ::close(Pipe[0]);
    int Null = ::open("/dev/null", O_RDWR);
    ::dup2(Null, 1);
    ::dup2(Null, 2);
    // The write end stays open across execv, and the server is told its number.
    std::string Fd = std::to_string(Pipe[1]);
    std::string Screen = std::to_string(Width) + "x" + std::to_string(Height) + "x24";
    std::vector<std::string> Args{"Xvfb", "-displayfd", Fd, "-screen", "0", Screen, "-nolisten", "tcp", "-noreset"};
    Args.insert(Args.end(), Extra.begin(), Extra.end());
    std::vector<char *> Argv;
    for (std::string &Arg : Args)
      Argv.push_back(Arg.data());
    Argv.push_back(nullptr);
    ::execv(Program.c_str(), Argv.data());
    ::_exit(127);
  }
  ::close(Pipe[1]);
  if (Pid < 0) {
    ::close(Pipe[0]);
    return false;
  }
  // Xvfb writes its display number once it takes connections.
  std::string Number;
  for (;;) {
    pollfd P{Pipe[0], POLLIN, 0};
    // Waits up to ten seconds for each character. A server that exits early closes its end of the
    // pipe, so the read returns 0 and the loop ends at once.
    if (::poll(&P, 1, 10000) <= 0)
      break;
    char C;
    if (::read(Pipe[0], &C, 1) != 1 || C == '\n')
      break;
    Number += C;
  }
  ::close(Pipe[0]);
  // No number means the server failed or was too slow. The child is still there to be ended and
  // reaped.
  if (Number.empty()) {
    kill();
    return false;
  }
  // The number 99 becomes the display name ":99".
  Name = ":" + Number;
  return true;
}

// Waits for the process after killing it, so no zombie is left. Clearing Pid makes a second call,
// such as the destructor's after a stop, return at once instead of signalling a number that may
// belong to another process.
void Xvfb::kill() {
  if (Pid <= 0)
    return;
  ::kill(Pid, SIGKILL);
  int Status;
  ::waitpid(Pid, &Status, 0);
  Pid = -1;
}

Xvfb::~Xvfb() { kill(); }

std::optional<std::string> runXTool(const std::string &Display, const std::vector<std::string> &Args) {
  if (Args.empty())
    return std::nullopt;
  std::string Program = onPath(Args[0].c_str());
  int Pipe[2];
  if (Program.empty() || ::pipe(Pipe) != 0)
    return std::nullopt;
  pid_t Child = ::fork();
  if (Child == 0) {
    ::close(Pipe[0]);
    ::dup2(Pipe[1], 1);
    ::setenv("DISPLAY", Display.c_str(), 1);
    std::vector<char *> Argv;
    // execv wants writable strings, so the child passes pointers into its own copies.
    std::vector<std::string> Copies = Args;
    for (std::string &A : Copies)
      Argv.push_back(A.data());
    Argv.push_back(nullptr);
    ::execv(Program.c_str(), Argv.data());
    ::_exit(127);
  }
  ::close(Pipe[1]);
  if (Child < 0) {
    ::close(Pipe[0]);
    return std::nullopt;
  }
  // The output is read before the wait: a tool that writes more than the pipe holds would
  // otherwise block, and the wait with it. Closing the read end next keeps a tool that outlasted
  // the timeout from blocking on a full pipe.
  std::string Out = drain(Pipe[0], 20000);
  ::close(Pipe[0]);
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  // Output counts only after a normal exit with status 0; an end by signal is a failure too.
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
    return std::nullopt;
  return Out;
}

std::optional<tavisk::ui::Image> readXwd(const std::string &B) {
  // The fixed part of an XWD header is 25 fields of four bytes, and the fields below are read from
  // it.
  if (B.size() < 100)
    return std::nullopt;
  const uint32_t HeaderSize = big32(B, 0), Version = big32(B, 4), Format = big32(B, 8);
  const uint32_t Width = big32(B, 16), Height = big32(B, 20), ByteOrder = big32(B, 28);
  const uint32_t BitsPerPixel = big32(B, 44), BytesPerLine = big32(B, 48);
  const uint32_t Colours = big32(B, 76);
  // Takes version 7 dumps in ZPixmap format (2), where each pixel is stored whole. The limit on
  // both sides bounds the memory asked for below.
  if (Version != 7 || Format != 2 || (BitsPerPixel != 32 && BitsPerPixel != 24) || Width == 0 ||
      Height == 0 || Width > 16384 || Height > 16384)
    return std::nullopt;
  // The pixels follow the header and a colour map of 12 bytes an entry: a header of 104 bytes and
  // 256 colours put them at 104 + 3072 = 3176.
  const size_t Data = static_cast<size_t>(HeaderSize) + static_cast<size_t>(Colours) * 12;
  if (B.size() < Data + static_cast<size_t>(BytesPerLine) * Height)
    return std::nullopt;
  tavisk::ui::Image Out;
  Out.Width = static_cast<int>(Width);
  Out.Height = static_cast<int>(Height);
  Out.Pixels.resize(static_cast<size_t>(Width) * Height);
  const size_t Step = BitsPerPixel / 8;
  for (uint32_t Y = 0; Y < Height; ++Y)
    for (uint32_t X = 0; X < Width; ++X) {
      const size_t At = Data + static_cast<size_t>(Y) * BytesPerLine + X * Step;
      uint32_t P = 0;
      for (size_t I = 0; I < Step; ++I) {
        const uint32_t Byte = static_cast<uint8_t>(B[At + I]);
        // With byte order 0 the lowest byte comes first, so 33 22 11 00 becomes 0x112233;
        // otherwise the first byte is shifted highest.
        P |= ByteOrder == 0 ? Byte << (8 * I) : Byte << (8 * (Step - 1 - I));
      }
      // The top byte holds no colour and is cleared, so that it cannot make equal pixels compare
      // as different.
      Out.Pixels[static_cast<size_t>(Y) * Width + X] = P & 0x00FFFFFF;
    }
  return Out;
}

unsigned long shownXWindow(const std::string &Display, const std::string &Title) {
  // The title as a pattern that matches it alone.
  std::string Pattern = "^";
  for (char C : Title) {
    if (std::strchr("\\^$.|?*+()[]{}", C))
      Pattern += '\\';
    Pattern += C;
  }
  std::optional<std::string> Found =
      runXTool(Display, {"xdotool", "search", "--onlyvisible", "--name", Pattern + "$"});
  // With several matches the first id is taken, as the parse stops at the newline after it.
  return Found && !Found->empty() ? std::strtoul(Found->c_str(), nullptr, 10) : 0;
}

tavisk::ui::Image onScreenPart(const tavisk::ui::Image &Picture, const RECT &Where, int Width, int Height) {
  // Where is in screen coordinates, the bounds here in those of the picture. A window 200 wide at
  // left -10 on a screen 1280 wide gives Left 10 and Right min(200, 1290) = 200, so 190 columns
  // stay.
  const int Left = std::max(0, -static_cast<int>(Where.left));
  const int Top = std::max(0, -static_cast<int>(Where.top));
  const int Right = std::min(Picture.Width, Width - static_cast<int>(Where.left));
  const int Bottom = std::min(Picture.Height, Height - static_cast<int>(Where.top));
  tavisk::ui::Image Out;
  // A window wholly off the screen makes the difference negative; it becomes an empty picture.
  Out.Width = std::max(0, Right - Left);
  Out.Height = std::max(0, Bottom - Top);
  Out.Pixels.reserve(static_cast<size_t>(Out.Width) * Out.Height);
  for (int Y = Top; Y < Top + Out.Height; ++Y)
    for (int X = Left; X < Left + Out.Width; ++X)
      Out.Pixels.push_back(Picture.at(X, Y));
  return Out;
}

std::optional<tavisk::ui::Image> xwdImage(const std::string &Display, unsigned long Window) {
  std::optional<std::string> Bytes =
      runXTool(Display, {"xwd", "-silent", "-id", std::to_string(Window)});
  if (!Bytes)
    return std::nullopt;
  return readXwd(*Bytes);
}

} // namespace tavisk::testing::ui
