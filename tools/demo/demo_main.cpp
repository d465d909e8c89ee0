// tavisk-demo: sets up (or reuses) the machine root and shows what the
// lookup libraries know: the recording qualities of the model and the
// channel table. On a machine whose area was never set up the channel
// database starts the area set-up program, whose area dialog (regions 1 and
// 81) the demo answers: antenna.
// Then it
// records 10 s of TV from the stand-in card through the capture component
// and plays the tape back, and lets the resident timer recording manager
// record a reservation (to its end with --full).
#include "lookup/chandb/chandb.h"
#include "tools/demo/demo_manager.h"
#include "tools/demo/demo_recording.h"
#include "tools/demo/library_exports.h"
#include "lookup/qualtab/qualtab.h"
#include "tools/setup/setup.h"

#include "platform/kernel/machine.h"
#include "platform/user/user.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void showQualities(HMODULE Q) {
  auto Count = EXPORT_OF(Q, QualtabGetTapeQualityNum)();
  auto Info = EXPORT_OF(Q, QualtabGetTapeQualityInfo);
  auto Caption = EXPORT_OF(Q, QualtabGetQualityCaptionWithTypeFromTQ);
  auto LongCaption = EXPORT_OF(Q, QualtabGetCaptionLongFromTQ);
  auto MpegType = EXPORT_OF(Q, QualtabGetMPEGType);

  char Region[QUALTAB_REGION_NAME_SIZE] = "?";
  int RegionNo = EXPORT_OF(Q, QualtabGetCountryCode)();
  EXPORT_OF(Q, QualtabGetCountryName)(Region, RegionNo);
  std::printf("Model: region %d (%s), default quality TQ%d, colour standard 0x%x\n\n", RegionNo,
              Region, EXPORT_OF(Q, QualtabGetDefaultTapeQuality)(),
              EXPORT_OF(Q, QualtabGetColorStandardFromModel)());

  std::printf("Recording qualities (%d)\n", Count);
  std::printf("  TQ  %-22s %-20s %-7s %-9s %9s %9s %8s\n", "quality", "name", "MPEG", "picture",
              "mux bit/s", "video", "audio");
  for (int Tq = 0; Tq < Count; ++Tq) {
    QualtabQualityRow Row{};
    char Short[QUALTAB_QUALITY_CAPTION_SIZE] = "";
    char Long[QUALTAB_CAPTION_SIZE] = "";
    if (Info(Tq, &Row) != 0)
      continue;
    Caption(Short, Tq);
    LongCaption(Long, Tq);
    std::string Picture = std::to_string(Row.ImageWidth) + "x" + std::to_string(Row.ImageHeight);
    std::printf("  %2d  %-22s %-20s MPEG-%d  %-9s %9d %9d %8d\n", Tq, Short, Long, MpegType(Tq),
                Picture.c_str(), Row.MuxBitrate, Row.VideoBitrate, Row.AudioBitrate);
  }
  std::printf("\n");
}

// The area set-up answered as a user of region 1 would: the signal arrives
// by antenna. The channel database starts the program when the machine has
// no table and waits for it; this thread clicks the area dialog's antenna
// button and OK meanwhile, so the table is the one the program makes.
class AreaSetupAnswerer {
public:
  AreaSetupAnswerer() {
    Stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (Stop)
      Thread = CreateThread(nullptr, 0, answer, this, 0, nullptr);
  }
  ~AreaSetupAnswerer() {
    if (Thread) {
      SetEvent(Stop);
      WaitForSingleObject(Thread, INFINITE);
      CloseHandle(Thread);
    }
    if (Stop)
      CloseHandle(Stop);
  }
  AreaSetupAnswerer(const AreaSetupAnswerer &) = delete;
  AreaSetupAnswerer &operator=(const AreaSetupAnswerer &) = delete;

private:
  static constexpr int AntennaButton = 4108;

  static DWORD WINAPI answer(LPVOID Parameter) {
    auto *Self = static_cast<AreaSetupAnswerer *>(Parameter);
    // The program shows its dialog within a few seconds of starting.
    for (int Tries = 0; Tries < 1200; ++Tries) {
      if (HWND Dialog = FindWindow("#32770", "TV Area")) {
        std::printf("The area set-up asks how the signal arrives: antenna.\n");
        PostMessage(Dialog, WM_COMMAND, MAKEWPARAM(AntennaButton, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(Dialog, AntennaButton)));
        PostMessage(Dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(Dialog, IDOK)));
        return 0;
      }
      if (WaitForSingleObject(Self->Stop, 50) == WAIT_OBJECT_0)
        return 0;
    }
    return 0;
  }

  HANDLE Stop = nullptr;
  HANDLE Thread = nullptr;
};

bool channelTableRegistered() {
  HKEY Key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, tavisk::setup::SuiteKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return false;
  DWORD Size = 0;
  LONG R = RegQueryValueEx(Key, "ChannelDB", nullptr, nullptr, nullptr, &Size);
  RegCloseKey(Key);
  return R == ERROR_SUCCESS && Size >= 2;
}

bool showChannels(HMODULE C) {
  ChandbHandle Handle = nullptr;
  ChandbResult R = EXPORT_OF(C, CHANDB_Open)(&Handle);
  if (R != 0) {
    std::printf("No channel table could be opened (result %d).\n", R);
    return false;
  }
  auto ToId = EXPORT_OF(C, CHANDB_CHANDBtoKavo);
  auto Short = EXPORT_OF(C, CHANDB_KavotoShortCaption);
  int Count = 0;
  EXPORT_OF(C, CHANDB_GetChannelSize)(Handle, &Count);
  std::printf("Channel table (%d entries)\n", Count);
  std::printf("  button  band  channel    ID  %-20s %s\n", "caption", "short caption");
  ChandbChannel Entry{};
  Entry.Version = CHANDB_RECORD_VERSION;
  auto Next = EXPORT_OF(C, CHANDB_GetNextChannel);
  for (R = EXPORT_OF(C, CHANDB_GetFirstChannel)(Handle, &Entry); R == 0; R = Next(Handle, &Entry)) {
    uint16_t Id = 0;
    char ShortCaption[64] = "";
    if (ToId(Entry.Channel, Entry.Band, &Id) == 0)
      Short(Id, ShortCaption, sizeof ShortCaption);
    std::printf("  %6u  %4u  %7u  %4u  %-20s %s\n", Entry.Button, Entry.Band, Entry.Channel, Id,
                Entry.Caption, ShortCaption);
  }
  EXPORT_OF(C, CHANDB_Close)(Handle);
  return true;
}

} // namespace

int main(int Argc, char **Argv) {
  TaviskAttachLinkedLibraries();
  const bool Full = Argc > 1 && std::strcmp(Argv[1], "--full") == 0;
  tavisk::setup::Installation Where = tavisk::setup::defaultInstallation();
  std::string Error;
  if (!tavisk::setup::setUpMachine(Where, &Error)) {
    std::fprintf(stderr, "tavisk-demo: set-up failed: %s\n", Error.c_str());
    return 1;
  }
  std::printf("Machine root %s\n\n", tavisk::kernel::machineRoot().c_str());

  HMODULE Qualtab = LoadLibrary("qualtab.dll");
  if (!Qualtab) {
    std::fprintf(stderr, "tavisk-demo: qualtab does not load (error %u)\n", GetLastError());
    return 1;
  }
  showQualities(Qualtab);

  HMODULE Chandb = LoadLibrary("chandb.dll");
  if (!Chandb) {
    std::fprintf(stderr, "tavisk-demo: chandb does not load (error %u)\n", GetLastError());
    return 1;
  }
  const int Region = EXPORT_OF(Qualtab, QualtabGetCountryCode)();
  if (!channelTableRegistered() && Region != 1 && Region != 81) {
    // Elsewhere the area set-up scans the card in its wizard, which is a
    // user's to run: nobody answers it here, and the program ends at once.
    std::printf("The area was never set up: the area set-up's channel scan is for a user to run.\n");
  } else if (!channelTableRegistered()) {
    // The area set-up program is shown to this demo only: the rest of the
    // run answers nothing.
    std::printf("The area was never set up: the channel database starts the area set-up.\n");
    const char *Before = std::getenv("TAVISK_UI");
    const std::string Mode = Before ? Before : "";
    ::setenv("TAVISK_UI", "driven", 1);
    {
      AreaSetupAnswerer Answerer;
      ChandbHandle Handle = nullptr;
      if (EXPORT_OF(Chandb, CHANDB_Open)(&Handle) == 0)
        EXPORT_OF(Chandb, CHANDB_Close)(Handle);
    }
    if (Before)
      ::setenv("TAVISK_UI", Mode.c_str(), 1);
    else
      ::unsetenv("TAVISK_UI");
    std::printf("\n");
  }
  showChannels(Chandb);
  bool Recorded = true;
#if TAVISK_DEMO_RECORDS
  std::printf("\n");
  Recorded = tavisk::demo::recordAndPlay(Where.DataFolder);
#endif
#if TAVISK_DEMO_MANAGER
  std::printf("\n");
  Recorded = tavisk::demo::recordByManager(Where, Full) && Recorded;
#else
  (void)Full;
#endif
  FreeLibrary(Chandb);
  FreeLibrary(Qualtab);
  return Recorded ? 0 : 1;
}
