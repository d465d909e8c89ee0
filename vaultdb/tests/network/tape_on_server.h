// A tape on the scripted server: its two data listeners, the data it serves
// and the data written to it, for the tests of remote tape data.
#pragma once

#include "scripted_server.h"

#include "platform/kernel/kernel.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace vaultdb::test {

// One tape on the scripted server, with its two data listeners.
class TapeOnServer {
public:
  // Every handler captures this object, and Poll does too, so the ScriptedServer must outlive the
  // tape and the tape must stay at one address while the server runs. Channel 0 is the movie and
  // channel 1 the index throughout.
  explicit TapeOnServer(ScriptedServer &S) : Server(S) {
    Server.on("ReadOpenTape", [this](ScriptedPeer &P, const std::string &) { open(P, "ReadOpen:"); });
    Server.on("WriteOpenTape", [this](ScriptedPeer &P, const std::string &) { open(P, "WriteOpen:"); });
    Server.on("ReadSSG", [this](ScriptedPeer &P, const std::string &L) { read(P, L, 0); });
    Server.on("ReadSSX", [this](ScriptedPeer &P, const std::string &L) { read(P, L, 1); });
    Server.on("SeekSSG", [this](ScriptedPeer &P, const std::string &L) { seek(P, L, 0); });
    Server.on("SeekSSX", [this](ScriptedPeer &P, const std::string &L) { seek(P, L, 1); });
    Server.on("CloseTape", [](ScriptedPeer &P, const std::string &) { P.reply({"Tape closed"}); });
    Server.on("WriteCloseTape", [this](ScriptedPeer &P, const std::string &L) { writeClose(P, L); });
    Server.Poll = [this] { poll(); };
  }
  ~TapeOnServer() {
    Server.stop(); // its thread calls into this object
    for (SOCKET S : {Listen[0], Listen[1], Data[0], Data[1]})
      if (S != INVALID_SOCKET)
        closesocket(S);
  }

  std::vector<uint8_t> Content[2];  // movie, index (after the client opened: append() only)
  // Adds movie data while the server runs (a recording that grows).
  void append(const std::vector<uint8_t> &More) {
    // read() sends straight from Content[0].data() under the same lock; without it, this insert
    // could reallocate the buffer during a send.
    std::lock_guard<std::mutex> Lock(ContentMutex);
    Content[0].insert(Content[0].end(), More.begin(), More.end());
  }
  std::vector<uint8_t> Written[2];
  // Offset of the next byte read() serves per channel. A seek may leave it past the end, which
  // read() treats as no data left.
  uint64_t Position[2] = {0, 0};
  uint32_t MaxCount = 0x80000;      // larger counts get "parameter error"
  std::atomic<uint64_t> Served{0};  // movie bytes sent so far
  std::atomic<bool> Draining{true}; // whether written bytes are read
  // Zero means off. Only movie bytes count, and poll() sets it back to zero after sending, so each
  // setting gives one error line.
  std::atomic<uint64_t> ErrorAfter{0}; // send "Write Error (2003)" once this many bytes arrived
  std::vector<uint32_t> Counts;     // the counts of every ReadSSG, in order
  // Stays -1 until a WriteCloseTape arrives, which keeps "never closed" apart from a close with
  // total 0.
  int64_t CloseTotal = -1;
  ScriptedPeer *Command = nullptr;

private:
  static SOCKET listener(unsigned &Port) {
    SOCKET S = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(S, reinterpret_cast<sockaddr *>(&A), sizeof(A));
    listen(S, 1);
    int Length = sizeof(A);
    // The address was bound with port 0, so the system chose a free port; it can only be learned
    // by asking the socket.
    getsockname(S, reinterpret_cast<sockaddr *>(&A), &Length);
    Port = ntohs(A.sin_port);
    u_long On = 1;
    ioctlsocket(S, FIONBIO, &On);
    return S;
  }
  // Both listeners exist before the reply goes out, so the client can connect as soon as it has
  // read the ports. With ports 50001 and 50002 a read open answers "ReadOpen:7 50001 50002"; 7 is
  // the one handle read() accepts.
  void open(ScriptedPeer &P, const char *Reply) {
    unsigned Ports[2];
    for (int C = 0; C < 2; ++C)
      Listen[C] = listener(Ports[C]);
    Command = &P;
    P.reply({std::string(Reply) + "7 " + std::to_string(Ports[0]) + " " + std::to_string(Ports[1])});
  }
  // Takes at most one connection per channel. The listeners are non-blocking, so with no client
  // waiting the slot stays INVALID_SOCKET and a later call tries again.
  void accept() {
    for (int C = 0; C < 2; ++C)
      if (Data[C] == INVALID_SOCKET && Listen[C] != INVALID_SOCKET) {
        Data[C] = ::accept(Listen[C], nullptr, nullptr);
        if (Data[C] != INVALID_SOCKET) {
          u_long On = 1;
          ioctlsocket(Data[C], FIONBIO, &On);
        }
      }
  }
  void poll() {
    accept();
    // Connections are still accepted while draining is off, but their bytes stay in the socket
    // buffers, so a client that keeps writing eventually finds them full.
    if (!Draining)
      return;
    char Buffer[65536];
    for (int C = 0; C < 2; ++C) {
      if (Data[C] == INVALID_SOCKET)
        continue;
      int Got = recv(Data[C], Buffer, sizeof(Buffer), 0);
      if (Got > 0)
        Written[C].insert(Written[C].end(), Buffer, Buffer + Got);
    }
    uint64_t Limit = ErrorAfter.load();
    if (Limit && Written[0].size() >= Limit && Command) {
      Command->line("Write Error (2003)");
      ErrorAfter = 0;
    }
  }
  void read(ScriptedPeer &P, const std::string &Line, int C) {
    std::lock_guard<std::mutex> Lock(ContentMutex);
    unsigned Handle = 0, Count = 0;
    std::sscanf(Line.c_str() + 8, "%u %u", &Handle, &Count);
    // Recorded before the checks below, so refused requests show up in Counts as well.
    if (C == 0)
      Counts.push_back(Count);
    if (Handle != 7) {
      P.reply({"Invalid handle value"});
      return;
    }
    if (Count == 0 || Count > MaxCount) {
      P.reply({"parameter error"});
      return;
    }
    // The request can overtake the data connection, so this waits up to 2000 rounds of about a
    // millisecond for it before giving up.
    for (int I = 0; I < 2000 && Data[C] == INVALID_SOCKET; ++I) {
      accept();
      Sleep(1);
    }
    if (Data[C] == INVALID_SOCKET) {
      P.reply({"data port not connected"});
      return;
    }
    // The sizes are unsigned: at position 150 in 100 bytes a plain subtraction would wrap to a
    // huge number. With 1000 bytes, position 900 and a count of 400, the last 100 bytes are sent.
    uint64_t Left = Content[C].size() > Position[C] ? Content[C].size() - Position[C] : 0;
    uint64_t Sending = std::min<uint64_t>(Left, Count);
    if (Sending == 0) {
      P.reply({C == 0 ? "NoMoreData:" : "NoMoreIndex:"});
      return;
    }
    ScriptedPeer DataPeer(Data[C]);
    DataPeer.send(std::string_view(reinterpret_cast<const char *>(Content[C].data() + Position[C]), Sending));
    Position[C] += Sending;
    if (C == 0)
      Served += Sending;
    P.reply({std::string(C == 0 ? "MovieData:7 " : "IndexData:7 ") + std::to_string(Sending)});
  }
  void seek(ScriptedPeer &P, const std::string &Line, int C) {
    unsigned Handle = 0;
    int Origin = 0;
    long long Offset = 0;
    // Eight characters skip "SeekSSG " or "SeekSSX ". Any origin other than 0 or 1 counts from the
    // end: with 1000 bytes, "7 2 100" gives position 900.
    std::sscanf(Line.c_str() + 8, "%u %d %lld", &Handle, &Origin, &Offset);
    // As the server's database seeks: an offset from the end counts back.
    int64_t Target = Origin == 0   ? Offset
                     : Origin == 1 ? int64_t(Position[C]) + Offset
                                   : int64_t(Content[C].size()) - Offset;
    // A target before the start becomes 0; cast directly, a negative value would turn into an
    // enormous position.
    Position[C] = uint64_t(std::max<int64_t>(0, Target));
    P.reply({"SeekEnd:7"});
  }
  void writeClose(ScriptedPeer &P, const std::string &Line) {
    long long Total = 0;
    unsigned Handle = 0;
    std::sscanf(Line.c_str() + 15, "%u %lld", &Handle, &Total);
    CloseTotal = Total;
    // The close travels on the command connection and can arrive before the last data bytes, so
    // poll() keeps collecting for up to 3000 rounds. With draining off nothing is added, and a
    // larger total ends in "unmatch size".
    for (int I = 0; I < 3000 && int64_t(Written[0].size() + Written[1].size()) < Total; ++I) {
      poll();
      Sleep(1);
    }
    if (Total == 0)
      P.reply({"Closed and Delete"});
    else
      P.reply({int64_t(Written[0].size() + Written[1].size()) == Total ? "Tape closed" : "unmatch size"});
  }

  ScriptedServer &Server;
  std::mutex ContentMutex;
  SOCKET Listen[2] = {INVALID_SOCKET, INVALID_SOCKET};
  SOCKET Data[2] = {INVALID_SOCKET, INVALID_SOCKET};
};

// The same size and seed give the same bytes on each run, so a test can build its expected data
// again instead of keeping a copy.
inline std::vector<uint8_t> randomBytes(size_t Size, unsigned Seed) {
  std::mt19937 Random(Seed);
  std::vector<uint8_t> Bytes(Size);
  for (uint8_t &B : Bytes)
    B = uint8_t(Random());
  return Bytes;
}

} // namespace vaultdb::test
