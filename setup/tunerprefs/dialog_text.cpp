/*
 * Fetches strings from the current resource module and from live controls as std::string, giving
 * an empty string when the string or the control does not exist.
 */
#include "setup/tunerprefs/dialog_text.h"

namespace tunerprefs {

std::string loadText(UINT Id) {
  CString Text;
  if (!Text.LoadString(Id))
    return {};
  return Text.GetString();
}

int showMessage(CWnd &Owner, UINT Text, UINT Caption, UINT Type) {
  const std::string Body = loadText(Text);
  const std::string Title = Caption ? loadText(Caption) : std::string();
  return Owner.MessageBox(Body.c_str(), Title.c_str(), Type);
}

std::string controlText(const CWnd &Dialog, int Control) {
  HWND Item = ::GetDlgItem(Dialog.GetSafeHwnd(), Control);
  if (!Item)
    return {};
  const int Length = ::GetWindowTextLength(Item);
  // The extra byte holds the terminator. GetWindowTextLength may report more than the real length,
  // so the text is cut at its first null afterwards.
  std::string Text(size_t(Length) + 1, '\0');
  ::GetWindowText(Item, Text.data(), Length + 1);
  Text.resize(std::char_traits<char>::length(Text.c_str()));
  return Text;
}

} // namespace tunerprefs
