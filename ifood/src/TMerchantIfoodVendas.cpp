// The Merchant API client over the point-of-sale database: the pushes of point-of-sale changes,
// rejections and cancellation requests, and the sales of iFood orders.
#include "ifood/TMerchantIfood.h"

#include <exception>

#include "database/TDM.h"
#include "ifood/OrderFiles.h"
#include "ifood/UMerchantPedido.h"
#include "net/TAPI.h"
#include "text/SystemFormat.h"

std::vector<std::vector<std::string>> TMerchantIfood::Linhas(
    const std::string& sql, const std::vector<std::string>& campos) {
  Query& venda = FDM.venda;
  venda.Close();
  venda.SetSQL(sql);
  venda.Open();
  std::vector<std::vector<std::string>> linhas;
  for (; !venda.Eof(); venda.Next()) {
    std::vector<std::string>& linha = linhas.emplace_back();
    for (const std::string& campo : campos) linha.push_back(venda.FieldByName(campo).AsString());
  }
  venda.Close();
  return linhas;
}

// --- Pushes --------------------------------------------------------------------------------------

void TMerchantIfood::RegistrarRetornoDespacho(const std::string& reference) {
  Query& qry = FDM.qry;
  qry.Close();
  qry.SetSQL(FSQL.AtualizarBuscarDespacho());
  qry.ParamByName("REFERENCE").SetString(reference);
  qry.ParamByName("RETORNO").SetString(API().ResponseStatusLine());
  qry.ExecSQL();
}

void TMerchantIfood::BuscarDespacho() {
  for (const auto& linha : Linhas(FSQL.BuscarDespacho(), {"pedido_ifood"})) {
    if (StopToken.stop_requested()) return;
    ConfirmarDispacho(linha[0]);
    if (IsAccepted(API().resposeCode)) RegistrarRetornoDespacho(linha[0]);
  }
}

void TMerchantIfood::BuscarProntoPraRetirar() {
  for (const auto& linha : Linhas(FSQL.BuscarProntoParaRetirar(), {"pedido_ifood"})) {
    if (StopToken.stop_requested()) return;
    if (IsAccepted(PedidoProntoParaRetirar(linha[0]))) RegistrarRetornoDespacho(linha[0]);
  }
}

void TMerchantIfood::BuscarVendasCanceladas() {
  for (const auto& linha :
       Linhas(FSQL.BuscarVendaIFoodCanceladoOperador(), {"pedido_ifood", "ven_027"})) {
    if (StopToken.stop_requested()) return;
    if (!IsAccepted(CancelarPedido(linha[0], "501", linha[1]))) continue;
    // Reported: the operator's cancellation is not requested again.
    Query& qry = FDM.qry;
    qry.Close();
    qry.SetSQL(FSQL.AtualizarVendaIFoodCanceladoOperador());
    qry.ParamByName("pedido_ifood").SetString(linha[0]);
    qry.ExecSQL();
  }
}

// --- Orders --------------------------------------------------------------------------------------

bool TMerchantIfood::Rejeitar(const std::string& codigo, const std::string& descricao) {
  if (!Pedido) {
    Log("Rejeitar: nenhum pedido informado");
    return false;
  }
  if (!IsAccepted(CancelarPedido(Pedido->Id, codigo, descricao))) return false;
  try {
    MoveOrderFile(Pedido->DisplayId, kPastaCanceledos, FClock);
  } catch (const std::exception& e) {
    Log(e.what());
  }
  return true;
}

bool TMerchantIfood::VerificarSolicitacaoCancelamento(const std::string& reference,
                                                      const std::string& ShortReference) {
  try {
    // Not imported yet: filing the order is the whole answer.
    if (MoveOrderFile(ShortReference, kPastaCanceledos, FClock)) return true;
  } catch (const std::exception& e) {
    Log(e.what());
    return false;
  }
  if (!VerificarPedidoIntegrado(reference)) return true;
  if (!ConfirmarCancelamento(reference)) return false;
  ExcluirVenda(reference);
  return true;
}

// --- Sales of iFood orders -----------------------------------------------------------------------

bool TMerchantIfood::VerificarPedidoIntegrado(const std::string& reference) {
  return !Linhas(Format(FSQL.BuscarPedido(), {QuotedStr(reference)}), {}).empty();
}

bool TMerchantIfood::ExecutarNoPedido(const std::string& statement, const std::string& reference) {
  if (!VerificarPedidoIntegrado(reference)) return false;
  Query& venda = FDM.venda;
  venda.Close();
  venda.SetSQL(Format(statement, {QuotedStr(reference)}));
  venda.ExecSQL();
  return true;
}

bool TMerchantIfood::ConfirmarNaBase(const std::string& reference) {
  return ExecutarNoPedido(FSQL.UpdatePedidoConnfirmado(), reference);
}

bool TMerchantIfood::CancelarPedidoNoBanco(const std::string& reference) {
  return ExecutarNoPedido(FSQL.UpdateCancelamentoPedido(), reference);
}

void TMerchantIfood::ConfirmarPedidoIntegrado(std::int64_t pIdVenda) {
  if (pIdVenda <= 0) return;
  Query qry(FDM.conexao);
  qry.SetSQL("UPDATE VENDA SET pedido_integracao_finalizou = true WHERE VEN_001 = " +
             std::to_string(pIdVenda));
  qry.ExecSQL();
}

bool TMerchantIfood::ExcluirVenda(const std::string& reference) {
  Transaction transacao(FDM.conexao);
  const auto vendas = Linhas(Format(FSQL.BuscarPedido(), {QuotedStr(reference)}), {"VEN_001"});
  if (vendas.empty()) return false;
  const std::string id = vendas.front().front();
  const auto executar = [](Query& query, const std::string& sql) {
    query.Close();
    query.SetSQL(sql);
    query.ExecSQL();
  };
  executar(FDM.vendaPagamento, "DELETE FROM VENDA_PAG_ANTECIPADO WHERE ID_VENDA= " + id);
  executar(FDM.vendaitem, "DELETE FROM VENDAITEM WHERE VEN_001 = " + id);
  executar(FDM.venda, "DELETE FROM VENDA WHERE VEN_001 =" + id);
  transacao.Commit();
  return true;
}
