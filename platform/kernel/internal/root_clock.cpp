#include "platform/kernel/internal/root_clock.h"

#include "platform/kernel/internal/clock.h"
#include "platform/kernel/internal/root.h"

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace tavisk::kernel {

namespace {

constexpr uint32_t PageMagic = 0x4B4C4357; // "WCLK"

struct ClockPage {
  std::atomic<uint32_t> Magic;
  std::atomic<uint32_t> Moved; // a test has set the offset at least once
  std::atomic<int64_t> Offset100ns;
};
static_assert(std::atomic<int64_t>::is_always_lock_free, "the page is shared between processes");

constexpr int64_t LookAgainNs = 200'000'000;

std::atomic<ClockPage *> Mapped{nullptr};
std::atomic<int64_t> NextLookNs{0};
std::mutex MapLock;

std::string pagePath() { return machineRunDir() + "/wallclock"; }

// Maps the page; Create makes it when missing. Null when it cannot be had.
ClockPage *mapPage(bool Create) {
  std::lock_guard<std::mutex> Guard(MapLock);
  if (ClockPage *Page = Mapped.load(std::memory_order_acquire))
    return Page;
  int Fd = ::open(pagePath().c_str(), O_RDWR | O_CLOEXEC | (Create ? O_CREAT : 0), 0600);
  if (Fd < 0)
    return nullptr;
  // A new file is sized here; ftruncate of an existing one to its own size
  // changes nothing, so two creators cannot clear each other's offset.
  if (::ftruncate(Fd, sizeof(ClockPage)) != 0) {
    ::close(Fd);
    return nullptr;
  }
  void *Where = ::mmap(nullptr, sizeof(ClockPage), PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
  ::close(Fd);
  if (Where == MAP_FAILED)
    return nullptr;
  auto *Page = static_cast<ClockPage *>(Where);
  uint32_t Expected = 0;
  Page->Magic.compare_exchange_strong(Expected, PageMagic);
  Mapped.store(Page, std::memory_order_release);
  return Page;
}

} // namespace

int64_t rootClockOffset() {
  ClockPage *Page = Mapped.load(std::memory_order_acquire);
  if (!Page) {
    int64_t Now = hostMonotonicNs();
    if (Now < NextLookNs.load(std::memory_order_relaxed))
      return 0;
    NextLookNs.store(Now + LookAgainNs, std::memory_order_relaxed);
    Page = mapPage(false);
    if (!Page)
      return 0;
  }
  return Page->Offset100ns.load(std::memory_order_acquire);
}

void forgetRootClock() {
  std::lock_guard<std::mutex> Guard(MapLock);
  if (ClockPage *Page = Mapped.exchange(nullptr))
    ::munmap(Page, sizeof(ClockPage));
  NextLookNs.store(0, std::memory_order_relaxed);
}

void setRootClockOffset(int64_t Offset100ns) {
  ClockPage *Page = mapPage(true);
  if (!Page)
    return;
  Page->Offset100ns.store(Offset100ns, std::memory_order_release);
  Page->Moved.store(1, std::memory_order_release);
}

void moveRootClockTo(int64_t FileTime) {
  setRootClockOffset(FileTime - hostFileTime());
}

bool rootClockMoved() {
  rootClockOffset(); // maps the page when another process made it
  ClockPage *Page = Mapped.load(std::memory_order_acquire);
  return Page && Page->Moved.load(std::memory_order_acquire) != 0;
}

} // namespace tavisk::kernel
