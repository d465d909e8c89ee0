// What the capsule views need of the program around them: the profile
// section "Settings", the main window their commands and menus go to, the
// trace window, the keys held at the moment of a notification, and the
// dialogs of other parts of the explorer. The program's host reads the
// application object; tests give their own.
#pragma once

#include "platform/mfc/mfc.h"

#include <cstdint>
#include <string>
#include <vector>

namespace shelfview {

// What the copy-out options dialog asks before a capsule goes to or comes
// from a removable library, and what the user chose.
struct CopyOutChoice {
  std::string Name;           // preset with the capsule's name
  bool OfferMpeg1 = true;     // the conversion to MPEG-1 is offered
  bool SecondMode = false;    // the source is the removable library
  int Convert = 0;            // the conversion chosen (1: to MPEG-1)
  bool Player = false;        // put the network player on the medium
  bool DeleteSource = false;  // delete the source once copied
};

class CViewHost {
public:
  virtual ~CViewHost() = default;

  virtual int ProfileInt(const char *Entry, int Default);
  virtual void WriteProfileInt(const char *Entry, int Value);
  // The bytes of a binary value; empty when there is none.
  virtual std::vector<uint8_t> ProfileBinary(const char *Entry);
  virtual void WriteProfileBinary(const char *Entry, const uint8_t *Bytes, size_t Size);

  // Commands (play, properties, delete) are sent there, and it owns the
  // context menus so their commands reach the frame's routing.
  virtual HWND MainWindow();
  virtual void Trace(const std::string &Line);
  // Whether a key is held now (VK_SHIFT, VK_CONTROL, VK_MENU, VK_LWIN).
  virtual bool KeyHeld(int VirtualKey);
  // The new-cabinet dialog: the name and the position of the recording
  // folder chosen; false when the user cancelled or there is no dialog.
  virtual bool AskNewCabinet(CWnd *Owner, std::string &Name, int &FolderPosition);
  // The confirmation before a removable library's copy (text 352 or 358);
  // true to go on.
  virtual bool ConfirmNotice(UINT Text);
  // The copy-out options; false when the user cancelled or there is no
  // dialog.
  virtual bool AskCopyOut(CWnd *Owner, CopyOutChoice &Choice);
  // While false the main view shows no preview (a deletion runs).
  virtual void SetPreviewAllowed(bool Allowed);
};

// The program's host (the application object's profile, main window and
// trace window).
CViewHost &applicationViewHost();

// The registered message that tells the main view the selection changed:
// (capsule ID, 0) one capsule, (0, -2) several, (0, -3) none.
UINT newTapeIdMessage();

} // namespace shelfview
