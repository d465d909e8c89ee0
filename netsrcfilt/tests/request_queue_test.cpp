// The request queue over a stream in memory: results of cut, short and
// refused reads, time-outs, alignment, flushes with requests queued and one
// being read, and which thread reads a request when the stream can say it
// answers at once.
#include "netsrcfilt/request_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Bytes in memory; positions past RefuseFrom are refused, and reads stop
// short at ShortAt, failing with Error when it is one. A read can be held
// until the test lets it go.
class MemoryStream : public CAsyncStream {
public:
  explicit MemoryStream(size_t Size) : Bytes(Size) {
    for (size_t I = 0; I < Size; ++I)
      Bytes[I] = uint8_t(I * 13 + 1);
  }
  HRESULT SetPointer(LONGLONG P) override {
    if (P < 0 || P > RefuseFrom)
      return S_FALSE;
    Position = P;
    return S_OK;
  }
  HRESULT Read(BYTE *Buffer, DWORD Length, BOOL, LPDWORD Read) override {
    if (Hold) {
      Entered.Set();
      Release.Wait();
    }
    const LONGLONG End = std::min<LONGLONG>({Position + Length, LONGLONG(Bytes.size()), ShortAt});
    *Read = DWORD(std::max<LONGLONG>(0, End - Position));
    std::copy_n(Bytes.begin() + Position, *Read, Buffer);
    ReadBy.push_back(std::this_thread::get_id());
    ++Reads;
    return *Read == Length ? S_OK : Error;
  }
  LONGLONG Size(LONGLONG *Available) override {
    if (Available)
      *Available = LONGLONG(Bytes.size());
    return LONGLONG(Bytes.size());
  }
  DWORD Alignment() override { return 1; }
  void Lock() override { Mutex.Lock(); }
  void Unlock() override { Mutex.Unlock(); }

  std::vector<uint8_t> Bytes;
  LONGLONG Position = 0;
  LONGLONG RefuseFrom = 1 << 30;
  LONGLONG ShortAt = 1 << 30;
  HRESULT Error = S_FALSE;
  std::atomic<bool> Hold{false};
  CAMEvent Entered{FALSE};
  CAMEvent Release{TRUE};
  std::atomic<int> Reads{0};
  std::vector<std::thread::id> ReadBy; // under Mutex
  CCritSec Mutex;
};

struct Finished {
  HRESULT Result;
  LPVOID Context;
  DWORD_PTR User;
  LONG Actual;
};

Finished next(CAsyncRequestQueue &Queue, DWORD Timeout = INFINITE) {
  Finished F{};
  F.Result = Queue.WaitForNext(Timeout, &F.Context, &F.User, &F.Actual);
  return F;
}

TEST(RequestQueue, ResultsOfReads) {
  struct Case {
    const char *What;
    LONGLONG Position;
    LONG Length;
    LONGLONG RefuseFrom;
    LONGLONG ShortAt;
    HRESULT Result;
    LONG Actual;
    HRESULT Error = S_FALSE; // the stream's, for a read it cuts short
  } Cases[] = {
      {"whole read", 100, 400, 1 << 30, 1 << 30, S_OK, 400},
      {"short read ending at the stream's end", 9000, 1000, 1 << 30, 1 << 30, S_OK, 808},
      {"short read mid-stream", 0, 1000, 1 << 30, 600, E_FAIL, 600},
      {"refused position", 5000, 100, 4000, 1 << 30, E_FAIL, 0},
      {"zero bytes at the end", 9808, 0, 1 << 30, 1 << 30, S_OK, 0},
      // A source whose server went away: its error, not the short read's.
      {"the stream's own error", 0, 1000, 1 << 30, 600, E_ABORT, 600, E_ABORT},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    MemoryStream Stream(9808);
    Stream.RefuseFrom = C.RefuseFrom;
    Stream.ShortAt = C.ShortAt;
    Stream.Error = C.Error;
    CAsyncRequestQueue Queue(&Stream);
    std::vector<uint8_t> Buffer(std::max<LONG>(C.Length, 1), 0xEE);
    int Context = 0;
    ASSERT_EQ(Queue.Request(C.Position, C.Length, TRUE, Buffer.data(), &Context, 77), S_OK);
    const Finished F = next(Queue);
    EXPECT_EQ(F.Result, C.Result);
    EXPECT_EQ(F.Actual, C.Actual);
    EXPECT_EQ(F.Context, &Context);
    EXPECT_EQ(F.User, 77u);
    for (LONG I = 0; I < F.Actual; ++I)
      ASSERT_EQ(Buffer[I], Stream.Bytes[C.Position + I]) << I;
  }
}

TEST(RequestQueue, SynchronousReadsKeepTheStreamResult) {
  MemoryStream Stream(1000);
  CAsyncRequestQueue Queue(&Stream);
  std::vector<uint8_t> Buffer(600);
  LONG Actual = 0;
  EXPECT_EQ(Queue.SyncReadAligned(0, 600, Buffer.data(), &Actual), S_OK);
  EXPECT_EQ(Actual, 600);
  EXPECT_EQ(Queue.SyncReadAligned(800, 600, Buffer.data(), &Actual), S_FALSE);
  EXPECT_EQ(Actual, 200);
  EXPECT_EQ(Buffer[0], Stream.Bytes[800]);
  EXPECT_EQ(Queue.SyncRead(10, 5, Buffer.data() + 1), S_OK);
  EXPECT_EQ(Buffer[1], Stream.Bytes[10]);
  EXPECT_EQ(Queue.SyncRead(-1, 5, Buffer.data()), E_INVALIDARG);
  EXPECT_EQ(Queue.Request(0, -5, FALSE, Buffer.data(), nullptr, 0), E_INVALIDARG);
}

TEST(RequestQueue, EmptyQueueTimesOutAtOnce) {
  MemoryStream Stream(10);
  CAsyncRequestQueue Queue(&Stream);
  const Finished F = next(Queue, 0);
  EXPECT_EQ(F.Result, VFW_E_TIMEOUT);
  EXPECT_EQ(F.Context, nullptr);
}

// With requests queued behind one being read, a flush returns only once
// that read has finished, and every request comes back: the one read with
// its result, the others unread with VFW_E_TIMEOUT.
TEST(RequestQueue, FlushWaitsForTheReadInProgressAndReturnsEverySample) {
  MemoryStream Stream(1 << 16);
  Stream.Hold = true;
  CAsyncRequestQueue Queue(&Stream);
  std::vector<uint8_t> Buffer(4 * 1024);
  int Contexts[4];
  for (int I = 0; I < 4; ++I)
    ASSERT_EQ(Queue.Request(I * 1024, 1024, TRUE, Buffer.data() + I * 1024, &Contexts[I], I), S_OK);
  ASSERT_TRUE(Stream.Entered.Wait());

  std::atomic<bool> Flushed{false};
  std::thread Flusher([&] {
    Queue.BeginFlush();
    Flushed = true;
  });
  // The flusher cannot finish while the read is held; requests made now are
  // refused once the flush has begun.
  int Extra = 0; // requests that came before the flush began: flushed too
  while (Queue.Request(0, 16, TRUE, Buffer.data(), nullptr, 100) == S_OK) {
    ++Extra;
    std::this_thread::yield();
  }
  EXPECT_FALSE(Flushed);
  Stream.Release.Set();
  Flusher.join();
  EXPECT_EQ(Stream.Reads, 1) << "queued requests are not read";

  std::vector<Finished> Back;
  for (;;) {
    Finished F = next(Queue, 0);
    if (F.Result == VFW_E_WRONG_STATE)
      break;
    Back.push_back(F);
  }
  ASSERT_EQ(Back.size(), size_t(4 + Extra));
  std::vector<bool> Seen(4);
  for (const Finished &F : Back) {
    const int I = int(F.User);
    if (I == 100) {
      EXPECT_EQ(F.Result, VFW_E_TIMEOUT);
      continue;
    }
    Seen[I] = true;
    EXPECT_EQ(F.Context, &Contexts[I]);
    EXPECT_EQ(F.Result, I == 0 ? S_OK : VFW_E_TIMEOUT) << I;
  }
  EXPECT_EQ(Seen, std::vector<bool>(4, true));
  EXPECT_EQ(Queue.Request(0, 16, TRUE, Buffer.data(), nullptr, 0), VFW_E_WRONG_STATE);

  // After the flush the queue works again.
  Stream.Hold = false;
  Queue.EndFlush();
  EXPECT_EQ(next(Queue, 0).Result, VFW_E_TIMEOUT);
  ASSERT_EQ(Queue.Request(0, 16, TRUE, Buffer.data(), nullptr, 9), S_OK);
  EXPECT_EQ(next(Queue).Result, S_OK);
}

TEST(RequestQueue, AlignedRequestsMustBeAligned) {
  // A stream with an alignment of 512, as some pullers agree.
  class Aligned512 : public MemoryStream {
  public:
    Aligned512() : MemoryStream(1 << 14) {}
    DWORD Alignment() override { return 512; }
  } Stream;
  CAsyncRequestQueue Queue(&Stream);
  alignas(512) static uint8_t Buffer[2048];
  struct Case {
    LONGLONG Position;
    LONG Length;
    size_t BufferOffset;
    BOOL Aligned;
    HRESULT Result;
  } Cases[] = {
      {512, 1024, 0, TRUE, S_OK},
      {100, 512, 0, TRUE, VFW_E_BADALIGN},
      {512, 100, 0, TRUE, VFW_E_BADALIGN},
      {512, 512, 1, TRUE, VFW_E_BADALIGN},
      {100, 100, 1, FALSE, S_OK},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Position + C.Length + C.BufferOffset);
    EXPECT_EQ(Queue.Request(C.Position, C.Length, C.Aligned, Buffer + C.BufferOffset, nullptr, 0), C.Result);
    if (C.Result == S_OK) {
      EXPECT_EQ(next(Queue).Result, S_OK);
    }
  }
  LONG Actual = 0;
  EXPECT_EQ(Queue.SyncReadAligned(100, 512, Buffer, &Actual), VFW_E_BADALIGN);
  // An unaligned plain read is served at once anyway.
  EXPECT_EQ(Queue.SyncRead(100, 7, Buffer + 3), S_OK);
}

// With the at-once check, the requests the stream answers at once are read
// by the thread that waits for them, the others by the worker, and all of
// them in the order they were made.
TEST(RequestQueue, RequestsAnsweredAtOnceAreReadByTheWaitingThreadInOrder) {
  MemoryStream Stream(1 << 16);
  CAsyncRequestQueue Queue(&Stream);
  int Checked = 0;
  // Every other request "may wait".
  Queue.SetAtOnceCheck([&](LONGLONG Position, LONG) {
    ++Checked;
    return Position % 2048 == 0;
  });
  constexpr int Count = 6;
  std::vector<uint8_t> Buffer(Count * 1024);
  int Contexts[Count];
  for (int I = 0; I < Count; ++I)
    ASSERT_EQ(Queue.Request(I * 1024, 1024, TRUE, Buffer.data() + I * 1024, &Contexts[I], I), S_OK);
  for (int I = 0; I < Count; ++I) {
    const Finished F = next(Queue);
    ASSERT_EQ(F.Result, S_OK);
    EXPECT_EQ(F.User, DWORD_PTR(I));
    EXPECT_EQ(F.Context, &Contexts[I]);
  }
  EXPECT_TRUE(std::equal(Buffer.begin(), Buffer.end(), Stream.Bytes.begin()));
  ASSERT_EQ(Stream.Reads, Count) << "each request is read once";
  EXPECT_GE(Checked, Count);
  for (int I = 0; I < Count; ++I)
    EXPECT_EQ(Stream.ReadBy[I] == std::this_thread::get_id(), I % 2 == 0) << I;
}

// A request that may wait goes to the worker only once a caller waits for
// it, and a timed wait for it ends on time; the read finishes for a later
// wait.
TEST(RequestQueue, ATimedWaitForARequestThatMayWaitStaysTimed) {
  MemoryStream Stream(1 << 12);
  Stream.Hold = true;
  CAsyncRequestQueue Queue(&Stream);
  Queue.SetAtOnceCheck([](LONGLONG, LONG) { return false; });
  std::vector<uint8_t> Buffer(512);
  ASSERT_EQ(Queue.Request(100, 512, TRUE, Buffer.data(), nullptr, 5), S_OK);
  EXPECT_EQ(Stream.Reads, 0);
  EXPECT_EQ(next(Queue, 0).Result, VFW_E_TIMEOUT);
  ASSERT_TRUE(Stream.Entered.Wait());
  Stream.Release.Set();
  const Finished F = next(Queue);
  EXPECT_EQ(F.Result, S_OK);
  EXPECT_EQ(F.User, 5u);
  EXPECT_EQ(Buffer[0], Stream.Bytes[100]);
  EXPECT_NE(Stream.ReadBy.at(0), std::this_thread::get_id());
}


// While the stream is held (a paused stream whose transfer is held) a
// request waits, unread, instead of being refused; it is read once the hold
// ends, and a flush ends the wait at once.
TEST(RequestQueue, AHeldStreamsRequestsWaitUntilTheHoldEnds) {
  MemoryStream Stream(100000);
  CAsyncRequestQueue Queue(&Stream);
  std::atomic<bool> Held{true};
  std::atomic<int> Asked{0};
  Queue.SetHeldCheck([&] {
    ++Asked;
    return Held.load();
  });
  std::vector<uint8_t> Buffer(1000);
  ASSERT_EQ(Queue.Request(5000, 1000, FALSE, Buffer.data(), nullptr, 1), S_OK);
  // The worker looks again and again, and reads nothing meanwhile.
  for (int Tries = 0; Asked < 3 && Tries < 5000; ++Tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(Asked.load(), 3);
  EXPECT_EQ(next(Queue, 0).Result, VFW_E_TIMEOUT);
  EXPECT_EQ(Stream.Reads, 0);
  Held = false;
  const Finished Read = next(Queue);
  EXPECT_EQ(Read.Result, S_OK);
  EXPECT_EQ(Read.Actual, 1000);
  EXPECT_EQ(Buffer[0], Stream.Bytes[5000]);

  Held = true;
  ASSERT_EQ(Queue.Request(0, 1000, FALSE, Buffer.data(), nullptr, 2), S_OK);
  EXPECT_EQ(Queue.BeginFlush(), S_OK);
  const Finished Flushed = next(Queue);
  EXPECT_EQ(Flushed.User, 2u);
  EXPECT_TRUE(FAILED(Flushed.Result));
  EXPECT_EQ(Queue.EndFlush(), S_OK);
}

} // namespace
