/*
 * Decides which target program gets a remote-control key. dispatch logs the key, asks once which
 * programs run and then takes one of two ways: without the menu the running program decides, with
 * it the menu sees the key first and its current target decides. Recorder categories go to the
 * mouse route either way. Feedback may be null, and the routes that use it check for that, except
 * menuKey and launchSelectedRow, which are reached only when it is set.
 */
#include "irremote/dispatcher.h"

namespace irremote {

bool isVideoRecorderCategory(uint16_t Category) {
  switch (Category) {
  case 2: case 7: case 11: case 1209: case 3257: case 5305:
    return true;
  default:
    return false;
  }
}

bool isRepeatingKey(int Key) {
  switch (Key) {
  case 16: case 17: case 18: case 19: case 48: case 49: case 50: case 51:
    return true;
  default:
    return false;
  }
}

int remapPcKey(int Key) {
  switch (Key) {
  case 9: return 61;
  case 10: return 62;
  case 11: return 63;
  default: return Key;
  }
}

int remapPcKeyCountry1(int Key) {
  switch (Key) {
  case 9: return 62;
  case 10: return 61;
  case 11: return 63;
  default: return Key;
  }
}

// An index outside 0 to 2 falls back to the first category.
uint16_t KeyDispatcher::selectedPcCategory() const {
  const int I = Settings.PcCategoryIndex;
  return PcCategories[I >= 0 && I < 3 ? I : 0];
}

// The low 16 bits alone are compared, so 0x10007 counts as category 7.
bool KeyDispatcher::isSelectedPcCategory(uint32_t Category) const {
  return (Category & 0xFFFF) == selectedPcCategory();
}

void KeyDispatcher::dispatch(int Key, uint16_t Category) {
  Log.write(logKeyReceived(Category, static_cast<uint16_t>(Key)));
  // Taken once, so that every decision for this key rests on the same picture of what runs.
  Running R{};
  R.Viewer = Targets.viewerRunning();
  R.Dvd = Targets.dvdPlayerFound();
  R.Jukebox = Targets.melodromRunning();
  R.Media = Targets.orvoMediaRunning();
  R.Us = Targets.countryCode() == 1;

  if (!menuMode()) {
    if (isVideoRecorderCategory(Category)) {
      remoteMouseRoute(Category, Key);
      return;
    }
    // Without the menu, keys of the other PC categories are dropped after being logged.
    if (Category == PcCategories[0] || Category == OtherModelPcCategory)
      plainPcRoute(remap(Key, Category, R.Us), R);
    return;
  }

  if (Feedback) {
    Feedback->stopFadeTimer();
    Feedback->setStatusText(StatusKeyReceived);
    // A key that menuKey consumes ends here, and menuKey has dealt with the fade timer itself.
    // Otherwise the timer stopped above is started again below.
    if (isSelectedPcCategory(Category) && menuKey(Key, R))
      return;
  }
  if (Feedback)
    Feedback->startFadeTimer();
  if (isVideoRecorderCategory(Category)) {
    remoteMouseRoute(Category, Key);
    return;
  }
  if (Category == OtherModelPcCategory ||
      (isSelectedPcCategory(Category) &&
       (Category == PcCategories[0] || Category == PcCategories[1] || Category == PcCategories[2])))
    menuPcRoute(remap(Key, Category, R.Us), R);
}

// Rows 0 to 3 are the viewer, the DVD player, the jukebox and the media program, the same order as
// Runs in menuKey. The row is confirmed through selectRow even when it launches nothing.
void KeyDispatcher::launchSelectedRow() {
  switch (Feedback->selectedRow()) {
  case 0: Targets.zqrLaunch(); break;
  case 1: Targets.dvdLaunch(); break;
  case 2: Targets.melodromLaunch(); break;
  case 3: Targets.orvoMediaLaunch(); break;
  default: break;
  }
  Feedback->selectRow();
}

// Returns true when the menu has used the key up. In display state 2 that is every key; in other
// states just 67, 68 and 69, so the rest travel on to a program.
bool KeyDispatcher::menuKey(int Key, const Running &R) {
  FeedbackMenu &F = *Feedback;
  const int State = F.displayState();
  if (State == 2 && Key != 67 && Key != 68 && Key != 69) {
    switch (Key) {
    case 48: F.moveSelectionUp(); break;
    case 49: F.moveSelectionDown(); break;
    case 52: launchSelectedRow(); break;
    case 53: F.cancelMenu(); break;
    default:
      // The fade timer stays stopped: the menu waits for a menu key.
      F.setStatusText(StatusNotAvailable);
      return true;
    }
    F.startFadeTimer();
    return true;
  }
  if (Key != 67 && Key != 68 && Key != 69)
    return false;
  // These three keys first open the display step by step: state 0 asks for 1 and state 1 asks for
  // 2. From then on 67 moves down, 68 launches and 69 closes.
  if (State == 0 || State == 1) {
    F.requestDisplay(State + 1);
  } else if (Key == 67) {
    F.moveSelectionDown();
  } else if (Key == 68) {
    launchSelectedRow();
  } else {
    const int Row = F.selectedRow();
    // Indexed by menu row, so its order has to match the cases below. A row whose program is not
    // running gets the not-available text in place of a close.
    const bool Runs[4] = {R.Viewer, R.Dvd, R.Jukebox, R.Media};
    if (Row == 4) {
      F.confirmRowAction();
    } else if (Row >= 0 && Row < 4 && Runs[Row]) {
      switch (Row) {
      case 0: Targets.zqrExit(); break;
      case 1: Targets.dvdClose(); break;
      case 2: Targets.melodromClose(); break;
      default: Targets.orvoMediaClose(); break;
      }
      F.confirmRowAction();
    } else {
      F.setStatusText(StatusNotAvailable);
    }
  }
  F.startFadeTimer();
  return true;
}

void KeyDispatcher::remoteMouseRoute(uint16_t Category, int Key) {
  // An open sheet gets the key as well as, not in place of, the video action.
  if (Targets.padmoteSheetOpen())
    Targets.padmoteSheetKey(Category, Key);
  Targets.padmoteVideoKey(Category, Key);
}

// The two tables do not chain: if both apply, 9 becomes 61 in the first, and the second leaves 61
// alone.
int KeyDispatcher::remap(int Key, uint16_t Category, bool Us) const {
  if (Settings.SimulateRmVdx3u && isSelectedPcCategory(Category))
    Key = remapPcKey(Key);
  if (Us && Category == OtherModelPcCategory)
    Key = remapPcKeyCountry1(Key);
  return Key;
}

void KeyDispatcher::volumeKey(int Key) {
  switch (Key) {
  case 20: Targets.muteToggle(); break;
  case 18: Targets.volumeUp(); break;
  case 19: Targets.volumeDown(); break;
  default: break;
  }
}

void KeyDispatcher::plainPcRoute(int Key, const Running &R) {
  // With both running and no menu to choose between them, the key is dropped.
  if (R.Viewer && R.Dvd)
    return;
  if (R.Viewer) {
    Targets.viewerKeyAction(Key);
    return;
  }
  if (R.Dvd) {
    Targets.dvdKeyAction(Key);
    return;
  }
  // Nothing is running, so 35 and 58 still reach their own program's action and other keys can act
  // on the volume. With a program running, volume keys go to that program.
  if (Key == 35)
    Targets.viewerKeyAction(35);
  else if (Key == 58)
    Targets.dvdKeyAction(58);
  else
    volumeKey(Key);
}

void KeyDispatcher::menuPcRoute(int Key, const Running &R) {
  if (Key == 35 || Key == 58) {
    if (Key == 35)
      Targets.viewerKeyAction(35);
    else
      Targets.dvdKeyAction(58);
    // Makes the program just addressed the current target, so the keys that follow go to it.
    if (Feedback)
      Feedback->setCurrentTarget(Key == 35 ? 0 : 1);
    return;
  }
  if (Feedback) {
    const int Target = Feedback->currentTarget();
    // The current target has to be running as well; if it is not, the key is dropped and does not
    // pass to another running program or to the volume.
    if (R.Viewer && Target == 0)
      Targets.viewerKeyAction(Key);
    else if (R.Jukebox && Target == 2)
      Targets.melodromKeyAction(Key);
    else if (R.Dvd && Target == 1)
      Targets.dvdKeyAction(Key);
    else if (R.Media && Target == 3)
      Targets.orvoMediaKeyAction(Key);
    return;
  }
  if (R.Viewer || R.Dvd)
    return;
  volumeKey(Key);
}

} // namespace irremote
