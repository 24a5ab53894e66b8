/*
 * Checks TDM::Numerador, which reads the MAX of a column into qryNumerador and returns it plus
 * one, in both database modes. SetUp points the global deployment at the test database before
 * creating the data module. TearDown resets the deployment so no later test sees this one.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "DatabaseTest.h"
#include "database/TDM.h"

namespace {

class NumeradorTest : public DatabaseTest {
 protected:
  void SetUp() override {
    SetDeployment(settings);
    dm.DataModuleCreate();
  }
  void TearDown() override { SetDeployment(DeploymentSettings{}); }

  void AddProduct(int codigo, int empresa) {
    Exec("insert into produto (codigo, unidade, empresa) values (" + std::to_string(codigo) +
         ", 'UN', " + std::to_string(empresa) + ")");
  }

  TDM dm;
};

TEST_P(NumeradorTest, GivesTheLargestCodePlusOne) {
  EXPECT_EQ(dm.Numerador("PRODUTO", "CODIGO", "N", "", ""), 1);  // empty table
  AddProduct(7, 1);
  AddProduct(41, 1);
  EXPECT_EQ(dm.Numerador("PRODUTO", "CODIGO", "N", "", ""), 42);
  EXPECT_EQ(dm.qryNumerador.SQL(), "SELECT MAX(CODIGO)MAIOR FROM PRODUTO");
}

TEST_P(NumeradorTest, FilteredCountsOnlyTheMatchingRows) {
  AddProduct(41, 1);
  AddProduct(5, 2);
  // With flag "S" the column and value are appended unquoted as WHERE EMPRESA=2, and only the row
  // coded 5 matches, so the result is 5 + 1 = 6.
  EXPECT_EQ(dm.Numerador("PRODUTO", "CODIGO", "S", "EMPRESA", "2"), 6);
  EXPECT_EQ(dm.qryNumerador.SQL(), "SELECT MAX(CODIGO)MAIOR FROM PRODUTO WHERE EMPRESA=2");
  EXPECT_EQ(dm.qryNumerador.FieldByName("MAIOR").AsInteger(), 5);
  // MAX over no rows is null, which reads as zero, so the result is 1.
  EXPECT_EQ(dm.Numerador("PRODUTO", "CODIGO", "S", "EMPRESA", "3"), 1);  // no matching row
}

// No statement is meant by another flag: it runs nothing and fails.
TEST_P(NumeradorTest, AnyOtherFilterIsRefused) {
  AddProduct(41, 1);
  EXPECT_EQ(dm.Numerador("PRODUTO", "CODIGO", "N", "", ""), 42);
  EXPECT_THROW((void)dm.Numerador("PRODUTO", "CODIGO", "s", "EMPRESA", "1"), std::runtime_error);
  EXPECT_THROW((void)dm.Numerador("PRODUTO", "CODIGO", "", "", ""), std::runtime_error);
  // The refused calls leave the text of the last accepted call in place. The lowercase "s" is
  // refused too, so the flag is case-sensitive.
  EXPECT_EQ(dm.qryNumerador.SQL(), "SELECT MAX(CODIGO)MAIOR FROM PRODUTO");
}

INSTANTIATE_FOR_BOTH_MODES(NumeradorTest);

}  // namespace
