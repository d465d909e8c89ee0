// The reply reader under libFuzzer. The first byte picks the request code;
// the rest is the bytes a server sends, fed through the line assembler and
// the reply parser as the command connection does. Lines after a "." start
// the next reply of the same code, as on a live connection.
#include "vaultdb/network/net_codes.h"
#include "vaultdb/network/reply_parser.h"

#include <cstddef>
#include <cstdint>

static const uint32_t Codes[] = {
    NET_RQ_LOGIN,          NET_RQ_GET_FUNCTION,     NET_RQ_CREATE_TAPE,  NET_RQ_CREATE_TAPE2,
    NET_RQ_DELETE_TAPE,    NET_RQ_GET_TAPE_LIST,    NET_RQ_GET_TAPE_INFO, NET_RQ_GET_LIB_LIST,
    NET_RQ_GET_LIB_INFO,   NET_RQ_CREATE_RESERVE,   NET_RQ_GET_RESERVE_LIST, NET_RQ_SET_TAPE_NAME,
    NET_RQ_GET_MEMO,       NET_RQ_SET_MEMO,         NET_RQ_SET_CHANNEL_CAPTION, NET_RQ_SET_RECORD_DATE,
    NET_RQ_READ_OPEN,      NET_RQ_CLOSE_TAPE,       NET_RQ_READ_SSG,     NET_RQ_READ_SSX,
    NET_RQ_SEEK_SSG,       NET_RQ_SEEK_SSX,         NET_RQ_WRITE_OPEN,   NET_RQ_WRITE_CLOSE,
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 1)
    return 0;
  uint32_t Code = Codes[Data[0] % (sizeof(Codes) / sizeof(Codes[0]))];
  NetReplyState State;
  NetLineAssembler Lines;
  NetTapeDetails Tape;
  NetLibDetails Lib;
  std::string Text;
  NetRequest Request;
  auto fresh = [&] {
    Request = NetRequest{};
    Request.Code = Code;
    Request.OutTape = &Tape;
    Request.OutLib = &Lib;
    Request.OutText = &Text;
  };
  fresh();
  for (size_t I = 1; I < Size; ++I) {
    if (!Lines.take(char(Data[I])))
      continue;
    if (netProcessReplyLine(Request, State, Lines.line()) == NetLineOutcome::End) {
      netFinishMemo(Tape.Memo);
      fresh();
    }
    // The lists a session keeps are cut back so one input cannot grow them without end.
    if (State.TapeList.size() > 4096)
      State.TapeList.clear();
  }
  std::string Name;
  netParseDiscoveryAnswer(std::string_view(reinterpret_cast<const char *>(Data), Size), Name);
  return 0;
}
