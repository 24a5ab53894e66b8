#pragma once
// The steps that write one order, each inside the order's transaction, on statements prepared
// once per import record. A step that fails logs the system's line for it and throws with the
// step named in the message; the caller rolls the transaction back.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "ColumnLimits.h"
#include "NextIdReader.h"
#include "common/TFuncoesIFood.h"
#include "database/Database.h"
#include "orders/TSQL.h"
#include "text/Clock.h"

class TIntegracaoPedido;
class TPedidoCliente;
class TPedidoItem;
class TPedidoPagamento;

class OrderWriter {
 public:
  OrderWriter(Connection& conexao, const Clock* clock);

  // Outside any transaction, once: the agent's table of imported orders exists and the limits
  // of the columns an order fills are known.
  void Preparar();
  [[nodiscard]] bool Preparado() const { return FPreparado; }

  // The sale that already holds the order (by the agent's table of imported orders or by the
  // sale's own PEDIDO_IFOOD and CANAL); 0 when none does.
  [[nodiscard]] std::int64_t VendaDoPedido(const std::string& pedido, std::int32_t canal);

  // Finds the product of the item or creates it; sets id_produto and item_nao_vinculado.
  void ConsistirProdutos(TPedidoItem& item, const std::string& dir);
  // Finds the customer by telephone and updates it, or creates it; sets and returns its id.
  std::int64_t BuscarCliente(TPedidoCliente& cliente);
  // The sale header with its sequence, id and cash register, the customer's purchase count and
  // the record of the imported order. Sets pedido.id, sequencia and id_caixa_abertura.
  void GravarCabecalho(TIntegracaoPedido& pedido);
  void GravarPedidoItem(const TPedidoItem& item, const std::string& dir);
  void GerarPagamento(TPedidoPagamento& pagamento);
  // The finish flags: import finished, and automatic printing when the store accepts orders
  // automatically.
  void Finalizar(std::int64_t idVenda, bool imprimirAutomatico);

 private:
  [[nodiscard]] std::int32_t GetIdProduto(const TPedidoItem& item, const std::string& dir);
  [[nodiscard]] std::int32_t FormaPagamentoPadrao();
  void BindCliente(Query& query, const TPedidoCliente& cliente) const;
  // The item step's lines, each block closed by an empty line.
  void LogItem(const std::string& dir, std::initializer_list<std::string> lines) const;

  Connection& FConexao;
  const Clock* FClock;
  TFuncoesIFood FFuncao;
  TSQL FSQL;
  ColumnLimits FLimits;
  bool FPreparado = false;

  Query FPedidoImportado;
  Query FMarcarImportado;
  Query FBuscarProduto;
  NextIdReader FIdMaterial;
  Query FInserirMaterial;
  Query FBuscarCliente;
  NextIdReader FIdCliente;
  Query FInserirCliente;
  Query FUpdateCliente;
  Query FSequencia;
  NextIdReader FIdVenda;
  Query FCaixaAberto;
  Query FInserirVenda;
  Query FQtdeCompra;
  Query FInserirItem;
  Query FFormaPadrao;
  Query FInserirPagamento;
  Query FFinalizou;
  Query FImprimir;
};
