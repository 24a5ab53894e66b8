#pragma once
// The site's list of new orders. The site answers with a bare JSON array of order objects; the
// client reads it element by element into TItems (so one malformed order does not hide the
// others), or wrapped as {"Items": [...]} with TECommercePedidos::FromJsonString. Readers return
// nullptr for "" or "null" and throw EConvertError for any other text that is not such an object.
// The caller owns the result; an order owns its customer and its item list.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "documents/JsonMapping.h"
#include "ecommerce/UECommercePedidosCliente.h"
#include "ecommerce/UECommercePedidosItens.h"
#include "text/Currency.h"

namespace UECommercePedidos {

// One order of the site.
class TItems : public JsonDocument<TItems> {
 public:
  Currency taxa;
  std::string obs;
  Currency desconto;  // added back to `total` by the import and stored as the sale's discount
  Currency troco;     // change the delivery person brings
  std::int32_t canal = 0;
  std::string dataPedido;
  std::int32_t formaPagamento = 0;  // payment kind 1..10, mapped by the company settings
  Currency valorPedido;
  std::int32_t idEndereco = 0;  // sent back with the customer request
  Currency total;               // after the discount
  std::int32_t situacao = 0;
  Currency valorPagamento;
  std::int64_t idPedido = 0;      // the site's order number: key of every status call
  std::int32_t tipoRetirada = 0;  // 0 delivery, any other value pickup at the counter
  std::int32_t idCliente = 0;     // sent back with the customer request
  Currency frete;                 // delivery fee
  std::int32_t idMotoqueiro = 0;
  std::unique_ptr<TECommercePedidosCliente> cliente;  // from the customer request
  std::unique_ptr<TECommercePedido> items;            // from the items request
  std::int32_t integrado = 0;  // not 0: the site counts the order as integrated already
  static const ClassInfo& Class();
};

class TECommercePedidos : public JsonDocument<TECommercePedidos> {
 public:
  std::vector<std::unique_ptr<TItems>> Items;
  static const ClassInfo& Class();
};

}  // namespace UECommercePedidos

using UECommercePedidos::TECommercePedidos;
