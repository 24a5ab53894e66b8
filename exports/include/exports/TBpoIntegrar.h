#pragma once
// The export to the BPO (outsourced bookkeeping) service: the product catalogue, the sale
// receipts of a period with their products, and the cash-register movements of the period, each
// posted as one JSON array to the service after an authentication of its own. Nothing is written
// to the database and nothing is remembered between runs.
//
//   TBpoIntegrar bpo(dm, progress);        // dm: the run's own data module
//   bpo.PeriodoBPOManual = true;           // else today
//   bpo.DataInicialBPO = ...; bpo.DataFinalBPO = ...;
//   bpo.Executar();                        // when configuracao.ini says GERAL/INTEGRACAO_BPO=1
//
// The service's address, password and client id come from the deployment section BPO. Documents
// are written to a temporary file while the rows are read and posted from it. Errors in one row
// skip that row (a progress line and a log line in "SINCRONIZACAO\"); other failures throw. A stop
// asked through the stop token ends the run before the next document is posted.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "common/ProgressView.h"
#include "common/TFuncoesIFood.h"
#include "net/TAPI.h"
#include "services/Service.h"
#include "text/Clock.h"
#include "text/DateTime.h"

class TDM;
class Query;
class JsonArrayFile;

class TBpoIntegrar {
 public:
  TBpoIntegrar(TDM& dm, ProgressView* memo = nullptr, std::stop_token stop = {},
               const Clock* clock = nullptr);
  ~TBpoIntegrar();
  TBpoIntegrar(const TBpoIntegrar&) = delete;
  TBpoIntegrar& operator=(const TBpoIntegrar&) = delete;

  // --- Properties ------------------------------------------------------------------------------
  TAPI API;
  std::string token;     // bearer token of the last authentication
  std::string password;  // "?password=" + the service's access password (encoded)
  std::string cliente;   // "&cliente=" + the service's client id (encoded)
  ProgressView* Memo;
  std::string CNPJ, idEmpresa, razaoSocial,
      nomeFantasia;         // the store, filled by buscarDadosEmpresa
  std::string PastaSainda;  // not used by the export
  // The period of the receipts and cash movements; today when PeriodoBPOManual is false.
  // Executar puts PeriodoBPOManual back to false when it ends.
  bool PeriodoBPOManual = false;
  TDateTime DataInicialBPO;
  TDateTime DataFinalBPO;

  // --- Operations ------------------------------------------------------------------------------
  // The whole export (products, receipts, cash movements, in this order) when the switch is on;
  // nothing otherwise. Throws on failures outside the row loops.
  void Executar();
  // GERAL/INTEGRACAO_BPO of configuracao.ini beside the executable (default false).
  [[nodiscard]] static bool ConfigUsaBPOIntegracao();
  // CNPJ, idEmpresa, razaoSocial and nomeFantasia from the company row (empty without one).
  void buscarDadosEmpresa();
  // Each builds its document and posts it; pAtualizarRegistro has no effect.
  void ExportarProduto(bool pAtualizarRegistro);
  void ExportarComprovante();
  void ExportarCaixa();
  // The products of one sale as a JSON array (the receipt's "produtos").
  [[nodiscard]] std::string ExportarComprovanteProduto(std::int64_t idVenda);
  // Marks every product of SQLProduto as sent (SINCRONIZADOBPO = 1); the export does not call it.
  void AtualizarRegistroProduto();

  // Authenticates: token := access_token of the answer, empty when the request failed or the
  // answer carries none. Throws EConvertError for JSON that is not an object.
  void BuscarToken();
  // Authenticates and posts pRequest to /pdv/<pParametro>?cnpj=<CNPJ>; true when the service
  // answered 201. Without a token nothing is posted. A refusal is logged with its status.
  bool Enviar(const std::string& pRequest, const std::string& pParametro);
  bool EnviarProduto(const std::string& pRequest);
  bool EnviarComprovante(const std::string& pRequest);
  // access_token of a JSON answer as text; empty for text that is not JSON, a missing member or
  // null. Throws EConvertError for JSON that is not an object.
  [[nodiscard]] static std::string GetAccessTokenFromJSON(const std::string& JSONString);

  // --- Statements (Firebird) ---------------------------------------------------------------------
  [[nodiscard]] std::string SQLEmpresa() const;
  [[nodiscard]] std::string SQLProduto() const;
  [[nodiscard]] std::string SQLAtualizaProduto() const;            // :MAT_001
  [[nodiscard]] std::string SQLExisteProdutoComprovante() const;   // :idvenda
  [[nodiscard]] std::string SQLProdutoComprovante() const;         // :idvenda
  [[nodiscard]] std::string SQLProdutoComprovantePeriodo() const;  // :dataini, :datafim
  [[nodiscard]] std::string SQLComprovante() const;                // :dataini, :datafim
  [[nodiscard]] std::string SQLFechamentoCaixa() const;  // :DATAINI, :DATAFIM, :ID_EMPRESA

 private:
  void ExibirMensagem(const std::string& text) const;
  void Erro(const std::string& text) const;
  // The address of a path on the service (the deployment's BPO/URL + path).
  [[nodiscard]] std::string Endereco(const std::string& path) const;
  void Cabecalho();
  // Authenticates, sets the headers, lets `send` post to the address, and reads the outcome.
  bool Postar(const std::string& pParametro, const std::function<void()>& send);
  bool EnviarArquivo(const JsonArrayFile& document, const std::string& pParametro);
  void BindPeriodo(Query& query, const char* ini, const char* fim) const;
  [[nodiscard]] bool Interrompido() const { return FStop.stop_requested(); }
  // Adds the element `build` makes; an error there skips that element only (a progress line and
  // a log line: erro + the message). Every so many elements a progress line counts them.
  void Acrescentar(JsonArrayFile& document, const std::function<std::string()>& build,
                   const std::string& erro, const char* nome) const;
  // "number from text": the column's text when it is a JSON number, else 0 and a log line.
  [[nodiscard]] std::string NumeroDoTexto(const Query& q, const char* column,
                                          const std::string& where) const;
  [[nodiscard]] std::string ProdutoJson(const Query& q) const;
  [[nodiscard]] std::string ComprovanteJson(const Query& q, std::int64_t numero,
                                            const std::string& produtos) const;
  [[nodiscard]] std::string ProdutoComprovanteJson(const Query& q) const;
  // The products of one sale as a JSON array, from q's current row on while the rows are the
  // sale's (all of them when q has no idvenda column); temItens tells whether there was a row.
  [[nodiscard]] std::string ListaDeProdutos(Query& q, std::int64_t idVenda, bool& temItens) const;
  [[nodiscard]] std::string CaixaJson(const Query& q, std::int64_t numero) const;

  TDM& FDM;
  std::stop_token FStop;
  const Clock* FClock;
  TFuncoesIFood FFuncao;
};

// The BPO service as the runner sees it: key "BPO", once a day by default, on while
// GERAL/INTEGRACAO_BPO is on and BPO/URL is set; "Backup --bpo [--de AAAA-MM-DD --ate AAAA-MM-DD]";
// the menu "Funções BPO" ("Enviar TUDO", "Enviar Período" with options de/ate, "Enviar Produtos",
// "Enviar Comprovantes", "Enviar Movimento CAIXA"). Without options a run covers the day before
// and today. `clock` gives "today" (null: the system's).
[[nodiscard]] ServiceDefinition BpoService(const Clock* clock = nullptr);
