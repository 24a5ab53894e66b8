/*
 * Resets an order's customer to its default-constructed values.
 */
#include "orders/TPedidoCliente.h"

void TPedidoCliente::Inicializar() { *this = TPedidoCliente{}; }
