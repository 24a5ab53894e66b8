#pragma once
// A stand-in for the shop's own site and for the dispatch endpoint of the maker's dashboard: a
// scripted shop on an HttpStandIn. It answers the site's endpoints from its orders, customers and
// store state, checks the e-mail and token of every call ("nao autorizado" otherwise), applies the
// status calls to its state, and records every request. Any endpoint can be told to fail or to
// answer late.
//
//   harness::SiteStandIn site("loja@exemplo.com.br", token);
//   site.AdicionarCliente(321, R"({"nome":"Ana","telefone":"11999990000"})");
//   site.AdicionarPedido({.idPedido = 4711, .documento = R"({"idPedido":4711,...})",
//                         .itens = R"([false,{"nomePrato":"X"},false])"});
//   settings.site.URL = site.UrlSite();
//   ... site.Integrado(4711), site.Situacao(4711), site.Chamadas("_mudancaStatus.php")

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "harness/HttpStandIn.h"

namespace harness {

class SiteStandIn {
 public:
  struct Pedido {
    std::int64_t idPedido = 0;
    std::string documento;  // the order as the list sends it (any text: a malformed one too)
    std::string itens;      // the items answer, sent as it is
  };

  SiteStandIn(std::string email, std::string token);
  ~SiteStandIn();
  SiteStandIn(const SiteStandIn&) = delete;
  SiteStandIn& operator=(const SiteStandIn&) = delete;

  // The site's base address (every endpoint is appended to it) and the dispatch address.
  [[nodiscard]] std::string UrlSite() const;
  [[nodiscard]] std::string UrlDespacho() const;

  // --- The scripted shop -------------------------------------------------------------------------
  // An order of the list; it stays in the list until the site counts it as integrated.
  void AdicionarPedido(Pedido pedido);
  // The customer answer for the customer id (any text).
  void AdicionarCliente(std::int32_t idCliente, std::string documento);
  void DefinirLojaAberta(bool aberta);
  // What the dispatch endpoint answers (default "Inserido com sucesso").
  void DefinirRespostaDespacho(std::string texto);

  // The next `vezes` calls of `arquivo` ("_integracaoPedido.php", "_capturaRastreamento.php"...)
  // get `resposta` instead, and the shop's state does not change.
  void Falhar(const std::string& arquivo, StandInReply resposta, int vezes = 1);
  // The next `vezes` calls of `arquivo` are answered as usual, after `atraso`.
  void Atrasar(const std::string& arquivo, std::chrono::milliseconds atraso, int vezes = 1);

  // --- What happened
  // -------------------------------------------------------------------------------
  [[nodiscard]] bool Integrado(std::int64_t idPedido) const;
  // The last status the site was told for the order (2..5), 0 when none.
  [[nodiscard]] int Situacao(std::int64_t idPedido) const;
  [[nodiscard]] bool LojaAberta() const;
  // Every request received, in order.
  [[nodiscard]] std::vector<RecordedRequest> Requests() const;
  // The requests to one endpoint file, in order.
  [[nodiscard]] std::vector<RecordedRequest> Chamadas(const std::string& arquivo) const;
  // How many TCP connections the requests came over.
  [[nodiscard]] std::size_t Conexoes() const;

 private:
  struct State;
  std::shared_ptr<State> FState;
  HttpStandIn FWeb;
};

// The decoded value of a query key ("a%20b" and "a+b" read "a b"); empty when absent.
[[nodiscard]] std::string QueryValue(const std::string& query, const std::string& key);

}  // namespace harness
