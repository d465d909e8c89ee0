// A region-49 scan from start to finish on the stand-in card: the wizard's
// rules and tables, the scan session opening the capture component as the
// area set-up's client, the sweep on the scan thread. Every station on the
// air is found within 62.5 kHz and numbered from the range's first channel;
// the capture component, as the viewer, then tunes each channel and the
// picture's code strip names the station.
#include "setup/areasetup/auto_tune_messages.h"
#include "setup/areasetup/scan_session.h"
#include "setup/areasetup/scan_wizard_model.h"

#include "setup/common/area_keys.h"
#include "setup/common/channel_table_writer.h"
#include "setup/common/fine_tune_table.h"
#include "setup/common/reg_values.h"
#include "setup/common/table_paths.h"

#include "capgraph/capgraph.h"
#include "capgraph/graph_probe.h"
#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/dshow/tvcard/card.h"
#include "tools/setup/tvcard_install.h"
#include "tools/testing/pump.h"
#include "tools/testing/temp_machine_root.h"
#include "tools/testing/ui/shown_station.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace areasetup {
namespace {

using tavisk::testing::pumpUntil;

constexpr int Region = 49;
constexpr int Antenna = 0;

// The scan page's part: what the wizard asks of its host, on a scan session
// whose messages reach a plain window of this thread.
class SessionHost : public TableStoringHost, public FoundChannelSink {
public:
  SessionHost() : TableStoringHost(areatables::ChannelDbPath(), areatables::suiteChannelComment()) {}

  void startScan() override { Session->start(Page, Model->newRegion()); }
  void stopScanThread() override { Session->stopThread(); }
  void tuneFirstChannel(uint32_t Channel, int Band) override { Session->tuneFirstChannel(Channel, Band); }
  void endCaptureSession() override { Session->end(Page); }
  void closeWizard(int) override {}
  HRESULT addFoundChannel(ULONG Hz, bool NoChannel) override { return Model->addFoundChannel(Hz, NoChannel); }

  HWND Page = nullptr;
  ScanWizardModel *Model = nullptr;
  std::unique_ptr<ScanSession> Session;
};

SessionHost *Host = nullptr;
WPARAM FailedWith = 0;

LRESULT CALLBACK pageProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
  case WM_AUTOTUNE_FREQUENCY:
    Host->Model->onFrequency(W);
    return 0;
  case WM_AUTOTUNE_PROGRESS:
    Host->Model->onProgress(W);
    return 0;
  case WM_AUTOTUNE_DONE:
    Host->Model->onDone();
    return 0;
  case WM_AUTOTUNE_FAILED:
    FailedWith = W;
    Host->Model->onFailed(W);
    return 0;
  default:
    return DefWindowProc(Window, Message, W, L);
  }
}

// Station number by video carrier, as the card puts them on the air.
std::map<uint32_t, DWORD> stationsOnTheAir() {
  std::map<uint32_t, DWORD> Stations;
  HKEY Key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, tavisk::tvcard::StationsKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return Stations;
  char Name[64];
  for (DWORD I = 0;; ++I) {
    DWORD Size = sizeof Name;
    if (RegEnumKeyEx(Key, I, Name, &Size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    std::string Sub = std::string(tavisk::tvcard::StationsKey) + "\\" + Name;
    Stations[uint32_t(std::stoul(Name))] = areatables::readRegDword(Sub.c_str(), "Number").value_or(0);
  }
  RegCloseKey(Key);
  return Stations;
}

void putRegion49OnTheAir() {
  for (const auto &[Carrier, Number] : stationsOnTheAir())
    RegDeleteKey(HKEY_LOCAL_MACHINE, (std::string(tavisk::tvcard::StationsKey) + "\\" + std::to_string(Carrier)).c_str());
  std::string Error;
  ASSERT_TRUE(tavisk::setup::installStations(Region, &Error)) << Error;
}

class RegionScan : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    if (HasFatalFailure())
      return;
    // The card model whose capture component hands out the tuning
    // component, before anything reads the model.
    const std::string ModelFile = installation().InstallFolder + "\\qualtab.mdi";
    ASSERT_TRUE(WritePrivateProfileString("HW", "Hardware", "3", ModelFile.c_str()));
    std::string Error;
    ASSERT_TRUE(tavisk::setup::setRegDword(HKEY_LOCAL_MACHINE, std::string(tavisk::tvcard::CardSettingsKey) + "\\0",
                                           "Variant", tavisk::tvcard::DecoderChipVariant, &Error))
        << Error;
    TaviskAttachLinkedLibraries();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // The programs the capture component expects behind its clients.
    Mutexes[0] = CreateMutex(nullptr, FALSE, "AREASETUP");
    Mutexes[1] = CreateMutex(nullptr, FALSE, "tvdeck");
    WNDCLASS Class{};
    Class.lpfnWndProc = pageProc;
    Class.lpszClassName = "RegionScanPage";
    RegisterClass(&Class);
    Page = CreateWindow("RegionScanPage", "", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(Page, nullptr);
  }
  void TearDown() override {
    if (Page)
      DestroyWindow(Page);
    for (HANDLE M : Mutexes)
      if (M)
        CloseHandle(M);
    CoUninitialize();
    TempMachineRoot::TearDown();
  }

  // The station named by the code strip of the renderer's last picture.
  int shownStation(ITaviskRenderProbe *Drawn) {
    return tavisk::testing::ui::shownStation(Drawn, rootHostPath() + "/shown.png");
  }

  HANDLE Mutexes[2] = {};
  HWND Page = nullptr;
};

TEST_F(RegionScan, EveryStationIsFoundNumberedFromTheFirstChannelAndTunesAsItself) {
  putRegion49OnTheAir();
  const std::map<uint32_t, DWORD> Stations = stationsOnTheAir();
  ASSERT_FALSE(Stations.empty());

  SessionHost TheHost;
  Host = &TheHost;
  ScanWizardModel Model(false, {Region}, TheHost);
  TheHost.Page = Page;
  TheHost.Model = &Model;
  TheHost.Session = std::make_unique<ScanSession>(Model.oldRegion(), TheHost);
  Model.selectRegion(0);
  Model.selectBand(Antenna);
  Model.next();
  ASSERT_EQ(Model.page(), 2);
  const uint32_t First = Model.firstChannel();

  Model.extraButton();
  ASSERT_TRUE(pumpUntil(240000, [&] { return Model.scanState() != ScanWizardModel::ScanState::Scanning; }))
      << "the scan did not end";
  ASSERT_EQ(Model.scanState(), ScanWizardModel::ScanState::Finished) << "failed with " << FailedWith;
  TheHost.Session.reset();
  Host = nullptr;

  // Found in the order of the band, one channel per station.
  const std::string Fine = areatables::fineTuneSubkey(Region, Antenna);
  uint32_t Channel = First;
  for (const auto &[Carrier, Number] : Stations) {
    SCOPED_TRACE(Carrier);
    std::optional<DWORD> Hz = areatables::readRegDword(Fine.c_str(), std::to_string(Channel).c_str());
    ASSERT_TRUE(Hz) << "channel " << Channel;
    EXPECT_LE(std::abs(int64_t(*Hz) - int64_t(Carrier)), 62500);
    ++Channel;
  }
  EXPECT_FALSE(areatables::readRegDword(Fine.c_str(), std::to_string(Channel).c_str())) << "a channel too many";
  EXPECT_EQ(QualtabGetCountryCode(), Region);

  // The viewer tunes each channel the scan numbered.
  GUID Clsid{};
  ASSERT_EQ(QualtabGetQvxcomGUID(&Clsid), 0);
  ICapgraph *Capgraph = nullptr;
  ASSERT_EQ(CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICapgraph, reinterpret_cast<void **>(&Capgraph)),
            S_OK);
  IQvxlTVTuner *Tuner = nullptr;
  ASSERT_EQ(Capgraph->QueryInterface(IID_IQvxlTVTuner, reinterpret_cast<void **>(&Tuner)), S_OK);
  ASSERT_EQ(Capgraph->InitCapgraph(Page, CAPGRAPH_CLIENT_VIEWER), S_OK);
  HWND Holder = nullptr;
  ASSERT_EQ(Tuner->InitGraph(Page, CAPGRAPH_CLIENT_VIEWER, &Holder), S_OK);
  uint16_t Id = 0;
  ASSERT_EQ(CHANDB_CHANDBtoKavo(uint16_t(First), Antenna, &Id), 0);
  Tuner->SetTVChannel(Id);
  ASSERT_EQ(Tuner->StartPreview(Page, 0, 0, 720, 480, 0), S_OK);
  ITaviskGraphProbe *Probe = nullptr;
  ASSERT_EQ(Capgraph->QueryInterface(IID_ITaviskGraphProbe, reinterpret_cast<void **>(&Probe)), S_OK);
  IFilterGraph *Graph = nullptr;
  ASSERT_EQ(Probe->GetTvGraph(&Graph), S_OK);
  IBaseFilter *Renderer = nullptr;
  ASSERT_EQ(Graph->FindFilterByName("Video Renderer", &Renderer), S_OK);
  ITaviskRenderProbe *Drawn = nullptr;
  ASSERT_EQ(Renderer->QueryInterface(IID_ITaviskRenderProbe, reinterpret_cast<void **>(&Drawn)), S_OK);
  Channel = First;
  for (const auto &[Carrier, Number] : Stations) {
    SCOPED_TRACE(Channel);
    ASSERT_EQ(CHANDB_CHANDBtoKavo(uint16_t(Channel), Antenna, &Id), 0);
    EXPECT_EQ(Tuner->SetTVChannel(Id), S_OK);
    EXPECT_TRUE(pumpUntil(5000, [&] { return shownStation(Drawn) == int(Number); }))
        << "shows station " << shownStation(Drawn) << ", not " << Number;
    ++Channel;
  }
  Drawn->Release();
  Renderer->Release();
  Graph->Release();
  Probe->Release();
  Tuner->ExitGraph(Page);
  Tuner->Release();
  Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_VIEWER);
  Capgraph->Release();
}

} // namespace
} // namespace areasetup
