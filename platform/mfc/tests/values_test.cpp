// The value classes: CString, CRect, CTime and CTimeSpan.
#include "platform/kernel/filetime.h"
#include "platform/kernel/testing.h"
#include "platform/mfc/mfc.h"
#include "platform/mfc/tests/mfc_res.h"

#include <gtest/gtest.h>

namespace {

TEST(CStringTest, EditsCountBytes) {
  CString S("  Tuner \xC3\xA9t\xC3\xA9 ");
  S.Trim();
  EXPECT_EQ(S, "Tuner \xC3\xA9t\xC3\xA9");
  // Five letters, a space, two bytes for each accented letter and one for the "t" make 11.
  EXPECT_EQ(S.GetLength(), 11);
  EXPECT_EQ(S.Left(5), "Tuner");
  EXPECT_EQ(S.Mid(6), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(S.Mid(20), "");
  EXPECT_EQ(S.Right(99), S);
  // A byte offset, and case counts: the capital T at 0 is passed over, and the two-byte letter at
  // 6 puts the "t" at 8.
  EXPECT_EQ(S.Find("t"), 8);
  EXPECT_EQ(S.Find('x'), -1);
  EXPECT_EQ(S.ReverseFind('u'), 1);
  CString Upper = S;
  EXPECT_EQ(Upper.MakeUpper(), "TUNER \xC3\xA9T\xC3\xA9") << "only ASCII letters change";
  CString Path("C:\\a\\b");
  // Inserted text is not searched again; otherwise doubling a backslash would never end.
  EXPECT_EQ(Path.Replace("\\", "\\\\"), 2);
  EXPECT_EQ(Path, "C:\\\\a\\\\b");
  CString F;
  F.Format("%s-%03d", "ch", 7);
  F.AppendFormat("/%x", 255);
  EXPECT_EQ(F, "ch-007/ff");
  EXPECT_EQ(CString("abc").CompareNoCase("ABC"), 0);
  EXPECT_TRUE(CString("abc") < CString("abd"));

  CString Buffer;
  // GetBuffer(16) leaves room for 16 characters and the terminator, hence 17. ReleaseBuffer must
  // come before any other use, since it takes the new length from the terminator.
  std::snprintf(Buffer.GetBuffer(16), 17, "%d", 12345);
  Buffer.ReleaseBuffer();
  EXPECT_EQ(Buffer, "12345");
  CString Loaded;
  EXPECT_TRUE(Loaded.LoadString(200));
  EXPECT_EQ(Loaded, "A prompt from the resources");
  // A failed load also clears the text loaded before.
  EXPECT_FALSE(Loaded.LoadString(9999));
  EXPECT_TRUE(Loaded.IsEmpty());
}

TEST(CRectTest, ArithmeticAndSetOperations) {
  CRect R(10, 20, 110, 70);
  EXPECT_EQ(R.Width(), 100);
  EXPECT_EQ(R.Height(), 50);
  EXPECT_EQ(R.CenterPoint(), CPoint(60, 45));
  EXPECT_TRUE(R.PtInRect(CPoint(10, 20)));
  EXPECT_FALSE(R.PtInRect(CPoint(110, 20))) << "the right edge lies outside";
  CRect Moved = R + CPoint(5, -5);
  EXPECT_EQ(Moved, CRect(15, 15, 115, 65));
  EXPECT_EQ(R & CRect(100, 60, 200, 200), CRect(100, 60, 110, 70));
  // The union is the smallest rectangle around both, including area that belongs to neither.
  EXPECT_EQ(R | CRect(0, 0, 5, 5), CRect(0, 0, 110, 70));
  EXPECT_TRUE((R & CRect(200, 200, 300, 300)).IsRectNull()) << "no overlap: all zeros";
  CRect Left;
  // The cut spans the full height and the right side from 60 on, so what remains is still a
  // rectangle.
  EXPECT_TRUE(Left.SubtractRect(&R, CRect(60, 0, 200, 100)));
  EXPECT_EQ(Left, CRect(10, 20, 60, 70));
  EXPECT_TRUE(Left.SubtractRect(&R, CRect(50, 30, 60, 40)));
  EXPECT_EQ(Left, R) << "a hole cannot be taken out";
  // Every side moves inwards, so the width shrinks by 20 and the height by 10.
  R.DeflateRect(10, 5);
  EXPECT_EQ(R, CRect(20, 25, 100, 65));
  CRect Flipped(50, 60, 10, 20);
  Flipped.NormalizeRect();
  EXPECT_EQ(Flipped, CRect(10, 20, 50, 60));
  // Each coordinate is packed into 16 bits, so -3 comes back only if the half is read as signed.
  EXPECT_EQ(CPoint(MAKELPARAM(-3, 4)), CPoint(-3, 4));
}

TEST(CTimeTest, LocalFieldsRoundTripAndTheClockIsTheKernels) {
  const CTime Set(2026, 3, 14, 15, 9, 26);
  EXPECT_EQ(Set.GetYear(), 2026);
  EXPECT_EQ(Set.GetMonth(), 3);
  EXPECT_EQ(Set.GetDay(), 14);
  EXPECT_EQ(Set.GetHour(), 15);
  EXPECT_EQ(Set.GetMinute(), 9);
  EXPECT_EQ(Set.GetSecond(), 26);
  // Days count from Sunday as 1.
  EXPECT_EQ(Set.GetDayOfWeek(), 7) << "a Saturday";
  EXPECT_EQ(Set.Format("%Y/%m/%d %H:%M:%S %a"), "2026/03/14 15:09:26 Sat");
  const CTime Later = Set + CTimeSpan(1, 2, 3, 4);
  // 86400 + 7200 + 180 + 4 seconds.
  EXPECT_EQ((Later - Set).GetTotalSeconds(), 93784);
  EXPECT_EQ(Later.Format("%d %H:%M:%S"), "15 17:12:30");

  // 2001-09-09 01:46:40 UTC is 1e9 seconds after 1970.
  tavisk::kernel::setTestClockFixed(tavisk::kernel::fileTimeOfUnixSeconds(1000000000));
  const CTime Now = CTime::GetCurrentTime();
  // Cleared before the checks, so later tests get the running clock back.
  tavisk::kernel::clearTestClock();
  EXPECT_EQ(Now.GetTime(), 1000000000);
  // Day 252 of the year: 243 days up to the end of August, plus 9.
  EXPECT_EQ(Now.FormatGmt("%Y-%m-%d %H:%M:%S %j"), "2001-09-09 01:46:40 252");
  SYSTEMTIME Utc{};
  Utc.wYear = 2001, Utc.wMonth = 9, Utc.wDay = 9, Utc.wHour = 1, Utc.wMinute = 46, Utc.wSecond = 40;
  FILETIME File{};
  SystemTimeToFileTime(&Utc, &File);
  // A FILETIME counts from 1601 in units of 100 nanoseconds, so the constructor has to change both
  // epoch and unit.
  EXPECT_EQ(CTime(File).GetTime(), 1000000000);
}

TEST(CTimeSpanTest, FieldsAndFormat) {
  const CTimeSpan Span(3, 4, 5, 6);
  EXPECT_EQ(Span.GetDays(), 3);
  EXPECT_EQ(Span.GetHours(), 4);
  EXPECT_EQ(Span.GetMinutes(), 5);
  EXPECT_EQ(Span.GetSeconds(), 6);
  // 3 * 24 + 4; the total includes the days, while GetHours gives only the remainder.
  EXPECT_EQ(Span.GetTotalHours(), 76);
  EXPECT_EQ(Span.Format("%Dd %Hh %Mm %Ss 100%%"), "3d 04h 05m 06s 100%");
  EXPECT_LT(CTimeSpan(59), CTimeSpan(0, 0, 1, 0));
}

} // namespace
