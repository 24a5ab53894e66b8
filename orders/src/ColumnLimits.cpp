/*
 * Reads each listed table's columns from the Firebird catalogue into a map keyed "TABLE.COLUMN",
 * holding kind, length, scale and a Windows-1252 flag. ColumnBinder checks each value against that
 * map before it sets the query parameter: a text that is too long, or an integer out of range,
 * throws EOrderRejected, and money is rounded to the column's decimals. Until Load has run, the
 * map is empty and every value is bound unchecked. The UTF-8 helpers at the end measure texts in
 * characters, not bytes.
 */
#include "ColumnLimits.h"

#include <limits>

#include "OrderErrors.h"
#include "database/Database.h"
#include "text/AsciiText.h"
#include "text/PlainText.h"
#include "text/SystemFormat.h"
#include "text/Utf8.h"

namespace {

// RDB$FIELD_TYPE codes of the catalogue.
constexpr int kSmallInt = 7;
constexpr int kInteger = 8;
constexpr int kBigInt = 16;
constexpr int kChar = 14;
constexpr int kVarchar = 37;
constexpr int kWin1252 = 53;  // RDB$CHARACTER_SET_ID

// How many characters of an over-long text the rejection message quotes.
constexpr std::size_t kPreview = 40;

// Both parts are upper-cased (ASCII letters only), so a lookup with "venda" and "pedido_ifood"
// finds the entry that Load made from the catalogue's trimmed names.
std::string Key(std::string_view table, std::string_view column) {
  return UpperAscii(table) + "." + UpperAscii(column);
}

// Counts characters, so a 50-character text shows its first 40 characters plus "...", and the cut
// falls on a character boundary.
std::string Preview(std::string_view text) {
  if (CharacterCount(text) <= kPreview) return std::string(text);
  return FirstCharacters(text, kPreview) + "...";
}

}  // namespace

void ColumnLimits::Load(Connection& conexao, const std::vector<std::string>& tables) {
  std::string names;
  for (const std::string& table : tables) {
    if (!names.empty()) names += ", ";
    names += QuotedStr(table);
  }
  Query q(conexao);
  q.SetSQL(
      "SELECT TRIM(RF.RDB$RELATION_NAME) AS TABELA, TRIM(RF.RDB$FIELD_NAME) AS COLUNA, "
      "F.RDB$FIELD_TYPE AS TIPO, COALESCE(F.RDB$FIELD_SCALE, 0) AS ESCALA, "
      "COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH) AS TAMANHO, "
      "COALESCE(F.RDB$CHARACTER_SET_ID, 0) AS CONJUNTO "
      "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
      "WHERE RF.RDB$RELATION_NAME IN (" +
      names + ")");
  q.Open();
  for (; !q.Eof(); q.Next()) {
    ColumnLimit limit;
    const int type = q.FieldByName("TIPO").AsInteger();
    // The catalogue stores decimals as a negative scale: a NUMERIC(15,2) column reads as an
    // integer type with scale -2, so it gets Scale 2 and, from its type, kind BigInt.
    limit.Scale = -q.FieldByName("ESCALA").AsInteger();
    switch (type) {
      case kChar:
      case kVarchar:
        limit.kind = ColumnLimit::Kind::Text;
        // TAMANHO is the length in characters when the catalogue has it, and the byte length
        // otherwise.
        limit.Length = q.FieldByName("TAMANHO").AsInteger();
        limit.Win1252 = q.FieldByName("CONJUNTO").AsInteger() == kWin1252;
        break;
      case kSmallInt:
        limit.kind = ColumnLimit::Kind::SmallInt;
        break;
      case kInteger:
        limit.kind = ColumnLimit::Kind::Integer;
        break;
      case kBigInt:
        limit.kind = ColumnLimit::Kind::BigInt;
        break;
      default:
        break;
    }
    FColumns[Key(q.FieldByName("TABELA").AsString(), q.FieldByName("COLUNA").AsString())] = limit;
  }
  q.Close();
}

const ColumnLimit* ColumnLimits::Find(std::string_view table, std::string_view column) const {
  const auto it = FColumns.find(Key(table, column));
  return it == FColumns.end() ? nullptr : &it->second;
}

std::optional<std::string> ColumnLimits::Storable(std::string_view table, std::string_view column,
                                                  std::string_view value) const {
  const ColumnLimit* limit = Find(table, column);
  // A non-text or unlisted column gets the value back as it is.
  if (!limit || limit->kind != ColumnLimit::Kind::Text) return std::string(value);
  // The engine refuses a whole statement over one character its code page lacks (an emoji in a
  // note); such a character is stored as "?" instead.
  std::string text =
      limit->Win1252 ? Windows1252ToUtf8(Utf8ToWindows1252(value)) : std::string(value);
  // The length is compared in characters after the conversion: a VARCHAR(4) column takes "ação" (6
  // bytes, 4 characters) but not a 5-character text.
  if (CharacterCount(text) > static_cast<std::size_t>(limit->Length)) return std::nullopt;
  return text;
}

const ColumnLimit* ColumnBinder::Limit(std::string_view column) const {
  return FLimits.Find(FTable, column);
}

void ColumnBinder::Text(std::string_view param, std::string_view column, std::string_view value) {
  std::optional<std::string> text = FLimits.Storable(FTable, column, value);
  if (!text) {
    // Storable returns nothing only for a listed text column, so the limit here is not null; the
    // message counts the value as given, before any "?" replacement.
    const ColumnLimit* limit = Limit(column);
    throw EOrderRejected(FTable + "." + std::string(column) + ": texto de " +
                         std::to_string(CharacterCount(value)) + " caracteres, o máximo é " +
                         std::to_string(limit->Length) + " (\"" + Preview(value) + "\")");
  }
  FQuery.ParamByName(param).SetString(*text);
}

void ColumnBinder::Int(std::string_view param, std::string_view column, std::int64_t value) {
  const ColumnLimit* limit = Limit(column);
  // Only listed columns without decimals are range-checked, and BIGINT keeps the full 64-bit
  // range. For example, 40000 bound to a SMALLINT column throws with the range -32768 to 32767.
  if (limit && limit->Scale == 0) {
    std::int64_t low = std::numeric_limits<std::int64_t>::min();
    std::int64_t high = std::numeric_limits<std::int64_t>::max();
    if (limit->kind == ColumnLimit::Kind::SmallInt) {
      low = std::numeric_limits<std::int16_t>::min();
      high = std::numeric_limits<std::int16_t>::max();
    } else if (limit->kind == ColumnLimit::Kind::Integer) {
      low = std::numeric_limits<std::int32_t>::min();
      high = std::numeric_limits<std::int32_t>::max();
    }
    if (value < low || value > high) {
      throw EOrderRejected(FTable + "." + std::string(column) + ": o valor " +
                           std::to_string(value) + " não cabe na coluna (de " +
                           std::to_string(low) + " a " + std::to_string(high) + ")");
    }
  }
  FQuery.ParamByName(param).SetLargeInt(value);
}

void ColumnBinder::Money(std::string_view param, std::string_view column, Currency value) {
  const ColumnLimit* limit = Limit(column);
  // Currency keeps four places, so only a column with 0 to 3 decimals needs rounding; for a
  // two-place column, half to even turns 2.125 into 2.12 and 2.135 into 2.14.
  if (limit && limit->kind != ColumnLimit::Kind::Text && limit->kind != ColumnLimit::Kind::Other &&
      limit->Scale >= 0 && limit->Scale < 4) {
    value = value.Round(limit->Scale);
  }
  FQuery.ParamByName(param).SetCurrency(value);
}

void ColumnBinder::Bool(std::string_view param, bool value) {
  FQuery.ParamByName(param).SetBoolean(value);
}

std::size_t CharacterCount(std::string_view utf8) {
  std::size_t count = 0;
  // Each step moves by the byte size that utf8::Next reports for one character; an empty text
  // counts 0.
  for (std::size_t pos = 0; pos < utf8.size(); pos += utf8::Next(utf8, pos).size) ++count;
  return count;
}

std::string FirstCharacters(std::string_view utf8, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t taken = 0; pos < utf8.size() && taken < count; ++taken) {
    pos += utf8::Next(utf8, pos).size;
  }
  return std::string(utf8.substr(0, pos));
}
