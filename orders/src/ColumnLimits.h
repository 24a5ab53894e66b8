#pragma once
// What the columns an order fills can hold, read once from the database's own catalogue, so a
// value is checked before it is bound instead of being cut, wrapped or rounded by the engine:
// texts longer than their column fail the order with a readable reason, characters a Windows-1252
// column cannot hold become "?", 64-bit values that do not fit a 16- or 32-bit column fail the
// order, and money is rounded half to even to the column's decimals (the engine would round
// half away from zero).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/Currency.h"

class Connection;
class Query;

struct ColumnLimit {
  enum class Kind { Text, SmallInt, Integer, BigInt, Other };
  Kind kind = Kind::Other;
  int Length = 0;        // characters, for Text
  int Scale = 0;         // decimals of an exact numeric (0 for plain integers)
  bool Win1252 = false;  // a text column in the Windows-1252 character set
};

class ColumnLimits {
 public:
  // Reads the columns of `tables` (upper-case names). Throws EDatabaseError.
  void Load(Connection& conexao, const std::vector<std::string>& tables);
  // Null for a column the catalogue does not list (the engine then has the last word).
  [[nodiscard]] const ColumnLimit* Find(std::string_view table, std::string_view column) const;
  // The text as the column stores it (characters its code page lacks as "?"), or nothing when it
  // is longer than the column: a search key that cannot be stored can match no row.
  [[nodiscard]] std::optional<std::string> Storable(std::string_view table, std::string_view column,
                                                    std::string_view value) const;

 private:
  std::map<std::string, ColumnLimit, std::less<>> FColumns;  // "TABLE.COLUMN"
};

// Binds one statement's parameters, each checked against the column it fills. Failures throw
// EOrderRejected naming the column.
class ColumnBinder {
 public:
  ColumnBinder(const ColumnLimits& limits, Query& query, std::string table)
      : FLimits(limits), FQuery(query), FTable(std::move(table)) {}

  void Text(std::string_view param, std::string_view column, std::string_view value);
  void Int(std::string_view param, std::string_view column, std::int64_t value);
  void Money(std::string_view param, std::string_view column, Currency value);
  void Bool(std::string_view param, bool value);

 private:
  const ColumnLimit* Limit(std::string_view column) const;

  const ColumnLimits& FLimits;
  Query& FQuery;
  std::string FTable;
};

// The number of characters of a UTF-8 text (a malformed byte counts as one).
[[nodiscard]] std::size_t CharacterCount(std::string_view utf8);
// The first `count` characters of a UTF-8 text.
[[nodiscard]] std::string FirstCharacters(std::string_view utf8, std::size_t count);
