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

struct SyncDestination {
  std::int32_t Id = 0;
  std::string Descricao;
  std::string PastaSaida;    // where this store writes the documents for the peer
  std::string PastaEntrada;  // where the peer's documents for this store arrive
};

// The first check a destination fails: the message for the user and the field to focus.
struct DestinationProblem {
  enum class Field { PastaSaida, PastaEntrada };
  std::string Message;
  Field Focus;
};

// Both folders must be given (blanks alone are none) and writable here. The folders are tested
// as typed.
[[nodiscard]] std::optional<DestinationProblem> CheckDestination(const std::string& pastaSaida,
                                                                 const std::string& pastaEntrada);

class SyncSettings {
 public:
  explicit SyncSettings(TDM& dm) : FDM(dm) {}

  [[nodiscard]] bool SwitchedOn();
  void SetSwitch(bool ligada);

  // In the order of their ids.
  [[nodiscard]] std::vector<SyncDestination> Destinations();
  // The texts are stored as typed; the company numbers are 1.
  void Add(const SyncDestination& destino);
  // Throws when no destination has destino.Id (another window removed it).
  void Change(const SyncDestination& destino);
  void Remove(std::int32_t id);

 private:
  TDM& FDM;
};
