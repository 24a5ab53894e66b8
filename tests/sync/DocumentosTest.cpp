#include "sync/TCategoria.h"

#include <gtest/gtest.h>

#include "sync/TMateriais.h"
#include "text/Errors.h"

namespace {

// Unset dates show as 1899-12-30, and unset numbers and text as 0 and "".
TEST(TCategoria, TheDocumentHasThePeersMemberOrderAndDates) {
  TCategoria c;
  c.cat_001 = 7;
  c.emp_001 = 1;
  c.cat_002 = "Pães & Doces";
  c.usu_001_1 = 3;
  c.dat_001_1 = TDateTime::FromParts(2026, 12, 10, 14, 5, 0);
  c.dat_001_3 = TDateTime::FromParts(2026, 12, 10, 14, 5, 0, 123);
  c.b_exibir_icone = true;
  EXPECT_EQ(c.ToJsonString(),
            R"({"dat_001_3":"2026-12-10T14:05:00.123Z","usu_001_3":0,"arquivo_img":"",)"
            R"("dat_001_1":"2026-12-10T14:05:00.000Z","usu_001_1":3,)"
            R"("cat_002":"P\u00e3es & Doces","cat_003":0,"emp_001":1,"integrado":false,)"
            R"("b_exibir_icone":true,"cat_001":7,"sit_001":0,"codigo_departamento_balanca":0,)"
            R"("dat_001_2":"1899-12-30T00:00:00.000Z","usu_001_2":0,"sincronizado":0,"dM":null})");
}

// The date keeps its 999 ms, and the quotes and apostrophe in the text survive both ways. FDM
// stays null after reading.
TEST(TCategoria, ADocumentReadsBackToTheSameValuesToTheMillisecond) {
  TCategoria c;
  c.cat_001 = 12;
  c.cat_002 = "O'Brien \"Bar\"";
  c.dat_001_2 = TDateTime::FromParts(2026, 2, 28, 23, 59, 59, 999);
  c.integrado = true;
  c.codigo_departamento_balanca = -4;
  c.sincronizado = 1;
  const auto lida = TCategoria::FromJsonString(c.ToJsonString());
  ASSERT_NE(lida, nullptr);
  EXPECT_EQ(lida->ToJsonString(), c.ToJsonString());
  EXPECT_EQ(lida->dat_001_2, c.dat_001_2);
  EXPECT_EQ(lida->cat_002, c.cat_002);
  EXPECT_EQ(lida->FDM, nullptr);

  // Empty text and a JSON null give nullptr, while an array is an error.
  EXPECT_EQ(TCategoria::FromJsonString(""), nullptr);
  EXPECT_EQ(TCategoria::FromJsonString("null\r\n"), nullptr);
  EXPECT_THROW((void)TCategoria::FromJsonString("[1]"), EConvertError);
}

TEST(TMateriais, TheDocumentFollowsThePropertiesWithLowerCaseNamesAndEndsWithDM) {
  TMateriais m;
  m.Mat_001 = 31;
  m.Mat_008 = Currency::Parse("12.5");
  m.B_venda_tamanho = true;
  m.Dat_001_1 = TDateTime::FromParts(2026, 12, 10);
  const std::string json = m.ToJsonString();
  // Only the start, a few members and the end are pinned. The 43-character tail is the closing
  // members. JsonMembers has one more entry than Properties.
  EXPECT_EQ(json.rfind(R"({"mat_001":31,"emp_001":0,"mat_002":"","mat_003":"","mat_004":"",)", 0),
            0u);
  EXPECT_NE(json.find(R"("mat_008":12.5,)"), std::string::npos);
  EXPECT_NE(json.find(R"("b_venda_tamanho":true,)"), std::string::npos);
  EXPECT_NE(
      json.find(
          R"("dat_001_1":"2026-12-10T00:00:00.000Z","dat_001_2":"1899-12-30T00:00:00.000Z",)"),
      std::string::npos);
  EXPECT_EQ(json.substr(json.size() - 43), R"("promo_preco":0,"sincronizado":0,"dM":null})");
  EXPECT_EQ(TMateriais::Class().Properties.size(), 104u);
  EXPECT_EQ(TMateriais::Class().JsonMembers.size(), 105u);

  const auto lido = TMateriais::FromJsonString(json);
  ASSERT_NE(lido, nullptr);
  EXPECT_EQ(lido->ToJsonString(), json);
  // A new material, and one read from a document without its key, is numbered when written.
  EXPECT_EQ(TMateriais().Mat_001, -1);
  EXPECT_EQ(TMateriais::FromJsonString("{}")->Mat_001, -1);
}

}  // namespace
