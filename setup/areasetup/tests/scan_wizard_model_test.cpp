// The scan wizard's rules by its notifications, and a scan through the real
// sweep and scan thread on a scripted tuner.
#include "setup/areasetup/auto_tune_messages.h"
#include "setup/areasetup/scan_thread.h"
#include "setup/areasetup/scan_wizard_model.h"
#include "setup/areasetup/tests/scripted_tuner.h"

#include "setup/common/area_keys.h"
#include "setup/common/area_settings.h"
#include "setup/common/fine_tune_table.h"
#include "setup/common/reg_values.h"
#include "setup/common/testing/suite_files.h"

#include "lookup/qualtab/qualtab.h"
#include "tools/testing/temp_machine_root.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <string>
#include <vector>

namespace areasetup {
namespace {

// Drives the scan wizard's model through its notification methods and checks button states, texts,
// stored tables and the log of what the model asked its host to do. The host records each request
// and passes table work on to the real code. A started scan runs the real sweep on its own thread,
// and its messages wait in a locked queue until the test calls deliverUntilEnd, which hands them
// to the model on the test's thread. Found channels take a shorter path, straight from the sweep
// into the model's list.
const std::string ChannelTable = "C:\\CHANNEL.SDB";
const std::string TuneKey = "Software\\Corvane Corporation\\Tavisk\\Capgraph\\TVTune";
// Tests choose a region by its index in this list: index 2 is 44, the current region after SetUp,
// and index 4 is 49.
const std::vector<int> Regions = {1, 81, 44, 33, 49};

// The wizard's host: the real tables and a real scan thread over a scripted
// tuner; the page's messages queue up until the test delivers them.
class TestHost : public TableStoringHost, public SweepListener {
public:
  TestHost() : TableStoringHost(ChannelTable, "#\n") {
    // The tuner and the decoder write through Log without a null check, so both need it before a
    // sweep can use them. Sharing one log keeps the order of calls across the two.
    Tuner.Log = &Standards;
    Decoder.Log = &Standards;
  }

  void startScan() override {
    Calls.push_back("start");
    // Each start gets a fresh sweep for the region chosen at that moment. The assignment destroys
    // the previous sweep, so an earlier scan's thread must have finished with it by then.
    Engine = std::make_unique<CAutoTuneSweep>(Model->newRegion());
    Engine->SetRegion(Model->newRegion());
    Engine->Bind(this, &Tuning, nullptr, &Tuner, &Decoder);
    // Plays a start that fails: the message is queued as the sweep's own would be, but no thread
    // is started. The model learns of the failure when the test delivers the queue.
    if (FailStartWith) {
      post(WM_AUTOTUNE_FAILED, FailStartWith);
      return;
    }
    ASSERT_EQ(Thread.start(*Engine), S_OK);
  }
  void stopScanThread() override {
    Calls.push_back("stop thread");
    Thread.stop();
  }
  void tuneFirstChannel(uint32_t Channel, int Band) override {
    Calls.push_back("tune " + std::to_string(Channel) + " band " + std::to_string(Band));
  }
  void endCaptureSession() override { Calls.push_back("end session"); }
  // The table overrides log the request and then let the base class do the real work, so a test
  // can check both the order of the steps and what was stored.
  void writeFineTuneTable(int Region, int Band, const areatables::FoundChannels &Found) override {
    Calls.push_back("fine-tune table");
    TableStoringHost::writeFineTuneTable(Region, Band, Found);
  }
  void writeChannelTable(int Region, int Band, const areatables::FoundChannels &Found) override {
    Calls.push_back("channel table");
    TableStoringHost::writeChannelTable(Region, Band, Found);
  }
  void copyFineTuneTable(int Old, int New, int Band) override {
    Calls.push_back("copy fine-tune table");
    TableStoringHost::copyFineTuneTable(Old, New, Band);
  }
  void closeWizard(int Result) override { Calls.push_back("close " + std::to_string(Result)); }

  // SweepListener, on the scan thread.
  void post(UINT Message, WPARAM W) override {
    // Messages come from the scan thread, and from the test's thread when a start is made to fail,
    // so the queue is guarded by the lock.
    std::lock_guard<std::mutex> G(Lock);
    Queue.push_back({Message, W});
    Arrived.notify_all();
  }
  // Goes past the queue: the model's list grows on the caller's thread while the page's messages
  // still wait. A test can therefore see found channels before it delivers anything.
  HRESULT addFoundChannel(ULONG Hz, bool NoChannel) override { return Model->addFoundChannel(Hz, NoChannel); }

  // Delivers the page's messages until the sweep's last one.
  void deliverUntilEnd() {
    for (;;) {
      std::unique_lock<std::mutex> L(Lock);
      // The 60 seconds apply to each message, not to the whole scan. On a timeout the assertion
      // leaves this method alone; the calling test goes on with the failure recorded.
      ASSERT_TRUE(Arrived.wait_for(L, std::chrono::seconds(60), [&] { return !Queue.empty(); }))
          << "the sweep never ended";
      auto [Message, W] = Queue.front();
      Queue.pop_front();
      // The lock is given up before the model is called: handling the last message makes the model
      // stop the scan thread, and that thread needs the lock whenever it posts.
      L.unlock();
      switch (Message) {
      case WM_AUTOTUNE_FREQUENCY:
        Model->onFrequency(W);
        break;
      case WM_AUTOTUNE_PROGRESS:
        Model->onProgress(W);
        break;
      case WM_AUTOTUNE_DONE:
        Model->onDone();
        return;
      case WM_AUTOTUNE_FAILED:
        Model->onFailed(W);
        return;
      }
    }
  }

  ScanWizardModel *Model = nullptr;
  std::vector<std::string> Calls;
  test::ScriptedTuning Tuning;
  test::StandardLog Standards;
  test::RecordingTuner Tuner;
  test::RecordingDecoder Decoder;
  WPARAM FailStartWith = 0;

private:
  // Declared before Thread and so destroyed after it, which keeps the sweep alive as long as the
  // thread object that was started on it.
  std::unique_ptr<CAutoTuneSweep> Engine;
  ScanThread Thread;
  std::mutex Lock;
  std::condition_variable Arrived;
  std::deque<std::pair<UINT, WPARAM>> Queue;
};

class ScanWizard : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    if (HasFatalFailure())
      return;
    // With 44 as the current region, choosing 49 is a change of region and choosing 44 is not; the
    // shortcut rules depend on that difference.
    ASSERT_EQ(QualtabSetCountryCode(44), 0);
    // A short PAL band with two stations, so a scan takes a moment.
    set(TuneKey + "\\PAL", "Min Freq Set Value", 45250000);
    set(TuneKey + "\\PAL", "Max Freq Set Value", 70000000);
    Host.Tuning.stations({48250000, 62250000});
  }
  static void set(const std::string &Key, const char *Name, DWORD Value) {
    areatables::RegKey K;
    ASSERT_TRUE(K.create(Key));
    ASSERT_TRUE(K.setDword(Name, Value));
  }
  std::unique_ptr<ScanWizardModel> open(bool FirstSetup) {
    auto M = std::make_unique<ScanWizardModel>(FirstSetup, Regions, Host);
    // The host keeps a plain pointer, so the caller must hold the returned model for as long as a
    // scan or its queued messages can still reach it.
    Host.Model = M.get();
    M->showPage1();
    return M;
  }
  static bool exists(const std::string &Path) { return GetFileAttributes(Path.c_str()) != INVALID_FILE_ATTRIBUTES; }

  TestHost Host;
};

TEST_F(ScanWizard, FirstSetupCannotBeLeftOrShortened) {
  auto M = open(true);
  EXPECT_TRUE(M->topmost());
  EXPECT_FALSE(M->closeCommandAllowed());
  EXPECT_FALSE(M->cancelButton().Enabled);
  M->selectRegion(4);
  M->tickShortcut(true);
  // The tick has no effect at a first set-up, so Next stays enabled even though region 49 was
  // chosen and the box ticked.
  EXPECT_FALSE(M->shortcutEnabled());
  EXPECT_TRUE(M->nextButton().Enabled);
  EXPECT_EQ(M->regions()[M->selectedRegion()], 49);
}

// A card that cannot scan must not hold the person at a first set-up: once a
// scan failed, Cancel and the close command let them leave.
TEST_F(ScanWizard, AFirstSetupWhoseScanFailedCanBeLeft) {
  Host.FailStartWith = 8; // the card hands out no tuning parts
  auto M = open(true);
  M->selectRegion(4);
  M->next();
  M->extraButton();
  Host.deliverUntilEnd();
  EXPECT_EQ(M->statusText(), TextScanFailed);
  EXPECT_TRUE(M->cancelButton().Enabled);
  EXPECT_FALSE(M->closeCommandAllowed()) << "never on the scan page";
  M->back();
  EXPECT_EQ(M->page(), 1);
  EXPECT_TRUE(M->cancelButton().Enabled);
  EXPECT_TRUE(M->closeCommandAllowed());
  EXPECT_FALSE(M->shortcutEnabled()) << "still nothing to copy";
  M->cancel();
  // Cancelling closes with result 2, while the shortcut and a finished scan close with 1.
  EXPECT_EQ(Host.Calls.back(), "close 2");
}

TEST_F(ScanWizard, ShortcutRuleByRegionBandAndTick) {
  struct Case {
    int RegionIndex, Band;
    bool Ticked;
    bool Enabled, Extra, Next;
  } Cases[] = {
      {2, 0, true, false, false, true},  // region unchanged
      {4, 0, false, true, false, true},  // allowed, not ticked
      {4, 0, true, true, true, false},   // allowed and ticked
      {4, 1, true, false, false, true},  // band changed: only a scan
  };
  // A new model for each case keeps one case's choices out of the next. No case closes the wizard
  // or scans, so 44 stays preselected throughout. In the third case, region 49 on band 0 with the
  // tick, the extra button takes over and Next goes off.
  for (const Case &C : Cases) {
    auto M = open(false);
    EXPECT_EQ(M->regions()[M->selectedRegion()], 44) << "the current region is preselected";
    EXPECT_TRUE(M->closeCommandAllowed());
    M->selectRegion(C.RegionIndex);
    M->selectBand(C.Band);
    M->tickShortcut(C.Ticked);
    EXPECT_EQ(M->shortcutEnabled(), C.Enabled) << C.RegionIndex << "," << C.Band;
    EXPECT_EQ(M->extra().Enabled, C.Extra) << C.RegionIndex << "," << C.Band;
    EXPECT_EQ(M->nextButton().Enabled, C.Next) << C.RegionIndex << "," << C.Band;
  }
}

TEST_F(ScanWizard, ShortcutCopiesTheFineTuneTableAndClosesWithoutAScan) {
  // Region 44 gets channel 5 at 175.25 MHz; after the copy the same number and frequency must
  // stand under region 49.
  ASSERT_TRUE(areatables::WriteFineTuneTable(44, 0, {{5, 175250000}}));
  auto M = open(false);
  M->selectRegion(4);
  M->tickShortcut(true);
  M->extraButton();
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"copy fine-tune table", "close 1"}));
  EXPECT_EQ(QualtabGetCountryCode(), 49);
  EXPECT_EQ(areatables::readRegDword(areatables::fineTuneSubkey(49, 0).c_str(), "5"), 175250000u);
  EXPECT_FALSE(exists(ChannelTable));
  EXPECT_FALSE(areatables::readRegDword(areatables::AreaSetupKey, "Band"));
}

TEST_F(ScanWizard, ScanStoresItsChannelsInOrder) {
  // Region 49's antenna band numbered from channel 2.
  set("Software\\Corvane Corporation\\Tavisk\\Pellum\\CH\\49\\0", "ch min", 2);
  set("Software\\Corvane Corporation\\Tavisk\\Pellum\\CH\\49\\0", "ch max", 12);
  auto M = open(false);
  M->selectRegion(4);
  M->next();
  EXPECT_EQ(M->page(), 2);
  EXPECT_FALSE(M->closeCommandAllowed());
  EXPECT_FALSE(M->finishAllowed());
  EXPECT_EQ(M->extraText(), TextStart);
  EXPECT_EQ(M->firstChannel(), 2u);
  M->extraButton();
  EXPECT_EQ(M->scanState(), ScanWizardModel::ScanState::Scanning);
  EXPECT_FALSE(M->backButton().Enabled);
  EXPECT_FALSE(M->cancelButton().Enabled);
  EXPECT_EQ(M->extraText(), TextStop);
  Host.deliverUntilEnd();

  // The first channel is tuned while the capture session is still open, and the tables are written
  // after the thread has stopped and the session has ended.
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"start", "stop thread", "tune 2 band 0", "end session",
                                                  "fine-tune table", "channel table"}));
  EXPECT_EQ(M->scanState(), ScanWizardModel::ScanState::Finished);
  EXPECT_EQ(M->progress(), 100);
  EXPECT_EQ(M->statusText(), TextScanFinished);
  EXPECT_EQ(M->extraText(), TextClose);
  EXPECT_FALSE(M->nextButton().Visible || M->backButton().Visible || M->cancelButton().Visible ||
               M->helpButton().Visible);
  EXPECT_TRUE(M->found().empty()) << "the list is stored, then cleared";
  EXPECT_EQ(QualtabGetCountryCode(), 49);
  // Numbers rise with the carrier from "ch min": 48.25 MHz becomes channel 2 and 62.25 MHz becomes
  // channel 3.
  EXPECT_EQ(areatables::readRegDword(areatables::fineTuneSubkey(49, 0).c_str(), "2"), 48250000u);
  EXPECT_EQ(areatables::readRegDword(areatables::fineTuneSubkey(49, 0).c_str(), "3"), 62250000u);
  // The lone # line is the comment text TestHost gave its base class; one row per found channel
  // follows, in the same order.
  EXPECT_EQ(areatables::testing::readSuiteFile(ChannelTable), "# version: 2\r\n#\n2,0,1,0,2,CH002,CH002\r\n3,0,1,0,3,CH003,CH003\r\n");

  M->cancel();
  EXPECT_EQ(Host.Calls.back(), "close 1") << "after a finished scan only closing is left";
}

TEST_F(ScanWizard, EmptyBandStoresOneChannel) {
  // Without carriers every measurement answers "not locked". The scan must still finish and store
  // one entry, here under channel 1, with the no-channel frequency.
  Host.Tuning.stations({});
  auto M = open(false);
  M->selectRegion(4);
  M->next();
  M->extraButton();
  Host.deliverUntilEnd();
  EXPECT_EQ(areatables::readRegDword(areatables::fineTuneSubkey(49, 0).c_str(), "1"), NoChannelFrequencyHz);
}

TEST_F(ScanWizard, StopDropsWhatWasFoundAndTheNextStartBeginsAgain) {
  auto M = open(false);
  M->selectRegion(4);
  M->next();
  // Stop once the first station was found, as a user would.
  std::promise<void> PastFirstStation;
  Host.Tuning.AfterMeasure = [&](size_t N) {
    // Runs on the sweep's thread. By measurement 15 the first station has been added, which the
    // check of found() below confirms. Testing for equality also keeps set_value to a single call;
    // a second one would throw.
    if (N != 15)
      return;
    PastFirstStation.set_value();
    // Hold the sweep here until the page asks it to stop, so it cannot
    // finish first.
    HANDLE Stop = OpenEvent(SYNCHRONIZE, FALSE, AutoTuneStopEventName);
    WaitForSingleObject(Stop, 60000);
    CloseHandle(Stop);
  };
  M->extraButton();
  ASSERT_EQ(PastFirstStation.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  // The sweep is held inside its callback at this point, so the list does not change while it is
  // read here.
  EXPECT_FALSE(M->found().empty());
  M->extraButton(); // stop
  // The state turns Idle with the press itself, before the sweep's last message has been
  // delivered.
  EXPECT_EQ(M->scanState(), ScanWizardModel::ScanState::Idle);
  Host.deliverUntilEnd();
  EXPECT_EQ(M->statusText(), TextScanFailed);
  EXPECT_TRUE(M->found().empty());
  EXPECT_TRUE(M->backButton().Enabled);
  EXPECT_TRUE(M->cancelButton().Enabled);
  EXPECT_EQ(M->extraText(), TextStart);
  EXPECT_FALSE(exists(ChannelTable));

  Host.Calls.clear();
  Host.Tuning.AfterMeasure = nullptr;
  // Measured still holds the first scan's entries, so its size is the index of the second scan's
  // first measurement. That must be 45.25 MHz, the lower limit set in SetUp.
  size_t Before = Host.Tuning.Measured.size();
  M->extraButton();
  Host.deliverUntilEnd();
  EXPECT_EQ(Host.Tuning.Measured[Before], 45250000u) << "a new scan starts at the bottom";
  EXPECT_TRUE(exists(ChannelTable));
}

TEST_F(ScanWizard, FailedStartReturnsToIdle) {
  Host.FailStartWith = 7; // the capture component is held by the viewer
  auto M = open(false);
  M->next();
  M->extraButton();
  Host.deliverUntilEnd();
  EXPECT_EQ(M->scanState(), ScanWizardModel::ScanState::Idle);
  EXPECT_EQ(M->statusText(), TextScanFailed);
  // A failed start still stops the thread and ends the session, but tunes nothing and writes no
  // table.
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"start", "stop thread", "end session"}));
  M->back();
  EXPECT_EQ(M->page(), 1);
}

TEST_F(ScanWizard, AddFoundChannelNumbersFromTheFirstChannel) {
  auto M = open(false);
  M->next();
  EXPECT_EQ(M->addFoundChannel(0, true), S_OK);
  // The second marker is answered with S_OK yet adds nothing. The first one keeps its place, so
  // the station that follows is entry 1 and gets the first channel's number plus one.
  EXPECT_EQ(M->addFoundChannel(0, true), S_OK);
  ASSERT_EQ(M->found().size(), 1u) << "the marker adds only to an empty list";
  EXPECT_EQ(M->addFoundChannel(55250000, false), S_OK);
  areatables::FoundChannels F = M->found();
  EXPECT_EQ(F[1].Channel, M->firstChannel() + 1);
  EXPECT_EQ(F[1].FrequencyHz, 55250000u);
}

} // namespace
} // namespace areasetup
