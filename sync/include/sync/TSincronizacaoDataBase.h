#pragma once
// The exchange of categories and materials between stores through folders. Each destination of
// empresa_sincronizacao names an output folder, where a run writes one document file of each
// row not yet synchronized, and an input folder, whose peer files a run imports (then files them
// under "Importados", or "Erro" when refused). A run does nothing while the store's switch
// EMPRESAS.SICRONIZACAO_DADOS is off.
//
//   TSincronizacaoDataBase sync(memo);   // memo may be null: no progress lines
//   sync.Executar(dm, stop);             // one run on a data module of the caller; throws
//   sync.Sincronizar();                  // one run on a connection of its own; never throws
//
// A row is marked synchronized only once it was written to every destination that has an output
// folder, so a destination that failed gets it again at the next run. Imports are committed in
// batches, and a file is filed under "Importados" only after its row was committed.

#include <stop_token>

class Clock;
class ProgressView;
class TDM;

class TSincronizacaoDataBase {
 public:
  explicit TSincronizacaoDataBase(ProgressView* memo = nullptr, const Clock* clock = nullptr);

  // One run on a data module of its own, opened and released here. A failure is logged
  // ("Erro de integração: " + the message, folder "SINCRONIZACAO\") and not raised.
  void Sincronizar();
  // One run on dm. Ends early, between rows and between files, when stop is requested. Throws
  // when the run cannot go on (the database is unreachable, the switch cannot be read).
  void Executar(TDM& dm, const std::stop_token& stop = {});

 private:
  ProgressView* FMemo;
  const Clock* FClock;
};

// Whether the store's switch (EMPRESAS.SICRONIZACAO_DADOS of company 1) is on; off when the
// company row is missing. Throws EDatabaseError.
[[nodiscard]] bool SyncSwitchedOn(TDM& dm);
