#include "AgentJobs.h"

#include "backup/TBackupFtp.h"
#include "backup/TBackupSeguranca.h"
#include "common/ProgressView.h"
#include "database/TDM.h"
#include "text/Errors.h"

namespace {
// The window's lights seen as the safety backup's indicators.
class LightsAsIndicators final : public ConnectionIndicators {
 public:
  explicit LightsAsIndicators(ConnectionLights* lights) : FLights(lights) {}
  void SetGreenVisible(bool visible) override {
    if (FLights) FLights->SetGreenVisible(visible);
  }
  void SetRedVisible(bool visible) override {
    if (FLights) FLights->SetRedVisible(visible);
  }

 private:
  ConnectionLights* FLights;
};
}  // namespace

// The jobs run on workers: each run has a data module of its own, since the shared one belongs to
// the window's thread.
void SafetyBackupComponent::Run(const std::string& extraFolder, ProgressView* logPane,
                                ConnectionLights* lights, std::stop_token stop) {
  TDM dm;
  try {
    dm.DataModuleCreate();
    dm.qryEmpresa.Open();  // the CNPJ of the upload's folder
  } catch (const std::exception&) {
    // The backup reports the database it cannot reach; without the company row the upload is
    // refused with its own message.
  }
  LightsAsIndicators indicators(lights);
  TBackupSeguranca job(logPane, &indicators, nullptr, &dm);
  // The job shows and logs its own failures ("Erro ao gerar backup", upload lines).
  (void)job.Image7Click(extraFolder, stop);
}

void ConfiguredBackupComponent::Run(ProgressView* logPane, std::stop_token stop) {
  TDM dm;
  dm.DataModuleCreate();
  TBackupFtp job(dm);
  job.memo = logPane;
  try {
    // Its errors end the run and reach the application's error handler, as the window's command
    // always let them.
    job.Execute(stop);
  } catch (const EJobStopped&) {
    // Ended for the program's end, which the job has written down itself: not an error.
  }
}
