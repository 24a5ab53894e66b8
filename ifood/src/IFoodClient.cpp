// What both iFood clients share: creation, the token's life, the endpoint calls and the
// point-of-sale side of an iFood order.
#include "ifood/IFoodClient.h"

#include <charconv>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include "common/DeploymentSettings.h"
#include "common/ProgressView.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "documents/JsonMapping.h"
#include "ifood/OrderFiles.h"
#include "ifood/TIFoodConfig.h"
#include "net/TAPI.h"
#include "net/UrlEncoding.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "text/AsciiText.h"
#include "text/SystemFormat.h"

namespace {

// Consumir's argument; the client's own read time-out applies.
constexpr std::int32_t kTempo = 30000;
// iFood blocks a client that calls its token endpoint more than 20 times a minute.
constexpr std::int64_t kEsperaAposFalhaMs = 30000;
// How much of a refusal's body goes into the log line.
constexpr size_t kMaxErroToken = 500;
// The token is renewed this long before iFood's own expiry.
constexpr std::int64_t kMargemValidadeS = 600;
// Payment form looked up by its FOR_002 text when an iFood payment code has no usable row in
// PGTOS_IFOOD.
constexpr const char* kFormaNaoIdentificada = "NAO IDENTIFICADA";

// The answer's status for a failure line.
std::string StatusDaResposta(const TAPI& api) {
  // A negative resposeCode is read as no answer at all. Any other value is shown as its number,
  // for example "Response Code: 404".
  if (api.resposeCode < 0) return "sem resposta do IFOOD";
  return "Response Code: " + std::to_string(api.resposeCode);
}

}  // namespace

// A fixed table of 22 labels, each made of the reason's number, a dash and its text. The array is
// static constexpr, so the returned reference stays valid for the whole run.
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

// Only the name's prefix decides the fraction: "1/2 Calabresa" gives {0.5, 2}. A name with no
// fraction prefix gives factor 1 and 0 parts.
IFoodFracao FracaoDaOpcao(const std::string& nome) {
  if (nome.starts_with("1/2")) return {Currency::Parse("0.5"), 2};
  // 0.333, not a third: a whole of 30.00 is stored as 29.97, as the point of sale expects.
  if (nome.starts_with("1/3")) return {Currency::Parse("0.333"), 3};
  if (nome.starts_with("1/4")) return {Currency::Parse("0.25"), 4};
  return {Currency::FromInt(1), 0};
}

// The whole text must be a base-10 integer, or the result is 0. "123" gives 123, while "12a", "",
// " 5", "+5" and a value past int64 all give 0. A real "0" cannot be told apart from a failure.
std::int64_t IFoodNumeroInteiro(const std::string& texto) {
  std::int64_t valor = 0;
  const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  return erro == std::errc{} && fim == texto.data() + texto.size() ? valor : 0;
}

// The shared request object writes its log to the client's log folder and its progress to the same
// view. The configuration is read from dm once, here.
IFoodClient::IFoodClient(TDM& dm, ProgressView* memo, const Clock* clock, std::string dirLog,
                         std::string nome)
    : memo(memo),
      FDM(dm),
      FClock(clock),
      FFuncao(clock),
      FAPI(std::make_unique<TAPI>(true, clock)),
      FDirLog(std::move(dirLog)),
      FNome(std::move(nome)) {
  FAPI->Dir_Log = FDirLog;
  FAPI->memo = memo;
  FConfiguracao = std::make_unique<TIFoodConfig>(dm);
}

IFoodClient::~IFoodClient() = default;

void IFoodClient::Log(const std::string& texto) const { FFuncao.GravarLog(texto, FDirLog); }

void IFoodClient::EscreverMemo(const std::string& texto) {
  InserirLinhaProgresso(memo, texto, FClock);
}

// Adds the status of the last call made through FAPI, not of a token request. Writes the line to
// both the log and the progress view, for example "Falha ao buscar os eventos do IFOOD - Response
// Code: 500".
void IFoodClient::Falha(const std::string& texto) {
  const std::string linha = texto + " - " + StatusDaResposta(*FAPI);
  Log(linha);
  EscreverMemo(linha);
}

// --- Token ---------------------------------------------------------------------------------------

void IFoodClient::GerarToken() { RenovarToken(false); }

// Returns true only when a new token was stored. Without forcar, it returns false at once while
// the current token is still within validade. Any attempt, forced or not, is skipped until
// FNaoRenovarAntes after a failure. The token call uses its own TAPI, so FAPI's URL, headers and
// status stay as they were.
bool IFoodClient::RenovarToken(bool forcar) {
  TIFoodConfig& config = *FConfiguracao;
  const Clock& clock = ClockOr(FClock);
  if (!forcar && clock.Now() <= config.validade) return false;
  if (FNaoRenovarAntes && clock.Now() < *FNaoRenovarAntes) return false;

  Log("Iniciando geração do Token");
  bool renovado = false;
  std::unique_ptr<TAPI> token;
  try {
    token = std::make_unique<TAPI>(true, FClock);
    token->Dir_Log = FDirLog;
    PrepararPedidoDeToken(*token);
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
    std::string linha = FNome + ".GerarToken: " + e.what();
    // iFood's reason for a refusal (a revoked refresh token, an unknown client) tells the
    // technician what to do; a refusal carries no token.
    if (token && !token->Retorno.empty()) {
      linha += " - " + ReduceToPrintableAscii(token->Retorno.substr(0, kMaxErroToken));
    }
    Log(linha);
  }
  // Any failure (a status other than 200, an exception, or an answer GravarToken rejects) blocks
  // further attempts for 30 s. A success lifts the block.
  if (renovado) {
    FNaoRenovarAntes.reset();
  } else {
    FNaoRenovarAntes = clock.Now().AddMsecs(kEsperaAposFalhaMs);
  }
  return renovado;
}

// An empty answer is refused. validade is now plus ExpiresIn minus 600 seconds: ExpiresIn 21600
// gives a renewal after 20400 s. With ExpiresIn under 600, validade is already past, so every
// GerarToken renews again. A parse failure leaves TOKEN and validade unchanged.
bool IFoodClient::GravarToken(const std::string& retorno) {
  if (retorno.empty()) return false;
  TIFoodConfig& config = *FConfiguracao;
  try {
    const TokenRecebido token = LerToken(retorno);
    config.TOKEN = token.AccessToken;
    // An answer without a new refresh token leaves the stored one in use: dropping it would need
    // the store to authorize the integration again.
    if (!token.RefreshToken.empty()) config.refreshToken = token.RefreshToken;
    config.validade = ClockOr(FClock).Now().AddMsecs((token.ExpiresIn - kMargemValidadeS) * 1000);
  } catch (const std::exception& e) {
    Log(std::string("GravarToken: ") + e.what());
    return false;
  }
  // The token serves this run even when the company row cannot take it.
  try {
    config.GravarConfig();
    const std::string linha =
        "Token gerado com sucesso, validade: " +
        FormatDateTime(Deployment().sistema.FormatoData + " hh:nn:ss", config.validade);
    EscreverMemo(linha);
    Log(linha);
  } catch (const std::exception& e) {
    Log(std::string("GravarToken: ") + e.what());
  }
  return true;
}

// Resets the shared FAPI before each request, so no header or body from the previous call is
// carried into the next one.
void IFoodClient::Cabecalho() {
  FAPI->Params.Clear();
  FAPI->ClearHeaders();
  FAPI->Options.ErrorStatusIsResponse = true;
  FAPI->SetHeader("cache-control", "no-cache");
  FAPI->SetHeader("Content-Type", "application/json");
  FAPI->SetHeader("Accept", "application/json");
}

// GerarToken renews only an expired token. The loop makes at most two attempts. A first 401 forces
// a renewal and retries with the new token. If that renewal fails, the first 401 answer is
// returned. Callers read FAPI->resposeCode for the last attempt's status.
std::string IFoodClient::Requisitar(TMethod method, const std::string& path,
                                    const std::string& body) {
  GerarToken();
  for (int tentativa = 1;; ++tentativa) {
    FAPI->URL = FConfiguracao->API + path;
    Cabecalho();
    FAPI->SetHeader("Authorization", "Bearer " + FConfiguracao->TOKEN);
    FAPI->Method = method;
    // An empty body adds no parameter, which is how GET requests go out.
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

// The id is percent-encoded, so characters such as '/' cannot change the endpoint path.
std::string IFoodClient::Segmento(const std::string& id) { return PercentEncode(id); }

// Both values are JSON-quoted, but chaveMotivo is inserted raw as the key name. For example,
// "501", "reason", "x" gives {"cancellationCode":"501", "reason":"x"}.
std::string IFoodClient::CorpoCancelamento(const std::string& codigo,
                                           const std::string& chaveMotivo,
                                           const std::string& descricao) {
  return "{\"cancellationCode\":" + JsonQuoted(codigo) + ", \"" + chaveMotivo +
         "\":" + JsonQuoted(descricao) + "}";
}

// Both "no events" (the semEventos status, which each client sets itself) and a failure return an
// empty string. Callers such as IFoodPass::Executar tell the two apart through resposeCode.
std::string IFoodClient::PollingEm(const std::string& path, int semEventos) {
  EscreverMemo("Buscando pedidos IFOOD");
  std::string eventos = Requisitar(TMethod::GET, path);
  if (FAPI->resposeCode == semEventos) {
    EscreverMemo("sem pedidos novos");
    return {};
  }
  if (FAPI->resposeCode != 200) {
    Falha("Falha ao buscar os eventos do IFOOD");
    return {};
  }
  return eventos;
}

// The body is a one-element array, [{"id":"<eventId>"}]. Any status that IsAccepted takes counts
// as confirmed.
bool IFoodClient::ACKEm(const std::string& path, const std::string& eventId) {
  const std::string quoted = JsonQuoted(eventId);
  Requisitar(TMethod::POST, path, "[{\"id\":" + quoted + "}]");
  if (IsAccepted(FAPI->resposeCode)) return true;
  Falha("Falha ao confirmar o recebimento do evento no IFOOD: " + eventId);
  return false;
}

std::string IFoodClient::BuscarPedidoEm(const std::string& path, const std::string& reference) {
  std::string pedido = Requisitar(TMethod::GET, path);
  if (FAPI->resposeCode == 200) return pedido;
  Falha("Falha ao buscar o pedido no IFOOD referencia: " + reference);
  return {};
}

// The answer is returned even when refused. An empty sucesso keeps a success silent, while a
// failure is always logged with the reference appended.
std::string IFoodClient::AcaoPedido(const std::string& path, const std::string& reference,
                                    const std::string& body, const std::string& sucesso,
                                    const std::string& falha) {
  std::string resposta = Requisitar(TMethod::POST, path, body);
  if (!IsAccepted(FAPI->resposeCode)) {
    Falha(falha + reference);
  } else if (!sucesso.empty()) {
    EscreverMemo(sucesso + reference);
  }
  return resposta;
}

// A refusal that IsFinalRefusal calls final counts as resolved, with a log line, so the caller
// stops retrying an order iFood no longer lets it confirm. Any other refusal returns false and
// stays pending.
bool IFoodClient::StatusResolvido(bool aceito, const std::string& reference) {
  if (aceito) return true;
  const int status = FAPI->resposeCode;
  if (!IsFinalRefusal(status)) return false;
  Log("Pedido " + reference +
      " não pode mais ser confirmado no IFOOD (Response Code: " + std::to_string(status) + ")");
  return true;
}

// Read from the ini file next to the executable on every call. A missing file or key gives false.
bool IFoodClient::ConfigAceitaAutomaticamenteIntegracao() {
  return IniFile(platform::ExecutableDir() / "configuracao.ini")
      .ReadBool("GERAL", "INTEGRACAO_ACEITA_AUTOMATICO", false);
}

// --- The point of sale ---------------------------------------------------------------------------

std::vector<std::vector<std::string>> IFoodClient::Linhas(const std::string& sql,
                                                          const std::vector<std::string>& campos) {
  // Runs on the shared venda query and closes it before and after, so any result already open on
  // FDM.venda is lost. Each row yields the named columns as strings, in the order of campos. An
  // empty campos gives one empty row per record, which is enough to count records.
  Query& venda = FDM.venda;
  venda.Close();
  venda.SetSQL(sql);
  venda.Open();
  std::vector<std::vector<std::string>> linhas;
  for (; !venda.Eof(); venda.Next()) {
    std::vector<std::string>& linha = linhas.emplace_back();
    for (const std::string& campo : campos) linha.push_back(venda.FieldByName(campo).AsString());
  }
  venda.Close();
  return linhas;
}

// Stores the status line of the last call made through API(), which is meant to be the dispatch
// confirmation just sent.
void IFoodClient::RegistrarRetornoDespacho(const std::string& reference) {
  Query& qry = FDM.qry;
  qry.Close();
  qry.SetSQL(FSQL.AtualizarBuscarDespacho());
  qry.ParamByName("REFERENCE").SetString(reference);
  qry.ParamByName("RETORNO").SetString(API().ResponseStatusLine());
  qry.ExecSQL();
}

// The stop token is checked between orders. The dispatch return is recorded only when iFood
// accepted the confirmation.
void IFoodClient::BuscarDespacho() {
  for (const auto& linha : Linhas(FSQL.BuscarDespacho(), {"pedido_ifood"})) {
    if (StopToken.stop_requested()) return;
    ConfirmarDispacho(linha[0]);
    if (IsAccepted(API().resposeCode)) RegistrarRetornoDespacho(linha[0]);
  }
}

// The steps run in order. If the record file is still waiting to be imported, moving it to the
// cancelled folder is enough. A move that throws returns false, so the event comes back. An order
// never imported needs nothing more. An imported one is removed only after iFood accepts the
// cancellation.
bool IFoodClient::VerificarSolicitacaoCancelamento(const std::string& reference,
                                                   const std::string& ShortReference) {
  try {
    // Not imported yet: filing the order is the whole answer.
    if (MoveOrderFile(ShortReference, kPastaCanceledos, FClock)) return true;
  } catch (const std::exception& e) {
    Log(e.what());
    return false;
  }
  if (!VerificarPedidoIntegrado(reference)) return true;
  if (!ConfirmarCancelamento(reference)) return false;
  ExcluirVenda(reference);
  return true;
}

// The reference goes into the SQL through QuotedStr, quoted as a string literal.
bool IFoodClient::VerificarPedidoIntegrado(const std::string& reference) {
  return !Linhas(Format(FSQL.BuscarPedido(), {QuotedStr(reference)}), {}).empty();
}

// Returns false and runs nothing when no sale carries the reference. Otherwise the statement's
// placeholder receives the quoted reference.
bool IFoodClient::ExecutarNoPedido(const std::string& statement, const std::string& reference) {
  if (!VerificarPedidoIntegrado(reference)) return false;
  Query& venda = FDM.venda;
  venda.Close();
  venda.SetSQL(Format(statement, {QuotedStr(reference)}));
  venda.ExecSQL();
  return true;
}

bool IFoodClient::CancelarPedidoNoBanco(const std::string& reference) {
  return ExecutarNoPedido(FSQL.UpdateCancelamentoPedido(), reference);
}

// An id of zero or below is ignored. Its own Query leaves the shared queries of FDM untouched.
void IFoodClient::ConfirmarPedidoIntegrado(std::int64_t pIdVenda) {
  if (pIdVenda <= 0) return;
  Query qry(FDM.conexao);
  qry.SetSQL("UPDATE VENDA SET pedido_integracao_finalizou = true WHERE VEN_001 = " +
             std::to_string(pIdVenda));
  qry.ExecSQL();
}

// The three deletes share one transaction and are committed only after all of them run:
// prepayments, then items, then the sale row. Only the first matching sale's VEN_001 is used. With
// no match, nothing is deleted or committed.
bool IFoodClient::ExcluirVenda(const std::string& reference) {
  Transaction transacao(FDM.conexao);
  const auto vendas = Linhas(Format(FSQL.BuscarPedido(), {QuotedStr(reference)}), {"VEN_001"});
  if (vendas.empty()) return false;
  const std::string id = vendas.front().front();
  const auto executar = [](Query& query, const std::string& sql) {
    query.Close();
    query.SetSQL(sql);
    query.ExecSQL();
  };
  executar(FDM.vendaPagamento, "DELETE FROM VENDA_PAG_ANTECIPADO WHERE ID_VENDA= " + id);
  executar(FDM.vendaitem, "DELETE FROM VENDAITEM WHERE VEN_001 = " + id);
  executar(FDM.venda, "DELETE FROM VENDA WHERE VEN_001 =" + id);
  transacao.Commit();
  return true;
}

// A missing mapping, or one whose ID_FORMA is 0 or below, falls back to the "NAO IDENTIFICADA"
// form. The result is 0 when that form does not exist either.
std::int32_t IFoodClient::BuscarFormaPagamentoIFood(const std::string& code) {
  Query qry(FDM.conexao);
  qry.SetSQL("SELECT ID_FORMA FROM PGTOS_IFOOD WHERE CODE = :CODE");
  qry.ParamByName("CODE").SetString(code);
  qry.Open();
  if (!qry.Eof() && qry.Fields(0).AsInteger() > 0) return qry.Fields(0).AsInteger();
  qry.Close();
  qry.SetSQL("SELECT FOR_001 FROM FORMAPGTO WHERE FOR_002 = :FORMA");
  qry.ParamByName("FORMA").SetString(kFormaNaoIdentificada);
  qry.Open();
  return qry.Eof() ? 0 : qry.Fields(0).AsInteger();
}

// Created on first use and reused for every order. ImportarPedido calls Inicializar before each
// one.
TIntegracaoPedido& IFoodClient::PedidoInsert() {
  if (!FPedidoInsert) {
    FPedidoInsert = std::make_unique<TIntegracaoPedido>(FDM, FClock);
    FPedidoInsert->FDir = FDirLog;
  }
  return *FPedidoInsert;
}

// Fills the fixed values every imported line starts with. The caller sets the product, quantities
// and prices.
TPedidoItem IFoodClient::LinhaDoPedido(const std::string& nome, std::int32_t tipo) {
  TPedidoItem linha;
  linha.id_empresa = 1;
  linha.ite_008 = linha.ite_011 = linha.ite_012 = "N";
  linha.sit_001 = 4;
  linha.descricao = nome;
  linha.Tipo_produto = tipo;
  return linha;
}

// A failed move is only logged, so it never fails an import or cancellation that already
// succeeded.
void IFoodClient::MoverArquivoDoPedido(const std::string& numeroCurto, std::string_view subpasta) {
  try {
    MoveOrderFile(numeroCurto, subpasta, FClock);
  } catch (const std::exception& e) {
    Log(e.what());
  }
}

// The record file moves to the cancelled folder only when iFood accepted the cancellation. On a
// refusal it stays put and false is returned.
bool IFoodClient::CancelarEArquivar(const std::string& id, const std::string& numeroCurto,
                                    const std::string& codigo, const std::string& descricao) {
  if (!IsAccepted(CancelarPedido(id, codigo, descricao))) return false;
  MoverArquivoDoPedido(numeroCurto, kPastaCanceledos);
  return true;
}

// Local time is UTC plus kIFoodFusoMinutos. hora_agendamento is rebuilt from the year-to-second
// parts, so any fraction of a second is dropped.
void IFoodClient::Agendar(TIntegracaoPedido& venda, const TDateTime& utc) {
  const TDateTime agendado = utc.AddMinutes(kIFoodFusoMinutos);
  venda.agendado = true;
  venda.data_agendamento = agendado.DatePart();
  const TDateTime::Parts p = agendado.Decode();
  venda.hora_agendamento = TDateTime::FromParts(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second);
}

// Clears the previous order's result in the same way ImportarPedido does.
bool IFoodClient::SemPedido() {
  Retorno.clear();
  FResultado = IFoodImport{};
  Justificativa = "nenhum pedido informado";
  return false;
}

// The steps run in order. A refusal fails before anything is written. An order with no selected
// items succeeds without writing. gravar commits the sale, statuses go to iFood only after that,
// and then the file is archived and the marker written. A failure while archiving or writing the
// marker is only logged. The return value says whether the sale exists, while FResultado carries
// the details.
bool IFoodClient::ImportarPedido(
    const PedidoEmImportacao& pedido,
    const std::function<OrderImportResult(bool aceitaAutomatico)>& gravar,
    const std::function<bool(bool aceitaAutomatico)>& enviarStatus) {
  Justificativa.clear();
  Retorno.clear();
  FResultado = IFoodImport{};
  EscreverMemo("Pedido encontrado referencia " + pedido.NumeroCurto);
  FAPI->memo = memo;
  const auto naoGerada = [&](const std::string& motivo) {
    Justificativa = "venda NÃO gerada: " + motivo;
    EscreverMemo(Justificativa);
    Log("Pedido " + pedido.NumeroCurto + " (" + pedido.Id + ") " + Justificativa);
    return false;
  };

  // Checked before anything is written, so such an order creates no product either.
  if (!pedido.Recusa.empty()) {
    FResultado.Importacao = {ImportOutcome::Failed, 0, pedido.Recusa};
    return naoGerada(pedido.Recusa);
  }
  if (pedido.SemItens) {
    FResultado.SemItens = true;
    const std::string linha =
        "Pedido " + pedido.NumeroCurto + " sem itens selecionados; nada foi importado";
    EscreverMemo(linha);
    Log(linha);
    return true;
  }

  // value_or evaluates its argument first, so the ini file is read even when AceitaAutomatico is
  // set.
  const bool aceita = AceitaAutomatico.value_or(ConfigAceitaAutomaticamenteIntegracao());
  OrderImportResult resultado;
  try {
    PedidoInsert().Inicializar();
    resultado = gravar(aceita);
  } catch (const std::exception& e) {
    // A lookup of the mapping failed: nothing was written.
    resultado = {ImportOutcome::Failed, 0, e.what()};
  }
  FResultado.Importacao = resultado;
  if (!resultado.Succeeded()) return naoGerada(resultado.Reason);
  EscreverMemo("venda gravado ID: " + std::to_string(resultado.SaleId));

  // Only after the commit: iFood never hears of an order the shop does not have. A repeated
  // delivery sends the statuses again, as long as the sale was not removed since.
  if (resultado.Outcome == ImportOutcome::Imported || VerificarPedidoIntegrado(pedido.Id)) {
    // A false answer from enviarStatus marks the confirmation as pending. IFoodPass then leaves
    // the event unacknowledged, so the statuses are sent again on the next pass.
    FResultado.ConfirmacaoPendente = !enviarStatus(aceita);
  }
  MoverArquivoDoPedido(pedido.NumeroCurto, kPastaIntegrados);
  try {
    WriteImportMarker();
  } catch (const std::exception& e) {
    Log(e.what());
  }
  EscreverMemo("");
  return true;
}
