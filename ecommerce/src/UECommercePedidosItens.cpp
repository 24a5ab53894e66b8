/*
 * Registers the order-item types by name: TComplementos with five fields, TItems with thirteen
 * including "complementos", and TECommercePedido with "Items". Each Class() builds its ClassInfo
 * once, on the first call, and returns that same object afterwards.
 */
#include "ecommerce/UECommercePedidosItens.h"

namespace UECommercePedidosItens {

const ClassInfo& TComplementos::Class() {
  // Property names keep their exact spelling, including the underscores of "item_nao_vinculado",
  // which TItems below registers under the same name.
  static const ClassInfo info =
      ClassBuilder<TComplementos>("TComplementos")
          .Property("valor", &TComplementos::valor)
          .Property("codigoPDV", &TComplementos::codigoPDV)
          .Property("qtde", &TComplementos::qtde)
          .Property("nome", &TComplementos::nome)
          .Property("item_nao_vinculado", &TComplementos::item_nao_vinculado)
          .Build();
  return info;
}

// This TItems is a different type from UECommercePedidos::TItems, though both register under the
// string "TItems"; only the namespace tells them apart in C++.
const ClassInfo& TItems::Class() {
  static const ClassInfo info = ClassBuilder<TItems>("TItems")
                                    .Property("valorExtra", &TItems::valorExtra)
                                    .Property("observacao", &TItems::observacao)
                                    .Property("valor", &TItems::valor)
                                    .Property("idPrato", &TItems::idPrato)
                                    .Property("fotoPrato", &TItems::fotoPrato)
                                    .Property("detalhes", &TItems::detalhes)
                                    .Property("id", &TItems::id)
                                    .Property("qtde", &TItems::qtde)
                                    .Property("nomePrato", &TItems::nomePrato)
                                    .Property("idPedido", &TItems::idPedido)
                                    .Property("codigoPDV", &TItems::codigoPDV)
                                    .Property("item_nao_vinculado", &TItems::item_nao_vinculado)
                                    .Property("complementos", &TItems::complementos)
                                    .Build();
  return info;
}

// TECommercePedido is singular, unlike UECommercePedidos::TECommercePedidos; both expose a lone
// "Items".
const ClassInfo& TECommercePedido::Class() {
  static const ClassInfo info = ClassBuilder<TECommercePedido>("TECommercePedido")
                                    .Property("Items", &TECommercePedido::Items)
                                    .Build();
  return info;
}

}  // namespace UECommercePedidosItens
