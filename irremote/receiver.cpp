// Finding the receiver, reading it on its own thread, writing its output
// reports. Everything but readLoop runs on the main window's thread; the read
// thread shares only the device it was started with, Stop and DeviceFail.
// A stop cancels the thread's pending read, so the thread always ends before
// the device is written to or closed.
#include "irremote/receiver.h"

#include "platform/user/user.h"

#include <cstdio>

namespace irremote {
namespace {

constexpr const char *MachineKey = "software\\Corvane Corporation\\Tavisk\\irremote";
constexpr const char *SuiteKey = "software\\Corvane Corporation\\Tavisk";
constexpr const char *ProfileKey = "Software\\Corvane Corporation\\Tavisk\\irremote\\Setting";
constexpr const char *PanelkitKey = "Software\\Corvane Corporation\\Orvo Quill\\Panelkit";
constexpr const char *WaitMutexName = "Local\\WaitMutexStringForIrremote";

// The wait mutex shared by the receiver search and the transfer switch: a
// second user waits for it; it is released and closed on every path.
class WaitMutex {
public:
  WaitMutex() {
    Handle = CreateMutexA(nullptr, FALSE, WaitMutexName);
    // CreateMutexA returns a valid handle for an existing mutex too; only the last error tells the
    // two cases apart, so no other call may come between them.
    if (Handle && GetLastError() == ERROR_ALREADY_EXISTS)
      Owned = WaitForSingleObject(Handle, INFINITE) == WAIT_OBJECT_0;
  }
  ~WaitMutex() {
    if (Owned)
      ReleaseMutex(Handle);
    if (Handle)
      CloseHandle(Handle);
  }
  WaitMutex(const WaitMutex &) = delete;
  WaitMutex &operator=(const WaitMutex &) = delete;

private:
  HANDLE Handle = nullptr;
  bool Owned = false;
};

// None when the key does not open, the value is missing or longer than four bytes, or the type
// differs. The type test is needed because a short string also fits into Value and reads without
// an error.
std::optional<DWORD> readDword(HKEY Root, const char *Path, const char *Name) {
  HKEY Key = nullptr;
  if (RegOpenKeyExA(Root, Path, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD Value = 0, Type = 0, Size = sizeof Value;
  const LONG Read =
      RegQueryValueExA(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size);
  RegCloseKey(Key);
  if (Read != ERROR_SUCCESS || Type != REG_DWORD)
    return std::nullopt;
  return Value;
}

bool nonEmptyString(HKEY Root, const char *Path, const char *Name) {
  HKEY Key = nullptr;
  if (RegOpenKeyExA(Root, Path, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return false;
  char Text[261] = {};
  // One byte less than the zeroed buffer: registry text may come without its terminator, and the
  // byte left over ends it. Text of more than 260 bytes fails to read and counts as absent.
  DWORD Type = 0, Size = sizeof Text - 1;
  const LONG Read =
      RegQueryValueExA(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(Text), &Size);
  RegCloseKey(Key);
  return Read == ERROR_SUCCESS && Type == REG_SZ && Text[0] != 0;
}

void writeDword(HKEY Key, const char *Name, DWORD Value) {
  RegSetValueExA(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof Value);
}

} // namespace

ReceiverSettings readReceiverSettings() {
  ReceiverSettings S;
  if (auto Vendor = readDword(HKEY_LOCAL_MACHINE, MachineKey, "MakerUsbVendorId"))
    S.MakerVendorId = static_cast<uint16_t>(*Vendor);
  S.DisableOption1 = readDword(HKEY_LOCAL_MACHINE, MachineKey, "DisableOption1").value_or(0) != 0;
  S.Panelkit = nonEmptyString(HKEY_LOCAL_MACHINE, PanelkitKey, "IrremoteHWNDMapFile");
  S.KeepDevice = readDword(HKEY_CURRENT_USER, ProfileKey, "KeepDevice").value_or(0) != 0;
  S.CommanderType =
      static_cast<uint16_t>(readDword(HKEY_CURRENT_USER, ProfileKey, "CommanderType").value_or(0));
  return S;
}

void writeIHaveIrReceiver(bool Present) {
  const DWORD Value = Present ? 1 : 0;
  HKEY Key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, ProfileKey, 0, nullptr, 0, KEY_WRITE, nullptr, &Key,
                      nullptr) == ERROR_SUCCESS) {
    writeDword(Key, "IHaveIrReceiver", Value);
    RegCloseKey(Key);
  }
  // The machine key is written only where it already exists.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SuiteKey, 0, KEY_WRITE, &Key) == ERROR_SUCCESS) {
    writeDword(Key, "IHaveIrReceiver", Value);
    RegCloseKey(Key);
  }
}

// Opens no receiver: DeviceFail starts true, so the first findHid does search. Registering the
// same text gives the same message number throughout the session.
Receiver::Receiver(HWND Window, IrremoteLog &Log,
                   std::function<void(const std::string &)> ListLine)
    : Window(Window), Log(Log), ListLine(std::move(ListLine)),
      Pressed(RegisterWindowMessageA("Button Pressed")),
      Released(RegisterWindowMessageA("Button Released")) {}

// Destroying a std::thread that is still joinable ends the program, so the thread must be joined
// before the members go.
Receiver::~Receiver() { closeReceiver(); }

// True when all six bytes of the query were written. Without Panelkit nothing is sent and the
// answer is false, which makes accept turn down product 0x003C.
bool Receiver::sendReceiverQuery(hid::Device &Candidate, bool Panelkit) {
  if (!Panelkit)
    return false;
  const ReceiverReport Query = receiverQueryReport();
  return Candidate.write(Query.data(), Query.size()) == static_cast<long>(Query.size());
}

bool Receiver::accept(hid::Device &Candidate, int Type, bool Panelkit, ReceiverFlags &Out) {
  const hid::DeviceInfo &I = Candidate.info();
  Out.HasPcCategory = Out.IsPreferred = Out.IsFerrowPadmote = false;
  bool Accepted = false;
  if (Type == 0) {
    if (I.VendorId == Settings.MakerVendorId && I.Usage == 0 && I.UsagePage == 0xFF &&
        I.InputReportLength == 6) {
      switch (I.ProductId) {
      case 0x0020:
        Out.HasPadmote = false;
        Accepted = true;
        break;
      case 0x003C:
        if (I.ReportId == 1) {
          Accepted = sendReceiverQuery(Candidate, Panelkit);
          if (Accepted) {
            Log.write("This Ferrow Support Padmote.");
            Out.HasPadmote = Out.IsFerrowPadmote = true;
          }
          Log.write("detect FERROW");
        }
        break;
      case 0x0063:
        Out.HasPadmote = Out.IsPreferred = true;
        Accepted = true;
        break;
      case 0x00CD:
        Out.HasPadmote = false;
        Out.HasPcCategory = true;
        Accepted = true;
        break;
      case 0x00D4:
        Out.HasPadmote = Out.HasPcCategory = Out.IsPreferred = true;
        Accepted = true;
        break;
      default:
        break;
      }
    }
  } else if (Type == 1) {
    Accepted = I.VendorId == 0x04F2 && I.ProductId == 0x0002 && I.Version == 0x0001 &&
               I.Usage == 6 && I.UsagePage == 1 && I.InputReportLength == 9;
  } else if (Type == 2) {
    Accepted = I.VendorId == Settings.MakerVendorId && I.ProductId == 0x000E &&
               I.Version == 0x0010 && I.Usage == 0 && I.UsagePage == 0xFF &&
               I.InputReportLength == 8;
  }
  // Applied after the tests: the receiver stays accepted and IsFerrowPadmote stays set, but no
  // video category or transfer report will be sent to it.
  if (Out.HasPadmote && Settings.DisableOption1)
    Out.HasPadmote = false;
  return Accepted;
}

void Receiver::findHid(int Type) {
  WaitMutex Wait;
  HidType = Type;
  ListLine("m_readThreadParam.bDeviceFail " + std::to_string(DeviceFail ? 1 : 0));
  // DeviceFail is true at first, after a failed read and after endReadThread. A receiver whose
  // thread was started and has not failed is left alone.
  if (!DeviceFail) {
    ListLine("FindHid: nothing to do");
    return;
  }
  if (Device) {
    char Line[64];
    std::snprintf(Line, sizeof Line, "FindHid: dev close 0x%x",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(Device.get())));
    ListLine(Line);
    // The thread has ended already or is told to now: it never reads a
    // closed device.
    endReadThread();
    Device.reset();
  }
  // Cleared first, so that each way out without a receiver leaves 0 published.
  writeIHaveIrReceiver(false);
  const std::vector<hid::DeviceInfo> Interfaces = hid::enumerateDevices();
  if (Interfaces.empty())
    return;
  const bool Panelkit = Settings.Panelkit;
  if (!Panelkit) {
    for (const hid::DeviceInfo &Info : Interfaces) {
      auto Candidate = hid::openDevice(Info.Path);
      if (Candidate && accept(*Candidate, Type, false, Flags)) {
        Device = std::move(Candidate);
        break;
      }
    }
  } else {
    // First round: each interface is tested and closed again, and only the path is kept, a later
    // match replacing an earlier one. A preferred receiver beats a Ferrow one wherever it stands
    // in the list. Product 0x0020 passes accept but sets neither flag, so it is not chosen here.
    std::string PreferredPath, FerrowPath;
    for (const hid::DeviceInfo &Info : Interfaces) {
      auto Candidate = hid::openDevice(Info.Path);
      ReceiverFlags Tested = Flags;
      if (!Candidate || !accept(*Candidate, Type, true, Tested))
        continue;
      if (Tested.IsPreferred)
        PreferredPath = Info.Path;
      if (Tested.IsFerrowPadmote)
        FerrowPath = Info.Path;
    }
    const std::string &Chosen = !PreferredPath.empty() ? PreferredPath : FerrowPath;
    if (!Chosen.empty()) {
      // Second round: the chosen path is opened anew and tested again, this time into Flags, which
      // the first round left alone.
      auto Candidate = hid::openDevice(Chosen);
      if (Candidate && accept(*Candidate, Type, true, Flags))
        Device = std::move(Candidate);
    }
  }
  if (Device)
    startReadThread();
  if (!Device)
    Log.write("受光部が見つからない");
  else if (Flags.HasPadmote)
    Log.write("Padmote機能あり受光部が見つかった");
  else
    Log.write("Padmote機能なし受光部が見つかった");
  if (Device)
    writeIHaveIrReceiver(true);
}

// Device, length and type come as arguments, so the thread does not depend on members that findHid
// may change, such as HidType.
void Receiver::readLoop(hid::Device *Dev, uint16_t Length, int Type) {
  uint8_t Buffer[256];
  while (!Stop) {
    const long Got = Dev->read(Buffer, Length);
    if (Got < 0) {
      // A read that fails during a stop is put down to the cancel, not to a lost receiver.
      if (!Stop)
        DeviceFail = true;
      break;
    }
    // A stop leaves without posting what the cancelled read brought.
    if (Stop)
      break;
    if (Type != 0)
      continue;
    // The key goes in WPARAM, the category in LPARAM. The message is posted because a sent one
    // could deadlock: the window's thread blocks in join while it stops this one.
    if (auto Key = decodeKeyReport(Buffer, static_cast<size_t>(Got)))
      PostMessageA(Window, Key->released ? Released : Pressed, Key->key, Key->category);
  }
  ThreadEnded = true;
}

// Stop must be set before the read is cancelled, or the thread could take the cancelled read for a
// failure or start another. The cancel is reset only after the join, when this thread can no
// longer be reading. A thread that ended by itself is still joinable and is joined here too.
void Receiver::joinThread() {
  if (!Thread.joinable())
    return;
  Stop = true;
  if (Device)
    Device->cancelRead();
  Thread.join();
  if (Device)
    Device->resetCancel();
}

// Also serves as a restart: the old thread is joined first, because assigning to a joinable
// std::thread ends the program.
void Receiver::startReadThread() {
  joinThread();
  // Without a receiver there is nothing to read: no thread waits for one.
  if (!Device)
    return;
  // All three are set before the thread exists; set later, they could wipe out a failure it has
  // already noted.
  Stop = false;
  ThreadEnded = false;
  DeviceFail = false;
  // The limit is the size of the buffer in readLoop: a report length of 6 stays 6, 300 is cut to
  // 256.
  const uint16_t Length = std::min<uint16_t>(Device->info().InputReportLength, 256);
  Thread = std::thread(&Receiver::readLoop, this, Device.get(), Length, HidType);
}

void Receiver::endReadThread() {
  joinThread();
  DeviceFail = true;
}

// The thread holds a bare pointer to the device, so it is joined before the device is destroyed.
// DeviceFail stays true, so the next findHid searches.
void Receiver::closeReceiver() {
  endReadThread();
  Device.reset();
}

void Receiver::write(const ReceiverReport &Report) {
  Device->write(Report.data(), Report.size());
  char Line[64];
  std::snprintf(Line, sizeof Line, "設定 %x,%x,%x,%x,%x,%x", Report[0], Report[1], Report[2],
                Report[3], Report[4], Report[5]);
  Log.write(Line);
}

void Receiver::sendPadmoteCategory(int Input, uint16_t Category) {
  if (Input != 1 && Input != 2)
    return;
  // Only a receiver with the remote-mouse function on a computer with an
  // analog input is told anything; any other keeps its read thread, as a
  // restart can drop a key pressed meanwhile.
  if (!Device || !Flags.HasPadmote || !Settings.HasAnalogInput)
    return;
  // The device stays open for the writes. DeviceFail is set meanwhile and cleared again by
  // startReadThread.
  endReadThread();
  for (const ReceiverReport &Report : videoCategoryReports(Input, Category, Flags.HasPcCategory))
    write(Report);
  startReadThread();
}

// Id 0 is category 5722, sent as 1,7,1,ac,1a,b2 and then 1,3,1,ac,1a,b2 in the log's hex form. An
// Id outside 0 to 2 returns before the thread is disturbed.
void Receiver::sendPcCategory(int Id) {
  const auto Category = pcCategoryCode(Id);
  if (!Flags.HasPcCategory || !Category)
    return;
  endReadThread();
  for (const ReceiverReport &Report : pcCategoryReports(*Category))
    if (Device && Flags.HasPcCategory)
      write(Report);
  startReadThread();
}

void Receiver::enableHidDataTransfer(int Allow) {
  if (!Settings.KeepDevice && !Device && !Thread.joinable()) {
    Log.write("!!! Device is Closed");
    findHid(HidType);
    if (Allow == 1)
      endReadThread();
  }
  WaitMutex Wait;
  // Acts only on a change of state; allowing what is already allowed ends in the list line below.
  if ((Allow == 1 && !DataTransferAllowed) || (Allow == 0 && DataTransferAllowed)) {
    if (Allow == 0)
      endReadThread();
    if (Device && Flags.HasPadmote && Settings.HasAnalogInput)
      write(Allow == 1 ? allowTransferReport() : refuseTransferReport());
    if (Allow == 1) {
      if (Device)
        startReadThread();
      Log.write("転送を許可");
      DataTransferAllowed = true;
    } else {
      Log.write("転送を不許可");
      DataTransferAllowed = false;
    }
    return;
  }
  ListLine("EnableHidDataTransferで何もしません");
}

} // namespace irremote
