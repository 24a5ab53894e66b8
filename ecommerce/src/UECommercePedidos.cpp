/*
 * Registers, for two order types, a ClassInfo that pairs each property name with a pointer to the
 * member it reads and writes. TItems gets its twenty order fields and TECommercePedidos gets its
 * single "Items". Each Class() builds its description on the first call and returns that same
 * object afterwards, so callers may keep the reference.
 */
#include "ecommerce/UECommercePedidos.h"

namespace UECommercePedidos {

const ClassInfo& TItems::Class() {
  // A function-local static is initialized once, on the first call, and C++11 makes that
  // initialization safe when threads race. The strings are the registered names, so renaming a
  // member only touches its pointer here, while changing a string changes the name.
  static const ClassInfo info = ClassBuilder<TItems>("TItems")
                                    .Property("taxa", &TItems::taxa)
                                    .Property("obs", &TItems::obs)
                                    .Property("desconto", &TItems::desconto)
                                    .Property("troco", &TItems::troco)
                                    .Property("canal", &TItems::canal)
                                    .Property("dataPedido", &TItems::dataPedido)
                                    .Property("formaPagamento", &TItems::formaPagamento)
                                    .Property("valorPedido", &TItems::valorPedido)
                                    .Property("idEndereco", &TItems::idEndereco)
                                    .Property("total", &TItems::total)
                                    .Property("situacao", &TItems::situacao)
                                    .Property("valorPagamento", &TItems::valorPagamento)
                                    .Property("idPedido", &TItems::idPedido)
                                    .Property("tipoRetirada", &TItems::tipoRetirada)
                                    .Property("idCliente", &TItems::idCliente)
                                    .Property("frete", &TItems::frete)
                                    .Property("idMotoqueiro", &TItems::idMotoqueiro)
                                    .Property("cliente", &TItems::cliente)
                                    .Property("items", &TItems::items)
                                    .Property("integrado", &TItems::integrado)
                                    .Build();
  return info;
}

const ClassInfo& TECommercePedidos::Class() {
  static const ClassInfo info = ClassBuilder<TECommercePedidos>("TECommercePedidos")
                                    .Property("Items", &TECommercePedidos::Items)
                                    .Build();
  return info;
}

}  // namespace UECommercePedidos
