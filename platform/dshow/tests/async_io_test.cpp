// The asynchronous reader's request queue on its own: which thread reads,
// the order results come back in, and a flush that begins while the waiting
// caller itself is reading.
#include "platform/dshow/base/async_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace tavisk::dshow::test {
namespace {

// Bytes in memory that may say their reads never wait; it notes the thread
// of every read, and OnRead runs inside each read.
class MemoryStream final : public CAsyncStream {
public:
  explicit MemoryStream(int Size) : Bytes(size_t(Size)) {
    for (size_t I = 0; I < Bytes.size(); ++I)
      Bytes[I] = BYTE(I * 13 + 5);
  }
  HRESULT SetPointer(LONGLONG Position) override {
    At = Position;
    return S_OK;
  }
  HRESULT Read(BYTE *Buffer, DWORD Length, BOOL, LPDWORD Read) override {
    Readers.push_back(std::this_thread::get_id());
    if (OnRead)
      OnRead();
    const LONGLONG Have = std::max<LONGLONG>(0, std::min<LONGLONG>(Length, LONGLONG(Bytes.size()) - At));
    std::memcpy(Buffer, Bytes.data() + At, size_t(Have));
    *Read = DWORD(Have);
    return Have == LONGLONG(Length) ? S_OK : S_FALSE;
  }
  LONGLONG Size(LONGLONG *Available) override {
    if (Available)
      *Available = LONGLONG(Bytes.size());
    return LONGLONG(Bytes.size());
  }
  DWORD Alignment() override { return 1; }
  void Lock() override {}
  void Unlock() override {}
  bool ReadsNeverWait() override { return NeverWait; }

  std::vector<BYTE> Bytes;
  LONGLONG At = 0;
  std::atomic<bool> NeverWait{false};
  std::function<void()> OnRead;
  std::vector<std::thread::id> Readers; // one read at a time: the queue asks in order
};

struct Result {
  HRESULT Code;
  LPVOID Context;
  DWORD_PTR User;
  LONG Actual;
};

Result waitForNext(CAsyncIo &Io, DWORD Timeout = 10000) {
  Result R{};
  R.Code = Io.WaitForNext(Timeout, &R.Context, &R.User, &R.Actual);
  return R;
}

constexpr int kStreamBytes = 200;
constexpr LONG kChunk = 64;

TEST(AsyncIoTest, RequestsComeBackInOrderOnEitherThread) {
  struct Case {
    bool NeverWait;
    bool ReadHere; // on the thread that waits
  } Cases[] = {{true, true}, {false, false}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.NeverWait ? "reads never wait" : "reads may wait");
    MemoryStream Stream(kStreamBytes);
    Stream.NeverWait = C.NeverWait;
    CAsyncIo Io(&Stream);
    BYTE Buffers[4][kChunk] = {};
    for (int I = 0; I < 4; ++I)
      ASSERT_EQ(Io.Request(I * kChunk, kChunk, FALSE, Buffers[I], Buffers[I], DWORD_PTR(100 + I)), S_OK);
    for (int I = 0; I < 4; ++I) {
      const Result R = waitForNext(Io);
      const LONG Expected = std::min<LONG>(kChunk, kStreamBytes - I * kChunk);
      EXPECT_EQ(R.Code, Expected == kChunk ? S_OK : S_FALSE) << I;
      EXPECT_EQ(R.User, DWORD_PTR(100 + I));
      EXPECT_EQ(R.Context, Buffers[I]);
      ASSERT_EQ(R.Actual, Expected);
      EXPECT_EQ(std::memcmp(Buffers[I], Stream.Bytes.data() + I * kChunk, size_t(Expected)), 0) << I;
    }
    EXPECT_EQ(waitForNext(Io, 0).Code, VFW_E_TIMEOUT);
    ASSERT_EQ(Stream.Readers.size(), 4u);
    for (std::thread::id Reader : Stream.Readers)
      EXPECT_EQ(Reader == std::this_thread::get_id(), C.ReadHere);
  }
}

// Requests made while the stream's reads never waited are still served when
// its reads may wait by the time the caller asks for them, by the queue's
// thread, so a timed wait stays timed.
TEST(AsyncIoTest, StreamThatStartsWaitingHandsQueuedRequestsToTheThread) {
  MemoryStream Stream(kStreamBytes);
  Stream.NeverWait = true;
  CAsyncIo Io(&Stream);
  BYTE Buffers[2][kChunk] = {};
  for (int I = 0; I < 2; ++I)
    ASSERT_EQ(Io.Request(I * kChunk, kChunk, FALSE, Buffers[I], nullptr, DWORD_PTR(I)), S_OK);
  Stream.NeverWait = false;
  for (int I = 0; I < 2; ++I) {
    const Result R = waitForNext(Io);
    EXPECT_EQ(R.Code, S_OK);
    EXPECT_EQ(R.User, DWORD_PTR(I));
  }
  ASSERT_EQ(Stream.Readers.size(), 2u);
  for (std::thread::id Reader : Stream.Readers)
    EXPECT_NE(Reader, std::this_thread::get_id());
}

// A flush that begins while the waiting caller reads: that read comes back
// failed, the request behind it comes back unread, new requests are refused
// until the flush ends.
TEST(AsyncIoTest, FlushDuringAReadOnTheWaitingThread) {
  MemoryStream Stream(kStreamBytes);
  Stream.NeverWait = true;
  CAsyncIo Io(&Stream);
  bool Flushed = false;
  Stream.OnRead = [&] {
    if (!Flushed)
      Io.BeginFlush();
    Flushed = true;
  };
  BYTE Buffers[3][kChunk] = {};
  ASSERT_EQ(Io.Request(0, kChunk, FALSE, Buffers[0], nullptr, 0), S_OK);
  ASSERT_EQ(Io.Request(kChunk, kChunk, FALSE, Buffers[1], nullptr, 1), S_OK);
  const Result Read = waitForNext(Io, INFINITE);
  EXPECT_EQ(Read.Code, VFW_E_WRONG_STATE);
  EXPECT_EQ(Read.User, 0u);
  const Result Unread = waitForNext(Io, INFINITE);
  EXPECT_EQ(Unread.Code, VFW_E_WRONG_STATE);
  EXPECT_EQ(Unread.User, 1u);
  EXPECT_EQ(Unread.Actual, 0);
  EXPECT_EQ(Stream.Readers.size(), 1u);
  const Result None = waitForNext(Io, INFINITE);
  EXPECT_EQ(None.Code, VFW_E_WRONG_STATE);
  EXPECT_EQ(None.Context, nullptr);
  EXPECT_EQ(Io.Request(0, kChunk, FALSE, Buffers[2], nullptr, 2), VFW_E_WRONG_STATE);

  ASSERT_EQ(Io.EndFlush(), S_OK);
  ASSERT_EQ(Io.Request(0, kChunk, FALSE, Buffers[2], nullptr, 2), S_OK);
  const Result After = waitForNext(Io);
  EXPECT_EQ(After.Code, S_OK);
  EXPECT_EQ(After.User, 2u);
  EXPECT_EQ(std::memcmp(Buffers[2], Stream.Bytes.data(), kChunk), 0);
}

} // namespace
} // namespace tavisk::dshow::test
