#pragma once
// One payment received with an imported order (a venda_pag_antecipado row), in
// TIntegracaoPedido::Pagamentos. The channel fills it; the import sets `id_venda` and writes it
// inside the order's transaction.

#include <cstdint>
#include <string>

#include "text/Currency.h"
#include "text/DateTime.h"

class TPedidoPagamento {
 public:
  std::int32_t id_empresa = 0;  // ID_EMPRESA (channels write 1)
  // ID_FORMAPGTO, the point-of-sale payment method (FORMAPGTO.FOR_001). 0 stores the method
  // described "NAO IDENTIFICADA". A value that does not fit the column fails the order.
  std::int64_t id_formapgto = 0;
  Currency valor;                // VALOR
  Currency valor_adicional;      // VALOR_ADICIONAL
  TDateTime data_hora;           // DATA_HORA (channels write now)
  std::int32_t id_situacao = 0;  // ID_SITUACAO (channels write 4)
  std::string code;              // CODE_IFOOD, the channel's payment code
  bool FormaVinculada = false;   // FORMA_VINCULADA: the channel's code maps to a payment method

  // Set by the import: VEN_001 of the new sale.
  std::int64_t id_venda = 0;
};
