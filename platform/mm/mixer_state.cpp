#include "platform/mm/mixer_state.h"

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

#include <memory>
#include <mutex>
#include <thread>

namespace tavisk::mm {

namespace {

void initialise(MixerState &State, const MixerTree &Tree) {
  for (const ControlDef &Control : Tree.Controls) {
    // Volumes start at three quarters, nothing muted, selectors on their
    // first choice.
    DWORD Start = Control.Type == MIXERCONTROL_CONTROLTYPE_VOLUME ? VolumeDefault : 0;
    DWORD Slots = Control.Type == MIXERCONTROL_CONTROLTYPE_MUX ? 1 : Control.Values;
    for (DWORD I = 0; I < Slots && Control.Slot + I < MaxValueSlots; ++I)
      State.Values[Control.Slot + I] = Start;
  }
}

MixerState *openState(const MixerTree &Tree) {
  // The sound card is hardware: one mixer for every session of the machine.
  HANDLE Mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(MixerState),
                                     "Global\\Tavisk Sound Mixer");
  auto *State = Mapping ? static_cast<MixerState *>(MapViewOfFile(Mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
  // The view keeps the mapping for the life of the process.
  if (Mapping)
    CloseHandle(Mapping);
  if (!State) {
    // No shared memory: this process keeps values of its own.
    static MixerState Local;
    State = &Local;
  }
  uint32_t Fresh = 0;
  if (!State->Ready.compare_exchange_strong(Fresh, 1)) {
    // Another process initialises; one killed half-way is taken over.
    for (int Spin = 0; Spin < 200000 && State->Ready.load() != 2; ++Spin)
      std::this_thread::yield();
    if (State->Ready.load() == 2)
      return State;
  }
  initialise(*State, Tree);
  State->Ready = 2;
  return State;
}

MixerState *TheState = nullptr;

} // namespace

MixerState &mixerState(const MixerTree &Tree) {
  static std::once_flag Once;
  std::call_once(Once, [&Tree] { TheState = openState(Tree); });
  return *TheState;
}

void notifyControlChange(DWORD ControlId) {
  MixerState &State = mixerState(mixerTree());
  for (Listener &Slot : State.Listeners) {
    uint32_t Window = Slot.Window.load();
    if (!Window)
      continue;
    HWND Target = reinterpret_cast<HWND>(uintptr_t(Window));
    if (PostMessage(Target, MM_MIXM_CONTROL_CHANGE, WPARAM(Slot.Handle.load()), LPARAM(ControlId)))
      continue;
    // A window whose process died is no listener any more.
    if (!IsWindow(Target))
      Slot.Window.compare_exchange_strong(Window, 0);
  }
}

} // namespace tavisk::mm
