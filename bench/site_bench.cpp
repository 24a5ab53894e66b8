// The site's polling pass beside the order import alone, in the same run, each into a fresh
// point-of-sale database on the test Firebird server on 127.0.0.1. The pass fetches the new
// orders from the site stand-in on 127.0.0.1 (the list, each order's customer and items), imports
// them and tells the site (integrated, customer integrated); the direct side fills the same
// import records by hand and writes them. Every order has 2 dishes with one add-on each and one
// payment; every second one comes from a new customer; the products are in the catalogue.
//   site_bench [orders]
// orders defaults to 500. The sides take turns by batches of 50 orders (one pass per batch).
// Prints each side's total, their ratio (the pass's time / the import's: the pass's overhead),
// and the HTTP connections the stand-in saw per pass.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/DeploymentSettings.h"
#include "database/Database.h"
#include "database/TConfigECommerce.h"
#include "database/TDM.h"
#include "ecommerce/TIntegracaoEcommerce.h"
#include "harness/Firebird.h"
#include "harness/Harness.h"
#include "harness/SiteStandIn.h"
#include "orders/TIntegracaoPedido.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

using SteadyClock = std::chrono::steady_clock;

// Catalogue size; Pedidos keeps every dish and add-on id between 1 and 39, inside it.
constexpr int kProdutos = 40;
constexpr std::size_t kLote = 50;
constexpr const char* kEmail = "contato@padaria.example";  // the seed's emp_014

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "site_bench: %s\n", why.c_str());
  std::exit(1);
}

double Seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

// The product and add-on are catalogue ids; the quantity is kept as text, the way the site
// document carries it.
struct Prato {
  int produto;  // MAT_001 of the catalogue; its code is "P<n>"
  int complemento;
  std::string qtde;
};

struct Pedido {
  std::int64_t numero;
  std::int32_t cliente;  // the site's customer id
  std::string telefone;
  std::vector<Prato> pratos;
};

// A known customer k has the telephone "11 3000-<k>".
std::vector<Pedido> Pedidos(int n, int conhecidos) {
  std::vector<Pedido> pedidos;
  for (int i = 0; i < n; ++i) {
    Pedido p;
    p.numero = 9000000000LL + i;
    p.cliente = 1000 + i;
    const int k = 1 + (i / 2) % conhecidos;
    p.telefone =
        i % 2 == 0 ? "11 9" + std::to_string(10000000 + i) : "11 3000-" + std::to_string(k);
    const int base = (i * 7) % (kProdutos - 4);
    p.pratos = {{base + 1, base + 2, "1"}, {base + 3, base + 4, "2"}};
    pedidos.push_back(std::move(p));
  }
  return pedidos;
}

// Documents and hand-filled records use the same names and codes as the catalogue rows Preparar
// inserts.
std::string Nome(int produto) { return "PRODUTO " + std::to_string(produto); }
std::string Codigo(int produto) { return "P" + std::to_string(produto); }

void Executar(Connection& c, const std::string& sql) {
  Query q(c);
  q.SetSQL(sql);
  q.ExecSQL();
}

// The catalogue, the known customers and the company's site settings, the same in both.
void Preparar(const DeploymentSettings& s, int conhecidos) {
  Connection c({s.DatabasePath(), s.firebird.Servidor, s.firebird.Usuario, s.firebird.Senha, ""});
  Transaction t(c);
  for (int m = 1; m <= kProdutos; ++m) {
    Executar(c, "INSERT INTO MATERIAIS (MAT_001, EMP_001, MAT_003, MAT_004, MAT_008) VALUES (" +
                    std::to_string(m) + ", 1, '" + Nome(m) + "', '" + Codigo(m) + "', 10)");
  }
  for (int k = 1; k <= conhecidos; ++k) {
    Executar(c, "INSERT INTO CLIENTES (CLI_001, EMP_001, CLI_002, CLI_012, QTDE_COMPRA) VALUES (" +
                    std::to_string(k) + ", 1, 'CLIENTE " + std::to_string(k) + "', '11 3000-" +
                    std::to_string(k) + "', 3)");
  }
  // Switches on e-commerce for every company row.
  Executar(c, "UPDATE EMPRESAS SET ECOMMERCE_ATIVO = TRUE, ECOMMERCE_ID1 = 1");
  t.Commit();
}

// What the site sends for an order: the list's element, the customer, the items.
nlohmann::json Documento(const Pedido& p) {
  return {{"taxa", "0"},          {"obs", ""},           {"desconto", "2.00"},
          {"troco", "5.00"},      {"canal", 1},          {"dataPedido", "2026-03-14 19:30:00"},
          {"formaPagamento", 1},  {"valorPedido", "70"}, {"idEndereco", 1},
          {"total", "68.00"},     {"situacao", 1},       {"valorPagamento", "68.00"},
          {"idPedido", p.numero}, {"tipoRetirada", 0},   {"idCliente", p.cliente},
          {"frete", "6.00"},      {"idMotoqueiro", 0},   {"integrado", 0}};
}
// Name and telephone come from the order, matching what Preencher writes on the direct side.
nlohmann::json ClienteSite(const Pedido& p) {
  return {{"email", ""},
          {"dataNascimento", ""},
          {"status", 1},
          {"senha", ""},
          {"idCliente", p.cliente},
          {"nome", "Cliente " + p.telefone},
          {"telefone", p.telefone},
          {"numero", "120"},
          {"telefone2", ""},
          {"complemento", ""},
          {"referencia", ""},
          {"cidade", "Sao Paulo"},
          {"endereco", "Rua das Acacias"},
          {"estado", "SP"},
          {"nomeBairro", "Jardim"}};
}
// Each dish is pushed after a false entry, so two dishes give a four-element array; every dish
// carries its single add-on in "complementos".
nlohmann::json Itens(const Pedido& p) {
  nlohmann::json itens = nlohmann::json::array();
  for (const Prato& prato : p.pratos) {
    itens.push_back(false);
    itens.push_back({{"valorExtra", "0"},
                     {"observacao", "sem cebola"},
                     {"valor", "12.50"},
                     {"idPrato", prato.produto},
                     {"fotoPrato", ""},
                     {"detalhes", ""},
                     {"id", prato.produto},
                     {"qtde", prato.qtde},
                     {"nomePrato", Nome(prato.produto)},
                     {"idPedido", p.numero},
                     {"codigoPDV", Codigo(prato.produto)},
                     {"complementos",
                      {{{"valor", "3.00"},
                        {"codigoPDV", Codigo(prato.complemento)},
                        {"qtde", "1"},
                        {"nome", Nome(prato.complemento)}}}}});
  }
  return itens;
}

// The same sale the pass writes, filled by hand.
void Preencher(TIntegracaoPedido& r, const Pedido& p, const TDateTime& agora) {
  r.Inicializar();
  r.Cliente.id_empresa = 1;
  r.Cliente.nome_fantasia = r.Cliente.razao = "Cliente " + p.telefone;
  r.Cliente.telefone = p.telefone;
  r.Cliente.logradouro = "Rua das Acacias";
  r.Cliente.numero = "120";
  r.Cliente.bairro = "Jardim";
  r.Cliente.id_bairro = -1;
  r.Cliente.id_cidade = -1;
  r.Cliente.uf = "SP";
  r.pedido_ifood = r.id_ifood_novo = std::to_string(p.numero);
  r.canal = 2;
  r.id_empresa = 1;
  r.id_usuario = 3;
  r.entrega = Currency::FromInt(6);
  r.total = Currency::FromInt(70);
  r.desconto = r.desconto_total = Currency::FromInt(2);
  r.tipo = "D";
  r.data_hora = r.data_hora2 = agora;
  r.ven_023 = "N";
  r.b_taxa_entrega = true;
  r.TrocoIfood = r.TROCO_NOVO = Currency::FromInt(5);
  r.status = 8;
  for (const Prato& prato : p.pratos) {
    // The add-on item takes the dish's quantity, price 3 and product type 1; the dish itself is
    // priced 12.5 with the note "sem cebola".
    for (const bool complemento : {false, true}) {
      TPedidoItem item;
      item.id_empresa = 1;
      const int produto = complemento ? prato.complemento : prato.produto;
      item.descricao = Nome(produto);
      item.ExternalCode = item.ExternalId = Codigo(produto);
      item.quantidade = Currency::Parse(prato.qtde);
      item.valor_unitario = complemento ? Currency::FromInt(3) : Currency::Parse("12.5");
      item.ite_008 = item.ite_011 = item.ite_012 = "N";
      item.sit_001 = 4;
      item.obs = complemento ? "" : "sem cebola";
      item.Tipo_produto = complemento ? 1 : 0;
      r.Itens.push_back(item);
    }
  }
  TPedidoPagamento pagamento;
  pagamento.id_empresa = 1;
  pagamento.id_formapgto = 1;
  pagamento.valor = Currency::FromInt(73);
  pagamento.data_hora = agora;
  pagamento.id_situacao = 4;
  r.Pagamentos = {pagamento};
}

// Reads the first column of the first row as a 64-bit integer.
std::int64_t Contar(TDM& dm, const std::string& sql) {
  Query q(dm.conexao);
  q.SetSQL(sql);
  q.Open();
  return q.Fields(0).AsLargeInt();
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, which the check below rejects.
  const int n = argc > 1 ? std::atoi(argv[1]) : 500;
  if (n < 1) Fail("pedidos: pelo menos 1");
  // One known customer for every four orders, at least one: 500 orders give 125, reused in turn by
  // the odd orders.
  const int conhecidos = std::max(1, n / 4);
  const std::vector<Pedido> pedidos = Pedidos(n, conhecidos);
  harness::ScratchDir scratch;
  platform::OverrideExecutableDir(scratch.Path());

  // The second database is created with the working directory moved to its own subfolder, and the
  // directory is then restored.
  DeploymentSettings passe = harness::FreshDatabase(harness::DatabaseMode::Server, true);
  Preparar(passe, conhecidos);
  const fs::path pastaDireta = scratch / "direta";
  fs::create_directories(pastaDireta);
  fs::current_path(pastaDireta);
  const DeploymentSettings direta = harness::FreshDatabase(harness::DatabaseMode::Server, true);
  fs::current_path(scratch.Path());
  Preparar(direta, conhecidos);

  passe.segredos.SaltToken = "s4lT0k3n!x";
  SetDeployment(passe);
  harness::SiteStandIn site(kEmail, TConfigECommerce::CalcularToken(kEmail));
  passe.site.URL = site.UrlSite();
  // Each TDM is created while its own deployment is active; passe is activated again after the
  // site URL is added, so dmPasse gets it.
  SetDeployment(direta);
  TDM dmDireta;
  dmDireta.DataModuleCreate();
  SetDeployment(passe);
  TDM dmPasse;
  dmPasse.DataModuleCreate();

  // Bound to the direct side's database and reused for every order.
  TIntegracaoPedido registro(dmDireta);
  registro.FDir = "SITE\\";
  double totalPasse = 0;
  double totalDireta = 0;
  std::size_t passes = 0;
  auto rodarPasse = [&](std::size_t de, std::size_t ate) {
    for (std::size_t i = de; i < ate; ++i) {
      site.AdicionarCliente(pedidos[i].cliente, ClienteSite(pedidos[i]).dump());
      site.AdicionarPedido(
          {pedidos[i].numero, Documento(pedidos[i]).dump(), Itens(pedidos[i]).dump()});
    }
    const auto t0 = SteadyClock::now();
    TIntegracaoEcommerce cliente(dmPasse);
    cliente.Integrar();
    totalPasse += Seconds(SteadyClock::now() - t0);
    ++passes;
    if (!cliente.Falhas().empty()) Fail("passe: " + cliente.Falhas().front());
  };
  // Only GravarPedido is timed; filling the record is left out.
  auto importar = [&](std::size_t de, std::size_t ate) {
    for (std::size_t i = de; i < ate; ++i) {
      Preencher(registro, pedidos[i], DefaultClock().Now());
      const auto t0 = SteadyClock::now();
      const OrderImportResult r = registro.GravarPedido();
      totalDireta += Seconds(SteadyClock::now() - t0);
      if (r.Outcome != ImportOutcome::Imported) {
        Fail("pedido " + std::to_string(pedidos[i].numero) + ": " + r.Reason);
      }
    }
  };
  // Even batches run the pass first and odd ones the direct import first, so neither side always
  // goes second; 500 orders give 10 batches and 10 passes.
  for (std::size_t de = 0, lote = 0; de < pedidos.size(); de += kLote, ++lote) {
    const std::size_t ate = std::min(pedidos.size(), de + kLote);
    if (lote % 2 == 0) {
      rodarPasse(de, ate);
      importar(de, ate);
    } else {
      importar(de, ate);
      rodarPasse(de, ate);
    }
  }

  // Both databases must hold n sales and 4n items, and their ITE_005 sums must match the direct
  // side's.
  for (TDM* dm : {&dmPasse, &dmDireta}) {
    if (Contar(*dm, "SELECT COUNT(*) FROM VENDA") != n ||
        Contar(*dm, "SELECT COUNT(*) FROM VENDAITEM") != 4LL * n ||
        Contar(*dm, "SELECT SUM(ITE_005) FROM VENDAITEM") !=
            Contar(dmDireta, "SELECT SUM(ITE_005) FROM VENDAITEM")) {
      Fail("as vendas gravadas não conferem");
    }
  }
  const std::size_t conexoes = site.Conexoes();
  platform::OverrideExecutableDir({});

  std::printf(
      "%d pedidos do site (2 pratos com 1 complemento e 1 pagamento cada; metade de "
      "clientes novos), %zu passes de até %zu\n",
      n, passes, kLote);
  std::printf("  %-34s %10s %11s\n", "", "total (s)", "pedidos/s");
  std::printf("  %-34s %10.2f %11.1f\n", "passe do site (HTTP + importação)", totalPasse,
              n / totalPasse);
  std::printf("  %-34s %10.2f %11.1f\n", "TIntegracaoPedido direto", totalDireta, n / totalDireta);
  std::printf("razão (tempo do passe / tempo da importação): %.2f\n", totalPasse / totalDireta);
  // passes is at least 1 because n is at least 1, so the division is defined.
  std::printf("conexões HTTP no stand-in: %zu em %zu passes (%.2f por passe)\n", conexoes, passes,
              static_cast<double>(conexoes) / static_cast<double>(passes));
  return 0;
}
