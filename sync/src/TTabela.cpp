#include "sync/TTabela.h"

#include <limits>

#include "database/Database.h"
#include "database/TDM.h"
#include "platform/Paths.h"
#include "text/Errors.h"
#include "text/SystemFormat.h"

namespace {

// Attempts of an insert whose key another writer took meanwhile (the point-of-sale program
// numbers the same tables the same way).
constexpr int kTentativasDeChave = 3;

constexpr std::int64_t kMsecsPorDia = 86'400'000;

std::string DataSQL(const PropertyInfo& p, const TDateTime& valor) {
  if (p.TypeName == "TDate") {
    if (valor.DatePart().IsEmpty()) return "null";
    return "'" + FormatDateTime("dd.mm.yyyy", valor) + "'";
  }
  if (p.TypeName == "TTime") {
    const std::int64_t horario = ((valor.Msecs % kMsecsPorDia) + kMsecsPorDia) % kMsecsPorDia;
    if (horario == 0) return "null";
    return "'" + FormatDateTime("hh:nn:ss", valor) + "'";
  }
  if (valor.IsEmpty()) return "null";
  // Milliseconds are kept when there are any, so a row travels to the peer unchanged.
  const bool comMilissegundos = valor.Decode().Msec != 0;
  return "'" +
         FormatDateTime(comMilissegundos ? "dd.mm.yyyy hh:nn:ss.zzz" : "dd.mm.yyyy hh:nn:ss",
                        valor) +
         "'";
}

// A property's value as an SQL literal.
std::string ValorSQL(const Persistent& objeto, const PropertyInfo& p) {
  switch (p.Kind) {
    case PropertyKind::Boolean:
      return std::get<bool>(p.Get(objeto)) ? "True" : "False";
    case PropertyKind::Integer:
      return std::to_string(std::get<std::int32_t>(p.Get(objeto)));
    case PropertyKind::Int64:
      return std::to_string(std::get<std::int64_t>(p.Get(objeto)));
    case PropertyKind::Currency:
      return std::get<Currency>(p.Get(objeto)).ToString();
    case PropertyKind::Float:
      // Through money: four decimals at most, "." as the separator.
      return Currency::FromDouble(std::get<double>(p.Get(objeto))).ToString();
    case PropertyKind::DateTime:
      return DataSQL(p, std::get<TDateTime>(p.Get(objeto)));
    case PropertyKind::Text:
      return QuotedStr(std::get<std::string>(p.Get(objeto)));
    case PropertyKind::Object:
    case PropertyKind::List:
      break;
  }
  throw EConvertError("A propriedade " + p.Name + " do tipo " + p.TypeName +
                      " não tem valor de coluna");
}

std::string ValorSQLDe(const Persistent& objeto, const PropertyInfo& p) {
  try {
    return ValorSQL(objeto, p);
  } catch (const EConvertError&) {
    throw;
  } catch (const std::exception& e) {
    throw EConvertError(std::string(e.what()) + " " + p.TypeName);
  }
}

}  // namespace

std::int64_t NewKeys::Next(TTabela& tabela, const std::string& table, const std::string& column) {
  auto it = FNext.find(table);
  if (it == FNext.end()) it = FNext.emplace(table, tabela.GetLastID(column, table)).first;
  return it->second;
}

void NewKeys::Used(const std::string& table, std::int64_t key) {
  const auto it = FNext.find(table);
  if (it != FNext.end() && key >= it->second) it->second = key + 1;
}

void NewKeys::Forget(const std::string& table) { FNext.erase(table); }

TTabela::TTabela(TDM& dm, Persistent& classe, std::string nomeTabela, std::string primaryKey,
                 NewKeys* newKeys)
    : FDM(dm),
      FClasse(classe),
      FNomeTabela(std::move(nomeTabela)),
      FPrimaryKey(std::move(primaryKey)),
      FNewKeys(newKeys) {}

std::unique_ptr<Query> TTabela::Open(const std::string& sql) {
  FFuncao.GravarLog("SQL: " + sql);
  auto query = std::make_unique<Query>(FDM.conexao);
  query->SetSQL(sql);
  query->Open();
  return query;
}

TTabela::Resultado TTabela::Executar(const std::string& sql) {
  FFuncao.GravarLog("SQL: " + sql);
  Resultado resultado;
  try {
    Query query(FDM.conexao);
    query.SetSQL(sql);
    query.ExecSQL();
    resultado.Ok = true;
    resultado.Linhas = query.RowsAffected();
  } catch (const std::exception& e) {
    if (const auto* banco = dynamic_cast<const EDatabaseError*>(&e)) {
      resultado.ChaveEmUso = banco->IsUniqueKeyViolation();
    }
    FFuncao.GravarLog(std::string("TTabela.ExecutarSQL: ") + e.what());
    FFuncao.GravarLog("TTabela.ExecutarSQL: " + sql);
  }
  return resultado;
}

std::int64_t TTabela::GetLastID(const std::string& pCampoID, const std::string& pTabela) {
  const auto query = Open("SELECT COALESCE(MAX(" + pCampoID + "), 0) + 1 AS ID FROM " + pTabela);
  return query->FieldByName("ID").AsLargeInt();
}

std::int64_t TTabela::GetNewID(const std::string& generator) {
  const auto query = Open("SELECT GEN_ID(" + generator + ", 1) FROM RDB$DATABASE");
  return query->FieldByName("GEN_ID").AsLargeInt();
}

std::string TTabela::PrepararInsert() const {
  const ClassInfo& info = FClasse.GetClassInfo();
  std::string colunas;
  std::string valores;
  for (const PropertyInfo& p : info.Properties) {
    if (!colunas.empty()) {
      colunas += ',';
      valores += ',';
    }
    colunas += p.Name;
    valores += ValorSQLDe(FClasse, p);
  }
  return "INSERT INTO " + FNomeTabela + " (" + colunas + ") VALUES (" + valores + ")";
}

std::string TTabela::PrepararUpdate() const {
  const ClassInfo& info = FClasse.GetClassInfo();
  std::string sql = "UPDATE " + FNomeTabela + " SET ";
  std::string where;
  bool primeira = true;
  bool anteriorBooleana = false;
  for (const PropertyInfo& p : info.Properties) {
    // The row is named by a property "ID" or by the key, whichever is declared later.
    if (platform::SameNameIgnoringCase(p.Name, "ID")) {
      where = " WHERE ID = " + ValorSQLDe(FClasse, p);
      continue;
    }
    if (platform::SameNameIgnoringCase(p.Name, FPrimaryKey)) {
      where = " WHERE " + FPrimaryKey + " = " + ValorSQLDe(FClasse, p);
      continue;
    }
    if (!primeira) sql += anteriorBooleana ? ", " : ",";
    primeira = false;
    sql += p.Name + "=" + ValorSQLDe(FClasse, p);
    anteriorBooleana = p.Kind == PropertyKind::Boolean;
  }
  // Without a row to name, the statement would change every row of the table.
  if (where.empty()) {
    throw EConvertError("UPDATE de " + FNomeTabela + " sem a chave " + FPrimaryKey);
  }
  return sql + where;
}

const PropertyInfo& TTabela::Chave() const {
  const PropertyInfo* p = FClasse.GetClassInfo().FindIgnoringCase(FPrimaryKey);
  if (!p || (p->Kind != PropertyKind::Integer && p->Kind != PropertyKind::Int64)) {
    throw EConvertError(FClasse.GetClassInfo().Name + " não tem a chave numérica " + FPrimaryKey);
  }
  return *p;
}

std::int64_t TTabela::ValorChave() const {
  const PropertyInfo& p = Chave();
  const PropertyValue v = p.Get(FClasse);
  return p.Kind == PropertyKind::Integer ? std::get<std::int32_t>(v) : std::get<std::int64_t>(v);
}

void TTabela::DefinirChave(std::int64_t valor) {
  const PropertyInfo& p = Chave();
  if (p.Kind == PropertyKind::Int64) {
    p.Set(FClasse, valor);
    return;
  }
  if (valor > std::numeric_limits<std::int32_t>::max() ||
      valor < std::numeric_limits<std::int32_t>::min()) {
    throw EConvertError("A chave " + std::to_string(valor) + " de " + FNomeTabela +
                        " não cabe num inteiro de 32 bits");
  }
  p.Set(FClasse, static_cast<std::int32_t>(valor));
}

std::int64_t TTabela::NovaChave() {
  return FNewKeys ? FNewKeys->Next(*this, FNomeTabela, FPrimaryKey)
                  : GetLastID(FPrimaryKey, FNomeTabela);
}

bool TTabela::Inserir() {
  try {
    for (int tentativa = 1;; ++tentativa) {
      if (ValorChave() <= 0) DefinirChave(NovaChave());
      const Resultado resultado = Executar(PrepararInsert());
      if (resultado.Ok) {
        if (FNewKeys) FNewKeys->Used(FNomeTabela, ValorChave());
        return true;
      }
      if (!resultado.ChaveEmUso || tentativa == kTentativasDeChave) return false;
      const std::int64_t ocupada = ValorChave();
      if (FNewKeys) FNewKeys->Forget(FNomeTabela);
      DefinirChave(NovaChave());
      FFuncao.GravarLog("TTabela.Inserir: a chave " + std::to_string(ocupada) + " de " +
                        FNomeTabela + " já está em uso; nova chave " +
                        std::to_string(ValorChave()));
    }
  } catch (const std::exception& e) {
    FFuncao.GravarLog(std::string("TTabela.Inserir: ") + e.what());
    return false;
  }
}

bool TTabela::Atualizar() {
  try {
    const std::string sql = PrepararUpdate();
    const Resultado resultado = Executar(sql);
    if (resultado.Ok && resultado.Linhas == 0) {
      FFuncao.GravarLog("TTabela.Atualizar: nenhum registro de " + FNomeTabela + " com " +
                        FPrimaryKey + " = " + std::to_string(ValorChave()));
      return false;
    }
    return resultado.Ok;
  } catch (const std::exception& e) {
    FFuncao.GravarLog(std::string("TTabela.Atualizar: ") + e.what());
    return false;
  }
}

bool TTabela::Gravar() {
  try {
    return ValorChave() > 0 ? Atualizar() : Inserir();
  } catch (const std::exception& e) {
    FFuncao.GravarLog(std::string("TTabela.Gravar: ") + e.what());
    return false;
  }
}
