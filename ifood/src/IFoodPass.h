#pragma once
// One pass of an iFood service over the events of one of iFood's interfaces (the Merchant API or
// the POS API), then the pushes of point-of-sale changes. Canal describes the interface:
//
//   struct Canal {
//     using Cliente = ...;  // TMerchantIfood, TPosAPIIFood (its kSemEventos: no events)
//     using Pedido = ...;   // the order document
//     using Eventos = ...;  // the polling answer's document, wrapped as {"Items": [...]}
//     static IFoodEvento Evento(const <event>&);
//     static std::string NumeroCurto(const Pedido&);  // the short number, which names the file
//     static bool Integrar(Cliente&, Pedido&);        // hands the order to Cliente::Integrar
//     static void Empurrar(IFoodPass&, Cliente&);     // the pushes, through Empurrar(...)
//   };
//
// The pass handles the events in order: a placed order is fetched, kept as its record file and
// imported (one transaction, exactly once), its statuses sent to iFood after the commit, and only
// then acknowledged; cancellations mark or remove the sale; every other event is logged and
// acknowledged. An event whose order could not be imported or whose status iFood did not take
// stays unacknowledged, so iFood delivers it again and the next pass retries it; later events of
// that order wait with it. The pass throws when something was left for the next one; an order
// not imported is also a notice ("Pedido iFood <id> não importado: <motivo>").

#include <exception>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/TFuncoesIFood.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "ifood/OrderFiles.h"
#include "net/TAPI.h"
#include "services/Service.h"

template <class Canal>
class IFoodPass;

// One pass of the service of Canal's interface, with a client made for it.
template <class Canal>
void ExecutarPassagem(ServiceContext& ctx, const std::string& dirLog) {
  typename Canal::Cliente ifood(ctx.dm, ctx.progress);
  ifood.StopToken = ctx.stop;
  IFoodPass<Canal>(ctx, ifood, dirLog).Executar();
}

// An event as the pass sees it.
struct IFoodEvento {
  enum class Tipo { Pedido, Cancelado, SolicitacaoCancelamento, Informativo, Desconhecido };
  Tipo tipo = Tipo::Desconhecido;
  std::string Id;      // what ACK takes
  std::string Codigo;  // for the log lines
  std::string Pedido;  // the order's id in the order endpoints
};

template <class Canal>
class IFoodPass {
 public:
  using Cliente = typename Canal::Cliente;
  using Pedido = typename Canal::Pedido;

  IFoodPass(ServiceContext& ctx, Cliente& ifood, std::string dirLog)
      : FCtx(ctx), FIFood(ifood), FDirLog(std::move(dirLog)) {}

  void Executar() {
    const std::string corpo = FIFood.Polling();
    if (corpo.empty() && FIFood.API().resposeCode != Cliente::kSemEventos) {
      Falha("Falha ao buscar os eventos do IFOOD");
    }
    std::unique_ptr<typename Canal::Eventos> eventos;
    if (!corpo.empty()) {
      try {
        eventos = Canal::Eventos::FromJsonString("{\"Items\":" + corpo + "}");
      } catch (const std::exception& e) {
        Falha(std::string("Eventos do IFOOD ilegíveis: ") + e.what());
      }
    }
    if (eventos) {
      for (const auto& evento : eventos->Items) {
        if (FCtx.stop.stop_requested()) return;
        if (evento) Tratar(Canal::Evento(*evento));
      }
    }
    if (FCtx.stop.stop_requested()) return;
    Canal::Empurrar(*this, FIFood);
    ExigirSemFalhas();
  }

  // One push of point-of-sale changes; a failure is left for the next pass.
  template <class F>
  void Empurrar(const std::string& oque, F&& empurrar) {
    try {
      empurrar();
    } catch (const std::exception& e) {
      Falha("Falha ao enviar ao IFOOD os " + oque + ": " + e.what());
    }
  }

 private:
  void Log(const std::string& texto) const { FFuncao.GravarLog(texto, FDirLog); }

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

  void Tratar(const IFoodEvento& evento) {
    const std::string& pedido = evento.Pedido;
    // A later event of an order held back waits with it, so a cancellation never overtakes
    // the order it cancels.
    if (!pedido.empty() && FRetidos.contains(pedido)) {
      Log("Evento " + evento.Codigo + " do pedido " + pedido +
          " aguarda a importação do pedido; nova tentativa na próxima passagem");
      return;
    }
    bool tratado = false;
    try {
      switch (evento.tipo) {
        case IFoodEvento::Tipo::Pedido:
          tratado = Importar(pedido);
          break;
        case IFoodEvento::Tipo::Cancelado:
          tratado = Cancelado(pedido);
          break;
        case IFoodEvento::Tipo::SolicitacaoCancelamento:
          tratado = FIFood.VerificarSolicitacaoCancelamento(pedido, NumeroCurto(pedido));
          break;
        case IFoodEvento::Tipo::Informativo:
        case IFoodEvento::Tipo::Desconhecido:
          Log(std::string(evento.tipo == IFoodEvento::Tipo::Informativo ? "Evento "
                                                                        : "Evento desconhecido ") +
              evento.Codigo + " do pedido " + pedido);
          tratado = true;
          break;
      }
    } catch (const std::exception& e) {
      Falha("Evento " + evento.Codigo + " do pedido " + pedido + " não tratado: " + e.what());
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
    std::unique_ptr<Pedido> pedido;
    try {
      pedido = Pedido::FromJsonString(corpo);
    } catch (const std::exception& e) {
      NaoImportado(referencia, std::string("pedido ilegível: ") + e.what());
      return false;
    }
    if (!pedido) {
      NaoImportado(referencia, "o IFOOD devolveu um pedido vazio");
      return false;
    }
    const std::string curto = Canal::NumeroCurto(*pedido);
    const std::string nome = curto.empty() ? referencia : curto;
    if (!OrderFile(curto).empty()) FFuncao.GravarArquivo(curto, corpo, "");

    if (!Canal::Integrar(FIFood, *pedido)) {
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
      if (auto pedido = Pedido::FromJsonString(corpo)) return Canal::NumeroCurto(*pedido);
    } catch (const std::exception& e) {
      Log("Pedido " + referencia + " ilegível: " + e.what());
    }
    return {};
  }

  ServiceContext& FCtx;
  Cliente& FIFood;
  const std::string FDirLog;
  TFuncoesIFood FFuncao;
  std::vector<std::string> FFalhas;
  std::set<std::string> FRetidos;     // orders whose events wait for the next pass
  std::set<std::string> FImportados;  // orders imported (or found imported) in this pass
};
