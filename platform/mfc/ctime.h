// CTime, a moment in whole seconds since 1970-01-01 UTC, and CTimeSpan, a
// length of time in seconds. Calendar fields and Format are in local time,
// by the kernel's time zone; GetCurrentTime reads the kernel's clock, so
// tests can move it.
#pragma once

#include "platform/kernel/kernel.h"
#include "platform/mfc/cstring.h"

#include <cstdint>
#include <ctime>

class TAVISK_PLATFORM_API CTimeSpan {
public:
  constexpr CTimeSpan() = default;
  constexpr CTimeSpan(int64_t Seconds) : m_timeSpan(Seconds) {}
  constexpr CTimeSpan(LONG lDays, int nHours, int nMins, int nSecs)
      : m_timeSpan(((int64_t(lDays) * 24 + nHours) * 60 + nMins) * 60 + nSecs) {}

  int64_t GetDays() const { return m_timeSpan / (24 * 3600); }
  int64_t GetTotalHours() const { return m_timeSpan / 3600; }
  int GetHours() const { return static_cast<int>(GetTotalHours() - GetDays() * 24); }
  int64_t GetTotalMinutes() const { return m_timeSpan / 60; }
  int GetMinutes() const { return static_cast<int>(GetTotalMinutes() - GetTotalHours() * 60); }
  int64_t GetTotalSeconds() const { return m_timeSpan; }
  int GetSeconds() const { return static_cast<int>(m_timeSpan - GetTotalMinutes() * 60); }
  int64_t GetTimeSpan() const { return m_timeSpan; }

  // %D days, %H hours (00-23), %M minutes, %S seconds, %% a percent sign;
  // any other character is copied.
  CString Format(LPCSTR pFormat) const;

  CTimeSpan operator+(CTimeSpan Other) const { return m_timeSpan + Other.m_timeSpan; }
  CTimeSpan operator-(CTimeSpan Other) const { return m_timeSpan - Other.m_timeSpan; }
  CTimeSpan &operator+=(CTimeSpan Other) { return m_timeSpan += Other.m_timeSpan, *this; }
  CTimeSpan &operator-=(CTimeSpan Other) { return m_timeSpan -= Other.m_timeSpan, *this; }
  auto operator<=>(const CTimeSpan &) const = default;

private:
  int64_t m_timeSpan = 0;
};

class TAVISK_PLATFORM_API CTime {
public:
  constexpr CTime() = default;
  constexpr CTime(int64_t Time) : m_time(Time) {}
  // A local date and time; nDST is accepted for its form and ignored: the
  // time zone's rules decide.
  CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1);
  // A local SYSTEMTIME; a FILETIME in UTC.
  explicit CTime(const SYSTEMTIME &LocalTime, int nDST = -1);
  explicit CTime(const FILETIME &FileTime, int nDST = -1);

  static CTime GetCurrentTime();

  int64_t GetTime() const { return m_time; }
  int GetYear() const { return local().wYear; }
  int GetMonth() const { return local().wMonth; }
  int GetDay() const { return local().wDay; }
  int GetHour() const { return local().wHour; }
  int GetMinute() const { return local().wMinute; }
  int GetSecond() const { return local().wSecond; }
  // 1 = Sunday ... 7 = Saturday.
  int GetDayOfWeek() const { return local().wDayOfWeek + 1; }
  BOOL GetAsSystemTime(SYSTEMTIME &LocalTime) const;
  struct tm *GetLocalTm(struct tm *ptm) const;
  struct tm *GetGmtTm(struct tm *ptm) const;

  // strftime's conversions on the local (Format) or UTC (FormatGmt) time.
  CString Format(LPCSTR pFormat) const;
  CString FormatGmt(LPCSTR pFormat) const;

  CTimeSpan operator-(CTime Other) const { return m_time - Other.m_time; }
  CTime operator+(CTimeSpan Span) const { return m_time + Span.GetTimeSpan(); }
  CTime operator-(CTimeSpan Span) const { return m_time - Span.GetTimeSpan(); }
  CTime &operator+=(CTimeSpan Span) { return m_time += Span.GetTimeSpan(), *this; }
  CTime &operator-=(CTimeSpan Span) { return m_time -= Span.GetTimeSpan(), *this; }
  auto operator<=>(const CTime &) const = default;

private:
  SYSTEMTIME local() const;
  int64_t m_time = 0;
};
