#include "ifood/IFoodService.h"

#include <exception>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/DeploymentSettings.h"
#include "common/TFuncoesIFood.h"
#include "database/Database.h"
#include "database/TConfigECommerce.h"
#include "database/TDM.h"
#include "ifood/OrderFiles.h"
#include "ifood/TMerchantIfood.h"
#include "ifood/UMerchantEvento.h"
#include "ifood/UMerchantPedido.h"
#include "net/TAPI.h"

namespace {

constexpr const char* kDirLog = "IFOOD\\";

// Codes iFood sends that need nothing from the shop but to be taken.
const std::set<std::string>& EventosInformativos() {
  static const std::set<std::string> kCodigos = {
      "CFM", "RTP", "DSP", "CON", "SPS", "SPE", "RDA", "RDR", "RDS", "CCR", "CCD", "ADR",
      "GTO", "AAD", "AAO", "CLT", "ARR", "HSD", "HSS", "RPR", "RCD", "RCR", "PRS", "OPA"};
  return kCodigos;
}

// One pass over iFood's events, then the pushes.
class IFoodPass {
 public:
  IFoodPass(ServiceContext& ctx, TMerchantIfood& ifood) : FCtx(ctx), FIFood(ifood) {}

  void Executar() {
    const std::string corpo = FIFood.Polling();
    if (corpo.empty() && FIFood.API().resposeCode != 204) {
      Falha("Falha ao buscar os eventos do IFOOD");
    }
    std::unique_ptr<TMerchantEventos> eventos;
    if (!corpo.empty()) {
      try {
        eventos = TMerchantEventos::FromJsonString("{\"Items\":" + corpo + "}");
      } catch (const std::exception& e) {
        Falha(std::string("Eventos do IFOOD ilegíveis: ") + e.what());
      }
    }
    if (eventos) {
      for (const auto& evento : eventos->Items) {
        if (FCtx.stop.stop_requested()) return;
        if (evento) Tratar(*evento);
      }
    }
    if (FCtx.stop.stop_requested()) return;
    Empurrar("despachos", [this] { FIFood.BuscarDespacho(); });
    Empurrar("pedidos prontos para retirar", [this] { FIFood.BuscarProntoPraRetirar(); });
    Empurrar("cancelamentos do operador", [this] { FIFood.BuscarVendasCanceladas(); });
    ExigirSemFalhas();
  }

 private:
  void Log(const std::string& texto) const { FFuncao.GravarLog(texto, kDirLog); }

  // Something left for the next pass: logged now, reported when the pass ends.
  void Falha(const std::string& texto) {
    Log(texto);
    FFalhas.push_back(texto);
  }

  void ExigirSemFalhas() const {
    if (FFalhas.empty()) return;
    std::string mensagem = FFalhas.front();
    if (FFalhas.size() > 1) {
      mensagem += " (e mais " + std::to_string(FFalhas.size() - 1) + " no log do IFOOD)";
    }
    throw std::runtime_error(mensagem);
  }

  template <class F>
  void Empurrar(const std::string& oque, F&& empurrar) {
    try {
      empurrar();
    } catch (const std::exception& e) {
      Falha("Falha ao enviar ao IFOOD os " + oque + ": " + e.what());
    }
  }

  void Tratar(const TMerchantEvento& evento) {
    const std::string& pedido = evento.OrderId;
    // A later event of an order held back waits with it, so a cancellation never overtakes
    // the order it cancels.
    if (!pedido.empty() && FRetidos.contains(pedido)) {
      Log("Evento " + evento.Code + " do pedido " + pedido +
          " aguarda a importação do pedido; nova tentativa na próxima passagem");
      return;
    }
    bool tratado = false;
    try {
      if (evento.Code == "PLC") {
        tratado = Importar(pedido);
      } else if (evento.Code == "CAN") {
        tratado = Cancelado(pedido);
      } else if (evento.Code == "CAR") {
        tratado = SolicitacaoCancelamento(pedido);
      } else {
        const bool conhecido = EventosInformativos().contains(evento.Code);
        Log(std::string(conhecido ? "Evento " : "Evento desconhecido ") + evento.Code + " (" +
            evento.FullCode + ") do pedido " + pedido);
        tratado = true;
      }
    } catch (const std::exception& e) {
      Falha("Evento " + evento.Code + " do pedido " + pedido + " não tratado: " + e.what());
    }
    if (!tratado) {
      if (!pedido.empty()) FRetidos.insert(pedido);
      return;
    }
    // Acknowledged only now that what it carried is stored; a lost ACK only brings the event
    // back, and handling it again changes nothing.
    if (!FIFood.ACK(evento.Id)) {
      FFalhas.push_back("Falha ao confirmar o recebimento do evento no IFOOD: " + evento.Id);
    }
  }

  void NaoImportado(const std::string& pedido, const std::string& motivo) {
    const std::string texto = "Pedido iFood " + pedido + " não importado: " + motivo;
    Falha(texto);
    if (FCtx.notify) FCtx.notify(texto);
  }

  bool Importar(const std::string& referencia) {
    // The same order twice in one answer: it is in the shop already.
    if (FImportados.contains(referencia)) return true;
    const std::string corpo = FIFood.BuscarPedido(referencia);
    if (corpo.empty()) {
      NaoImportado(referencia, "não foi possível buscar o pedido no IFOOD");
      return false;
    }
    std::unique_ptr<TMerchantPedido> pedido;
    try {
      pedido = TMerchantPedido::FromJsonString(corpo);
    } catch (const std::exception& e) {
      NaoImportado(referencia, std::string("pedido ilegível: ") + e.what());
      return false;
    }
    if (!pedido) {
      NaoImportado(referencia, "o IFOOD devolveu um pedido vazio");
      return false;
    }
    const std::string nome = pedido->DisplayId.empty() ? referencia : pedido->DisplayId;
    if (!OrderFile(pedido->DisplayId).empty()) FFuncao.GravarArquivo(pedido->DisplayId, corpo, "");

    FIFood.Pedido = pedido.get();
    FIFood.confirmado = false;
    const bool importado = FIFood.Integrar();
    FIFood.Pedido = nullptr;
    if (!importado) {
      const std::string& motivo = FIFood.Resultado().Importacao.Reason;
      NaoImportado(nome, motivo.empty() ? FIFood.Justificativa : motivo);
      return false;
    }
    if (FIFood.Resultado().ConfirmacaoPendente) {
      // iFood cancels an order it does not see confirmed within minutes: keep asking.
      Falha("Pedido iFood " + nome +
            " importado, mas o IFOOD não recebeu a confirmação; nova tentativa na próxima "
            "passagem");
      return false;
    }
    FImportados.insert(referencia);
    return true;
  }

  bool Cancelado(const std::string& referencia) {
    if (FIFood.CancelarPedidoNoBanco(referencia)) {
      Log("Pedido " + referencia + " cancelado pelo IFOOD; venda marcada como cancelada");
    } else {
      Log("Pedido " + referencia + " cancelado pelo IFOOD antes de ser importado");
    }
    return true;
  }

  bool SolicitacaoCancelamento(const std::string& referencia) {
    return FIFood.VerificarSolicitacaoCancelamento(referencia, NumeroCurto(referencia));
  }

  // The order's short number, which names its record file: from its sale, or from iFood.
  std::string NumeroCurto(const std::string& referencia) {
    {
      Query venda(FCtx.dm.conexao);
      venda.SetSQL(
          "SELECT FIRST 1 ID_IFOOD_NOVO FROM VENDA WHERE PEDIDO_IFOOD = :PEDIDO AND CANAL = 1");
      venda.ParamByName("PEDIDO").SetString(referencia);
      venda.Open();
      if (!venda.Eof()) return venda.Fields(0).AsString();
    }
    const std::string corpo = FIFood.BuscarPedido(referencia);
    try {
      if (auto pedido = TMerchantPedido::FromJsonString(corpo)) return pedido->DisplayId;
    } catch (const std::exception& e) {
      Log("Pedido " + referencia + " ilegível: " + e.what());
    }
    return {};
  }

  ServiceContext& FCtx;
  TMerchantIfood& FIFood;
  TFuncoesIFood FFuncao;
  std::vector<std::string> FFalhas;
  std::set<std::string> FRetidos;     // orders whose events wait for the next pass
  std::set<std::string> FImportados;  // orders imported (or found imported) in this pass
};

std::string Desligado(TDM& dm, const DeploymentSettings& settings) {
  if (!TConfigECommerce(dm).IfoodAtivo) {
    return "Integração com o iFood desligada na empresa (ifood_ativo)";
  }
  if (settings.ifood.URL.empty()) return "Endereço do iFood não configurado (IFood/URL)";
  return {};
}

void Integrar(ServiceContext& ctx) {
  TMerchantIfood ifood(ctx.dm, ctx.progress);
  ifood.StopToken = ctx.stop;
  IFoodPass(ctx, ifood).Executar();
}

}  // namespace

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
