#pragma once
// The city (CIDADES.CID_001) of a postal code, through a ViaCEP-compatible service: the service
// gives the code's IBGE municipality code, and the city is the row whose CID_003 holds it plain
// ("3550308") or dotted ("35.503.08"). For an iFood order whose customer's code finds no city,
// the store's own code stands in.
//
//   TPedidoBuscarCodCidade busca(dm);
//   busca.Cep = "01001-000";
//   busca.Executar();          // busca.Id_Cidade: the city, or 0
//
// The service is the deployment's CEP/URL (its base: the request is URL + "/<8 digits>/json/"),
// asked with a time-out of CEP/TempoLimiteMs; an empty URL switches the lookup off. Its answers
// (found or unknown) are kept per postal code for the life of the process; a failed request is
// not kept, so the next order asks again. A lookup never fails an order: every failure leaves
// Id_Cidade at 0 and writes a log line.

#include <cstdint>
#include <string>

#include "text/Clock.h"

class TDM;

class TPedidoBuscarCodCidade {
 public:
  // The city rows are read on dm.conexao.
  explicit TPedidoBuscarCodCidade(TDM& dm, const Clock* clock = nullptr);

  std::string Cep;              // the postal code to look up (any punctuation)
  std::string Cidade;           // the city's name; carried, not used by the lookup
  std::int32_t Id_Cidade = 0;   // the result; 0 when not found
  std::string Cep_Restaurante;  // the store's postal code
  bool Ifood = false;           // allow the fallback to Cep_Restaurante

  // Sets Id_Cidade from Cep. Never throws.
  void Executar();

 private:
  // The city of one postal code; 0 (and a log line) when there is none or the lookup fails.
  [[nodiscard]] std::int32_t CidadeDoCep(const std::string& cep) const;

  TDM& FDM;
  const Clock* FClock;
};
