/*
 * Checks how TTabela turns a described object into INSERT and UPDATE text and runs it on store A's
 * Firebird database. Columns come from the object's properties and values are written as SQL
 * literals. The key column moves into an update's WHERE, and new rows take keys after the table's
 * largest. The fixture installs a global comma-decimal locale and a "," deployment separator, so
 * numbers such as 1234.5 must still reach the SQL with a point. Text statements are compared with
 * those run with bound values, and failures must come back as false, an exception or a log line.
 */
#include "sync/TTabela.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <locale>

#include "SyncTest.h"
#include "sync/TCategoria.h"
#include "sync/TMateriais.h"
#include "text/Errors.h"

namespace {

using synctest::Contem;

// A locale whose numbers use "," as the decimal separator, as a Brazilian desktop's does.
struct VirgulaDecimal : std::numpunct<char> {
  // Under these overrides 1234.5 would print as "1.234,5", a form the expected SQL never shows.
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

class TTabelaTest : public synctest::SyncTest {
 protected:
  // std::locale::global returns the previous global locale. It is kept here and restored in the
  // destructor, so later tests run under the old one.
  TTabelaTest()
      : FLocaleAnterior(
            std::locale::global(std::locale(std::locale::classic(), new VirgulaDecimal))) {
    // The deployment is told about the comma too, so both the C++ locale and the settings say ','.
    settings.sistema.SeparadorDecimal = ",";
    SetDeployment(settings);
  }
  ~TTabelaTest() override { std::locale::global(FLocaleAnterior); }

  // dat_001_1 has no milliseconds and dat_001_3 has 123, while dat_001_2 keeps its default. The
  // name holds a quote to show escaping.
  static TCategoria Categoria() {
    TCategoria c;
    c.cat_001 = 7;
    c.emp_001 = 1;
    c.cat_002 = "O'Brien Bebidas";
    c.sit_001 = 1;
    c.usu_001_1 = 3;
    c.usu_001_2 = 4;
    c.usu_001_3 = 5;
    c.dat_001_1 = TDateTime::FromParts(2026, 12, 10, 14, 5, 0);
    c.dat_001_3 = TDateTime::FromParts(2026, 12, 10, 14, 5, 0, 123);
    c.cat_003 = 2;
    c.b_exibir_icone = true;
    return c;
  }

  // The price, a negative Icms and a four-decimal promotion price show how the point, the sign and
  // small fractions are written.
  static TMateriais Material() {
    TMateriais m;
    m.Mat_001 = 31;
    m.Emp_001 = 1;
    m.Mat_003 = "Pão d'água";
    m.Mat_004 = "789";
    m.Mat_008 = Currency::Parse("1234.5");
    m.Dat_001_1 = TDateTime::FromParts(2026, 12, 10, 14, 5, 0);  // a date: the time is dropped
    m.Mat_013 = TDateTime::FromParts(2026, 1, 2);
    m.Icms = Currency::FromInt(-3);
    m.B_venda_tamanho = true;
    m.Promo_preco = Currency::Parse("0.0001");
    m.Cat_001 = 7;
    return m;
  }

 private:
  std::locale FLocaleAnterior;
};

TEST_F(TTabelaTest, CategoryStatementsFollowTheValueRulesAndRunOnFirebird) {
  TCategoria c = Categoria();
  TTabela tabela(*A.dm, c, "categoria", "cat_001");
  // Quotes are doubled ('O''Brien'). Dates are written dd.mm.yyyy hh:nn:ss, with ".123" only when
  // milliseconds are set, and a default date is written as null. Booleans are True/False, and
  // unset text and numbers are '' and 0.
  EXPECT_EQ(tabela.PrepararInsert(),
            "INSERT INTO categoria (cat_001,emp_001,cat_002,sit_001,usu_001_1,usu_001_2,"
            "usu_001_3,dat_001_1,dat_001_2,dat_001_3,cat_003,b_exibir_icone,arquivo_img,"
            "codigo_departamento_balanca,integrado,sincronizado) VALUES (7,1,'O''Brien Bebidas',"
            "1,3,4,5,'10.12.2026 14:05:00',null,'10.12.2026 14:05:00.123',2,True,'',0,False,0)");
  ASSERT_TRUE(tabela.ExecutarSQL(tabela.PrepararInsert()));
  EXPECT_EQ(A.Linha("SELECT CAT_002, DAT_001_1, DAT_001_2, DAT_001_3, B_EXIBIR_ICONE, INTEGRADO "
                    "FROM CATEGORIA WHERE CAT_001 = 7"),
            (std::map<std::string, std::string>{{"CAT_002", "O'Brien Bebidas"},
                                                {"DAT_001_1", "2026-12-10 14:05:00.000"},
                                                {"DAT_001_2", "<null>"},
                                                {"DAT_001_3", "2026-12-10 14:05:00.123"},
                                                {"B_EXIBIR_ICONE", "True"},
                                                {"INTEGRADO", "False"}}));

  c.cat_002 = "Bebidas 'geladas'";
  // A default TDateTime becomes null in an update too, so dat_001_1 is cleared in the row.
  c.dat_001_1 = TDateTime{};
  c.integrado = true;
  // The key cat_001 leaves the SET list and forms the WHERE. After a boolean, the separator
  // carries a space, as in "True, arquivo_img".
  EXPECT_EQ(tabela.PrepararUpdate(),
            "UPDATE categoria SET emp_001=1,cat_002='Bebidas ''geladas''',sit_001=1,usu_001_1=3,"
            "usu_001_2=4,usu_001_3=5,dat_001_1=null,dat_001_2=null,"
            "dat_001_3='10.12.2026 14:05:00.123',cat_003=2,b_exibir_icone=True, arquivo_img='',"
            "codigo_departamento_balanca=0,integrado=True, sincronizado=0 WHERE cat_001 = 7");
  ASSERT_TRUE(tabela.ExecutarSQL(tabela.PrepararUpdate()));
  EXPECT_EQ(A.Linha("SELECT CAT_002, DAT_001_1, INTEGRADO FROM CATEGORIA WHERE CAT_001 = 7"),
            (std::map<std::string, std::string>{
                {"CAT_002", "Bebidas 'geladas'"}, {"DAT_001_1", "<null>"}, {"INTEGRADO", "True"}}));
  // Each statement run is logged in the root log, prefixed with "SQL: ".
  EXPECT_TRUE(Contem(Log(""), "SQL: UPDATE categoria SET emp_001=1,"));
}

TEST_F(TTabelaTest, MaterialStatementsListAllColumnsAndRunOnFirebird) {
  TMateriais m = Material();
  TTabela tabela(*A.dm, m, "Materiais", "Mat_001");
  // Date columns such as Dat_001_1 get only dd.mm.yyyy. Numbers keep the point (1234.5, -3,
  // 0.0001) despite the comma locale.
  EXPECT_EQ(tabela.PrepararInsert(),
            "INSERT INTO Materiais (Mat_001,Emp_001,Mat_002,Mat_003,Mat_004,Uni_001,Mat_005,"
            "Mat_007,Mat_008,Mtp_001,Mat_009,Mat_010,Sit_001,Mat_011,Usu_001_1,Usu_001_2,Usu_001_3,"
            "Dat_001_1,Dat_001_2,Dat_001_3,Mat_006,Mat_012,Mat_013,Mat_014,Mat_015,Mar_001,Gar_001,"
            "Val_001,Mat_017,Cat_001,Mat_018,Mat_019,Mat_020,Mat_021,Orm_codigo,Cfop_consumidor,"
            "Cfop_revendedor,Icms,Iva,Redbasecalcst,Redbasecalcicms,Cst_consumidor,Cst_revendedor,"
            "Ipi,Pis_codigo,Pis,Cofins,Pis_codigo_entrada,Pis_codigo_saida,Cof_codigo_entrada,"
            "Cof_codigo_saida,Ncm,Cso_codigo,Mat_aliqmunicipal,Mat_aliqestadual,Mat_aliqfederal,"
            "Tempo_producao,Tipo_producao,Valor_tam_p,Valor_tam_m,Valor_tam_g,Valor_tam_gg,"
            "B_venda_tamanho,Tamanho_padrao,Valor_tam_extra,Valor_tabela2,B_peso_balanca,"
            "B_exporta_peso_balanca,Cest,B_exige_alterar_preco_venda,Dias_validade,Tara_balanca,"
            "Valor_atacado,B_exige_70pc_valor_unit,Cfop_venda_outra_uf,Cfop_devolucao,"
            "Cfop_devolucao_outra_uf,Cfop_garantia,Cfop_garantia_outra_uf,Codigo_anp,Arquivo_img,"
            "Id_setor,Descricao_cardapio,Informacoes_nutricionais,Qtdeatacado2,Qtdeatacado,"
            "Fracionado,Trabalha_como_fracionado,Calcula_comissao,Trabalha_pacote,Tipo_produto,"
            "Trabalha_kit,Id_kit,Controlar_estoque,Integrado,Impressora_producao,Impressao2,"
            "Promo_ativa,Promo_diaini,Promo_diaini_hora,Promo_diafim,Promo_diafim_hora,Promo_preco,"
            "sincronizado) VALUES (31,1,'','Pão d''água','789',0,'','',1234.5,0,0,'',0,'',0,0,0,"
            "'10.12.2026',null,null,0,0,'02.01.2026',0,0,0,0,0,0,7,0,'',0,0,0,'','',-3,0,0,0,0,0,0,"
            "0,0,0,0,0,0,0,'',0,0,0,0,0,'',0,0,0,0,True,'',0,0,False,False,'',False,0,0,0,False,'',"
            "'','','','','','',0,'','',0,0,False,False,False,False,0,False,0,False,False,'','',"
            "False,'','','','',0.0001,0)");
  ASSERT_TRUE(tabela.ExecutarSQL(tabela.PrepararInsert()));
  // Read back, the date-only columns show no time and the promotion price keeps its four decimals.
  EXPECT_EQ(A.Linha("SELECT MAT_003, MAT_008, DAT_001_1, DAT_001_2, MAT_013, ICMS, PROMO_PRECO, "
                    "B_VENDA_TAMANHO, FRACIONADO FROM MATERIAIS WHERE MAT_001 = 31"),
            (std::map<std::string, std::string>{{"MAT_003", "Pão d'água"},
                                                {"MAT_008", "1234.5"},
                                                {"DAT_001_1", "2026-12-10"},
                                                {"DAT_001_2", "<null>"},
                                                {"MAT_013", "2026-01-02"},
                                                {"ICMS", "-3"},
                                                {"PROMO_PRECO", "0.0001"},
                                                {"B_VENDA_TAMANHO", "True"},
                                                {"FRACIONADO", "False"}}));
  EXPECT_EQ(tabela.PrepararUpdate(),
            "UPDATE Materiais SET Emp_001=1,Mat_002='',Mat_003='Pão d''água',Mat_004='789',"
            "Uni_001=0,Mat_005='',Mat_007='',Mat_008=1234.5,Mtp_001=0,Mat_009=0,Mat_010='',"
            "Sit_001=0,Mat_011='',Usu_001_1=0,Usu_001_2=0,Usu_001_3=0,Dat_001_1='10.12.2026',"
            "Dat_001_2=null,Dat_001_3=null,Mat_006=0,Mat_012=0,Mat_013='02.01.2026',Mat_014=0,"
            "Mat_015=0,Mar_001=0,Gar_001=0,Val_001=0,Mat_017=0,Cat_001=7,Mat_018=0,Mat_019='',"
            "Mat_020=0,Mat_021=0,Orm_codigo=0,Cfop_consumidor='',Cfop_revendedor='',Icms=-3,Iva=0,"
            "Redbasecalcst=0,Redbasecalcicms=0,Cst_consumidor=0,Cst_revendedor=0,Ipi=0,"
            "Pis_codigo=0,Pis=0,Cofins=0,Pis_codigo_entrada=0,Pis_codigo_saida=0,"
            "Cof_codigo_entrada=0,Cof_codigo_saida=0,Ncm='',Cso_codigo=0,Mat_aliqmunicipal=0,"
            "Mat_aliqestadual=0,Mat_aliqfederal=0,Tempo_producao=0,Tipo_producao='',Valor_tam_p=0,"
            "Valor_tam_m=0,Valor_tam_g=0,Valor_tam_gg=0,B_venda_tamanho=True, Tamanho_padrao='',"
            "Valor_tam_extra=0,Valor_tabela2=0,B_peso_balanca=False, B_exporta_peso_balanca=False,"
            " Cest='',B_exige_alterar_preco_venda=False, Dias_validade=0,Tara_balanca=0,"
            "Valor_atacado=0,B_exige_70pc_valor_unit=False, Cfop_venda_outra_uf='',"
            "Cfop_devolucao='',Cfop_devolucao_outra_uf='',Cfop_garantia='',"
            "Cfop_garantia_outra_uf='',Codigo_anp='',Arquivo_img='',Id_setor=0,"
            "Descricao_cardapio='',Informacoes_nutricionais='',Qtdeatacado2=0,Qtdeatacado=0,"
            "Fracionado=False, Trabalha_como_fracionado=False, Calcula_comissao=False,"
            " Trabalha_pacote=False, Tipo_produto=0,Trabalha_kit=False, Id_kit=0,"
            "Controlar_estoque=False, Integrado=False, Impressora_producao='',Impressao2='',"
            "Promo_ativa=False, Promo_diaini='',Promo_diaini_hora='',Promo_diafim='',"
            "Promo_diafim_hora='',Promo_preco=0.0001,sincronizado=0 WHERE Mat_001 = 31");
  // The update is built from the object's current values, so the new price 0.5 is what reaches the
  // row.
  m.Mat_008 = Currency::Parse("0.5");
  ASSERT_TRUE(tabela.ExecutarSQL(tabela.PrepararUpdate()));
  EXPECT_EQ(A.Linha("SELECT MAT_008 FROM MATERIAIS WHERE MAT_001 = 31").at("MAT_008"), "0.5");
}

// What runs is the statement with its values bound; it must store what its text says.
TEST_F(TTabelaTest, TheBoundStatementsStoreWhatTheirTextSays) {
  // Copies the row and drops its key, so two rows that differ only in key compare equal.
  const auto semChave = [](std::map<std::string, std::string> linha, const char* chave) {
    linha.erase(chave);
    return linha;
  };
  TCategoria c = Categoria();
  TTabela categorias(*A.dm, c, "categoria", "cat_001");
  // Row 7 comes from the text statement and row 8 from the bound Inserir with the same values, so
  // the two rows must match apart from the key.
  ASSERT_TRUE(categorias.ExecutarSQL(categorias.PrepararInsert()));
  c.cat_001 = 8;
  ASSERT_TRUE(categorias.Inserir());
  EXPECT_EQ(semChave(A.Linha("SELECT * FROM CATEGORIA WHERE CAT_001 = 8"), "CAT_001"),
            semChave(A.Linha("SELECT * FROM CATEGORIA WHERE CAT_001 = 7"), "CAT_001"));
  // Row 8 is then updated through the bound Atualizar and row 7 through the text update, with the
  // same values, including dat_001_3 cleared to null.
  c.cat_002 = "Outro 'nome'";
  c.dat_001_3 = TDateTime{};
  ASSERT_TRUE(categorias.Atualizar());
  c.cat_001 = 7;
  ASSERT_TRUE(categorias.ExecutarSQL(categorias.PrepararUpdate()));
  EXPECT_EQ(semChave(A.Linha("SELECT * FROM CATEGORIA WHERE CAT_001 = 8"), "CAT_001"),
            semChave(A.Linha("SELECT * FROM CATEGORIA WHERE CAT_001 = 7"), "CAT_001"));

  TMateriais m = Material();
  TTabela materiais(*A.dm, m, "Materiais", "Mat_001");
  ASSERT_TRUE(materiais.ExecutarSQL(materiais.PrepararInsert()));
  m.Mat_001 = 32;
  // The same comparison for materials, whose statement covers every column.
  ASSERT_TRUE(materiais.Inserir());
  EXPECT_EQ(semChave(A.Linha("SELECT * FROM MATERIAIS WHERE MAT_001 = 32"), "MAT_001"),
            semChave(A.Linha("SELECT * FROM MATERIAIS WHERE MAT_001 = 31"), "MAT_001"));
}

// GetLastID returns the largest key plus one, or 1 on an empty table.
TEST_F(TTabelaTest, NewRowsAreNumberedFromOneAndAfterTheLargestKey) {
  TCategoria modelo;
  TTabela tabela(*A.dm, modelo, "categoria", "cat_001");
  EXPECT_EQ(tabela.GetLastID("cat_001", "categoria"), 1);

  // A key of 0 or below makes Gravar pick a new one: 0 gets 1 on the empty table, then -1 gets 2.
  for (int chave : {0, -1}) {
    SCOPED_TRACE(chave);
    TCategoria c = Categoria();
    c.cat_001 = chave;
    c.FDM = A.dm.get();
    ASSERT_TRUE(c.Gravar());
    EXPECT_EQ(c.cat_001, chave == 0 ? 1 : 2);
  }
  A.Exec("INSERT INTO CATEGORIA (CAT_001, CAT_002) VALUES (41, 'Antiga')");
  // A row inserted outside TTabela with key 41 moves the next key to 42.
  EXPECT_EQ(tabela.GetLastID("cat_001", "categoria"), 42);
}

// Key 7 is already taken, so Inserir moves the row to 8, writes the new key back into the object
// and logs the change.
TEST_F(TTabelaTest, AKeyTakenMeanwhileIsReplacedByTheNextFreeOne) {
  A.IncluirCategoria(7, "Outra");
  TCategoria c = Categoria();
  c.FDM = A.dm.get();
  ASSERT_TRUE(c.Inserir());
  EXPECT_EQ(c.cat_001, 8);
  EXPECT_EQ(A.Linha("SELECT CAT_002 FROM CATEGORIA WHERE CAT_001 = 8").at("CAT_002"),
            "O'Brien Bebidas");
  EXPECT_TRUE(
      Contem(Log(""), "TTabela.Inserir: a chave 7 de categoria já está em uso; nova chave 8"));
}

// Inside one WriteSession the largest key is read once. With 4 in the table, the inserts take 5
// and 6 from that single read.
TEST_F(TTabelaTest, ARunOfInsertsReadsTheLargestKeyOnceAndAgainWhenAnotherWriterTookOne) {
  WriteSession sessao(*A.dm);
  const auto inserir = [&](const std::string& nome) {
    TCategoria c = Categoria();
    c.cat_001 = 0;
    c.cat_002 = nome;
    c.FDM = A.dm.get();
    c.FSessao = &sessao;
    EXPECT_TRUE(c.Inserir()) << nome;
    return c.cat_001;
  };
  A.IncluirCategoria(4, "Existente");
  EXPECT_EQ(inserir("Primeira"), 5);
  EXPECT_EQ(inserir("Segunda"), 6);
  const auto contarLeituras = [&] {
    const auto log = Log("");
    return std::count(log.begin(), log.end(),
                      "SQL: SELECT COALESCE(MAX(cat_001), 0) + 1 AS ID FROM categoria");
  };
  EXPECT_EQ(contarLeituras(), 1);

  // The point-of-sale program numbered a row meanwhile.
  A.IncluirCategoria(7, "Do caixa");
  EXPECT_EQ(inserir("Terceira"), 8);
  EXPECT_EQ(contarLeituras(), 2);
  EXPECT_TRUE(
      Contem(Log(""), "TTabela.Inserir: a chave 7 de categoria já está em uso; nova chave 8"));
  EXPECT_EQ(A.Linha("SELECT CAT_002 FROM CATEGORIA WHERE CAT_001 = 7").at("CAT_002"), "Do caixa");
}

// Firebird refuses the INSERT of a too-long name. Inserir returns false, two root-log lines start
// with "TTabela.ExecutarSQL: ", and no row is stored.
TEST_F(TTabelaTest, FailuresAreReportedAndLoggedNeverTakenForSuccess) {
  // A statement the database refuses: two lines in the root log.
  TCategoria longa = Categoria();
  longa.cat_002 = std::string(100, 'x');
  longa.FDM = A.dm.get();
  EXPECT_FALSE(longa.Inserir());
  const auto log = Log("");
  EXPECT_TRUE(Contem(log, "TTabela.ExecutarSQL: INSERT INTO categoria ("));
  EXPECT_EQ(
      std::count_if(log.begin(), log.end(),
                    [](const std::string& m) { return m.rfind("TTabela.ExecutarSQL: ", 0) == 0; }),
      2);
  EXPECT_EQ(A.Inteiro("SELECT COUNT(*) FROM CATEGORIA"), 0);

  // An update that changes no row.
  TCategoria ausente = Categoria();
  ausente.FDM = A.dm.get();
  EXPECT_FALSE(ausente.Gravar());
  EXPECT_FALSE(ausente.Atualizar());
  EXPECT_TRUE(Contem(Log(""), "TTabela.Atualizar: nenhum registro de categoria com cat_001 = 7"));

  // Without a data module nothing runs.
  TCategoria semModulo = Categoria();
  // Existe needs a data module. Without FDM it throws std::logic_error.
  EXPECT_THROW((void)semModulo.Existe(), std::logic_error);
}

// A described class that is no row: a nested object has no column value.
class TSemColuna : public Persistent {
 public:
  std::int32_t cat_001 = 5;
  std::unique_ptr<TCategoria> Categoria;
  // Both members are registered as properties, so TTabela meets the nested object when it lists
  // columns.
  static const ClassInfo& Class() {
    static const ClassInfo info = ClassBuilder<TSemColuna>("TSemColuna")
                                      .Property("cat_001", &TSemColuna::cat_001)
                                      .Property("Categoria", &TSemColuna::Categoria)
                                      .Build();
    return info;
  }
  const ClassInfo& GetClassInfo() const override { return Class(); }
};

TEST_F(TTabelaTest, AStatementThatCannotBeBuiltRunsNothing) {
  TSemColuna objeto;
  TTabela semColuna(*A.dm, objeto, "categoria", "cat_001");
  // Building fails with EConvertError, while Inserir and Gravar report false instead of throwing.
  EXPECT_THROW((void)semColuna.PrepararInsert(), EConvertError);
  EXPECT_FALSE(semColuna.Inserir());
  EXPECT_FALSE(semColuna.Gravar());

  // Without its key the UPDATE would change every row.
  TCategoria c = Categoria();
  // "codigo" is not a property of TCategoria, so the WHERE has no value. PrepararUpdate throws
  // rather than emit an UPDATE without a key.
  TTabela outraChave(*A.dm, c, "categoria", "codigo");
  EXPECT_THROW((void)outraChave.PrepararUpdate(), EConvertError);
  EXPECT_FALSE(outraChave.Atualizar());
  // No statement was run: the root log holds no "SQL: " line, only the refusal.
  EXPECT_FALSE(Contem(Log(""), "SQL: "));
  EXPECT_TRUE(Contem(Log(""), "TTabela.Atualizar: UPDATE de categoria sem a chave codigo"));
}

}  // namespace
