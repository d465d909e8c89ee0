// The client side of the data ports for the transfer tests: test data
// (a movie pattern, index data), a blocking client of one data port, and a
// recording made by another database client on a thread of its own.
#pragma once

#include "platform/net/sockets.h"
#include "platform/user/user.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

struct TapeInfo;

namespace tvserver::transfertest {

// The byte at offset N of the movie test pattern.
inline uint8_t patternByte(uint64_t N) { return uint8_t((N * 131 + (N >> 9)) & 0xFF); }
std::vector<uint8_t> pattern(size_t Count, uint64_t From = 0);

// Index data: the header with its record count, then one record per
// position, each head numbered and each thumbnail filled with Fill.
std::vector<uint8_t> indexData(const std::vector<uint64_t> &Positions, uint8_t Fill = 0xFF);

// A blocking client of one data port.
class DataClient {
public:
  // Connects from Source (a loopback address) when given.
  explicit DataClient(unsigned Port, const char *Source = nullptr);
  ~DataClient();
  DataClient(const DataClient &) = delete;
  DataClient &operator=(const DataClient &) = delete;

  bool connected() const { return Socket != INVALID_SOCKET; }
  // Exactly Count bytes appended to Out; false on a time-out or the end.
  bool read(size_t Count, std::vector<uint8_t> &Out, unsigned TimeoutMs = 20000);
  // Every byte that arrives until nothing came for QuietMs.
  std::vector<uint8_t> readUntilQuiet(unsigned QuietMs);
  bool send(const std::vector<uint8_t> &Bytes);
  // True when the server closes the connection within TimeoutMs.
  bool closedWithin(unsigned TimeoutMs);
  void close();

private:
  SOCKET Socket = INVALID_SOCKET;
};

// A recording made by another database client on a thread of its own: it
// opens the tape for writing, runs Body and closes the tape.
class Recorder {
public:
  using Body = std::function<void(HWND Window, TapeInfo *Tape)>;

  Recorder(unsigned TapeID, Body Work);
  ~Recorder() { join(); }
  Recorder(const Recorder &) = delete;
  Recorder &operator=(const Recorder &) = delete;
  void join();

  unsigned long OpenResult = 0;
  // Tick counts: when the body's last write was done and the close began
  // (a peer may see the tape closed from then on), and when the close returned.
  std::atomic<unsigned long long> ClosingAt{0};
  std::atomic<unsigned long long> ClosedAt{0};

private:
  std::thread Thread;
};

// Writes of a recorder's body; each reports a failure to the test.
void writeMovie(HWND Window, TapeInfo *Tape, const std::vector<uint8_t> &Bytes);
void writeIndex(HWND Window, TapeInfo *Tape, const uint8_t *Bytes, size_t Count);

// " a b c": numbers as verb arguments.
std::string args(std::initializer_list<long long> Numbers);

} // namespace tvserver::transfertest
