/*
 * Test fixture base that creates the data module with the given deployment settings and, on
 * teardown, destroys it and resets the settings. Exec runs SQL on the module's connection.
 */
#include "harness/DataModuleTest.h"

#include "database/Database.h"
#include "database/TDM.h"

namespace harness {

void DataModuleTest::StartDataModule(const DeploymentSettings& settings) {
  SetDeployment(settings);
  CreateDM();
  FStarted = true;
}

void DataModuleTest::TearDown() {
  if (FStarted) DestroyDM();
  SetDeployment(DeploymentSettings{});
}

void DataModuleTest::Exec(const std::string& sql) {
  Query q(DM().conexao);
  q.SetSQL(sql);
  q.ExecSQL();
}

}  // namespace harness
