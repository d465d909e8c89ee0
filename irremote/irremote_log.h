// The driver's operation log: the last 100 time-stamped lines, kept for the
// log page of the remote-mouse sheet, and the texts of the key-reception line.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace irremote {

class IrremoteLog {
public:
  static constexpr size_t MaxLines = 100;

  // Appends "[YYYY/MM/DD hh:mm:ss]  Text" stamped with the local time,
  // dropping the oldest line when the log is full.
  void write(std::string_view Text);
  const std::deque<std::string> &lines() const { return Lines; }
  // Told every new line while set (the remote-mouse sheet's log page).
  std::function<void(const std::string &)> Listener;

private:
  std::deque<std::string> Lines;
};

// "<model>の<function>を受信": the names of the category and the key, or their
// numbers in hexadecimal when they have none.
std::string logKeyReceived(uint16_t Category, uint16_t Key);

} // namespace irremote
