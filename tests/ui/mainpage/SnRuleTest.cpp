// The serial-number rule checks on OK, in their order, and the field adjustments
// made while the operator edits the rule.
#include "ui/mainpage/SnRule.h"

#include <gtest/gtest.h>

using namespace mainpage;

namespace {

// Feeds complete rules to CheckSnRule and expects the exact error text, or an empty one for an
// accepted rule. A mask consists of a fixed prefix, an optional date part and # for the digits;
// begin and end must fit it, and end must be larger. The other tests call the helpers that compare
// digit strings, refit fields after a length or mask change and format the date. They share no
// state, so their order does not matter.
struct RuleCase {
  const char* what;
  int length;
  const char* mask;
  const char* begin;
  const char* end;
  bool addDate;
  const char* datePos;
  int dateType;
  const char* error;
};

// Date positions count from 1: in AB##YYMMDD######, the date starts at 5. Position 4 leaves room
// but does not match the mask, whereas a six-character date at 12 would end at 17, beyond the 16
// characters, and gets a different error.
TEST(SnRule, ValidationTable) {
  const RuleCase cases[] = {
      {"prefix AB, tails decide", 12, "AB##########", "AB1234567891", "AB1234567899", false, "", 0, ""},
      {"equal ends", 12, "AB##########", "AB1234567891", "AB1234567891", false, "", 0, "End SN error!"},
      {"all #, whole values decide", 12, "############", "123456789129", "123456789121", false, "", 0, "End SN error!"},
      {"date at 5", 16, "AB##YYMMDD######", "AB12345678912345", "AB12345678912349", true, "5", 1, ""},
      {"date pos 12", 16, "AB##YYMMDD######", "AB12345678912345", "AB12345678912349", true, "12", 1, "Date Pos error!"},
      {"date pos 4", 16, "AB##YYMMDD######", "AB12345678912345", "AB12345678912349", true, "4", 1,
       "Date Pos or Type Error!"},
      {"date pos 0 clamps", 16, "AB##YYMMDD######", "AB12345678912345", "AB12345678912349", true, "0", 1,
       "Date Pos or Type Error!"},
      {"date format case ignored", 16, "AB##yymmdd######", "AB12345678912345", "AB12345678912349", true, "5", 1, ""},
      {"no date type", 16, "AB##YYMMDD######", "AB12345678912345", "AB12345678912349", true, "5", -1,
       "Date type error!"},
      {"too short for the date", 12, "ABYYYYMMDD##", "AB1234567891", "AB1234567899", true, "3", 0,
       "Total Length error!"},
      {"letter after prefix in begin", 12, "AB##########", "AB12345X7891", "AB1234567899", false, "", 0,
       "Start SN error!"},
      {"letter after prefix in end", 12, "AB##########", "AB1234567891", "AB12345X7899", false, "", 0, "End SN error!"},
      {"begin length", 12, "AB##########", "AB123456789", "AB1234567899", false, "", 0, "Start Length error!"},
      {"end length", 12, "AB##########", "AB1234567891", "AB12345678999", false, "", 0, "End Length error!"},
      {"mask length", 12, "AB#########", "AB1234567891", "AB1234567899", false, "", 0, "Mask Length error!"},
      // Doubles hold 15-16 digits: these differ only in the last digits.
      {"20 digits, last digit larger", 20, "####################", "12345678901234567890", "12345678901234567891",
       false, "", 0, ""},
      {"20 digits, last digit smaller", 20, "####################", "12345678901234567891", "12345678901234567890",
       false, "", 0, "End SN error!"},
      {"18 digits after prefix", 20, "AB##################", "AB123456789012345670", "AB123456789012345679", false, "",
       0, ""},
      {"long prefix, tails only", 14, "ABCDEFGHIJ####", "ABCDEFGHIJ0001", "ABCDEFGHIJ0002", false, "", 0, ""},
      {"long prefix, tails reversed", 14, "ABCDEFGHIJ####", "ABCDEFGHIJ0002", "ABCDEFGHIJ0001", false, "", 0,
       "End SN error!"},
  };
  for (const RuleCase& c : cases) {
    // A fresh input for each case keeps the fields the table does not set, such as useBarCode, at
    // their defaults.
    SnRuleInput in;
    in.length = c.length;
    in.mask = c.mask;
    in.begin = c.begin;
    in.end = c.end;
    in.addDate = c.addDate;
    in.datePosText = c.datePos;
    in.dateType = c.dateType;
    EXPECT_EQ(CheckSnRule(in).error, c.error) << c.what;
  }
}

// Position 12 is an error in the table above, so the empty result shows that bar-code use skips
// the date checks.
TEST(SnRule, DateChecksSkippedWithBarCodeAndPositionKeptWhenEditIsEmpty) {
  SnRuleInput in;
  in.length = 16;
  in.mask = "AB##YYMMDD######";
  in.begin = "AB12345678912345";
  in.end = "AB12345678912349";
  in.addDate = true;
  in.dateType = 1;
  in.datePosText = "12";
  in.useBarCode = true;
  EXPECT_EQ(CheckSnRule(in).error, "");
  in.useBarCode = false;
  // An empty edit keeps the stored position 5, unlike a typed "0", which is refused.
  in.datePosText = "";
  in.datePosition = 5;
  const SnRuleCheck r = CheckSnRule(in);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.datePosition, 5);
}

// Digits are compared as text, because 20 nines exceed even an unsigned 64-bit integer. Leading
// zeros do not count: 0099 is below 100, and 000 equals the empty string.
TEST(SnRule, DigitStringOrder) {
  EXPECT_LT(CompareDigitStrings("0099", "100"), 0);
  EXPECT_EQ(CompareDigitStrings("000", ""), 0);
  EXPECT_GT(CompareDigitStrings("99999999999999999999", "99999999999999999998"), 0);
  EXPECT_EQ(LeadingDigits("AB12"), "");
  EXPECT_EQ(LeadingDigits("12AB3"), "12");
}

// FitToLength keeps the left end and cuts or fills on the right. ApplyMaskPrefix overwrites as
// many leading characters as the mask has before its first #, so XY replaces AB and an all-# mask
// changes nothing.
TEST(SnRule, LengthChangeAndMaskPrefix) {
  EXPECT_EQ(FitToLength("12345678901234567890", 14, '0'), "12345678901234");
  EXPECT_EQ(FitToLength("123456789012", 20, '0'), "12345678901200000000");
  EXPECT_EQ(FitToLength("AB##", 6, '#'), "AB####");
  EXPECT_EQ(ApplyMaskPrefix("XY##########", "AB1234567891"), "XY1234567891");
  EXPECT_EQ(ApplyMaskPrefix("############", "AB1234567891"), "AB1234567891");
  // A serial shorter than the prefix becomes the prefix alone.
  EXPECT_EQ(ApplyMaskPrefix("XYZW####", "AB"), "XYZW");
  EXPECT_EQ(ApplyMaskPrefix("XY##", ""), "XY");
}

// Type 2 packs the date into four characters: the last digit of the year, the month as one
// hexadecimal digit (12 becomes C) and a two-digit day. Types 3 and 4 leave out the day.
TEST(SnRule, DatePreviewFormats) {
  EXPECT_EQ(SnDatePreview(0, 2026, 12, 5), "20261205");
  EXPECT_EQ(SnDatePreview(1, 2026, 12, 5), "261205");
  EXPECT_EQ(SnDatePreview(2, 2026, 12, 5), "6C05");
  EXPECT_EQ(SnDatePreview(3, 2026, 3, 5), "202603");
  EXPECT_EQ(SnDatePreview(4, 2026, 3, 5), "2603");
}

}  // namespace
