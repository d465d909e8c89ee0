// Samples and the allocators that own them. A sample's last Release hands it
// back to its allocator's free list; the allocator waits for every sample to
// come back before it frees the memory, so a decommit never pulls a buffer
// from under a filter still holding one.
#pragma once

#include "platform/dshow/base/locks.h"
#include "platform/dshow/base/media_type.h"
#include "platform/dshow/base/unknown.h"

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>

class CBaseAllocator;

class CMediaSample : public IMediaSample2 {
public:
  CMediaSample(LPCSTR Name, CBaseAllocator *Allocator, HRESULT *Result, BYTE *Buffer = nullptr, LONG Length = 0);
  virtual ~CMediaSample();
  CMediaSample(const CMediaSample &) = delete;
  CMediaSample &operator=(const CMediaSample &) = delete;

  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // Points the sample at another buffer (allocators that do not own memory).
  HRESULT SetPointer(BYTE *Buffer, LONG Length);

  STDMETHODIMP GetPointer(BYTE **Buffer) override;
  STDMETHODIMP_(LONG) GetSize() override { return Size; }
  STDMETHODIMP GetTime(REFERENCE_TIME *Start, REFERENCE_TIME *End) override;
  STDMETHODIMP SetTime(REFERENCE_TIME *Start, REFERENCE_TIME *End) override;
  STDMETHODIMP IsSyncPoint() override;
  STDMETHODIMP SetSyncPoint(BOOL SyncPoint) override;
  STDMETHODIMP IsPreroll() override;
  STDMETHODIMP SetPreroll(BOOL Preroll) override;
  STDMETHODIMP_(LONG) GetActualDataLength() override { return Actual; }
  STDMETHODIMP SetActualDataLength(LONG Length) override;
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE **Type) override;
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE *Type) override;
  STDMETHODIMP IsDiscontinuity() override;
  STDMETHODIMP SetDiscontinuity(BOOL Discontinuity) override;
  STDMETHODIMP GetMediaTime(LONGLONG *Start, LONGLONG *End) override;
  STDMETHODIMP SetMediaTime(LONGLONG *Start, LONGLONG *End) override;
  STDMETHODIMP GetProperties(DWORD Size, BYTE *Properties) override;
  STDMETHODIMP SetProperties(DWORD Size, const BYTE *Properties) override;

  // Back to a blank state before the sample returns to the free list.
  void ResetForReuse();

protected:
  friend class CBaseAllocator;
  friend class CMemAllocator;

  DWORD Flags = 0;          // AM_SAMPLE_* flags
  DWORD TypeSpecificFlags = 0;
  BYTE *Buffer;
  LONG Actual = 0;
  LONG Size;
  REFERENCE_TIME Start = 0;
  REFERENCE_TIME End = 0;
  LONGLONG MediaStart = 0;
  LONGLONG MediaEnd = 0;
  bool MediaTimeValid = false;
  AM_MEDIA_TYPE *MediaType = nullptr;
  DWORD StreamId = AM_STREAM_MEDIA;
  CBaseAllocator *Allocator;
  std::atomic<LONG> References{0};
};

class CBaseAllocator : public CUnknown, public IMemAllocator {
public:
  CBaseAllocator(LPCSTR Name, LPUNKNOWN Outer, HRESULT *Result, BOOL Event = TRUE);
  ~CBaseAllocator() override;
  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES *Request, ALLOCATOR_PROPERTIES *Actual) override;
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES *Properties) override;
  STDMETHODIMP Commit() override;
  STDMETHODIMP Decommit() override;
  // Waits for a free sample unless AM_GBF_NOWAIT; VFW_E_NOT_COMMITTED once
  // decommitted, which also wakes every caller waiting here.
  STDMETHODIMP GetBuffer(IMediaSample **Sample, REFERENCE_TIME *Start, REFERENCE_TIME *End, DWORD Flags) override;
  STDMETHODIMP ReleaseBuffer(IMediaSample *Sample) override;

protected:
  // Makes the samples for the committed properties (the free list).
  virtual HRESULT Alloc() = 0;
  // Frees them; called once every sample is back.
  virtual void Free() = 0;

  CCritSec m_cs;
  std::mutex FreeLock; // guards Free list, Committed, Outstanding
  std::condition_variable FreeChanged;
  std::list<CMediaSample *> FreeList;
  LONG Outstanding = 0;
  bool Committed = false;
  bool DecommitPending = false;
  bool Changed = false; // properties changed since the buffers were made
  LONG m_lCount = 0;
  LONG m_lSize = 0;
  LONG m_lAlignment = 1;
  LONG m_lPrefix = 0;
};

// Buffers from one block of memory, each aligned as asked.
class CMemAllocator : public CBaseAllocator {
public:
  CMemAllocator(LPCSTR Name, LPUNKNOWN Outer, HRESULT *Result);
  ~CMemAllocator() override;
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES *Request, ALLOCATOR_PROPERTIES *Actual) override;

protected:
  HRESULT Alloc() override;
  void Free() override;

private:
  BYTE *Block = nullptr;
  std::list<CMediaSample *> All;
};

// A new CMemAllocator, as its IMemAllocator.
HRESULT CreateMemoryAllocator(IMemAllocator **Allocator);
