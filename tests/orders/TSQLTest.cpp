/*
 * Tests the statement texts that TSQL returns by running them on the point-of-sale schema that the
 * PointOfSaleTest fixture supplies. Each test seeds rows through small helpers that paste SQL
 * literals into INSERT texts. It then either runs a TSQL statement, filling its placeholders
 * through Format or binding its parameters, and reads the result back through Query, Column or
 * Scalar. The checks cover result columns and their order, which parameter lands in which column,
 * quoting, the filters of each selection, per-kind payment sums, SqlDate formatting, the
 * synchronization switch and the sale sequence. All queries share the fixture's connection
 * DM().conexao.
 */
#include "orders/TSQL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "PointOfSaleTest.h"
#include "text/Currency.h"
#include "text/Errors.h"
#include "text/SystemFormat.h"

namespace {

using Names = std::vector<std::string>;

// The :NAME parameters of a statement text, as the caller binds them.
std::set<std::string> ParameterNames(const std::string& sql) {
  // A set, so a name written twice in the text counts once, matching how the caller binds it once
  // by name.
  std::set<std::string> names;
  // Group 1 is the name without its colon: "A = :ID AND B = :ID" yields {"ID"}. A time literal
  // such as '10:20' gives no match, because a name cannot start with a digit.
  const std::regex pattern(":([A-Za-z_][A-Za-z0-9_]*)");
  for (auto it = std::sregex_iterator(sql.begin(), sql.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    names.insert((*it)[1]);
  }
  return names;
}

// Binds a value written as an SQL literal: TRUE/FALSE, 'text' (dates too; the engine converts
// them to the column's type), a decimal as money, or a whole number.
void BindLiteral(Param& param, const std::string& literal) {
  // Only the exact uppercase words are booleans. Anything else that has neither a leading quote
  // nor a dot reaches std::stoll, which throws on non-digits.
  if (literal == "TRUE" || literal == "FALSE") {
    param.SetBoolean(literal == "TRUE");
  } else if (literal.front() == '\'') {
    std::string text;
    // The loop starts after the opening quote and stops before the closing one. Tracing
    // "'O''HARA'": O, then a quote whose twin is skipped, then HARA, giving O'HARA. The literal
    // "''" gives an empty string.
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
      text += literal[i];
      if (literal[i] == '\'') ++i;  // a doubled quote is one quote
    }
    param.SetString(text);
  } else if (literal.find('.') != std::string::npos) {
    param.SetCurrency(Currency::Parse(literal));
  } else {
    // A 64-bit parse, so identifiers above 2^32 such as 4294967307 bind intact.
    param.SetLargeInt(std::stoll(literal));
  }
}

// Fixture whose sql member supplies the statement texts under test. The static helpers write rows
// through the fixture's Exec.
class TSQLTest : public PointOfSaleTest {
 protected:
  TSQL sql;

  // The server evaluates this text, so rows are stamped with noon of the server's own current day.
  // A timestamp in the middle of the day stays inside that date.
  static std::string Today() { return "DATEADD(12 HOUR TO CAST(CURRENT_DATE AS TIMESTAMP))"; }
  // Same noon timestamp, but `days` days before the server's current date. It is used for the
  // "yesterday" and "outside the range" rows.
  static std::string DaysAgo(int days) {
    return "DATEADD(12 HOUR TO CAST(CURRENT_DATE - " + std::to_string(days) + " AS TIMESTAMP))";
  }
  // Reads the date from the server so that bound date parameters match the day that Today() rows
  // carry.
  static TDateTime ServerToday() {
    Query q(DM().conexao);
    q.SetSQL("SELECT CURRENT_DATE FROM RDB$DATABASE");
    q.Open();
    return q.Fields(0).AsDateTime();
  }

  // A marketplace sale as the status pushes see it.
  static void Order(std::int64_t id, const std::string& reference, int canal, int situacao,
                    const std::string& when, const std::string& retorno,
                    const std::string& taxaEntrega) {
    // The when, retorno and taxaEntrega arguments are pasted as raw SQL, so callers pass "NULL",
    // "''" or "TRUE". Only the reference goes through QuotedStr. Company 1, IFOOD_STATUS 0 and
    // opening 2 are fixed.
    Exec(
        "INSERT INTO VENDA (VEN_001, EMP_001, VEN_004, SIT_001, CANAL, PEDIDO_IFOOD, "
        "RETORNO_DESPACHAR, B_TAXA_ENTREGA, IFOOD_STATUS, ID_CAIXA_ABERTURA) VALUES (" +
        std::to_string(id) + ", 1, " + when + ", " + std::to_string(situacao) + ", " +
        std::to_string(canal) + ", " + QuotedStr(reference) + ", " + retorno + ", " + taxaEntrega +
        ", 0, 2)");
  }

  // A sale of a register opening, for the reports.
  static void Sale(std::int64_t id, std::int64_t caixa, const std::string& when,
                   const std::string& total, int situacao = 1) {
    // The sale has discount and fee (VEN_007, VEN_008) of zero, type 'B', channel 0 and user 1.
    // The total is raw SQL text and situacao defaults to 1.
    Exec(
        "INSERT INTO VENDA (VEN_001, EMP_001, VEN_004, VEN_007, VEN_008, VEN_009, VEN_024, "
        "SIT_001, CANAL, USU_001_1, ID_CAIXA_ABERTURA, DESCONTO_TOTAL) VALUES (" +
        std::to_string(id) + ", 1, " + when + ", 0, 0, " + total + ", 'B', " +
        std::to_string(situacao) + ", 0, 1, " + std::to_string(caixa) + ", 0)");
  }
  // Writes a cash movement of register 2 for a sale. It defaults to an entry ('E') classified 'V'
  // and stamped today, and valor is raw SQL text.
  static void Movement(std::int64_t venda, int forma, const std::string& valor,
                       const std::string& when = Today(), const std::string& tipo = "E",
                       const std::string& classificacao = "V") {
    Exec(
        "INSERT INTO CAIXAITEM (ID_CAIXA, ID_VENDA, ID_FORMAPGTO, VALOR, DATA, TIPO_MOVIMENTO, "
        "CLASSIFICACAO) VALUES (2, " +
        std::to_string(venda) + ", " + std::to_string(forma) + ", " + valor + ", " + when + ", " +
        QuotedStr(tipo) + ", " + QuotedStr(classificacao) + ")");
  }
  // Writes a register opening dated three days ago with situation 5. Only the synchronization flag
  // varies between calls.
  static void Opening(std::int64_t id, int sincronizado) {
    Exec(
        "INSERT INTO CAIXA (ID_CAIXA, ID_EMPRESA, ID_USUARIO, DATA_ABERTURA, ID_SITUACAO, "
        "SINCRONIZADOINTEGRACAO) VALUES (" +
        std::to_string(id) + ", 1, 1, " + DaysAgo(3) + ", 5, " + std::to_string(sincronizado) +
        ")");
  }

  // Runs a statement with its parameters bound from SQL literals, then checks that each
  // parameter's value is now in its column of the row that `where` selects.
  struct Pair {
    // Parameter name as the statement spells it; ParamByName receives it unchanged.
    const char* param;
    const char* column;
    // The same text is both bound through BindLiteral and compared in SQL, so a value and its
    // check cannot drift apart.
    const char* literal;
  };
  static void ExpectEachParameterInItsColumn(const std::string& statement, const std::string& table,
                                             const std::string& where,
                                             const std::vector<Pair>& pairs) {
    Query q(DM().conexao);
    q.SetSQL(statement);
    // Requires one pair per parameter, so no parameter of the statement goes unchecked. A failed
    // ASSERT returns from this helper.
    ASSERT_EQ(q.ParamCount(), static_cast<int>(pairs.size()));
    for (const Pair& p : pairs) BindLiteral(q.ParamByName(p.param), p.literal);
    q.ExecSQL();
    // Exactly one row must be written, which lets `where` name that single row.
    ASSERT_EQ(q.RowsAffected(), 1);
    // The text ends in " AND " so that each check appends one comparison, for example "SELECT
    // COUNT(*) FROM VENDA WHERE VEN_001 = 1 AND VEN_009 = 90.5".
    const std::string row = "SELECT COUNT(*) FROM " + table + " WHERE " + where + " AND ";
    for (const Pair& p : pairs) {
      SCOPED_TRACE(std::string(p.param) + " -> " + p.column);
      std::string check = row;
      check.append(p.column).append(" = ").append(p.literal);
      // A count of 0 means the value went to another column, or was converted differently than the
      // SQL literal.
      EXPECT_EQ(Scalar(check), 1);
    }
  }
};

// Result columns of BuscarVenda in order. OPERADOR sits at index 4 and its duplicate OPERADOR_1 at
// index 16, which a later test reads by position.
const Names kColunasVenda = {"CANAL",        "DATACAIXA",    "STATUS",     "VALORCOMISSAO",
                             "OPERADOR",     "VENDEDOR",     "ENTREGADOR", "GARCOM",
                             "NMESA",        "IDVENDALOCAL", "DATAHORA",   "TOTAL",
                             "DESCONTO",     "ACRESCIMO",    "SUBTOTAL",   "JUSTIFICATIVA",
                             "OPERADOR_1",   "TIPOVENDA",    "IDCAIXA",    "VALORDINHEIRO",
                             "VALORCREDITO", "VALORDEBITO",  "VALORFIADO", "VALORTRANSFERENCIA",
                             "VALORONLINE",  "VALOROUTROS"};

// Result columns of BuscarTotalVendas in order; TOTAL_1 is the second TOTAL.
const Names kColunasTotalVendas = {"CANAL",         "ID_VENDA",
                                   "DATACAIXA",     "STATUS",
                                   "TOTAL",         "VALORCOMISSAO",
                                   "NMESA",         "IDVENDALOCAL",
                                   "DATAHORA",      "TOTAL_1",
                                   "DESCONTO",      "ACRESCIMO",
                                   "TOTALBALCAO",   "TOTALMESAS",
                                   "TOTALDELIVERY", "IDCAIXA",
                                   "QTDEITENS",     "VALORDINHEIRO",
                                   "VALORCREDITO",  "VALORDEBITO",
                                   "VALORFIADO",    "VALORTRANSFERENCIA",
                                   "VALORONLINE",   "VALOROUTROS"};

// Every statement of the library runs on the point-of-sale schema: selects yield the columns
// their callers read (all of them, in order, where the statement lists them), and the others
// execute. Parameters are NULL unless a key column needs a value.
TEST_F(TSQLTest, EveryStatementRunsOnThePointOfSaleSchema) {
  // The exact flag decides whether the column list must match in full and in order, or only be
  // contained. The values map supplies numbers for key parameters, and every other parameter is
  // bound as NULL.
  struct Case {
    const char* name;
    std::string text;
    Names columns;  // empty: a statement without a result set
    bool exact = true;
    std::map<std::string, std::int64_t> values = {};
  };
  // The text is pasted into date placeholders, so the server's current date fills them.
  const std::string hoje = "current_date";
  // Format fills each statement's placeholders in order. For BuscarVenda these are the start date,
  // the end date and an extra clause appended to its filter.
  const Case cases[] = {
      {"BuscarCliente",
       sql.BuscarCliente(),
       {"ID", "ID_EMPRESA", "NOME_FANTASIA", "RAZAO", "TELEFONE", "CPF_CNPJ"}},
      {"InserirCliente", sql.InserirCliente(), {}, true, {{"id", 1}}},
      {"UpdateClienteCliente", sql.UpdateClienteCliente(), {}, true, {{"id", 1}}},
      {"BuscarCidade", sql.BuscarCidade(), {"CID_001", "CID_003"}, false},
      {"BuscarProduto",
       Format(sql.BuscarProduto(), {QuotedStr("1"), QuotedStr("2")}),
       {"ID", "DESCRICAO", "CODIGO", "TRABALHA_PACOTE"}},
      {"InserirMaterial", sql.InserirMaterial(), {}, true, {{"ID", 1}}},
      {"BuscarProdutos",
       sql.BuscarProdutos(),
       {"ID", "DESCRICAO", "ID_CATEGORIA", "ESTOQUEMIN", "QUANTIDADE", "CUSTO", "VALOR"}},
      {"BuscarCategorias", sql.BuscarCategorias(), {"ID", "DESCRICAO"}},
      {"BuscarProdutoComposicao",
       Format(sql.BuscarProdutoComposicao(), {" AND ID_SETOR = 2"}),
       {"ID_COMPOSICAO", "DESCRICAO", "VALOR_CUSTO", "ESTOQUE_MINIMO", "ID_SITUACAO", "ID_EMPRESA",
        "ID_UNIDADE", "RENDIMENTO", "CODIGO_REF", "ID_SETOR"}},
      {"BuscarProdutoComposicaoEstoque",
       sql.BuscarProdutoComposicaoEstoque(),
       {"ID", "ID_SETOR", "ID_COMPOSICAO", "QUANTIDADE", "DESCRICAO"}},
      {"BuscarSequenciaVenda", sql.BuscarSequenciaVenda(), {"SEQUENCIA"}},
      {"InserirVenda", sql.InserirVenda(), {}, true, {{"ID", 1}}},
      {"InserirVendaItem", sql.InserirVendaItem(), {}, true, {{"ID_VENDA", 1}, {"SEQUENCIA", 1}}},
      {"InserirVendaPagamento", sql.InserirVendaPagamento(), {}},
      {"BuscarPedido",
       Format(sql.BuscarPedido(), {QuotedStr("x")}),
       {"VEN_001", "PEDIDO_IFOOD", "SIT_001"},
       false},
      {"UpdatePedidoConnfirmado", Format(sql.UpdatePedidoConnfirmado(), {QuotedStr("x")}), {}},
      {"UpdateCancelamentoPedido", Format(sql.UpdateCancelamentoPedido(), {QuotedStr("x")}), {}},
      {"BuscarDespacho", sql.BuscarDespacho(), {"PEDIDO_IFOOD"}},
      {"BuscarDespachoSite", sql.BuscarDespachoSite(), {"PEDIDO_IFOOD"}},
      {"BuscarProntoParaRetirar", sql.BuscarProntoParaRetirar(), {"PEDIDO_IFOOD"}},
      {"AtualizarBuscarDespacho", sql.AtualizarBuscarDespacho(), {}},
      {"BuscarVendaIFoodCanceladoOperador",
       sql.BuscarVendaIFoodCanceladoOperador(),
       {"VEN_027", "PEDIDO_IFOOD"}},
      {"AtualizarVendaIFoodCanceladoOperador", sql.AtualizarVendaIFoodCanceladoOperador(), {}},
      {"BuscarVenda", Format(sql.BuscarVenda(), {hoje, hoje, std::string(" AND V.CANAL = 1")}),
       kColunasVenda},
      {"BuscarVendaEncerradas", sql.BuscarVendaEncerradas(), kColunasVenda},
      {"BuscarTotalVendas", sql.BuscarTotalVendas(), kColunasTotalVendas},
      {"BuscarVendaItens",
       Format(sql.BuscarVendaItens(), {std::int64_t{1}, std::string()}),
       {"IDVENDALOCAL", "IDITEMLOCAL", "VALORITEM", "QTDE"}},
      {"BuscarVendaItensNaoIntegrados",
       Format(sql.BuscarVendaItensNaoIntegrados(), {hoje, hoje, std::string()}),
       {"IDVENDALOCAL"}},
      {"UpdateVenda", sql.UpdateVenda(), {}},
      {"UpdateVendaItens", sql.UpdateVendaItens(), {}},
      {"BuscaCortesia", sql.BuscaCortesia(), {"TOTAL"}},
      {"SelectDadosTabelaCaixaAbertura",
       Format(sql.SelectDadosTabelaCaixaAbertura(), {hoje}),
       {"USU_002", "ID_CAIXA", "DATA_ABERTURA"},
       false},
      {"SelectDadosTabelaCaixaFechado",
       Format(sql.SelectDadosTabelaCaixaFechado(), {hoje, hoje, std::string()}),
       {"USU_002", "ID_CAIXA", "DATA_FECHAMENTO"},
       false},
      {"UpdateCaixa", sql.UpdateCaixa(), {}},
      {"Buscarformapagamento",
       Format(sql.Buscarformapagamento(), {QuotedStr("DIN")}),
       {"ID_FORMA"}},
      {"BuscarformapagamentoDinheiro", sql.BuscarformapagamentoDinheiro(), {"ID_FORMA"}},
      {"InsertIntegracaoPedido", sql.InsertIntegracaoPedido(), {}, true, {{"ID", 1}}},
      {"InsertIntegracaoPedidoCliente", sql.InsertIntegracaoPedidoCliente(), {}, true, {{"ID", 1}}},
      {"InsertIntegracaoPedidoItem", sql.InsertIntegracaoPedidoItem(), {}, true, {{"ID", 1}}},
      {"InsertIntegracaoPedidoSubItem", sql.InsertIntegracaoPedidoSubItem(), {}, true, {{"ID", 1}}},
      {"InsertIntegracaoPedidoPagamento",
       sql.InsertIntegracaoPedidoPagamento(),
       {},
       true,
       {{"ID", 1}}},
      {"BuscarSincronizacaoDados", BuscarSincronizacaoDados(), {"SICRONIZACAO_DADOS"}},
      {"AtualizarSincronizacaoDados", AtualizarSincronizacaoDados(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A statement that throws records a failure for its own case, and the loop goes on to the next
    // one.
    try {
      Query q(DM().conexao);
      q.SetSQL(c.text);
      // The regex count is compared with ParamCount, so the Query and the text must agree on how
      // many distinct parameters the statement has.
      const std::set<std::string> names = ParameterNames(c.text);
      EXPECT_EQ(q.ParamCount(), static_cast<int>(names.size()));
      for (const std::string& name : names) {
        auto value = c.values.find(name);
        if (value == c.values.end()) {
          // Clear leaves the parameter NULL, which is enough for non-key columns.
          q.ParamByName(name).Clear();
        } else {
          q.ParamByName(name).SetLargeInt(value->second);
        }
      }
      // An empty column list means the statement has no result set. It is executed, and `continue`
      // skips Open.
      if (c.columns.empty()) {
        q.ExecSQL();
        continue;
      }
      q.Open();
      const Names actual = q.FieldNames();
      if (c.exact) {
        EXPECT_EQ(actual, c.columns);
      } else {
        // Only presence is checked, in any position, for statements whose result set has more
        // columns than listed.
        for (const std::string& column : c.columns) {
          EXPECT_NE(std::find(actual.begin(), actual.end(), column), actual.end()) << column;
        }
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// The statements that write rows pair each parameter with its own column.
TEST_F(TSQLTest, InsertsAndUpdatesPutEachParameterIntoItsColumn) {
  // Client id 4294967307 is 2^32 + 11, so the CLI_001 check fails if the column or binding keeps
  // only 32 bits. Dates and times are bound as text and converted by the engine.
  ExpectEachParameterInItsColumn(
      sql.InserirVenda(), "VENDA", "VEN_001 = 1",
      {{"ID", "VEN_001", "1"},
       {"ID_EMPRESA", "EMP_001", "11"},
       {"ID_CLIENTE", "CLI_001", "4294967307"},
       {"ID_USUARIO", "USU_001_1", "13"},
       {"ENTREGA", "VEN_008", "5.99"},
       {"TOTAL", "VEN_009", "90.5"},
       {"TIPO", "VEN_024", "'D'"},
       {"SEQUENCIA", "VEN_029", "14"},
       {"STATUS", "SIT_001", "8"},
       {"DATA_HORA", "VEN_004", "'2024-03-02 10:20:30'"},
       {"DATA_HORA2", "DAT_001_1", "'2024-03-02 10:20:31'"},
       {"VEN_023", "VEN_023", "'N'"},
       {"CPF_CLIENTE", "CPF_CLIENTE", "'12345678909'"},
       {"ID_CAIXA_ABERTURA", "ID_CAIXA_ABERTURA", "15"},
       {"PEDIDO_IFOOD", "PEDIDO_IFOOD", "'pedido-1'"},
       {"DESCONTO", "VEN_007", "1.25"},
       {"DESCONTO_IFOOD", "DESCONTO_IFOOD", "'1'"},
       {"OBSERVACAO_IFOOD", "OBSERVACAO_IFOOD", "'SEM CEBOLA'"},
       {"DATA_AGENDAMENTO", "DATA_AGENDAMENTO", "'2024-03-05'"},
       {"HORA_AGENDAMENTO", "HORA_AGENDAMENTO", "'19:30:00'"},
       {"B_TAXA_ENTREGA", "B_TAXA_ENTREGA", "TRUE"},
       {"IFOOD_STATUS", "IFOOD_STATUS", "16"},
       {"CANAL", "CANAL", "17"},
       {"ID_IFOOD_NOVO", "ID_IFOOD_NOVO", "'novo-1'"},
       {"RETIRADA_BALCAO", "RETIRADA_BALCAO", "FALSE"},
       {"TOTAL_DESCONTO_IFOOD", "TOTAL_DESCONTO_IFOOD", "2.5"},
       {"TAXA_ADICIONAL_IFOOD", "TAXA_ADICIONAL_IFOOD", "0.99"},
       {"TROCO_IFOOD", "TROCO_IFOOD", "10.75"},
       {"TROCO_NOVO", "TROCO_NOVO", "10.5"},
       {"CONFIRMOU_IFOOD", "CONFIRMOU_IFOOD", "TRUE"},
       {"DELIVERYDATETIME", "DELIVERYDATETIME", "'2024-03-02T11:00:00Z'"},
       {"MERCHANT_ID", "MERCHANT_ID", "'merchant-1'"},
       {"NOME_LOJA", "NOME_LOJA", "'Loja'"},
       {"DESCONTO_TOTAL", "DESCONTO_TOTAL", "3.75"}});

  // A sale item is keyed by sale and sequence, hence the two-column `where`.
  ExpectEachParameterInItsColumn(sql.InserirVendaItem(), "VENDAITEM",
                                 "VEN_001 = 1 AND ITE_001 = 22",
                                 {{"ID_EMPRESA", "EMP_001", "23"},
                                  {"ID_VENDA", "VEN_001", "1"},
                                  {"SEQUENCIA", "ITE_001", "22"},
                                  {"ID_PRODUTO", "MAT_001", "24"},
                                  {"QUANTIDADE", "ITE_002", "2.5"},
                                  {"VALOR_UNITARIO", "ITE_003", "7.5"},
                                  {"VALOR_TOTAL", "ITE_005", "18.75"},
                                  {"OBS", "ITE_006", "'sem sal'"},
                                  {"ITE_008", "ITE_008", "'A'"},
                                  {"ITE_011", "ITE_011", "'B'"},
                                  {"ITE_012", "ITE_012", "'C'"},
                                  {"ITE_013", "ITE_013", "25"},
                                  {"SIT_001", "SIT_001", "4"},
                                  {"DESCONTO", "DESCONTO", "0.5"},
                                  {"ITEM_NAO_VINCULADO", "ITEM_NAO_VINCULADO", "TRUE"},
                                  {"TOUCH_PAI", "TOUCH_PAI", "26"},
                                  {"ITEM_FRACIONADO", "ITEM_FRACIONADO", "27"},
                                  {"TIPO_PRODUTO", "TIPO_PRODUTO", "28"}});

  // Here the parameter names differ from the columns in two pairs: CODE goes to CODE_IFOOD and
  // VINCULADA goes to FORMA_VINCULADA.
  ExpectEachParameterInItsColumn(sql.InserirVendaPagamento(), "VENDA_PAG_ANTECIPADO",
                                 "ID_VENDA = 1",
                                 {{"ID_VENDA", "ID_VENDA", "1"},
                                  {"ID_EMPRESA", "ID_EMPRESA", "32"},
                                  {"ID_FORMAPGTO", "ID_FORMAPGTO", "33"},
                                  {"VALOR", "VALOR", "40.5"},
                                  {"DATA_HORA", "DATA_HORA", "'2024-03-02 10:20:30'"},
                                  {"ID_SITUACAO", "ID_SITUACAO", "4"},
                                  {"CODE", "CODE_IFOOD", "'DIN'"},
                                  {"VINCULADA", "FORMA_VINCULADA", "TRUE"},
                                  {"VALOR_ADICIONAL", "VALOR_ADICIONAL", "1.5"}});

  // The lowercase parameter names are looked up exactly as the statement spells them.
  ExpectEachParameterInItsColumn(sql.InserirCliente(), "CLIENTES", "CLI_001 = 4294967307",
                                 {{"id", "CLI_001", "4294967307"},
                                  {"id_empresa", "EMP_001", "42"},
                                  {"nome_fantasia", "CLI_002", "'FANTASIA'"},
                                  {"razao", "CLI_003", "'RAZAO'"},
                                  {"telefone", "CLI_012", "'11999990000'"},
                                  {"CPF", "CLI_004", "'12345678909'"},
                                  {"COMPLEMENTO", "CLI_009", "'APTO 1'"},
                                  {"LOGRADOURO", "CEP_004", "'RUA A'"},
                                  {"ID_BAIRRO", "BAI_001", "43"},
                                  {"BAIRRO", "CEP_003", "'CENTRO'"},
                                  {"ID_CIDADE", "CID_001", "44"},
                                  {"CEP", "CEP_002", "'01001000'"},
                                  {"CIDADE_DESC", "CIDADE_DESC", "'SAO PAULO'"},
                                  {"UF", "UF", "'SP'"},
                                  {"NUMERO", "CLI_008", "'100'"},
                                  {"ID_IFOOD", "ID_IFOOD", "45"},
                                  {"REFERENCIA", "CLI_007", "'PERTO DA PRACA'"}});

  // The update runs on the row inserted above. 'O''HARA' binds as O'HARA, and CPF becomes an empty
  // string rather than NULL.
  ExpectEachParameterInItsColumn(sql.UpdateClienteCliente(), "CLIENTES", "CLI_001 = 4294967307",
                                 {{"id", "CLI_001", "4294967307"},
                                  {"id_empresa", "EMP_001", "52"},
                                  {"nome_fantasia", "CLI_002", "'O''HARA'"},
                                  {"razao", "CLI_003", "'O''HARA LTDA'"},
                                  {"telefone", "CLI_012", "'11888880000'"},
                                  {"CPF", "CLI_004", "''"},
                                  {"COMPLEMENTO", "CLI_009", "'CASA 2'"},
                                  {"LOGRADOURO", "CEP_004", "'RUA B'"},
                                  {"ID_BAIRRO", "BAI_001", "53"},
                                  {"BAIRRO", "CEP_003", "'MOOCA'"},
                                  {"ID_CIDADE", "CID_001", "54"},
                                  {"CEP", "CEP_002", "'03101000'"},
                                  {"CIDADE_DESC", "CIDADE_DESC", "'SANTOS'"},
                                  {"UF", "UF", "'RJ'"},
                                  {"NUMERO", "CLI_008", "'200'"},
                                  {"ID_IFOOD", "ID_IFOOD", "55"},
                                  {"REFERENCIA", "CLI_007", "'ESQUINA'"}});
  // Still one client, so the update changed the existing row instead of adding a second one.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM CLIENTES"), 1);

  ExpectEachParameterInItsColumn(sql.InserirMaterial(), "MATERIAIS", "MAT_001 = 61",
                                 {{"ID", "MAT_001", "61"},
                                  {"ID_EMPRESA", "EMP_001", "62"},
                                  {"DESCRICAO", "MAT_003", "'PIZZA DE O''HARA'"},
                                  {"CODIGO", "MAT_004", "'ext-63'"},
                                  {"PRECO", "MAT_008", "39.9"}});
  // A product made by an import: unit, material type, stock sector and settings fixed.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM MATERIAIS WHERE MAT_001 = 61 AND UNI_001 = 1 AND "
                   "MTP_001 = 1 AND MAT_009 = 0 AND ID_SETOR = 2 AND MAT_021 = 2"),
            1);
}

// A reference with a quote goes in through QuotedStr and finds (or changes) its own row only.
TEST_F(TSQLTest, QuotedValuesFindTheirRows) {
  // The two references differ only by the quote. QuotedStr doubles it, so the search must find
  // order 1 alone.
  Order(1, "O'Hara-1", 1, 8, Today(), "NULL", "TRUE");
  Order(2, "OHara-1", 1, 8, Today(), "NULL", "TRUE");
  EXPECT_EQ(Column(Format(sql.BuscarPedido(), {QuotedStr("O'Hara-1")}), "VEN_001"), Names{"1"});

  // The select below needs CONFIRMOU_IFOOD and IFOOD_CANCELADO_AUTOMATICO true and
  // CANCELOU_SISTEMA false, since a NULL in any of them drops the row. Seeing only "1" also shows
  // that order 2 was left untouched.
  Exec(Format(sql.UpdatePedidoConnfirmado(), {QuotedStr("O'Hara-1")}));
  Exec(Format(sql.UpdateCancelamentoPedido(), {QuotedStr("O'Hara-1")}));
  EXPECT_EQ(Column("SELECT VEN_001 FROM VENDA WHERE CONFIRMOU_IFOOD AND NOT CANCELOU_SISTEMA AND "
                   "IFOOD_CANCELADO_AUTOMATICO",
                   "VEN_001"),
            Names{"1"});

  // Three materials: a code containing a quote, an empty code, and a NULL code.
  Exec(
      "INSERT INTO MATERIAIS (MAT_001, MAT_003, MAT_004, TRABALHA_PACOTE) VALUES "
      "(1, 'PIZZA', 'O''Hara', TRUE)");
  Exec("INSERT INTO MATERIAIS (MAT_001, MAT_003, MAT_004) VALUES (2, 'SEM CODIGO', '')");
  Exec("INSERT INTO MATERIAIS (MAT_001, MAT_003, MAT_004) VALUES (3, 'CODIGO NULO', NULL)");
  struct Case {
    const char* name;
    std::string code;
    std::string id;
    Names found;
  };
  // Row 1 is found whichever placeholder holds its code. Empty strings match only material 2,
  // because NULL never equals ''.
  const Case cases[] = {
      {"pelo código", "O'Hara", "x", {"1"}},
      {"pelo id externo", "x", "O'Hara", {"1"}},
      {"vazios acham o código vazio", "", "", {"2"}},
      {"nenhum", "x", "y", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Column(Format(sql.BuscarProduto(), {QuotedStr(c.code), QuotedStr(c.id)}), "ID"),
              c.found);
  }
  // The boolean column reads back as the string "True".
  EXPECT_EQ(
      Column(Format(sql.BuscarProduto(), {QuotedStr("O'Hara"), QuotedStr("x")}), "TRABALHA_PACOTE"),
      Names{"True"});

  Exec("INSERT INTO PGTOS_IFOOD (ID, CODE, ID_FORMA) VALUES (9, 'VALE O''HARA', 5)");
  Exec("INSERT INTO PGTOS_IFOOD_LIGACAO (ID_IFOOD, ID_FORMA) VALUES (9, 5)");
  // The stored code is uppercase, and a mixed-case search text finds nothing.
  EXPECT_EQ(Column(Format(sql.Buscarformapagamento(), {QuotedStr("VALE O'Hara")}), "ID_FORMA"),
            Names{});
  // The exact uppercase code, quote included, resolves through the link table to form 5.
  EXPECT_EQ(Column(Format(sql.Buscarformapagamento(), {QuotedStr("VALE O'HARA")}), "ID_FORMA"),
            Names{"5"});
}

// Dispatch and pickup pushes see today's ready orders of their channel whose answer is not yet
// recorded; dispatch takes only a NULL answer, pickup also an empty one, and only orders
// without a delivery fee.
TEST_F(TSQLTest, DispatchAndPickupSelectTodaysReadyOrdersOfTheirChannel) {
  // Each order changes one thing against order 1: an empty or filled answer, yesterday's date,
  // status 8, channel 2, no delivery fee, or channel 0.
  Order(1, "entrega", 1, 6, Today(), "NULL", "TRUE");
  Order(2, "entrega-vazia", 1, 6, Today(), "''", "TRUE");
  Order(3, "entrega-avisada", 1, 6, Today(), "'HTTP/1.1 202 Accepted'", "TRUE");
  Order(4, "entrega-ontem", 1, 6, DaysAgo(1), "NULL", "TRUE");
  Order(5, "entrega-nova", 1, 8, Today(), "NULL", "TRUE");
  Order(6, "site", 2, 6, Today(), "NULL", "TRUE");
  Order(7, "retirada", 1, 6, Today(), "NULL", "FALSE");
  Order(8, "retirada-vazia", 1, 6, Today(), "''", "FALSE");
  Order(9, "retirada-avisada", 1, 6, Today(), "'HTTP/1.1 202 Accepted'", "FALSE");
  Order(10, "retirada-site", 2, 6, Today(), "NULL", "FALSE");
  Order(11, "retirada-ontem", 1, 6, DaysAgo(1), "''", "FALSE");
  Order(12, "balcao", 0, 6, Today(), "NULL", "FALSE");

  // Sorting makes each comparison independent of the statement's row order.
  auto selected = [](const std::string& statement) {
    Names refs = Column(statement, "PEDIDO_IFOOD");
    std::sort(refs.begin(), refs.end());
    return refs;
  };
  // Dispatch for channel 1 takes today's status-6 orders with a NULL answer, whether or not they
  // carry a fee.
  EXPECT_EQ(selected(sql.BuscarDespacho()), (Names{"entrega", "retirada"}));
  // The site variant takes channel 2, again regardless of the fee.
  EXPECT_EQ(selected(sql.BuscarDespachoSite()), (Names{"retirada-site", "site"}));
  // Pickup takes only fee-less channel-1 orders, accepting an empty answer too. Channel 2 stays
  // out.
  EXPECT_EQ(selected(sql.BuscarProntoParaRetirar()), (Names{"retirada", "retirada-vazia"}));

  // Recording the answer takes the order out of both selections.
  Query q(DM().conexao);
  q.SetSQL(sql.AtualizarBuscarDespacho());
  q.ParamByName("RETORNO").SetString("HTTP/1.1 202 Accepted");
  q.ParamByName("REFERENCE").SetString("retirada");
  // Records an answer for exactly one order, checked by RowsAffected.
  q.ExecSQL();
  EXPECT_EQ(q.RowsAffected(), 1);
  EXPECT_EQ(selected(sql.BuscarDespacho()), Names{"entrega"});
  EXPECT_EQ(selected(sql.BuscarProntoParaRetirar()), Names{"retirada-vazia"});
}

// Operator cancellations: today's iFood sales in status 2 not yet reported, whose cancellation
// was not automatic; a flag no import wrote (NULL) counts as not automatic.
TEST_F(TSQLTest, OperatorCancellationsIncludeSalesWithoutTheAutomaticFlag) {
  struct Row {
    std::int64_t id;
    const char* ref;
    int canal;
    int situacao;
    std::string when;
    const char* automatico;
    int ifoodStatus;
  };
  // Only "nulo" and "falso" qualify: channel 1, status 2, today, IFOOD_STATUS 0 and a flag that is
  // not TRUE. Each other row breaks one of these conditions.
  const Row rows[] = {
      {1, "nulo", 1, 2, Today(), "NULL", 0},       {2, "falso", 1, 2, Today(), "FALSE", 0},
      {3, "automatico", 1, 2, Today(), "TRUE", 0}, {4, "avisado", 1, 2, Today(), "NULL", 1},
      {5, "ontem", 1, 2, DaysAgo(1), "NULL", 0},   {6, "site", 2, 2, Today(), "NULL", 0},
      {7, "pronto", 1, 6, Today(), "NULL", 0},
  };
  for (const Row& r : rows) {
    // VEN_027 holds "motivo " plus the reference, which the select returns as the reason.
    Exec(
        "INSERT INTO VENDA (VEN_001, VEN_004, SIT_001, CANAL, PEDIDO_IFOOD, VEN_027, "
        "IFOOD_CANCELADO_AUTOMATICO, IFOOD_STATUS) VALUES (" +
        std::to_string(r.id) + ", " + r.when + ", " + std::to_string(r.situacao) + ", " +
        std::to_string(r.canal) + ", " + QuotedStr(r.ref) + ", 'motivo " + r.ref + "', " +
        r.automatico + ", " + std::to_string(r.ifoodStatus) + ")");
  }
  auto cancelled = [&] {
    Names refs = Column(sql.BuscarVendaIFoodCanceladoOperador(), "PEDIDO_IFOOD");
    std::sort(refs.begin(), refs.end());
    return refs;
  };
  EXPECT_EQ(cancelled(), (Names{"falso", "nulo"}));
  // Appending a condition with AND only works because the statement text ends in its WHERE filter.
  EXPECT_EQ(
      Column(sql.BuscarVendaIFoodCanceladoOperador() + " AND PEDIDO_IFOOD = 'nulo'", "VEN_027"),
      Names{"motivo nulo"});

  // Reported to iFood, or cancelled by iFood itself: no longer listed.
  Query q(DM().conexao);
  // The parameter name is lowercase and bound as the statement spells it.
  q.SetSQL(sql.AtualizarVendaIFoodCanceladoOperador());
  q.ParamByName("pedido_ifood").SetString("nulo");
  q.ExecSQL();
  // The automatic-cancellation update removes "falso" by another route, leaving nothing listed.
  Exec(Format(sql.UpdateCancelamentoPedido(), {QuotedStr("falso")}));
  EXPECT_EQ(cancelled(), Names{});
}

TEST_F(TSQLTest, BuscarVendaNamesTheOperatorBeforeTheUserWhoCancelled) {
  Exec("INSERT INTO USUARIOS (USU_001, USU_002) VALUES (7, 'GERENTE')");
  Exec("INSERT INTO USUARIOS (USU_001, USU_002) VALUES (8, 'VENDEDORA')");
  Exec("INSERT INTO USUARIOS (USU_001, USU_002) VALUES (9, 'MOTOBOY')");
  // Sale 1 has total 100, VEN_007 5, VEN_008 6, type 'D', status 2, channel 1 and user 3. Its
  // seller is 8, its courier 9, opening 2 and commission 2.5.
  Exec(
      "INSERT INTO VENDA (VEN_001, VEN_004, VEN_007, VEN_008, VEN_009, VEN_024, SIT_001, CANAL, "
      "USU_001_1, ID_VENDEDOR, ID_ENTREGADOR, ID_CAIXA_ABERTURA, DESCONTO_TOTAL, "
      "VLR_COMISSAO_VENDEDOR) VALUES (1, " +
      Today() + ", 5, 6, 100, 'D', 2, 1, 3, 8, 9, 2, 5, 2.5)");
  Exec(
      "INSERT INTO CANCELAMENTOS (ID_VENDA, JUSTIFICATIVA, ID_USUARIO) VALUES (1, "
      "'CLIENTE DESISTIU', 7)");
  // Status 0 is never reported.
  Sale(2, 2, Today(), "10", 0);

  Query q(DM().conexao);
  // The empty third argument leaves the filter without an extra clause.
  q.SetSQL(Format(sql.BuscarVenda(), {"current_date", "current_date", ""}));
  q.Open();
  // Sale 2 has status 0 and must not appear, so exactly the one row follows.
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldNames(), kColunasVenda);
  // Read by position because OPERADOR and OPERADOR_1 are separate columns. OPERADOR carries
  // INTEGRACAO and OPERADOR_1 carries the cancelling user GERENTE.
  EXPECT_EQ(q.Fields(4).AsString(), "INTEGRACAO");
  EXPECT_EQ(q.Fields(16).AsString(), "GERENTE");
  EXPECT_EQ(q.FieldByName("OPERADOR").AsString(), "INTEGRACAO");
  EXPECT_EQ(q.FieldByName("GARCOM").AsString(), "INTEGRACAO");
  EXPECT_EQ(q.FieldByName("VENDEDOR").AsString(), "VENDEDORA");
  EXPECT_EQ(q.FieldByName("ENTREGADOR").AsString(), "MOTOBOY");
  EXPECT_EQ(q.FieldByName("JUSTIFICATIVA").AsString(), "CLIENTE DESISTIU");
  EXPECT_EQ(q.FieldByName("TIPOVENDA").AsString(), "DELIVERY");
  EXPECT_EQ(q.FieldByName("IDCAIXA").AsLargeInt(), 2);
  EXPECT_EQ(q.FieldByName("SUBTOTAL").AsCurrency(), Currency::FromInt(99));  // 100 + 5 - 6
  EXPECT_EQ(q.FieldByName("VALORCOMISSAO").AsCurrency(), Currency::Parse("2.5"));
  q.Next();
  EXPECT_TRUE(q.Eof());
}

// One row per sale, whatever number of cash movements it has; each payment column sums the
// sale's movements of its fiscal kinds, which differ for transfers between the reports.
TEST_F(TSQLTest, PaymentColumnsSumEachSalesMovementsByKind) {
  // ENCERRAVENDA marks the sale closed for BuscarVendaEncerradas, and the item feeds the item
  // counts.
  Sale(1, 2, Today(), "165");
  Exec("INSERT INTO ENCERRAVENDA (VEN_001) VALUES (1)");
  Exec("INSERT INTO VENDAITEM (VEN_001, ITE_001, ITE_002, SIT_001) VALUES (1, 1, 3, 4)");
  // Payment methods of the seed: 1 cash, 3 credit, 4 debit, 5 store credit, 9 transfer (11),
  // 6 pix (17), 7 online (12), 8 courtesy (19), 2 unidentified (99).
  Movement(1, 1, "10");
  // Two cash entries, 10 + 0.5, sum to the 10.5 expected in VALORDINHEIRO.
  Movement(1, 1, "0.5");
  Movement(1, 3, "20");
  Movement(1, 4, "30");
  Movement(1, 5, "40");
  Movement(1, 9, "1");
  Movement(1, 6, "2");
  Movement(1, 7, "50");
  Movement(1, 8, "4");
  Movement(1, 2, "8");

  struct Case {
    const char* name;
    std::string text;
    const char* transferencia;
    const char* outros;
  };
  // BuscarVenda and BuscarTotalVendas count transfer 1 plus pix 2 as 3, and courtesy 4 plus
  // unidentified 8 as 12. BuscarVendaEncerradas counts only transfer 1, and puts pix in others: 2
  // + 4 + 8 = 14.
  const Case cases[] = {
      {"BuscarVenda", Format(sql.BuscarVenda(), {"current_date", "current_date", ""}), "3", "12"},
      {"BuscarVendaEncerradas", sql.BuscarVendaEncerradas(), "1", "14"},
      {"BuscarTotalVendas", sql.BuscarTotalVendas(), "3", "12"},
  };
  const TDateTime today = ServerToday();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Query q(DM().conexao);
    q.SetSQL(c.text);
    // FindParam returns null for statements without that parameter. BuscarVenda has none, because
    // its dates went in through Format.
    if (Param* p = q.FindParam("dataini")) p->SetDate(today);
    if (Param* p = q.FindParam("datafim")) p->SetDate(today);
    q.Open();
    // Ten movements still produce a single row for the sale.
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("VALORDINHEIRO").AsCurrency(), Currency::Parse("10.5"));
    EXPECT_EQ(q.FieldByName("VALORCREDITO").AsCurrency(), Currency::FromInt(20));
    EXPECT_EQ(q.FieldByName("VALORDEBITO").AsCurrency(), Currency::FromInt(30));
    EXPECT_EQ(q.FieldByName("VALORFIADO").AsCurrency(), Currency::FromInt(40));
    EXPECT_EQ(q.FieldByName("VALORTRANSFERENCIA").AsCurrency(), Currency::Parse(c.transferencia));
    EXPECT_EQ(q.FieldByName("VALORONLINE").AsCurrency(), Currency::FromInt(50));
    EXPECT_EQ(q.FieldByName("VALOROUTROS").AsCurrency(), Currency::Parse(c.outros));
    q.Next();
    EXPECT_TRUE(q.Eof());
  }
}

TEST_F(TSQLTest, BuscarTotalVendasReturnsNothingForARangeWithoutSales) {
  Sale(1, 2, Today(), "30");
  // Type 'M' routes the 30 into TOTALMESAS and leaves TOTALBALCAO at zero.
  Exec("UPDATE VENDA SET VEN_024 = 'M' WHERE VEN_001 = 1");
  Sale(2, 2, Today(), "12", 2);  // cancelled: left out
  Exec("INSERT INTO VENDAITEM (VEN_001, ITE_001, ITE_002, SIT_001) VALUES (1, 1, 2, 4)");
  Exec("INSERT INTO VENDAITEM (VEN_001, ITE_001, ITE_002, SIT_001) VALUES (1, 2, 1.5, 4)");

  Query q(DM().conexao);
  q.SetSQL(sql.BuscarTotalVendas());
  q.ParamByName("dataini").SetDate(TDateTime::FromParts(2001, 1, 1));
  q.ParamByName("datafim").SetDate(TDateTime::FromParts(2001, 1, 31));
  // A January 2001 range holds no sale, so the result is empty rather than a row of zeros.
  q.Open();
  EXPECT_TRUE(q.Eof());

  // The day with the sale: no cash movement, so every payment column is NULL.
  const TDateTime today = ServerToday();
  q.ParamByName("dataini").SetDate(today);
  q.ParamByName("datafim").SetDate(today);
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldByName("IDVENDALOCAL").AsLargeInt(), 1);
  EXPECT_EQ(q.FieldByName("TOTALMESAS").AsCurrency(), Currency::FromInt(30));
  EXPECT_EQ(q.FieldByName("TOTALBALCAO").AsCurrency(), Currency());
  // Item quantities 2 + 1.5 = 3.5.
  EXPECT_EQ(q.FieldByName("QTDEITENS").AsCurrency(), Currency::Parse("3.5"));
  for (const char* column : {"VALORDINHEIRO", "VALORCREDITO", "VALORDEBITO", "VALORFIADO",
                             "VALORTRANSFERENCIA", "VALORONLINE", "VALOROUTROS"}) {
    // Without CAIXAITEM rows the sums are NULL, not zero.
    EXPECT_TRUE(q.FieldByName(column).IsNull()) << column;
  }
  q.Next();
  EXPECT_TRUE(q.Eof());
}

// Courtesy sales of a range: entries classified as sales, paid with a method of kind 19.
TEST_F(TSQLTest, BuscaCortesiaSumsTheCourtesySalesOfTheRange) {
  const TDateTime today = ServerToday();
  // Reopens the query on each call, so every call sees the rows added before it.
  auto total = [&] {
    Query q(DM().conexao);
    q.SetSQL(sql.BuscaCortesia());
    q.ParamByName("dataini").SetDate(today);
    q.ParamByName("datafim").SetDate(today);
    q.Open();
    EXPECT_EQ(q.FieldNames(), Names{"TOTAL"});
    return q.FieldByName("TOTAL").AsCurrency();
  };
  Sale(1, 2, Today(), "100");
  Movement(1, 1, "100");
  // A cash movement is not kind 19, so the total stays at zero.
  EXPECT_EQ(total(), Currency());

  Movement(1, 8, "4.5");
  Movement(1, 8, "6");
  Movement(1, 8, "20", DaysAgo(3));         // outside the range
  Movement(1, 8, "30", Today(), "S");       // not an entry
  Movement(1, 8, "40", Today(), "E", "C");  // store credit received, not a sale
  // Only the two in-range courtesy entries count: 4.5 + 6 = 10.5.
  EXPECT_EQ(total(), Currency::Parse("10.5"));
}

// Closed sales of every opening not yet synchronized, whatever its number.
TEST_F(TSQLTest, BuscarVendaEncerradasListsEveryUnsynchronizedOpening) {
  // Openings 682 and 900 are unsynchronized and 901 is synchronized. Sale 63 is closed but belongs
  // to 901, and sale 64 is not closed, leaving 61 and 62.
  Opening(682, 0);
  Opening(900, 0);
  Opening(901, 1);
  Sale(61, 682, DaysAgo(3), "10");
  Sale(62, 900, DaysAgo(3), "20");
  Sale(63, 901, DaysAgo(3), "30");
  Sale(64, 900, DaysAgo(3), "40");  // not closed
  for (int id : {61, 62, 63}) {
    Exec("INSERT INTO ENCERRAVENDA (VEN_001) VALUES (" + std::to_string(id) + ")");
  }
  Names ids = Column(sql.BuscarVendaEncerradas(), "IDVENDALOCAL");
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (Names{"61", "62"}));
}

// Dates fill the placeholders as 'YYYY-MM-DD': 2 March is not read as 3 February.
TEST_F(TSQLTest, DatesFillThePlaceholdersYearFirst) {
  // These two dates swap day and month, so a day-first reading would select the other sale.
  Sale(71, 2, "'2024-03-02 10:00:00'", "10");
  Sale(72, 2, "'2024-02-03 10:00:00'", "20");
  Exec("UPDATE VENDA SET CANAL = 1 WHERE VEN_001 = 71");
  // 2^32 + 71 = 4294967367, an id that needs 64 bits end to end.
  const std::int64_t grande = (1LL << 32) + 71;
  Sale(grande, 2, "'2024-03-02 11:00:00'", "30");
  // Item 1 has status 4. Item 2 has status 2 and must be left out of the item list.
  Exec("INSERT INTO VENDAITEM (VEN_001, ITE_001, MAT_001, ITE_003, ITE_002, SIT_001) VALUES (" +
       std::to_string(grande) + ", 1, 5, 7.5, 2, 4)");
  Exec("INSERT INTO VENDAITEM (VEN_001, ITE_001, MAT_001, ITE_002, SIT_001) VALUES (" +
       std::to_string(grande) + ", 2, 6, 1, 2)");

  // The time of day is dropped and only the date is kept.
  const std::string marco = SqlDate(TDateTime::FromParts(2024, 3, 2, 23, 59));
  EXPECT_EQ(marco, "'2024-03-02'");
  auto sales = [&](const std::string& from, const std::string& to, const std::string& more) {
    Names ids = Column(Format(sql.BuscarVenda(), {from, to, more}), "IDVENDALOCAL");
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  // Both 2 March sales match, and the 3 February sale does not.
  EXPECT_EQ(sales(marco, marco, ""), (Names{"4294967367", "71"}));
  EXPECT_EQ(sales(SqlDate("2024-02-03"), SqlDate("2024-02-03"), ""), Names{"72"});
  // The range 1 February to 2 March holds both low ids, but only 71 was moved to channel 1.
  EXPECT_EQ(sales(SqlDate("2024-02-01"), marco, " AND V.CANAL = 1"), Names{"71"});

  // Only the large sale has items, so it alone appears.
  EXPECT_EQ(Column(Format(sql.BuscarVendaItensNaoIntegrados(), {marco, marco, ""}), "IDVENDALOCAL"),
            Names{"4294967367"});
  Query q(DM().conexao);
  // The sale id fills the placeholder as an integer, not as quoted text.
  q.SetSQL(Format(sql.BuscarVendaItens(), {grande, std::string()}));
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldByName("IDITEMLOCAL").AsInteger(), 5);  // the valid item only
  EXPECT_EQ(q.FieldByName("VALORITEM").AsCurrency(), Currency::Parse("7.5"));
  q.Next();
  EXPECT_TRUE(q.Eof());
}

TEST(SqlDate, AcceptsOnlyRealYearFirstDates) {
  EXPECT_EQ(SqlDate("2024-03-02"), "'2024-03-02'");
  EXPECT_EQ(SqlDate(TDateTime::FromParts(1999, 12, 31, 8, 30)), "'1999-12-31'");
  // Each text is rejected: empty, day-first, unpadded, an impossible day, a trailing time, text
  // carrying a quote, and an SQL keyword.
  for (const char* text : {"", "02/03/2024", "2024-3-2", "2024-02-30", "2024-03-02 10:00",
                           "2024-03-02' OR '1'='1", "current_date"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW((void)SqlDate(std::string_view(text)), EConvertError);
  }
}

TEST_F(TSQLTest, TheSynchronizationSwitchIsReadAndWritten) {
  auto read = [] {
    Query q(DM().conexao);
    q.SetSQL(BuscarSincronizacaoDados());
    q.Open();
    return q.FieldByName("SICRONIZACAO_DADOS").AsBoolean();
  };
  // The switch reads false before any write.
  EXPECT_FALSE(read());
  // Writing true and then false shows the value following each write in both directions.
  for (bool value : {true, false}) {
    Query q(DM().conexao);
    q.SetSQL(AtualizarSincronizacaoDados());
    q.ParamByName("SICRONIZACAO_DADOS").SetBoolean(value);
    q.ExecSQL();
    EXPECT_EQ(read(), value);
  }
}

TEST_F(TSQLTest, TheSaleSequenceGivesANewNumberEachTime) {
  // Each read of the statement draws a new value, so a second read gives the first plus one.
  const std::int64_t first = Scalar(sql.BuscarSequenciaVenda());
  EXPECT_EQ(Scalar(sql.BuscarSequenciaVenda()), first + 1);
}

}  // namespace
