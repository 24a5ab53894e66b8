#pragma once
// One row of an imported sale: a main item (Tipo_produto 0) or one of its add-ons
// (Tipo_produto 1), in TIntegracaoPedido::Itens in the order the rows are to be numbered. The
// channel fills the first group of fields; the import fills the second while it writes the
// order, inside the order's transaction:
//   - the product is the one whose MAT_004 equals ExternalCode or ExternalId (an empty code never
//     matches); when none does, the import creates it (code ExternalId, or ExternalCode when the
//     id is empty; description `descricao` in upper case; price `valor_unitario`) and sets
//     `item_nao_vinculado`;
//   - the row's total ITE_005 is valor_unitario x quantidade in money arithmetic (four places,
//     halves to even); `valor_total` is the channel's own figure and is not written.

#include <cstdint>
#include <string>

#include "text/Currency.h"

class TPedidoItem {
 public:
  // --- Filled by the channel --------------------------------------------------------------
  std::int32_t id_empresa = 0;            // EMP_001 (channels write 1)
  Currency quantidade;                    // ITE_002
  Currency valor_unitario;                // ITE_003; also the price of a product the import creates
  Currency valor_total;                   // the channel's total; not written
  std::string obs;                        // ITE_006, this row's observation
  std::string ite_008, ite_011, ite_012;  // one-letter flags (channels write "N")
  std::int32_t ite_013 = 0;               // channels write 0
  std::int32_t sit_001 = 0;               // item status (channels write 4)
  Currency desconto;                      // DESCONTO
  std::int32_t touch_pai = 0;             // TOUCH_PAI; less than 1 is stored as NULL
  std::int32_t item_fracionado = 0;       // ITEM_FRACIONADO: 1 for a fraction of a parent product
  std::string ExternalCode;               // the channel's product code
  std::string ExternalId;                 // the channel's product id
  std::int32_t iTotalSubitensItens = 0;   // number of the channel item's sub-items
  std::string descricao;                  // the product's name (log lines, created products)
  std::int32_t Tipo_produto = 0;          // TIPO_PRODUTO: 0 main item, 1 add-on

  // --- Set by the import ----------------------------------------------------------------------
  std::int64_t id_venda = 0;        // VEN_001 of the new sale
  std::int32_t sequencia = 0;       // ITE_001: the row's place in Itens, from 1
  std::int32_t id_produto = 0;      // MAT_001
  bool item_nao_vinculado = false;  // ITEM_NAO_VINCULADO: the product was created by this order
};
