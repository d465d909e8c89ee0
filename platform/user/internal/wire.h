// The wire format of messages between the processes of a machine root.
//
// Each process that has a message queue listens on one stream socket,
// run/windows/<pid>-<start>.sock (pid and process start time, so a pid reused
// by another process never receives a stale peer's messages). A sending
// thread keeps one connection per receiving process and writes requests on
// it; the receiving process's router thread reads them and answers on the
// same connection. Every frame is one FrameHeader, then Length payload bytes.
//
//   Post, ThreadPost          with PostCounted, no reply: the sender has
//                             checked the window and counted the message in
//                             (a window gone meanwhile drops it, counted out).
//   Post, ThreadPost, Notify  the router answers at once with a Reply whose
//                             Status is 0 or the sender's last error
//                             (ERROR_INVALID_WINDOW_HANDLE, ERROR_NOT_ENOUGH_QUOTA,
//                             ERROR_INVALID_THREAD_ID, ERROR_MESSAGE_SYNC_ONLY).
//   Field                     a change of the target process's own window that
//                             another process asks for: Message is a FieldOp,
//                             Value1 its number, the payload a property name.
//                             The router makes the change and answers at once
//                             (RemoveProp: Status 0 and the value, or
//                             ERROR_NOT_FOUND; ShowWindow: the old visibility).
//   Send                      the target thread answers with a Reply carrying
//                             the window procedure's result in Value, once it
//                             has handled the message; the router answers only
//                             when it refuses the message. WM_GETTEXT's reply
//                             carries the text as payload.
//
// Every frame names the protocol version. A receiver that meets another
// version (or a bad magic or an oversized frame) answers once with a Reply of
// its own version whose Status is ERROR_REVISION_MISMATCH and closes the
// connection; a sender that reads a reply of another version treats the peer
// as refused. Change Version whenever a field or a meaning changes.
//
// Both ends are processes of one host, so fields are in host byte order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavisk::user::wire {

constexpr uint32_t Magic = 0x57554B54; // "TKUW" read as little-endian bytes
constexpr uint16_t Version = 1;

// Larger payloads are refused: a WM_COPYDATA buffer travels in one frame.
constexpr uint32_t MaxPayload = 64u << 20;

enum class FrameKind : uint16_t {
  Post = 1,       // PostMessage to Target (a window)
  ThreadPost = 2, // PostThreadMessage to Target (a thread id)
  Send = 3,       // SendMessage / SendMessageTimeout to Target (a window)
  Notify = 4,     // SendNotifyMessage to Target (a window)
  Reply = 5,      // answer to the request whose Id it repeats
  Field = 6,      // a change of a field of Target (a window of the receiver)
};

// What a Field frame changes.
enum class FieldOp : uint32_t {
  SetProp = 1,    // payload: name with its NUL; Value1: the value
  RemoveProp = 2, // payload: name with its NUL
  Show = 3,       // Value1: the ShowWindow command
};

// How the payload of a Send or Notify stands in for lParam.
enum class PayloadKind : uint16_t {
  None = 0,     // lParam is the number in Value2
  CopyData = 1, // payload = COPYDATASTRUCT.lpData bytes; Value2 = dwData
  Text = 2,     // payload = text with its terminating NUL (WM_SETTEXT)
  TextOut = 3,  // no payload out; the reply carries up to wParam bytes back (WM_GETTEXT)
  ItemTextOut = 4, // no payload out; lParam is a buffer of Value2 bytes whose filled part
                   // the reply carries back (LB_GETTEXT, CB_GETLBTEXT: wParam is the index)
};

// Flags of a Send frame.
constexpr uint32_t SendAbortIfHung = 0x1;
// Flags of a Post or ThreadPost frame: the sender has counted the message
// into the target queue's shared count (queue_counts.h) of thread CountedTid
// and waits for no reply.
constexpr uint32_t PostCounted = 0x2;

struct FrameHeader {
  uint32_t Magic;    //  0
  uint16_t Version;  //  4
  uint16_t Kind;     //  6 FrameKind
  uint32_t Length;   //  8 payload bytes that follow the header
  uint32_t Id;       // 12 request number chosen by the sender, repeated in the Reply
  uint32_t Target;   // 16 window handle or thread id; unused in a Reply
  uint32_t Message;  // 20 message number; unused in a Reply
  uint32_t Flags;    // 24 SendAbortIfHung; unused otherwise
  uint16_t Payload;  // 28 PayloadKind
  uint16_t Reserved; // 30 zero
  uint32_t Status;   // 32 Reply: 0, or the last error the request failed with
  uint32_t CountedTid; // 36 PostCounted: the queue counted in; zero otherwise
  uint64_t Value1;   // 40 wParam (requests)
  int64_t Value2;    // 48 lParam (requests) or the result (Reply)
};
static_assert(sizeof(FrameHeader) == 56, "the frame header is 56 bytes on the wire");
static_assert(offsetof(FrameHeader, Id) == 12);
static_assert(offsetof(FrameHeader, Status) == 32);
static_assert(offsetof(FrameHeader, Value1) == 40);
static_assert(offsetof(FrameHeader, Value2) == 48);

inline FrameHeader makeHeader(FrameKind Kind) {
  FrameHeader H{};
  H.Magic = Magic;
  H.Version = Version;
  H.Kind = static_cast<uint16_t>(Kind);
  return H;
}

// True when a header may be accepted: our magic and version, a known kind
// and a payload within bounds.
inline bool headerAcceptable(const FrameHeader &H) {
  return H.Magic == Magic && H.Version == Version && H.Kind >= 1 && H.Kind <= 6 &&
         H.Length <= MaxPayload;
}

} // namespace tavisk::user::wire
