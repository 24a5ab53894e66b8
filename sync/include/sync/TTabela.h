#pragma once
// The entity table mapper: a described entity is one row of its table, one column per property.
// The INSERT and the UPDATE are generated from the entity's descriptor, new rows are numbered
// largest key plus one, and every statement runs on the given data module's connection and is
// logged ("SQL: " + text with the values in place, root log folder).
//
//   TCategoria categoria;  ... categoria.FDM = &dm;
//   if (!categoria.Gravar()) ...   // the failure is already in the log
//
// A statement runs with its values bound as parameters (SqlInsert, SqlUpdate); the same
// statement with the values written in (PrepararInsert, PrepararUpdate) is what the log shows.
// Value rules of that text: Booleans True/False unquoted, whole numbers in digits, money and
// fractions with "." whatever the locale, dates 'dd.mm.yyyy', date-times 'dd.mm.yyyy hh:mm:ss'
// (with ".zzz" when there are milliseconds), times 'hh:mm:ss', the empty date null, texts quoted
// with inner quotes doubled.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "common/TFuncoesIFood.h"
#include "documents/JsonMapping.h"

class Query;
class TDM;
class TTabela;

// What a run of many writes on one connection keeps between them: its statements, prepared once
// and executed again with each entity's values, and its new keys. Each table's largest key plus
// one is read once and then counted on with this writer's own inserts; another writer's row
// under a counted key shows as a duplicate key, and the key is read again.
class WriteSession {
 public:
  explicit WriteSession(TDM& dm);
  ~WriteSession();
  WriteSession(const WriteSession&) = delete;
  WriteSession& operator=(const WriteSession&) = delete;

  // The session's query of this text (with :NAME parameters), made on first use.
  [[nodiscard]] Query& Statement(const std::string& sql);

  // The key for the next new row of table. Throws EDatabaseError.
  [[nodiscard]] std::int64_t NextKey(TTabela& tabela, const std::string& table,
                                     const std::string& column);
  // A row of table was written under key.
  void KeyUsed(const std::string& table, std::int64_t key);
  // The next key of table is read again.
  void ForgetKey(const std::string& table);

 private:
  TDM& FDM;
  std::map<std::string, std::unique_ptr<Query>> FStatements;
  std::map<std::string, std::int64_t> FNextKeys;
};

class TTabela {
 public:
  // The outcome of one statement.
  struct Resultado {
    bool Ok = false;
    bool ChaveEmUso = false;  // refused for a duplicate key (another writer took it)
    std::int64_t Linhas = 0;  // rows changed
  };

  // sessao: the run of writes this one belongs to; null: a session of its own.
  TTabela(TDM& dm, Persistent& classe, std::string nomeTabela, std::string primaryKey,
          WriteSession* sessao = nullptr);

  // A new query with sql, open on the module's connection; logged. Throws EDatabaseError.
  [[nodiscard]] std::unique_ptr<Query> Open(const std::string& sql);
  // Runs a statement that returns no rows; logged. A failure is logged in two lines
  // ("TTabela.ExecutarSQL: " + the message, then + sql) and reported, never thrown.
  Resultado Executar(const std::string& sql);
  bool ExecutarSQL(const std::string& sql) { return Executar(sql).Ok; }

  // The largest pCampoID of pTabela plus one; 1 for an empty table. Throws EDatabaseError.
  [[nodiscard]] std::int64_t GetLastID(const std::string& pCampoID, const std::string& pTabela);
  // The next value of a generator. Throws EDatabaseError.
  [[nodiscard]] std::int64_t GetNewID(const std::string& generator);

  // The statements for the entity, with a :NAME parameter for each property.
  [[nodiscard]] std::string SqlInsert() const;
  [[nodiscard]] std::string SqlUpdate() const;  // throws EConvertError without the key property
  // The same with the entity's values written in. Throw EConvertError when a value cannot be
  // written, and the UPDATE also when the entity has no key property to name its row.
  [[nodiscard]] std::string PrepararInsert() const;
  [[nodiscard]] std::string PrepararUpdate() const;
  // sql with each :NAME replaced by the value of the entity's property of that name.
  [[nodiscard]] std::string ComValores(const std::string& sql) const;

  // Runs sql (no rows returned) with its :NAME parameters bound from the entity's properties;
  // logged with the values in place; failures as Executar.
  Resultado ExecutarComValores(const std::string& sql);
  // Opens a select with :NAME parameters bound from the entity; logged. The query is the
  // session's: valid until the session runs the same text again. Throws EDatabaseError.
  Query& AbrirComValores(const std::string& sql);

  // Inserts the row under the entity's key, or under a new key when it is 0 or less. A key that
  // another row holds by then is replaced by a new one (a few times at most) and logged.
  bool Inserir();
  // Updates the row of the entity's key; a statement that changed no row is a failure.
  bool Atualizar();
  // Atualizar when the key is above 0, Inserir otherwise. True only when the row was written.
  bool Gravar();

 private:
  [[nodiscard]] const PropertyInfo& Chave() const;
  [[nodiscard]] std::int64_t ValorChave() const;
  void DefinirChave(std::int64_t valor);
  [[nodiscard]] Query& Preparada(const std::string& sql);

  TFuncoesIFood FFuncao;
  TDM& FDM;
  Persistent& FClasse;
  std::string FNomeTabela;
  std::string FPrimaryKey;
  std::unique_ptr<WriteSession> FPropria;  // when no session was given
  WriteSession* FSessao;
};

// Base of an exchanged entity T (TCategoria, TMateriais): its JSON document, the data module
// its operations use, and the writes through the mapper. T gives NomeTabela() and PrimaryKey().
template <class T>
class SyncEntity : public JsonDocument<T> {
 public:
  TDM* FDM = nullptr;               // the data module of every database operation; not a property
  WriteSession* FSessao = nullptr;  // the run of writes it belongs to; null: none

  bool Gravar() { return Tabela().Gravar(); }
  bool Inserir() { return Tabela().Inserir(); }
  bool Atualizar() { return Tabela().Atualizar(); }

 protected:
  [[nodiscard]] TTabela Tabela() {
    if (!FDM) throw std::logic_error(T::Class().Name + " sem módulo de dados (FDM)");
    return TTabela(*FDM, *this, T::NomeTabela(), T::PrimaryKey(), FSessao);
  }
};
