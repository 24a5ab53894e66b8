#pragma once
// The items of a site order. The site answers the items request with a JSON array that may hold
// `false` entries besides the items; the client keeps the object entries and reads them wrapped as
// {"Items": [...]} with TECommercePedido::FromJsonString (nullptr for "" or "null",
// EConvertError otherwise when it is not such an object). The caller owns the result.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "documents/JsonMapping.h"
#include "text/Currency.h"

namespace UECommercePedidosItens {

// An add-on of a dish. The prefixes "1/2", "1/3" and "1/4" of `nome` mark a pizza fraction.
class TComplementos : public JsonDocument<TComplementos> {
 public:
  Currency valor;
  std::string codigoPDV;  // point-of-sale product code; empty or "0" when the site has none
  Currency qtde;
  std::string nome;
  bool item_nao_vinculado = false;  // set by the client: the import created the product
  static const ClassInfo& Class();
};

class TItems : public JsonDocument<TItems> {
 public:
  Currency valorExtra;
  std::string observacao;
  Currency valor;  // unit price
  std::int32_t idPrato = 0;
  std::string fotoPrato;
  std::string detalhes;
  std::int32_t id = 0;
  Currency qtde;
  std::string nomePrato;      // a name containing PIZZA switches the add-on rule
  std::int64_t idPedido = 0;  // the site's order numbers outgrow 32 bits
  std::string codigoPDV;      // point-of-sale product code; empty or "0" when the site has none
  bool item_nao_vinculado = false;  // set by the client: the import created the product
  std::vector<std::unique_ptr<TComplementos>> complementos;
  static const ClassInfo& Class();
};

// The item list of one order.
class TECommercePedido : public JsonDocument<TECommercePedido> {
 public:
  std::vector<std::unique_ptr<TItems>> Items;
  static const ClassInfo& Class();
};

}  // namespace UECommercePedidosItens

using UECommercePedidosItens::TECommercePedido;
