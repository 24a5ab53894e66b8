// The Merchant API client: creation, the token's life and the endpoint calls.
#include "ifood/TMerchantIfood.h"

#include <exception>
#include <memory>
#include <utility>

#include "common/DeploymentSettings.h"
#include "common/ProgressView.h"
#include "database/TDM.h"
#include "documents/JsonMapping.h"
#include "ifood/TIFoodConfig.h"
#include "ifood/TMerchantCredencial.h"
#include "ifood/UMerchantStatus.h"
#include "net/TAPI.h"
#include "net/UrlEncoding.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "text/AsciiText.h"
#include "text/PlainText.h"
#include "text/SystemFormat.h"

namespace {

constexpr const char* kDirLog = "IFOOD\\";
// Consumir's argument; the client's own read time-out applies.
constexpr std::int32_t kTempo = 30000;
// iFood blocks a client that calls its token endpoint more than 20 times a minute.
constexpr std::int64_t kEsperaAposFalhaMs = 30000;
// How much of a refusal's body goes into the log line.
constexpr size_t kMaxErroToken = 500;
// The token is renewed this long before iFood's own expiry.
constexpr std::int64_t kMargemValidadeS = 600;

// The answer's status for a failure line.
std::string StatusDaResposta(const TAPI& api) {
  if (api.resposeCode < 0) return "sem resposta do IFOOD";
  return "Response Code: " + std::to_string(api.resposeCode);
}

// The path segment of an id: iFood's ids are UUIDs, but nothing a caller passes may change the
// path.
std::string Segmento(const std::string& id) { return PercentEncode(id); }

// A JSON string's content for a body built around it.
std::string JsonTexto(const std::string& text) {
  const std::string quoted = JsonQuoted(text);
  return quoted.substr(1, quoted.size() - 2);
}

}  // namespace

const std::array<std::string_view, 22>& IFoodCancellationReasons() {
  static constexpr std::array<std::string_view, 22> kMotivos = {
      "501 - PROBLEMAS DE SISTEMA",
      "502 - PEDIDO EM DUPLICIDADE",
      "503 - ITEM INDISPONÍVEL",
      "504 - RESTAURANTE SEM MOTOBOY",
      "505 - CARDÁPIO DESATUALIZADO",
      "506 - PEDIDO FORA DA ÁREA DE ENTREGA",
      "507 - CLIENTE GOLPISTA / TROTE",
      "508 - FORA DO HORÁRIO DO DELIVERY",
      "509 - DIFICULDADES INTERNAS DO RESTAURANTE",
      "511 - ÁREA DE RISCO",
      "512 - RESTAURANTE ABRIRÁ MAIS TARDE",
      "513 - RESTAURANTE FECHOU MAIS CEDO",
      "801 - OUTROS (OBRIGATÖRIO INFORMAR DESCRIÇÃO)",
      "803 - ITEM INDISPONÍVEL",
      "804 - CADASTRO DO CLIENTE INCOMPLETO - CLIENTE NÃO ATENDE",
      "805 - RESTAURANTE SEM MOTOBOY",
      "807 - PEDIDO FORA DA ÁREA DE ENTREGA",
      "808 - CLIENTE GOLPISTA / TROTE",
      "809 - FORA DO HORÁRIO DO DELIVERY",
      "815 - DIFICULDADES INTERNAS DO RESTAURANTE",
      "818 - TAXA DE ENTREGA INCONSISTENTE",
      "820 - ÁREA DE RISCO",
  };
  return kMotivos;
}

TMerchantIfood::TMerchantIfood(TDM& dm, ProgressView* memo, const Clock* clock)
    : memo(memo),
      FDM(dm),
      FClock(clock),
      FFuncao(clock),
      FAPI(std::make_unique<TAPI>(true, clock)) {
  FAPI->Dir_Log = kDirLog;
  FAPI->memo = memo;
  FConfiguracao = std::make_unique<TIFoodConfig>(dm);
  FFuncao.DeleteFileOld("Logs/IFOOD/", 10, "txt");
}

TMerchantIfood::~TMerchantIfood() = default;

void TMerchantIfood::Log(const std::string& texto) const { FFuncao.GravarLog(texto, kDirLog); }

void TMerchantIfood::EscreverMemo(const std::string& texto) {
  InserirLinhaProgresso(memo, texto, FClock);
}

void TMerchantIfood::Falha(const std::string& texto) {
  const std::string linha = texto + " - " + StatusDaResposta(*FAPI);
  Log(linha);
  EscreverMemo(linha);
}

// --- Token ---------------------------------------------------------------------------------------

void TMerchantIfood::GerarToken() { RenovarToken(false); }

bool TMerchantIfood::RenovarToken(bool forcar) {
  TIFoodConfig& config = *FConfiguracao;
  const Clock& clock = ClockOr(FClock);
  if (!forcar && clock.Now() <= config.validade) return false;
  if (FNaoRenovarAntes && clock.Now() < *FNaoRenovarAntes) return false;

  Log("Iniciando geração do Token");
  bool renovado = false;
  std::unique_ptr<TAPI> token;
  try {
    token = std::make_unique<TAPI>(true, FClock);
    token->Dir_Log = kDirLog;
    token->URL = config.API + "authentication/v1.0/oauth/token";
    token->Params.Add(config.refreshToken.empty() ? "grantType=authorization_code"
                                                  : "grantType=refresh_token");
    token->Params.Add("clientId=" + config.ClientID);
    token->Params.Add("clientSecret=" + config.ClientSecret);
    token->Params.Add("authorizationCode=" + config.authorizationCode);
    token->Params.Add("authorizationCodeVerifier=" + config.authorizationCodeVerifier);
    token->Params.Add("refreshToken=" + config.refreshToken);
    token->PostForm();
    // The call and its status only: the answer holds the new tokens.
    Log("URL: " + token->URL + " - Response Code: " + std::to_string(token->ResponseCode()));
    if (token->ResponseCode() == 200) {
      renovado = GravarToken(token->Retorno);
    } else {
      const std::string autenticacao = token->WWWAuthenticateText();
      Log(token->URL + " " + autenticacao);
      EscreverMemo("Gerar Token: " + token->ResponseStatusLine() + " - " + autenticacao);
    }
  } catch (const std::exception& e) {
    std::string linha = std::string("TMerchantIfood.GerarToken: ") + e.what();
    // iFood's reason for a refusal (a revoked refresh token, an unknown client) tells the
    // technician what to do; a refusal carries no token.
    if (token && !token->Retorno.empty()) {
      linha += " - " + ReduceToPrintableAscii(token->Retorno.substr(0, kMaxErroToken));
    }
    Log(linha);
  }
  if (renovado) {
    FNaoRenovarAntes.reset();
  } else {
    FNaoRenovarAntes = clock.Now().AddMsecs(kEsperaAposFalhaMs);
  }
  return renovado;
}

bool TMerchantIfood::GravarToken(const std::string& retorno) {
  if (retorno.empty()) return false;
  TIFoodConfig& config = *FConfiguracao;
  bool recebido = false;
  try {
    TMerchantCredencial credencial;
    credencial.JsonToClasse(retorno);
    if (credencial.AccessToken.empty()) {
      throw std::runtime_error("a resposta do IFOOD não traz o accessToken");
    }
    config.TOKEN = credencial.AccessToken;
    // A refresh answer without a new refresh token leaves the stored one in use: dropping it
    // would need the store to authorize the integration again.
    if (!credencial.refreshToken.empty()) config.refreshToken = credencial.refreshToken;
    config.validade =
        ClockOr(FClock).Now().AddMsecs((credencial.ExpiresIn - kMargemValidadeS) * 1000);
    recebido = true;
    config.GravarConfig();
    const std::string linha =
        "Token gerado com sucesso, validade: " +
        FormatDateTime(Deployment().sistema.FormatoData + " hh:nn:ss", config.validade);
    EscreverMemo(linha);
    Log(linha);
  } catch (const std::exception& e) {
    Log(std::string("GravarToken: ") + e.what());
  }
  return recebido;
}

void TMerchantIfood::Cabecalho() {
  FAPI->Params.Clear();
  FAPI->ClearHeaders();
  FAPI->Options.ErrorStatusIsResponse = true;
  FAPI->SetHeader("cache-control", "no-cache");
  FAPI->SetHeader("Content-Type", "application/json");
  FAPI->SetHeader("Accept", "application/json");
}

std::string TMerchantIfood::Requisitar(TMethod method, const std::string& path,
                                       const std::string& body) {
  GerarToken();
  for (int tentativa = 1;; ++tentativa) {
    FAPI->URL = FConfiguracao->API + path;
    Cabecalho();
    FAPI->SetHeader("Authorization", "Bearer " + FConfiguracao->TOKEN);
    FAPI->Method = method;
    if (!body.empty()) FAPI->Params.Add(body);
    std::string resposta = FAPI->Consumir(kTempo);
    if (FAPI->resposeCode != 401) return resposta;
    if (tentativa > 1) {
      // Even a fresh token is refused: renewing again at every call would only hit iFood's limit.
      FNaoRenovarAntes = ClockOr(FClock).Now().AddMsecs(kEsperaAposFalhaMs);
      return resposta;
    }
    Log("Token recusado pelo IFOOD; gerando um novo token");
    if (!RenovarToken(true)) return resposta;
  }
}

// --- Endpoints -----------------------------------------------------------------------------------

std::string TMerchantIfood::Polling() {
  EscreverMemo("Buscando pedidos IFOOD");
  std::string eventos = Requisitar(TMethod::GET, "order/v1.0/events:polling");
  if (FAPI->resposeCode == 204) {
    EscreverMemo("sem pedidos novos");
    return {};
  }
  if (FAPI->resposeCode != 200) {
    Falha("Falha ao buscar os eventos do IFOOD");
    return {};
  }
  return eventos;
}

bool TMerchantIfood::ACK(const std::string& reference) {
  Requisitar(TMethod::POST, "order/v1.0/events/acknowledgment",
             "[{\"id\":\"" + JsonTexto(reference) + "\"}]");
  if (IsAccepted(FAPI->resposeCode)) return true;
  Falha("Falha ao confirmar o recebimento do evento no IFOOD: " + reference);
  return false;
}

std::string TMerchantIfood::BuscarPedido(const std::string& reference) {
  std::string pedido = Requisitar(TMethod::GET, "order/v1.0/orders/" + Segmento(reference));
  if (FAPI->resposeCode == 200) return pedido;
  Falha("Falha ao buscar o pedido no IFOOD referencia: " + reference);
  return {};
}

std::string TMerchantIfood::AcaoPedido(const std::string& reference, const std::string& acao,
                                       const std::string& body, const std::string& sucesso,
                                       const std::string& falha) {
  std::string resposta =
      Requisitar(TMethod::POST, "order/v1.0/orders/" + Segmento(reference) + "/" + acao, body);
  if (!IsAccepted(FAPI->resposeCode)) {
    Falha(falha + reference);
  } else if (!sucesso.empty()) {
    EscreverMemo(sucesso + reference);
  }
  return resposta;
}

bool TMerchantIfood::ConfimarPedido(const std::string& reference) {
  AcaoPedido(reference, "confirm", {}, "Pedido Confirmado no IFOOD referencia: ",
             "Falha ao confirmar o pedido no IFOOD referencia: ");
  return IsAccepted(FAPI->resposeCode);
}

std::string TMerchantIfood::ConfirmarDispacho(const std::string& reference) {
  // Consumir gives a POST's body only for 200.
  return AcaoPedido(reference, "dispatch", {}, "Pedido dispachado no IFOOD referencia: ",
                    "Falha ao despachar o pedido no IFOOD referencia: ");
}

int TMerchantIfood::PedidoProntoParaRetirar(const std::string& reference) {
  AcaoPedido(reference, "readyToPickup", {}, {},
             "Falha ao informar pedido pronto para retirar no IFOOD referencia: ");
  return FAPI->resposeCode;
}

void TMerchantIfood::ProntoParaRetirar(const std::string& reference) {
  PedidoProntoParaRetirar(reference);
}

int TMerchantIfood::CancelarPedido(const std::string& reference, const std::string& codigo,
                                   const std::string& descricao) {
  // The space after the comma is part of the body iFood has always received.
  const std::string body = "{\"cancellationCode\":\"" + JsonTexto(codigo) + "\", \"reason\":\"" +
                           JsonTexto(descricao) + "\"}";
  AcaoPedido(reference, "requestCancellation", body,
             "Solicitação de cancelamento no IFOOD referencia: ",
             "Falha na solicitação de cancelamento no IFOOD referencia: ");
  return FAPI->resposeCode;
}

bool TMerchantIfood::ConfirmarCancelamento(const std::string& reference) {
  AcaoPedido(reference, "acceptCancellation", {},
             "Pedido cancelado Confirmado no IFOOD referencia: ",
             "Falha ao confirmar o cancelamento no IFOOD referencia: ");
  return IsAccepted(FAPI->resposeCode);
}

bool TMerchantIfood::ConfirmarCancelamentoNegado(const std::string& reference) {
  AcaoPedido(reference, "denyCancellation", {},
             "cancelamento do pedido negado no IFOOD referencia: ",
             "Falha ao negar o cancelamento no IFOOD referencia: ");
  return IsAccepted(FAPI->resposeCode);
}

std::string TMerchantIfood::Statusloja() {
  const std::string inicio = "INICIANDO BUSCA DO STATUS DA LOJA";
  EscreverMemo(inicio);
  Log(inicio);
  const std::string body = Requisitar(
      TMethod::GET, "merchant/v1.0/merchants/" + Segmento(FConfiguracao->MerchantID) + "/status");
  std::string resultado;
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
        resultado = mensagem.Title;
        if (!mensagem.Subtitle.empty()) resultado += ", " + mensagem.Subtitle;
        if (!mensagem.Description.empty()) resultado += ", " + mensagem.Description;
      }
    } catch (const std::exception& e) {
      resultado.clear();
      Log(std::string("TMerchantIfood.Statusloja: ") + e.what());
    }
  }
  const std::string fim = "CONCLUSÃO DA BUSCA DO STATUS DA LOJA";
  EscreverMemo(fim);
  Log(fim);
  return resultado;
}

bool TMerchantIfood::ConfigAceitaAutomaticamenteIntegracao() {
  return IniFile(platform::ExecutableDir() / "configuracao.ini")
      .ReadBool("GERAL", "INTEGRACAO_ACEITA_AUTOMATICO", false);
}
