// The state of a page's controls, keyed by control id: check boxes and radio
// buttons (unchecked, checked, indeterminate), edit texts and enabled flags.
// The pages' logic reads and writes only this, so it runs the same whether a
// dialog shows the controls or a test drives them; control_binding.h copies
// it to and from a dialog.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace mvdecfilt {

enum CheckState : int { kUnchecked = 0, kChecked = 1, kIndeterminate = 2 };

class ControlModel {
public:
  void setCheck(int Id, CheckState State) { Controls[Id].Check = State; }
  CheckState check(int Id) const { return find(Id).Check; }
  void setText(int Id, std::string Text) { Controls[Id].Text = std::move(Text); }
  const std::string &text(int Id) const { return find(Id).Text; }
  void enable(int Id, bool On) { Controls[Id].Enabled = On; }
  bool enabled(int Id) const { return find(Id).Enabled; }

  // Every control the model holds, by id.
  std::vector<int> ids() const {
    std::vector<int> Out;
    for (const auto &Entry : Controls)
      Out.push_back(Entry.first);
    return Out;
  }

  // Radio buttons that exclude one another, as an auto radio group does.
  void addRadioGroup(std::vector<int> Ids) { Groups.push_back(std::move(Ids)); }
  // What a click does to an auto check box (checked and unchecked swap, an
  // indeterminate box becomes checked) or an auto radio button (it is
  // checked, the rest of its group not).
  void click(int Id) {
    for (const std::vector<int> &Group : Groups) {
      for (int Member : Group) {
        if (Member != Id)
          continue;
        for (int Other : Group)
          setCheck(Other, Other == Id ? kChecked : kUnchecked);
        return;
      }
    }
    setCheck(Id, check(Id) == kChecked ? kUnchecked : kChecked);
  }

private:
  struct Control {
    CheckState Check = kUnchecked;
    std::string Text;
    bool Enabled = true;
  };
  const Control &find(int Id) const {
    static const Control kNone;
    auto It = Controls.find(Id);
    return It == Controls.end() ? kNone : It->second;
  }
  std::map<int, Control> Controls;
  std::vector<std::vector<int>> Groups;
};

}  // namespace mvdecfilt
