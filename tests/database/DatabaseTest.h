/*
 * Gives each parameterized test its own scratch directory, seeded database settings and open
 * connection, all built in member order when the fixture is constructed, so every test body starts
 * with the connection ready. Exec runs one statement on that connection.
 * INSTANTIATE_FOR_BOTH_MODES runs every TEST_P of a fixture once per database mode, naming each
 * run after its mode.
 */
#pragma once
// A fresh point-of-sale database per test, reached through the test server or embedded.

#include <gtest/gtest.h>

#include <string>

#include "common/DeploymentSettings.h"
#include "database/Database.h"
#include "harness/Firebird.h"
#include "harness/Harness.h"

class DatabaseTest : public ::testing::TestWithParam<harness::DatabaseMode> {
 protected:
  harness::ScratchDir scratch;
  DeploymentSettings settings = harness::FreshDatabase(GetParam(), /*seed=*/true);

  [[nodiscard]] ConnectionParams Params() const {
    return {settings.DatabasePath(), settings.firebird.Servidor, settings.firebird.Usuario,
            settings.firebird.Senha, ""};
  }
  [[nodiscard]] bool Embedded() const { return GetParam() == harness::DatabaseMode::Embedded; }

  // Runs a command on the test's connection.
  void Exec(const std::string& sql) {
    Query q(connection);
    q.SetSQL(sql);
    q.ExecSQL();
  }

  // Declared last because members are built in declaration order: Params() reads settings, which
  // must already hold the fresh database.
  Connection connection{Params()};
};

inline std::string ModeParamName(const ::testing::TestParamInfo<harness::DatabaseMode>& info) {
  return harness::ModeName(info.param);
}

#define INSTANTIATE_FOR_BOTH_MODES(Fixture)                                              \
  INSTANTIATE_TEST_SUITE_P(                                                              \
      Firebird, Fixture,                                                                 \
      ::testing::Values(harness::DatabaseMode::Server, harness::DatabaseMode::Embedded), \
      ModeParamName)
