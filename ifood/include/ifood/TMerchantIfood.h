#pragma once
// The client of iFood's Merchant API. Make one for a run with the run's data module (its own
// connection), call the endpoint operations (Polling, ACK, BuscarPedido, ConfimarPedido...) and
// the pushes of point-of-sale changes (BuscarDespacho, BuscarProntoPraRetirar,
// BuscarVendasCanceladas). Keep it for the whole run: it holds one HTTP connection and the
// token's state.
//
// Every endpoint call first makes sure of a token (GerarToken) and, when iFood refuses the token
// (401), renews it once and repeats the call once. Web calls never throw: a failure is a log
// line in "IFOOD\", a progress line, and the operation's result (false, an empty text, or the
// HTTP status). Database errors do throw (EDatabaseError). Tokens, the refresh token and the
// client secret never reach a log or the progress view.
//
// Integrar imports Pedido as one sale through the order import (TIntegracaoPedido): the whole
// order in one transaction, exactly once by its iFood id; when the store accepts automatically,
// the confirmation goes to iFood only after the commit. The order document is only read.
//
// Not thread-safe; one run uses it at a time.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "common/TFuncoesIFood.h"
#include "orders/TIntegracaoPedido.h"
#include "orders/TSQL.h"
#include "text/Clock.h"
#include "text/Currency.h"

namespace UMerchantPedido {
class TMerchantPedido;
}
using UMerchantPedido::TMerchantPedido;
class TAPI;
class TDM;
class TIFoodConfig;
class ProgressView;
enum class TMethod;

// iFood's cancellation reasons as the operator picks them: the code, " - " and the reason. The
// code is what CancelarPedido and Rejeitar take as `codigo`.
[[nodiscard]] const std::array<std::string_view, 22>& IFoodCancellationReasons();

// What the last Integrar did with its order.
struct IFoodImport {
  // Imported, already imported (a repeated delivery: nothing written) or failed with its reason.
  OrderImportResult Importacao;
  // The order carries no items: handled without a sale.
  bool SemItens = false;
  // The store accepts automatically and iFood has not taken the confirmation yet (no answer or a
  // 5xx): the caller keeps the order's event unacknowledged, so the next pass confirms again.
  bool ConfirmacaoPendente = false;
};

// True for the answers (2xx) with which iFood takes an action; anything else is a failure.
[[nodiscard]] inline bool IsAccepted(int httpStatus) {
  return httpStatus >= 200 && httpStatus < 300;
}

class TMerchantIfood {
 public:
  // Reads the company row through dm (throws EDatabaseError) and deletes the "IFOOD" logs ten
  // days old. memo and clock may be null (nobody watching; the system clock).
  explicit TMerchantIfood(TDM& dm, ProgressView* memo = nullptr, const Clock* clock = nullptr);
  ~TMerchantIfood();
  TMerchantIfood(const TMerchantIfood&) = delete;
  TMerchantIfood& operator=(const TMerchantIfood&) = delete;

  // --- Properties ------------------------------------------------------------------------------
  TMerchantPedido* Pedido = nullptr;  // the order to import or reject; the caller's
  ProgressView* memo = nullptr;       // progress lines; null = nobody is watching
  bool confirmado = false;            // copied to the sale's confirmou_ifood by the import
  std::string Retorno;
  std::string Justificativa;  // why the last import produced no sale
  // Asked to stop: the pushes end before their next sale.
  std::stop_token StopToken;
  // Overrides INTEGRACAO_ACEITA_AUTOMATICO of configuracao.ini when set.
  std::optional<bool> AceitaAutomatico;

  [[nodiscard]] TIFoodConfig& Configuracao() { return *FConfiguracao; }
  // The HTTP client of the endpoint calls: resposeCode and the status line of the last one.
  [[nodiscard]] const TAPI& API() const { return *FAPI; }

  // --- Token -----------------------------------------------------------------------------------
  // Renews the token when the clock is past `validade` (equal still counts as valid), by the
  // refresh grant once a refresh token is stored, else by the authorization code. A failure is
  // logged and the old token stays; after a failed attempt the next one waits 30 s.
  void GerarToken();
  // Stores a token answer: TOKEN, the refresh token (kept when the answer has none) and
  // `validade` = now + expiresIn - 600 s, in the company row too. True when a token was taken;
  // an empty text does nothing, an unreadable one is logged ("GravarToken: ...").
  bool GravarToken(const std::string& retorno);
  // The JSON request headers of every endpoint call; error statuses are answers, not failures.
  void Cabecalho();

  // --- Endpoints -------------------------------------------------------------------------------
  // The events array; empty for 204 ("sem pedidos novos") and for any failure.
  [[nodiscard]] std::string Polling();
  // Acknowledges one event by its id; true when iFood took it (2xx).
  [[nodiscard]] bool ACK(const std::string& reference);
  // The order's details document; empty unless iFood answered 200.
  [[nodiscard]] std::string BuscarPedido(const std::string& reference);
  // True when iFood accepted the confirmation (2xx). iFood cancels an order left unconfirmed, so
  // a false here must be retried.
  [[nodiscard]] bool ConfimarPedido(const std::string& reference);
  // The answer's body when iFood answered 200; the outcome is API().resposeCode.
  std::string ConfirmarDispacho(const std::string& reference);
  // The HTTP status iFood answered (-1 without an answer).
  int PedidoProntoParaRetirar(const std::string& reference);
  void ProntoParaRetirar(const std::string& reference);
  // The HTTP status of the cancellation request (-1 without an answer); 2xx means requested.
  int CancelarPedido(const std::string& reference, const std::string& codigo,
                     const std::string& descricao);
  [[nodiscard]] bool ConfirmarCancelamento(const std::string& reference);
  [[nodiscard]] bool ConfirmarCancelamentoNegado(const std::string& reference);
  // The first status entry's message ("title, subtitle, description"); empty when there is none
  // or the answer cannot be read.
  [[nodiscard]] std::string Statusloja();

  // --- Pushes of point-of-sale changes -----------------------------------------------------------
  // Each walks today's sales its statement selects and records on a sale only what iFood
  // accepted; a refused sale stays selected for the next run.
  void BuscarDespacho();
  void BuscarProntoPraRetirar();
  void BuscarVendasCanceladas();

  // --- Orders ------------------------------------------------------------------------------------
  // Imports Pedido as a sale (see the note at the top). True when the order was handled: imported,
  // already imported, or without items. False with the reason in Justificativa (and in the
  // "IFOOD" log) when nothing was written. An imported order's file moves to "Integrados" and
  // "Ifood.txt" is replaced. With automatic acceptance an imported order, or one imported before
  // whose sale still exists, is confirmed at iFood; see Resultado().ConfirmacaoPendente.
  bool Integrar();
  [[nodiscard]] const IFoodImport& Resultado() const { return FResultado; }
  // Requests cancellation of Pedido and, when iFood accepted it, files its order file under
  // "Canceledos". True when iFood accepted.
  bool Rejeitar(const std::string& codigo, const std::string& descricao);
  // iFood asks to cancel an order: an order not yet imported (its file still in the day folder)
  // has its file moved to "Canceledos"; an imported one is accepted at iFood and its sale
  // removed. True when the request was handled (also when the order is unknown here).
  bool VerificarSolicitacaoCancelamento(const std::string& reference,
                                        const std::string& ShortReference);

  // --- Sales of iFood orders ---------------------------------------------------------------------
  [[nodiscard]] bool VerificarPedidoIntegrado(const std::string& reference);
  bool ConfirmarNaBase(const std::string& reference);
  bool CancelarPedidoNoBanco(const std::string& reference);
  // Marks the sale's import as finished (pedido_integracao_finalizou); ids of 0 or less do
  // nothing.
  void ConfirmarPedidoIntegrado(std::int64_t pIdVenda);
  // Deletes the order's sale with its items and payments in one transaction: all or nothing.
  // False, with nothing run, when no sale has the order.
  bool ExcluirVenda(const std::string& reference);

  // GERAL/INTEGRACAO_ACEITA_AUTOMATICO of configuracao.ini beside the executable.
  [[nodiscard]] static bool ConfigAceitaAutomaticamenteIntegracao();

 private:
  // Renews the token when it has expired, or at once when `forcar`, unless an attempt failed less
  // than 30 s ago. True when a new token was stored.
  bool RenovarToken(bool forcar);
  // One endpoint call with the token; a 401 renews the token and repeats the call once.
  std::string Requisitar(TMethod method, const std::string& path, const std::string& body = {});
  // A POST of an order action; returns Consumir's answer. On 2xx the progress line sucesso +
  // reference (none when empty), else the failure line falha + reference + the status.
  std::string AcaoPedido(const std::string& reference, const std::string& acao,
                         const std::string& body, const std::string& sucesso,
                         const std::string& falha);
  void Falha(const std::string& texto);
  // The rows of a select on the sale query, read whole before any network call.
  std::vector<std::vector<std::string>> Linhas(const std::string& sql,
                                               const std::vector<std::string>& campos);
  bool ExecutarNoPedido(const std::string& statement, const std::string& reference);
  // Records iFood's answer on the sale (retorno_despachar), so it is not pushed again.
  void RegistrarRetornoDespacho(const std::string& reference);
  void EscreverMemo(const std::string& texto);
  void Log(const std::string& texto) const;

  // --- The steps of Integrar: they fill FPedidoInsert, which GravarVenda writes at once ---------
  void GravarCliente();
  Currency CalcularDescontos();
  [[nodiscard]] Currency CalcularDescontoTaxaEntrega() const;
  // Fills the header and writes the whole order; the import's result.
  OrderImportResult GravarVenda(bool aceitaAutomatico);
  void GravarItens();
  void GravarPagamentos();
  // The store's payment method for an iFood payment code; "NAO IDENTIFICADA" when the code is not
  // mapped, 0 when that is missing too.
  std::int32_t BuscarFormaPagamentoIFood(const std::string& code);
  // Confirms the imported order at iFood; false when it must be tried again later.
  bool ConfirmarImportado(const std::string& reference);
  [[nodiscard]] bool EntregaPeloIFood() const;

  TDM& FDM;
  const Clock* FClock;
  TFuncoesIFood FFuncao;
  std::unique_ptr<TAPI> FAPI;
  TSQL FSQL;
  std::unique_ptr<TIFoodConfig> FConfiguracao;
  // After a failed renewal: no new attempt before this moment.
  std::optional<TDateTime> FNaoRenovarAntes;

  // The order import record, reused for every order of the run.
  std::unique_ptr<TIntegracaoPedido> FPedidoInsert;
  IFoodImport FResultado;
  Currency FTotalDesconto;       // merchant-sponsored discounts of the current order
  Currency FTotalDescontoIFood;  // iFood-sponsored discounts of the current order
  std::string FDescontoIFOOD;    // "1" when iFood sponsors a share of a discount
  std::string FOBSBenefits;      // the discount note
};
