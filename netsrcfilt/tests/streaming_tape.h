// A tape on the scripted server that streams: the verbs of a continuous
// movie read (ReadOpenTape, GetMovieSize, "ReadSSG h 0", PauseSSG, SeekSSG,
// ResumeSSG, CloseTape) and a data listener that sends the tape's bytes
// from the server's loop while the stream runs, then "NoMoreData:". It can
// misbehave as a bad server would: state another length, send on after a
// pause, die or fall silent part of the way through.
#pragma once

#include "common/netline/testing/scripted_server.h"
#include "platform/kernel/kernel.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace netsrc::test {

class StreamingTape {
public:
  StreamingTape(netline::test::ScriptedServer &S, std::vector<uint8_t> Bytes) : Server(S), Content(std::move(Bytes)) {
    Server.on("ReadOpenTape", [this](netline::test::ScriptedPeer &P, const std::string &) { open(P); });
    Server.on("GetMovieSize", [this](netline::test::ScriptedPeer &P, const std::string &) {
      if (!Silent)
        P.reply({"MovieSize:" + (StatedSize.empty() ? std::to_string(Content.size()) : StatedSize)});
    });
    Server.on("ReadSSG", [this](netline::test::ScriptedPeer &P, const std::string &) {
      Streaming = true;
      P.reply({});
    });
    Server.on("PauseSSG", [this](netline::test::ScriptedPeer &P, const std::string &) {
      if (Silent)
        return;
      Paused = true;
      P.reply({"Pause:7"});
    });
    Server.on("ResumeSSG", [this](netline::test::ScriptedPeer &P, const std::string &) {
      if (Silent)
        return;
      Paused = false;
      P.reply({"Resume:7"});
    });
    Server.on("SeekSSG", [this](netline::test::ScriptedPeer &P, const std::string &L) {
      if (Silent)
        return;
      long long Offset = 0;
      int Handle = 0, Origin = 0;
      std::sscanf(L.c_str(), "SeekSSG %d %d %lld", &Handle, &Origin, &Offset);
      Position = uint64_t(Offset);
      EndSent = false;
      P.reply({"SeekEnd:7"});
    });
    Server.on("CloseTape", [this](netline::test::ScriptedPeer &P, const std::string &) {
      Closed = true;
      P.reply({"Tape closed"});
    });
    Server.Poll = [this] { poll(); };
  }
  ~StreamingTape() {
    Server.stop();
    for (SOCKET S : {Listen, Data})
      if (S != INVALID_SOCKET)
        closesocket(S);
  }

  netline::test::ScriptedServer &Server;
  std::vector<uint8_t> Content;
  std::atomic<bool> Streaming{false}, Paused{false}, Closed{false};
  std::atomic<uint64_t> Sent{0}; // bytes sent on the data connection in all
  uint64_t Position = 0;
  bool EndSent = false;
  // Bytes per turn of the server's loop.
  size_t Step = 65536;
  // Misbehaviour, set before the client talks: the length GetMovieSize
  // states (empty: the content's); a stream that goes on after a pause and
  // starts over at its end; after this many bytes sent in all, the server
  // dies (both connections close) or falls silent (no byte, no reply).
  std::string StatedSize;
  bool IgnorePause = false;
  bool Endless = false;
  uint64_t DieAfter = UINT64_MAX;
  uint64_t SilentAfter = UINT64_MAX;
  std::atomic<bool> Silent{false};

private:
  void open(netline::test::ScriptedPeer &P) {
    Listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(Listen, reinterpret_cast<sockaddr *>(&A), sizeof(A));
    listen(Listen, 1);
    int Length = sizeof(A);
    getsockname(Listen, reinterpret_cast<sockaddr *>(&A), &Length);
    u_long On = 1;
    ioctlsocket(Listen, FIONBIO, &On);
    Command = &P;
    P.reply({"ReadOpen:7 " + std::to_string(ntohs(A.sin_port)) + " 0"});
  }
  void poll() {
    if (Data == INVALID_SOCKET && Listen != INVALID_SOCKET) {
      Data = ::accept(Listen, nullptr, nullptr);
      if (Data != INVALID_SOCKET) {
        u_long On = 1;
        ioctlsocket(Data, FIONBIO, &On);
      }
    }
    if (Data == INVALID_SOCKET || !Streaming || (Paused && !IgnorePause) || Silent)
      return;
    if (Sent >= DieAfter) {
      closesocket(Data);
      Data = INVALID_SOCKET;
      if (Command)
        Command->close();
      Command = nullptr;
      return;
    }
    if (Sent >= SilentAfter) {
      Silent = true;
      return;
    }
    if (Endless && Position >= Content.size())
      Position = 0;
    if (Position < Content.size()) {
      const uint64_t Limit = std::min(DieAfter, SilentAfter) - Sent;
      const size_t Count = std::min<uint64_t>({Step, Content.size() - Position, Limit});
      const int N = ::send(Data, reinterpret_cast<const char *>(Content.data() + Position), int(Count), 0);
      if (N > 0) {
        Position += uint64_t(N);
        Sent += uint64_t(N);
      }
    } else if (!EndSent && Command) {
      EndSent = true;
      Command->line("NoMoreData:");
      Command->line(".");
    }
  }
  SOCKET Listen = INVALID_SOCKET;
  SOCKET Data = INVALID_SOCKET;
  netline::test::ScriptedPeer *Command = nullptr;
};

} // namespace netsrc::test
