#pragma once
// The next id of a point-of-sale table numbered by its largest id plus one, read inside the
// caller's transaction.
//
// Firebird finds a maximum through a descending index only, and these keys are ascending, so a
// plain MAX reads every row: seconds per order on a shop with years of sales. The largest id seen
// before (in this process, for this database and table) is kept as a lower bound instead, and the
// maximum of the rows at or above it, found through the key's index, is the table's maximum
// whenever such rows remain. Only when none does (the top rows were deleted, or the bound came
// from elsewhere) is the whole table read. The bound never changes the answer, only its cost.

#include <cstdint>
#include <string>

#include "database/Database.h"

class NextIdReader {
 public:
  // `table` and `column` are the system's names, put into the statements as they are.
  NextIdReader(Connection& conexao, const std::string& table, const std::string& column);

  // The largest id plus one (1 for an empty table).
  [[nodiscard]] std::int64_t Next();

 private:
  Query FAcima;  // the largest id at or above :DESDE
  Query FTudo;   // the largest id of the whole table
  std::string FChave;
};
