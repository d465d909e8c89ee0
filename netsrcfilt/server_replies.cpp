/*
 * Turns the server's reply lines into one outcome for the verb being awaited. A single atomic
 * integer holds first the verb's number, then 10 or 11, so take knows from it alone which lines to
 * accept. Values parsed on the way are plain fields, published by the release store that ends the
 * reply.
 */
#include "netsrcfilt/server_replies.h"

#include "common/netline/line_assembler.h"
#include "common/netline/line_scan.h"

namespace netsrc {

void ServerReplies::expect(ServerVerb Verb) {
  // Cleared before the new verb is published, so its first line cannot meet the mark of the
  // previous reply.
  m_bBadLine = false;
  m_State.store(int32_t(Verb), std::memory_order_release);
}

void ServerReplies::fail() {
  const int32_t Now = state();
  if (Now > 0 && Now < ReplyCompleted)
    m_State.store(ReplyFailed, std::memory_order_release);
}

static bool handleValue(std::string_view Line, std::string_view Prefix, int32_t &Value) {
  NetLineScan Scan(Line);
  return Scan.literal(Prefix) && Scan.number(Value);
}

bool ServerReplies::expected(ServerVerb Verb, std::string_view Line) {
  NetLineScan Scan(Line);
  int32_t A = 0, B = 0;
  switch (Verb) {
  case ServerVerb::Initialize:
    return Line == "Initialize OK";
  case ServerVerb::ReadOpenTape:
    // "ReadOpen:handle port third"; the third value is of no use here.
    if (!Scan.literal("ReadOpen:") || !Scan.number(A) || !Scan.number(B) || B <= 0 || B > 65535)
      return false;
    // Stored only after the whole line has parsed: a port of 0 or 70000 leaves the former handle
    // and port.
    ReadHandle = uint32_t(A);
    DataPort = uint32_t(B);
    return true;
  case ServerVerb::GetMovieSize: {
    int64_t Size = 0;
    if (!Scan.literal("MovieSize:") || !Scan.number64(Size) || Size < 0)
      return false;
    MovieSize = Size;
    return true;
  }
  case ServerVerb::SeekSSG:
    return handleValue(Line, "SeekEnd:", A);
  case ServerVerb::ReadSSG:
    return Scan.literal("MovieData:") && Scan.number(A) && Scan.number(B);
  case ServerVerb::PauseSSG:
    return handleValue(Line, "Pause:", A);
  case ServerVerb::ResumeSSG:
    return handleValue(Line, "Resume:", A);
  case ServerVerb::CloseTape:
    return Line == "Tape closed";
  case ServerVerb::None:
    return false;
  }
  return false;
}

void ServerReplies::take(std::string_view Line) {
  // The end notice of the stream and its own ".", whenever they come.
  if (m_bInEndNotice) {
    if (Line == ".")
      m_bInEndNotice = false;
    return;
  }
  // When not streaming, this line falls through and counts as a bad line for an awaited verb.
  if (Line == "NoMoreData:" && m_bStreaming.load(std::memory_order_acquire)) {
    m_bInEndNotice = true;
    m_bEndOfData.store(true, std::memory_order_release);
    return;
  }
  const int32_t Now = state();
  if (Now <= 0 || Now >= ReplyCompleted)
    return;
  if (Line == ".") {
    m_State.store(m_bBadLine ? ReplyFailed : ReplyCompleted, std::memory_order_release);
    return;
  }
  // A refused login answers no later verb: fail now rather than at the
  // next verb's time-out.
  if (Line == "Initialize failed" || Line.starts_with("DB initialize failed.")) {
    m_State.store(ReplyFailed, std::memory_order_release);
    return;
  }
  uint32_t Number = 0;
  if (netServerErrorLine(Line, Number)) {
    ServerError = Number;
    // The verb stays awaited until its ".": failing here would leave that "." to complete the next
    // verb.
    m_bBadLine = true;
    return;
  }
  if (!expected(ServerVerb(Now), Line))
    m_bBadLine = true;
}

} // namespace netsrc
