#include "ecommerce/TIntegracaoEcommerce.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "SiteTexts.h"
#include "common/DeploymentSettings.h"
#include "database/Database.h"
#include "database/TDM.h"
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
  resposta = site::Aparar(resposta);
  std::int32_t valor = -1;
  const auto [fim, erro] =
      std::from_chars(resposta.data(), resposta.data() + resposta.size(), valor);
  if (erro != std::errc{} || fim != resposta.data() + resposta.size()) return -1;
  return valor;
}

// The site's address without a trailing "/", so every endpoint joins with one.
std::string EnderecoSite(const TConfigECommerce& config) {
  std::string url = Deployment().site.URL.empty() ? config.URL : Deployment().site.URL;
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

TIntegracaoEcommerce::TIntegracaoEcommerce(TDM& dm, ProgressView* memo, const Clock* clock)
    : memo(memo), FDM(dm), FClock(clock), FAPI(true, clock), FFuncao(clock), FConfig(dm) {
  FAPI.memo = memo;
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
  std::string url = FSite + "/" + arquivo + "?";
  for (size_t i = 0; i < query.size(); ++i) {
    if (i > 0) url += '&';
    url += query[i].first + "=" + site::CodificarValor(query[i].second);
  }
  FAPI.URL = std::move(url);
  FAPI.Method = metodo;
  return FAPI.Consumir(kTempo);
}

std::string TIntegracaoEcommerce::ChamarComToken(TMethod metodo, const std::string& arquivo,
                                                 Pares extras) {
  Pares query{{"email", FConfig.Email}, {"token", FConfig.Token}};
  query.insert(query.end(), std::make_move_iterator(extras.begin()),
               std::make_move_iterator(extras.end()));
  return Chamar(metodo, arquivo, query);
}

std::string TIntegracaoEcommerce::ChamarComSerial(const std::string& arquivo, Pares extras) {
  Pares query{{"serialHD", FSerialHD}};
  query.insert(query.end(), {{"email", FConfig.Email}, {"token", FConfig.Token}});
  query.insert(query.end(), std::make_move_iterator(extras.begin()),
               std::make_move_iterator(extras.end()));
  return Chamar(TMethod::GET, arquivo, query);
}

void TIntegracaoEcommerce::ExigirResposta(const std::string& resposta) const {
  const int codigo = FAPI.ResponseCode();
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
  FResponse = FAPI.ResponseCode() >= 400 ? -1 : LerNumero(resposta);
  return FResponse;
}

bool TIntegracaoEcommerce::StatusEmPreparo(std::int64_t id) {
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
  return FAPI.ResponseCode() < 400 && site::Aparar(resposta) == "aberto";
}

// --- Delivery-person dispatch -------------------------------------------------------------------

bool TIntegracaoEcommerce::MotoboyAppDespachar(const std::string& pJson) {
  Cabecalho();
  const std::string corpo = site::SubstituirMarcador(
      site::SubstituirMarcador(pJson, "[TOKEN]", site::EscaparJson(FConfig.Token)), "[EMAIL]",
      site::EscaparJson(FConfig.Email));
  FAPI.URL = Deployment().site.URLDespacho.empty() ? "https://" + Deployment().dominios.Delivery +
                                                         "/dashboard/_capturaRastreamento.php"
                                                   : Deployment().site.URLDespacho;
  // The body is logged as the caller wrote it: its markers stand where the credentials go.
  FFuncao.GravarLog(FAPI.URL, kDirLog);
  FFuncao.GravarLog(pJson, kDirLog);
  FAPI.Params.SetText(corpo);
  FAPI.Method = TMethod::POST;
  FResposta = site::Maiusculas(FAPI.Consumir(kTempo));
  FFuncao.GravarLog(FResposta, kDirLog);
  return FResposta.find("INSERIDO COM SUCESSO") != std::string::npos;
}

bool TIntegracaoEcommerce::ConfigAceitaAutomaticamenteIntegracao() {
  return IniFile(platform::ExecutableDir() / "configuracao.ini")
      .ReadBool("GERAL", "INTEGRACAO_ACEITA_AUTOMATICO", false);
}

// --- The polling pass ---------------------------------------------------------------------------

bool TIntegracaoEcommerce::BuscarPedidos() {
  ExibirMensagem("Buscando pedidos no ECOMMERCE");
  try {
    const std::string resposta = ChamarComSerial("_pedidosNovos.php", {});
    const std::string_view texto = site::Aparar(resposta);
    if (texto == kSemPedidosNovos || texto == kNaoAutorizado) {
      ExibirELogar(std::string(texto));
      if (texto == kNaoAutorizado) {
        FFalhas.emplace_back("O site recusou o e-mail e o token da loja: " + std::string(texto));
      }
      return false;
    }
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
  FPedidos.clear();
  FFalhas.clear();
  temPedido = false;
  if (BuscarPedidos()) {
    for (const auto& pedido : FPedidos) {
      if (Parar.stop_requested()) break;
      if (pedido->integrado != 0) continue;
      // The site offers an order again until it hears that it was integrated: one the shop has
      // already is only confirmed again, with nothing more to fetch or write.
      if (PedidoJaGravado(pedido->idPedido)) {
        ConfirmarNovamente(pedido->idPedido);
        continue;
      }
      if (BuscarCliente(*pedido)) BuscarItensPedido(*pedido);
      GravarPedido(*pedido);
    }
  }
  FPedidos.clear();
}

void TIntegracaoEcommerce::testeIntegracao() {
  FPedidos.clear();
  FFalhas.clear();
  testePedido = "{\"Items\":" + testePedido + "}";
  testePedidoItens = "{\"Items\":" + testePedidoItens + "}";
  try {
    const auto lista = TECommercePedidos::FromJsonString(testePedido);
    if (!lista || lista->Items.empty()) throw EConvertError("nenhum pedido no texto de teste");
    FPedidos = std::move(lista->Items);
    FPedidos.front()->items = TECommercePedido::FromJsonString(testePedidoItens);
    FPedidos.front()->cliente = TECommercePedidosCliente::FromJsonString(testePedidoCliente);
  } catch (const std::exception& e) {
    Falha("TIntegracaoEcommerce.testeIntegracao: " + std::string(e.what()));
    FPedidos.clear();
    return;
  }
  for (const auto& pedido : FPedidos) {
    if (Parar.stop_requested()) break;
    GravarPedido(*pedido);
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
    if (erro != std::errc{} || fim != referencia.data() + referencia.size()) {
      Falha("TIntegracaoEcommerce.BuscarDespacho: pedido do site inválido: " + referencia);
      continue;
    }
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

bool TIntegracaoEcommerce::PedidoJaGravado(std::int64_t idPedido) {
  Query busca(FDM.conexao);
  busca.SetSQL("SELECT FIRST 1 VEN_001 FROM VENDA WHERE PEDIDO_IFOOD = :PEDIDO AND CANAL = 2");
  busca.ParamByName("PEDIDO").SetString(std::to_string(idPedido));
  busca.Open();
  const bool existe = !busca.Eof();
  busca.Close();
  return existe;
}

void TIntegracaoEcommerce::ConfirmarNovamente(std::int64_t idPedido) {
  ExibirELogar("PEDIDO " + std::to_string(idPedido) +
               " JÁ INTEGRADO; confirmando novamente a integração ao site");
  if (!StatusIntegrado(idPedido)) {
    ExibirELogar("PEDIDO " + std::to_string(idPedido) +
                 ": o site não confirmou a integração; nova tentativa na próxima busca");
  }
}

std::int32_t TIntegracaoEcommerce::FormaPagamento(std::int32_t tipo) const {
  const std::string* const ids[] = {&FConfig._1, &FConfig._2, &FConfig._3, &FConfig._4,
                                    &FConfig._5, &FConfig._6, &FConfig._7, &FConfig._8,
                                    &FConfig._9, &FConfig._10};
  if (tipo < 1 || tipo > 10) return 0;
  const std::int32_t id = LerNumero(*ids[tipo - 1]);
  return id < 0 ? 0 : id;
}

void TIntegracaoEcommerce::GravarPedido(TPedido& pedido) {
  Falha("TIntegracaoEcommerce.Integrar: Não foi possivel integerar o pedido " +
        std::to_string(pedido.idPedido) + ": importação indisponível");
}
