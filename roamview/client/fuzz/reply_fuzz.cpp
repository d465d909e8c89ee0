// The server's replies are outside input: whatever a hostile server sends,
// the player's reply handling keeps every field within its size, reads no
// more index bytes than its buffer holds and never posts a code that the
// request in flight cannot end with. The first byte chooses the request in
// flight; the rest arrives as the server's bytes.
#include "roamview/client/channel_list.h"
#include "roamview/client/live_session.h"
#include "roamview/client/server_session.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Puts one request in flight on a server session whose connections and callbacks are replaced by
// overrides that do nothing, give fixed answers or trap on a broken limit. A trap ends the
// process, which the fuzzer records as a failing input.
class FuzzSession : public roamview::CServerSession {
public:
  FuzzSession() : CServerSession(roamview::PlayerVersion::parse("5.1.0.0")) {}
  void begin(uint8_t Choice) {
    setState(roamview::ServerState::Idle);
    // Bytes with the top bit set go to the live session, so Choice is 0 to 127 here. The remainder
    // picks the request and bit 0x10 varies some of its arguments: 14 and 28 both log in, but only
    // 28 (0x1C) passes true to setFetchChannels(). Remainder 11 has no case of its own and shares
    // the default.
    switch (Choice % 14) {
    case 0:
      setAction(roamview::ServerAction::Connecting);
      setFetchChannels(Choice & 0x10);
      sendLogin("0123456789abcdef");
      break;
    case 1:
      refreshLists();
      break;
    case 2:
      requestTapeInfo(5);
      break;
    case 3:
      openForPlay(5);
      break;
    case 4:
      readIndex(Choice);
      break;
    case 5:
      stopPlay();
      break;
    case 6:
      requestSizes(5);
      break;
    case 7:
      deleteCapsule(5, Choice & 0x10);
      break;
    case 8:
      copyFromServer(5, "C:\\x\\0001");
      break;
    case 9:
      copyToServer(1, "name", "C:\\x\\0001");
      break;
    case 10:
      setState(roamview::ServerState::Idle);
      requestInstaller();
      break;
    case 12:
      requestReserveList();
      break;
    case 13: {
      roamview::ForwardedReservation R;
      R.Start = 2000000000;
      R.Stop = R.Start + 60u * Choice;
      // Choice 13 puts Stop 780 after Start, with Mode 1 and the blank channel prefix; 27 gives
      // 1620, Mode 0 and "Ch12".
      R.Mode = Choice % 3;
      R.Name = "name";
      R.Channel = (Choice & 0x10) ? "Ch12 Station" : "     Station";
      R.Memo = "line\r\nline";
      forwardReservation(R);
      break;
    }
    default:
      requestChannels();
      break;
    }
  }
  uint8_t Pending[64] = {};
  size_t PendingLength = 0;

protected:
  // Reports success without sending anything, so the session goes on to wait for the fuzzed reply.
  bool sendLine(const std::string &) override { return true; }
  void post(int Code, intptr_t Value) override {
    // For this code the value is a byte count, and both 0 and a completely full buffer are
    // allowed.
    if (Code == roamview::DoneIndexRead && (Value < 0 || size_t(Value) > IndexBufferSize))
      __builtin_trap();
  }
  // Port 0 fails, so both outcomes of the index connection can be reached.
  bool connectIndex(uint32_t Port) override { return Port != 0; }
  void closeIndex() override {}
  bool indexOpen() const override { return false; }
  size_t receiveIndex(uint8_t *Buffer, size_t Count) override {
    // The count is tested before memset() writes, so an oversized request stops here and not as a
    // stray memory write. Otherwise the read is answered in full.
    if (Count > IndexBufferSize)
      __builtin_trap();
    std::memset(Buffer, 0x5A, Count);
    return Count;
  }
  void discardIndex(size_t) override {}
  roamview::CChannelList *channels() override { return &List; }
  bool playerRunning() const override { return true; }
  void sizesRead(int32_t, int64_t, int64_t) override {}
  void channelsLoaded() override {}
  bool downloadOpened(uint32_t, uint32_t) override { return true; }
  void downloadPaused() override {}
  int64_t uploadSize() override { return 1000; }
  std::string uploadMemo() override { return "a\r\nb"; }
  void uploadOpened(uint32_t, uint32_t) override {}
  void uploadRefused(int) override {}
  void uploadClosed(bool) override {}
  void uploadFailed() override {}
  void notify(int, intptr_t) override {}
  void installerAnswered(uint32_t Port, uint64_t) override {
    // The port arrives as 32 bits, but a TCP port has only 16, so 65535 is the largest that may
    // get through.
    if (Port > 65535)
      __builtin_trap();
  }

private:
  roamview::CChannelList List;
};

// The live session's lines: every owned copy posted is freed by its taker.
class FuzzLive : public roamview::CLiveSession {
public:
  // The top bit is set in every Choice that arrives here, so the range is 128 to 255: 128 leaves
  // remainder 2 and resumes, 129 leaves 3 and selects a channel.
  void begin(uint8_t Choice) {
    setState(roamview::LiveState::Idle);
    switch (Choice % 6) {
    case 0:
      sendLogin("0123456789abcdef", Choice % 4);
      break;
    case 1:
      pauseLive();
      break;
    case 2:
      resumeLive();
      break;
    case 3:
      selectChannel("NHK,Tokyo");
      break;
    case 4:
      queryChannel(true);
      break;
    default:
      stopLive();
      break;
    }
  }

protected:
  bool sendLine(const std::string &) override { return true; }
  void postToLiveOwner(int Code, intptr_t Value) override { take(Code, Value); }
  void postToRequestOwner(int Code, intptr_t Value) override { take(Code, Value); }
  bool fullQualityPlayback() const override { return false; }
  void closeConnection() override {}

private:
  static void take(int Code, intptr_t Value) {
    // The notice must be tested first: LiveValueIsOwned() is true for it as well, and the second
    // branch would take the pointer for a string. The limit of 2047 is the length at which the
    // session cuts a notice's text.
    if (Code == roamview::LiveChannelNotice) {
      if (roamview::TakeLiveNotice(Value)->Text.size() > 2047)
        __builtin_trap();
    } else if (roamview::LiveValueIsOwned(Code)) {
      if (roamview::TakeLiveText(Value)->size() > 8191)
        __builtin_trap();
    }
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size == 0)
    return 0;
  // The top bit chooses the class under test; the same byte then chooses the request within it.
  if (Data[0] & 0x80) {
    FuzzLive Live;
    Live.begin(Data[0]);
    // An input of one byte is valid: the request is started and no reply bytes follow.
    Live.takeBytes(reinterpret_cast<const char *>(Data + 1), Size - 1);
    return 0;
  }
  FuzzSession Session;
  Session.begin(Data[0]);
  Session.takeBytes(reinterpret_cast<const char *>(Data + 1), Size - 1);
  // These limits are checked once, after the whole reply is consumed, so they cover what the
  // session has stored by then; the traps in the overrides act while it is still reading.
  const roamview::ServerCapsuleInfo &I = Session.capsuleInfo();
  if (I.Name.size() > roamview::ServerCapsuleInfo::MaxName || I.SourceText.size() > roamview::ServerCapsuleInfo::MaxName ||
      I.Memo.size() > roamview::ServerCapsuleInfo::MaxMemo ||
      Session.indexBytesReceived() > roamview::CServerSession::IndexBufferSize ||
      Session.lastDeleteError().size() >= roamview::CServerSession::LineBufferSize)
    __builtin_trap();
  for (const std::string &Entry : Session.cabinets())
    if (Entry.size() > 512)
      __builtin_trap();
  return 0;
}
