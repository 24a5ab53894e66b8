#pragma once
// The client of iFood's older order interface, the POS API, for stores that still use it instead
// of the Merchant API (TMerchantIfood). Same shape: make one for a run with the run's data
// module, call the endpoint operations and the dispatch push, import an order with Integrar.
// Its paths go after IFoodPOS/URL (IFood/URL when that is empty); its token comes from the
// password grant with the store's iFood login, and every renewal is a new grant. Its log lines go
// to the log root. The token, the failures and the threads are as IFoodClient says.
//
// Integrar imports Pedido as one sale through the order import (TIntegracaoPedido): the whole
// order in one transaction, exactly once by its reference. Only after the commit does iFood hear
// that the order is integrated and, when the store accepts automatically, confirmed. The order
// document is only read.

#include <string>

#include "ifood/IFoodClient.h"

namespace UPosAPIRetornoPedido {
class TPosAPIPedido;
}
using UPosAPIRetornoPedido::TPosAPIPedido;

class TPosAPIIFood final : public IFoodClient {
 public:
  // Reads the company row through dm (throws EDatabaseError). memo and clock may be null.
  explicit TPosAPIIFood(TDM& dm, ProgressView* memo = nullptr, const Clock* clock = nullptr);
  ~TPosAPIIFood() override;

  // --- Properties ------------------------------------------------------------------------------
  TPosAPIPedido* Pedido = nullptr;  // the order to import or reject; the caller's

  // --- Endpoints -------------------------------------------------------------------------------
  // Polling's status when there are no events.
  static constexpr int kSemEventos = 404;
  // The events array; empty for 404 ("sem pedidos novos") and for any failure.
  [[nodiscard]] std::string Polling();
  // Acknowledges one event by its id; true when iFood took it (2xx).
  [[nodiscard]] bool ACK(const std::string& reference);
  // The order's document; empty unless iFood answered 200.
  [[nodiscard]] std::string BuscarPedido(const std::string& reference);
  // Each true when iFood took the status (2xx).
  [[nodiscard]] bool ConfirmarIntegracao(const std::string& reference);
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

  // --- Orders ------------------------------------------------------------------------------------
  // Imports Pedido as a sale (see the note at the top). True when the order was handled:
  // imported, already imported, or marked "Sem itens selecionados". False with the reason in
  // Justificativa (and in the log) when nothing was written: no order, no items, no reference,
  // or the import failed. An imported order's file moves to "Integrados" and "Ifood.txt" is
  // replaced. See Resultado().ConfirmacaoPendente for the statuses iFood did not take.
  bool Integrar();
  // Marks Pedido integrated, requests its cancellation and, when iFood accepted it, files its
  // order file under "Canceledos". True when iFood accepted.
  bool Rejeitar(const std::string& codigo, const std::string& descricao);

 private:
  void PrepararPedidoDeToken(TAPI& token) const override;
  [[nodiscard]] TokenRecebido LerToken(const std::string& retorno) const override;
  // A POST of an order status: <versao>/orders/<reference>/statuses/<status>.
  std::string Status(const std::string& versao, const std::string& reference,
                     const std::string& status, const std::string& body, const std::string& sucesso,
                     const std::string& falha);
  [[nodiscard]] bool EntregaPeloIFood() const;

  // --- The steps of Integrar: they fill the import record, which GravarVenda writes at once ----
  void GravarCliente();
  Currency CalcularDescontos();
  void GravarItens();
  void GravarPagamentos();
  OrderImportResult GravarVenda(bool aceitaAutomatico);

  Currency FTotalDesconto;       // merchant-sponsored discounts of the current order
  Currency FTotalDescontoIFood;  // iFood-sponsored discounts of the current order
  std::string FDescontoIFOOD;    // "1" when iFood sponsors a share of a discount
};
