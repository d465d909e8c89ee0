// The windows inside the main view: the preview and the disk-information
// pane on the left, and the three view containers (icons with the cabinet
// pane, the details list, the calendar) on the right, one shown at a time.
// The view speaks to each only through ExplorerPane, so a pane's real
// window plugs in by its factory; until it does, a plain window of the
// pane's name stands in and answers "nothing selected".
#pragma once

#include "platform/mfc/mfc.h"

#include <functional>
#include <memory>
#include <vector>

namespace shelfview {

enum class PaneKind { Preview, DiskInfo, Icons, List, Calendar };

class ExplorerPane {
public:
  virtual ~ExplorerPane() = default;

  // Makes the pane's window as a child of Parent (control ID 0).
  virtual bool Create(CWnd &Parent, const char *Name, const CRect &Rect, bool Visible) = 0;
  virtual CWnd &Window() = 0;

  // ---- The view containers ----
  // A capsule ID, -2 for several, -3 for none.
  virtual int CurrentItem() { return -3; }
  virtual int SelectedCount() { return 0; }
  // The selected capsules in the container's order.
  virtual std::vector<DWORD> SelectedIds() { return {}; }
  virtual void Select(DWORD /*Capsule*/, bool /*Exclusive*/) {}
  // Refill from the library index (the calendar reloads its month).
  virtual void Refresh() {}
  // The calendar: empty its cells.
  virtual void Clear() {}
  // The sort key (the details list's with its direction in bit 31).
  virtual UINT SortKey() { return 0; }
  virtual void SortBy(UINT /*Command*/) {}
  virtual void DeleteSelection() {}
  virtual void BeginRename() {}
  virtual void SelectAll() {}
  // The icon container: its sub-mode (0 large icons, 1 report), the cabinet
  // current in its cabinet pane, whether a drop's transfer runs and whether
  // its context menu is open.
  virtual int SubMode() { return 0; }
  virtual void SetSubMode(int /*Mode*/) {}
  virtual DWORD CurrentCabinet() { return 0; }
  virtual bool TransferRunning() { return false; }
  virtual bool ContextMenuOpen() { return false; }
  virtual void NewCabinet() {}

  // ---- The preview ----
  // Registered message 1's parameters: the capsule shown, or none.
  virtual void ShowCapsule(WPARAM /*Capsule*/, LPARAM /*Selection*/) {}
  virtual void StartScenePreview() {}

  // ---- The disk-information pane ----
  // Page 1000 (none), 1001 (default cabinet) or 1002 (a cabinet).
  virtual int Page() { return 1000; }
  virtual void ShowPage(int /*Page*/, DWORD /*Cabinet*/) {}
};

using PaneFactory = std::function<std::unique_ptr<ExplorerPane>(PaneKind)>;

// A window of the pane's name with nothing in it.
class PlaceholderPane : public ExplorerPane {
public:
  bool Create(CWnd &Parent, const char *Name, const CRect &Rect, bool Visible) override;
  CWnd &Window() override { return m_wnd; }

private:
  CWnd m_wnd;
};

std::unique_ptr<ExplorerPane> makePlaceholderPane(PaneKind Kind);

} // namespace shelfview
