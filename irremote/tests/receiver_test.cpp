// The receiver through the fake HID backend: finding it, its keys reaching
// the window, the output reports it is written, plugging and unplugging.
#include "irremote/receiver.h"
#include "irremote/tests/fake_receiver.h"

#include "platform/hid/testing.h"
#include "platform/kernel/testing/temp_root.h"
#include "platform/shell/system_events.h"
#include "platform/user/user.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace irremote;
namespace fake = tavisk::hid::testing;
using Reports = std::vector<std::vector<uint8_t>>;

constexpr uint16_t Vendor = DefaultMakerUsbVendorId;

tavisk::hid::DeviceInfo device(uint16_t Product, uint16_t VendorId = Vendor) {
  return test::fakeReceiverInfo(Product, VendorId);
}

DWORD readFlag(HKEY Root, const char *Path) {
  HKEY Key = nullptr;
  // 99 stands for a missing key or value, so an absent flag cannot be mistaken for a stored 0 or
  // 1. A failed query leaves the same starting value in place.
  if (RegOpenKeyExA(Root, Path, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return 99;
  DWORD Value = 99, Type = 0, Size = sizeof Value;
  RegQueryValueExA(Key, "IHaveIrReceiver", nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size);
  RegCloseKey(Key);
  return Value;
}

// The receiver under test reads a fake HID device on its own thread and posts keys to a hidden
// window, whose queue the tests read from the test thread. What it reports goes to Log and,
// through the callback, to List.
class ReceiverTest : public ::testing::Test {
protected:
  void SetUp() override {
    fake::useFakeDevices();
    WNDCLASSA Class = {};
    Class.lpfnWndProc = DefWindowProcA;
    Class.lpszClassName = "IrremoteReceiverTest";
    RegisterClassA(&Class);
    Window = CreateWindowExA(0, "IrremoteReceiverTest", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(Window, nullptr);
    HKEY Key = nullptr;
    // The machine key has to exist for readFlag to open it later; its IHaveIrReceiver value is one
    // of the two flags that the receiver choice test checks.
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\Corvane Corporation\\Tavisk", 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &Key, nullptr);
    RegCloseKey(Key);
    R = std::make_unique<Receiver>(Window, Log, [this](const std::string &L) { List.push_back(L); });
  }
  void TearDown() override {
    // The receiver goes before the window, because its read thread posts to that window.
    R.reset();
    DestroyWindow(Window);
  }
  // The next key message, waiting for the read thread to post it.
  MSG nextKey() {
    MSG Msg = {};
    // GetMessageA blocks until the read thread posts something, and other messages for the window,
    // such as device changes, are dropped on the way. There is no time limit, so call this only
    // when a key is due.
    while (GetMessageA(&Msg, Window, 0, 0) > 0)
      if (Msg.message == R->pressedMessage() || Msg.message == R->releasedMessage())
        return Msg;
    return Msg;
  }
  void waitThreadEnd() {
    // This spins without a time limit, so the device has to be unplugged first to make the read
    // thread end.
    while (R->threadRunning())
      std::this_thread::yield();
  }
  bool logHas(const std::string &Text) {
    // Only the end of a line is compared, so whatever stands before the text in the log does not
    // matter.
    for (const std::string &L : Log.lines())
      if (L.size() >= Text.size() && L.compare(L.size() - Text.size(), Text.size(), Text) == 0)
        return true;
    return false;
  }

  // Members are destroyed in reverse order: the receiver first, then the list and log it writes
  // to, and the temporary root last.
  tavisk::kernel::test::TempRoot Root{"irremote-receiver"};
  HWND Window = nullptr;
  IrremoteLog Log;
  std::vector<std::string> List;
  std::unique_ptr<Receiver> R;
};

TEST_F(ReceiverTest, KeyReportsBecomeButtonMessages) {
  fake::plugDevice("r", device(0x0020), false);
  R->findHid(0);
  ASSERT_TRUE(R->isOpen());
  EXPECT_TRUE(R->threadRunning());
  // 0x9A is 0x80 + 0x1A: the top bit marks a release and the rest is key 26. The next two bytes
  // give category 0x1A + (0xB2 << 5) = 26 + 5696 = 5722, which arrives as lParam.
  fake::feedInput("r", {0x01, 0x00, 0x9A, 0x1A, 0xB2, 0x00});
  fake::feedInput("r", {0x01, 0x00, 0x1A, 0x1A, 0xB2, 0x01}); // byte 5 not 0: dropped
  fake::feedInput("r", {0x01, 0x00, 0x1A, 0x1A, 0xB2, 0x00});
  MSG First = nextKey();
  EXPECT_EQ(First.message, R->releasedMessage());
  EXPECT_EQ(First.wParam, 26u);
  EXPECT_EQ(First.lParam, 5722);
  MSG Second = nextKey();
  EXPECT_EQ(Second.message, R->pressedMessage());
  EXPECT_EQ(Second.wParam, 26u);
  EXPECT_EQ(Second.lParam, 5722);
  // The numbers come from registering the names, so another program that registers the same names
  // gets the same messages.
  EXPECT_EQ(R->pressedMessage(), RegisterWindowMessageA("Button Pressed"));
  EXPECT_EQ(R->releasedMessage(), RegisterWindowMessageA("Button Released"));
  // A healthy receiver is kept.
  R->findHid(0);
  EXPECT_EQ(List.back(), "FindHid: nothing to do");
  EXPECT_TRUE(R->threadRunning());
  EXPECT_TRUE(logHas("  Padmote機能なし受光部が見つかった"));
}

TEST_F(ReceiverTest, HidType1IsReadButNeverPosted) {
  // Search type 1 is given a keyboard-like device: usage page 1, usage 6 and nine-byte reports
  // from another vendor. The report fed below starts with the bytes of a valid key press, so its
  // content is no reason for it to go unposted.
  tavisk::hid::DeviceInfo Keyboard = device(0x0002, 0x04F2);
  Keyboard.Usage = 6;
  Keyboard.UsagePage = 1;
  Keyboard.InputReportLength = 9;
  fake::plugDevice("k", Keyboard, false);
  R->findHid(1);
  ASSERT_TRUE(R->isOpen());
  fake::feedInput("k", {0x01, 0x00, 0x1A, 0x1A, 0xB2, 0x00, 0, 0, 0});
  fake::unplugDevice("k", false);
  // Once the read thread has ended nothing more can be posted, so the PeekMessageA below sees the
  // final state of the queue without blocking.
  waitThreadEnd();
  EXPECT_TRUE(R->deviceFail());
  MSG Msg;
  EXPECT_FALSE(PeekMessageA(&Msg, Window, R->pressedMessage(), R->pressedMessage(), PM_REMOVE));
}

TEST_F(ReceiverTest, ReceiverChoiceBySingleOrPanelkitMode) {
  // Products are plugged in the order listed. With 0x0020 and 0x00D4 both present, the first is
  // chosen outside panelkit mode and the second in it, while 0x0020 alone is refused in panelkit
  // mode.
  const struct {
    const char *Name;
    std::vector<uint16_t> Products;
    bool Panelkit;
    int Chosen; // product, 0 for none
  } Cases[] = {
      {"single takes the first", {0x0020, 0x00D4}, false, 0x0020},
      {"panelkit takes the preferred", {0x0020, 0x00D4}, true, 0x00D4},
      {"0x3C outside panelkit", {0x003C}, false, 0},
      {"0x3C in panelkit", {0x003C}, true, 0x003C},
      {"panelkit without preferred or ferrow", {0x0020}, true, 0},
      {"wrong vendor", {0x0555}, false, 0},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    // The device name is a single letter stepped on for each product, so the first is "a" and the
    // second "b". The loop at the end of the case walks the same names to unplug them.
    char Name[] = "a";
    for (uint16_t P : C.Products) {
      fake::plugDevice(Name, device(P), false);
      ++Name[0];
    }
    // Every case gets a fresh receiver, and the mode is set before findHid because the choice is
    // made during that call.
    R = std::make_unique<Receiver>(Window, Log, [](const std::string &) {});
    R->Settings.Panelkit = C.Panelkit;
    R->findHid(0);
    EXPECT_EQ(R->isOpen() ? R->identity()->ProductId : 0, C.Chosen);
    // The flag has to follow the result in both the user's and the machine's key, and it must be
    // written as 0 when nothing was chosen, since a missing value would read as 99.
    EXPECT_EQ(readFlag(HKEY_CURRENT_USER, "Software\\Corvane Corporation\\Tavisk\\irremote\\Setting"),
              C.Chosen ? 1u : 0u);
    EXPECT_EQ(readFlag(HKEY_LOCAL_MACHINE, "software\\Corvane Corporation\\Tavisk"),
              C.Chosen ? 1u : 0u);
    // The receiver is closed before its devices are unplugged, so the next case starts with
    // nothing open or plugged.
    R.reset();
    Name[0] = 'a';
    for (size_t I = 0; I < C.Products.size(); ++I, ++Name[0])
      fake::unplugDevice(Name, false);
  }
  // A vendor id set on the machine key is the one looked for.
  HKEY Key = nullptr;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\Corvane Corporation\\Tavisk\\irremote", 0,
                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr);
  const DWORD Other = 0x0555;
  // The id is read back through readReceiverSettings alone, so no device of that vendor is needed
  // here.
  RegSetValueExA(Key, "MakerUsbVendorId", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Other),
                 sizeof Other);
  RegCloseKey(Key);
  EXPECT_EQ(readReceiverSettings().MakerVendorId, 0x0555);
}

TEST_F(ReceiverTest, OutputReportsByteForByte) {
  // Category 1209 is split into 1209 & 0x1F = 0x19 and 1209 >> 5 = 0x25, the last two bytes of
  // both reports. An empty list means that the call must write nothing, as for a product without
  // the remote-mouse function or a PC category id of 3.
  const struct {
    const char *Name;
    uint16_t Product;
    std::function<void(Receiver &)> Act;
    Reports Written;
  } Cases[] = {
      {"padmote with pc category", 0x00D4, [](Receiver &R) { R.sendPadmoteCategory(2, 1209); },
       {{1, 3, 3, 0x95, 0x19, 0x25}, {1, 3, 5, 0xAE, 0x19, 0x25}}},
      {"padmote without pc category", 0x0063, [](Receiver &R) { R.sendPadmoteCategory(1, 0); },
       {{1, 3, 1, 0, 0, 0}, {1, 3, 4, 0, 0, 0}}},
      {"no padmote", 0x0020, [](Receiver &R) { R.sendPadmoteCategory(1, 5722); }, {}},
      {"pc category 1", 0x00D4, [](Receiver &R) { R.sendPcCategory(1); },
       {{1, 7, 1, 0xAC, 0x1A, 0x33}, {1, 3, 1, 0xAC, 0x1A, 0x33}}},
      {"pc category 3", 0x00D4, [](Receiver &R) { R.sendPcCategory(3); }, {}},
      {"allow at start", 0x00D4, [](Receiver &R) { R.enableHidDataTransfer(1); }, {}},
      {"refuse then allow", 0x00D4,
       [](Receiver &R) {
         // Transfer is allowed from the start, so allowing it alone writes nothing. It has to be
         // refused first for the allow report to go out.
         R.enableHidDataTransfer(0);
         R.enableHidDataTransfer(1);
       },
       {{1, 1, 0, 0, 0, 0}, {1, 3, 0, 0, 0, 0}}},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    fake::plugDevice("r", device(C.Product), false);
    R = std::make_unique<Receiver>(Window, Log, [this](const std::string &L) { List.push_back(L); });
    R->findHid(0);
    ASSERT_TRUE(R->isOpen());
    // Discovery may write reports of its own, so the count is taken after findHid and only what
    // the action adds is compared.
    const size_t Before = fake::writtenReports("r").size();
    List.clear();
    C.Act(*R);
    const Reports All = fake::writtenReports("r");
    EXPECT_EQ(Reports(All.begin() + Before, All.end()), C.Written);
    EXPECT_TRUE(R->threadRunning());
    R.reset();
    fake::unplugDevice("r", false);
    // The output file is removed so that the next case, which uses the same device name, does not
    // start with this one's reports.
    std::filesystem::remove(Root.path() + "/hid/r.out");
  }
}

TEST_F(ReceiverTest, AllowRightAfterStartSaysItDoesNothing) {
  fake::plugDevice("r", device(0x00D4), false);
  R->findHid(0);
  R->enableHidDataTransfer(1);
  ASSERT_FALSE(List.empty());
  EXPECT_EQ(List.back(), "EnableHidDataTransferで何もしません");
  EXPECT_TRUE(R->dataTransferAllowed());
}

// A refuse request with no receiver open searches for it first.
TEST_F(ReceiverTest, TransferSwitchSearchesAClosedReceiver) {
  fake::plugDevice("r", device(0x00D4), false);
  // The device is plugged but findHid was never called, so this call has to find and open it
  // before it can refuse the transfer.
  R->enableHidDataTransfer(0);
  EXPECT_TRUE(logHas("  !!! Device is Closed"));
  ASSERT_TRUE(R->isOpen());
  const Reports All = fake::writtenReports("r");
  ASSERT_FALSE(All.empty());
  // The refusal must be the last report written; any reports from the search come before it.
  EXPECT_EQ(All.back(), (std::vector<uint8_t>{1, 1, 0, 0, 0, 0}));
  EXPECT_FALSE(R->dataTransferAllowed());
}

// "DisableOption1" takes the remote-mouse function away: no category report.
TEST_F(ReceiverTest, DisableOption1SilencesPadmoteReports) {
  fake::plugDevice("r", device(0x0063), false);
  // The option has to be set before findHid, which works out the flags. Product 0x0063 writes
  // category reports in the table above, but here it loses HasPadmote while it stays a preferred
  // receiver.
  R->Settings.DisableOption1 = true;
  R->findHid(0);
  ASSERT_TRUE(R->isOpen());
  EXPECT_FALSE(R->flags().HasPadmote);
  EXPECT_TRUE(R->flags().IsPreferred);
  R->sendPadmoteCategory(1, 5722);
  EXPECT_TRUE(fake::writtenReports("r").empty());
  EXPECT_TRUE(logHas("  Padmote機能なし受光部が見つかった"));
}

// Unplugged, the read thread ends and the flag drops; plugged again, keys
// arrive again; a thousand cycles leave no thread or handle behind.
TEST_F(ReceiverTest, PlugUnplugCycles) {
  const char *Flag = "Software\\Corvane Corporation\\Tavisk\\irremote\\Setting";
  for (int Cycle = 0; Cycle < 1000; ++Cycle) {
    // Without the false argument used elsewhere, plugging also posts WM_DEVICECHANGE. The peek
    // does not wait, so the notice must already be in the queue when plugDevice returns.
    fake::plugDevice("r", device(0x0020));
    MSG Msg;
    ASSERT_TRUE(PeekMessageA(&Msg, Window, WM_DEVICECHANGE, WM_DEVICECHANGE, PM_REMOVE));
    R->findHid(0);
    ASSERT_TRUE(R->threadRunning());
    // The registry and a key press are checked on one cycle in a hundred; the other cycles only
    // exercise opening and closing.
    if (Cycle % 100 == 0) {
      ASSERT_EQ(readFlag(HKEY_CURRENT_USER, Flag), 1u);
      fake::feedInput("r", {1, 0, static_cast<uint8_t>(Cycle % 100), 0x1A, 0xB2, 0});
      EXPECT_EQ(nextKey().wParam, static_cast<WPARAM>(Cycle % 100));
    }
    fake::unplugDevice("r");
    ASSERT_TRUE(PeekMessageA(&Msg, Window, WM_DEVICECHANGE, WM_DEVICECHANGE, PM_REMOVE));
    EXPECT_EQ(Msg.wParam, static_cast<WPARAM>(DBT_DEVICEREMOVECOMPLETE));
    // The read thread has to notice the loss before the search runs again. findHid then finds the
    // device failed, closes it and, with nothing else plugged, leaves no thread and no open
    // handle.
    waitThreadEnd();
    R->findHid(0);
    ASSERT_FALSE(R->isOpen());
    ASSERT_FALSE(R->hasThread());
    ASSERT_EQ(fake::openHandleCount(), 0);
    if (Cycle % 100 == 0) {
      ASSERT_EQ(readFlag(HKEY_CURRENT_USER, Flag), 0u);
    }
  }
}

} // namespace
