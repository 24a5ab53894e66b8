/*
 * Simulates a shop website's PHP endpoints for tests. They sit under kBase, plus a separate
 * dispatch endpoint. Each registered path goes to State::Responder, which dispatches by the last
 * path segment. Responder first applies any counted failure or delay override, then the shop
 * logic. That logic authorizes by the email and token query values and reads or changes orders,
 * customers, integration flags, statuses and the shop's open flag. Tests seed State through the
 * setters and then read back what was integrated or changed and which calls arrived.
 */
#include "harness/SiteStandIn.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string_view>
#include <utility>

namespace harness {

namespace {

constexpr const char* kBase = "/gerente1";
constexpr const char* kDespacho = "/dashboard/_capturaRastreamento.php";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Same decoding as for form fields: '+' becomes a space and a valid "%XX" becomes its byte;
// anything else is kept.
std::string Decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
               HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Handlers and overrides are keyed by file name alone, so the dispatch path maps to
// "_capturaRastreamento.php".
std::string FileOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Gives -1 when there is no leading number or it is out of range, so an id that is missing or bad
// matches no order. Trailing text is ignored: "12abc" gives 12.
std::int64_t ToInt64(const std::string& text) {
  try {
    return std::stoll(text);
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace

// Returns the first matching key's decoded value. A key that is absent and a key with no '=' both
// give "", so callers cannot tell them apart.
std::string QueryValue(const std::string& query, const std::string& key) {
  std::string_view rest(query);
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    const auto equals = pair.find('=');
    if (Decode(pair.substr(0, equals)) == key) {
      return equals == std::string_view::npos ? std::string() : Decode(pair.substr(equals + 1));
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return {};
}

struct SiteStandIn::State {
  struct Override {
    StandInReply resposta;
    // When set, the shop logic still runs and only resposta.Delay is used. Otherwise resposta
    // replaces the shop's answer.
    bool atrasar = false;  // answer as usual after resposta.Delay
    // Calls left; at 0 the entry stays in the map but is ignored.
    int vezes = 0;
  };

  std::string email;
  std::string token;
  mutable std::mutex mutex;
  std::vector<Pedido> pedidos;
  std::map<std::int32_t, std::string> clientes;
  // Orders reported integrated; Lista stops listing them.
  std::set<std::int64_t> integrados;
  // Last status per order as sent, with -1 for non-numeric text.
  std::map<std::int64_t, int> situacoes;
  bool lojaAberta = false;
  std::string respostaDespacho = "Inserido com sucesso";
  std::map<std::string, Override> overrides;

  // Compares the email and token query values exactly. The failure reply is the plain text "nao
  // autorizado", not an HTTP error.
  bool Autorizado(const RecordedRequest& r) const {
    return QueryValue(r.Query, "email") == email && QueryValue(r.Query, "token") == token;
  }

  // Joins the stored JSON documents of orders not yet integrated into one array, with the text of
  // each copied as is. When none are left the reply is the plain text "sem pedidos novos".
  StandInReply Lista(const RecordedRequest& r) {
    if (!Autorizado(r)) return {.Body = "nao autorizado"};
    std::string body;
    for (const Pedido& p : pedidos) {
      if (integrados.count(p.idPedido) != 0) continue;
      body += body.empty() ? "[" : ",";
      body += p.documento;
    }
    if (body.empty()) return {.Body = "sem pedidos novos"};
    return {.Body = body + "]", .ContentType = "application/json"};
  }

  // idCliente is cut to 32 bits for the lookup. An unknown customer gets the JSON literal null.
  StandInReply Cliente(const RecordedRequest& r) {
    if (!Autorizado(r)) return {.Body = "nao autorizado"};
    const auto it =
        clientes.find(static_cast<std::int32_t>(ToInt64(QueryValue(r.Query, "idCliente"))));
    if (it == clientes.end()) return {.Body = "null", .ContentType = "application/json"};
    return {.Body = it->second, .ContentType = "application/json"};
  }

  StandInReply Itens(const RecordedRequest& r) {
    if (!Autorizado(r)) return {.Body = "nao autorizado"};
    const std::int64_t id = ToInt64(QueryValue(r.Query, "idPedido"));
    for (const Pedido& p : pedidos) {
      if (p.idPedido == id) return {.Body = p.itens, .ContentType = "application/json"};
    }
    return {.Body = "[]", .ContentType = "application/json"};
  }

  bool Existe(std::int64_t id) const {
    return std::any_of(pedidos.begin(), pedidos.end(),
                       [id](const Pedido& p) { return p.idPedido == id; });
  }

  // Marks an order integrated only if it exists and integrado is exactly "1". The answer is "1" on
  // success and "0" otherwise. Both values are read from the query string, even on POST.
  StandInReply Integracao(const RecordedRequest& r) {
    if (!Autorizado(r)) return {.Body = "nao autorizado"};
    const std::int64_t id = ToInt64(QueryValue(r.Query, "idPedido"));
    if (!Existe(id) || QueryValue(r.Query, "integrado") != "1") return {.Body = "0"};
    integrados.insert(id);
    return {.Body = "1"};
  }

  // Echoes the raw situacao text back; an unknown order gets "0" and nothing is stored.
  StandInReply MudancaStatus(const RecordedRequest& r) {
    if (!Autorizado(r)) return {.Body = "nao autorizado"};
    const std::int64_t id = ToInt64(QueryValue(r.Query, "idPedido"));
    const std::string situacao = QueryValue(r.Query, "situacao");
    if (!Existe(id)) return {.Body = "0"};
    situacoes[id] = static_cast<int>(ToInt64(situacao));
    return {.Body = situacao};
  }

  // Opening and closing set the flag, and testing reports it as "aberto" or "fechado". Every other
  // file name that reaches here gets "1".
  StandInReply Loja(const RecordedRequest& r, const std::string& arquivo) {
    if (!Autorizado(r)) return {.Body = "nao autorizado"};
    if (arquivo == "_abreLoja.php") lojaAberta = true;
    if (arquivo == "_fechaLoja.php") lojaAberta = false;
    if (arquivo == "_testaLoja.php") return {.Body = lojaAberta ? "aberto" : "fechado"};
    return {.Body = "1"};
  }

  // One handler for every endpoint: overrides first, then the shop.
  StandInReply Responder(const RecordedRequest& r) {
    // The lock is held for the whole answer, so overrides and shop state change atomically.
    // Example: after Atrasar(f, 500ms, 2), the next two calls to f get the shop answer delayed 500
    // ms, and later calls get no delay.
    const std::string arquivo = FileOf(r.Path);
    std::lock_guard lock(mutex);
    std::chrono::milliseconds atraso{0};
    if (auto it = overrides.find(arquivo); it != overrides.end() && it->second.vezes > 0) {
      --it->second.vezes;
      // A failure override skips the shop logic entirely, so no state changes for that call.
      if (!it->second.atrasar) return it->second.resposta;
      atraso = it->second.resposta.Delay;
    }
    StandInReply reply = Shop(r, arquivo);
    // Always overwrites Delay, so it is 0 unless a delay override was used.
    reply.Delay = atraso;
    return reply;
  }

  StandInReply Shop(const RecordedRequest& r, const std::string& arquivo) {
    if (arquivo == "_pedidosNovos.php") return Lista(r);
    if (arquivo == "_dadosCliente.php") return Cliente(r);
    if (arquivo == "_detalhesPedido.php") return Itens(r);
    if (arquivo == "_integracaoPedido.php") return Integracao(r);
    // Answers "1" for any authorized call, whatever the query says.
    if (arquivo == "_clienteIntegrado.php")
      return Autorizado(r) ? StandInReply{.Body = "1"} : StandInReply{.Body = "nao autorizado"};
    if (arquivo == "_mudancaStatus.php") return MudancaStatus(r);
    // Needs no credentials and answers the configured text.
    if (arquivo == "_capturaRastreamento.php") return {.Body = respostaDespacho};
    return Loja(r, arquivo);
  }
};

SiteStandIn::SiteStandIn(std::string email, std::string token) : FState(std::make_shared<State>()) {
  FState->email = std::move(email);
  FState->token = std::move(token);
  const std::shared_ptr<State> state = FState;
  const HttpStandIn::Handler handler = [state](const RecordedRequest& r) {
    return state->Responder(r);
  };
  // All shop files are GET except integration, which is POST, like the dispatch endpoint outside
  // kBase.
  for (const char* arquivo :
       {"_pedidosNovos.php", "_dadosCliente.php", "_detalhesPedido.php", "_clienteIntegrado.php",
        "_mudancaStatus.php", "_abreLoja.php", "_fechaLoja.php", "_testaLoja.php"}) {
    FWeb.On("GET", std::string(kBase) + "/" + arquivo, handler);
  }
  FWeb.On("POST", std::string(kBase) + "/_integracaoPedido.php", handler);
  FWeb.On("POST", kDespacho, handler);
}

SiteStandIn::~SiteStandIn() = default;

std::string SiteStandIn::UrlSite() const { return FWeb.Url(kBase); }
std::string SiteStandIn::UrlDespacho() const { return FWeb.Url(kDespacho); }

void SiteStandIn::AdicionarPedido(Pedido pedido) {
  std::lock_guard lock(FState->mutex);
  FState->pedidos.push_back(std::move(pedido));
}

void SiteStandIn::AdicionarCliente(std::int32_t idCliente, std::string documento) {
  std::lock_guard lock(FState->mutex);
  FState->clientes[idCliente] = std::move(documento);
}

void SiteStandIn::DefinirLojaAberta(bool aberta) {
  std::lock_guard lock(FState->mutex);
  FState->lojaAberta = aberta;
}

void SiteStandIn::DefinirRespostaDespacho(std::string texto) {
  std::lock_guard lock(FState->mutex);
  FState->respostaDespacho = std::move(texto);
}

// Replaces any earlier override for this file, delay ones included. Counting starts afresh.
void SiteStandIn::Falhar(const std::string& arquivo, StandInReply resposta, int vezes) {
  std::lock_guard lock(FState->mutex);
  FState->overrides[arquivo] = {std::move(resposta), false, vezes};
}

void SiteStandIn::Atrasar(const std::string& arquivo, std::chrono::milliseconds atraso, int vezes) {
  std::lock_guard lock(FState->mutex);
  FState->overrides[arquivo] = {StandInReply{.Delay = atraso}, true, vezes};
}

bool SiteStandIn::Integrado(std::int64_t idPedido) const {
  std::lock_guard lock(FState->mutex);
  return FState->integrados.count(idPedido) != 0;
}

int SiteStandIn::Situacao(std::int64_t idPedido) const {
  std::lock_guard lock(FState->mutex);
  const auto it = FState->situacoes.find(idPedido);
  // 0 means no status recorded for this order.
  return it == FState->situacoes.end() ? 0 : it->second;
}

bool SiteStandIn::LojaAberta() const {
  std::lock_guard lock(FState->mutex);
  return FState->lojaAberta;
}

std::vector<RecordedRequest> SiteStandIn::Requests() const { return FWeb.Requests(); }

// Filters by file name only, so the same name under any path is included.
std::vector<RecordedRequest> SiteStandIn::Chamadas(const std::string& arquivo) const {
  std::vector<RecordedRequest> chamadas;
  for (RecordedRequest& r : FWeb.Requests()) {
    if (FileOf(r.Path) == arquivo) chamadas.push_back(std::move(r));
  }
  return chamadas;
}

// Counts distinct client ports among recorded requests, as a measure of how many connections were
// used.
std::size_t SiteStandIn::Conexoes() const {
  std::set<int> portas;
  for (const RecordedRequest& r : FWeb.Requests()) portas.insert(r.RemotePort);
  return portas.size();
}

}  // namespace harness
