/*
 * Keeps open tapes under numbered handles: issue steps the counter past numbers still in use, and
 * take frees the number together with the entry, so a wrapped counter can give it out again.
 */
#include "dbaccess/capsule_handles.h"

namespace dbaccess {

static constexpr LONG NumberMask = 0xFFFFF;

void CapsuleHandles::advance() {
  if (++Next >= WrapAt)
    Next = WrapTo;
}

LONG CapsuleHandles::issue(HandleKind Kind, TapeInfo *Tape) {
  // At most every number of the range is tried once.
  for (LONG Tries = 0; Tries <= WrapAt; ++Tries) {
    LONG Number = Next;
    advance();
    if (Numbers.count(Number))
      continue;
    LONG Handle = Number | LONG(Kind);
    Numbers.insert(Number);
    Open.emplace(Handle, Tape);
    return Handle;
  }
  return 0;
}

TapeInfo *CapsuleHandles::find(LONG Handle) const {
  auto Found = Open.find(Handle);
  return Found == Open.end() ? nullptr : Found->second;
}

TapeInfo *CapsuleHandles::take(LONG Handle) {
  auto Found = Open.find(Handle);
  if (Found == Open.end())
    return nullptr;
  TapeInfo *Tape = Found->second;
  // Numbers holds the bare number, so the kind's tag is masked off first.
  Numbers.erase(Handle & NumberMask);
  Open.erase(Found);
  return Tape;
}

} // namespace dbaccess
