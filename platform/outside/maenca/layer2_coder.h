// The MPEG-1 Layer II coding behind both encoder builds, through twolame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/outside/maenca/maenc_context.h"

namespace maenc {

// Each takes the context block and its size; the state lives in the block.
bool open(void *Context, size_t Size);
bool checkParameters(void *Context);
int encodeFrame(void *Context, const int16_t *Left, const int16_t *Right, uint8_t *Out);
int close(void *Context, uint8_t *Out, int *Bytes);

} // namespace maenc
