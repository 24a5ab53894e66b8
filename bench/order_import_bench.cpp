// The order import beside isql-fb running the same INSERT and UPDATE statements as a script with
// one commit per order, in the same run, each into a fresh point-of-sale database on the test
// Firebird server on 127.0.0.1 (forced writes on, as the engine creates databases). Every order
// has 3 items (the first with 2 options) and one payment; every second one comes from a new
// customer, the others from customers the shop knows; the products are in the catalogue.
//   order_import_bench [orders] [--assincrona]
// orders defaults to 2000; --assincrona turns forced writes off in both databases (gfix -write
// async), so that what remains is each side's own work rather than the disk's flushes.
// The sides take turns by batches of 50 orders. Prints the total of each side, their ratio
// (isql-fb's time / the import's: above 1 the import is faster), and the median and 99th
// percentile of one import.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/DeploymentSettings.h"
#include "BenchSupport.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "harness/ChildProcess.h"
#include "harness/Firebird.h"
#include "harness/Harness.h"
#include "orders/TIntegracaoPedido.h"
#include "text/SystemFormat.h"

namespace fs = std::filesystem;

namespace {

using bench::Percentil;
using bench::SemGravacaoForcada;

using SteadyClock = std::chrono::steady_clock;

constexpr int kProdutos = 40;
const TDateTime kAgora = TDateTime::FromParts(2026, 3, 14, 19, 30);

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "order_import_bench: %s\n", why.c_str());
  std::exit(1);
}

double Seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Linha {
  int produto;  // MAT_001 of the catalogue; its code is "P<n>"
  Currency quantidade;
  Currency valor;
  bool opcao;
};

struct Pedido {
  std::string numero;
  bool clienteNovo;
  std::int64_t cliente;  // the known customer, or the id the new one gets
  std::string telefone;
  std::vector<Linha> linhas;
  Currency total;
};

// The same orders for both sides. A known customer k has the telephone "11 3000-<k>".
std::vector<Pedido> Pedidos(int n, int clientesConhecidos) {
  std::vector<Pedido> pedidos;
  std::int64_t proximoCliente = clientesConhecidos + 1;
  for (int i = 0; i < n; ++i) {
    Pedido p;
    p.numero = std::to_string(900000 + i);
    p.clienteNovo = i % 2 == 0;
    if (p.clienteNovo) {
      p.cliente = proximoCliente++;
      p.telefone = "11 9" + std::to_string(10000000 + i);
    } else {
      p.cliente = 1 + (i / 2) % clientesConhecidos;
      p.telefone = "11 3000-" + std::to_string(p.cliente);
    }
    const int base = (i * 7) % (kProdutos - 5);
    p.linhas = {{base + 1, Currency::FromInt(1), Currency::Parse("42.9"), false},
                {base + 2, Currency::FromInt(1), Currency::Parse("4.5"), true},
                {base + 3, Currency::Parse("0.5"), Currency::Parse("12.9"), true},
                {base + 4, Currency::FromInt(2), Currency::Parse("8"), false},
                {base + 5, Currency::Parse("0.485"), Currency::Parse("39.9"), false}};
    for (const Linha& l : p.linhas) p.total += l.valor * l.quantidade;
    pedidos.push_back(p);
  }
  return pedidos;
}

void Executar(Connection& c, const std::string& sql) {
  Query q(c);
  q.SetSQL(sql);
  q.ExecSQL();
}

// The catalogue and the known customers, the same in both databases.
void Preparar(const DeploymentSettings& s, int clientesConhecidos) {
  Connection c({s.DatabasePath(), s.firebird.Servidor, s.firebird.Usuario, s.firebird.Senha, ""});
  Transaction t(c);
  for (int m = 1; m <= kProdutos; ++m) {
    Executar(c, "INSERT INTO MATERIAIS (MAT_001, EMP_001, MAT_003, MAT_004, MAT_008) VALUES (" +
                    std::to_string(m) + ", 1, 'PRODUTO " + std::to_string(m) + "', 'P" +
                    std::to_string(m) + "', 10)");
  }
  for (int k = 1; k <= clientesConhecidos; ++k) {
    Executar(c, "INSERT INTO CLIENTES (CLI_001, EMP_001, CLI_002, CLI_012, QTDE_COMPRA) VALUES (" +
                    std::to_string(k) + ", 1, 'CLIENTE " + std::to_string(k) + "', '11 3000-" +
                    std::to_string(k) + "', 3)");
  }
  t.Commit();
}

void Preencher(TIntegracaoPedido& r, const Pedido& p) {
  r.Inicializar();
  r.pedido_ifood = p.numero;
  r.id_ifood_novo = p.numero;
  r.canal = 2;
  r.id_empresa = 1;
  r.id_usuario = 3;
  r.tipo = "D";
  r.ven_023 = "N";
  r.status = 8;
  r.data_hora = r.data_hora2 = kAgora;
  r.entrega = Currency::FromInt(6);
  r.total = p.total;
  r.b_taxa_entrega = true;
  r.Cliente.id_empresa = 1;
  r.Cliente.nome_fantasia = r.Cliente.razao = "Cliente do pedido " + p.numero;
  r.Cliente.telefone = p.telefone;
  r.Cliente.logradouro = "Rua das Acácias";
  r.Cliente.numero = "120";
  r.Cliente.bairro = "Jardim";
  r.Cliente.id_bairro = -1;
  r.Cliente.id_cidade = 1;
  r.Cliente.uf = "SP";
  for (const Linha& l : p.linhas) {
    TPedidoItem item;
    item.id_empresa = 1;
    item.quantidade = l.quantidade;
    item.valor_unitario = l.valor;
    item.descricao = "PRODUTO " + std::to_string(l.produto);
    item.ExternalCode = item.ExternalId = "P" + std::to_string(l.produto);
    item.ite_008 = item.ite_011 = item.ite_012 = "N";
    item.sit_001 = 4;
    item.Tipo_produto = l.opcao ? 1 : 0;
    r.Itens.push_back(item);
  }
  TPedidoPagamento pagamento;
  pagamento.id_empresa = 1;
  pagamento.id_formapgto = 1;
  pagamento.valor = p.total + r.entrega;
  pagamento.data_hora = kAgora;
  pagamento.id_situacao = 4;
  r.Pagamentos = {pagamento};
}

std::string Texto(const std::string& s) { return QuotedStr(s); }
std::string Valor(Currency c) { return c.ToString(); }
const std::string kMomento = "'2026-03-14 19:30:00'";

// The statements the import runs for one order, as literals, ending with its commit.
std::string Script(const Pedido& p, std::int64_t venda) {
  const std::string id = std::to_string(venda);
  const std::string cliente = std::to_string(p.cliente);
  const std::string nome = Texto("CLIENTE DO PEDIDO " + p.numero);
  std::string s;
  if (p.clienteNovo) {
    s += "INSERT INTO clientes (cli_001, emp_001, cli_002, cli_003, cli_012, CLI_004, CLI_009, "
         "CEP_004, BAI_001, CEP_003, CID_001, CEP_002, CIDADE_DESC, UF, CLI_008, ID_IFOOD, "
         "CLI_007) VALUES (" +
         cliente + ", 1, " + nome + ", " + nome + ", " + Texto(p.telefone) +
         ", '', '', 'RUA DAS ACáCIAS', -1, 'JARDIM', 1, '', '', 'SP', '120', 0, '');\n";
  } else {
    s += "UPDATE clientes SET emp_001 = 1, cli_002 = " + nome + ", cli_003 = " + nome +
         ", cli_012 = " + Texto(p.telefone) +
         ", CLI_004 = '', CLI_009 = '', CEP_004 = 'RUA DAS ACáCIAS', BAI_001 = -1, CEP_003 = "
         "'JARDIM', CID_001 = 1, CEP_002 = '', CIDADE_DESC = '', UF = 'SP', CLI_008 = '120', "
         "ID_IFOOD = 0, CLI_007 = '' WHERE cli_001 = " +
         cliente + ";\n";
  }
  s += "INSERT INTO VENDA (VEN_001, EMP_001, CLI_001, USU_001_1, VEN_008, VEN_009, VEN_024, "
       "VEN_029, SIT_001, VEN_004, DAT_001_1, VEN_023, CPF_CLIENTE, ID_CAIXA_ABERTURA, "
       "PEDIDO_IFOOD, VEN_007, DESCONTO_IFOOD, OBSERVACAO_IFOOD, DATA_AGENDAMENTO, "
       "HORA_AGENDAMENTO, B_TAXA_ENTREGA, IFOOD_STATUS, CANAL, ID_IFOOD_NOVO, RETIRADA_BALCAO, "
       "TOTAL_DESCONTO_IFOOD, TAXA_ADICIONAL_IFOOD, TROCO_IFOOD, TROCO_NOVO, CONFIRMOU_IFOOD, "
       "DELIVERYDATETIME, MERCHANT_ID, NOME_LOJA, DESCONTO_TOTAL) VALUES (" +
       id + ", 1, " + cliente + ", 3, 6, " + Valor(p.total) +
       ", 'D', NEXT VALUE FOR SEQ_VENDA_ID, 8, " + kMomento + ", " + kMomento + ", 'N', '', 2, " +
       Texto(p.numero) + ", 0, '', '', NULL, NULL, TRUE, 0, 2, " + Texto(p.numero) +
       ", FALSE, 0, 0, 0, 0, FALSE, '', '', '', 0);\n";
  s += "UPDATE CLIENTES SET QTDE_COMPRA = COALESCE(QTDE_COMPRA, 1) + 1 WHERE CLI_001 = " + cliente +
       ";\n";
  s += "INSERT INTO INTEGRACAO_PEDIDO_IMPORTADO (CANAL, PEDIDO, VEN_001, DATA_HORA) VALUES (2, " +
       Texto(p.numero) + ", " + id + ", " + kMomento + ");\n";
  int sequencia = 0;
  for (const Linha& l : p.linhas) {
    s += "INSERT INTO VENDAITEM (EMP_001, VEN_001, ITE_001, MAT_001, ITE_002, ITE_003, ITE_005, "
         "ITE_006, ITE_008, ITE_011, ITE_012, ITE_013, SIT_001, DESCONTO, ITEM_NAO_VINCULADO, "
         "TOUCH_PAI, ITEM_FRACIONADO, TIPO_PRODUTO) VALUES (1, " +
         id + ", " + std::to_string(++sequencia) + ", " + std::to_string(l.produto) + ", " +
         Valor(l.quantidade) + ", " + Valor(l.valor) + ", " + Valor(l.valor * l.quantidade) +
         ", '', 'N', 'N', 'N', 0, 4, 0, FALSE, NULL, 0, " + (l.opcao ? "1" : "0") + ");\n";
  }
  s += "INSERT INTO venda_pag_antecipado (ID_VENDA, ID_EMPRESA, ID_FORMAPGTO, VALOR, DATA_HORA, "
       "ID_SITUACAO, CODE_IFOOD, FORMA_VINCULADA, VALOR_ADICIONAL) VALUES (" +
       id + ", 1, 1, " + Valor(p.total + Currency::FromInt(6)) + ", " + kMomento +
       ", 4, '', FALSE, 0);\n";
  s += "UPDATE VENDA SET pedido_integracao_finalizou = true WHERE VEN_001 = " + id + ";\n";
  s += "COMMIT;\n";
  return s;
}

std::int64_t Contar(const DeploymentSettings& s, const std::string& sql) {
  Connection c({s.DatabasePath(), s.firebird.Servidor, s.firebird.Usuario, s.firebird.Senha, ""});
  Query q(c);
  q.SetSQL(sql);
  q.Open();
  return q.Fields(0).AsLargeInt();
}

}  // namespace

int main(int argc, char** argv) {
  int n = 2000;
  bool assincrona = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--assincrona") {
      assincrona = true;
    } else {
      n = std::atoi(argv[i]);
    }
  }
  if (n < 2) Fail("pedidos: pelo menos 2");
  const int conhecidos = std::max(1, n / 4);
  const std::vector<Pedido> pedidos = Pedidos(n, conhecidos);
  harness::ScratchDir scratch;

  // Two fresh databases with the same catalogue and customers; the script's also gets the
  // agent's table of imported orders, which the import makes on its first order.
  const DeploymentSettings importacao = harness::FreshDatabase(harness::DatabaseMode::Server, true);
  Preparar(importacao, conhecidos);
  const fs::path pastaScript = scratch / "script";
  fs::create_directories(pastaScript);
  fs::current_path(pastaScript);
  const DeploymentSettings script = harness::FreshDatabase(harness::DatabaseMode::Server, true);
  fs::current_path(scratch.Path());
  Preparar(script, conhecidos);
  {
    Connection c({script.DatabasePath(), script.firebird.Servidor, script.firebird.Usuario,
                  script.firebird.Senha, ""});
    Executar(c,
             "CREATE TABLE INTEGRACAO_PEDIDO_IMPORTADO (CANAL INTEGER NOT NULL, PEDIDO "
             "VARCHAR(100) NOT NULL, VEN_001 BIGINT NOT NULL, DATA_HORA TIMESTAMP, CONSTRAINT "
             "PK_INTEGRACAO_PEDIDO_IMPORTADO PRIMARY KEY (CANAL, PEDIDO))");
  }
  if (assincrona) {
    SemGravacaoForcada(importacao);
    SemGravacaoForcada(script);
  }
  SetDeployment(importacao);
  const std::int64_t gravacaoForcada =
      Contar(importacao, "SELECT MON$FORCED_WRITES FROM MON$DATABASE") *
      Contar(script, "SELECT MON$FORCED_WRITES FROM MON$DATABASE");

  // The two sides take turns by batches, so both meet the same load of the machine; the import
  // keeps one record for every order, as a polling pass does, and isql-fb runs one script per
  // batch.
  TDM dm;
  dm.DataModuleCreate();
  TIntegracaoPedido registro(dm);
  registro.FDir = "PEDIDOS\\";
  const std::string alvo = script.firebird.Servidor + ":" + script.DatabasePath();
  std::vector<double> tempos;
  tempos.reserve(pedidos.size());
  double totalImportacao = 0;
  double totalScript = 0;
  auto importar = [&](std::size_t de, std::size_t ate) {
    for (std::size_t i = de; i < ate; ++i) {
      Preencher(registro, pedidos[i]);
      const auto t0 = SteadyClock::now();
      const OrderImportResult r = registro.GravarPedido();
      const double ms = Seconds(SteadyClock::now() - t0) * 1000;
      tempos.push_back(ms);
      totalImportacao += ms / 1000;
      if (r.Outcome != ImportOutcome::Imported)
        Fail("pedido " + pedidos[i].numero + ": " + r.Reason);
    }
  };
  auto rodarScript = [&](std::size_t de, std::size_t ate) {
    std::string texto = "SET NAMES UTF8;\n";
    for (std::size_t i = de; i < ate; ++i) {
      texto += Script(pedidos[i], static_cast<std::int64_t>(i) + 1);
    }
    harness::WriteFile(scratch / "pedidos.sql", texto);
    std::string saida;
    const auto t0 = SteadyClock::now();
    const int rc = harness::RunCommand(
        {"/usr/bin/isql-fb", "-q", "-bail", "-ch", "UTF8", "-user", script.firebird.Usuario,
         "-password", script.firebird.Senha, alvo, "-i", (scratch / "pedidos.sql").string()},
        &saida);
    totalScript += Seconds(SteadyClock::now() - t0);
    if (rc != 0) Fail("isql-fb: " + saida);
  };
  constexpr std::size_t kLote = 50;
  for (std::size_t de = 0, lote = 0; de < pedidos.size(); de += kLote, ++lote) {
    const std::size_t ate = std::min(pedidos.size(), de + kLote);
    if (lote % 2 == 0) {
      importar(de, ate);
      rodarScript(de, ate);
    } else {
      rodarScript(de, ate);
      importar(de, ate);
    }
  }

  for (const DeploymentSettings* s : {&importacao, &script}) {
    if (Contar(*s, "SELECT COUNT(*) FROM VENDA") != n ||
        Contar(*s, "SELECT COUNT(*) FROM VENDAITEM") != 5LL * n) {
      Fail("as vendas gravadas não conferem");
    }
  }

  std::printf(
      "%d pedidos (3 itens, 2 opções e 1 pagamento cada; metade de clientes novos), "
      "gravação forçada: %s\n",
      n, gravacaoForcada != 0 ? "sim" : "não");
  std::printf("  %-28s %10s %11s %13s %9s\n", "", "total (s)", "pedidos/s", "mediana (ms)",
              "p99 (ms)");
  std::printf("  %-28s %10.2f %11.1f %13.2f %9.2f\n", "TIntegracaoPedido", totalImportacao,
              n / totalImportacao, Percentil(tempos, 0.5), Percentil(tempos, 0.99));
  std::printf("  %-28s %10.2f %11.1f %13.2f %9s\n", "isql-fb, commit por pedido", totalScript,
              n / totalScript, totalScript * 1000 / n, "(média)");
  std::printf("razão (tempo do isql-fb / tempo da importação): %.2f\n",
              totalScript / totalImportacao);
  return 0;
}
