/*
 * Provides one process-wide IMalloc that forwards to the CoTaskMem functions and is handed out by
 * CoGetMalloc.
 */
#include "platform/com/malloc.h"

#include "platform/com/objbase.h"

#include <malloc.h>

namespace {

class TaskAllocator final : public IMalloc {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void **Object) override {
    if (!Object)
      return E_POINTER;
    if (Iid != IID_IUnknown && Iid != IID_IMalloc) {
      *Object = nullptr;
      return E_NOINTERFACE;
    }
    *Object = static_cast<IMalloc *>(this);
    return S_OK;
  }
  // The one allocator lives as long as the process.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  // The counts are constants, so no number of Release calls destroys the shared object.
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  void *STDMETHODCALLTYPE Alloc(SIZE_T Size) override { return CoTaskMemAlloc(Size); }
  void *STDMETHODCALLTYPE Realloc(void *Block, SIZE_T Size) override {
    return CoTaskMemRealloc(Block, Size);
  }
  void STDMETHODCALLTYPE Free(void *Block) override { CoTaskMemFree(Block); }
  SIZE_T STDMETHODCALLTYPE GetSize(void *Block) override {
    // This asks the C library directly, so it depends on CoTaskMemAlloc returning blocks of the C
    // heap. Null gives the largest SIZE_T.
    return Block ? ::malloc_usable_size(Block) : static_cast<SIZE_T>(-1);
  }
  int STDMETHODCALLTYPE DidAlloc(void *Block) override { return Block ? -1 : 0; }
  void STDMETHODCALLTYPE HeapMinimize() override {}
};

} // namespace

extern "C" HRESULT CoGetMalloc(DWORD Context, LPMALLOC *Malloc) {
  if (!Malloc)
    return E_INVALIDARG;
  // Created on the first call with a non-null Malloc, even if Context is then refused.
  static TaskAllocator *Allocator = new TaskAllocator;
  if (Context != 1) {
    *Malloc = nullptr;
    return E_INVALIDARG;
  }
  *Malloc = Allocator;
  return S_OK;
}
