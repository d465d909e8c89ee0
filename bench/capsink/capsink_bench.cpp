// The capsule writer's write thread against plain file writes, in a fresh
// machine root of its own:
//   capsink_bench [FOLDER]
// FOLDER (default: the system's temporary folder) holds the machine root, so
// the drive measured is the drive of FOLDER.
//
// 1 GiB of program stream in 798,000-byte tag-1 samples (the encode
// filter's largest sample at 4 Mbit/s video and 256 kbit/s sound) is queued
// on "Capsule Writer" as the graph's streaming thread queues it, and written
// into a tape by its write thread; the same byte counts go through plain
// WriteFile calls into a file on the same drive. Best of three each; prints
// both rates and their ratio (target: at least 0.8).
#include "bench/vaultdb/bench_database.h"

#include "filters/capsink/capsink_object.h"
#include "filters/common/capsule_format.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t TotalBytes = 1ull << 30;
constexpr uint32_t PayloadBytes = 798000;
constexpr uint64_t Samples = TotalBytes / PayloadBytes + 1;

double secondsSince(Clock::time_point Start) {
  return std::chrono::duration<double>(Clock::now() - Start).count();
}

// A payload of MPEG-2 packs without an end code.
std::vector<BYTE> streamBytes() {
  std::vector<BYTE> Bytes(PayloadBytes);
  for (uint32_t I = 0; I < PayloadBytes; ++I)
    Bytes[I] = BYTE(I * 131 + (I >> 9)) | 0x10;
  for (uint32_t At = 0; At + 5 <= PayloadBytes; At += 2048) {
    const BYTE Head[] = {0, 0, 1, 0xBA, 0x44};
    std::memcpy(Bytes.data() + At, Head, sizeof Head);
  }
  return Bytes;
}

double plainWrite(const std::vector<BYTE> &Payload) {
  const char *Path = "C:\\Bench\\plain.bin";
  Clock::time_point Start = Clock::now();
  HANDLE File = CreateFile(Path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return -1;
  for (uint64_t N = 0; N < Samples; ++N) {
    DWORD Written = 0;
    if (!WriteFile(File, Payload.data(), PayloadBytes, &Written, nullptr) || Written != PayloadBytes) {
      CloseHandle(File);
      return -1;
    }
  }
  CloseHandle(File);
  double Seconds = secondsSince(Start);
  DeleteFile(Path);
  return Seconds;
}

double writerWrite(HWND Window, const std::vector<BYTE> &Payload) {
  DWORD TapeID = 0;
  if (KavoCreateTape(Window, &TapeID, "capsink bench", 1, "capsink_bench", 0, 1) != 0)
    return -1;
  HRESULT Made = S_OK;
  auto *Writer = new capsink::CCapsink(nullptr, &Made);
  Writer->NonDelegatingAddRef();
  IMemAllocator *Allocator = nullptr;
  ALLOCATOR_PROPERTIES Want{50, LONG(PayloadBytes + 4), 1, 0}, Got{};
  double Seconds = -1;
  int Result = -1;
  if (SUCCEEDED(Made) && SUCCEEDED(CreateMemoryAllocator(&Allocator)) &&
      SUCCEEDED(Allocator->SetProperties(&Want, &Got)) && SUCCEEDED(Allocator->Commit()) &&
      SUCCEEDED(Writer->put_TapeID(DWORD(uintptr_t(Window)), TapeID, 0x775)) &&
      SUCCEEDED(Writer->OpenTape(&Result))) {
    std::set<BYTE *> Filled;
    Clock::time_point Start = Clock::now();
    for (uint64_t N = 0; N < Samples; ++N) {
      IMediaSample *Sample = nullptr;
      // Waits while all 50 buffers are queued, as the streaming thread would.
      if (FAILED(Allocator->GetBuffer(&Sample, nullptr, nullptr, 0)))
        break;
      BYTE *Data = nullptr;
      Sample->GetPointer(&Data);
      // The encoder fills its buffers as it multiplexes; here each of the
      // allocator's buffers is filled once, the first time it comes.
      if (Filled.insert(Data).second) {
        const uint16_t Tag[2] = {tavisk::capsule::CAPSINK_TAG_STREAM, 0};
        std::memcpy(Data, Tag, 4);
        std::memcpy(Data + 4, Payload.data(), PayloadBytes);
      }
      Sample->SetActualDataLength(LONG(PayloadBytes + 4));
      Writer->queueSample(Sample); // takes the reference
    }
    DWORD Queued = 1;
    while (Writer->get_QueueCount(&Queued) == S_OK && Queued)
      Sleep(1);
    Seconds = secondsSince(Start);
    DWORD Error = 0;
    Writer->get_LastError(&Error);
    if (Error || Writer->writer().byteCount() != Samples * PayloadBytes)
      Seconds = -1;
    Writer->CloseTape(&Result);
  }
  if (Allocator) {
    Allocator->Decommit();
    Allocator->Release();
  }
  Writer->NonDelegatingRelease();
  KavoDeleteTape(Window, TapeID, 1);
  return Seconds;
}

} // namespace

int main(int argc, char **argv) {
  std::filesystem::path Base = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  vaultdb_bench::BenchDatabase Db = vaultdb_bench::openBenchDatabase(Base, "capsink-bench", "CapsinkBench");
  if (!Db.Window)
    return 1;
  std::vector<BYTE> Payload = streamBytes();
  double Plain = 1e9, Writer = 1e9;
  for (int Run = 0; Run < 3; ++Run) {
    double P = plainWrite(Payload), W = writerWrite(Db.Window, Payload);
    if (P < 0 || W < 0) {
      std::printf("benchmark failed (run %d)\n", Run);
      return 1;
    }
    std::printf("run %d: plain %.3f s, write thread %.3f s\n", Run, P, W);
    Plain = P < Plain ? P : Plain;
    Writer = W < Writer ? W : Writer;
  }
  double MiB = double(Samples * PayloadBytes) / (1024.0 * 1024.0);
  std::printf("1 GiB in 798,000-byte samples, best of 3:\n");
  std::printf("  plain WriteFile          %8.1f MiB/s\n", MiB / Plain);
  std::printf("  capsink write thread     %8.1f MiB/s\n", MiB / Writer);
  std::printf("  ratio (writer / plain)   %.3f  (target >= 0.8)\n", Plain / Writer);
  KavoDBClose(Db.Window);
  DestroyWindow(Db.Window);
  std::error_code Ignored;
  std::filesystem::remove_all(Db.Root, Ignored);
  return 0;
}
