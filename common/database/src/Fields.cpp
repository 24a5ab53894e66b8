// Fields: the engine's values decoded from a fetched row, and read as the kind a caller asks for.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "DatabaseInternals.h"
#include "text/Errors.h"
#include "text/PlainText.h"
#include "text/SystemFormat.h"

namespace database_detail {

namespace {

// ISC dates count days from 17/11/1858; ours count milliseconds from 30/12/1899.
const std::int64_t kIscEpochOffsetDays = DaysFromCivil(1899, 12, 30) - DaysFromCivil(1858, 11, 17);
constexpr std::int64_t kMsPerDay = 86'400'000;

// Division in C++ truncates toward zero, so the quotient is stepped down when there is a remainder
// and the signs differ. For example, a = -1 and b = 86,400,000 give 0 with remainder -1, which
// becomes -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

// Floor division keeps the millisecond part in [0, kMsPerDay) even before 30/12/1899, so the date
// takes the whole-day count and the time stays non-negative. ISC_TIME counts ten-thousandths of a
// second, hence ms × 10. For example, Msecs = 90,000,000 gives day 1 and ms 3,600,000, so time is
// 36,000,000 and date is 1 + kIscEpochOffsetDays.
void ToIsc(TDateTime value, ISC_DATE& date, ISC_TIME& time) {
  const std::int64_t day = FloorDiv(value.Msecs, kMsPerDay);
  const std::int64_t ms = value.Msecs - day * kMsPerDay;
  date = static_cast<ISC_DATE>(day + kIscEpochOffsetDays);
  time = static_cast<ISC_TIME>(ms * 10);
}

namespace {

// Inverse of ToIsc. Dividing the time by 10 drops anything finer than a millisecond.
TDateTime FromIsc(ISC_DATE date, ISC_TIME time) {
  return TDateTime{(static_cast<std::int64_t>(date) - kIscEpochOffsetDays) * kMsPerDay +
                   static_cast<std::int64_t>(time) / 10};
}

// Holds 10^0 through 10^18, the powers that fit in int64_t. Any index taken from a scale must stay
// within 0..18.
constexpr std::int64_t kPow10[] = {1LL,
                                   10LL,
                                   100LL,
                                   1000LL,
                                   10000LL,
                                   100000LL,
                                   1000000LL,
                                   10000000LL,
                                   100000000LL,
                                   1000000000LL,
                                   10000000000LL,
                                   100000000000LL,
                                   1000000000000LL,
                                   10000000000000LL,
                                   100000000000000LL,
                                   1000000000000000LL,
                                   10000000000000000LL,
                                   100000000000000000LL,
                                   1000000000000000000LL};

// A scaled integer (value × 10^scale, scale <= 0) as money, exactly; more than four decimals
// round half to even.
Currency ScaledToCurrency(std::int64_t value, int scale) {
  // Currency's raw value carries four decimals. With value 1234 and scale -2 (12.34), shift is 2
  // and raw is 123400. With scale -6, shift is -2 and two digits are dropped below.
  const int shift = 4 + scale;  // decimal digits to add (>0) or drop (<0)
  if (shift >= 0) {
    if (shift > 18) throw ECurrencyOverflow("valor fora do intervalo de Currency");
    // The product is formed in 128 bits so that it can be range-checked instead of wrapping
    // around.
    const __int128 raw = static_cast<__int128>(value) * kPow10[shift];
    if (raw > INT64_MAX || raw < INT64_MIN) {
      throw ECurrencyOverflow("valor fora do intervalo de Currency");
    }
    return Currency::FromRaw(static_cast<std::int64_t>(raw));
  }
  const int drop = -shift;
  if (drop > 18) return Currency::FromRaw(0);
  const std::int64_t divisor = kPow10[drop];
  std::int64_t q = value / divisor;
  const std::int64_t r = value % divisor;
  const std::int64_t twice = (r < 0 ? -r : r) * 2;  // r < divisor <= 10^18, no overflow
  // Rounds half to even on the truncated quotient. With drop 2, value 150 gives q=1, r=50,
  // twice=100=divisor and odd q, so q becomes 2. Value 250 stays 2. Value -150 truncates to -1 and
  // becomes -2. Value 167 gives twice=134 > 100, so q becomes 2.
  if (twice > divisor || (twice == divisor && (q % 2 != 0))) q += (value < 0 ? -1 : 1);
  return Currency::FromRaw(q);
}

// Builds exact decimal text from a scaled integer. A non-negative scale appends zeros, so value 5
// with scale 2 gives "500", while zero stays "0".
std::string ScaledToText(std::int64_t value, int scale) {
  if (scale >= 0) {
    std::string s = std::to_string(value);
    if (value != 0) s.append(static_cast<size_t>(scale), '0');
    return s;
  }
  const bool negative = value < 0;
  // Through unsigned so that INT64_MIN keeps its digits.
  const std::uint64_t magnitude =
      negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  const auto places = static_cast<size_t>(-scale);
  // Pads with leading zeros so that at least one whole digit remains. For example, value 5 with
  // scale -3 gives "0005", then whole "0" and fraction "005", so the text is "0.005".
  if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
  std::string whole = digits.substr(0, digits.size() - places);
  std::string fraction = digits.substr(digits.size() - places);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string out = negative ? "-" : "";
  out += whole;
  if (!fraction.empty()) out += "." + fraction;
  return out;
}

std::string Trim(std::string_view s) { return std::string(TrimBlanks(s)); }

// Accepts surrounding blanks, one optional sign and decimal digits only. An empty string, a lone
// sign or any other character throws EConvertError.
std::int64_t ParseInteger(std::string_view text) {
  const std::string t = Trim(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i == t.size()) throw EConvertError("'" + std::string(text) + "' não é um inteiro válido");
  __int128 v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') {
      throw EConvertError("'" + std::string(text) + "' não é um inteiro válido");
    }
    v = v * 10 + (t[i] - '0');
    // The magnitude may reach INT64_MAX + 1 so that "-9223372036854775808" parses. The positive
    // form of that number is rejected after the sign is applied. The check also stops long digit
    // runs from overflowing the 128-bit accumulator.
    if (v > static_cast<__int128>(INT64_MAX) + 1) {
      throw EConvertError("'" + std::string(text) + "' está fora do intervalo de inteiros");
    }
  }
  if (negative) v = -v;
  if (v > INT64_MAX) throw EConvertError("'" + std::string(text) + "' está fora do intervalo");
  return static_cast<std::int64_t>(v);
}

// Tries precisions 1 to 17 and returns the first text that strtod reads back as the same double.
// For example, 0.1 is "0.1" at precision 1. The %.17g text is used only when no precision compares
// equal, as with NaN.
std::string FloatText(double value) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, "%.17g", value);
  // Shortest text that reads back the same value.
  for (int precision = 1; precision <= 17; ++precision) {
    char shorter[64];
    std::snprintf(shorter, sizeof shorter, "%.*g", precision, value);
    if (std::strtod(shorter, nullptr) == value) return shorter;
  }
  return std::string(buffer, static_cast<size_t>(n));
}

[[noreturn]] void CannotConvert(const std::string& field, const char* target) {
  throw EConvertError("O campo " + field + " não pode ser lido como " + target);
}

}  // namespace

// Integer types with a negative scale hold fixed decimals and count as Numeric. A BLOB of subtype
// 1 is text, and any other subtype is binary.
FieldType KindOf(unsigned type, int subType, int scale) {
  switch (type) {
    case SQL_TEXT:
    case SQL_VARYING:
      return FieldType::Text;
    case SQL_SHORT:
      return scale < 0 ? FieldType::Numeric : FieldType::SmallInt;
    case SQL_LONG:
      return scale < 0 ? FieldType::Numeric : FieldType::Integer;
    case SQL_INT64:
      return scale < 0 ? FieldType::Numeric : FieldType::LargeInt;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return FieldType::Float;
    case SQL_BOOLEAN:
      return FieldType::Boolean;
    case SQL_TYPE_DATE:
      return FieldType::Date;
    case SQL_TYPE_TIME:
      return FieldType::Time;
    case SQL_TIMESTAMP:
      return FieldType::TimeStamp;
    case SQL_BLOB:
      return subType == 1 ? FieldType::TextBlob : FieldType::BinaryBlob;
    default:
      return FieldType::Other;
  }
}

// Decodes one column by reading the row's message buffer at the column's offsets. Text cells are
// views into row.Data or row.Blobs, so a Cell stays valid only while that Row is alive and
// unchanged. Integer cells keep the scale for the readers to apply.
Cell Decode(const Column& c, const Row& row) {
  Cell cell;
  const unsigned char* base = row.Data.data();
  // A non-zero null indicator returns the default cell, whose kind is Null.
  if (Load<std::int16_t>(base + c.NullOffset) != 0) return cell;
  const unsigned char* p = base + c.Offset;
  using K = CellKind;
  switch (c.Type) {
    case SQL_TEXT: {
      std::string_view s(reinterpret_cast<const char*>(p), c.Length);
      // CHAR values come back padded with spaces, and the padding is trimmed. Octets are raw
      // bytes, so their trailing spaces are kept.
      if (c.CharSet != firebird_client::kCharSetOctets) {
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
      }
      cell.Kind = K::Text;
      cell.Text = s;
      break;
    }
    case SQL_VARYING: {
      // VARCHAR is a 2-byte length followed by that many bytes.
      const auto length = Load<std::uint16_t>(p);
      cell.Kind = K::Text;
      cell.Text = std::string_view(reinterpret_cast<const char*>(p + 2), length);
      break;
    }
    case SQL_SHORT:
      cell.Kind = K::Int;
      cell.Int = Load<std::int16_t>(p);
      cell.Scale = c.Scale;
      break;
    case SQL_LONG:
      cell.Kind = K::Int;
      cell.Int = Load<std::int32_t>(p);
      cell.Scale = c.Scale;
      break;
    case SQL_INT64:
      cell.Kind = K::Int;
      cell.Int = Load<std::int64_t>(p);
      cell.Scale = c.Scale;
      break;
    case SQL_FLOAT:
      cell.Kind = K::Float;
      cell.Float = Load<float>(p);
      break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      cell.Kind = K::Float;
      cell.Float = Load<double>(p);
      break;
    case SQL_BOOLEAN:
      cell.Kind = K::Bool;
      cell.Bool = *p != 0;
      break;
    case SQL_TYPE_DATE:
      cell.Kind = K::Date;
      cell.Stamp = FromIsc(Load<ISC_DATE>(p), 0);
      break;
    case SQL_TYPE_TIME:
      cell.Kind = K::Time;
      // Placing the time on day kIscEpochOffsetDays makes the day term zero, so the result is only
      // the time of day on 30/12/1899.
      cell.Stamp = FromIsc(static_cast<ISC_DATE>(kIscEpochOffsetDays), Load<ISC_TIME>(p));
      break;
    case SQL_TIMESTAMP: {
      const auto ts = Load<ISC_TIMESTAMP>(p);
      cell.Kind = K::Stamp;
      cell.Stamp = FromIsc(ts.timestamp_date, ts.timestamp_time);
      break;
    }
    case SQL_BLOB:
      cell.Kind = K::Text;
      // The BLOB's content has already been read into the row, and BlobSlot selects it.
      cell.Text = row.Blobs[static_cast<size_t>(c.BlobSlot)];
      break;
    default:
      cell.Kind = K::Unsupported;
      break;
  }
  return cell;
}

}  // namespace database_detail

// The readers below use the decoding helpers above.
using namespace database_detail;  // NOLINT(google-build-using-namespace)

bool Field::IsNull() const {
  const Cell cell = FQuery->FImpl->CellAt(FIndex, FName);
  return cell.Kind == CellKind::Null;
}

// Each kind has a fixed text form: dates use dd/mm/yyyy, booleans use "True" or "False", and Null
// gives an empty string. Unsupported kinds fall through to CannotConvert.
std::string Field::AsString() const {
  const Cell cell = FQuery->FImpl->CellAt(FIndex, FName);
  using K = CellKind;
  switch (cell.Kind) {
    case K::Null:
      return {};
    case K::Int:
      return ScaledToText(cell.Int, cell.Scale);
    case K::Float:
      return FloatText(cell.Float);
    case K::Bool:
      return cell.Bool ? "True" : "False";
    case K::Text:
      return std::string(cell.Text);
    case K::Date:
      return FormatDateTime("dd/mm/yyyy", cell.Stamp);
    case K::Time:
      return FormatDateTime("hh:nn:ss", cell.Stamp);
    case K::Stamp:
      return FormatDateTime("dd/mm/yyyy hh:nn:ss", cell.Stamp);
    case K::Unsupported:
      break;
  }
  CannotConvert(FName, "texto");
}

std::int64_t Field::AsLargeInt() const {
  const Cell cell = FQuery->FImpl->CellAt(FIndex, FName);
  using K = CellKind;
  switch (cell.Kind) {
    case K::Null:
      return 0;
    case K::Int:
      // Integer division truncates toward zero, so 1299 at scale -2 (12.99) gives 12 and -12.99
      // gives -12.
      return cell.Scale < 0 ? cell.Int / kPow10[-cell.Scale] : cell.Int;
    case K::Float: {
      const double r = std::nearbyint(cell.Float);
      // The bounds are ±2^63. NaN fails both comparisons and is rejected, like values outside the
      // int64_t range.
      if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) {
        CannotConvert(FName, "inteiro");
      }
      return static_cast<std::int64_t>(r);
    }
    case K::Bool:
      return cell.Bool ? 1 : 0;
    case K::Text:
      // Binary BLOB content is never parsed as a number. The same check appears in the other
      // numeric and date readers.
      if (FType == FieldType::BinaryBlob) break;
      return ParseInteger(cell.Text);
    default:
      break;
  }
  CannotConvert(FName, "inteiro");
}

// Reads through AsLargeInt, so it has the same rounding and truncation, then rejects values
// outside 32 bits.
std::int32_t Field::AsInteger() const {
  const std::int64_t v = AsLargeInt();
  if (v < INT32_MIN || v > INT32_MAX) {
    throw EConvertError("O valor " + std::to_string(v) + " do campo " + FName +
                        " não cabe num inteiro de 32 bits");
  }
  return static_cast<std::int32_t>(v);
}

bool Field::AsBoolean() const {
  const Cell cell = FQuery->FImpl->CellAt(FIndex, FName);
  using K = CellKind;
  switch (cell.Kind) {
    case K::Null:
      return false;
    case K::Int:
      return cell.Int != 0;
    case K::Float:
      return cell.Float != 0;
    case K::Bool:
      return cell.Bool;
    case K::Text: {
      const std::string t = UpperAscii(Trim(cell.Text));
      // Text is compared after trimming and upper-casing. Empty text is false, and anything
      // outside both lists throws.
      if (t.empty() || t == "F" || t == "FALSE" || t == "N" || t == "0") return false;
      if (t == "T" || t == "TRUE" || t == "S" || t == "Y" || t == "1") return true;
      break;
    }
    default:
      break;
  }
  CannotConvert(FName, "Boolean");
}

Currency Field::AsCurrency() const {
  const Cell cell = FQuery->FImpl->CellAt(FIndex, FName);
  using K = CellKind;
  switch (cell.Kind) {
    case K::Null:
      return Currency();
    case K::Int:
      return ScaledToCurrency(cell.Int, cell.Scale);
    case K::Float:
      return Currency::FromDouble(cell.Float);
    case K::Bool:
      // True becomes one whole unit, because kScale is the raw value of 1.
      return Currency::FromRaw(cell.Bool ? Currency::kScale : 0);
    case K::Text:
      if (FType == FieldType::BinaryBlob) break;
      return Currency::Parse(Trim(cell.Text));
    default:
      break;
  }
  CannotConvert(FName, "valor monetário");
}

double Field::AsFloat() const {
  const Cell cell = FQuery->FImpl->CellAt(FIndex, FName);
  using K = CellKind;
  switch (cell.Kind) {
    case K::Null:
      return 0;
    case K::Int:
      // The division is done in long double to keep more precision before narrowing. For example,
      // 1299 at scale -2 gives 12.99.
      return cell.Scale < 0 ? static_cast<double>(static_cast<long double>(cell.Int) /
                                                  static_cast<long double>(kPow10[-cell.Scale]))
                            : static_cast<double>(cell.Int);
    case K::Float:
      return cell.Float;
    case K::Bool:
      return cell.Bool ? 1 : 0;
    case K::Date:
    case K::Time:
    case K::Stamp:
      // Dates and times are returned as a count of days with a fraction.
      return cell.Stamp.ToOleDays();
    case K::Text: {
      if (FType == FieldType::BinaryBlob) break;
      const std::string t = Trim(cell.Text);
      char* end = nullptr;
      const double v = std::strtod(t.c_str(), &end);
      // The whole trimmed text must be consumed, so "12abc" and the empty string both throw.
      if (!t.empty() && end == t.c_str() + t.size()) return v;
      throw EConvertError("'" + t + "' não é um número válido (campo " + FName + ")");
    }
    default:
      break;
  }
  CannotConvert(FName, "número");
}

TDateTime Field::AsDateTime() const {
  const Cell cell = FQuery->FImpl->CellAt(FIndex, FName);
  using K = CellKind;
  switch (cell.Kind) {
    case K::Null:
      return TDateTime{};
    case K::Date:
    case K::Time:
    case K::Stamp:
      return cell.Stamp;
    case K::Float:
      return TDateTime::FromOleDays(cell.Float);
    case K::Text: {
      if (FType == FieldType::BinaryBlob) break;
      const std::string t = Trim(cell.Text);
      // The patterns are tried in order and the first that parses wins. A failed attempt signals
      // std::invalid_argument, which is swallowed. Text that matches no pattern throws
      // EConvertError.
      for (const char* pattern : {"dd/mm/yyyy hh:nn:ss", "dd/mm/yyyy hh:nn", "dd/mm/yyyy",
                                  "yyyy-mm-dd hh:nn:ss", "yyyy-mm-dd"}) {
        try {
          return ParseDateTime(pattern, t);
        } catch (const std::invalid_argument&) {
        }
      }
      throw EConvertError("'" + t + "' não é uma data válida (campo " + FName + ")");
    }
    default:
      break;
  }
  CannotConvert(FName, "data");
}

// Text cells, including BLOB content, are returned as their bytes unchanged, so binary data
// survives. Other kinds go through AsString.
std::string Field::AsBytes() const {
  const Cell cell = FQuery->FImpl->CellAt(FIndex, FName);
  if (cell.Kind == CellKind::Text) return std::string(cell.Text);
  if (cell.Kind == CellKind::Null) return {};
  return AsString();
}
