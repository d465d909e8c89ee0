// The task allocator as an object: the one IMalloc of the process, which
// allocates and frees as CoTaskMemAlloc and CoTaskMemFree do, so a block
// from either may be freed by the other.
#pragma once

#include "platform/com/unknown.h"

struct IMalloc : IUnknown {
  virtual void *STDMETHODCALLTYPE Alloc(SIZE_T Size) = 0;
  virtual void *STDMETHODCALLTYPE Realloc(void *Block, SIZE_T Size) = 0;
  virtual void STDMETHODCALLTYPE Free(void *Block) = 0;
  // The usable size of a block, at least what was asked.
  virtual SIZE_T STDMETHODCALLTYPE GetSize(void *Block) = 0;
  // 1: the block is this allocator's; -1: cannot tell (always here).
  virtual int STDMETHODCALLTYPE DidAlloc(void *Block) = 0;
  virtual void STDMETHODCALLTYPE HeapMinimize() = 0;
};
typedef IMalloc *LPMALLOC;

extern "C" {
// Context must be 1 (MEMCTX_TASK). The object is never destroyed; its
// reference count is kept only for form.
TAVISK_PLATFORM_API HRESULT CoGetMalloc(DWORD Context, LPMALLOC *Malloc);
}
