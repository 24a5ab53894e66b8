/*
 * Defines the service that takes iFood's orders through the Merchant API and registers it with the
 * runner. CanalMerchant adapts the Merchant client, order and event types to the shared pass. It
 * turns each event into the common event record, lends one order at a time to the client for
 * import, and names the follow-up lookups to push. Desligado decides whether the service may run,
 * and Integrar starts the pass with this channel and the IFOOD log folder.
 */
#include "ifood/IFoodService.h"

#include <set>
#include <string>

#include "IFoodPass.h"
#include "common/DeploymentSettings.h"
#include "database/TConfigECommerce.h"
#include "ifood/TMerchantIfood.h"
#include "ifood/UMerchantEvento.h"
#include "ifood/UMerchantPedido.h"

namespace {

constexpr const char* kDirLog = "IFOOD\\";

// Codes iFood sends that need nothing from the shop but to be taken.
const std::set<std::string>& EventosInformativos() {
  // These codes are matched against e.Code alone, not against the combined text stored in Codigo.
  static const std::set<std::string> kCodigos = {
      "CFM", "RTP", "DSP", "CON", "SPS", "SPE", "RDA", "RDR", "RDS", "CCR", "CCD", "ADR",
      "GTO", "AAD", "AAO", "CLT", "ARR", "HSD", "HSS", "RPR", "RCD", "RCR", "PRS", "OPA"};
  return kCodigos;
}

// The Merchant API for the pass.
struct CanalMerchant {
  using Cliente = TMerchantIfood;
  using Pedido = TMerchantPedido;
  using Eventos = TMerchantEventos;

  static IFoodEvento Evento(const TMerchantEvento& e) {
    // Codigo joins the short code and the full code. For example, Code "PLC" with FullCode "X"
    // gives "PLC (X)". Only e.Code decides the tipo below.
    IFoodEvento evento{.Id = e.Id, .Codigo = e.Code + " (" + e.FullCode + ")", .Pedido = e.OrderId};
    if (e.Code == "PLC") {
      evento.tipo = IFoodEvento::Tipo::Pedido;
    } else if (e.Code == "CAN") {
      evento.tipo = IFoodEvento::Tipo::Cancelado;
    } else if (e.Code == "CAR") {
      evento.tipo = IFoodEvento::Tipo::SolicitacaoCancelamento;
    } else if (EventosInformativos().contains(e.Code)) {
      evento.tipo = IFoodEvento::Tipo::Informativo;
    }
    return evento;
  }
  static std::string NumeroCurto(const TMerchantPedido& p) { return p.DisplayId; }
  // Unlike the POS channel, this resets confirmado before each order, so a confirmation from the
  // previous order does not carry into the next. GravarVenda copies confirmado into
  // confirmou_ifood.
  static bool Integrar(TMerchantIfood& ifood, TMerchantPedido& pedido) {
    ifood.Pedido = &pedido;
    ifood.confirmado = false;
    const bool importado = ifood.Integrar();
    ifood.Pedido = nullptr;
    return importado;
  }
  // Each lambda captures ifood by reference, so ifood must outlive these calls.
  static void Empurrar(IFoodPass<CanalMerchant>& pass, TMerchantIfood& ifood) {
    pass.Empurrar("despachos", [&] { ifood.BuscarDespacho(); });
    pass.Empurrar("pedidos prontos para retirar", [&] { ifood.BuscarProntoPraRetirar(); });
    pass.Empurrar("cancelamentos do operador", [&] { ifood.BuscarVendasCanceladas(); });
  }
};

// Returns the reason the service stays off, or an empty text to run. Unlike the POS service, only
// IFood/URL satisfies the address check here.
std::string Desligado(TDM& dm, const DeploymentSettings& settings) {
  if (!TConfigECommerce(dm).IfoodAtivo) {
    return "Integração com o iFood desligada na empresa (ifood_ativo)";
  }
  if (settings.ifood.URL.empty()) return "Endereço do iFood não configurado (IFood/URL)";
  // Both interfaces keep their token in the same company columns: one would keep renewing over
  // the other's.
  if (settings.ifoodPos.Ativo) return "A loja usa a POS API do iFood (IFoodPOS/Ativo)";
  return {};
}

void Integrar(ServiceContext& ctx) { ExecutarPassagem<CanalMerchant>(ctx, kDirLog); }

}  // namespace

// Reads its interval under the IFood key and shares the "iFood" group with the POS service.
ServiceDefinition IFoodService() {
  return {.Name = "iFood",
          .Comando = "ifood",
          .DirLog = kDirLog,
          .ChaveIntervalo = "IFood",
          .IntervaloPadrao = 30,
          .Grupo = "iFood",
          // iFood's orders and the site's write the same sale tables.
          .Exclusivo = "PEDIDOS",
          .Desligado = Desligado,
          .Executar = Integrar,
          .Comandos = {}};
}
