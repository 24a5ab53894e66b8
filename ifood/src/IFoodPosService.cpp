// iFood's orders through the older POS API, as a service of the runner.
#include <set>
#include <string>

#include "IFoodPass.h"
#include "common/DeploymentSettings.h"
#include "database/TConfigECommerce.h"
#include "ifood/IFoodService.h"
#include "ifood/TPosAPIIFood.h"
#include "ifood/UPosAPIRetornoPedido.h"

namespace {

// The log root: the POS API's client has no folder of its own.
constexpr const char* kDirLog = "";

// Codes the POS API sends that need nothing from the shop but to be taken.
const std::set<std::string>& EventosInformativos() {
  // The set is built on the first call and shared after that. A code that is neither here nor one
  // of the three handled in Evento is left without a tipo by this file.
  static const std::set<std::string> kCodigos = {
      "CONFIRMED",
      "INTEGRATED",
      "DISPATCHED",
      "READY_TO_DELIVER",
      "CONCLUDED",
      "CANCELLATION_REQUESTED",
      "CANCELLATION_REQUEST_FAILED",
      "CONSUMER_CANCELLATION_ACCEPTED",
      "CONSUMER_CANCELLATION_DENIED",
      "ASSIGN_DRIVER",
      "GOING_TO_ORIGIN",
      "ARRIVED_AT_ORIGIN",
      "COLLECTED",
      "ARRIVED_AT_DESTINATION",
      "DELIVERY_DROP_CODE_REQUESTED",
  };
  return kCodigos;
}

// The POS API for the pass.
struct CanalPos {
  using Cliente = TPosAPIIFood;
  using Pedido = TPosAPIPedido;
  using Eventos = TPosAPIEventos;

  // Copies the raw code into Codigo and the CorrelationId into Pedido. Codes must match exactly:
  // "PLACED" becomes Pedido, "CANCELLED" becomes Cancelado, and a code in no branch keeps the tipo
  // the initializer gave it.
  static IFoodEvento Evento(const TPosAPIEvento& e) {
    IFoodEvento evento{.Id = e.Id, .Codigo = e.Code, .Pedido = e.CorrelationId};
    if (e.Code == "PLACED") {
      evento.tipo = IFoodEvento::Tipo::Pedido;
    } else if (e.Code == "CANCELLED") {
      evento.tipo = IFoodEvento::Tipo::Cancelado;
    } else if (e.Code == "CONSUMER_CANCELLATION_REQUESTED") {
      evento.tipo = IFoodEvento::Tipo::SolicitacaoCancelamento;
    } else if (EventosInformativos().contains(e.Code)) {
      evento.tipo = IFoodEvento::Tipo::Informativo;
    }
    return evento;
  }
  static std::string NumeroCurto(const TPosAPIPedido& p) { return p.ShortReference; }
  // Lends the caller's order to the client only for the length of Integrar, then clears the
  // pointer so the client keeps no address of an order it does not own.
  static bool Integrar(TPosAPIIFood& ifood, TPosAPIPedido& pedido) {
    ifood.Pedido = &pedido;
    const bool importado = ifood.Integrar();
    ifood.Pedido = nullptr;
    return importado;
  }
  // The POS channel pushes one lookup, against three for the Merchant channel. The lambda captures
  // ifood by reference, so ifood must outlive the call.
  static void Empurrar(IFoodPass<CanalPos>& pass, TPosAPIIFood& ifood) {
    pass.Empurrar("despachos", [&] { ifood.BuscarDespacho(); });
  }
};

// Returns the reason the service stays off, or an empty text when it may run. The checks run in
// order and the first failing one wins: the store switch, then the company flag read from the
// database, then the address.
std::string Desligado(TDM& dm, const DeploymentSettings& settings) {
  // This switch is the inverse of the one IFoodService refuses on, so for any setting at most one
  // of the two services is enabled.
  if (!settings.ifoodPos.Ativo) return "POS API do iFood não usada pela loja (IFoodPOS/Ativo)";
  if (!TConfigECommerce(dm).IfoodAtivo) {
    return "Integração com o iFood desligada na empresa (ifood_ativo)";
  }
  // Either address passes this check, so a store with only IFood/URL set still runs this service.
  if (settings.ifoodPos.URL.empty() && settings.ifood.URL.empty()) {
    return "Endereço da POS API do iFood não configurado (IFoodPOS/URL)";
  }
  return {};
}

// The empty log folder sends this client's logs to the log root.
void Integrar(ServiceContext& ctx) { ExecutarPassagem<CanalPos>(ctx, kDirLog); }

}  // namespace

// Shares the "iFood" group and the "PEDIDOS" exclusivity name with the Merchant service, and reads
// its interval under the IFoodPOS key.
ServiceDefinition IFoodPosService() {
  return {.Name = "iFood (POS API)",
          .Comando = "ifood-pos",
          .DirLog = kDirLog,
          .ChaveIntervalo = "IFoodPOS",
          .IntervaloPadrao = 30,
          .Grupo = "iFood",
          .Exclusivo = "PEDIDOS",
          .Desligado = Desligado,
          .Executar = Integrar,
          .Comandos = {}};
}
