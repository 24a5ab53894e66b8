#pragma once
// The customer of a site order, as the site's customer request answers it (one JSON object).
// Read with TECommercePedidosCliente::FromJsonString: nullptr for "" or "null", EConvertError for
// any other text that is not such an object. The caller owns the result.

#include <cstdint>
#include <string>

#include "documents/JsonMapping.h"

namespace UECommercePedidosCliente {

class TECommercePedidosCliente : public JsonDocument<TECommercePedidosCliente> {
 public:
  std::string email;
  std::string dataNascimento;
  std::int32_t status = 0;
  std::string senha;  // sent by the site with the record; never used or logged here
  std::int32_t idCliente = 0;
  std::string nome;      // trade and legal name of the customer row
  std::string telefone;  // the customer's key in the point-of-sale database
  std::string numero;
  std::string telefone2;
  std::string complemento;
  std::string referencia;
  std::string cidade;
  std::string endereco;
  std::string estado;
  std::string nomeBairro;
  static const ClassInfo& Class();
};

}  // namespace UECommercePedidosCliente

using UECommercePedidosCliente::TECommercePedidosCliente;
