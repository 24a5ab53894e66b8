/*
 * Builds the two scheduled services that drive TIntegracaoEcommerce: one imports new site orders,
 * the other reports dispatched ones. Each run creates a fresh integration object, hands it the
 * runner's stop token, runs one pass, then turns the failures the pass collected into an exception
 * through ExigirSemFalhas. Both services share the disabled check, the log folder and the group.
 * Manual commands test an order from pasted text, or open and close the store at the site.
 */
#include "ecommerce/SiteService.h"

#include <stdexcept>
#include <string>

#include "common/DeploymentSettings.h"
#include "common/ProgressView.h"
#include "database/TConfigECommerce.h"
#include "ecommerce/TIntegracaoEcommerce.h"

namespace {

constexpr const char* kGrupo = "Site";
constexpr const char* kDirLog = "SITE\\";

// An empty text means the service may run; any other text is the reason shown. The company flag is
// checked before the address, so a disabled company reports that even when no address is set.
std::string Desligado(TDM& dm, const DeploymentSettings& settings) {
  if (!TConfigECommerce(dm).Ativo) {
    return "Integração com o site desligada na empresa (ecommerce_ativo)";
  }
  if (settings.site.URL.empty() && settings.dominios.Gerente.empty()) {
    return "Endereço do site não configurado (Site/URL ou Dominios/Gerente)";
  }
  return {};
}

// A pass that left something undone fails, so the runner's status shows it.
void ExigirSemFalhas(const TIntegracaoEcommerce& site) {
  const auto& falhas = site.Falhas();
  if (falhas.empty()) return;
  // Only the first failure goes into the message: with three failures it reads "<first> (e mais 2
  // no log do site)".
  std::string mensagem = falhas.front();
  if (falhas.size() > 1) {
    mensagem += " (e mais " + std::to_string(falhas.size() - 1) + " no log do site)";
  }
  throw std::runtime_error(mensagem);
}

void Integrar(ServiceContext& ctx) {
  TIntegracaoEcommerce site(ctx.dm, ctx.progress);
  // The pass checks this token between orders, so a stop lets the current order finish.
  site.Parar = ctx.stop;
  site.Integrar();
  ExigirSemFalhas(site);
}

void Despachar(ServiceContext& ctx) {
  TIntegracaoEcommerce site(ctx.dm, ctx.progress);
  site.Parar = ctx.stop;
  site.BuscarDespacho();
  ExigirSemFalhas(site);
}

// A named option wins. Without it, the generic "texto" option is used, so one pasted text fills
// whichever of order, customer and items lacks its own. With neither present, the result is "".
std::string Opcao(const ServiceContext& ctx, const std::string& nome) {
  if (const auto it = ctx.options.find(nome); it != ctx.options.end()) return it->second;
  const auto texto = ctx.options.find("texto");
  return texto == ctx.options.end() ? std::string() : texto->second;
}

void TesteSite(ServiceContext& ctx) {
  TIntegracaoEcommerce site(ctx.dm, ctx.progress);
  site.Parar = ctx.stop;
  site.testePedido = Opcao(ctx, "pedido");
  site.testePedidoCliente = Opcao(ctx, "cliente");
  site.testePedidoItens = Opcao(ctx, "itens");
  site.testeIntegracao();
  ExigirSemFalhas(site);
}

// Opens or closes the store and shows the state the site reports afterwards.
void MudarLoja(ServiceContext& ctx, bool abrir) {
  TIntegracaoEcommerce site(ctx.dm, ctx.progress);
  abrir ? site.AbrirLoja() : site.FecharLoja();
  // Asked after the open or close call, so the state shown is what the site holds now.
  const bool aberta = site.StatusLojaAberto();
  const std::string estado = std::string("Loja no site: ") + (aberta ? "aberta" : "fechada");
  InserirLinhaProgresso(ctx.progress, estado);
  if (ctx.notify) ctx.notify(estado);
  // The state has already been shown; if the site keeps the old state, the command fails.
  if (aberta != abrir) {
    throw std::runtime_error(
        std::string(abrir ? "O site não abriu a loja" : "O site não fechou a loja") + " (" +
        estado + ")");
  }
}

}  // namespace

ServiceDefinition SiteService() {
  return {
      .Name = "Site",
      .Comando = "site",
      .DirLog = kDirLog,
      .ChaveIntervalo = "Site",
      .IntervaloPadrao = 30,
      .Grupo = kGrupo,
      // The site's orders and iFood's write the same sale tables.
      .Exclusivo = "PEDIDOS",
      .Desligado = Desligado,
      .Executar = Integrar,
      .Comandos = {{"TESTE SITE", TesteSite},
                   {"Abrir loja no site", [](ServiceContext& ctx) { MudarLoja(ctx, true); }},
                   {"Fechar loja no site", [](ServiceContext& ctx) { MudarLoja(ctx, false); }}}};
}

// Same disabled check and log folder as the import service, but with no exclusive tag, so it may
// run while order imports do.
ServiceDefinition SiteDespachoService() {
  return {.Name = "Site (despacho)",
          .Comando = "site-despacho",
          .DirLog = kDirLog,
          .ChaveIntervalo = "SiteDespacho",
          .IntervaloPadrao = 60,
          .Grupo = kGrupo,
          .Exclusivo = {},
          .Desligado = Desligado,
          .Executar = Despachar,
          .Comandos = {}};
}
