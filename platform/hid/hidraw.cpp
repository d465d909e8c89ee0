// hidraw devices. The identity comes from the kernel (HIDIOCGRAWINFO for the
// ids, the report descriptor for usages and report sizes) and from the USB
// parent's bcdDevice for the version. A read waits in poll on the device and
// on an eventfd that cancelRead signals. A udev monitor thread, started by
// the first enumeration, tells top-level windows of hidraw devices coming
// and going.
#include "platform/hid/hidraw.h"

#include "platform/hid/report_descriptor.h"
#include "platform/kernel/errors.h"
#include "platform/shell/system_events.h"
#include "platform/user/user.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace tavisk::hid {
namespace {

// Enumeration lists the device nodes through udev, opens each briefly to identify it and returns
// those that answer; opening identifies the node again and hands the descriptor to a HidrawDevice,
// which closes it. The first enumeration also starts the one Watcher, whose thread turns udev's
// add and remove events into messages to the windows. Both the watcher's thread and a device's
// read sleep in poll on two descriptors, one for the work and one eventfd that another thread
// writes to end the wait.
void tellWindows(WPARAM Event) {
  std::vector<HWND> Windows;
  EnumWindows(
      [](HWND W, LPARAM P) -> BOOL {
        reinterpret_cast<std::vector<HWND> *>(P)->push_back(W);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Windows));
  for (HWND W : Windows)
    PostMessage(W, WM_DEVICECHANGE, Event, 0);
}

// Watches udev for hidraw devices for the rest of the process.
class Watcher {
public:
  // Any step that fails returns early and leaves the thread unstarted: there are then no arrival
  // or removal messages, but enumeration still works. The thread starts last because run uses
  // Monitor and Stop.
  Watcher() {
    Stop = eventfd(0, EFD_CLOEXEC);
    Udev = udev_new();
    if (!Udev || Stop < 0)
      return;
    Monitor = udev_monitor_new_from_netlink(Udev, "udev");
    if (!Monitor)
      return;
    udev_monitor_filter_add_match_subsystem_devtype(Monitor, "hidraw", nullptr);
    if (udev_monitor_enable_receiving(Monitor) < 0)
      return;
    Thread = std::thread([this] { run(); });
  }
  ~Watcher() {
    // The thread has to be woken and joined before the monitor and the eventfd are released, since
    // it polls both. The tests below allow for a constructor that stopped halfway.
    if (Thread.joinable()) {
      const uint64_t One = 1;
      [[maybe_unused]] auto Ignored = ::write(Stop, &One, sizeof One);
      Thread.join();
    }
    if (Monitor)
      udev_monitor_unref(Monitor);
    if (Udev)
      udev_unref(Udev);
    if (Stop >= 0)
      ::close(Stop);
  }

private:
  void run() {
    pollfd Fds[2] = {{udev_monitor_get_fd(Monitor), POLLIN, 0}, {Stop, POLLIN, 0}};
    for (;;) {
      if (::poll(Fds, 2, -1) < 0 && errno != EINTR)
        return;
      // Stop is looked at before the monitor, so shutdown does not wait for queued device events.
      if (Fds[1].revents)
        return;
      if (!(Fds[0].revents & POLLIN))
        continue;
      udev_device *Dev = udev_monitor_receive_device(Monitor);
      if (!Dev)
        continue;
      const char *Action = udev_device_get_action(Dev);
      // Other actions, such as "change", are passed over. Action belongs to Dev, so the device is
      // released only after the comparisons.
      if (Action && std::strcmp(Action, "add") == 0)
        tellWindows(DBT_DEVICEARRIVAL);
      else if (Action && std::strcmp(Action, "remove") == 0)
        tellWindows(DBT_DEVICEREMOVECOMPLETE);
      udev_device_unref(Dev);
    }
  }

  udev *Udev = nullptr;
  udev_monitor *Monitor = nullptr;
  int Stop = -1;
  std::thread Thread;
};

void watchOnce() {
  // A static local is constructed on the first call, once even when threads race for it, and
  // destroyed at process exit, which ends the thread.
  static Watcher TheWatcher;
}

uint16_t usbVersion(udev_device *Dev) {
  // The parent belongs to Dev and is not released here. A device that does not hang off USB has no
  // such parent and gets version 0.
  udev_device *Usb = udev_device_get_parent_with_subsystem_devtype(Dev, "usb", "usb_device");
  if (!Usb)
    return 0;
  const char *Bcd = udev_device_get_sysattr_value(Usb, "bcdDevice");
  // The attribute is hex text without a prefix: "0111" becomes 0x0111.
  return Bcd ? static_cast<uint16_t>(std::strtoul(Bcd, nullptr, 16)) : 0;
}

// Reads the identity of an open hidraw descriptor; false when the kernel
// refuses any part of it.
bool identify(int Fd, DeviceInfo &Info) {
  hidraw_devinfo Raw = {};
  if (::ioctl(Fd, HIDIOCGRAWINFO, &Raw) < 0)
    return false;
  // The kernel's struct holds the ids as signed 16-bit values; the cast brings an id such as
  // 0xC52B back from its negative form.
  Info.VendorId = static_cast<uint16_t>(Raw.vendor);
  Info.ProductId = static_cast<uint16_t>(Raw.product);
  int Size = 0;
  if (::ioctl(Fd, HIDIOCGRDESCSIZE, &Size) < 0)
    return false;
  hidraw_report_descriptor Descriptor = {};
  // HIDIOCGRDESC reads this field to learn how many bytes to copy, so it must be set before the
  // call. The clamp keeps it within the fixed value array.
  Descriptor.size = static_cast<uint32_t>(std::clamp(Size, 0, HID_MAX_DESCRIPTOR_SIZE));
  if (::ioctl(Fd, HIDIOCGRDESC, &Descriptor) < 0)
    return false;
  const DescriptorSummary S = summariseDescriptor(Descriptor.value, Descriptor.size);
  Info.UsagePage = S.UsagePage;
  Info.Usage = S.Usage;
  Info.InputReportLength = S.InputReportLength;
  Info.OutputReportLength = S.OutputReportLength;
  Info.ReportId = S.ReportId;
  return true;
}

uint16_t versionOf(const std::string &Path) {
  udev *Udev = udev_new();
  if (!Udev)
    return 0;
  uint16_t Version = 0;
  // The sysname is the last part of the path: "/dev/hidraw3" gives "hidraw3". Without a slash,
  // rfind returns npos, adding 1 wraps to 0 and the whole string is used.
  const std::string Name = Path.substr(Path.rfind('/') + 1);
  if (udev_device *Dev = udev_device_new_from_subsystem_sysname(Udev, "hidraw", Name.c_str())) {
    Version = usbVersion(Dev);
    udev_device_unref(Dev);
  }
  udev_unref(Udev);
  return Version;
}

// Owns the descriptor it is given and the eventfd behind cancelRead.
class HidrawDevice final : public Device {
public:
  HidrawDevice(int Fd, DeviceInfo Info) : Fd(Fd), Info(std::move(Info)) {
    // Non-blocking, so that resetCancel returns at once when no cancel is pending.
    Cancel = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  ~HidrawDevice() override {
    ::close(Fd);
    if (Cancel >= 0)
      ::close(Cancel);
  }
  const DeviceInfo &info() const override { return Info; }

  long read(uint8_t *Buffer, size_t Length) override {
    uint8_t Report[4096];
    for (;;) {
      pollfd Fds[2] = {{Fd, POLLIN, 0}, {Cancel, POLLIN, 0}};
      if (::poll(Fds, 2, -1) < 0) {
        if (errno == EINTR)
          continue;
        SetLastError(ERROR_GEN_FAILURE);
        return -1;
      }
      // Checked before the device, so a cancel wins over a report that is ready. The eventfd is
      // not drained here, which keeps later reads cancelled until resetCancel.
      if (Fds[1].revents & POLLIN) {
        SetLastError(ERROR_OPERATION_ABORTED);
        return -1;
      }
      if (Fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return -1;
      }
      // Unnumbered reports arrive without an ID byte; callers always see one.
      const size_t Skip = Info.ReportId == 0 ? 1 : 0;
      const ssize_t Got = ::read(Fd, Report + Skip, sizeof Report - Skip);
      if (Got < 0) {
        if (errno == EINTR || errno == EAGAIN)
          continue;
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return -1;
      }
      Report[0] = Skip ? 0 : Report[0];
      const size_t Total = static_cast<size_t>(Got) + Skip;
      // One hidraw read takes one whole report, so whatever exceeds Length is dropped and does not
      // appear in the next read.
      const size_t Copied = std::min(Length, Total);
      std::memcpy(Buffer, Report, Copied);
      return static_cast<long>(Copied);
    }
  }

  // Adds one to the eventfd's counter, which keeps it readable until it is drained; a cancel made
  // while nobody reads is thus not lost.
  void cancelRead() override {
    const uint64_t One = 1;
    [[maybe_unused]] auto Ignored = ::write(Cancel, &One, sizeof One);
  }
  void resetCancel() override {
    uint64_t Count = 0;
    // One read returns the whole count and sets it to zero, so a single reset clears any number of
    // cancels.
    [[maybe_unused]] auto Ignored = ::read(Cancel, &Count, sizeof Count);
  }

  // The bytes go to the kernel unchanged. hidraw takes the first one as the report ID, so callers
  // pass 0 there for a device without numbered reports.
  long write(const uint8_t *Report, size_t Length) override {
    const ssize_t Put = ::write(Fd, Report, Length);
    if (Put < 0) {
      SetLastError(ERROR_GEN_FAILURE);
      return -1;
    }
    return static_cast<long>(Put);
  }

private:
  int Fd;
  int Cancel = -1;
  DeviceInfo Info;
};

} // namespace

std::vector<DeviceInfo> enumerateHidrawDevices() {
  // Started before the scan, so that a device arriving while the list is being built can still be
  // announced.
  watchOnce();
  std::vector<DeviceInfo> Devices;
  udev *Udev = udev_new();
  if (!Udev)
    return Devices;
  udev_enumerate *Walk = udev_enumerate_new(Udev);
  udev_enumerate_add_match_subsystem(Walk, "hidraw");
  udev_enumerate_scan_devices(Walk);
  std::vector<std::string> Paths;
  udev_list_entry *Entry = nullptr;
  udev_list_entry_foreach(Entry, udev_enumerate_get_list_entry(Walk)) {
    udev_device *Dev = udev_device_new_from_syspath(Udev, udev_list_entry_get_name(Entry));
    if (!Dev)
      continue;
    if (const char *Node = udev_device_get_devnode(Dev))
      Paths.push_back(Node);
    udev_device_unref(Dev);
  }
  udev_enumerate_unref(Walk);
  udev_unref(Udev);
  // The order is that of text, stable but not numeric: "/dev/hidraw10" comes before
  // "/dev/hidraw2".
  std::sort(Paths.begin(), Paths.end());
  for (const std::string &Path : Paths) {
    // Opened for reading and writing as openHidrawDevice does, so a node this process may not use
    // that way is left out of the list.
    const int Fd = ::open(Path.c_str(), O_RDWR | O_CLOEXEC);
    if (Fd < 0)
      continue;
    DeviceInfo Info;
    Info.Path = Path;
    const bool Known = identify(Fd, Info);
    ::close(Fd);
    if (!Known)
      continue;
    Info.Version = versionOf(Path);
    Devices.push_back(Info);
  }
  return Devices;
}

std::unique_ptr<Device> openHidrawDevice(const std::string &Path) {
  const int Fd = ::open(Path.c_str(), O_RDWR | O_CLOEXEC);
  if (Fd < 0) {
    // Every failure other than a missing node is reported as access denied.
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  DeviceInfo Info;
  Info.Path = Path;
  if (!identify(Fd, Info)) {
    ::close(Fd);
    SetLastError(ERROR_GEN_FAILURE);
    return nullptr;
  }
  Info.Version = versionOf(Path);
  // From here the device object owns Fd; on the failure path above it has to be closed by hand.
  return std::make_unique<HidrawDevice>(Fd, Info);
}

} // namespace tavisk::hid
