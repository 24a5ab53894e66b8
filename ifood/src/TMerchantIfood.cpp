// The Merchant API client: its token grant and the endpoint calls.
#include "ifood/TMerchantIfood.h"

#include <exception>
#include <stdexcept>

#include "documents/JsonMapping.h"
#include "ifood/TIFoodConfig.h"
#include "ifood/TMerchantCredencial.h"
#include "ifood/UMerchantStatus.h"
#include "net/TAPI.h"
#include "text/PlainText.h"

namespace {

constexpr const char* kDirLog = "IFOOD\\";

}  // namespace

// Passes the IFOOD log folder to the base class. Each construction also prunes old txt logs under
// Logs/IFOOD/ before any request is made.
TMerchantIfood::TMerchantIfood(TDM& dm, ProgressView* memo, const Clock* clock)
    : IFoodClient(dm, memo, clock, kDirLog, "TMerchantIfood") {
  FFuncao.DeleteFileOld("Logs/IFOOD/", 10, "txt");
}

TMerchantIfood::~TMerchantIfood() = default;

// --- Token ---------------------------------------------------------------------------------------

void TMerchantIfood::PrepararPedidoDeToken(TAPI& token) const {
  const TIFoodConfig& config = *FConfiguracao;
  token.URL = config.API + "authentication/v1.0/oauth/token";
  // With no refresh token stored, the grant uses the authorization code; once a refresh token is
  // saved, later grants use it instead. All five credential parameters are sent either way, empty
  // ones included.
  token.Params.Add(config.refreshToken.empty() ? "grantType=authorization_code"
                                               : "grantType=refresh_token");
  token.Params.Add("clientId=" + config.ClientID);
  token.Params.Add("clientSecret=" + config.ClientSecret);
  token.Params.Add("authorizationCode=" + config.authorizationCode);
  token.Params.Add("authorizationCodeVerifier=" + config.authorizationCodeVerifier);
  token.Params.Add("refreshToken=" + config.refreshToken);
}

IFoodClient::TokenRecebido TMerchantIfood::LerToken(const std::string& retorno) const {
  TMerchantCredencial credencial;
  credencial.JsonToClasse(retorno);
  // An answer without accessToken throws, so the caller gets an error rather than an empty token
  // to store.
  if (credencial.AccessToken.empty()) {
    throw std::runtime_error("a resposta do IFOOD não traz o accessToken");
  }
  return {credencial.AccessToken, credencial.ExpiresIn, credencial.refreshToken};
}

// --- Endpoints -----------------------------------------------------------------------------------

std::string TMerchantIfood::Polling() {
  return PollingEm("order/v1.0/events:polling", kSemEventos);
}

bool TMerchantIfood::ACK(const std::string& reference) {
  return ACKEm("order/v1.0/events/acknowledgment", reference);
}

std::string TMerchantIfood::BuscarPedido(const std::string& reference) {
  return BuscarPedidoEm("order/v1.0/orders/" + Segmento(reference), reference);
}

std::string TMerchantIfood::AcaoNoPedido(const std::string& reference, const std::string& acao,
                                         const std::string& body, const std::string& sucesso,
                                         const std::string& falha) {
  return AcaoPedido("order/v1.0/orders/" + Segmento(reference) + "/" + acao, reference, body,
                    sucesso, falha);
}

// The result reads the client's last response code, which belongs to this request because
// AcaoNoPedido has just run. IsAccepted decides which codes count as success.
bool TMerchantIfood::ConfimarPedido(const std::string& reference) {
  AcaoNoPedido(reference, "confirm", {}, "Pedido Confirmado no IFOOD referencia: ",
               "Falha ao confirmar o pedido no IFOOD referencia: ");
  return IsAccepted(FAPI->resposeCode);
}

std::string TMerchantIfood::ConfirmarDispacho(const std::string& reference) {
  // Consumir gives a POST's body only for 200.
  return AcaoNoPedido(reference, "dispatch", {}, "Pedido dispachado no IFOOD referencia: ",
                      "Falha ao despachar o pedido no IFOOD referencia: ");
}

int TMerchantIfood::PedidoProntoParaRetirar(const std::string& reference) {
  // No success message is passed, only a failure one. The caller gets the raw status code and
  // judges it itself.
  AcaoNoPedido(reference, "readyToPickup", {}, {},
               "Falha ao informar pedido pronto para retirar no IFOOD referencia: ");
  return FAPI->resposeCode;
}

void TMerchantIfood::ProntoParaRetirar(const std::string& reference) {
  // Discards the status, for callers that only need the request sent.
  PedidoProntoParaRetirar(reference);
}

int TMerchantIfood::CancelarPedido(const std::string& reference, const std::string& codigo,
                                   const std::string& descricao) {
  // The body is built by CorpoCancelamento from the cancellation code and description, with
  // "reason" passed alongside them.
  const std::string body = CorpoCancelamento(codigo, "reason", descricao);
  AcaoNoPedido(reference, "requestCancellation", body,
               "Solicitação de cancelamento no IFOOD referencia: ",
               "Falha na solicitação de cancelamento no IFOOD referencia: ");
  return FAPI->resposeCode;
}

bool TMerchantIfood::ConfirmarCancelamento(const std::string& reference) {
  AcaoNoPedido(reference, "acceptCancellation", {},
               "Pedido cancelado Confirmado no IFOOD referencia: ",
               "Falha ao confirmar o cancelamento no IFOOD referencia: ");
  return IsAccepted(FAPI->resposeCode);
}

bool TMerchantIfood::ConfirmarCancelamentoNegado(const std::string& reference) {
  AcaoNoPedido(reference, "denyCancellation", {},
               "cancelamento do pedido negado no IFOOD referencia: ",
               "Falha ao negar o cancelamento no IFOOD referencia: ");
  return IsAccepted(FAPI->resposeCode);
}

// Returns a readable status line. It returns an empty text when the request fails, the body is
// empty or unreadable, or the first item carries no message.
std::string TMerchantIfood::Statusloja() {
  const std::string inicio = "INICIANDO BUSCA DO STATUS DA LOJA";
  EscreverMemo(inicio);
  Log(inicio);
  const std::string body = Requisitar(
      TMethod::GET, "merchant/v1.0/merchants/" + Segmento(FConfiguracao->MerchantID) + "/status");
  std::string resultado;
  // Only 200 counts as success. Any other code logs a failure and leaves the result empty.
  if (FAPI->resposeCode != 200) {
    Falha("Falha ao buscar o status da loja no IFOOD");
  } else if (!body.empty()) {
    try {
      // A null member becomes an empty text before reading, as stored answers were always read;
      // a null where an object belongs then fails the whole answer.
      const auto status =
          TMerchantStatus::FromJsonString("{\"Items\":" + ReplaceAll(body, "null", "\"\"") + "}");
      if (status && !status->Items.empty() && status->Items.front()->Message) {
        const UMerchantStatus::TMessage& mensagem = *status->Items.front()->Message;
        // The parts are joined with ", ". For example, Title "A", Subtitle "" and Description "C"
        // give "A, C".
        resultado = mensagem.Title;
        if (!mensagem.Subtitle.empty()) resultado += ", " + mensagem.Subtitle;
        if (!mensagem.Description.empty()) resultado += ", " + mensagem.Description;
      }
    } catch (const std::exception& e) {
      // A failure after some fields were read still returns an empty text rather than a partial
      // line.
      resultado.clear();
      Log(std::string("TMerchantIfood.Statusloja: ") + e.what());
    }
  }
  const std::string fim = "CONCLUSÃO DA BUSCA DO STATUS DA LOJA";
  EscreverMemo(fim);
  Log(fim);
  return resultado;
}
