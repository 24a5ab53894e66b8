#pragma once
// The order import record: an order from an outside channel (iFood, the shop's site) becomes one
// complete delivery sale of the point of sale, or nothing.
//
//   TIntegracaoPedido pedido(ctx.dm);          // the run's own data module, never DM()
//   pedido.FDir = "SITE\\";
//   pedido.Inicializar();                      // when the record is reused for the next order
//   pedido.pedido_ifood = "4711";              // the order's id at its channel, and
//   pedido.canal = 2;                          // the channel: the exactly-once key
//   pedido.Cliente.telefone = "11 99999-0000"; ... the header fields ...
//   pedido.Itens.push_back(item);              // main items, each followed by its add-ons
//   pedido.Pagamentos.push_back(pagamento);
//   const OrderImportResult r = pedido.GravarPedido();
//   if (r.Succeeded()) ConfirmAtTheChannel(r.SaleId);   // network calls only after the commit
//
// GravarPedido looks up the customer's city first (a web request, outside any transaction), then
// writes everything in one database transaction on the data module's connection: the order's
// products, the customer, the sale header (VEN_029 from the sale sequence, VEN_001 the largest id
// plus one), the items, the payments and the finish flags. It commits once. Any error rolls all
// of it back: no row of the order stays in any table and QTDE_COMPRA is untouched. A new id taken
// at the same moment by another writer (the point of sale numbers the same tables) is retried in
// a fresh transaction a few times. An order whose key a sale already holds writes nothing and
// succeeds as AlreadyImported, since the channels deliver an order more than once by design.
//
// The import logs its steps into FDir (the customer and city steps into the log root); a
// failure's reason is logged there too, so a caller only shows it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orders/TPedidoCliente.h"
#include "orders/TPedidoItem.h"
#include "orders/TPedidoPagamento.h"
#include "text/Clock.h"
#include "text/Currency.h"
#include "text/DateTime.h"

class TDM;

enum class ImportOutcome {
  Imported,         // the sale was written and committed
  AlreadyImported,  // a sale already holds this order: nothing was written
  Failed,           // nothing was written; Reason tells why
};

struct OrderImportResult {
  ImportOutcome Outcome = ImportOutcome::Failed;
  // The new sale, or the one that already holds the order (it may since have been removed by a
  // cancellation); 0 when the import failed.
  std::int64_t SaleId = 0;
  // Why the order was not imported, in Portuguese, as logged; empty otherwise.
  std::string Reason;

  // Imported or AlreadyImported: the channel may acknowledge the order.
  [[nodiscard]] bool Succeeded() const { return Outcome != ImportOutcome::Failed; }
};

// Everything one order carries; Inicializar empties all of it at once.
struct ImportRecordFields {
  // --- The order's parts ------------------------------------------------------------------
  TPedidoCliente Cliente;
  std::vector<TPedidoItem> Itens;  // rows in order: each main item followed by its add-ons
  std::vector<TPedidoPagamento> Pagamentos;

  // --- The exactly-once key: a sale holding both already is this order -------------------------
  std::string pedido_ifood;  // PEDIDO_IFOOD: the order's id at its channel; must not be empty
  std::int32_t canal = 0;    // CANAL: 1 iFood, 2 the shop's site

  // --- Header fields (VENDA) ----------------------------------------------------------------
  std::int32_t id_empresa = 0;  // EMP_001 (channels write 1)
  std::int64_t id_usuario = 0;  // USU_001_1, the operator (channels write 3)
  Currency entrega;             // VEN_008, the delivery fee
  Currency total;               // the order's total before `desconto`: VEN_009 = total - desconto
  Currency desconto;            // only through VEN_009
  std::string tipo;             // VEN_024 (channels write "D")
  TDateTime data_hora;          // VEN_004
  TDateTime data_hora2;         // DAT_001_1
  std::string ven_023;          // VEN_023 (channels write "N")
  std::string cpf_cliente;      // CPF_CLIENTE
  std::string desconto_ifood;   // DESCONTO_IFOOD
  // OBSERVACAO_IFOOD: stored as its first 200 characters, ASCII letters in upper case.
  std::string observacao_ifood;
  std::int32_t ifood_status = 0;  // IFOOD_STATUS (channels write 0)
  std::string id_ifood_novo;      // ID_IFOOD_NOVO, the order's second id (iFood's display id)
  bool b_taxa_entrega = false;    // B_TAXA_ENTREGA
  bool RETIRADA_BALCAO = false;   // RETIRADA_BALCAO
  // A scheduled order stores the date of data_agendamento (DATA_AGENDAMENTO) and the time of day
  // of hora_agendamento (HORA_AGENDAMENTO), midnight included; an order that is not scheduled
  // stores NULL in both. The three are back at their empty values after a successful import.
  bool agendado = false;
  TDateTime data_agendamento;
  TDateTime hora_agendamento;
  std::int32_t status = 0;        // SIT_001 (channels write 8)
  Currency total_desconto_ifood;  // TOTAL_DESCONTO_IFOOD
  Currency desconto_total;        // VEN_007 and DESCONTO_TOTAL
  Currency TAXA_ADICIONAL_IFOOD;  // TAXA_ADICIONAL_IFOOD
  Currency TrocoIfood;            // TROCO_IFOOD, the change to give
  Currency TROCO_NOVO;            // TROCO_NOVO, the same change (second copy)
  bool confirmou_ifood = false;   // CONFIRMOU_IFOOD
  std::string DeliveryDateTime;   // DELIVERYDATETIME, as the channel sent it
  std::string Nome_loja;          // NOME_LOJA
  std::string Merchant_id;        // MERCHANT_ID
  // The store accepts orders automatically (INTEGRACAO_ACEITA_AUTOMATICO): the finished sale
  // is also marked IMPRIMIR_AUTOMATICO and CONFIRMOU_IFOOD, in the same transaction.
  bool imprimir_automatico = false;

  // --- Set by GravarPedido (0 again after a failure, as are the items' and payments' ids) -----
  std::int64_t id = 0;                 // VEN_001
  std::int64_t id_cliente = 0;         // CLI_001 (Cliente.id)
  std::int64_t sequencia = 0;          // VEN_029
  std::int64_t id_caixa_abertura = 0;  // the newest open cash register, 1 when none is open
};

class TIntegracaoPedido : public ImportRecordFields {
 public:
  // Statements run on dm.conexao (queries of the record's own, never the module's shared
  // ones); dm must outlive the record. `clock` gives the time of the log lines.
  explicit TIntegracaoPedido(TDM& dm, const Clock* clock = nullptr);
  ~TIntegracaoPedido();
  TIntegracaoPedido(const TIntegracaoPedido&) = delete;
  TIntegracaoPedido& operator=(const TIntegracaoPedido&) = delete;

  // Empties the record for the next order: every field of ImportRecordFields back to 0, false or
  // the empty text (the change and the total discount too, so nothing of one order reaches the
  // next), the customer empty, no items and no payments. FDir stays.
  void Inicializar();

  // Writes the whole order as described above. Never throws: every failure is a Failed result.
  // Must not be called while dm.conexao has a transaction of its own open.
  [[nodiscard]] OrderImportResult GravarPedido();

  // Log subfolder of the record's messages, e.g. "SITE\\" or "IFOOD\\"; empty is the log root.
  std::string FDir;

 private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;
};
