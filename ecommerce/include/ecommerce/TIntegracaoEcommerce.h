#pragma once
// The agent's client of the shop's own site. Make one for a pass over the pass's data module and
// call Integrar (fetch the new orders and import each one once), BuscarDespacho (report today's
// ready site orders as out for delivery, once each), a status call, the store calls or
// MotoboyAppDespachar. Progress lines go to `memo` (may be null), log lines to "SITE\".
//
// The site's address is Site/URL of the deployment settings, or the company settings' URL; the
// e-mail and its token come from the company row, read when the client is made. One client keeps
// one HTTP connection for its requests. Web calls never throw; Integrar and BuscarDespacho throw
// only for database errors outside an order, and tell what they could not do in Falhas().

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "common/ProgressView.h"
#include "common/TFuncoesIFood.h"
#include "database/TConfigECommerce.h"
#include "ecommerce/UECommercePedidos.h"
#include "net/TAPI.h"
#include "orders/TSQL.h"
#include "text/Clock.h"

class TDM;
class TIntegracaoPedido;
struct OrderImportResult;

class TIntegracaoEcommerce {
 public:
  // Reads the company settings through dm (its shared query qry) and purges "Logs/SITE/" of
  // files 10 days old. Throws EDatabaseError when the company row cannot be read.
  explicit TIntegracaoEcommerce(TDM& dm, ProgressView* memo = nullptr,
                                const Clock* clock = nullptr);
  ~TIntegracaoEcommerce();
  TIntegracaoEcommerce(const TIntegracaoEcommerce&) = delete;
  TIntegracaoEcommerce& operator=(const TIntegracaoEcommerce&) = delete;

  // --- Properties --------------------------------------------------------------------------------
  // Texts for testeIntegracao: the order list (a JSON array), the customer (an object) and the
  // first order's items (an array). They stay wrapped as {"Items": ...} afterwards.
  std::string testePedido;
  std::string testePedidoCliente;
  std::string testePedidoItens;
  ProgressView* memo;
  bool temPedido = false;  // the last pass imported at least one order
  std::stop_token Parar;   // a stop asked: passes end between orders
  [[nodiscard]] TAPI& API() { return FAPI; }
  // The last answer of the dashboard to MotoboyAppDespachar, upper case.
  [[nodiscard]] const std::string& Resposta() const { return FResposta; }
  // The number the site answered to the last status call; -1 when none or not a number.
  [[nodiscard]] std::int32_t RespostaStatus() const { return FResponse; }
  // What the last Integrar, BuscarDespacho or testeIntegracao could not do (the order list not
  // read, an order not imported, a dispatch not recorded), one line each; empty when all went well.
  [[nodiscard]] const std::vector<std::string>& Falhas() const { return FFalhas; }

  // --- Operations --------------------------------------------------------------------------------
  // One polling pass: the new orders, each with its customer and items, imported once each.
  void Integrar();
  // Today's ready site orders not reported yet: out for delivery at the site, then recorded.
  void BuscarDespacho();
  // Imports the orders of testePedido with the customer and items of the other two texts.
  void testeIntegracao();

  // Status calls; each returns whether the site answered the status asked for.
  bool StatusIntegrado(std::int64_t id);
  void StatusClienteIntegrado(std::int64_t id);
  bool StatusEmPreparo(std::int64_t id);
  bool StatusEntrega(std::int64_t id);
  bool StatusEntregue(std::int64_t id);
  bool StatusCancelado(std::int64_t id);

  // The store on the site.
  void AbrirLoja();
  void FecharLoja();
  [[nodiscard]] bool StatusLojaAberto();

  // Hands a dispatch to the delivery-person application of the maker's dashboard: "[TOKEN]" and
  // "[EMAIL]" in pJson (any letter case) become the store's token and e-mail. True when the
  // dashboard answered that it was inserted.
  bool MotoboyAppDespachar(const std::string& pJson);

  // GERAL/INTEGRACAO_ACEITA_AUTOMATICO of configuracao.ini beside the executable.
  [[nodiscard]] static bool ConfigAceitaAutomaticamenteIntegracao();

 private:
  using TPedido = UECommercePedidos::TItems;
  using Pares = std::vector<std::pair<std::string, std::string>>;

  void ExibirMensagem(const std::string& texto) const;
  void ExibirELogar(const std::string& texto) const;
  // Shown, logged and kept in Falhas().
  void Falha(const std::string& texto);

  // --- Requests (never throw) -------------------------------------------------------------------
  void Cabecalho();
  std::string Chamar(TMethod metodo, const std::string& arquivo, const Pares& query);
  // With email and token first, then `extras`.
  std::string ChamarComToken(TMethod metodo, const std::string& arquivo, Pares extras);
  // A GET with serialHD, email and token first, then `extras`.
  std::string ChamarComSerial(const std::string& arquivo, Pares extras);
  // Throws when the last request failed or the site answered an error status.
  void ExigirResposta(const std::string& resposta) const;
  std::int32_t MudarStatus(std::int64_t id, int situacao);

  // --- The pass
  // -----------------------------------------------------------------------------------
  bool BuscarPedidos();
  // An order's customer or items request: `ler` takes the answer; a refusal, a failed request
  // or an answer `ler` cannot read is shown and logged under `operacao`, and gives false.
  bool BuscarDoPedido(const std::string& operacao, const std::string& arquivo, Pares extras,
                      const std::function<bool(const std::string&)>& ler);
  bool BuscarCliente(TPedido& pedido);
  bool BuscarItensPedido(TPedido& pedido);
  // Imports one order once and tells the site; an order the shop already has is only
  // confirmed again. A failed import tells the site nothing and is kept in Falhas(), as is an
  // integration the site did not confirm when `exigirConfirmacao`.
  void GravarPedido(TPedido& pedido, bool exigirConfirmacao);
  // Codes for the items and add-ons the site knows no product code for.
  void ConsistirProdutosPedido(TPedido& pedido);
  // The order's customer, header, item rows and payment into the import's record.
  void PreencherPedido(TPedido& pedido, TIntegracaoPedido& registro,
                       bool aceitaAutomaticamente) const;
  // Integrated, customer integrated, and in preparation when the store accepts automatically.
  void Confirmar(std::int64_t idPedido, const OrderImportResult& resultado, bool aceita,
                 bool exigir);
  // The sale still exists and its dispatch is not recorded.
  [[nodiscard]] bool EmPreparoNaLoja(std::int64_t idVenda);
  [[nodiscard]] std::int32_t FormaPagamento(std::int32_t tipo) const;

  TDM& FDM;
  const Clock* FClock;
  TSQL FSQL;
  TAPI FAPI;
  TFuncoesIFood FFuncao;
  TConfigECommerce FConfig;
  std::string FSite;      // base address of every endpoint
  std::string FSerialHD;  // sent with the order requests
  std::vector<std::unique_ptr<TPedido>> FPedidos;
  // The import record, kept for the client's life so its statements are prepared once.
  std::unique_ptr<TIntegracaoPedido> FPedidoInsert;
  std::int32_t FResponse = -1;
  std::string FResposta;
  std::vector<std::string> FFalhas;
};
