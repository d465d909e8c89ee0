// The recording-start notice: picks the start of a recording out of the
// database's notices, waits until no further recording has started for the
// delay, then posts one message per recording to the client's window. Timer
// recordings and notice 28 are passed on at once.
//
// Driven by notices and timer calls; what it does to the world goes through
// the hooks, so the client window and tests drive the same logic.
#pragma once

#include "platform/kernel/types.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dbaccess {

inline constexpr UINT_PTR RecStartTimerId = 1001;
inline constexpr DWORD MinimumDelaySeconds = 11;
inline constexpr DWORD DefaultPlaceholderQuality = 2;

struct NoticeSettings {
  bool Enabled = true;
  DWORD DelaySeconds = MinimumDelaySeconds;
};

// From the two registry values (absent: nullopt).
NoticeSettings noticeSettingsFrom(std::optional<DWORD> SimulTransform, std::optional<DWORD> SimulTransformDelay);
// Reads them under HKEY_LOCAL_MACHINE.
NoticeSettings readNoticeSettings();
// "TQForPreparing", read afresh at each recording start (2 when unreadable).
DWORD readPlaceholderQuality();

// The placeholder's name, optionally followed by "-" and at most four
// decimal digits (the suffix the database adds to a taken name).
bool isPlaceholderName(std::string_view Name, std::string_view Placeholder);

class RecStartNotice {
public:
  struct TapeFacts {
    DWORD Quality = 0;
    std::string Name;
  };
  struct Hooks {
    // Whether the client's target is a window now; notices need one.
    std::function<bool()> TargetIsWindow;
    std::function<void(WPARAM, LPARAM)> Post;
    // (Re)starts the timer: a new start begins the wait anew.
    std::function<void(UINT Milliseconds)> StartTimer;
    std::function<void()> StopTimer;
    std::function<std::optional<TapeFacts>(DWORD TapeID)> ReadTape;
    std::function<DWORD()> PlaceholderQuality;
  };

  RecStartNotice(NoticeSettings Settings, std::string PlaceholderName, Hooks Hooks)
      : Settings(Settings), Placeholder(std::move(PlaceholderName)), Do(std::move(Hooks)) {}

  bool enabled() const { return Settings.Enabled; }
  DWORD delaySeconds() const { return Settings.DelaySeconds; }

  // A decoded database notice; OwnClientType is the module's registration.
  void onNotice(DWORD SenderType, DWORD Code, DWORD Value, DWORD OwnClientType);
  void onTimer();

  const std::deque<DWORD> &pending() const { return Pending; }

private:
  bool isPlaceholder(DWORD TapeID);

  NoticeSettings Settings;
  std::string Placeholder;
  Hooks Do;
  std::deque<DWORD> Pending;
};

} // namespace dbaccess
