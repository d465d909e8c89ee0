/*
 * Keeps clipboard-style data in memory as pairs of format and bytes, and offers it through the OLE
 * data object interface. DataObject serves and stores copies in global memory, and FormatEnum
 * walks a snapshot of its formats. In the other direction, readFormats collects the pairs from a
 * given data object by enumerating its formats and asking for each one. packFormats flattens such
 * pairs into one block that can be sent elsewhere, unpackFormats rebuilds them, and dataObjectOf
 * wraps pairs as an object again.
 */
#include "platform/shell/internal/data_object.h"

#include "platform/com/counted.h"
#include "platform/kernel/global_memory.h"

#include <cstring>
#include <optional>

namespace tavisk::shell {

namespace {

using tavisk::com::Counted;

// The one shape in which formats are offered and requested here: no target device, full content,
// the whole item (-1), in global memory.
FORMATETC formatOf(CLIPFORMAT Format) {
  return FORMATETC{Format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

// Enumerates its own copy of the format list, so a later SetData on the data object does not
// disturb a walk in progress. At never passes Formats.size(), which keeps the subtraction in Skip
// from wrapping.
class FormatEnum final : public Counted<IEnumFORMATETC, IID_IEnumFORMATETC> {
public:
  explicit FormatEnum(std::vector<CLIPFORMAT> Formats, size_t At = 0)
      : Formats(std::move(Formats)), At(At) {}

  HRESULT STDMETHODCALLTYPE Next(ULONG Count, FORMATETC *Out, ULONG *Fetched) override {
    // Fetched may be null only when at most one element is asked for, because the caller could not
    // otherwise tell how many were filled.
    if (!Out || (Count > 1 && !Fetched))
      return E_INVALIDARG;
    ULONG N = 0;
    for (; N < Count && At < Formats.size(); ++N, ++At)
      Out[N] = formatOf(Formats[At]);
    if (Fetched)
      *Fetched = N;
    return N == Count ? S_OK : S_FALSE;
  }
  // Stops at the end when asked for too much: with 3 left, Skip(5) moves by 3 and returns S_FALSE.
  HRESULT STDMETHODCALLTYPE Skip(ULONG Count) override {
    const size_t Left = Formats.size() - At;
    At += Count < Left ? Count : Left;
    return Count <= Left ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    At = 0;
    return S_OK;
  }
  // The copy starts at the current position, not at the beginning.
  HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC **Copy) override {
    if (!Copy)
      return E_INVALIDARG;
    *Copy = new FormatEnum(Formats, At);
    return S_OK;
  }

private:
  std::vector<CLIPFORMAT> Formats;
  size_t At;
};

// Checks what every data object call checks of a format: content aspect,
// all of it, in global memory.
HRESULT acceptable(const FORMATETC *Format) {
  if (!Format)
    return E_INVALIDARG;
  if (Format->dwAspect != DVASPECT_CONTENT)
    return DV_E_DVASPECT;
  if (Format->lindex != -1)
    return DV_E_LINDEX;
  // tymed is a mask of media the caller can take, so other bits may be set as long as global
  // memory is among them.
  if (!(Format->tymed & TYMED_HGLOBAL))
    return DV_E_TYMED;
  return S_OK;
}

// Holds one entry per format when filled through SetData; if the constructor is given duplicates,
// find uses the first.
class DataObject final : public Counted<IDataObject, IID_IDataObject> {
public:
  explicit DataObject(FormatBytes Formats) : Formats(std::move(Formats)) {}


  HRESULT STDMETHODCALLTYPE GetData(FORMATETC *Format, STGMEDIUM *Medium) override {
    if (!Medium)
      return E_INVALIDARG;
    if (HRESULT R = acceptable(Format); R != S_OK)
      return R;
    const std::vector<uint8_t> *Bytes = find(Format->cfFormat);
    if (!Bytes)
      return DV_E_FORMATETC;
    // The caller gets its own copy, so it may alter or free it without touching the stored bytes.
    HGLOBAL Copy = GlobalAlloc(GMEM_MOVEABLE, Bytes->size());
    if (!Copy)
      return E_OUTOFMEMORY;
    if (!Bytes->empty()) {
      std::memcpy(GlobalLock(Copy), Bytes->data(), Bytes->size());
      GlobalUnlock(Copy);
    }
    Medium->tymed = TYMED_HGLOBAL;
    Medium->hGlobal = Copy;
    // With no release object, ReleaseStgMedium frees the block itself, which hands ownership to
    // the caller.
    Medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  // Fills a block the caller has already allocated and still owns. A larger block is accepted, but
  // the number of bytes written is not reported.
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC *Format, STGMEDIUM *Medium) override {
    if (!Medium)
      return E_INVALIDARG;
    if (HRESULT R = acceptable(Format); R != S_OK)
      return R;
    const std::vector<uint8_t> *Bytes = find(Format->cfFormat);
    if (!Bytes)
      return DV_E_FORMATETC;
    if (Medium->tymed != TYMED_HGLOBAL || GlobalSize(Medium->hGlobal) < Bytes->size())
      return STG_E_MEDIUMFULL;
    std::memcpy(GlobalLock(Medium->hGlobal), Bytes->data(), Bytes->size());
    GlobalUnlock(Medium->hGlobal);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC *Format) override {
    if (HRESULT R = acceptable(Format); R != S_OK)
      return R;
    return find(Format->cfFormat) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC *In, FORMATETC *Out) override {
    if (!In || !Out)
      return E_INVALIDARG;
    *Out = *In;
    // The stored bytes do not depend on a target device, so formats that differ only in ptd are
    // equivalent.
    Out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  // Copies the medium's bytes in, replacing an existing entry in place or appending a new one. On
  // each error return the medium is left unreleased, so it still belongs to the caller even if
  // Release was set.
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC *Format, STGMEDIUM *Medium, BOOL Release) override {
    if (!Medium)
      return E_INVALIDARG;
    if (HRESULT R = acceptable(Format); R != S_OK)
      return R;
    if (Medium->tymed != TYMED_HGLOBAL)
      return DV_E_TYMED;
    // A handle that cannot be locked is refused before anything stored changes.
    const void *Bytes = GlobalLock(Medium->hGlobal);
    if (!Bytes)
      return E_INVALIDARG;
    const size_t Size = GlobalSize(Medium->hGlobal);
    std::vector<uint8_t> Copy(static_cast<const uint8_t *>(Bytes),
                              static_cast<const uint8_t *>(Bytes) + Size);
    GlobalUnlock(Medium->hGlobal);
    if (std::vector<uint8_t> *Old = find(Format->cfFormat))
      *Old = std::move(Copy);
    else
      Formats.emplace_back(Format->cfFormat, std::move(Copy));
    // Given with Release, the medium is ours to free once copied.
    if (Release)
      ReleaseStgMedium(Medium);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD Direction, IEnumFORMATETC **Enum) override {
    if (!Enum)
      return E_INVALIDARG;
    // Only the formats that can be read are listed; the direction for setting is not supported.
    if (Direction != DATADIR_GET) {
      *Enum = nullptr;
      return E_NOTIMPL;
    }
    std::vector<CLIPFORMAT> List;
    for (const auto &F : Formats)
      List.push_back(F.first);
    *Enum = new FormatEnum(std::move(List));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA **) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }

private:
  // The pointer goes into the Formats vector and is valid only until an entry is added.
  std::vector<uint8_t> *find(CLIPFORMAT Format) {
    for (auto &F : Formats)
      if (F.first == Format)
        return &F.second;
    return nullptr;
  }

  FormatBytes Formats;
};

} // namespace

// Returns what could be read: a format that is not in global memory or whose GetData fails is
// skipped, and a null object or a failed enumeration gives an empty result.
FormatBytes readFormats(IDataObject *Data) {
  FormatBytes Out;
  IEnumFORMATETC *Enum = nullptr;
  if (!Data || FAILED(Data->EnumFormatEtc(DATADIR_GET, &Enum)) || !Enum)
    return Out;
  FORMATETC Format;
  ULONG Fetched = 0;
  while (Enum->Next(1, &Format, &Fetched) == S_OK && Fetched == 1) {
    if (!(Format.tymed & TYMED_HGLOBAL))
      continue;
    // Asks with the plain shape instead of the enumerated one, which may name a target device or
    // several media.
    FORMATETC Ask = formatOf(Format.cfFormat);
    STGMEDIUM Medium{};
    if (FAILED(Data->GetData(&Ask, &Medium)))
      continue;
    if (Medium.tymed == TYMED_HGLOBAL) {
      const auto *Bytes = static_cast<const uint8_t *>(GlobalLock(Medium.hGlobal));
      if (Bytes)
        Out.emplace_back(Format.cfFormat,
                         std::vector<uint8_t>(Bytes, Bytes + GlobalSize(Medium.hGlobal)));
      GlobalUnlock(Medium.hGlobal);
    }
    // Each medium obtained must be released, even when it was of another kind and nothing was
    // copied.
    ReleaseStgMedium(&Medium);
  }
  Enum->Release();
  return Out;
}

IDataObject *dataObjectOf(FormatBytes Formats) { return new DataObject(std::move(Formats)); }

IDataObject *createDataObject() { return new DataObject({}); }

// Layout: a 32-bit count, then for each format a 32-bit id, a 32-bit length and the bytes. One
// format of 5 bytes takes 4 + 8 + 5 = 17. Numbers are in the machine's own byte order, so reader
// and writer must share it.
std::vector<uint8_t> packFormats(const FormatBytes &Formats) {
  size_t Total = 4;
  for (const auto &F : Formats)
    Total += 8 + F.second.size();
  std::vector<uint8_t> Out(Total);
  size_t At = 0;
  auto put = [&](const void *Data, size_t Size) {
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (Size)
      std::memcpy(Out.data() + At, Data, Size);
    At += Size;
  };
  const uint32_t Count = static_cast<uint32_t>(Formats.size());
  put(&Count, 4);
  for (const auto &[Format, Bytes] : Formats) {
    const uint32_t Head[2] = {Format, static_cast<uint32_t>(Bytes.size())};
    put(Head, sizeof Head);
    put(Bytes.data(), Bytes.size());
  }
  return Out;
}

// Reverses packFormats and accepts only a block that fits exactly; a short or inconsistent one
// gives nullopt, never a partial list.
std::optional<FormatBytes> unpackFormats(const uint8_t *Bytes, size_t Size) {
  size_t At = 0;
  auto get = [&](uint32_t &V) {
    // At never exceeds Size, so this difference cannot wrap.
    if (Size - At < 4)
      return false;
    std::memcpy(&V, Bytes + At, 4);
    At += 4;
    return true;
  };
  uint32_t Count = 0;
  if (!Bytes || !get(Count))
    return std::nullopt;
  FormatBytes Out;
  for (uint32_t I = 0; I < Count; ++I) {
    uint32_t Format = 0, Length = 0;
    // The length is compared with the bytes remaining before they are copied, and the id must fit
    // the 16 bits of CLIPFORMAT. In the 17-byte example At is 12 here, and 17 - 12 = 5 just
    // suffices.
    if (!get(Format) || !get(Length) || Format > 0xFFFF || Size - At < Length)
      return std::nullopt;
    Out.emplace_back(static_cast<CLIPFORMAT>(Format),
                     std::vector<uint8_t>(Bytes + At, Bytes + At + Length));
    At += Length;
  }
  // Left-over bytes mean the count and the block disagree.
  if (At != Size)
    return std::nullopt;
  return Out;
}

} // namespace tavisk::shell

extern "C" void ReleaseStgMedium(LPSTGMEDIUM Medium) {
  if (!Medium)
    return;
  // When a release object is set, it owns the storage, so the handle must not be freed here as
  // well.
  if (Medium->pUnkForRelease) {
    Medium->pUnkForRelease->Release();
  } else if (Medium->tymed == TYMED_HGLOBAL && Medium->hGlobal) {
    GlobalFree(Medium->hGlobal);
  }
  // Clearing the fields makes a second call on the same medium harmless.
  Medium->tymed = TYMED_NULL;
  Medium->hGlobal = nullptr;
  Medium->pUnkForRelease = nullptr;
}
