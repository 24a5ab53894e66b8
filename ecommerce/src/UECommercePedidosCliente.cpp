/*
 * Registers the fifteen customer fields of TECommercePedidosCliente by name, each tied to its
 * member pointer, in one ClassInfo that is built on the first call to Class() and shared
 * afterwards.
 */
#include "ecommerce/UECommercePedidosCliente.h"

namespace UECommercePedidosCliente {

const ClassInfo& TECommercePedidosCliente::Class() {
  using T = TECommercePedidosCliente;
  // The alias T only shortens the member pointers, and the registered type name is the string
  // passed to ClassBuilder. The static is built once and lives until the program exits.
  static const ClassInfo info = ClassBuilder<T>("TECommercePedidosCliente")
                                    .Property("email", &T::email)
                                    .Property("dataNascimento", &T::dataNascimento)
                                    .Property("status", &T::status)
                                    .Property("senha", &T::senha)
                                    .Property("idCliente", &T::idCliente)
                                    .Property("nome", &T::nome)
                                    .Property("telefone", &T::telefone)
                                    .Property("numero", &T::numero)
                                    .Property("telefone2", &T::telefone2)
                                    .Property("complemento", &T::complemento)
                                    .Property("referencia", &T::referencia)
                                    .Property("cidade", &T::cidade)
                                    .Property("endereco", &T::endereco)
                                    .Property("estado", &T::estado)
                                    .Property("nomeBairro", &T::nomeBairro)
                                    .Build();
  return info;
}

}  // namespace UECommercePedidosCliente
