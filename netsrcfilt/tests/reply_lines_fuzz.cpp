// The server recording's reply handling on arbitrary bytes: lines assembled
// as the reply thread does, handed to the replies of every verb in turn,
// streaming or not.
#include "common/netline/line_assembler.h"
#include "netsrcfilt/server_replies.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  netsrc::ServerReplies Replies;
  NetLineAssembler Lines;
  int32_t Verb = 1;
  Replies.expect(netsrc::ServerVerb(Verb));
  for (size_t I = 0; I < Size; ++I) {
    if (!Lines.take(char(Data[I])))
      continue;
    Replies.take(Lines.line());
    if (Replies.state() >= netsrc::ReplyCompleted) {
      Verb = Verb % 8 + 1;
      Replies.setStreaming(Verb > 5);
      Replies.expect(netsrc::ServerVerb(Verb));
    }
  }
  return 0;
}
