/*
 * Turns a Persistent object's reflected properties into SQL for its table and runs it. SqlInsert
 * and SqlUpdate build parameterised statements from the property list, Preparada binds each
 * property to the same-named parameter of a statement cached by the WriteSession, and ComValores
 * renders the same statement with literal values for the log. Inserir takes a key from the
 * session's per-table counter, which is seeded with MAX+1, and retries when another writer took
 * that key. Atualizar fails when no row matched, and Gravar chooses between the two by the key's
 * sign. Several TTabela objects can share one WriteSession, so statements and counters carry over
 * between them.
 */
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

// Millisecond of the day, kept in 0..86'399'999 even for negative Msecs: -1 gives ((-1 %
// 86'400'000) + 86'400'000) % 86'400'000 = 86'399'999.
std::int64_t HoraDoDia(const TDateTime& valor) {
  return ((valor.Msecs % kMsecsPorDia) + kMsecsPorDia) % kMsecsPorDia;
}

// The empty value of a date property: the empty date (TDate), midnight (TTime), the empty
// date-time.
bool DataVazia(const PropertyInfo& p, const TDateTime& valor) {
  if (p.TypeName == "TDate") return valor.DatePart().IsEmpty();
  if (p.TypeName == "TTime") return HoraDoDia(valor) == 0;
  return valor.IsEmpty();
}

// An empty value becomes the bare SQL null; any other value becomes a quoted day-first literal in
// the form its TypeName calls for.
std::string DataSQL(const PropertyInfo& p, const TDateTime& valor) {
  if (DataVazia(p, valor)) return "null";
  if (p.TypeName == "TDate") return "'" + FormatDateTime("dd.mm.yyyy", valor) + "'";
  if (p.TypeName == "TTime") return "'" + FormatDateTime("hh:nn:ss", valor) + "'";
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
      // Boolean literals are the SQL words True and False, not 1 and 0.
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
  // Object and List properties, and any kind the switch does not return for, end here.
  throw EConvertError("A propriedade " + p.Name + " do tipo " + p.TypeName +
                      " não tem valor de coluna");
}

// Lets EConvertError through unchanged and turns any other failure into EConvertError with the
// property's type appended, so callers catch a single error type. One such failure is
// std::bad_variant_access, raised when the stored value does not match Kind.
std::string ValorSQLDe(const Persistent& objeto, const PropertyInfo& p) {
  try {
    return ValorSQL(objeto, p);
  } catch (const EConvertError&) {
    throw;
  } catch (const std::exception& e) {
    throw EConvertError(std::string(e.what()) + " " + p.TypeName);
  }
}

// Binds a property's value to a parameter, by the same rules as its literal: the empty date is
// NULL, fractions go through money.
void Vincular(Param& param, const Persistent& objeto, const PropertyInfo& p) {
  switch (p.Kind) {
    case PropertyKind::Boolean:
      param.SetBoolean(std::get<bool>(p.Get(objeto)));
      return;
    case PropertyKind::Integer:
      param.SetInteger(std::get<std::int32_t>(p.Get(objeto)));
      return;
    case PropertyKind::Int64:
      param.SetLargeInt(std::get<std::int64_t>(p.Get(objeto)));
      return;
    case PropertyKind::Currency:
      param.SetCurrency(std::get<Currency>(p.Get(objeto)));
      return;
    case PropertyKind::Float:
      param.SetCurrency(Currency::FromDouble(std::get<double>(p.Get(objeto))));
      return;
    case PropertyKind::DateTime: {
      const TDateTime valor = std::get<TDateTime>(p.Get(objeto));
      if (DataVazia(p, valor)) {
        // The empty date leaves the parameter cleared, which stands for the null literal that
        // DataSQL writes.
        param.Clear();
      } else if (p.TypeName == "TDate") {
        param.SetDate(valor);
      } else if (p.TypeName == "TTime") {
        param.SetTime(valor);
      } else {
        param.SetDateTime(valor);
      }
      return;
    }
    case PropertyKind::Text:
      param.SetString(std::get<std::string>(p.Get(objeto)));
      return;
    case PropertyKind::Object:
    case PropertyKind::List:
      break;
  }
  throw EConvertError("A propriedade " + p.Name + " do tipo " + p.TypeName +
                      " não tem valor de coluna");
}

// Characters that may follow ':' to form a parameter name in ComValores; a ':' followed by any
// other character is copied as plain text.
bool ParteDeNome(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

}  // namespace

WriteSession::WriteSession(TDM& dm) : FDM(dm) {}

WriteSession::~WriteSession() = default;

// Keeps one Query per distinct SQL text, created on first request and kept for the session's life.
// Later calls with the same text return that same object, so its parameters are bound again before
// each use, as Preparada does.
Query& WriteSession::Statement(const std::string& sql) {
  std::unique_ptr<Query>& query = FStatements[sql];
  if (!query) {
    query = std::make_unique<Query>(FDM.conexao);
    query->SetSQL(sql);
  }
  return *query;
}

// The first call for a table reads MAX(column)+1 through GetLastID; later calls return the cached
// value without a query until KeyUsed or ForgetKey changes it. The cache is keyed by table name
// only, so the column given on the first call is the one that counts.
std::int64_t WriteSession::NextKey(TTabela& tabela, const std::string& table,
                                   const std::string& column) {
  auto it = FNextKeys.find(table);
  if (it == FNextKeys.end()) it = FNextKeys.emplace(table, tabela.GetLastID(column, table)).first;
  return it->second;
}

// Moves the counter past a key just written, but only when a counter is cached and the key reaches
// it. With next 10, key 10 makes it 11, while key 7 leaves it at 10.
void WriteSession::KeyUsed(const std::string& table, std::int64_t key) {
  const auto it = FNextKeys.find(table);
  if (it != FNextKeys.end() && key >= it->second) it->second = key + 1;
}

// Dropping the counter makes the next NextKey read the table's maximum again, which picks up rows
// other writers added.
void WriteSession::ForgetKey(const std::string& table) { FNextKeys.erase(table); }

// With no session given, the table creates and owns one in FPropria and FSessao points at it. With
// a session given, FPropria stays empty and FSessao refers to the caller's session.
TTabela::TTabela(TDM& dm, Persistent& classe, std::string nomeTabela, std::string primaryKey,
                 WriteSession* sessao)
    : FDM(dm),
      FClasse(classe),
      FNomeTabela(std::move(nomeTabela)),
      FPrimaryKey(std::move(primaryKey)),
      FPropria(sessao ? nullptr : std::make_unique<WriteSession>(dm)),
      FSessao(sessao ? sessao : FPropria.get()) {}

// Logs the SQL and opens it on a new, uncached query that the caller owns; exceptions reach the
// caller.
std::unique_ptr<Query> TTabela::Open(const std::string& sql) {
  FFuncao.GravarLog("SQL: " + sql);
  auto query = std::make_unique<Query>(FDM.conexao);
  query->SetSQL(sql);
  query->Open();
  return query;
}

namespace {

// Logs the error and the statement, and returns a Resultado whose only filled field is ChaveEmUso.
// That flag is set only for an EDatabaseError reporting a unique-key violation, and it is the
// signal Inserir retries on.
TTabela::Resultado Falha(const TFuncoesIFood& funcao, const std::exception& e,
                         const std::string& sql) {
  TTabela::Resultado resultado;
  if (const auto* banco = dynamic_cast<const EDatabaseError*>(&e)) {
    resultado.ChaveEmUso = banco->IsUniqueKeyViolation();
  }
  funcao.GravarLog(std::string("TTabela.ExecutarSQL: ") + e.what());
  funcao.GravarLog("TTabela.ExecutarSQL: " + sql);
  return resultado;
}

}  // namespace

// Raw SQL on a new, unprepared query; any exception becomes a failure Resultado instead of
// propagating.
TTabela::Resultado TTabela::Executar(const std::string& sql) {
  FFuncao.GravarLog("SQL: " + sql);
  try {
    Query query(FDM.conexao);
    query.SetSQL(sql);
    query.ExecSQL();
    return {.Ok = true, .ChaveEmUso = false, .Linhas = query.RowsAffected()};
  } catch (const std::exception& e) {
    return Falha(FFuncao, e, sql);
  }
}

// Binds each property whose name matches a parameter of the cached statement; properties with no
// matching parameter are skipped.
Query& TTabela::Preparada(const std::string& sql) {
  Query& query = FSessao->Statement(sql);
  for (const PropertyInfo& p : FClasse.GetClassInfo().Properties) {
    if (Param* param = query.FindParam(p.Name)) Vincular(*param, FClasse, p);
  }
  return query;
}

TTabela::Resultado TTabela::ExecutarComValores(const std::string& sql) {
  // The text with the values in place is both the log line and the proof that every value can
  // be written: a statement that cannot be built runs nothing.
  const std::string literal = ComValores(sql);
  FFuncao.GravarLog("SQL: " + literal);
  // From here only errors of preparing and running become a failure Resultado; a conversion error
  // from ComValores above propagates to the caller.
  try {
    Query& query = Preparada(sql);
    query.ExecSQL();
    return {.Ok = true, .ChaveEmUso = false, .Linhas = query.RowsAffected()};
  } catch (const std::exception& e) {
    return Falha(FFuncao, e, literal);
  }
}

// The returned query belongs to the session's statement cache, not to the caller.
Query& TTabela::AbrirComValores(const std::string& sql) {
  FFuncao.GravarLog("SQL: " + ComValores(sql));
  Query& query = Preparada(sql);
  query.Open();
  return query;
}

// Next free value: MAX+1, or 1 for an empty table because of COALESCE. Both names go into the SQL
// text unquoted.
std::int64_t TTabela::GetLastID(const std::string& pCampoID, const std::string& pTabela) {
  const auto query = Open("SELECT COALESCE(MAX(" + pCampoID + "), 0) + 1 AS ID FROM " + pTabela);
  return query->FieldByName("ID").AsLargeInt();
}

// Advances the named generator by one and returns the new value, read from the GEN_ID column.
std::int64_t TTabela::GetNewID(const std::string& generator) {
  const auto query = Open("SELECT GEN_ID(" + generator + ", 1) FROM RDB$DATABASE");
  return query->FieldByName("GEN_ID").AsLargeInt();
}

// Every property, the key included, becomes a column with a same-named parameter: properties A and
// B give INSERT INTO T (A,B) VALUES (:A,:B).
std::string TTabela::SqlInsert() const {
  const ClassInfo& info = FClasse.GetClassInfo();
  std::string colunas;
  std::string valores;
  for (const PropertyInfo& p : info.Properties) {
    if (!colunas.empty()) {
      colunas += ',';
      valores += ',';
    }
    colunas += p.Name;
    valores += ':' + p.Name;
  }
  return "INSERT INTO " + FNomeTabela + " (" + colunas + ") VALUES (" + valores + ")";
}

// The key or ID is left out of SET and goes into WHERE. Example: properties ID, NOME, ATIVO
// (Boolean) and VALOR give UPDATE T SET NOME=:NOME,ATIVO=:ATIVO, VALOR=:VALOR WHERE ID = :ID,
// since the separator after a Boolean assignment is ", " and after others ",".
std::string TTabela::SqlUpdate() const {
  const ClassInfo& info = FClasse.GetClassInfo();
  std::string sql = "UPDATE " + FNomeTabela + " SET ";
  std::string where;
  bool primeira = true;
  bool anteriorBooleana = false;
  for (const PropertyInfo& p : info.Properties) {
    // The row is named by a property "ID" or by the key, whichever is declared later.
    if (platform::SameNameIgnoringCase(p.Name, "ID")) {
      where = " WHERE ID = :" + p.Name;
      continue;
    }
    if (platform::SameNameIgnoringCase(p.Name, FPrimaryKey)) {
      where = " WHERE " + FPrimaryKey + " = :" + p.Name;
      continue;
    }
    if (!primeira) sql += anteriorBooleana ? ", " : ",";
    primeira = false;
    sql += p.Name + "=:" + p.Name;
    anteriorBooleana = p.Kind == PropertyKind::Boolean;
  }
  // Without a row to name, the statement would change every row of the table.
  if (where.empty()) {
    throw EConvertError("UPDATE de " + FNomeTabela + " sem a chave " + FPrimaryKey);
  }
  return sql + where;
}

// Replaces each ':name' with the literal of the property of that name, matched ignoring case, and
// copies all other text. For example, "WHERE ID = :id" with id 7 becomes "WHERE ID = 7". A name
// with no property throws EConvertError.
std::string TTabela::ComValores(const std::string& sql) const {
  const ClassInfo& info = FClasse.GetClassInfo();
  std::string texto;
  texto.reserve(sql.size() * 2);
  for (size_t i = 0; i < sql.size();) {
    if (sql[i] != ':' || i + 1 >= sql.size() || !ParteDeNome(sql[i + 1])) {
      texto += sql[i++];
      continue;
    }
    size_t fim = i + 1;
    while (fim < sql.size() && ParteDeNome(sql[fim])) ++fim;
    const std::string nome = sql.substr(i + 1, fim - i - 1);
    const PropertyInfo* p = info.FindIgnoringCase(nome);
    if (!p) throw EConvertError(info.Name + " não tem a propriedade " + nome);
    texto += ValorSQLDe(FClasse, *p);
    i = fim;
  }
  return texto;
}

std::string TTabela::PrepararInsert() const { return ComValores(SqlInsert()); }

std::string TTabela::PrepararUpdate() const { return ComValores(SqlUpdate()); }
// The property named by FPrimaryKey, which must be Integer or Int64 so that the key can be read
// and set as a number; otherwise it throws.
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

// Int64 keys take any value; 32-bit keys outside their range, such as 2'147'483'648, throw instead
// of wrapping.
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

// A key of zero or less means "not numbered yet" and is taken from the session counter. A
// successful insert moves the counter past the key. On a unique-key violation the counter is
// re-read and the insert retried, with at most kTentativasDeChave attempts in all. Example: the
// counter is 10 and another writer has inserted 10 and 11. Attempt 1 fails on 10, the re-read
// gives 12, attempt 2 succeeds, and the counter becomes 13.
bool TTabela::Inserir() {
  try {
    for (int tentativa = 1;; ++tentativa) {
      if (ValorChave() <= 0) DefinirChave(FSessao->NextKey(*this, FNomeTabela, FPrimaryKey));
      const Resultado resultado = ExecutarComValores(SqlInsert());
      if (resultado.Ok) {
        FSessao->KeyUsed(FNomeTabela, ValorChave());
        return true;
      }
      if (!resultado.ChaveEmUso || tentativa == kTentativasDeChave) return false;
      // A caller-given positive key that collides is also replaced by a fresh one from the re-read
      // counter.
      const std::int64_t ocupada = ValorChave();
      FSessao->ForgetKey(FNomeTabela);
      DefinirChave(FSessao->NextKey(*this, FNomeTabela, FPrimaryKey));
      FFuncao.GravarLog("TTabela.Inserir: a chave " + std::to_string(ocupada) + " de " +
                        FNomeTabela + " já está em uso; nova chave " +
                        std::to_string(ValorChave()));
    }
  } catch (const std::exception& e) {
    // Failures in numbering the key or building the statement are logged and reported as false,
    // just like a failed insert.
    FFuncao.GravarLog(std::string("TTabela.Inserir: ") + e.what());
    return false;
  }
}

bool TTabela::Atualizar() {
  try {
    const Resultado resultado = ExecutarComValores(SqlUpdate());
    // A statement that runs but matches no row counts as a failure, so a missing row is never
    // reported as saved.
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

// A positive key means an existing row to update, and zero or less means a new row to insert. The
// catch also covers ValorChave throwing when the key property is missing or not numeric.
bool TTabela::Gravar() {
  try {
    return ValorChave() > 0 ? Atualizar() : Inserir();
  } catch (const std::exception& e) {
    FFuncao.GravarLog(std::string("TTabela.Gravar: ") + e.what());
    return false;
  }
}
