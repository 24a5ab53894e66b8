/*
 * Writes one imported order into the point-of-sale tables through statements prepared once on one
 * connection, inside whatever transaction the caller holds; nothing here commits or rolls back.
 * Preparar creates the imported-orders table when it is missing and loads the column limits that
 * every ColumnBinder checks against; until it has run, no value is checked. The writers use ids
 * set earlier: GravarCabecalho takes the customer id that BuscarCliente found, and
 * GravarPedidoItem takes the product id from ConsistirProdutos. Failures are logged and rethrown
 * with a context naming the customer, product, item, payment or sale.
 */
#include "OrderWriter.h"

#include <algorithm>

#include "OrderErrors.h"
#include "common/DeploymentSettings.h"
#include "orders/TIntegracaoPedido.h"
#include "text/Errors.h"
#include "text/PlainText.h"
#include "text/SystemFormat.h"

namespace {

// The agent's own record of the orders it imported, one row per channel and order id. Its key
// makes a second import of the same order, even one running at the same moment on another
// connection, fail on the key instead of writing a second sale; and it keeps an order that was
// imported and then removed with its cancellation from coming back as a new sale.
constexpr const char* kTabelaImportados = "INTEGRACAO_PEDIDO_IMPORTADO";
constexpr const char* kCriarTabelaImportados =
    "CREATE TABLE INTEGRACAO_PEDIDO_IMPORTADO (CANAL INTEGER NOT NULL, "
    "PEDIDO VARCHAR(100) NOT NULL, VEN_001 BIGINT NOT NULL, DATA_HORA TIMESTAMP, "
    "CONSTRAINT PK_INTEGRACAO_PEDIDO_IMPORTADO PRIMARY KEY (CANAL, PEDIDO))";

// The sale keeps the first 200 characters of the order's observations.
constexpr std::size_t kMaxObservacao = 200;

// The name is compared as given, so it must be the catalogue's stored upper-case form, as
// kTabelaImportados is.
bool TabelaExiste(Connection& conexao, const std::string& nome) {
  Query q(conexao);
  q.SetSQL("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :NOME");
  q.ParamByName("NOME").SetString(nome);
  q.Open();
  const bool existe = !q.Eof();
  q.Close();
  return existe;
}

// An amount as the machine's locale writes it: "7,5", "2".
std::string Valor(Currency value) { return value.ToString(Deployment().sistema.SeparadorDecimal); }

}  // namespace

// Every entry ends with an empty line in the same log, which separates it from the next.
void OrderWriter::LogItem(const std::string& dir, std::initializer_list<std::string> lines) const {
  for (const std::string& line : lines) FFuncao.GravarLog(line, dir);
  FFuncao.GravarLog("", dir);
}

// Every statement is prepared once on the same connection; the three NextIdReaders share the
// process-wide bounds for MATERIAIS, CLIENTES and VENDA.
OrderWriter::OrderWriter(Connection& conexao, const Clock* clock)
    : FConexao(conexao),
      FClock(clock),
      FFuncao(clock),
      FPedidoImportado(conexao),
      FMarcarImportado(conexao),
      FBuscarProduto(conexao),
      FIdMaterial(conexao, "MATERIAIS", "MAT_001"),
      FInserirMaterial(conexao),
      FBuscarCliente(conexao),
      FIdCliente(conexao, "CLIENTES", "CLI_001"),
      FInserirCliente(conexao),
      FUpdateCliente(conexao),
      FSequencia(conexao),
      FIdVenda(conexao, "VENDA", "VEN_001"),
      FCaixaAberto(conexao),
      FInserirVenda(conexao),
      FQtdeCompra(conexao),
      FInserirItem(conexao),
      FFormaPadrao(conexao),
      FInserirPagamento(conexao),
      FFinalizou(conexao),
      FImprimir(conexao) {
  // A sale carrying the order's reference and channel also counts, so an order with a VENDA row
  // but no record row is still reported as imported.
  FPedidoImportado.SetSQL(
      "SELECT FIRST 1 VEN_001 FROM (SELECT VEN_001 FROM INTEGRACAO_PEDIDO_IMPORTADO "
      "WHERE CANAL = :CANAL AND PEDIDO = :PEDIDO UNION ALL SELECT VEN_001 FROM VENDA "
      "WHERE PEDIDO_IFOOD = :PEDIDO AND CANAL = :CANAL)");
  FMarcarImportado.SetSQL(
      "INSERT INTO INTEGRACAO_PEDIDO_IMPORTADO (CANAL, PEDIDO, VEN_001, DATA_HORA) "
      "VALUES (:CANAL, :PEDIDO, :VEN_001, :DATA_HORA)");
  // The code and the id are bound each to both places when one of them is empty, so an empty
  // key never matches a product whose code is empty.
  FBuscarProduto.SetSQL(
      "SELECT FIRST 1 MAT_001 AS ID FROM MATERIAIS WHERE MAT_004 = :CODIGO OR MAT_004 = :ID "
      "ORDER BY MAT_001");
  FInserirMaterial.SetSQL(FSQL.InserirMaterial());
  // Among customers who share a telephone, the one with the lowest CLI_001 is found, and so
  // updated, every time.
  FBuscarCliente.SetSQL(FSQL.BuscarCliente() + " ORDER BY CLI_001");
  FInserirCliente.SetSQL(FSQL.InserirCliente());
  FUpdateCliente.SetSQL(FSQL.UpdateClienteCliente());
  FSequencia.SetSQL(FSQL.BuscarSequenciaVenda());
  // Takes the most recent register with situation 4; GravarCabecalho uses 1 when there is none.
  FCaixaAberto.SetSQL(
      "select first 1 id_caixa from caixa where id_situacao = 4 order by id_caixa desc");
  FInserirVenda.SetSQL(FSQL.InserirVenda());
  FInserirItem.SetSQL(FSQL.InserirVendaItem());
  FFormaPadrao.SetSQL("SELECT FOR_001 FROM FORMAPGTO WHERE FOR_002 = 'NAO IDENTIFICADA'");
  FInserirPagamento.SetSQL(FSQL.InserirVendaPagamento());
  FFinalizou.SetSQL("UPDATE VENDA SET pedido_integracao_finalizou = true WHERE VEN_001 = :ID");
  FImprimir.SetSQL(
      "UPDATE VENDA SET IMPRIMIR_AUTOMATICO = TRUE, CONFIRMOU_IFOOD = TRUE WHERE VEN_001 = :ID");
}

void OrderWriter::Preparar() {
  if (!TabelaExiste(FConexao, kTabelaImportados)) {
    try {
      Query ddl(FConexao);
      ddl.SetSQL(kCriarTabelaImportados);
      ddl.ExecSQL();
    } catch (const EDatabaseError&) {
      // Another import made it at the same moment.
      if (!TabelaExiste(FConexao, kTabelaImportados)) throw;
    }
  }
  // Only the six tables written here are read; FPreparado becomes true only after both the table
  // and the limits are in place, and it stays false when either step throws.
  FLimits.Load(FConexao, {"VENDA", "VENDAITEM", "VENDA_PAG_ANTECIPADO", "CLIENTES", "MATERIAIS",
                          kTabelaImportados});
  FPreparado = true;
}

// Returns the earlier sale's VEN_001, or 0. The reference is checked against VENDA.PEDIDO_IFOOD,
// so a reference too long for that column throws EOrderRejected here.
std::int64_t OrderWriter::VendaDoPedido(const std::string& pedido, std::int32_t canal) {
  ColumnBinder b(FLimits, FPedidoImportado, "VENDA");
  b.Text("PEDIDO", "PEDIDO_IFOOD", pedido);
  b.Int("CANAL", "CANAL", canal);
  FPedidoImportado.Open();
  const std::int64_t venda = FPedidoImportado.Eof() ? 0 : FPedidoImportado.Fields(0).AsLargeInt();
  FPedidoImportado.Close();
  return venda;
}

std::int32_t OrderWriter::GetIdProduto(const TPedidoItem& item, const std::string& dir) {
  try {
    // Each key is taken as MAT_004 would store it; a key longer than the column becomes empty,
    // since it could match no row.
    const std::string codigo =
        FLimits.Storable("MATERIAIS", "MAT_004", item.ExternalCode).value_or("");
    const std::string id = FLimits.Storable("MATERIAIS", "MAT_004", item.ExternalId).value_or("");
    if (codigo.empty() && id.empty()) return 0;
    // When one key is empty, both parameters get the other: code "X1" with no id searches MAT_004
    // = 'X1' twice and never an empty MAT_004. Among duplicate codes, the lowest MAT_001 wins.
    FBuscarProduto.ParamByName("CODIGO").SetString(codigo.empty() ? id : codigo);
    FBuscarProduto.ParamByName("ID").SetString(id.empty() ? codigo : id);
    FBuscarProduto.Open();
    const std::int32_t produto = FBuscarProduto.Eof() ? 0 : FBuscarProduto.Fields(0).AsInteger();
    FBuscarProduto.Close();
    return produto;
  } catch (const std::exception& e) {
    // Logged with the statement text and rethrown unchanged; ConsistirProdutos adds the context.
    LogItem(dir, {std::string("TPedidoItem.GetIdProduto: ") + e.what(), FBuscarProduto.SQL()});
    throw;
  }
}

void OrderWriter::ConsistirProdutos(TPedidoItem& item, const std::string& dir) {
  try {
    item.id_produto = GetIdProduto(item, dir);
  } catch (const std::exception&) {
    RethrowWithContext("produto " + item.descricao + ": ");
  }
  item.item_nao_vinculado = item.id_produto == 0;
  if (item.id_produto != 0) return;
  try {
    const std::int64_t id = FIdMaterial.Next();
    // Another import may have committed the product between the search and the read of the
    // largest id; a product it commits after that read took this same id and collides with it.
    if (const std::int32_t achado = GetIdProduto(item, dir); achado != 0) {
      item.id_produto = achado;
      item.item_nao_vinculado = false;
      return;
    }
    ColumnBinder b(FLimits, FInserirMaterial, "MATERIAIS");
    b.Int("ID", "MAT_001", id);
    b.Int("ID_EMPRESA", "EMP_001", 1);
    b.Text("DESCRICAO", "MAT_003", UpperAscii(item.descricao));
    // A product made under an empty code could never be found again; the channel's code stands
    // in for a missing id.
    b.Text("CODIGO", "MAT_004", item.ExternalId.empty() ? item.ExternalCode : item.ExternalId);
    b.Money("PRECO", "MAT_008", item.valor_unitario);
    // Reached only when every binding fit: a code too long for MAT_004, which the searches treated
    // as empty, throws EOrderRejected at the CODIGO binding instead.
    FInserirMaterial.ExecSQL();
    item.id_produto = static_cast<std::int32_t>(id);
    LogItem(dir, {"TPedidoItem.ConsistirProdutos: Gravando " + std::to_string(id) + " " +
                  item.descricao});
  } catch (const std::exception& e) {
    LogItem(dir,
            {std::string("TPedidoItem.ConsistirProdutos: ") + e.what(), FInserirMaterial.SQL()});
    RethrowWithContext("produto " + item.descricao + ": ");
  }
}

// Binds the same parameter names for the insert and the update, so one routine serves both;
// telephone, CPF and postal code go in as given, and the other texts go in ASCII upper case.
void OrderWriter::BindCliente(Query& query, const TPedidoCliente& cliente) const {
  ColumnBinder b(FLimits, query, "CLIENTES");
  b.Int("id", "CLI_001", cliente.id);
  b.Int("id_empresa", "EMP_001", cliente.id_empresa);
  b.Text("nome_fantasia", "CLI_002", UpperAscii(cliente.nome_fantasia));
  b.Text("razao", "CLI_003", UpperAscii(cliente.razao));
  b.Text("telefone", "CLI_012", cliente.telefone);
  b.Text("CPF", "CLI_004", cliente.cpf);
  b.Text("COMPLEMENTO", "CLI_009", UpperAscii(cliente.complemento));
  b.Text("LOGRADOURO", "CEP_004", UpperAscii(cliente.logradouro));
  b.Int("ID_BAIRRO", "BAI_001", cliente.id_bairro);
  b.Text("BAIRRO", "CEP_003", UpperAscii(cliente.bairro));
  b.Int("ID_CIDADE", "CID_001", cliente.id_cidade);
  b.Text("CEP", "CEP_002", cliente.cep);
  b.Text("CIDADE_DESC", "CIDADE_DESC", UpperAscii(cliente.cidade_desc));
  b.Text("UF", "UF", UpperAscii(cliente.uf));
  b.Text("NUMERO", "CLI_008", UpperAscii(cliente.numero));
  b.Int("ID_IFOOD", "ID_IFOOD", cliente.id_ifood);
  b.Text("REFERENCIA", "CLI_007", UpperAscii(cliente.referencia));
}

// Finds the customer by telephone. When there is none, it reserves the next CLI_001, searches once
// more for a customer committed meanwhile, and inserts under the reserved id; otherwise it updates
// the found row with every value of the order. Sets and returns cliente.id.
std::int64_t OrderWriter::BuscarCliente(TPedidoCliente& cliente) {
  try {
    cliente.id = 0;
    const std::optional<std::string> telefone =
        FLimits.Storable("CLIENTES", "CLI_012", cliente.telefone);
    // An empty telephone finds nobody.
    auto buscar = [&] {
      // A telephone too long for CLI_012 also finds nobody, but it then fails the order when
      // BindCliente binds it.
      if (!telefone || telefone->empty()) return std::int64_t{0};
      FBuscarCliente.ParamByName("TELEFONE").SetString(*telefone);
      FBuscarCliente.Open();
      const std::int64_t id =
          FBuscarCliente.Eof() ? 0 : FBuscarCliente.FieldByName("ID").AsLargeInt();
      FBuscarCliente.Close();
      return id;
    };
    cliente.id = buscar();
    Query* gravar = &FUpdateCliente;
    if (cliente.id == 0) {
      // As with products: a customer committed meanwhile is found by the second search.
      const std::int64_t novo = FIdCliente.Next();
      cliente.id = buscar();
      if (cliente.id == 0) {
        cliente.id = novo;
        gravar = &FInserirCliente;
      }
    }
    BindCliente(*gravar, cliente);
    gravar->ExecSQL();
    return cliente.id;
  } catch (const std::exception& e) {
    FFuncao.GravarLog(std::string("TPedidoCliente.BuscarCliente: ") + e.what(), "");
    // RethrowWithContext never returns, so no value is needed after it.
    RethrowWithContext("cliente: ");
  }
}

void OrderWriter::GravarCabecalho(TIntegracaoPedido& pedido) {
  FSequencia.Open();
  pedido.sequencia = FSequencia.FieldByName("SEQUENCIA").AsLargeInt();
  FSequencia.Close();
  pedido.id = FIdVenda.Next();
  FCaixaAberto.Open();
  pedido.id_caixa_abertura = FCaixaAberto.Eof() ? 1 : FCaixaAberto.Fields(0).AsLargeInt();
  FCaixaAberto.Close();

  Query& q = FInserirVenda;
  ColumnBinder b(FLimits, q, "VENDA");
  b.Int("ID", "VEN_001", pedido.id);
  b.Int("ID_EMPRESA", "EMP_001", pedido.id_empresa);
  b.Int("ID_CLIENTE", "CLI_001", pedido.id_cliente);
  b.Int("ID_USUARIO", "USU_001_1", pedido.id_usuario);
  b.Money("ENTREGA", "VEN_008", pedido.entrega);
  // The stored total is net of the discount: a total of 50.00 with desconto 5.00 gives VEN_009
  // 45.00.
  b.Money("TOTAL", "VEN_009", pedido.total - pedido.desconto);
  b.Text("TIPO", "VEN_024", pedido.tipo);
  b.Int("SEQUENCIA", "VEN_029", pedido.sequencia);
  b.Int("STATUS", "SIT_001", pedido.status);
  // Date-time parameters go in directly, with no column check.
  q.ParamByName("DATA_HORA").SetDateTime(pedido.data_hora);
  q.ParamByName("DATA_HORA2").SetDateTime(pedido.data_hora2);
  b.Text("VEN_023", "VEN_023", pedido.ven_023);
  b.Text("CPF_CLIENTE", "CPF_CLIENTE", pedido.cpf_cliente);
  b.Int("ID_CAIXA_ABERTURA", "ID_CAIXA_ABERTURA", pedido.id_caixa_abertura);
  b.Text("PEDIDO_IFOOD", "PEDIDO_IFOOD", pedido.pedido_ifood);
  b.Money("DESCONTO", "VEN_007", pedido.desconto_total);
  b.Text("DESCONTO_IFOOD", "DESCONTO_IFOOD", pedido.desconto_ifood);
  // The observation is cut to 200 characters before upper-casing, so a longer text is shortened
  // rather than rejected whenever the column holds at least 200.
  b.Text("OBSERVACAO_IFOOD", "OBSERVACAO_IFOOD",
         UpperAscii(FirstCharacters(pedido.observacao_ifood, kMaxObservacao)));
  // An unscheduled order stores a NULL date and time instead of the fields' values.
  if (pedido.agendado) {
    q.ParamByName("DATA_AGENDAMENTO").SetDate(pedido.data_agendamento);
    q.ParamByName("HORA_AGENDAMENTO").SetTime(pedido.hora_agendamento);
  } else {
    q.ParamByName("DATA_AGENDAMENTO").Clear();
    q.ParamByName("HORA_AGENDAMENTO").Clear();
  }
  b.Bool("B_TAXA_ENTREGA", pedido.b_taxa_entrega);
  b.Int("IFOOD_STATUS", "IFOOD_STATUS", pedido.ifood_status);
  b.Int("CANAL", "CANAL", pedido.canal);
  b.Text("ID_IFOOD_NOVO", "ID_IFOOD_NOVO", pedido.id_ifood_novo);
  b.Bool("RETIRADA_BALCAO", pedido.RETIRADA_BALCAO);
  b.Money("TOTAL_DESCONTO_IFOOD", "TOTAL_DESCONTO_IFOOD", pedido.total_desconto_ifood);
  b.Money("TAXA_ADICIONAL_IFOOD", "TAXA_ADICIONAL_IFOOD", pedido.TAXA_ADICIONAL_IFOOD);
  b.Money("TROCO_IFOOD", "TROCO_IFOOD", pedido.TrocoIfood);
  b.Money("TROCO_NOVO", "TROCO_NOVO", pedido.TROCO_NOVO);
  b.Bool("CONFIRMOU_IFOOD", pedido.confirmou_ifood);
  b.Text("DELIVERYDATETIME", "DELIVERYDATETIME", pedido.DeliveryDateTime);
  b.Text("MERCHANT_ID", "MERCHANT_ID", pedido.Merchant_id);
  b.Text("NOME_LOJA", "NOME_LOJA", pedido.Nome_loja);
  b.Money("DESCONTO_TOTAL", "DESCONTO_TOTAL", pedido.desconto_total);
  try {
    q.ExecSQL();
  } catch (const std::exception& e) {
    FFuncao.GravarLog(e.what(), pedido.FDir);
    RethrowWithContext("venda: ");
  }
  // Runs on its own prepared query, in this connection's open transaction; a customer id of 0 or
  // less counts nothing.
  FSQL.QtdeCompraCliente(FQtdeCompra, pedido.id_cliente);

  // The (CANAL, PEDIDO) key makes a second import of the same order fail at this insert, and that
  // error is rethrown without any context added.
  ColumnBinder m(FLimits, FMarcarImportado, kTabelaImportados);
  m.Int("CANAL", "CANAL", pedido.canal);
  m.Text("PEDIDO", "PEDIDO", pedido.pedido_ifood);
  m.Int("VEN_001", "VEN_001", pedido.id);
  FMarcarImportado.ParamByName("DATA_HORA").SetDateTime(ClockOr(FClock).Now());
  FMarcarImportado.ExecSQL();
}

// Writes one VENDAITEM row and takes id_venda, sequencia and id_produto as already set on the
// item.
void OrderWriter::GravarPedidoItem(const TPedidoItem& item, const std::string& dir) {
  try {
    ColumnBinder b(FLimits, FInserirItem, "VENDAITEM");
    b.Int("ID_EMPRESA", "EMP_001", item.id_empresa);
    b.Int("ID_VENDA", "VEN_001", item.id_venda);
    b.Int("SEQUENCIA", "ITE_001", item.sequencia);
    b.Int("ID_PRODUTO", "MAT_001", item.id_produto);
    b.Money("QUANTIDADE", "ITE_002", item.quantidade);
    b.Money("VALOR_UNITARIO", "ITE_003", item.valor_unitario);
    // ITE_005 is computed here, not taken from valor_total: 7.50 x 2 gives 15.00, which is then
    // rounded to the column's decimals.
    b.Money("VALOR_TOTAL", "ITE_005", item.valor_unitario * item.quantidade);
    b.Text("OBS", "ITE_006", item.obs);
    b.Text("ITE_008", "ITE_008", item.ite_008);
    b.Text("ITE_011", "ITE_011", item.ite_011);
    b.Text("ITE_012", "ITE_012", item.ite_012);
    b.Int("ITE_013", "ITE_013", item.ite_013);
    b.Int("SIT_001", "SIT_001", item.sit_001);
    b.Money("DESCONTO", "DESCONTO", item.desconto);
    b.Bool("ITEM_NAO_VINCULADO", item.item_nao_vinculado);
    if (item.touch_pai < 1) {
      FInserirItem.ParamByName("TOUCH_PAI").Clear();
    } else {
      b.Int("TOUCH_PAI", "TOUCH_PAI", item.touch_pai);
    }
    b.Int("ITEM_FRACIONADO", "ITEM_FRACIONADO", item.item_fracionado);
    b.Int("TIPO_PRODUTO", "TIPO_PRODUTO", item.Tipo_produto);
    FInserirItem.ExecSQL();
    LogItem(dir, {"TPedidoItem.GravarPedidoItem: ITEM GRAVADO " + item.descricao + " " +
                  Valor(item.quantidade) + " x " + Valor(item.valor_unitario) + " - " +
                  FormatDateTime("hh:nn:ss", ClockOr(FClock).Now())});
  } catch (const std::exception& e) {
    LogItem(dir, {std::string("TPedidoItem.GravarPedidoItem: ") + e.what(), FInserirItem.SQL()});
    // The context names the row and the product, for example "item 3 (X-BURGER): ".
    RethrowWithContext("item " + std::to_string(item.sequencia) + " (" + item.descricao + "): ");
  }
}

// Returns 0 when no method is described "NAO IDENTIFICADA".
std::int32_t OrderWriter::FormaPagamentoPadrao() {
  FFormaPadrao.Open();
  const std::int32_t forma = FFormaPadrao.Eof() ? 0 : FFormaPadrao.Fields(0).AsInteger();
  FFormaPadrao.Close();
  return forma;
}

void OrderWriter::GerarPagamento(TPedidoPagamento& pagamento) {
  try {
    // The default is written back into the payment; when there is none, the id stays 0 and is
    // bound as 0.
    if (pagamento.id_formapgto == 0) pagamento.id_formapgto = FormaPagamentoPadrao();
    ColumnBinder b(FLimits, FInserirPagamento, "VENDA_PAG_ANTECIPADO");
    b.Int("ID_VENDA", "ID_VENDA", pagamento.id_venda);
    b.Int("ID_EMPRESA", "ID_EMPRESA", pagamento.id_empresa);
    b.Int("ID_FORMAPGTO", "ID_FORMAPGTO", pagamento.id_formapgto);
    b.Money("VALOR", "VALOR", pagamento.valor);
    FInserirPagamento.ParamByName("DATA_HORA").SetDateTime(pagamento.data_hora);
    b.Int("ID_SITUACAO", "ID_SITUACAO", pagamento.id_situacao);
    b.Text("CODE", "CODE_IFOOD", pagamento.code);
    b.Bool("VINCULADA", pagamento.FormaVinculada);
    b.Money("VALOR_ADICIONAL", "VALOR_ADICIONAL", pagamento.valor_adicional);
    FInserirPagamento.ExecSQL();
  } catch (const std::exception&) {
    // An empty payment code leaves just "pagamento: " in front of the message.
    RethrowWithContext("pagamento" + (pagamento.code.empty() ? "" : " " + pagamento.code) + ": ");
  }
}

// Marks the sale finished and, with imprimirAutomatico, also sets automatic printing and
// confirmation in a second statement; a failure in either is rethrown with the sale-finalization
// context.
void OrderWriter::Finalizar(std::int64_t idVenda, bool imprimirAutomatico) {
  try {
    FFinalizou.ParamByName("ID").SetLargeInt(idVenda);
    FFinalizou.ExecSQL();
    if (imprimirAutomatico) {
      FImprimir.ParamByName("ID").SetLargeInt(idVenda);
      FImprimir.ExecSQL();
    }
  } catch (const std::exception&) {
    RethrowWithContext("finalização da venda: ");
  }
}
