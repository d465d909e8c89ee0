// The one report of a database result: the text the resource library has
// for the code, with the names the text asks for, in a message box.
#include "shelfview/lib/tape_api.h"

#include "shelfview/lib/explorer_text.h"

#include "platform/mfc/mfc.h"

#include <iterator>

namespace shelfview {

namespace {

// What a text takes: nothing, the subject, the detail or both.
enum class Takes { Nothing, Subject, Detail, Both };

// One row per database code: the resource number of its text, and which of the caller's two names
// are passed to that text.
struct ErrorText {
  int32_t Code;
  UINT Text;
  Takes Inserts;
};

// Searched from the top for an exact match; each code occurs once, so the order of rows does not
// affect the result. Several codes may share a text, as 1010, 1025, 1027 and 1031 share 809. Codes
// are signed: a DWORD result of 0xFFFFFC18 arrives as -1000.
constexpr ErrorText ErrorTexts[] = {
    {-1007, 844, Takes::Nothing},   {-1006, 843, Takes::Subject},   {-1005, 907, Takes::Nothing},
    {-1004, 840, Takes::Nothing},   {-1003, 839, Takes::Nothing},   {-1002, 838, Takes::Nothing},
    {-1001, 834, Takes::Detail},    {-1000, 833, Takes::Detail},    {1004, 827, Takes::Subject},
    {1010, 809, Takes::Subject},    {1025, 809, Takes::Subject},    {1027, 809, Takes::Subject},
    {1031, 809, Takes::Subject},    {1012, 841, Takes::Nothing},    {1014, 829, Takes::Nothing},
    {1028, 810, Takes::Subject},    {1029, 811, Takes::Subject},    {1032, 821, Takes::Subject},
    {1033, 822, Takes::Subject},    {1034, 818, Takes::Detail},     {1035, 819, Takes::Detail},
    {1036, 820, Takes::Detail},     {1038, 831, Takes::Nothing},    {1056, 917, Takes::Nothing},
    {1057, 916, Takes::Nothing},    {2001, 824, Takes::Nothing},    {2006, 1019, Takes::Nothing},
    {2012, 816, Takes::Nothing},    {3002, 801, Takes::Nothing},    {3003, 802, Takes::Nothing},
    {3004, 803, Takes::Nothing},    {3005, 804, Takes::Nothing},    {3006, 805, Takes::Nothing},
    {3007, 806, Takes::Nothing},    {3008, 807, Takes::Nothing},    {3009, 808, Takes::Subject},
    {7005, 824, Takes::Nothing},    {7016, 830, Takes::Nothing},    {7021, 837, Takes::Nothing},
    {7024, 842, Takes::Nothing},    {7029, 841, Takes::Nothing},    {10005, 836, Takes::Nothing},
    {10007, 824, Takes::Nothing},   {10016, 825, Takes::Nothing},   {10017, 826, Takes::Nothing},
    {11001, 813, Takes::Nothing},   {11002, 814, Takes::Nothing},   {11003, 815, Takes::Nothing},
    {11004, 815, Takes::Nothing},   {13018, 835, Takes::Both},      {13024, 832, Takes::Nothing},
    {14012, 849, Takes::Nothing},   {14019, 848, Takes::Nothing},   {15001, 1019, Takes::Nothing},
    {16031, 1016, Takes::Nothing},  {0x20000104, 915, Takes::Nothing},
    {0x20000109, 809, Takes::Subject}, {0x20000209, 1016, Takes::Nothing},
};

// Code 1003 has a text of its own only when it names a subject.
constexpr int32_t QualityRefused = 1003;
// Used by ShowDatabaseError outside the table, because a row there could not depend on whether a
// subject was given.
constexpr UINT QualityRefusedText = 865;
// The one code whose report stops the user.
constexpr int32_t DatabaseUnusable = 10017;

} // namespace

// Looks in the table first, then tries the special case of 1003, and last falls back to a general
// text, so every code shows some message. Names the row does not ask for are ignored: 1034 uses
// only Detail, 13018 uses both.
void CTapeApi::ShowDatabaseError(int32_t Code, const char *Subject, const char *Detail) {
  std::string Text;
  bool Found = false;
  for (const ErrorText &E : ErrorTexts) {
    if (E.Code != Code)
      continue;
    Found = true;
    switch (E.Inserts) {
    case Takes::Nothing: Text = resText(E.Text); break;
    case Takes::Subject: Text = resFormat(E.Text, {Subject}); break;
    case Takes::Detail: Text = resFormat(E.Text, {Detail}); break;
    case Takes::Both: Text = resFormat(E.Text, {Subject, Detail}); break;
    }
    break;
  }
  // Without a subject, 1003 drops through to the general text and reads "Vidmora database
  // error(1003)".
  if (!Found && Code == QualityRefused && Subject) {
    Found = true;
    Text = resText(QualityRefusedText);
  }
  // This also serves codes the explorer sets itself: the 2003 of a short index write in
  // CopyToCabinet has no row and is shown by its number.
  if (!Found)
    Text = formatText("Vidmora database error(%d)", {Code});
  // Only 10017 gets the stop icon; the box has just an OK button either way.
  const UINT Icon = Code == DatabaseUnusable ? MB_ICONSTOP : MB_ICONEXCLAMATION;
  AfxMessageBox(Text.c_str(), MB_OK | Icon, 0);
}

} // namespace shelfview
