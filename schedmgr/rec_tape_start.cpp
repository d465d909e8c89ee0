// Starting a recording: the viewer's new tape, the TV graph, tuning and the
// encoder's first step. Every failed step tears down what was built and
// answers its own end code; a tape made for the viewer is deleted again.
#include "schedmgr/rec_tape.h"

#include "schedmgr/rec_messages.h"
#include "schedmgr/rec_time.h"
#include "schedmgr/res_text.h"

#include "lookup/chandb/chandb.h"
#include "vaultdb/vaultdb.h"

#include <cstring>

namespace schedmgr {

namespace {

constexpr DWORD NewTapeCabinet = 1;
constexpr const char *Creator = "Rostrel";
// The name taken when the base name and its forms "(2)" to "(99)" are all used.
constexpr const char *LastResortName = "新規";

// The caption of a channel or input as the new tape shows it.
std::string captionOf(DWORD Channel) {
  const uint16_t Id = uint16_t(Channel);
  // One byte more than the captions may fill, so the text always ends.
  char Caption[257] = {};
  if (CHANDB_KavotoCaption(Id, Caption, 256) == 0)
    return Caption;
  std::memset(Caption, 0, sizeof(Caption));
  if (CHANDB_IsExInputForKavo(Id) == 0) {
    CHANDB_KavotoShortCaption(Id, Caption, 256);
    return Caption;
  }
  uint16_t Number = 0, Band = 0;
  if (CHANDB_KavotoCHANDB(Id, &Number, &Band) != 0)
    return " ";
  if (CHANDB_IsAirForKavo(Id) == 0)
    return formatText("%dCH", {int64_t(Number)});
  if (CHANDB_IsCableForKavo(Id) == 0)
    return formatText("C%dCH", {int64_t(Number)});
  return {};
}

} // namespace

DWORD CRecTape::StartRequestedRecording() {
  // Before the component is ready there is nothing to record with.
  if (!Capgraph)
    return START_INIT_GRAPH;
  const DWORD Hardware = GetHardwareValue1();
  auto refuse = [&](DWORD Code) {
    if (Code != 0 && Hardware != 0)
      postToViewer(REC_CONTROL_STARTED, 1);
    return Code;
  };
  if (RecordingMutex.held()) {
    ReportMessage(2009, 0);
    return refuse(START_MUTEX_HELD);
  }
  if (IsRecording()) {
    ReportMessage(2000, 0);
    return refuse(START_RECORDING);
  }
  ReservationID = 0;
  DWORD NewTape = 0;
  if (DWORD Code = CreateRecordingTape(NewTape))
    return refuse(Code);
  TapeID = NewTape;
  auto dropTape = [&] { KavoDeleteTape(ClientWindow, NewTape, 0); };
  if (Capgraph->put_RecordingTapeID(NewTape) != S_OK) {
    ReportMessage(2500, 0);
    dropTape();
    AbortGraph();
    return refuse(START_PUT_TAPE);
  }
  DWORD Seconds = 0;
  if (Capgraph->get_MAXRecordingTime(&Seconds) != S_OK) {
    ReportMessage(2501, 0);
    dropTape();
    AbortGraph();
    return refuse(START_MAX_TIME);
  }
  if (DWORD Code = StartRecordingGraph()) {
    dropTape();
    return refuse(Code);
  }
  RequestedEnd.reset();
  MaximumEnd = Seconds;
  return 0;
}

DWORD CRecTape::CreateRecordingTape(DWORD &NewTape) {
  const int64_t Now = nowSeconds();
  DWORD Channel = 0;
  if (Tuner->GetTVChannel(&Channel) != S_OK) {
    ReportMessage(2511, 0);
    AbortGraph();
    return START_NO_CHANNEL;
  }
  const std::string Caption = captionOf(Channel);
  const std::string Base = resTime(307, Now) + " " + Caption;

  std::string Name = LastResortName;
  for (int Form = 1; Form <= 99; ++Form) {
    const std::string Candidate = Form == 1 ? Base : formatText("%s(%d)", {Base, int64_t(Form)});
    DWORD Found = 0;
    const DWORD Code =
        retryOnLock([&] { return Db->QueryTapeName(ClientWindow, &Found, Candidate.c_str(), NewTapeCabinet); });
    if (Code != 0) {
      ReportDatabaseError(Code);
      AbortGraph();
      return START_NAME_LOOKUP;
    }
    if (Found == 0) {
      Name = Candidate;
      break;
    }
  }

  DWORD Quality = 0;
  if (DWORD Code = retryOnLock([&] { return Db->GetTapeStandardInfo(ClientWindow, &Quality); })) {
    ReportDatabaseError(Code);
    AbortGraph();
    return START_NO_QUALITY;
  }
  DWORD Tape = 0;
  if (DWORD Code = retryOnLock(
          [&] { return Db->CreateTape(ClientWindow, &Tape, Name.c_str(), NewTapeCabinet, Creator, 0, Quality); })) {
    ReportDatabaseError(Code);
    if (Tape != 0)
      KavoSetTapeStatus(ClientWindow, Tape, 9);
    AbortGraph();
    return START_CREATE_TAPE;
  }
  if (DWORD Code = retryOnLock([&] { return Db->SetTapeSource(ClientWindow, Tape, Channel, Caption.c_str()); })) {
    ReportDatabaseError(Code);
    KavoSetTapeStatus(ClientWindow, Tape, 9);
    KavoDeleteTape(ClientWindow, Tape, 0);
    AbortGraph();
    return START_TAPE_SOURCE;
  }
  NewTape = Tape;
  return 0;
}

DWORD CRecTape::StartRecordingGraph() {
  HWND Holder = nullptr;
  if (Tuner->InitGraph(ClientWindow, CAPGRAPH_CLIENT_RECORDER, &Holder) != S_OK) {
    ReportMessage(2504, 0);
    AppendTapeMemo(2504, 0);
    AbortGraph();
    return START_INIT_GRAPH;
  }
  if (DWORD Code = TuneForTape())
    return Code;
  DWORD OpenResult = 0;
  const HRESULT Started = Tuner->StartCapture1stStep(ClientWindow, &OpenResult, TapeID);
  if (Started == S_OK && OpenResult == 0)
    return 0;
  if (OpenResult != 0)
    ReportDatabaseError(OpenResult);
  ReportMessage(2505, 0);
  AppendTapeMemo(2505, 0);
  AbortGraph();
  return START_CAPTURE;
}

DWORD CRecTape::TuneForTape() {
  TapeInfo *Info = nullptr;
  if (DWORD Code = retryOnLock([&] { return Db->GetTapeInfoLight(ClientWindow, TapeID, &Info); })) {
    Log.LogId(6061);
    ReportDatabaseError(Code);
    AbortGraph();
    return START_TAPE_INFO;
  }
  const DWORD Channel = Info->Channel;
  const DWORD Quality = Info->Quality;
  KavoFreeTape(ClientWindow, Info);
  auto fail = [&](UINT Id, DWORD Code) {
    ReportMessage(Id, 0);
    AppendTapeMemo(Id, 0);
    AbortGraph();
    return Code;
  };
  if (HardwareInfo && !IsChannelAvailable(Channel))
    return fail(2512, START_CHANNEL_UNAVAILABLE);
  // Another program recording from the tuner refuses the channel in words
  // of its own: the channel itself is not at fault.
  const HRESULT Tuned = Tuner->SetTVChannel(Channel);
  if (Tuned == CAPGRAPH_E_TUNER_RECORDING)
    return fail(2513, START_TUNE);
  if (Tuned != S_OK)
    return fail(2510, START_TUNE);
  if (Tuner->SetEncParams(Quality) != S_OK)
    return fail(2509, START_ENC_PARAMS);
  return 0;
}

void CRecTape::AbortGraph() {
  DWORD Ignored = 0;
  Tuner->StopCapture2ndStep(&Ignored);
  Tuner->ExitGraph(ClientWindow);
  ChangeRecStatus(REC_IDLE);
}

} // namespace schedmgr
