// The Merchant API client over the point-of-sale database: the pushes of point-of-sale changes,
// rejections and cancellation requests.
#include "ifood/TMerchantIfood.h"

#include <exception>

#include "database/TDM.h"
#include "ifood/OrderFiles.h"
#include "ifood/UMerchantPedido.h"
#include "net/TAPI.h"
#include "text/SystemFormat.h"

// --- Pushes --------------------------------------------------------------------------------------

void TMerchantIfood::BuscarProntoPraRetirar() {
  // For each order the query returns as ready for pickup, reports it to iFood and records the
  // dispatch return only when iFood accepts the call. A stop request ends the loop between orders,
  // and the rest wait for the next pass.
  for (const auto& linha : Linhas(FSQL.BuscarProntoParaRetirar(), {"pedido_ifood"})) {
    if (StopToken.stop_requested()) return;
    if (IsAccepted(PedidoProntoParaRetirar(linha[0]))) RegistrarRetornoDespacho(linha[0]);
  }
}

void TMerchantIfood::BuscarVendasCanceladas() {
  for (const auto& linha :
       Linhas(FSQL.BuscarVendaIFoodCanceladoOperador(), {"pedido_ifood", "ven_027"})) {
    if (StopToken.stop_requested()) return;
    // A refused cancellation request leaves the sale's flag as it is, so the same order is
    // requested again on the next pass.
    if (!IsAccepted(CancelarPedido(linha[0], "501", linha[1]))) continue;
    // Reported: the operator's cancellation is not requested again.
    Query& qry = FDM.qry;
    // The data module's shared query is closed before it takes the update, since it may still hold
    // the previous statement.
    qry.Close();
    qry.SetSQL(FSQL.AtualizarVendaIFoodCanceladoOperador());
    qry.ParamByName("pedido_ifood").SetString(linha[0]);
    qry.ExecSQL();
  }
}

// --- Orders --------------------------------------------------------------------------------------

bool TMerchantIfood::Rejeitar(const std::string& codigo, const std::string& descricao) {
  // With no order loaded, nothing is sent to iFood and the rejection reports failure.
  if (!Pedido) {
    Log("Rejeitar: nenhum pedido informado");
    return false;
  }
  return CancelarEArquivar(Pedido->Id, Pedido->DisplayId, codigo, descricao);
}

// --- Sales of iFood orders -----------------------------------------------------------------------

bool TMerchantIfood::ConfirmarNaBase(const std::string& reference) {
  return ExecutarNoPedido(FSQL.UpdatePedidoConnfirmado(), reference);
}
