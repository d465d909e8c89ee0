// tavisk-demo: sets up (or reuses) the machine root and shows what the
// lookup libraries know: the recording qualities of the model and the
// channel table. On a machine whose area was never set up it first makes the
// channel table an area set-up would make for the model's region. Then it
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

// The entries an area set-up makes on a machine without other choices: the
// VHF channels of the terrestrial band and the two analog video inputs.
bool makeDefaultChannelTable(const tavisk::setup::Installation &Where, std::string *Error) {
  std::string Path = Where.DataFolder + "\\CHANNEL.SDB";
  std::string Text = "# version: 2\r\n# Channels made by tavisk-demo\r\n";
  for (int Ch = 2; Ch <= 13; ++Ch)
    Text += std::to_string(Ch - 1) + ",3,0,0," + std::to_string(Ch) + ",Channel " +
            std::to_string(Ch) + ",Channel " + std::to_string(Ch) + "\r\n";
  Text += "0,3,0,100,0,Video (rear),Video (rear)\r\n0,3,0,101,0,Video (front),Video (front)\r\n";

  HANDLE File = CreateFile(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD Written = 0;
  bool Ok = File != INVALID_HANDLE_VALUE &&
            WriteFile(File, Text.data(), static_cast<DWORD>(Text.size()), &Written, nullptr) &&
            Written == Text.size();
  if (File != INVALID_HANDLE_VALUE)
    CloseHandle(File);
  if (!Ok) {
    *Error = "cannot write " + Path;
    return false;
  }
  const std::string AreaKey = std::string(tavisk::setup::SuiteKey) + "\\AreaSetup";
  return tavisk::setup::setRegString(HKEY_LOCAL_MACHINE, AreaKey, "UsBroadcastType", "antenna",
                                     Error) &&
         tavisk::setup::setRegDword(HKEY_LOCAL_MACHINE, AreaKey, "FixedChNum", 69, Error) &&
         tavisk::setup::setRegDword(HKEY_LOCAL_MACHINE, AreaKey, "FixedChBand", 0, Error) &&
         tavisk::setup::setRegString(HKEY_LOCAL_MACHINE, tavisk::setup::SuiteKey, "ChannelDB", Path,
                                     Error);
}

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

  if (!channelTableRegistered()) {
    std::printf("The area was never set up: making the default channel table.\n\n");
    if (!makeDefaultChannelTable(Where, &Error)) {
      std::fprintf(stderr, "tavisk-demo: %s\n", Error.c_str());
      return 1;
    }
  }
  HMODULE Chandb = LoadLibrary("chandb.dll");
  if (!Chandb) {
    std::fprintf(stderr, "tavisk-demo: chandb does not load (error %u)\n", GetLastError());
    return 1;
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
