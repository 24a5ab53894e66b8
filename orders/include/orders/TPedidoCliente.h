#pragma once
// The customer of an imported order. The channel fills it (after Inicializar) and the import
// finds the customer by telephone and updates it with these values, or creates it, inside the
// order's transaction (TIntegracaoPedido::GravarPedido). Texts are stored with the ASCII letters
// in upper case where the comments say so; a text longer than its column fails the order.

#include <cstdint>
#include <string>

class TPedidoCliente {
 public:
  // Every property back to 0 or the empty text, `id`, `id_ifood` and `Cep_Restaurante` included.
  void Inicializar();

  // Set by the import: the customer found or created (CLI_001).
  std::int64_t id = 0;

  std::int32_t id_empresa = 0;  // EMP_001
  std::string nome_fantasia;    // CLI_002, upper case
  std::string razao;            // CLI_003, upper case
  // CLI_012, the key the customer is found by. An empty telephone finds nobody: the order gets
  // a customer of its own rather than overwriting one that has no telephone.
  std::string telefone;
  std::string cpf;             // CLI_004, CPF or CNPJ (an empty one is stored empty)
  std::string complemento;     // CLI_009, upper case
  std::string logradouro;      // CEP_004, upper case
  std::string numero;          // CLI_008, upper case
  std::string referencia;      // CLI_007, upper case
  std::int32_t id_bairro = 0;  // BAI_001
  std::string bairro;          // CEP_003, upper case
  // CID_001. 0 or less asks for the city of `cep` from the postal-code service, looked up before
  // the transaction; a lookup that finds nothing leaves 0.
  std::int32_t id_cidade = 0;
  std::string cep;          // CEP_002
  std::string cidade_desc;  // CIDADE_DESC, upper case
  std::string uf;           // UF, upper case
  // ID_IFOOD; greater than 0 marks an iFood customer, whose city falls back to the store's own
  // postal code when the customer's is unknown.
  std::int64_t id_ifood = 0;
  std::string Cep_Restaurante;  // the store's postal code, for that fallback
};
