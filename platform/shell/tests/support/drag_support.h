// What the drag and drop tests share: a drop source that behaves as the
// platform's default one, a drop target that records what it heard, and
// input sent from a second thread while the dragging thread is in its loop.
#pragma once

#include "support/fixture.h"

#include "platform/shell/shell.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tavisk::shell::test {

// Esc cancels, letting go of the left button drops.
class TestDropSource final : public IDropSource {
public:
  std::atomic<bool> Started{false};
  std::vector<DWORD> Feedback;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **Object) override {
    *Object = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL Escape, DWORD Keys) override {
    if (Escape)
      return DRAGDROP_S_CANCEL;
    return Keys & MK_LBUTTON ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD Effect) override {
    Feedback.push_back(Effect);
    Started = true;
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }
};

// Copy with Ctrl held, else move; records the steps and the dropped bytes
// of one format.
class TestDropTarget final : public IDropTarget {
public:
  explicit TestDropTarget(CLIPFORMAT Format) : Format(Format) {}
  std::vector<std::string> Steps;
  std::string Dropped; // the bytes as hex
  DWORD DropEffect = 0;
  std::function<void()> OnDrop; // called once a drop is recorded

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **Object) override {
    *Object = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject *Data, DWORD Keys, POINTL, DWORD *Effect) override {
    Steps.push_back("enter");
    FORMATETC F{Format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    Accepts = Data->QueryGetData(&F) == S_OK;
    *Effect = choose(Keys, *Effect);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD Keys, POINTL, DWORD *Effect) override {
    Steps.push_back("over");
    *Effect = choose(Keys, *Effect);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    Steps.push_back("leave");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject *Data, DWORD Keys, POINTL, DWORD *Effect) override {
    Steps.push_back("drop");
    FORMATETC F{Format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM M{};
    if (Data->GetData(&F, &M) != S_OK) {
      *Effect = DROPEFFECT_NONE;
      return S_OK;
    }
    const auto *Bytes = static_cast<const unsigned char *>(GlobalLock(M.hGlobal));
    static const char Hex[] = "0123456789abcdef";
    for (SIZE_T I = 0; I < GlobalSize(M.hGlobal); ++I) {
      Dropped += Hex[Bytes[I] >> 4];
      Dropped += Hex[Bytes[I] & 15];
    }
    GlobalUnlock(M.hGlobal);
    ReleaseStgMedium(&M);
    DropEffect = *Effect = choose(Keys, *Effect);
    if (OnDrop)
      OnDrop();
    return S_OK;
  }

private:
  DWORD choose(DWORD Keys, DWORD Allowed) const {
    if (!Accepts)
      return DROPEFFECT_NONE;
    const DWORD Wanted = Keys & MK_CONTROL ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    return Allowed & Wanted;
  }
  CLIPFORMAT Format;
  bool Accepts = false;
};

inline INPUT mouseAt(POINT Screen, DWORD Flags) {
  INPUT In{};
  In.type = INPUT_MOUSE;
  const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
  In.mi.dx = static_cast<LONG>((static_cast<int64_t>(Screen.x) * 65536 + W - 1) / W);
  In.mi.dy = static_cast<LONG>((static_cast<int64_t>(Screen.y) * 65536 + H - 1) / H);
  In.mi.dwFlags = Flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  return In;
}

inline INPUT key(WORD Vk, bool Up) {
  INPUT In{};
  In.type = INPUT_KEYBOARD;
  In.ki.wVk = Vk;
  In.ki.dwFlags = Up ? KEYEVENTF_KEYUP : 0;
  return In;
}

// A data object with the capsule format holding one 32-bit id.
inline IDataObject *capsuleData(CLIPFORMAT Format, uint32_t Id) {
  IDataObject *Data = createDataObject();
  HGLOBAL Block = GlobalAlloc(GMEM_FIXED, sizeof Id);
  std::memcpy(Block, &Id, sizeof Id);
  FORMATETC F{Format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM M{};
  M.tymed = TYMED_HGLOBAL;
  M.hGlobal = Block;
  Data->SetData(&F, &M, TRUE);
  return Data;
}

// Presses the left button at Press (screen), then runs a drag of Data
// while a second thread sends Moves once the loop runs. The dragging
// thread serves its windows until the last input is in: input sent after
// the drop (a key let go) still asks them where the mouse is.
inline HRESULT runDrag(IDataObject *Data, DWORD Allowed, POINT Press, std::vector<INPUT> Moves,
                       DWORD &Effect) {
  INPUT Down = mouseAt(Press, MOUSEEVENTF_LEFTDOWN);
  SendInput(1, &Down, sizeof Down);
  TestDropSource Dragger;
  std::atomic<bool> Fed{false};
  std::thread Feeder([&] {
    while (!Dragger.Started)
      std::this_thread::yield();
    for (INPUT &In : Moves)
      SendInput(1, &In, sizeof In);
    Fed = true;
  });
  HRESULT R = DoDragDrop(Data, &Dragger, Allowed, &Effect);
  tavisk::user::test::pumpUntil([&] { return Fed.load(); });
  Feeder.join();
  return R;
}

} // namespace tavisk::shell::test
