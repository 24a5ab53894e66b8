#pragma once
// The store's settings of the exchange as the configuration dialog edits them: the switch
// EMPRESAS.SICRONIZACAO_DADOS of company 1 and the destinations of empresa_sincronizacao. Every
// change is written at once; failures throw EDatabaseError (or std::runtime_error with a message
// for the user).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TDM;

struct DestinoSincronizacao {
  std::int32_t Id = 0;
  std::string Descricao;
  std::string PastaSaida;    // where this store writes the documents for the peer
  std::string PastaEntrada;  // where the peer's documents for this store arrive
};

// The first check a destination fails: the message for the user and the field to focus.
struct FalhaDestino {
  enum class Campo { PastaSaida, PastaEntrada };
  std::string Mensagem;
  Campo Foco;
};

// Both folders must be given (blanks alone are none) and writable here. The folders are tested
// as typed.
[[nodiscard]] std::optional<FalhaDestino> ValidarDestino(const std::string& pastaSaida,
                                                         const std::string& pastaEntrada);

class TDestinosSincronizacao {
 public:
  explicit TDestinosSincronizacao(TDM& dm) : FDM(dm) {}

  [[nodiscard]] bool LerChave();
  void GravarChave(bool ligada);

  // In the order of their ids.
  [[nodiscard]] std::vector<DestinoSincronizacao> Listar();
  // The texts are stored as typed; the company numbers are 1.
  void Incluir(const DestinoSincronizacao& destino);
  // Throws when no destination has destino.Id (another window removed it).
  void Alterar(const DestinoSincronizacao& destino);
  void Remover(std::int32_t id);

 private:
  TDM& FDM;
};
