// The hidraw backend end to end, through a virtual receiver made with the
// kernel's uhid: found with its identity, its input reports read, the output
// reports written reaching it. Skips where /dev/uhid cannot be opened.
#include "platform/hid/hid.h"
#include "platform/kernel/testing/temp_root.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/uhid.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// The test below expects this descriptor to yield usage page 0x00FF, usage 0, an input length of 6
// and report ID 1. Change the two together.
const uint8_t ReceiverDescriptor[] = {
    0x06, 0xFF, 0x00, 0x09, 0x00, 0xA1, 0x01, 0x85, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75,
    0x08, 0x95, 0x05, 0x09, 0x00, 0x81, 0x02, 0x09, 0x00, 0x95, 0x05, 0x91, 0x02, 0xC0};
// The pair by which the test picks its own device out of whatever else the host has plugged in.
constexpr uint16_t VirtualVendor = 0xFFF0, VirtualProduct = 0x0020;

// Owns the uhid descriptor, and with it the virtual device, which lives from the constructor to
// the destructor. An Fd of -1 means there is no device, and the destructor then does nothing.
class VirtualReceiver {
public:
  VirtualReceiver() {
    Fd = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (Fd < 0)
      return;
    uhid_event Ev = {};
    Ev.type = UHID_CREATE2;
    std::strcpy(reinterpret_cast<char *>(Ev.u.create2.name), "tavisk virtual receiver");
    std::memcpy(Ev.u.create2.rd_data, ReceiverDescriptor, sizeof ReceiverDescriptor);
    Ev.u.create2.rd_size = sizeof ReceiverDescriptor;
    Ev.u.create2.bus = BUS_USB;
    Ev.u.create2.vendor = VirtualVendor;
    Ev.u.create2.product = VirtualProduct;
    Ev.u.create2.version = 1;
    // An event is written whole or counts as failed. Setting Fd back to -1 makes usable() false
    // and keeps the destructor from closing the descriptor a second time.
    if (::write(Fd, &Ev, sizeof Ev) != sizeof Ev) {
      ::close(Fd);
      Fd = -1;
    }
  }
  ~VirtualReceiver() {
    if (Fd < 0)
      return;
    uhid_event Ev = {};
    Ev.type = UHID_DESTROY;
    // A destructor has nobody to report a failure to, and the kernel removes the device anyway
    // when the descriptor is closed.
    [[maybe_unused]] auto Ignored = ::write(Fd, &Ev, sizeof Ev);
    ::close(Fd);
  }
  bool usable() const { return Fd >= 0; }
  // Report starts with its report ID byte. A failed ASSERT_EQ leaves only this method; the calling
  // test runs on, marked as failed.
  void press(const std::vector<uint8_t> &Report) {
    uhid_event Ev = {};
    Ev.type = UHID_INPUT2;
    Ev.u.input2.size = static_cast<uint16_t>(Report.size());
    std::memcpy(Ev.u.input2.data, Report.data(), Report.size());
    ASSERT_EQ(::write(Fd, &Ev, sizeof Ev), static_cast<ssize_t>(sizeof Ev));
  }
  // The next output report the host sent, waiting a bounded time for it.
  std::vector<uint8_t> nextOutput() {
    // With nothing arriving, 50 waits of 100 ms give up after about five seconds. An event of
    // another type uses up a try as well.
    for (int Tries = 0; Tries < 50; ++Tries) {
      pollfd P = {Fd, POLLIN, 0};
      if (::poll(&P, 1, 100) <= 0)
        continue;
      uhid_event Ev = {};
      if (::read(Fd, &Ev, sizeof Ev) <= 0)
        break;
      // The kernel also queues events such as the start and the opening of the device. They are
      // read and dropped here to get to the report behind them.
      if (Ev.type == UHID_OUTPUT)
        return std::vector<uint8_t>(Ev.u.output.data, Ev.u.output.data + Ev.u.output.size);
    }
    // Empty stands for both a timeout and a failed read.
    return {};
  }

private:
  int Fd = -1;
};

TEST(HidrawBackend, VirtualReceiverThroughUhid) {
  // A root without fake devices: the host backend answers.
  tavisk::kernel::test::TempRoot Root("hid-uhid");
  VirtualReceiver Receiver;
  if (!Receiver.usable())
    GTEST_SKIP() << "/dev/uhid cannot be opened here: the hidraw backend is not exercised";
  std::optional<tavisk::hid::DeviceInfo> Found;
  // The hidraw node appears some time after the device is created, so the list is asked again for
  // up to about five seconds.
  for (int Tries = 0; Tries < 50 && !Found; ++Tries) {
    for (const auto &Info : tavisk::hid::enumerateDevices())
      if (Info.VendorId == VirtualVendor && Info.ProductId == VirtualProduct)
        Found = Info;
    if (!Found)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(Found) << "the virtual receiver never showed up as a hidraw device";
  EXPECT_EQ(Found->UsagePage, 0x00FF);
  EXPECT_EQ(Found->Usage, 0);
  EXPECT_EQ(Found->InputReportLength, 6);
  EXPECT_EQ(Found->ReportId, 1);
  auto Dev = tavisk::hid::openDevice(Found->Path);
  ASSERT_NE(Dev, nullptr);
  // The device must be opened before this: hidraw queues a report only for handles open when it
  // arrives.
  Receiver.press({0x01, 0x00, 0x1A, 0x1A, 0xB2, 0x00});
  uint8_t Buf[6] = {};
  ASSERT_EQ(Dev->read(Buf, 6), 6);
  EXPECT_EQ(std::vector<uint8_t>(Buf, Buf + 6), (std::vector<uint8_t>{1, 0, 0x1A, 0x1A, 0xB2, 0}));
  const uint8_t Out[6] = {1, 7, 1, 0xAC, 0x1A, 0x33};
  ASSERT_EQ(Dev->write(Out, 6), 6);
  EXPECT_EQ(Receiver.nextOutput(), (std::vector<uint8_t>{1, 7, 1, 0xAC, 0x1A, 0x33}));
  // A cancelled read ends at once.
  std::thread Canceller([&] { Dev->cancelRead(); });
  // The pressed report has been read already, so only the cancel can end this read, whether it
  // comes before or during the wait.
  EXPECT_EQ(Dev->read(Buf, 6), -1);
  Canceller.join();
}

} // namespace
