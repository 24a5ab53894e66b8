#pragma once
// The upload of the store's sales to the maker's sales dashboard: each sale of a date window as
// one JSON document, the items of each finished sale as a second one, and, as its own operation,
// the daily totals of a range. After each sale (and its items) the dashboard's answer is stored
// in STATUS_INTEGRACAO (1 accepted, 0 refused), so the next run sends only what is still missing;
// Manual sends the whole window again.
//
//   TVendas vendas(dm, progress);      // dm: the run's own data module, never DM()
//   vendas.dataIni = "2026-03-01";     // "YYYY-MM-DD"; empty: today
//   vendas.dataFim = "2026-03-10";
//   vendas.Executar();                 // sales, then items
//   vendas.IntegarTotalizarVendas();   // the daily totals of the same window
//
// The dashboard's address and the totals token come from the deployment section Dashboard (or
// Dominios/Delivery). Every line goes to the log folder "VENDAS\". A refused or failed post is not
// an error: the status 0 makes a later run send it again. Failing statements throw.

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include "common/ProgressView.h"
#include "common/TFuncoesIFood.h"
#include "database/TConfigECommerce.h"
#include "net/TAPI.h"
#include "orders/TSQL.h"
#include "text/Clock.h"
#include "text/DateTime.h"

class TDM;
class Query;
struct DeploymentSettings;

class TVendas {
 public:
  // Reads the company row (e-mail and token) through dm; throws EDatabaseError when it can't.
  explicit TVendas(TDM& dm, ProgressView* memo = nullptr, std::stop_token stop = {},
                   const Clock* clock = nullptr);
  ~TVendas();
  TVendas(const TVendas&) = delete;
  TVendas& operator=(const TVendas&) = delete;

  // --- Properties ------------------------------------------------------------------------------
  ProgressView* memo;
  std::string dataIni;  // the window as "YYYY-MM-DD"; empty: today
  std::string dataFim;
  bool Manual = false;       // send every sale of the window again
  TDateTime Fdatai, Fdataf;  // the window as dates (set by IntegarTotalizarVendas)

  // --- Operations ------------------------------------------------------------------------------
  // One upload of the window: the sales, then the items of the finished ones.
  void Executar();
  // Each returns the last document it built (empty when none).
  std::string GetVendas();
  std::string GetItens();
  std::string GetVendasItens(std::int64_t idVenda);
  // Sends every sale that BuscarVendaEncerradas lists, without storing the outcome.
  std::string GetVendasEncerradas();
  // Post one document; 1 when the dashboard answered 200, else 0.
  int EnviarVenda(const std::string& pRequest);
  int EnviarVEndasItens(const std::string& request);
  int EnviarTotalVendas(const std::string& pRequest);
  // Store result as the integration status of the current sale (FIdVenda) or of its items.
  void AtualizarVenda(int result);
  void AtualizarVendaItens(int result);
  // The daily totals of the window, one document with a day object per day that sold.
  void IntegarTotalizarVendas();
  // The day object of one day as JSON; empty when the day's sales add up to zero.
  std::string BuscarTotalVendasDia(const TDateTime& DataAtual);

  // The sale document of the current row of BuscarVenda (or BuscarVendaEncerradas).
  [[nodiscard]] std::string DocumentoVenda(const Query& q) const;

 private:
  void Mostrar(const std::string& text) const;
  void Log(const std::string& text) const;
  void MostrarELog(const std::string& text) const;
  // The window's ends as statement literals: quoted dates, or current_date.
  [[nodiscard]] std::string DataSql(const std::string& data) const;
  // Posts a document to one of the dashboard's paths; 1 when answered 200.
  int Enviar(const std::string& base, const std::string& path, const std::string& document,
             std::int32_t tempo);
  // Sends the sales of an opened statement; stores each outcome when `atualizar`.
  std::string EnviarVendas(Query& q, bool atualizar);
  void Atualizar(Query& update, int result, const std::string& nome);

  TDM& FDM;
  std::stop_token FStop;
  const Clock* FClock;
  TFuncoesIFood FFuncao;
  TAPI FAPI;
  TConfigECommerce FConfig;
  TSQL FSQL;
  std::int64_t FIdVenda = -1;
  std::string FSerialHD;
  // Prepared once for the whole run.
  std::unique_ptr<Query> FUpdateVenda;
  std::unique_ptr<Query> FUpdateVendaItens;
};

// The dashboard's base addresses (scheme and host): Dashboard/URLVendas for sales and items,
// Dashboard/URLTotais for the daily totals, each "https://" + Dominios/Delivery when not set;
// empty when neither is set.
[[nodiscard]] std::string EnderecoDashboardVendas(const DeploymentSettings& settings);
[[nodiscard]] std::string EnderecoDashboardTotais(const DeploymentSettings& settings);
