/*
 * Tests the sync destination settings. CheckDestination validates a pair of folders before saving
 * and returns the first problem, with its message and the field to focus. SyncSettings writes each
 * add, change, remove and switch change to the store's database as it happens.
 */
#include "sync/SyncSettings.h"

#include <gtest/gtest.h>

#include "SyncTest.h"

namespace {

namespace fs = std::filesystem;
using Campo = DestinationProblem::Field;

class SyncSettingsTest : public synctest::SyncTest {
 protected:
  SyncSettings destinos{*A.dm};
};

// Output is checked before input: with the output blank and the input blank too, only the output
// problem is reported. Whitespace alone counts as blank. A path inside a regular file, or one that
// does not exist, is reported as no access.
TEST_F(SyncSettingsTest, ADestinationNeedsBothFoldersGivenAndWritable) {
  const std::string boa = Pasta("boa").string();
  fs::create_directories(boa);
  harness::WriteFile(Pasta("arquivo"), "não é pasta");
  const std::string semAcesso = (Pasta("arquivo") / "dentro").string();
  struct Caso {
    const char* nome;
    std::string saida;
    std::string entrada;
    std::optional<std::pair<std::string, Campo>> falha;
  };
  const Caso casos[] = {
      {"saída vazia", "", boa, {{"Informe uma pasta de destino.", Campo::PastaSaida}}},
      {"saída em branco", "  \t ", "", {{"Informe uma pasta de destino.", Campo::PastaSaida}}},
      {"entrada em branco", boa, "   ", {{"Informe uma pasta de origem.", Campo::PastaEntrada}}},
      {"saída sem acesso",
       semAcesso,
       boa,
       {{"Você não possui acesso a pasta.", Campo::PastaSaida}}},
      {"saída inexistente",
       Pasta("nao-existe").string(),
       boa,
       {{"Você não possui acesso a pasta.", Campo::PastaSaida}}},
      {"entrada sem acesso",
       boa,
       semAcesso,
       {{"Você não possui acesso a pasta.", Campo::PastaEntrada}}},
      {"ambas boas", boa, boa, std::nullopt},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto falha = CheckDestination(c.saida, c.entrada);
    ASSERT_EQ(falha.has_value(), c.falha.has_value());
    if (falha) {
      EXPECT_EQ(falha->Message, c.falha->first);
      EXPECT_EQ(falha->Focus, c.falha->second);
    }
  }
  EXPECT_EQ(Arquivos(boa), std::vector<std::string>{});  // the write test leaves nothing
}

// Paths are stored with their trailing spaces, and both company IDs of a new destination are 1.
// The switch lives in SICRONIZACAO_DADOS of company 1 and reads back as True or False text.
TEST_F(SyncSettingsTest, EachChangeIsWrittenAtOnce) {
  destinos.Add({0, "Loja Centro", "/mnt/saida centro ", "/mnt/entrada"});
  destinos.Add({0, "Loja Norte", "/mnt/n/saida", "/mnt/n/entrada"});
  auto lista = destinos.Destinations();
  ASSERT_EQ(lista.size(), 2u);
  EXPECT_EQ(lista[0].Descricao, "Loja Centro");
  EXPECT_EQ(lista[0].PastaSaida, "/mnt/saida centro ");  // stored as typed
  EXPECT_EQ(A.Linha("SELECT IDEMPRESAPAI, IDEMPRESAFILHO FROM EMPRESA_SINCRONIZACAO WHERE ID = " +
                    std::to_string(lista[1].Id)),
            (std::map<std::string, std::string>{{"IDEMPRESAPAI", "1"}, {"IDEMPRESAFILHO", "1"}}));

  SyncDestination norte = lista[1];
  norte.PastaEntrada = "/mnt/n/nova";
  destinos.Change(norte);
  EXPECT_EQ(destinos.Destinations()[1].PastaEntrada, "/mnt/n/nova");

  destinos.Remove(lista[0].Id);
  lista = destinos.Destinations();
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0].Descricao, "Loja Norte");

  // A destination removed meanwhile is not silently taken as changed.
  norte.Id = 999;
  // Changing an ID that is no longer listed throws rather than doing nothing.
  EXPECT_THROW(destinos.Change(norte), std::runtime_error);

  for (bool ligada : {true, false}) {
    destinos.SetSwitch(ligada);
    EXPECT_EQ(destinos.SwitchedOn(), ligada);
    EXPECT_EQ(A.Linha("SELECT SICRONIZACAO_DADOS FROM EMPRESAS WHERE EMP_001 = 1")
                  .at("SICRONIZACAO_DADOS"),
              ligada ? "True" : "False");
  }
}

}  // namespace
