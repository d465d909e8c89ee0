// The key state of each thread, kept from the key messages the thread takes
// from its queue, and the US layout that TranslateMessage reads it with.
#pragma once

#include "platform/user/user_types.h"

#include <cstdint>

namespace tavisk::user {

// Updates the calling thread's key state with a key message it took.
void noteKeyMessage(const MSG &Msg);

// The last key the calling thread took a key-down message of (so a lone
// Alt, pressed and let go with no key between, can be told apart).
int lastKeyDown();

// The calling thread's state of a key: 0x80 down, 0x01 toggled (Caps Lock).
uint8_t keyState(int Key);

// The character a key gives on the US layout in the calling thread's key
// state (Shift, Caps Lock, Ctrl), or 0 for none.
char characterOf(int Key);

// The character (a code point) a key message's key gives in the calling
// thread's key state: on the host's layout where a display installed one,
// else on the US layout; 0 for none. Scan is the message's scan code.
uint32_t characterOfKey(int Key, unsigned Scan);

} // namespace tavisk::user
