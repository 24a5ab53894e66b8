/*
 * Keeps one process-wide map, guarded by a mutex, from "host:database|table" to the largest id
 * last read; every NextIdReader shares it. Next reads the maximum at or above that bound, reads
 * the whole table when that finds nothing, stores the result and returns it plus one.
 */
#include "NextIdReader.h"

#include <map>
#include <mutex>

namespace {

// The largest id read so far, by database and table.
class Bounds {
 public:
  std::int64_t Get(const std::string& key) {
    std::lock_guard lock(FMutex);
    const auto it = FBounds.find(key);
    return it == FBounds.end() ? 0 : it->second;
  }
  void Set(const std::string& key, std::int64_t value) {
    std::lock_guard lock(FMutex);
    FBounds[key] = value;
  }

 private:
  std::mutex FMutex;
  std::map<std::string, std::int64_t> FBounds;
};

Bounds& KnownBounds() {
  static Bounds bounds;
  return bounds;
}

}  // namespace

NextIdReader::NextIdReader(Connection& conexao, const std::string& table, const std::string& column)
    : FAcima(conexao), FTudo(conexao) {
  FAcima.SetSQL("SELECT MAX(" + column + ") AS ID FROM " + table + " WHERE " + column +
                " >= :DESDE");
  FTudo.SetSQL("SELECT COALESCE(MAX(" + column + "), 0) AS ID FROM " + table);
  const ConnectionParams params = conexao.Params();
  FChave = params.Host + ":" + params.Database + "|" + table;
}

std::int64_t NextIdReader::Next() {
  const std::int64_t desde = KnownBounds().Get(FChave);
  std::int64_t maior = 0;
  bool achado = false;
  if (desde > 0) {
    FAcima.ParamByName("DESDE").SetLargeInt(desde);
    FAcima.Open();
    const Field& id = FAcima.FieldByName("ID");
    // MAX over no rows gives NULL, which means the rows at the bound are gone and the whole table
    // must be read.
    achado = !id.IsNull();
    if (achado) maior = id.AsLargeInt();
    FAcima.Close();
  }
  if (!achado) {
    FTudo.Open();
    maior = FTudo.FieldByName("ID").AsLargeInt();
    FTudo.Close();
  }
  // Stored even when it is lower than before, so after the top rows are deleted the bound follows
  // the new maximum.
  KnownBounds().Set(FChave, maior);
  return maior + 1;
}
