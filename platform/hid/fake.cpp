// The fake HID backend: devices described by files of the machine root's
// folder "hid" (platform/hid/testing.h). Reads wait on one process-wide
// condition, woken by the testing calls and by cancels; a device whose
// description file is gone reads as unplugged.
#include "platform/hid/fake.h"

#include "platform/hid/testing.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/machine.h"
#include "platform/shell/system_events.h"
#include "platform/user/user.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

namespace tavisk::hid {
namespace {

namespace fs = std::filesystem;

// Each device is a set of text files: "<name>.dev" holds its identity, "<name>.in" its input
// reports and "<name>.out" the reports written to it. The testing calls change these files and the
// in-memory state under one lock, then notify; a waiting read wakes, checks its own state again
// and returns a report, returns an error or goes back to sleep. A handle remembers the plug
// generation it was opened in, and comparing that with the current one tells whether it still
// belongs to the device now plugged in.
constexpr const char *PathPrefix = "fake:";

// Guards OpenHandles, the generation and script maps and the changing state of each handle.
// Helpers such as scriptOf and plugGeneration rely on their caller holding it; std::mutex is not
// recursive, so they must not lock it themselves.
std::mutex &hubLock() {
  static std::mutex Lock;
  return Lock;
}
std::condition_variable &hubChanged() {
  static std::condition_variable Changed;
  return Changed;
}
int OpenHandles = 0;

std::string folder() { return kernel::machineRoot() + "/hid"; }
std::string fileOf(const std::string &Name, const char *Ext) {
  return folder() + "/" + Name + Ext;
}

// Stops at the first word that is not a hex byte and keeps what came before: "01 ff 100 02" gives
// 01 ff, since 0x100 is over 0xFF. A blank line gives an empty vector, which callers keep as a
// report of length zero.
std::vector<uint8_t> parseHexLine(const std::string &Line) {
  std::vector<uint8_t> Bytes;
  std::istringstream In(Line);
  std::string Word;
  while (In >> Word) {
    char *End = nullptr;
    const unsigned long Value = std::strtoul(Word.c_str(), &End, 16);
    if (End == Word.c_str() || *End || Value > 0xFF)
      break;
    Bytes.push_back(static_cast<uint8_t>(Value));
  }
  return Bytes;
}

std::string hexLine(const uint8_t *Bytes, size_t Length) {
  std::string Line;
  // Room for a space, two digits and the terminating null.
  char Cell[4];
  for (size_t I = 0; I < Length; ++I) {
    std::snprintf(Cell, sizeof Cell, I ? " %02x" : "%02x", Bytes[I]);
    Line += Cell;
  }
  return Line;
}

std::vector<std::string> readLines(const std::string &File) {
  std::vector<std::string> Lines;
  std::ifstream In(File);
  for (std::string Line; std::getline(In, Line);)
    Lines.push_back(Line);
  return Lines;
}

// Lines without "=" and unknown keys are skipped, and a key that is absent leaves its field at the
// default, so a short description is still valid. Only a file that cannot be opened gives nullopt.
std::optional<DeviceInfo> readDescription(const std::string &Name) {
  std::ifstream In(fileOf(Name, ".dev"));
  if (!In)
    return std::nullopt;
  DeviceInfo Info;
  Info.Path = PathPrefix + Name;
  for (std::string Line; std::getline(In, Line);) {
    const size_t Eq = Line.find('=');
    if (Eq == std::string::npos)
      continue;
    const std::string Key = Line.substr(0, Eq);
    // Base 0 takes the decimal that plugDevice writes as well as hex with 0x: "vendor=4660" and
    // "vendor=0x1234" mean the same. Text that is no number reads as 0.
    const unsigned long Value = std::strtoul(Line.c_str() + Eq + 1, nullptr, 0);
    const auto V16 = static_cast<uint16_t>(Value);
    if (Key == "vendor")
      Info.VendorId = V16;
    else if (Key == "product")
      Info.ProductId = V16;
    else if (Key == "version")
      Info.Version = V16;
    else if (Key == "usagepage")
      Info.UsagePage = V16;
    else if (Key == "usage")
      Info.Usage = V16;
    else if (Key == "inputlength")
      Info.InputReportLength = V16;
    else if (Key == "outputlength")
      Info.OutputReportLength = V16;
    else if (Key == "reportid")
      Info.ReportId = static_cast<uint8_t>(Value);
  }
  return Info;
}

bool plugged(const std::string &Name) { return fs::exists(fileOf(Name, ".dev")); }

// How often each device was plugged in by this process: a handle opened
// before an unplug stays dead when the device comes back.
std::map<std::string, unsigned> &generations() {
  static std::map<std::string, unsigned> Generations;
  return Generations;
}
// A name this process has not plugged in gets generation 0, so a device whose description was put
// there by other means works until plugDevice raises the count.
unsigned plugGeneration(const std::string &Name) { return generations()[Name]; }

// Each device's script as this process knows it: read from "<name>.in" the
// first time it is needed, then grown by feedInput, which also appends to
// the file for the record. Reads take reports from here without going back
// to the file.
std::map<std::string, std::vector<std::vector<uint8_t>>> &scripts() {
  static std::map<std::string, std::vector<std::vector<uint8_t>>> Scripts;
  return Scripts;
}
std::vector<std::vector<uint8_t>> &scriptOf(const std::string &Name) {
  auto Found = scripts().find(Name);
  if (Found != scripts().end())
    return Found->second;
  // Creating the entry before reading means a missing or empty file is looked up once and then
  // counts as an empty script. References into a std::map stay valid when other devices are added.
  std::vector<std::vector<uint8_t>> &Script = scripts()[Name];
  for (const std::string &Line : readLines(fileOf(Name, ".in")))
    Script.push_back(parseHexLine(Line));
  return Script;
}

// The windows are collected first and posted to afterwards, so no message is posted while the
// enumeration is still running. Callers release the hub lock before coming here.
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

class FakeDevice final : public Device {
public:
  FakeDevice(std::string Name, DeviceInfo Info) : Name(std::move(Name)), Info(std::move(Info)) {
    std::lock_guard Guard(hubLock());
    Generation = plugGeneration(this->Name);
    ++OpenHandles;
  }
  ~FakeDevice() override {
    std::lock_guard Guard(hubLock());
    --OpenHandles;
  }
  const DeviceInfo &info() const override { return Info; }

  // The order of the checks matters: a cancel beats a waiting report, and a waiting report beats a
  // removal.
  long read(uint8_t *Buffer, size_t Length) override {
    std::unique_lock Guard(hubLock());
    for (;;) {
      if (Cancelled) {
        SetLastError(ERROR_OPERATION_ABORTED);
        return -1;
      }
      // Reports sent before an unplug are still read; then the handle is dead.
      if (Generation == plugGeneration(Name)) {
        if (auto Report = nextScriptLine()) {
          // A report longer than Length is cut and its rest is lost: with Length 4, a report of 8
          // bytes returns 4 and the next read starts at the following report. An empty report
          // returns 0, which is not an error.
          const size_t Copied = std::min(Length, Report->size());
          std::copy_n(Report->begin(), Copied, Buffer);
          return static_cast<long>(Copied);
        }
      }
      // The generation is compared as well as the file, because after a quick unplug and replug
      // the file exists again although this handle is dead.
      if (!plugged(Name) || Generation != plugGeneration(Name)) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return -1;
      }
      // The wait releases the lock while it sleeps and holds it again on return. The condition is
      // shared by all devices, so a wake may concern another one; the loop therefore checks
      // everything anew.
      hubChanged().wait(Guard);
    }
  }

  void cancelRead() override {
    {
      // The flag is set under the lock so that the cancel cannot fall between a reader's check of
      // it and the start of its wait, where the wake would be lost.
      std::lock_guard Guard(hubLock());
      Cancelled = true;
    }
    hubChanged().notify_all();
  }
  void resetCancel() override {
    std::lock_guard Guard(hubLock());
    Cancelled = false;
  }

  // Each report becomes one line of hex appended to "<name>.out", where writtenReports finds it.
  // Unlike read, a write fails as soon as the device is unplugged, whatever input is still unread.
  long write(const uint8_t *Report, size_t Length) override {
    std::lock_guard Guard(hubLock());
    if (!plugged(Name) || Generation != plugGeneration(Name)) {
      SetLastError(ERROR_DEVICE_NOT_CONNECTED);
      return -1;
    }
    std::ofstream(fileOf(Name, ".out"), std::ios::app) << hexLine(Report, Length) << '\n';
    return static_cast<long>(Length);
  }

private:
  // The position belongs to the handle, not the device: two handles on one device each get every
  // report, and a handle opened late starts at the first one of the script.
  std::optional<std::vector<uint8_t>> nextScriptLine() {
    const auto &Script = scriptOf(Name);
    if (NextLine >= Script.size())
      return std::nullopt;
    return Script[NextLine++];
  }

  std::string Name;
  DeviceInfo Info;
  size_t NextLine = 0;
  unsigned Generation = 0;
  bool Cancelled = false;
};

} // namespace

bool fakeBackendActive() { return fs::is_directory(folder()); }

std::vector<DeviceInfo> enumerateFakeDevices() {
  std::vector<std::string> Names;
  std::error_code Ignored;
  // With the error code, a folder that cannot be opened yields no entries instead of an exception.
  // The extension test also passes over the ".dev.tmp" files of plugDevice.
  for (const auto &Entry : fs::directory_iterator(folder(), Ignored))
    if (Entry.path().extension() == ".dev")
      Names.push_back(Entry.path().stem().string());
  // Directory order is unspecified; sorting by name gives the stable order that enumerateDevices
  // promises.
  std::sort(Names.begin(), Names.end());
  std::vector<DeviceInfo> Devices;
  for (const std::string &Name : Names)
    if (auto Info = readDescription(Name))
      Devices.push_back(*Info);
  return Devices;
}

std::unique_ptr<Device> openFakeDevice(const std::string &Path) {
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix:
  // "fake:pad" passes and leaves the name "pad".
  if (Path.rfind(PathPrefix, 0) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  const std::string Name = Path.substr(std::string(PathPrefix).size());
  auto Info = readDescription(Name);
  if (!Info) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return std::make_unique<FakeDevice>(Name, *Info);
}

namespace testing {

void useFakeDevices() { fs::create_directories(folder()); }

void plugDevice(const std::string &Name, const DeviceInfo &Info, bool Notify) {
  useFakeDevices();
  {
    std::lock_guard Guard(hubLock());
    // Raising the generation is what kills handles from an earlier plugging, including those whose
    // read is asleep; they notice when notified below.
    ++generations()[Name];
    // A device plugged in again starts a new script.
    std::error_code Ignored;
    fs::remove(fileOf(Name, ".in"), Ignored);
    // This also creates the entry when there is none, so scriptOf takes the empty script and does
    // not go to the file.
    scripts()[Name].clear();
    // The description is written under another name and then renamed into place. Enumeration and
    // opening read it without the lock, and so do not meet a half-written file.
    std::ofstream Out(fileOf(Name, ".dev") + ".tmp");
    Out << "vendor=" << Info.VendorId << "\nproduct=" << Info.ProductId
        << "\nversion=" << Info.Version << "\nusagepage=" << Info.UsagePage
        << "\nusage=" << Info.Usage << "\ninputlength=" << Info.InputReportLength
        << "\noutputlength=" << Info.OutputReportLength
        << "\nreportid=" << unsigned(Info.ReportId) << "\n";
    Out.close();
    fs::rename(fileOf(Name, ".dev") + ".tmp", fileOf(Name, ".dev"));
  }
  hubChanged().notify_all();
  if (Notify)
    tellWindows(DBT_DEVICEARRIVAL);
}

void unplugDevice(const std::string &Name, bool Notify) {
  {
    std::lock_guard Guard(hubLock());
    std::error_code Ignored;
    // The generation and the script stay as they are, which lets open handles drain the remaining
    // reports before they fail.
    fs::remove(fileOf(Name, ".dev"), Ignored);
  }
  hubChanged().notify_all();
  if (Notify)
    tellWindows(DBT_DEVICEREMOVECOMPLETE);
}

void feedInput(const std::string &Name, const std::vector<uint8_t> &Report) {
  {
    std::lock_guard Guard(hubLock());
    // The script must be fetched before the file is appended to. On first use scriptOf loads the
    // file, and in the other order the new report would be in it already and be delivered twice.
    scriptOf(Name).push_back(Report);
    std::ofstream(fileOf(Name, ".in"), std::ios::app)
        << hexLine(Report.data(), Report.size()) << '\n';
  }
  hubChanged().notify_all();
}

// Gives the reports in the order they were written, or none when nothing was. plugDevice leaves
// the ".out" file alone, so reports from before a replug are included.
std::vector<std::vector<uint8_t>> writtenReports(const std::string &Name) {
  std::lock_guard Guard(hubLock());
  std::vector<std::vector<uint8_t>> Reports;
  for (const std::string &Line : readLines(fileOf(Name, ".out")))
    Reports.push_back(parseHexLine(Line));
  return Reports;
}

int openHandleCount() {
  std::lock_guard Guard(hubLock());
  return OpenHandles;
}

} // namespace testing
} // namespace tavisk::hid
