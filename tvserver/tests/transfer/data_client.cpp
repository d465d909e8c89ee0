/*
 * Produces test data with predictable bytes, moves it through a blocking socket, and records tapes
 * from a second database client. Movie bytes depend only on their offset, so what a client
 * receives can be compared with a freshly computed pattern. The socket functions wait by means of
 * receive time-outs, and a failed connection leaves an invalid socket for connected() to report. A
 * recorder has tried to open its tape by the time its constructor returns, and then writes in
 * parallel with the test.
 */
#include "data_client.h"

#include "platform/kernel/kernel.h"
#include "tvserver/transfer/capsule_index.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>

namespace tvserver::transfertest {

// From continues an earlier piece: pattern(10, 0) followed by pattern(10, 10) equals pattern(20).
std::vector<uint8_t> pattern(size_t Count, uint64_t From) {
  std::vector<uint8_t> Bytes(Count);
  for (size_t I = 0; I < Count; ++I)
    Bytes[I] = patternByte(From + I);
  return Bytes;
}

// Stores the low byte first: 0x01020304 becomes 04 03 02 01.
static void putU32(uint8_t *P, uint32_t V) {
  for (int I = 0; I < 4; ++I)
    P[I] = uint8_t(V >> (8 * I));
}

std::vector<uint8_t> indexData(const std::vector<uint64_t> &Positions, uint8_t Fill) {
  using namespace capsule;
  std::vector<uint8_t> Data(HeaderSize + Positions.size() * RecordSize, 0);
  std::memcpy(Data.data(), "SSix", 4);
  putU32(Data.data() + HeaderCountOffset, uint32_t(Positions.size()));
  for (size_t N = 0; N < Positions.size(); ++N) {
    uint8_t *Record = Data.data() + HeaderSize + N * RecordSize;
    putU32(Record, uint32_t(N + 1));
    // The 64-bit position is written as two halves, low half first: 0x100000000 gives 0 and then
    // 1.
    putU32(Record + PositionOffset, uint32_t(Positions[N]));
    putU32(Record + PositionOffset + 4, uint32_t(Positions[N] >> 32));
    std::memset(Record + ThumbnailOffset, Fill, ThumbnailSize);
  }
  return Data;
}

DataClient::DataClient(unsigned Port, const char *Source) {
  Socket = socket(AF_INET, SOCK_STREAM, 0);
  if (Socket == INVALID_SOCKET)
    return;
  if (Source) {
    // The port stays 0, so the system picks a free one and only the source address is fixed.
    sockaddr_in From{};
    From.sin_family = AF_INET;
    From.sin_addr.s_addr = inet_addr(Source);
    if (bind(Socket, reinterpret_cast<const sockaddr *>(&From), sizeof From) == SOCKET_ERROR) {
      close();
      return;
    }
  }
  sockaddr_in To{};
  To.sin_family = AF_INET;
  To.sin_port = htons(uint16_t(Port));
  To.sin_addr.s_addr = inet_addr("127.0.0.1");
  if (connect(Socket, reinterpret_cast<const sockaddr *>(&To), sizeof To) == SOCKET_ERROR)
    close();
}

DataClient::~DataClient() { close(); }

// Waits in slices of 200 ms so that the deadline is checked even when nothing arrives. An error
// other than a time-out, such as a reset, counts as closed; received data means the connection was
// served and ends the wait with false.
bool DataClient::closedWithin(unsigned TimeoutMs) {
  DWORD Timeout = 200;
  setsockopt(Socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&Timeout), sizeof Timeout);
  ULONGLONG Start = GetTickCount64();
  char Byte;
  while (GetTickCount64() - Start <= TimeoutMs) {
    int Got = recv(Socket, &Byte, 1, 0);
    if (Got == 0)
      return true;
    if (Got == SOCKET_ERROR && WSAGetLastError() != WSAETIMEDOUT && WSAGetLastError() != WSAEWOULDBLOCK)
      return true;
    if (Got > 0)
      return false; // it was sent data
  }
  return false;
}

// Marking the socket invalid lets the destructor follow an explicit close without closing it
// twice.
void DataClient::close() {
  if (Socket != INVALID_SOCKET)
    closesocket(Socket);
  Socket = INVALID_SOCKET;
}

bool DataClient::read(size_t Count, std::vector<uint8_t> &Out, unsigned TimeoutMs) {
  DWORD Timeout = 200;
  setsockopt(Socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&Timeout), sizeof Timeout);
  ULONGLONG Start = GetTickCount64();
  // Counts from what Out already holds. Each receive asks for no more than is still missing, so
  // later bytes stay in the socket for the next read; on failure Out keeps the part that arrived.
  size_t Want = Out.size() + Count;
  std::vector<char> Buffer(65536);
  while (Out.size() < Want) {
    if (GetTickCount64() - Start > TimeoutMs)
      return false;
    int Got = recv(Socket, Buffer.data(), int(std::min(Buffer.size(), Want - Out.size())), 0);
    if (Got == 0)
      return false;
    if (Got == SOCKET_ERROR) {
      if (WSAGetLastError() == WSAETIMEDOUT || WSAGetLastError() == WSAEWOULDBLOCK)
        continue;
      return false;
    }
    Out.insert(Out.end(), Buffer.data(), Buffer.data() + Got);
  }
  return true;
}

// The quiet time starts again after each received piece, so a steady stream has no overall limit.
// A time-out, the end of the connection and an error all end the read alike.
std::vector<uint8_t> DataClient::readUntilQuiet(unsigned QuietMs) {
  DWORD Timeout = QuietMs;
  setsockopt(Socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&Timeout), sizeof Timeout);
  std::vector<uint8_t> Out;
  std::vector<char> Buffer(65536);
  for (;;) {
    int Got = recv(Socket, Buffer.data(), int(Buffer.size()), 0);
    if (Got <= 0)
      return Out;
    Out.insert(Out.end(), Buffer.data(), Buffer.data() + Got);
  }
}

bool DataClient::send(const std::vector<uint8_t> &Bytes) {
  size_t Sent = 0;
  while (Sent < Bytes.size()) {
    // send may accept only part of the data, so the loop goes on from the first unsent byte.
    int R = ::send(Socket, reinterpret_cast<const char *>(Bytes.data() + Sent), int(Bytes.size() - Sent), 0);
    if (R <= 0)
      return false;
    Sent += size_t(R);
  }
  return true;
}

// Waits until the open was tried, so OpenResult can be read right after construction. Work is
// copied into the thread because it runs on after the constructor has returned.
Recorder::Recorder(unsigned TapeID, Body Work) {
  std::promise<void> Opened;
  std::future<void> OpenedNow = Opened.get_future();
  Thread = std::thread([this, TapeID, Work, &Opened] {
    WNDCLASS Class{};
    Class.lpfnWndProc = DefWindowProc;
    Class.lpszClassName = "TransferTestRecorder";
    RegisterClass(&Class);
    HWND Window = CreateWindowEx(0, "TransferTestRecorder", "recorder", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 nullptr, nullptr);
    SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
    TapeInfo *Tape = nullptr;
    DWORD Result = KavoDBInitialize(Window, 4);
    if (Result == 0)
      Result = KavoOpenTapeWithNotice(Window, &Tape, TapeID, 1);
    OpenResult = Result;
    Opened.set_value();
    // When the open failed the body is skipped: ClosingAt stays 0, while ClosedAt is still set.
    if (Result == 0) {
      Work(Window, Tape);
      ClosingAt = GetTickCount64();
      KavoCloseTapeWithNotice(Window, Tape);
    }
    ClosedAt = GetTickCount64();
    KavoDBClose(Window);
    DestroyWindow(Window);
  });
  OpenedNow.wait();
}

void Recorder::join() {
  if (Thread.joinable())
    Thread.join();
}

void writeMovie(HWND Window, TapeInfo *Tape, const std::vector<uint8_t> &Bytes) {
  ULONGLONG Written = 0;
  EXPECT_EQ(KavoWriteMovieData(Window, Bytes.data(), DWORD(Bytes.size()), 0, &Written, Tape), 0u);
}

void writeIndex(HWND Window, TapeInfo *Tape, const uint8_t *Bytes, size_t Count) {
  ULONGLONG Written = 0;
  EXPECT_EQ(KavoWriteIndexInfoData(Window, Bytes, DWORD(Count), 0, &Written, Tape), 0u);
}

// Each number brings its own leading space, so the text can be appended to a verb: args({3, 0}) is
// " 3 0".
std::string args(std::initializer_list<long long> Numbers) {
  std::string Text;
  for (long long N : Numbers)
    Text += " " + std::to_string(N);
  return Text;
}

} // namespace tvserver::transfertest
