// The plain-text edits shared by settings, headers, typed fields and folder names.
#include "text/PlainText.h"

#include <gtest/gtest.h>

#include <string>

#include "text/Currency.h"

// A second argument replaces the default blanks; with only space and tab, line breaks count as
// text, so they are kept and a lone newline is not blank.
TEST(PlainText, TrimsAndTellsBlanksWithEitherSetOfBlanks) {
  EXPECT_EQ(TrimBlanks(" \t valor\r\n"), "valor");
  EXPECT_EQ(TrimBlanks("a b"), "a b");
  EXPECT_EQ(TrimBlanks(" \r\n "), "");
  EXPECT_EQ(TrimBlanks("\nvalor\n", " \t"), "\nvalor\n");
  EXPECT_TRUE(IsBlank(""));
  EXPECT_TRUE(IsBlank(" \t\r\n"));
  EXPECT_FALSE(IsBlank(" x "));
  EXPECT_FALSE(IsBlank("\n", " \t"));
}

// UpperAscii touches only a to z, leaving UTF-8 bytes as they are. ReplaceAll resumes after each
// inserted text, and an empty pattern changes nothing.
TEST(PlainText, UpperCaseOfAsciiLettersOnlyAndEveryOccurrenceReplaced) {
  EXPECT_EQ(UpperAscii("joão da silva 12"), "JOãO DA SILVA 12");
  EXPECT_EQ(ReplaceAll("a_b_c", "_", "/"), "a/b/c");
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");  // never inside a replacement
  EXPECT_EQ(ReplaceAll("texto", "", "x"), "texto");
  EXPECT_EQ(Currency::Parse("7.5").ToString(","), "7,5");
  EXPECT_EQ(Currency::Parse("-2").ToString(","), "-2");
}
