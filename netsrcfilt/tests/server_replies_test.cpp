// The reply lines of a server recording's verbs: what completes a verb,
// what fails it, and what the stream says on its own.
#include "netsrcfilt/server_replies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace netsrc {
namespace {

struct Case {
  const char *Name;
  ServerVerb Verb;
  bool Streaming;
  std::vector<std::string> Lines;
  int32_t State;
};

TEST(ServerRepliesTest, LinesDecideTheVerb) {
  const ServerVerb Init = ServerVerb::Initialize, Pause = ServerVerb::PauseSSG;
  const Case Cases[] = {
      {"login accepted", Init, false, {"Initialize OK", "."}, ReplyCompleted},
      {"login refused fails before its dot", Init, false, {"Initialize failed"}, ReplyFailed},
      {"database refused", Init, false, {"DB initialize failed.(5)"}, ReplyFailed},
      {"error line then dot", ServerVerb::SeekSSG, false, {"Error (1234)", "."}, ReplyFailed},
      {"unexpected line then dot", ServerVerb::GetMovieSize, false, {"Tape closed", "."}, ReplyFailed},
      {"bad size", ServerVerb::GetMovieSize, false, {"MovieSize:x", "."}, ReplyFailed},
      {"no dot yet", Pause, false, {"Pause:7"}, int32_t(Pause)},
      {"pause", Pause, false, {"Pause:7", "."}, ReplyCompleted},
      {"end notice while streaming answers nothing", Pause, true, {"NoMoreData:", "."}, int32_t(Pause)},
      {"end notice, then the verb's reply", Pause, true, {"NoMoreData:", ".", "Pause:7", "."}, ReplyCompleted},
      {"end notice before streaming is a stray line", Pause, false, {"NoMoreData:", "."}, ReplyFailed},
      {"continuous read answers with a dot alone", ServerVerb::ReadSSG, false, {"."}, ReplyCompleted},
      {"close", ServerVerb::CloseTape, true, {"Tape closed", "."}, ReplyCompleted},
      {"resume", ServerVerb::ResumeSSG, true, {"Resume:7", "."}, ReplyCompleted},
  };
  for (const Case &C : Cases) {
    ServerReplies Replies;
    Replies.setStreaming(C.Streaming);
    Replies.expect(C.Verb);
    for (const std::string &Line : C.Lines)
      Replies.take(Line);
    EXPECT_EQ(Replies.state(), C.State) << C.Name;
  }
}

TEST(ServerRepliesTest, ValuesComeFromTheirLines) {
  ServerReplies Replies;
  Replies.expect(ServerVerb::ReadOpenTape);
  Replies.take("ReadOpen:7 40123 40124");
  Replies.take(".");
  EXPECT_EQ(Replies.state(), ReplyCompleted);
  EXPECT_EQ(Replies.ReadHandle, 7u);
  EXPECT_EQ(Replies.DataPort, 40123u);
  Replies.expect(ServerVerb::GetMovieSize);
  Replies.take("MovieSize:6000000000");
  Replies.take(".");
  EXPECT_EQ(Replies.MovieSize, 6000000000LL);
  // A data port that no connection can use fails the open.
  Replies.expect(ServerVerb::ReadOpenTape);
  Replies.take("ReadOpen:7 70000 0");
  Replies.take(".");
  EXPECT_EQ(Replies.state(), ReplyFailed);
  // Lines with no verb waiting change nothing, and a later failure of the
  // connection leaves a completed reply as it is.
  Replies.expect(ServerVerb::CloseTape);
  Replies.take("Tape closed");
  Replies.take(".");
  Replies.take("Error (3)");
  Replies.take(".");
  Replies.fail();
  EXPECT_EQ(Replies.state(), ReplyCompleted);
}

} // namespace
} // namespace netsrc
