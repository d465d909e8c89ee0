// Drag and drop and the OLE clipboard.
//
// A window becomes a drop target with RegisterDragDrop; the registration is
// marked on the window (a property naming a hidden window of the target's
// thread), so a drag from another process finds it in the window directory.
// DoDragDrop runs a modal loop on the calling thread: it takes the mouse
// (capture) and reads the mouse and key messages that the input router
// delivers; Esc cancels, releasing the button drops. A target in this
// process is called directly; one in another process gets the data object's
// formats and their bytes over the user family's transport when the drag
// enters it, and answers its effect to each move and to the drop. A target
// whose process dies ends its part of the drag with no effect.
//
// Data objects carry global memory only (TYMED_HGLOBAL); other media are
// refused with DV_E_TYMED.
#pragma once

#include "platform/com/oleidl.h"
#include "platform/kernel/types.h"
#include "platform/user/user.h"

extern "C" {

// DRAGDROP_E_INVALIDHWND for a window that is not one of this process's,
// DRAGDROP_E_ALREADYREGISTERED for a window registered already.
TAVISK_PLATFORM_API HRESULT RegisterDragDrop(HWND Window, LPDROPTARGET Target);
TAVISK_PLATFORM_API HRESULT RevokeDragDrop(HWND Window);
// DRAGDROP_S_DROP (Effect: what the target did, within OkEffects; none when
// the button went up over no target) or DRAGDROP_S_CANCEL.
TAVISK_PLATFORM_API HRESULT DoDragDrop(LPDATAOBJECT Data, LPDROPSOURCE Source, DWORD OkEffects,
                                       LPDWORD Effect);

// Puts every global-memory format of the object on the clipboard at once
// (null empties the clipboard when the last object put there is still its
// content).
TAVISK_PLATFORM_API HRESULT OleSetClipboard(LPDATAOBJECT Data);
// A data object holding a copy of the clipboard's formats.
TAVISK_PLATFORM_API HRESULT OleGetClipboard(LPDATAOBJECT *Data);
TAVISK_PLATFORM_API HRESULT OleFlushClipboard(void);
TAVISK_PLATFORM_API HRESULT OleIsCurrentClipboard(LPDATAOBJECT Data);
// Frees a medium: its pUnkForRelease when set, else its global memory.
TAVISK_PLATFORM_API void ReleaseStgMedium(LPSTGMEDIUM Medium);

} // extern "C"

namespace tavisk::shell {

// A new, empty data object (one reference) that keeps copies of the global
// memory given to SetData: what a drag source or a program that copies
// fills and hands on.
TAVISK_PLATFORM_API IDataObject *createDataObject();

} // namespace tavisk::shell
