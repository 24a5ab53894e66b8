#pragma once
// What both iFood clients share (the Merchant API's TMerchantIfood and the older POS API's
// TPosAPIIFood): the HTTP connection and the request headers, the token kept in the company row
// and its renewal, the progress and log lines, and the point-of-sale side of an iFood order
// (its sale, the payment-form mapping, the dispatch push). A client is made for one run with the
// run's data module and kept for the whole run.
//
// Every endpoint call first makes sure of a token and, when iFood refuses the token (401),
// renews it once and repeats the call once. Web calls never throw: a failure is a log line, a
// progress line, and the operation's result. Database errors do throw (EDatabaseError). Tokens
// and the client secret never reach a log or the progress view.
//
// Not thread-safe; one run uses it at a time.

#include <array>
#include <cstdint>
#include <functional>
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
  // iFood has not taken a status the order needs (the confirmation, or the POS API's
  // "integrated"): no answer or a 5xx. The caller keeps the order's event unacknowledged, so the
  // next pass sends it again.
  bool ConfirmacaoPendente = false;
};

// True for the answers (2xx) with which iFood takes an action; anything else is a failure.
[[nodiscard]] inline bool IsAccepted(int httpStatus) {
  return httpStatus >= 200 && httpStatus < 300;
}

// True when iFood refused an order action for good (the order is cancelled, already in that
// state or unknown): asking again will not change it. No answer, a time-out, a refused token,
// too many requests and a server error may.
[[nodiscard]] inline bool IsFinalRefusal(int httpStatus) {
  return httpStatus >= 400 && httpStatus < 500 && httpStatus != 401 && httpStatus != 408 &&
         httpStatus != 429;
}

// The name of the first item of an order that carries none.
inline constexpr std::string_view kIFoodSemItens = "Sem itens selecionados";
// iFood's times arrive in UTC; the shop keeps Brasília time.
inline constexpr std::int64_t kIFoodFusoMinutos = -180;

// A flavour of a fractional item ("1/2 Calabresa" is half a pizza, priced as the whole one).
struct IFoodFracao {
  Currency quantidade;  // what one such option counts for
  std::int64_t partes;  // how many such parts make the whole; 0 when the name is no fraction
};
[[nodiscard]] IFoodFracao FracaoDaOpcao(const std::string& nome);

// iFood's customer id as a whole number; 0 when it is not one (iFood sends UUIDs).
[[nodiscard]] std::int64_t IFoodNumeroInteiro(const std::string& texto);

class IFoodClient {
 public:
  virtual ~IFoodClient();
  IFoodClient(const IFoodClient&) = delete;
  IFoodClient& operator=(const IFoodClient&) = delete;

  // --- Properties ------------------------------------------------------------------------------
  ProgressView* memo = nullptr;  // progress lines; null = nobody is watching
  std::string Retorno;
  std::string Justificativa;  // why the last import produced no sale
  // Asked to stop: the pushes end before their next sale.
  std::stop_token StopToken;
  // Overrides INTEGRACAO_ACEITA_AUTOMATICO of configuracao.ini when set.
  std::optional<bool> AceitaAutomatico;

  [[nodiscard]] TIFoodConfig& Configuracao() { return *FConfiguracao; }
  // The HTTP client of the endpoint calls: resposeCode and the status line of the last one.
  [[nodiscard]] const TAPI& API() const { return *FAPI; }
  // What the last Integrar did.
  [[nodiscard]] const IFoodImport& Resultado() const { return FResultado; }

  // --- Token -----------------------------------------------------------------------------------
  // Renews the token when the clock is past `validade` (equal still counts as valid). A failure
  // is logged and the old token stays; after a failed attempt the next one waits 30 s.
  void GerarToken();
  // Stores a token answer of the client's own token endpoint (LerToken): TOKEN, the refresh token
  // (kept when the answer has none) and `validade` = now + expires in - 600 s, in the company
  // row too. True when a token was taken; an empty text does nothing, an unreadable one or one
  // without a token is logged ("GravarToken: ...").
  bool GravarToken(const std::string& retorno);
  // The JSON request headers of every endpoint call; error statuses are answers, not failures.
  void Cabecalho();

  // --- The pushes of point-of-sale changes -----------------------------------------------------
  // The answer's body when iFood answered 200; the outcome is API().resposeCode.
  virtual std::string ConfirmarDispacho(const std::string& reference) = 0;
  // Walks today's dispatched sales and records on a sale only what iFood accepted; a refused sale
  // stays selected for the next run.
  void BuscarDespacho();

  // --- Cancellation ------------------------------------------------------------------------------
  // Asks iFood to cancel the order; the HTTP status (-1 without an answer), 2xx = requested.
  virtual int CancelarPedido(const std::string& reference, const std::string& codigo,
                             const std::string& descricao) = 0;
  // Accepts the customer's cancellation at iFood; true when iFood took it (2xx).
  virtual bool ConfirmarCancelamento(const std::string& reference) = 0;
  // iFood asks to cancel an order: an order not yet imported (its file still in the day folder)
  // has its file moved to "Canceledos"; an imported one is accepted at iFood and its sale
  // removed. True when the request was handled (also when the order is unknown here).
  bool VerificarSolicitacaoCancelamento(const std::string& reference,
                                        const std::string& ShortReference);

  // --- Sales of iFood orders -------------------------------------------------------------------
  [[nodiscard]] bool VerificarPedidoIntegrado(const std::string& reference);
  bool CancelarPedidoNoBanco(const std::string& reference);
  // Marks the sale's import as finished (pedido_integracao_finalizou); ids of 0 or less do
  // nothing.
  void ConfirmarPedidoIntegrado(std::int64_t pIdVenda);
  // Deletes the order's sale with its items and payments in one transaction: all or nothing.
  // False, with nothing run, when no sale has the order.
  bool ExcluirVenda(const std::string& reference);

  // GERAL/INTEGRACAO_ACEITA_AUTOMATICO of configuracao.ini beside the executable.
  [[nodiscard]] static bool ConfigAceitaAutomaticamenteIntegracao();

 protected:
  // Reads the company row through dm (throws EDatabaseError). dirLog is the log folder as
  // GravarLog takes it ("IFOOD\\", or empty for the log root); nome names the client in its
  // error lines ("TMerchantIfood"). memo and clock may be null.
  IFoodClient(TDM& dm, ProgressView* memo, const Clock* clock, std::string dirLog,
              std::string nome);

  // The token request of the client's grant: URL and form fields on `token`, a client of its
  // own with the same settings.
  virtual void PrepararPedidoDeToken(TAPI& token) const = 0;
  // What a token answer carries.
  struct TokenRecebido {
    std::string AccessToken;
    std::int64_t ExpiresIn = 0;  // seconds
    std::string RefreshToken;    // empty when the grant has none
  };
  // Reads the client's token answer; throws (EConvertError, std::runtime_error naming the missing
  // key) when it carries no access token.
  [[nodiscard]] virtual TokenRecebido LerToken(const std::string& retorno) const = 0;
  // Renews the token when it has expired, or at once when `forcar`, unless an attempt failed less
  // than 30 s ago. True when a new token was stored.
  bool RenovarToken(bool forcar);
  // One endpoint call with the token; a 401 renews the token and repeats the call once.
  std::string Requisitar(TMethod method, const std::string& path, const std::string& body = {});
  // An id as one path segment: iFood's ids are plain, but nothing a caller passes may change the
  // path.
  [[nodiscard]] static std::string Segmento(const std::string& id);
  // {"cancellationCode":"<codigo>", "<chaveMotivo>":"<descricao>"}, the texts JSON-escaped; the
  // space after the comma is part of the body iFood has always received.
  [[nodiscard]] static std::string CorpoCancelamento(const std::string& codigo,
                                                     const std::string& chaveMotivo,
                                                     const std::string& descricao);
  // The endpoints both interfaces have, at their own paths. Polling: the events array; empty for
  // `semEventos` ("sem pedidos novos") and for any failure. ACK: true when iFood took the
  // acknowledgment (2xx). BuscarPedido: the order's document; empty unless iFood answered 200.
  std::string PollingEm(const std::string& path, int semEventos);
  bool ACKEm(const std::string& path, const std::string& eventId);
  std::string BuscarPedidoEm(const std::string& path, const std::string& reference);
  // A POST of an order action at `path`; returns Consumir's answer. On 2xx the progress line
  // sucesso + reference (none when empty), else the failure line falha + reference + the status.
  std::string AcaoPedido(const std::string& path, const std::string& reference,
                         const std::string& body, const std::string& sucesso,
                         const std::string& falha);
  void Falha(const std::string& texto);
  // After a status of an imported order was sent: true when iFood took it (`aceito`) or refused
  // it for good (logged), so nothing is left to send again.
  bool StatusResolvido(bool aceito, const std::string& reference);
  void EscreverMemo(const std::string& texto);
  void Log(const std::string& texto) const;

  // The rows of a select on the sale query, read whole before any network call.
  std::vector<std::vector<std::string>> Linhas(const std::string& sql,
                                               const std::vector<std::string>& campos);
  bool ExecutarNoPedido(const std::string& statement, const std::string& reference);
  // Records iFood's answer on the sale (retorno_despachar), so it is not pushed again.
  void RegistrarRetornoDespacho(const std::string& reference);
  // The store's payment method for an iFood payment code; "NAO IDENTIFICADA" when the code is not
  // mapped, 0 when that is missing too.
  std::int32_t BuscarFormaPagamentoIFood(const std::string& code);
  // The import record, made on first use with this client's log folder and reused for every
  // order of the run.
  TIntegracaoPedido& PedidoInsert();
  // What the import needs to know of the client's order document.
  struct PedidoEmImportacao {
    std::string Id;           // the order's id at iFood: the import's key, the endpoints' id
    std::string NumeroCurto;  // the short number: its record file, the log lines
    std::string Recusa;       // why it is refused before anything is written; empty when not
    bool SemItens = false;    // iFood marks it as carrying no items: handled without a sale
  };
  // The main row of an item, with what every iFood row carries. Its note is the customer's
  // observation and the options that are only instructions (`instrucao`: "Sem cebola", no price
  // and no product code), comma separated.
  template <class Opcao, class Instrucao>
  static TPedidoItem LinhaPrincipal(const std::string& nome, const std::string& observacao,
                                    const std::vector<std::unique_ptr<Opcao>>& opcoes,
                                    Instrucao&& instrucao) {
    TPedidoItem linha = LinhaDoPedido(nome, 0);
    linha.iTotalSubitensItens = static_cast<std::int32_t>(opcoes.size());
    linha.touch_pai = -1;
    std::string obs = observacao.empty() ? std::string() : observacao + ",";
    for (const auto& opcao : opcoes) {
      if (opcao && instrucao(*opcao)) obs += opcao->Name + ",";
    }
    if (!obs.empty()) obs.pop_back();
    linha.obs = obs;
    return linha;
  }
  // An option's row, with what every iFood row carries; no parent group (the channels do not
  // work with packages).
  static TPedidoItem LinhaDeOpcao(const std::string& nome) { return LinhaDoPedido(nome, 1); }
  // Moves today's record file of the order into the day folder's subfolder; a failure is logged.
  void MoverArquivoDoPedido(const std::string& numeroCurto, std::string_view subpasta);
  // Rejeitar's common part: the cancellation request and, when iFood took it, the order's file
  // filed under "Canceledos". True when iFood took it.
  bool CancelarEArquivar(const std::string& id, const std::string& numeroCurto,
                         const std::string& codigo, const std::string& descricao);
  // A scheduled order's date and time of day (milliseconds dropped), in Brasília time, from
  // iFood's UTC time.
  static void Agendar(TIntegracaoPedido& venda, const TDateTime& utc);
  // Integrar without an order: false, "nenhum pedido informado".
  bool SemPedido();
  // The import both clients make: a refused order or one without items writes nothing; else
  // `gravar` fills the import record and writes it in one transaction (a throw is a failure with
  // nothing written). After the commit, when the sale is there, `enviarStatus` tells iFood what
  // it must hear and answers whether all of it was taken or refused for good; otherwise the
  // result is ConfirmacaoPendente. Then the order's files. True when the order was handled;
  // false with the reason in Justificativa (and the log).
  bool ImportarPedido(const PedidoEmImportacao& pedido,
                      const std::function<OrderImportResult(bool aceitaAutomatico)>& gravar,
                      const std::function<bool(bool aceitaAutomatico)>& enviarStatus);

  TDM& FDM;
  const Clock* FClock;
  TFuncoesIFood FFuncao;
  std::unique_ptr<TAPI> FAPI;
  TSQL FSQL;
  std::unique_ptr<TIFoodConfig> FConfiguracao;
  IFoodImport FResultado;
  const std::string FDirLog;

 private:
  static TPedidoItem LinhaDoPedido(const std::string& nome, std::int32_t tipo);

  const std::string FNome;
  // After a failed renewal: no new attempt before this moment.
  std::optional<TDateTime> FNaoRenovarAntes;
  std::unique_ptr<TIntegracaoPedido> FPedidoInsert;
};
