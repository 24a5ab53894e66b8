/*
 * Pins down Currency, an amount kept as a signed 64-bit count of ten-thousandths, which Raw shows
 * (12.5 is 125000). Parse reads decimal text with a point or a comma and an optional exponent,
 * rounding anything past four places half to even. It raises ECurrencyOverflow past the 64-bit
 * range and EConvertError for any other bad text. ToString, ToFixed, the operators and FromDouble
 * are held to the same rounding, and must raise rather than wrap.
 */
#include "text/Currency.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "text/Errors.h"

namespace {

// The raw ends of the range, that is -922337203685477.5808 to 922337203685477.5807 as amounts.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Short form used throughout; since Parse throws, a bad literal fails the test where it is
// written.
Currency C(std::string_view text) { return Currency::Parse(text); }

TEST(Currency, ParsesDecimalTextExactlyAndRoundsHalfToEven) {
  struct Case {
    const char* text;
    std::int64_t raw;
  } cases[] = {
      {"12.5", 125000},
      {"12,5", 125000},
      {"-3", -30000},
      {"+1", 10000},
      {"  7 ", 70000},
      {".5", 5000},
      {"5.", 50000},
      {"0.0001", 1},
      {"-0", 0},
      {"1e2", 1000000},
      {"1.25E-2", 125},
      {"1E+3", 10000000},
      {"0e999999999999", 0},
      {"1e-999999999999", 0},
      {"1000000000000000000000000000000e-30", 10000},
      {"0.123456789", 1235},
      // Beyond four places: halves go to the even neighbour, anything above half goes up.
      {"0.00005", 0},
      {"0.00015", 2},
      {"0.00025", 2},
      {"0.000250000000000000001", 3},
      {"0.00024999", 2},
      {"-0.00015", -2},
      {"-0.00025", -2},
      {"2.5e-4", 2},
      {"1.00005", 10000},
      {"1.00015", 10002},
      // The ends of the range, which no double can carry.
      {"922337203685477.5807", kMax},
      {"-922337203685477.5808", kMin},
      {"922337203685477.58074", kMax},
      {"922337203685477580.7e-3", kMax},
  };
  // The exponent scales the decimal text exactly, so 0.000250000000000000001 is just over 2.5 raw
  // units and goes up to 3, while 0.00025 is exactly 2.5 and goes to the even 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(C(c.text).Raw(), c.raw);
  }
}

TEST(Currency, ParseRaisesOverflowOutsideTheRangeAndConvertErrorForOtherText) {
  // 922337203685477.58075 is raw ...807.5, which rounds half to even to ...808, one past kMax,
  // whereas ...58074 in the table above rounds down onto kMax.
  for (const char* text : {"922337203685477.5808", "-922337203685477.5809", "922337203685477.58075",
                           "1e15", "1e30", "-1e30", "99999999999999999999", "1e999999999999"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(C(text), ECurrencyOverflow);
  }
  // Empty text, hexadecimal, nan, inf, repeated separators or signs, and trailing symbols are
  // conversion errors, not overflows.
  for (const char* text : {"", " ", "abc", ".", "-", "e5", "1e", "1e+", "1.2.3", "1,2,3", "--1",
                           "12a", "1 2", "0x10", "nan", "inf", "1.5€"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(C(text), EConvertError);
  }
}

TEST(Currency, WritesPlainAndFixedText) {
  struct Case {
    std::int64_t raw;
    const char* plain;
    const char* twoPlacesComma;
  } cases[] = {
      {125000, "12.5", "12,50"},
      {1, "0.0001", "0,00"},
      {10000000, "1000", "1000,00"},
      {-30000, "-3", "-3,00"},
      {0, "0", "0,00"},
      {-1, "-0.0001", "0,00"},
      {123450, "12.345", "12,34"},
      {123550, "12.355", "12,36"},
      {-123450, "-12.345", "-12,34"},
      {kMin, "-922337203685477.5808", "-922337203685477,58"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    const Currency v = Currency::FromRaw(c.raw);
    EXPECT_EQ(v.ToString(), c.plain);
    // ToFixed rounds to the asked places half to even, with the given separator: 12.345 gives
    // 12,34 and 12.355 gives 12,36. Raw -1 gives 0,00 with no minus sign.
    EXPECT_EQ(v.ToFixed(2, ","), c.twoPlacesComma);
    // Parsing ToString's text must give back the same value, kMin included.
    EXPECT_EQ(C(v.ToString()), v);
  }
  EXPECT_EQ(C("2.5").ToFixed(0), "2");
  EXPECT_EQ(C("3.5").ToFixed(0), "4");
  EXPECT_EQ(C("1").ToFixed(4), "1.0000");
  // More places than the four stored are refused.
  EXPECT_THROW((void)C("1").ToFixed(5), std::invalid_argument);
  // Rounding kMax to whole units would go up to one past the range.
  EXPECT_THROW((void)Currency::FromRaw(kMax).Round(0), ECurrencyOverflow);
}

TEST(Currency, ProductsAndQuotientsRoundToFourPlacesHalfToEven) {
  struct Case {
    const char* a;
    const char* b;
    const char* product;
    const char* quotient;
  } cases[] = {
      {"1.5", "1.5", "2.25", "1"},
      {"0.0001", "0.5", "0", "0.0002"},
      {"0.0003", "0.5", "0.0002", "0.0006"},
      {"0.0005", "0.5", "0.0002", "0.001"},
      {"-0.0003", "0.5", "-0.0002", "-0.0006"},
      {"2.0001", "3.3333", "6.6669", "0.6"},
      {"1", "3", "3", "0.3333"},
      {"2", "3", "6", "0.6667"},
      {"0.0001", "2", "0.0002", "0"},
      {"0.0003", "2", "0.0006", "0.0002"},
      {"-0.0005", "2", "-0.001", "-0.0002"},
      // Operands near the limit: the intermediate value needs more than 64 bits.
      {"900000000000000", "0.9999", "899910000000000", "900090009000900.09"},
  };
  // 0.0005 * 0.5 is 2.5 raw units and goes to the even 2, that is 0.0002. 0.0005 / 0.5 is exactly
  // 0.001, and 0.0001 / 2 is half a unit, which goes to 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " and " + c.b);
    EXPECT_EQ((C(c.a) * C(c.b)).ToString(), c.product);
    EXPECT_EQ((C(c.a) / C(c.b)).ToString(), c.quotient);
  }
  EXPECT_EQ((C("12.5") * std::int64_t{3}).ToString(), "37.5");
  EXPECT_EQ((C("1.1") + C("2.2")).ToString(), "3.3");
  EXPECT_EQ((C("1.1") - C("2.2")).ToString(), "-1.1");
  // Division by zero is a domain_error, not an overflow.
  EXPECT_THROW((void)(C("1") / C("0")), std::domain_error);
}

TEST(Currency, ArithmeticRaisesOverflowInsteadOfWrapping) {
  const Currency max = Currency::FromRaw(kMax);
  const Currency min = Currency::FromRaw(kMin);
  const Currency tiny = Currency::FromRaw(1);
  EXPECT_THROW((void)(max + tiny), ECurrencyOverflow);
  EXPECT_THROW((void)(min - tiny), ECurrencyOverflow);
  // -kMin has no 64-bit counterpart, so negating the minimum overflows, while negating the maximum
  // gives -kMax below.
  EXPECT_THROW((void)(-min), ECurrencyOverflow);
  EXPECT_THROW((void)(max * C("2")), ECurrencyOverflow);
  EXPECT_THROW((void)(max * std::int64_t{2}), ECurrencyOverflow);
  EXPECT_THROW((void)(max / C("0.5")), ECurrencyOverflow);
  // FromInt takes whole units: 922337203685478 times 10000 is past kMax, but one less fits.
  EXPECT_THROW((void)Currency::FromInt(922337203685478), ECurrencyOverflow);
  EXPECT_EQ(Currency::FromInt(922337203685477).Raw(), 9223372036854770000);
  EXPECT_EQ((-max).Raw(), -kMax);
}

TEST(Currency, FromDoubleTakesTheNearestAmountToTheBinaryValue) {
  struct Case {
    double value;
    std::int64_t raw;
  } cases[] = {
      {0.1, 1000},
      {12.5, 125000},
      {-2.675, -26750},
      {123.4567, 1234567},
      // The binary value sits just below or above the half; multiplying in double would hide it.
      {0.00035, 3},
      {0.00025, 3},
      {1e-300, 0},
      {0.0, 0},
      {922337203685477.5, 9223372036854775000},
  };
  // The exact binary value decides, not its decimal print. The double nearest 0.00025 lies
  // slightly above the half and gives 3, where Parse of the text gives 2. The double nearest
  // 0.00035 lies below and gives 3, not 4.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Currency::FromDouble(c.value).Raw(), c.raw);
  }
  // Doubles out of range, infinities included, overflow; NaN is a conversion error.
  EXPECT_THROW(Currency::FromDouble(1e300), ECurrencyOverflow);
  EXPECT_THROW(Currency::FromDouble(-HUGE_VAL), ECurrencyOverflow);
  EXPECT_THROW(Currency::FromDouble(std::nan("")), EConvertError);
}

}  // namespace
