/*
 * Talks to the site over HTTP and turns its orders into sales. Integrar fetches the new-order
 * list, then each order's customer and items, and hands the filled order to TIntegracaoPedido to
 * write; the outcome is confirmed back through status calls. BuscarDespacho reads dispatched site
 * sales from the database and reports them as out for delivery. Every request goes through Chamar,
 * which resets the headers and builds the query, and FResponse keeps the last status answer.
 * Problems during a pass collect in FFalhas for the caller, while FPedidos holds only the current
 * pass's orders.
 */
#include "ecommerce/TIntegracaoEcommerce.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "SiteTexts.h"
#include "common/DeploymentSettings.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "orders/TIntegracaoPedido.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "text/Errors.h"

namespace {

constexpr const char* kDirLog = "SITE\\";
constexpr const char* kSemPedidosNovos = "sem pedidos novos";
constexpr const char* kNaoAutorizado = "nao autorizado";
constexpr std::int32_t kTempo = 30000;

enum Situacao { kEmPreparo = 2, kEntrega = 3, kEntregue = 4, kCancelado = 5 };

// The answer as a whole number; -1 when it is not one.
std::int32_t LerNumero(std::string_view resposta) {
  // Trimmed first, so the site's "2\n" reads as 2. from_chars accepts a leading minus but no plus
  // or inner blanks, so "+2", "2a", "" and values beyond 32 bits all give -1, the same as an
  // answer of "-1".
  resposta = site::Aparar(resposta);
  std::int32_t valor = -1;
  const auto [fim, erro] =
      std::from_chars(resposta.data(), resposta.data() + resposta.size(), valor);
  if (erro != std::errc{} || fim != resposta.data() + resposta.size()) return -1;
  return valor;
}

// The site's address without a trailing "/", so every endpoint joins with one.
std::string EnderecoSite(const TConfigECommerce& config) {
  // The deployment's address overrides the company's. Trailing slashes are stripped, so both
  // "host/" and "host" later give "host/_pedidosNovos.php".
  std::string url = Deployment().site.URL.empty() ? config.URL : Deployment().site.URL;
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

TIntegracaoEcommerce::TIntegracaoEcommerce(TDM& dm, ProgressView* memo, const Clock* clock)
    : memo(memo), FDM(dm), FClock(clock), FAPI(true, clock), FFuncao(clock), FConfig(dm) {
  FAPI.memo = memo;
  // The address and disk serial are read once per object; each service run creates its own object,
  // so a settings change applies from the next run.
  FSite = EnderecoSite(FConfig);
  FSerialHD = TFuncoesIFood::NumeroSerieHD("C");
  try {
    FFuncao.DeleteFileOld("Logs\\SITE\\", 10, "txt");
  } catch (const std::exception& e) {
    // Housekeeping never stops the site's work.
    FFuncao.GravarLog("Falha ao apagar os logs antigos do site: " + std::string(e.what()), kDirLog);
  }
}

TIntegracaoEcommerce::~TIntegracaoEcommerce() = default;

// --- Display and log ----------------------------------------------------------------------------

void TIntegracaoEcommerce::ExibirMensagem(const std::string& texto) const {
  InserirLinhaProgresso(memo, texto, FClock);
}

void TIntegracaoEcommerce::ExibirELogar(const std::string& texto) const {
  ExibirMensagem(texto);
  FFuncao.GravarLog(texto, kDirLog);
}

void TIntegracaoEcommerce::Falha(const std::string& texto) {
  ExibirELogar(texto);
  FFalhas.push_back(texto);
}

// --- Requests -----------------------------------------------------------------------------------

void TIntegracaoEcommerce::Cabecalho() {
  // Runs before every request, so neither the previous request's body nor its headers reach the
  // next one.
  FAPI.Params.Clear();
  FAPI.ClearHeaders();
  FAPI.SetHeader("cache-control", "no-cache");
  // The site was built against requests that carry the content type and the accept value twice:
  // once as the request's own setting and once as a custom header.
  FAPI.AddHeader("Content-Type", "application/json; charset=UTF-8");
  FAPI.AddHeader("Content-Type", "application/json");
  FAPI.AddHeader("Accept", "Application/json");
  FAPI.AddHeader("Accept", "application/json");
  // Error statuses are answers too: the site says "nao autorizado" with one.
  FAPI.Options.ErrorStatusIsResponse = true;
  FAPI.Dir_Log = kDirLog;
}

std::string TIntegracaoEcommerce::Chamar(TMethod metodo, const std::string& arquivo,
                                         const Pares& query) {
  Cabecalho();
  // The "?" is always written, even with no parameters. Only values are encoded; names go out as
  // written. Example: {{"email","a+b@c"}} gives ".../arquivo?email=a%2Bb@c".
  std::string url = FSite + "/" + arquivo + "?";
  for (size_t i = 0; i < query.size(); ++i) {
    if (i > 0) url += '&';
    url += query[i].first + "=" + site::CodificarValor(query[i].second);
  }
  FAPI.URL = std::move(url);
  FAPI.Method = metodo;
  // With ErrorStatusIsResponse set, an error status still returns its body, so callers check
  // ResponseCode to tell the two apart.
  return FAPI.Consumir(kTempo);
}

std::string TIntegracaoEcommerce::ChamarComToken(TMethod metodo, const std::string& arquivo,
                                                 Pares extras) {
  // email and token always lead, followed by the caller's extras in their given order.
  Pares query{{"email", FConfig.Email}, {"token", FConfig.Token}};
  query.insert(query.end(), std::make_move_iterator(extras.begin()),
               std::make_move_iterator(extras.end()));
  return Chamar(metodo, arquivo, query);
}

std::string TIntegracaoEcommerce::ChamarComSerial(const std::string& arquivo, Pares extras) {
  // The serial comes first, then email and token; these calls are always GET.
  Pares query{{"serialHD", FSerialHD}};
  query.insert(query.end(), {{"email", FConfig.Email}, {"token", FConfig.Token}});
  query.insert(query.end(), std::make_move_iterator(extras.begin()),
               std::make_move_iterator(extras.end()));
  return Chamar(TMethod::GET, arquivo, query);
}

void TIntegracaoEcommerce::ExigirResposta(const std::string& resposta) const {
  const int codigo = FAPI.ResponseCode();
  // The status is checked before the body, so an error page is never taken for data. A negative
  // code with an empty body means no answer at all; a success with an empty body means an empty
  // answer.
  if (codigo >= 400) throw std::runtime_error("o site respondeu HTTP " + std::to_string(codigo));
  if (resposta.empty()) {
    throw std::runtime_error(codigo < 0 ? "sem resposta do site" : "resposta vazia do site");
  }
}

// --- Status calls -------------------------------------------------------------------------------

bool TIntegracaoEcommerce::StatusIntegrado(std::int64_t id) {
  const std::string resposta =
      ChamarComToken(TMethod::POST, "_integracaoPedido.php",
                     {{"idPedido", std::to_string(id)}, {"integrado", "1"}});
  // The site answers the integration call with 1. An error status stores -1 without reading the
  // body, and FResponse keeps the value for later readers.
  FResponse = FAPI.ResponseCode() >= 400 ? -1 : LerNumero(resposta);
  return FResponse == 1;
}

void TIntegracaoEcommerce::StatusClienteIntegrado(std::int64_t id) {
  (void)ChamarComToken(TMethod::GET, "_clienteIntegrado.php",
                       {{"idPedido", std::to_string(id)}, {"canal", "Site"}});
}

std::int32_t TIntegracaoEcommerce::MudarStatus(std::int64_t id, int situacao) {
  const std::string resposta =
      ChamarComToken(TMethod::GET, "_mudancaStatus.php",
                     {{"idPedido", std::to_string(id)}, {"situacao", std::to_string(situacao)}});
  // The site answers a status change with the situation it now holds, e.g. 3 after a move to
  // delivery. -1 (from an error status or a non-number) or any other unexpected value means the
  // change was not confirmed.
  FResponse = FAPI.ResponseCode() >= 400 ? -1 : LerNumero(resposta);
  return FResponse;
}

bool TIntegracaoEcommerce::StatusEmPreparo(std::int64_t id) {
  // Each wrapper is true only when the echoed situation equals the one asked for.
  return MudarStatus(id, kEmPreparo) == kEmPreparo;
}
bool TIntegracaoEcommerce::StatusEntrega(std::int64_t id) {
  return MudarStatus(id, kEntrega) == kEntrega;
}
bool TIntegracaoEcommerce::StatusEntregue(std::int64_t id) {
  return MudarStatus(id, kEntregue) == kEntregue;
}
bool TIntegracaoEcommerce::StatusCancelado(std::int64_t id) {
  return MudarStatus(id, kCancelado) == kCancelado;
}

// --- The store ----------------------------------------------------------------------------------

void TIntegracaoEcommerce::AbrirLoja() { (void)ChamarComToken(TMethod::GET, "_abreLoja.php", {}); }

void TIntegracaoEcommerce::FecharLoja() {
  (void)ChamarComToken(TMethod::GET, "_fechaLoja.php", {});
}

bool TIntegracaoEcommerce::StatusLojaAberto() {
  const std::string resposta = ChamarComToken(TMethod::GET, "_testaLoja.php", {});
  // Only the exact answer "aberto", blanks aside, counts as open; an error status or any other
  // text reads as closed.
  return FAPI.ResponseCode() < 400 && site::Aparar(resposta) == "aberto";
}

// --- Delivery-person dispatch -------------------------------------------------------------------

bool TIntegracaoEcommerce::MotoboyAppDespachar(const std::string& pJson) {
  Cabecalho();
  // Markers are replaced in any letter case. Each credential is JSON-escaped because the markers
  // sit inside JSON strings of the body.
  const std::string corpo = site::SubstituirMarcador(
      site::SubstituirMarcador(pJson, "[TOKEN]", site::EscaparJson(FConfig.Token)), "[EMAIL]",
      site::EscaparJson(FConfig.Email));
  // A configured dispatch address wins; otherwise the address is built from the Delivery domain.
  FAPI.URL = Deployment().site.URLDespacho.empty() ? "https://" + Deployment().dominios.Delivery +
                                                         "/dashboard/_capturaRastreamento.php"
                                                   : Deployment().site.URLDespacho;
  // The body is logged as the caller wrote it: its markers stand where the credentials go.
  FFuncao.GravarLog(FAPI.URL, kDirLog);
  FFuncao.GravarLog(pJson, kDirLog);
  FAPI.Params.SetText(corpo);
  FAPI.Method = TMethod::POST;
  // Upper-cased so the success text is found in any letter case; the answer stays in FResposta for
  // the caller.
  FResposta = site::Maiusculas(FAPI.Consumir(kTempo));
  FFuncao.GravarLog(FResposta, kDirLog);
  return FResposta.find("INSERIDO COM SUCESSO") != std::string::npos;
}

bool TIntegracaoEcommerce::ConfigAceitaAutomaticamenteIntegracao() {
  // Read from the ini file beside the executable on every call, so a change applies to the next
  // order. A missing file or key means false.
  return IniFile(platform::ExecutableDir() / "configuracao.ini")
      .ReadBool("GERAL", "INTEGRACAO_ACEITA_AUTOMATICO", false);
}

// --- The polling pass ---------------------------------------------------------------------------

bool TIntegracaoEcommerce::BuscarPedidos() {
  ExibirMensagem("Buscando pedidos no ECOMMERCE");
  try {
    const std::string resposta = ChamarComSerial("_pedidosNovos.php", {});
    const std::string_view texto = site::Aparar(resposta);
    // Both texts are plain answers. They are checked before ExigirResposta because the refusal
    // comes with an error status. No new orders is not a failure; a refusal is, and it goes
    // straight into FFalhas because the line was already shown and logged.
    if (texto == kSemPedidosNovos || texto == kNaoAutorizado) {
      ExibirELogar(std::string(texto));
      if (texto == kNaoAutorizado) {
        FFalhas.emplace_back("O site recusou o e-mail e o token da loja: " + std::string(texto));
      }
      return false;
    }
    // Reached only when the answer is neither special text; an error status or an empty body
    // throws into the catch below.
    ExigirResposta(resposta);
    // Element by element: one order the mapping cannot read does not hide the others.
    for (site::ElementoLista& elemento : site::ElementosDaLista(texto)) {
      try {
        auto pedido = TPedido::FromJsonString(elemento.texto);
        if (!pedido) throw EConvertError("o pedido veio vazio");
        FPedidos.push_back(std::move(pedido));
      } catch (const std::exception& e) {
        Falha("TIntegracaoEcommerce.BuscarPedidos : pedido " + elemento.descricao +
              " ignorado: " + e.what());
      }
    }
    // True even when some elements were skipped, so the orders that were read still get
    // integrated.
    return true;
  } catch (const std::exception& e) {
    Falha("TIntegracaoEcommerce.BuscarPedidos : " + std::string(e.what()));
    return false;
  }
}

bool TIntegracaoEcommerce::BuscarDoPedido(const std::string& operacao, const std::string& arquivo,
                                          Pares extras,
                                          const std::function<bool(const std::string&)>& ler) {
  try {
    const std::string resposta = ChamarComSerial(arquivo, std::move(extras));
    // The refusal is compared trimmed but logged as received. Failures here are only shown and
    // logged, not added to FFalhas; GravarPedido then reports the order as missing its customer or
    // items.
    if (site::Aparar(resposta) == kNaoAutorizado) {
      ExibirELogar(operacao + ": " + resposta);
      return false;
    }
    ExigirResposta(resposta);
    return ler(resposta);
  } catch (const std::exception& e) {
    ExibirELogar(operacao + ": " + e.what());
    return false;
  }
}

bool TIntegracaoEcommerce::BuscarCliente(TPedido& pedido) {
  return BuscarDoPedido("TIntegracaoEcommerce.BuscarCliente", "_dadosCliente.php",
                        {{"idCliente", std::to_string(pedido.idCliente)},
                         {"idEndereco", std::to_string(pedido.idEndereco)}},
                        [&pedido](const std::string& resposta) {
                          // "" or "null" gives nullptr, and the fetch counts as failed. Text that
                          // is not an object throws EConvertError, which BuscarDoPedido catches.
                          pedido.cliente = TECommercePedidosCliente::FromJsonString(resposta);
                          return pedido.cliente != nullptr;
                        });
}

bool TIntegracaoEcommerce::BuscarItensPedido(TPedido& pedido) {
  return BuscarDoPedido("TIntegracaoEcommerce.BuscarItensPedido", "_detalhesPedido.php",
                        {{"idPedido", std::to_string(pedido.idPedido)}},
                        [&pedido](const std::string& resposta) {
                          pedido.items = site::LerItens(resposta);
                          return pedido.items != nullptr;
                        });
}

void TIntegracaoEcommerce::Integrar() {
  // Both lists are emptied at the start, so a pass reports only its own failures. temPedido turns
  // true when any order of this pass is imported.
  FPedidos.clear();
  FFalhas.clear();
  temPedido = false;
  if (BuscarPedidos()) {
    for (const auto& pedido : FPedidos) {
      if (Parar.stop_requested()) break;
      // Orders the site already marks as integrated are skipped without fetching anything.
      if (pedido->integrado != 0) continue;
      // Items are fetched only once the customer is known. GravarPedido runs either way, so an
      // order with a missing part is recorded as a failure and offered again at the next pass.
      if (BuscarCliente(*pedido)) BuscarItensPedido(*pedido);
      GravarPedido(*pedido, true);
    }
  }
  // Cleared again so the orders do not outlive the pass.
  FPedidos.clear();
}

void TIntegracaoEcommerce::testeIntegracao() {
  FPedidos.clear();
  FFalhas.clear();
  // The order and items texts are bare arrays, as the site sends them, so they are wrapped for the
  // mapping; the customer text is already a single object.
  testePedido = "{\"Items\":" + testePedido + "}";
  testePedidoItens = "{\"Items\":" + testePedidoItens + "}";
  try {
    const auto lista = TECommercePedidos::FromJsonString(testePedido);
    if (!lista || lista->Items.empty()) throw EConvertError("nenhum pedido no texto de teste");
    FPedidos = std::move(lista->Items);
    // Items and customer attach only to the first order; any other order in the text has neither
    // and fails in GravarPedido.
    FPedidos.front()->items = TECommercePedido::FromJsonString(testePedidoItens);
    FPedidos.front()->cliente = TECommercePedidosCliente::FromJsonString(testePedidoCliente);
  } catch (const std::exception& e) {
    Falha("TIntegracaoEcommerce.testeIntegracao: " + std::string(e.what()));
    FPedidos.clear();
    return;
  }
  for (const auto& pedido : FPedidos) {
    if (Parar.stop_requested()) break;
    // The site may not know an order typed in for a test: its answer is only shown.
    GravarPedido(*pedido, false);
  }
  FPedidos.clear();
}

// --- Dispatch report ----------------------------------------------------------------------------

void TIntegracaoEcommerce::BuscarDespacho() {
  FFalhas.clear();
  // Read first and let go of the statement: no transaction stays open across the web calls.
  std::vector<std::string> pedidos;
  {
    Query busca(FDM.conexao);
    busca.SetSQL(FSQL.BuscarDespachoSite());
    busca.Open();
    for (; !busca.Eof(); busca.Next())
      pedidos.push_back(busca.FieldByName("pedido_ifood").AsString());
    busca.Close();
  }
  for (const std::string& referencia : pedidos) {
    if (Parar.stop_requested()) break;
    std::int64_t id = 0;
    const auto [fim, erro] =
        std::from_chars(referencia.data(), referencia.data() + referencia.size(), id);
    // The whole reference must be a number: "4712" is read, while "4712 " or "" are reported and
    // skipped.
    if (erro != std::errc{} || fim != referencia.data() + referencia.size()) {
      Falha("TIntegracaoEcommerce.BuscarDespacho: pedido do site inválido: " + referencia);
      continue;
    }
    // StatusEntrega leaves the echoed situation in FResponse, which becomes the row's RETORNO.
    if (!StatusEntrega(id)) {
      Falha(
          "TIntegracaoEcommerce.BuscarDespacho: o site não confirmou a saída para entrega do "
          "pedido " +
          referencia);
      continue;
    }
    // Recorded, the order is not reported again, and a delivered order is never sent back to
    // "out for delivery".
    try {
      Query registro(FDM.conexao);
      // The extra condition limits the update to rows of channel 2, the channel PreencherPedido
      // gives site orders.
      registro.SetSQL(FSQL.AtualizarBuscarDespacho() + " AND CANAL = 2");
      registro.ParamByName("RETORNO").SetString(std::to_string(FResponse));
      registro.ParamByName("REFERENCE").SetString(referencia);
      registro.ExecSQL();
    } catch (const std::exception& e) {
      Falha("TIntegracaoEcommerce.BuscarDespacho: despacho do pedido " + referencia +
            " não registrado: " + e.what());
    }
  }
}

// --- Writing orders -----------------------------------------------------------------------------

namespace {

using UECommercePedidosItens::TComplementos;
using TItemSite = UECommercePedidosItens::TItems;

// How an item's add-ons become rows.
enum class RegraComplementos {
  Multiplicar,  // once, each add-on's quantity times the item's
  Pizza,        // per whole item, a fraction's quantity scaled by the add-on's own
  Fracao,       // per whole item, the fraction alone (the quantity is in the description)
};

// The share of a pizza that an add-on named "1/2 ...", "1/3 ..." or "1/4 ..." stands for, and
// how many such shares make the whole.
struct Fracao {
  Currency parte;
  std::int64_t partes = 1;
};

std::optional<Fracao> FracaoDoNome(std::string_view nome) {
  // Only these three prefixes count, and only at the start of the name: "Meia 1/2" is not a
  // fraction.
  if (nome.starts_with("1/2")) return Fracao{Currency::FromRaw(5000), 2};
  if (nome.starts_with("1/3")) return Fracao{Currency::FromRaw(3330), 3};
  if (nome.starts_with("1/4")) return Fracao{Currency::FromRaw(2500), 4};
  return std::nullopt;
}

RegraComplementos Regra(const TItemSite& item, bool quantidadeNaDescricao) {
  if (quantidadeNaDescricao) return RegraComplementos::Fracao;
  // Any dish whose name holds PIZZA in any letter case, such as "Pizza Grande", takes the pizza
  // rule.
  return site::Maiusculas(item.nomePrato).find("PIZZA") == std::string::npos
             ? RegraComplementos::Multiplicar
             : RegraComplementos::Pizza;
}

constexpr std::int64_t kMaxRepeticoes = 1000;

// How many times the add-on list is written under `regra` for an item of quantity `q`: a pizza's
// flavours once per whole pizza, and once for a part of one, so a half pizza keeps its flavours.
std::int64_t Repeticoes(RegraComplementos regra, Currency q) {
  if (regra == RegraComplementos::Multiplicar) return 1;
  if (q <= Currency()) return 0;
  // The whole part of q, at least 1: 2.5 gives 2 and 0.5 gives 1, while 0 or less gives 0 and
  // writes no add-on rows.
  return std::max<std::int64_t>(1, q.Raw() / Currency::kScale);
}

// A row with the values every site row shares.
TPedidoItem Linha(const std::string& descricao, const std::string& codigo, Currency quantidade,
                  Currency valorUnitario, std::int32_t tipo) {
  TPedidoItem linha;
  linha.id_empresa = 1;
  linha.descricao = descricao;
  linha.ExternalCode = codigo;
  // Both external fields carry the same code, the one ConsistirProdutosPedido filled in.
  linha.ExternalId = codigo;
  linha.quantidade = quantidade;
  linha.valor_unitario = valorUnitario;
  // The row total is unit value times quantity, so a fraction's row carries that fraction of the
  // price.
  linha.valor_total = valorUnitario * quantidade;
  linha.ite_008 = linha.ite_011 = linha.ite_012 = "N";
  linha.sit_001 = 4;
  linha.Tipo_produto = tipo;
  return linha;
}

TPedidoItem LinhaComplemento(RegraComplementos regra, Currency q, const TComplementos& c) {
  const std::optional<Fracao> fracao = FracaoDoNome(c.nome);
  Currency quantidade = c.qtde;
  Currency valor = c.valor;
  switch (regra) {
    case RegraComplementos::Multiplicar:
      // Example: an item of 2 with an add-on of 3 gives one row of 6.
      quantidade = q * c.qtde;
      break;
    case RegraComplementos::Pizza:
      // Example: "1/2 Calabresa" with quantity 1 and value 40 becomes quantity one half at unit
      // value 80, for a total of 40. An add-on without a fraction prefix becomes quantity 1 at its
      // own value.
      quantidade = fracao ? c.qtde * fracao->parte : Currency::FromInt(1);
      if (fracao) valor = c.valor * fracao->partes;
      break;
    case RegraComplementos::Fracao:
      // The add-on's own quantity is ignored here; "1/3 ..." gives a third share at three times
      // the value.
      quantidade = fracao ? fracao->parte : Currency::FromInt(1);
      if (fracao) valor = c.valor * fracao->partes;
      break;
  }
  return Linha(c.nome, c.codigoPDV, quantidade, valor, 1);
}

// An amount as the machine's locale writes it: "40", "7,5".
std::string Valor(Currency valor) { return valor.ToString(Deployment().sistema.SeparadorDecimal); }

}  // namespace

void TIntegracaoEcommerce::ConsistirProdutosPedido(TPedido& pedido) {
  // Items and add-ons the site knows no product code for get the order number followed by their
  // place in the order, so the same order always names the same products.
  std::int64_t k = 1;
  // k counts every item and add-on, replaced or not, so positions stay fixed. In order 4712, a
  // first item without a code becomes "47121", and an add-on second in line becomes "47122".
  auto consistir = [&](std::string& codigo) {
    if (codigo.empty() || codigo == "0") {
      codigo = std::to_string(pedido.idPedido) + std::to_string(k);
    }
    ++k;
  };
  // Requires pedido.items, which GravarPedido checks first. Codes are changed in place, and the
  // rows built next use them.
  for (const auto& item : pedido.items->Items) {
    consistir(item->codigoPDV);
    ExibirMensagem("Consistindo produto " + item->nomePrato + " código " + item->codigoPDV);
    for (const auto& complemento : item->complementos) {
      consistir(complemento->codigoPDV);
      ExibirMensagem("Consistindo complemento " + complemento->nome + " código " +
                     complemento->codigoPDV);
    }
  }
}

void TIntegracaoEcommerce::PreencherPedido(TPedido& pedido, TIntegracaoPedido& registro,
                                           bool aceitaAutomaticamente) const {
  // Requires both customer and items, which GravarPedido checks before calling.
  const TECommercePedidosCliente& cliente = *pedido.cliente;
  TPedidoCliente& c = registro.Cliente;
  c.id_empresa = 1;
  c.nome_fantasia = cliente.nome;
  c.razao = cliente.nome;
  c.telefone = cliente.telefone;
  c.complemento = cliente.complemento;
  c.logradouro = cliente.endereco;
  c.id_bairro = -1;
  c.bairro = cliente.nomeBairro;
  // The site sends no postal code: the city stays unknown, with no lookup.
  c.id_cidade = -1;
  c.uf = cliente.estado;
  c.numero = cliente.numero;
  c.referencia = cliente.referencia;

  const TDateTime agora = ClockOr(FClock).Now();
  const std::string numero = std::to_string(pedido.idPedido);
  registro.pedido_ifood = numero;
  registro.id_ifood_novo = numero;
  registro.canal = 2;
  registro.id_empresa = 1;
  registro.id_usuario = 3;
  registro.entrega = pedido.frete;
  // The site's total is after the discount, so the sale stores the gross: a total of 45 with a
  // discount of 5 is stored as 50 with discount 5.
  registro.total = pedido.total + pedido.desconto;
  registro.desconto = pedido.desconto;
  registro.desconto_total = pedido.desconto;
  registro.tipo = "D";
  registro.data_hora = agora;
  registro.data_hora2 = agora;
  registro.ven_023 = "N";
  // tipoRetirada 0 charges the delivery fee; any other value marks a counter pickup with no fee.
  registro.b_taxa_entrega = pedido.tipoRetirada == 0;
  registro.RETIRADA_BALCAO = pedido.tipoRetirada != 0;
  registro.TrocoIfood = pedido.troco;
  registro.TROCO_NOVO = pedido.troco;
  registro.status = 8;
  registro.confirmou_ifood = aceitaAutomaticamente;
  registro.imprimir_automatico = aceitaAutomaticamente;

  for (const auto& item : pedido.items->Items) {
    TPedidoItem linha = Linha(item->nomePrato, item->codigoPDV, item->qtde, item->valor, 0);
    linha.obs = item->observacao;
    linha.iTotalSubitensItens = static_cast<std::int32_t>(item->complementos.size()) - 1;
    registro.Itens.push_back(std::move(linha));
    const RegraComplementos regra = Regra(*item, FConfig.quantidadeNaDescricao);
    const std::int64_t vezes = Repeticoes(regra, item->qtde);
    // A quantity no kitchen sells must not turn into millions of rows.
    if (vezes > kMaxRepeticoes) {
      throw EConvertError("quantidade " + item->qtde.ToString() + " do item " + item->nomePrato +
                          " fora do limite de " + std::to_string(kMaxRepeticoes));
    }
    // Each repetition writes the whole add-on list, in order, right after the item row.
    for (std::int64_t vez = vezes; vez > 0; --vez) {
      for (const auto& complemento : item->complementos) {
        registro.Itens.push_back(LinhaComplemento(regra, item->qtde, *complemento));
      }
    }
  }

  TPedidoPagamento pagamento;
  pagamento.id_empresa = 1;
  // A payment kind outside 1..10, or one whose setting is not a number, maps to 0.
  pagamento.id_formapgto = FormaPagamento(pedido.formaPagamento);
  // What the customer hands over: the change comes back from it.
  pagamento.valor = pedido.total + pedido.troco;
  pagamento.data_hora = agora;
  pagamento.id_situacao = 4;
  registro.Pagamentos.push_back(pagamento);
}

void TIntegracaoEcommerce::GravarPedido(TPedido& pedido, bool exigirConfirmacao) {
  const std::string numero = std::to_string(pedido.idPedido);
  // Missing customer is checked before missing items, so an order lacking both reports only the
  // customer.
  if (!pedido.cliente || pedido.cliente->nome.empty()) {
    Falha("PEDIDO " + numero + " NÃO INTEGRADO, CLIENTE NÃO IDENTIFICADO");
    return;
  }
  if (!pedido.items || pedido.items->Items.empty()) {
    Falha("PEDIDO " + numero + " NÃO INTEGRADO, PRODUTOS NÃO IDENTIFICADO");
    return;
  }
  if (pedido.integrado != 0) return;

  // Created for the first order and reused by later ones; Inicializar clears whatever the previous
  // order left.
  if (!FPedidoInsert) {
    FPedidoInsert = std::make_unique<TIntegracaoPedido>(FDM, FClock);
    FPedidoInsert->FDir = kDirLog;
  }
  TIntegracaoPedido& registro = *FPedidoInsert;
  registro.Inicializar();
  // Read once and used both for the sale's flags and for the in-preparation call, so the two agree
  // even if the file changes meanwhile.
  const bool aceita = ConfigAceitaAutomaticamenteIntegracao();
  try {
    // Codes are filled before the rows are built. A throw from either step, such as the repetition
    // limit, stops this order before anything is written.
    ConsistirProdutosPedido(pedido);
    PreencherPedido(pedido, registro, aceita);
  } catch (const std::exception& e) {
    Falha("TIntegracaoEcommerce.Integrar: Não foi possivel integerar o pedido " + numero + ": " +
          e.what());
    return;
  }

  // The import itself tells an order the shop already holds (delivered twice, or offered again
  // because the site never heard "integrated"): nothing is written, and the site is told again.
  const OrderImportResult resultado = registro.GravarPedido();
  switch (resultado.Outcome) {
    case ImportOutcome::Failed:
      // The site is told nothing, so it offers the order again at the next pass.
      Falha("TIntegracaoEcommerce.Integrar: Não foi possivel integerar o pedido " + numero + ": " +
            resultado.Reason);
      return;
    case ImportOutcome::Imported:
      // temPedido tells the caller that at least one sale was created in this pass.
      temPedido = true;
      ExibirMensagem("venda gerada com ID " + std::to_string(resultado.SaleId));
      // Lists the rows as built: type 0 is the dish, type 1 its add-ons.
      for (const TPedidoItem& linha : registro.Itens) {
        ExibirMensagem(
            (linha.Tipo_produto == 0 ? "Venda item gravada " : "Venda item complemento gravada ") +
            linha.descricao);
      }
      ExibirMensagem("Gerando pagamento ID " + std::to_string(pedido.formaPagamento) + " valor " +
                     Valor(pedido.total));
      break;
    case ImportOutcome::AlreadyImported:
      ExibirELogar("PEDIDO " + numero + " JÁ INTEGRADO na venda " +
                   std::to_string(resultado.SaleId) +
                   "; confirmando novamente a integração ao site");
      break;
  }
  // Reached only for Imported and AlreadyImported.
  Confirmar(pedido.idPedido, resultado, aceita, exigirConfirmacao);
  ExibirMensagem("");
}

void TIntegracaoEcommerce::Confirmar(std::int64_t idPedido, const OrderImportResult& resultado,
                                     bool aceita, bool exigir) {
  // The integration call is made for every outcome that reaches here; the customer call's answer
  // is not read.
  const bool integrado = StatusIntegrado(idPedido);
  StatusClienteIntegrado(idPedido);
  // A sale the shop has since dispatched or removed is past "in preparation": saying it again
  // would move the order back at the site.
  if (aceita &&
      (resultado.Outcome == ImportOutcome::Imported || EmPreparoNaLoja(resultado.SaleId))) {
    StatusEmPreparo(idPedido);
  }
  if (integrado) return;
  const std::string texto = "PEDIDO " + std::to_string(idPedido) +
                            ": o site não confirmou a integração; nova tentativa na próxima busca";
  // In a normal pass a missing confirmation fails the run; in a test it is only shown and logged.
  if (exigir) {
    Falha(texto);
  } else {
    ExibirELogar(texto);
  }
}

bool TIntegracaoEcommerce::EmPreparoNaLoja(std::int64_t idVenda) {
  Query busca(FDM.conexao);
  // A sale whose RETORNO_DESPACHAR is still null has not been reported as dispatched; FIRST 1 is
  // enough because only existence matters.
  busca.SetSQL(
      "SELECT FIRST 1 VEN_001 FROM VENDA WHERE VEN_001 = :ID AND RETORNO_DESPACHAR IS NULL");
  busca.ParamByName("ID").SetLargeInt(idVenda);
  busca.Open();
  const bool existe = !busca.Eof();
  busca.Close();
  return existe;
}

std::int32_t TIntegracaoEcommerce::FormaPagamento(std::int32_t tipo) const {
  const std::string* const ids[] = {&FConfig._1, &FConfig._2, &FConfig._3, &FConfig._4,
                                    &FConfig._5, &FConfig._6, &FConfig._7, &FConfig._8,
                                    &FConfig._9, &FConfig._10};
  // Site kinds 1..10 pick the settings _1.._10. Anything else, or a setting that is not a whole
  // number, gives 0. Example: kind 3 with _3 set to "12" gives 12.
  if (tipo < 1 || tipo > 10) return 0;
  const std::int32_t id = LerNumero(*ids[tipo - 1]);
  return id < 0 ? 0 : id;
}
