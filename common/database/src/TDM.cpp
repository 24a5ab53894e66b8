/*
 * Keeps one process-wide data module: a TDM owns a connection and the queries bound to it.
 * CreateDM builds the module once under a mutex, then opens the connection from the deployment
 * settings on every call. DM hands back the existing module, and DestroyDM releases it. nextID
 * reads the next value of a database sequence, and Numerador returns one more than the largest
 * value of a column.
 */
#include "database/TDM.h"

#include <cctype>
#include <cstdint>
#include <mutex>
#include <stdexcept>

#include "common/DeploymentSettings.h"
#include "database/UnhandledErrors.h"

namespace {

std::mutex gMutex;
std::unique_ptr<TDM> gDM;

// A sequence name as a quoted identifier. A plain name is folded to upper case, as the engine
// stores names written without quotes; quotes inside are doubled.
std::string SequenceIdentifier(const std::string& name) {
  // A name counts as plain only if it starts with a letter and has only letters, digits, "_" and
  // "$". For example, seq_venda becomes "SEQ_VENDA", while Seq-1 keeps its case as "Seq-1", and an
  // empty name gives "".
  bool plain = !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) != 0);
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || c == '_' || c == '$')) plain = false;
  }
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += plain ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
  }
  return out + "\"";
}

}  // namespace

TDM::TDM()
    : qry(conexao),
      Cliente(conexao),
      Produto(conexao),
      FormaPagamento(conexao),
      venda(conexao),
      vendaitem(conexao),
      vendaPagamento(conexao),
      qryEmpresa(conexao),
      qryProdutos(conexao),
      qryNumerador(conexao) {
  qryEmpresa.SetSQL("select fantasia, cnpj, aliq_icms from empresa");
  qryProdutos.SetSQL(
      "select PRO.*, gr.descricao grupo_sl from Produto PRO\n"
      "left join grupo gr on gr.codigo=pro.grupo\n"
      "where\n"
      "pro.codigo=:id");
  qryProdutos.ParamByName("ID").SetInteger(0);
}

TDM::~TDM() = default;

// Sets all connection parameters before Open, so it must run before any query does.
void TDM::DataModuleCreate() {
  const DeploymentSettings& s = Deployment();
  ConnectionParams p;
  p.Database = s.DatabasePath();
  p.Host = s.firebird.Servidor;
  p.User = s.firebird.Usuario;
  p.Password = s.firebird.Senha;
  p.ClientLibrary = s.firebird.BibliotecaCliente;
  conexao.SetParams(std::move(p));
  conexao.Open();
}

std::int64_t TDM::nextID(const std::string& sequencia) {
  // Every call shares qry, so the query is closed before its statement is replaced.
  qry.Close();
  qry.SetSQL("SELECT NEXT VALUE FOR " + SequenceIdentifier(sequencia) +
             " AS sequencia FROM RDB$DATABASE");
  qry.Open();
  return qry.FieldByName("sequencia").AsLargeInt();
}

std::int64_t TDM::Numerador(const std::string& Tabela, const std::string& Campo,
                            const std::string& filtra, const std::string& where,
                            const std::string& Valor) {
  // Names and values are pasted in as given. Numerador("venda","codigo","S","empresa","3") builds
  // SELECT MAX(codigo)MAIOR FROM venda WHERE empresa=3.
  std::string sql = "SELECT MAX(" + Campo + ")MAIOR FROM " + Tabela;
  if (filtra == "S") {
    sql += " WHERE " + where + "=" + Valor;
  } else if (filtra != "N") {
    // No statement is meant by any other flag: a wrong one is a caller's bug.
    throw std::runtime_error("Numerador: filtra deve ser \"N\" ou \"S\", recebido \"" + filtra +
                             "\"");
  }
  qryNumerador.Close();
  qryNumerador.SetSQL(sql);
  qryNumerador.Open();
  const std::int64_t maior = qryNumerador.Fields(0).AsLargeInt();
  // Stops the +1 below from overflowing.
  if (maior == INT64_MAX) throw std::runtime_error("Numerador: " + Campo + " já chegou ao máximo");
  return maior + 1;
}

TDM& CreateDM() {
  TDM* dm = nullptr;
  {
    std::lock_guard lock(gMutex);
    // Only the first call constructs the module; later calls reuse it.
    if (!gDM) gDM = std::make_unique<TDM>();
    dm = gDM.get();
  }
  try {
    // Runs outside the lock and on every call. A failure is reported through the error handlers
    // and not thrown, so the caller gets the module even when the connection did not open.
    dm->DataModuleCreate();
  } catch (...) {
    HandleUnhandledException(std::current_exception());
  }
  return *dm;
}

TDM& DM() {
  std::lock_guard lock(gMutex);
  if (!gDM) throw std::runtime_error("o módulo de dados ainda não foi criado");
  return *gDM;
}

void DestroyDM() {
  std::unique_ptr<TDM> dm;
  {
    std::lock_guard lock(gMutex);
    // The module is moved out under the lock, so its destructor runs only after the lock is
    // released.
    dm = std::move(gDM);
  }
}
