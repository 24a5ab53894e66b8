#pragma once
// The client of iFood's Merchant API. Make one for a run with the run's data module (its own
// connection), call the endpoint operations (Polling, ACK, BuscarPedido, ConfimarPedido...) and
// the pushes of point-of-sale changes (BuscarDespacho, BuscarProntoPraRetirar,
// BuscarVendasCanceladas). Keep it for the whole run: it holds one HTTP connection and the
// token's state.
//
// The token, the failures and the threads are as IFoodClient says; the log lines go to "IFOOD\".
//
// Integrar imports Pedido as one sale through the order import (TIntegracaoPedido): the whole
// order in one transaction, exactly once by its iFood id; when the store accepts automatically,
// the confirmation goes to iFood only after the commit. The order document is only read.

#include <memory>
#include <string>

#include "ifood/IFoodClient.h"

namespace UMerchantPedido {
class TMerchantPedido;
}
using UMerchantPedido::TMerchantPedido;

class TMerchantIfood final : public IFoodClient {
 public:
  // Reads the company row through dm (throws EDatabaseError) and deletes the "IFOOD" logs ten
  // days old. memo and clock may be null (nobody watching; the system clock).
  explicit TMerchantIfood(TDM& dm, ProgressView* memo = nullptr, const Clock* clock = nullptr);
  ~TMerchantIfood() override;

  // --- Properties ------------------------------------------------------------------------------
  TMerchantPedido* Pedido = nullptr;  // the order to import or reject; the caller's
  bool confirmado = false;            // copied to the sale's confirmou_ifood by the import

  // --- Endpoints -------------------------------------------------------------------------------
  // Polling's status when there are no events.
  static constexpr int kSemEventos = 204;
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
  std::string ConfirmarDispacho(const std::string& reference) override;
  // The HTTP status iFood answered (-1 without an answer).
  int PedidoProntoParaRetirar(const std::string& reference);
  void ProntoParaRetirar(const std::string& reference);
  // The HTTP status of the cancellation request (-1 without an answer); 2xx means requested.
  int CancelarPedido(const std::string& reference, const std::string& codigo,
                     const std::string& descricao) override;
  bool ConfirmarCancelamento(const std::string& reference) override;
  [[nodiscard]] bool ConfirmarCancelamentoNegado(const std::string& reference);
  // The first status entry's message ("title, subtitle, description"); empty when there is none
  // or the answer cannot be read.
  [[nodiscard]] std::string Statusloja();

  // --- Pushes of point-of-sale changes -----------------------------------------------------------
  // Each walks today's sales its statement selects and records on a sale only what iFood
  // accepted; a refused sale stays selected for the next run (BuscarDespacho: IFoodClient).
  void BuscarProntoPraRetirar();
  void BuscarVendasCanceladas();

  // --- Orders ------------------------------------------------------------------------------------
  // Imports Pedido as a sale (see the note at the top). True when the order was handled: imported,
  // already imported, or without items. False with the reason in Justificativa (and in the
  // "IFOOD" log) when nothing was written. An imported order's file moves to "Integrados" and
  // "Ifood.txt" is replaced. With automatic acceptance an imported order, or one imported before
  // whose sale still exists, is confirmed at iFood; see Resultado().ConfirmacaoPendente.
  bool Integrar();
  // Requests cancellation of Pedido and, when iFood accepted it, files its order file under
  // "Canceledos". True when iFood accepted.
  bool Rejeitar(const std::string& codigo, const std::string& descricao);
  // --- Sales of iFood orders (the others: IFoodClient) ------------------------------------------
  bool ConfirmarNaBase(const std::string& reference);

 private:
  // GerarToken renews by the refresh grant once a refresh token is stored, else by the
  // authorization code.
  void PrepararPedidoDeToken(TAPI& token) const override;
  [[nodiscard]] TokenRecebido LerToken(const std::string& retorno) const override;
  // A POST of an order action under "order/v1.0/orders/<reference>/"; see AcaoPedido.
  std::string AcaoNoPedido(const std::string& reference, const std::string& acao,
                           const std::string& body, const std::string& sucesso,
                           const std::string& falha);

  // --- The steps of Integrar: they fill FPedidoInsert, which GravarVenda writes at once ---------
  void GravarCliente();
  Currency CalcularDescontos();
  [[nodiscard]] Currency CalcularDescontoTaxaEntrega() const;
  // Fills the header and writes the whole order; the import's result.
  OrderImportResult GravarVenda(bool aceitaAutomatico);
  void GravarItens();
  void GravarPagamentos();
  [[nodiscard]] bool EntregaPeloIFood() const;

  Currency FTotalDesconto;       // merchant-sponsored discounts of the current order
  Currency FTotalDescontoIFood;  // iFood-sponsored discounts of the current order
  std::string FDescontoIFOOD;    // "1" when iFood sponsors a share of a discount
  std::string FOBSBenefits;      // the discount note
};
