/*
 * Synchronizes products between the local database and a back-office web service. Sending reads
 * unsent products in batches of 500 in code order and posts each batch as one JSON array. It then
 * marks as sent the products whose barcodes the response lists under "created". Receiving fetches
 * the store's product list and, by barcode, either updates price and description or inserts a new
 * row with fixed defaults. The HTTP client is built on first use from the stop token Parar, and
 * every failure is logged and appended to FFalhas.
 */
#include "exports/TRetaguardaWeb.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

#include "BackOfficeClient.h"
#include "common/DeploymentSettings.h"
#include "common/ProgressView.h"
#include "common/TFuncoesIFood.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "documents/JsonMapping.h"
#include "net/UrlEncoding.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "text/Errors.h"
#include "text/PlainText.h"

using nlohmann::json;

namespace {

// Only the columns the product object carries: the photo and the rest stay in the database.
constexpr const char* kPendentes =
    "SELECT FIRST 500 CODIGO, DESCRICAO, PR_VENDA, PR_CUSTO, NCM, CODBARRA, UNIDADE, "
    "UNIDADE_TRIBUTARIA, QTD_MIN, REFERENCIA FROM PRODUTO "
    "WHERE ENVIADO_SYNC = 'N' AND CODIGO > :ULTIMO ORDER BY CODIGO";
// Also keeps the loop's end test honest: EnviarProdutoWeb treats a batch shorter than
// kProdutosPorLote as the last one, so a different limit in the statement would stop early or
// fetch an extra empty batch.
static_assert(TRetaguardaWeb::kProdutosPorLote == 500, "the batch size is in the statement");

// Followed by the batch's codes (at most 500 numbers) and ")".
constexpr const char* kMarcarLote = "UPDATE PRODUTO SET ENVIADO_SYNC = 'S' WHERE CODIGO IN (";
// Used only when there is no batch (EnviarNovos), so it marks every product with that barcode, not
// just the ones just sent.
constexpr const char* kMarcarPorBarras =
    "UPDATE PRODUTO SET ENVIADO_SYNC  = 'S' WHERE CODBARRA = :COD";
constexpr const char* kContarBarras = "SELECT COUNT(*) FROM produto WHERE codbarra = :Barcode";
constexpr const char* kAtualizarRecebido =
    "UPDATE produto SET pr_venda = :VlrVenda, descricao = :Name WHERE codbarra = :Barcode";
// Only code, barcode, description, sale price, ICMS rate and change date come from parameters;
// every other column gets the fixed value written here.
constexpr const char* kInserirRecebido =
    "INSERT INTO PRODUTO (CODIGO, ATIVO, CODBARRA, DESCRICAO, REMEDIO, GRADE, COMBUSTIVEL, "
    "PRODUTO_PESADO, PRECO_VARIAVEL, PAGA_COMISSAO, SERVICO, COMPOSICAO, RESTAUTANTE, EFISCAL, "
    "UNIDADE, UNIDADE_TRIBUTARIA, APLICACAO, PR_VENDA, PR_CUSTO, PR_CUSTO2, PERC_CUSTO, E_MEDIO, "
    "QTD_ATUAL, QTD_ATACADO, PR_CUSTO_ANTERIOR, PR_VENDA_ANTERIOR, PRECO_ATACADO, ALIQ_IPI, "
    "ESTOQUE_INICIAL, MVA, REDUCAO_BASE, FCP, QTD_MIN, QTD_FISCAL, MVA_NORMAL, MARGEM, ALIQ_PIS, "
    "ALIQ_COF, COMISSAO, DESCONTO, ULT_COMPRA, ULT_COMPRA_ANTERIOR, ORIGEM, MOTIVO_DESONERACAO, "
    "EMPRESA, FK_MARCA, GRUPO, ALIQ_ICM, NCM, CSTIPI, CFOP, CSTICMS, CSOSN, CSTE, CSTS, TIPO, "
    "DATA_ULT_ALTERACAO) VALUES (:CODIGO, 'S', :CODBARRA, :DESCRICAO, 'N', 'N', 'N', 'N', 'N', "
    "'N', 'N', 'N', 'N', 'S', 'UN', 'UN', '', :PR_VENDA, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
    "1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 1, 1, 1, :ALIQ_ICM, '00000000', '0', '5405', '060', "
    "'500', '49', '49', '00-MERCADORIA PARA REVENDA', :DATA_ULT_ALTERACAO)";

// The database compares VARCHAR values without their trailing blanks; so does the batch's index.
std::string_view SemBrancosFinais(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  // Returns a view into the caller's text, e.g. "789 \t" gives "789"; the view is only valid while
  // that text lives.
  return s;
}

// A member's scalar as text: a string as it is, a number as written. Null, Booleans, objects and
// arrays are no value.
std::optional<std::string> TextoDe(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  // A number keeps its JSON spelling: 7 gives "7", 12.5 gives "12.5". Booleans are not numbers
  // here, so they give no value.
  if (value.is_number()) return value.dump();
  return std::nullopt;
}

// Throws naming the key when the member is missing or is not a string or number; ReceberProdutos
// catches this per item.
std::string MembroTexto(const json& objeto, const char* chave) {
  const auto it = objeto.find(chave);
  if (it == objeto.end()) throw std::runtime_error(std::string("membro \"") + chave + "\" ausente");
  std::optional<std::string> texto = TextoDe(*it);
  if (!texto) throw std::runtime_error(std::string("membro \"") + chave + "\" sem valor");
  return *std::move(texto);
}

// The CNPJ goes into the path as the company row holds it ("12.345.678/0001-90"); each segment
// is encoded so that no character of it can change the request.
std::string CaminhoDoCnpj(std::string_view cnpj) {
  std::string caminho;
  size_t inicio = 0;
  // Each '/'-separated piece is encoded alone and the slashes are kept literally, e.g.
  // "12.345.678/0001-90" becomes PercentEncode("12.345.678") + "/" + PercentEncode("0001-90"). On
  // the last piece barra is npos, so substr takes the rest of the string.
  while (true) {
    const size_t barra = cnpj.find('/', inicio);
    caminho += PercentEncode(cnpj.substr(inicio, barra - inicio));
    if (barra == std::string_view::npos) break;
    caminho += '/';
    inicio = barra + 1;
  }
  return caminho;
}

// One product object, member by member in the back-office's order.
class ObjetoJson {
 public:
  // Members are written in call order; the value is escaped as a JSON string by AppendJsonString.
  ObjetoJson& Texto(std::string_view chave, std::string_view valor) {
    Chave(chave);
    AppendJsonString(FTexto, valor);
    return *this;
  }
  // Writes the integer unquoted, so the member is a JSON number.
  ObjetoJson& Numero(std::string_view chave, int valor) {
    Chave(chave);
    FTexto += std::to_string(valor);
    return *this;
  }
  // Moves the text out, so the builder is spent after this call.
  std::string Fechar() {
    FTexto += '}';
    return std::move(FTexto);
  }

 private:
  void Chave(std::string_view chave) {
    // The first member opens the object, each later one is preceded by a comma.
    FTexto += FTexto.empty() ? '{' : ',';
    AppendJsonString(FTexto, chave);
    FTexto += ':';
  }
  std::string FTexto;
};

// Prices, stock minimum and codes go out as JSON strings taken from the row's text; the
// description is repeated into every marketplace text member, and the rest are constants.
std::string ProdutoJson(const Query& q, const std::string& empresaId) {
  const std::string descricao = q.FieldByName("DESCRICAO").AsString();
  return ObjetoJson()
      .Texto("empresa_id", empresaId)
      .Numero("categoria_id", 1)
      .Texto("sub_categoria_id", "")
      .Texto("nome", descricao)
      .Numero("referencia_balanca", 0)
      .Texto("valor_unitario", q.FieldByName("PR_VENDA").AsString())
      .Texto("valor_compra", q.FieldByName("PR_CUSTO").AsString())
      .Numero("percentual_lucro", 0)
      .Texto("NCM", q.FieldByName("NCM").AsString())
      .Texto("codigo_barras", q.FieldByName("CODBARRA").AsString())
      .Texto("unidade", q.FieldByName("UNIDADE").AsString())
      .Numero("composto", 0)
      .Texto("perc_icms", "19")
      .Texto("perc_pis", "0")
      .Texto("perc_cofins", "0")
      .Texto("perc_ipi", "0")
      .Texto("codigo_anp", "0")
      .Texto("perc_glp", "0")
      .Texto("perc_gnn", "0")
      .Texto("perc_gni", "0")
      .Texto("valor_partida", "0")
      .Texto("unidade_tributavel", q.FieldByName("UNIDADE_TRIBUTARIA").AsString())
      .Texto("quantidade_tributavel", "0")
      .Texto("imagem", "")
      .Numero("gerenciar_estoque", 0)
      .Texto("estoque_minimo", q.FieldByName("QTD_MIN").AsString())
      .Texto("referencia", q.FieldByName("REFERENCIA").AsString())
      .Texto("comprimento", "0")
      .Texto("altura", "0")
      .Texto("texto_ecommerce", descricao)
      .Texto("texto_delivery", descricao)
      .Texto("mercado_livre_descricao", descricao)
      .Texto("mercado_livre_status", "N")
      .Texto("woocommerce_descricao", descricao)
      .Texto("categorias_woocommerce", "S")
      .Texto("texto_nuvem_shop", descricao)
      .Numero("cfop_outro_estado", 0)
      .Numero("cfop_estadual", 0)
      .Fechar();
}

}  // namespace

// The products of one batch by barcode, so that a barcode the back-office reports as created
// marks the products sent in this batch and no other.
struct TRetaguardaWeb::Lote {
  // A multimap because several products of one batch can share a barcode; std::less<> lets the
  // trimmed string_view from the response be looked up without building a string.
  std::multimap<std::string, std::int64_t, std::less<>> CodigosPorBarras;
};

LojaRetaguarda LerLojaRetaguarda() {
  const IniFile ini(platform::ExecutableDir() / "configuracao.ini");
  // A missing key reads as -1, which EnviarProdutoWeb takes as an unconfigured store.
  return {ini.ReadInteger("Settings", "idLoja", -1), ini.ReadInteger("Settings", "Matriz", -1)};
}

EnderecosRetaguarda EnderecosRetaguarda::DoHost(const std::string& host) {
  // Receiving and company URLs end in '/' because callers append path segments to them.
  return {"https://" + host + "/api/produtos/insert-or-update", "http://" + host + "/api/produtos/",
          "https://" + host + "/api/empresas/"};
}

TRetaguardaWeb::TRetaguardaWeb(TDM& dm, LojaRetaguarda loja)
    : TRetaguardaWeb(dm, loja, EnderecosRetaguarda::DoHost(Deployment().retaguarda.Host)) {}

TRetaguardaWeb::TRetaguardaWeb(TDM& dm, LojaRetaguarda loja, EnderecosRetaguarda enderecos,
                               const Clock* clock)
    : FDM(dm), FLoja(loja), FEnderecos(std::move(enderecos)), FClock(clock) {}

TRetaguardaWeb::~TRetaguardaWeb() = default;

BackOfficeClient& TRetaguardaWeb::Http() {
  // Parar is read here, so ConsultarIdLoja assigns it before the first request.
  if (!FHttp) FHttp = std::make_unique<BackOfficeClient>(Parar);
  return *FHttp;
}

void TRetaguardaWeb::Executar() {
  EnviarProdutoWeb(false);
  // A failed send does not skip receiving, because EnviarProdutoWeb catches its own errors; only a
  // stop request does.
  if (!Parar.stop_requested()) ReceberProdutos();
}

void TRetaguardaWeb::EnviarProdutoWeb(bool /*pAtualiarRegistroLocal*/) {
  const TFuncoesIFood log(FClock);
  // -1 is what LerLojaRetaguarda yields for a missing setting; nothing is sent then.
  if (FLoja.idLoja == -1 || FLoja.Matriz == -1) {
    if (Memo) {
      Memo->AppendLine("Informe o Identificador");
      Memo->AppendLine("Sincronização | Bloqueada |");
    }
    log.GravarLog("Sincronização | Bloqueada | Informe o Identificador", kDirLog);
    return;
  }
  ExibirMensagem("Buscando produtos [ ATUALIZADOS ] ");
  // Shows, logs and records one failure; used for a single bad row, which is skipped, and for an
  // error that ends the whole loop.
  const auto falhaAoExportar = [&](const std::exception& e) {
    const std::string linha = std::string("Exportando Materiais Erro: ") + e.what();
    ExibirMensagem(linha);
    log.GravarLog(linha, kDirLog);
    FFalhas.push_back(linha);
  };
  const std::string empresaId = std::to_string(FLoja.idLoja);
  // Each batch starts past the last code of the one before, so products the back-office does
  // not confirm are sent once per run and never hold back the rest.
  std::int64_t ultimo = std::numeric_limits<std::int32_t>::min();  // CODIGO is an INTEGER
  try {
    // Ends when a batch reads no rows, a post does not return 200, or a batch comes back short.
    while (!Parar.stop_requested()) {
      Lote lote;
      std::string corpo = "[";
      int lidos = 0;
      {
        Query q(FDM.conexao);
        q.SetSQL(kPendentes);
        q.ParamByName("ULTIMO").SetLargeInt(ultimo);
        for (q.Open(); !q.Eof(); q.Next()) {
          ++lidos;
          // The cursor moves before the JSON is built, so a row that fails to serialize is still
          // passed over and cannot be re-read by the next batch.
          ultimo = q.FieldByName("CODIGO").AsLargeInt();
          try {
            const std::string objeto = ProdutoJson(q, empresaId);
            if (corpo.size() > 1) corpo += ',';
            corpo += objeto;
            log.GravarLog("Dados Retaguarda WEB " + objeto, kDirLog);
            // The key is trimmed to match the trimmed barcodes looked up in MarcarCriados.
            lote.CodigosPorBarras.emplace(SemBrancosFinais(q.FieldByName("CODBARRA").AsString()),
                                          ultimo);
          } catch (const std::exception& e) {
            falhaAoExportar(e);
          }
        }
      }
      if (lidos == 0) break;
      corpo += ']';
      // "[]" means every row failed to serialize; nothing is posted and the loop reads the next
      // batch. Postar returns -1 on a transport error, which also stops.
      if (corpo.size() > 2 && Postar(corpo, &lote) != 200) break;
      // A short batch means no unsent codes remained past ultimo when it was read.
      if (lidos < kProdutosPorLote) break;
    }
  } catch (const std::exception& e) {
    falhaAoExportar(e);
  }
  ExibirMensagem("Fim");
}

std::int32_t TRetaguardaWeb::EnviarNovos(const std::string& pRequest,
                                         const std::string& /*pParametro*/) {
  // No batch is given, so confirmed barcodes are marked across the whole table.
  return Postar(pRequest, nullptr);
}

// Returns -1 when the request itself throws, otherwise the HTTP status; a 200 is returned even if
// marking failed.
std::int32_t TRetaguardaWeb::Postar(const std::string& corpo, const Lote* lote) {
  BackOfficeResponse resposta;
  try {
    resposta = Http().Send("POST", FEnderecos.Envio, &corpo);
  } catch (const std::exception& e) {
    Falhou(std::string("Erro ao executar requisição: ") + e.what());
    return -1;
  }
  const auto status = static_cast<std::int32_t>(resposta.Status);
  if (status != 200) {
    Falhou("Erro na requisição POST: " + std::to_string(status) + " - " + resposta.Reason);
    return status;
  }
  try {
    MarcarCriados(resposta.Body, lote);
  } catch (const std::exception& e) {
    // Nothing of this batch was marked: it goes again in the next run.
    Falhou(std::string("Erro ao executar requisição: ") + e.what());
    return status;
  }
  TFuncoesIFood(FClock).GravarLog("Requisição sucedida: " + resposta.Body);
  ExibirMensagem("Sincronização concluída");
  return status;
}

void TRetaguardaWeb::MarcarCriados(const std::string& resposta, const Lote* lote) {
  // Parsed without exceptions: a body that is not JSON becomes a discarded value, fails the object
  // test, and nothing is marked.
  const json documento = json::parse(resposta, nullptr, false);
  if (!documento.is_object()) return;
  const auto criados = documento.find("created");
  if (criados == documento.end() || !criados->is_array()) return;
  std::vector<std::string> barras;
  for (const json& item : *criados) {
    if (!item.is_object()) continue;
    const auto membro = item.find("codigo_barras");
    if (membro == item.end()) continue;
    // Non-object items and items without codigo_barras are skipped; a numeric barcode counts as
    // its text.
    if (std::optional<std::string> texto = TextoDe(*membro)) barras.push_back(*std::move(texto));
  }

  if (!lote) {
    // All barcode updates share one transaction and are committed together; blank barcodes are
    // ignored by AtualizarRegistroProduto.
    Transaction t(FDM.conexao);
    for (const std::string& b : barras) AtualizarRegistroProduto(b);
    t.Commit();
    return;
  }
  // The batch's products by their key, in one statement.
  std::set<std::int64_t> codigos;
  for (const std::string& b : barras) {
    if (IsBlank(b)) continue;
    const auto [primeiro, fim] = lote->CodigosPorBarras.equal_range(SemBrancosFinais(b));
    for (auto it = primeiro; it != fim; ++it) codigos.insert(it->second);
  }
  // With no matched code there is no statement, since an empty IN list would not be valid SQL.
  if (codigos.empty()) return;
  std::string lista;
  for (const std::int64_t codigo : codigos) {
    if (!lista.empty()) lista += ',';
    lista += std::to_string(codigo);
  }
  Query marcar(FDM.conexao);
  marcar.SetSQL(std::string(kMarcarLote) + lista + ")");
  marcar.ExecSQL();
}

void TRetaguardaWeb::AtualizarRegistroProduto(const std::string& Id) {
  // A blank barcode would name every product without one.
  if (IsBlank(Id)) return;
  Query q(FDM.conexao);
  q.SetSQL(kMarcarPorBarras);
  q.ParamByName("COD").SetString(Id);
  q.ExecSQL();
}

void TRetaguardaWeb::ReceberProdutos() {
  // E.g. idLoja 3 and Matriz 1 request ".../api/produtos/3/1".
  const std::string url =
      FEnderecos.Recebimento + std::to_string(FLoja.idLoja) + "/" + std::to_string(FLoja.Matriz);
  const TFuncoesIFood log(FClock);
  try {
    const BackOfficeResponse resposta = Http().Send("GET", url, nullptr);
    // 201 is taken as "nothing pending" and ends receiving without error.
    if (resposta.Status == 201) {
      log.GravarLog("Nenhuma atualização pendente" + std::to_string(resposta.Status));
      return;
    }
    if (resposta.Status != 200) {
      Falhou("Erro na requisição GET: " + std::to_string(resposta.Status) + " - " +
             resposta.Reason);
      return;
    }
    const json lista = json::parse(resposta.Body, nullptr, false);
    // An unparsable body is discarded and lands here too; the outer catch records it.
    if (!lista.is_array())
      throw std::runtime_error("a resposta da retaguarda não é uma lista JSON");
    log.GravarLog("Requisição sucedida: " + resposta.Body);

    // Read once before the loop and used for every product inserted in this run.
    const Currency aliquota = AliquotaIcmsDaEmpresa();
    size_t item = 0;
    for (const json& produto : lista) {
      // Products already applied stay applied when a stop is requested.
      if (Parar.stop_requested()) return;
      ++item;
      try {
        if (!produto.is_object()) throw std::runtime_error("o item não é um objeto JSON");
        ReceberProduto(MembroTexto(produto, "codigo_barras"), MembroTexto(produto, "nome"),
                       MembroTexto(produto, "valor_unitario"), aliquota);
      } catch (const std::exception& e) {
        // The item number counts from 1 in the received list, and the remaining items are still
        // processed.
        Falhou("Produto recebido ignorado (item " + std::to_string(item) + "): " + e.what());
      }
    }
    ExibirMensagem("Sincronização concluída");
  } catch (const std::exception& e) {
    Falhou(std::string("Erro ao executar requisição: ") + e.what());
  }
}

void TRetaguardaWeb::ReceberProduto(const std::string& codigoBarras, const std::string& nome,
                                    const std::string& valorUnitario, Currency aliquotaIcms) {
  // A blank barcode would name every product without one.
  if (IsBlank(codigoBarras)) throw std::runtime_error("código de barras em branco");
  Currency preco;
  try {
    // A bad price is reported with its raw text instead of the parser's message.
    preco = Currency::Parse(valorUnitario);
  } catch (const std::exception&) {
    throw std::runtime_error("valor_unitario inválido: " + valorUnitario);
  }

  // Reading the next code and inserting share one transaction; a concurrent writer that took
  // the code first makes the insert fail on the key, and one more try reads past it.
  for (int tentativa = 1;; ++tentativa) {
    try {
      Transaction t(FDM.conexao);
      Query q(FDM.conexao);
      q.SetSQL(kContarBarras);
      q.ParamByName("Barcode").SetString(codigoBarras);
      q.Open();
      // COUNT(*) > 0 decides between updating the existing row and inserting a new one.
      const bool existe = q.Fields(0).AsLargeInt() > 0;
      // Closed so the same query object can run the write.
      q.Close();
      if (existe) {
        q.SetSQL(kAtualizarRecebido);
        q.ParamByName("VlrVenda").SetCurrency(preco);
        q.ParamByName("Name").SetString(nome);
        q.ParamByName("Barcode").SetString(codigoBarras);
      } else {
        // The next code is taken inside the same transaction as the insert, as the comment above
        // requires.
        const std::int64_t codigo = FDM.Numerador("PRODUTO", "CODIGO", "N", "", "");
        q.SetSQL(kInserirRecebido);
        q.ParamByName("CODIGO").SetLargeInt(codigo);
        q.ParamByName("CODBARRA").SetString(codigoBarras);
        q.ParamByName("DESCRICAO").SetString(nome);
        q.ParamByName("PR_VENDA").SetCurrency(preco);
        q.ParamByName("ALIQ_ICM").SetCurrency(aliquotaIcms);
        q.ParamByName("DATA_ULT_ALTERACAO").SetDateTime(ClockOr(FClock).Now());
      }
      q.ExecSQL();
      t.Commit();
      TFuncoesIFood(FClock).GravarLog((existe ? "Produto atualizado: " : "Produto inserido: ") +
                                      codigoBarras);
      return;
    } catch (const EDatabaseError& e) {
      if (tentativa == 1 && e.IsUniqueKeyViolation()) continue;
      throw;
    }
  }
}

// Closing first forces Open to re-read the company row; with no row the default Currency is
// returned.
Currency TRetaguardaWeb::AliquotaIcmsDaEmpresa() {
  Query& empresa = FDM.qryEmpresa;
  empresa.Close();
  empresa.Open();
  const Currency aliquota =
      empresa.Eof() ? Currency() : empresa.FieldByName("ALIQ_ICMS").AsCurrency();
  empresa.Close();
  return aliquota;
}

// Sends pRequest as the body of a GET to the company's CNPJ path. Returns cliente_id as text, an
// empty string for an unparsable body, or "-1" on any failure.
std::string TRetaguardaWeb::EnviarProduto(const std::string& pRequest) {
  try {
    Query& empresa = FDM.qryEmpresa;
    empresa.Close();
    empresa.Open();
    const std::string cnpj = empresa.Eof() ? std::string() : empresa.FieldByName("CNPJ").AsString();
    empresa.Close();
    if (IsBlank(cnpj)) throw std::runtime_error("CNPJ da empresa não cadastrado");

    const BackOfficeResponse resposta =
        Http().Send("GET", FEnderecos.Empresas + CaminhoDoCnpj(cnpj), &pRequest);
    if (resposta.Status != 200) {
      Falhou("Erro na requisição GET: " + std::to_string(resposta.Status) + " - " +
             resposta.Reason);
      return "-1";
    }
    const json documento = json::parse(resposta.Body, nullptr, false);
    std::string id;
    // A body that cannot be parsed leaves id empty instead of failing.
    if (!documento.is_discarded()) {
      if (!documento.is_object()) {
        throw std::runtime_error("a resposta da retaguarda não é um objeto JSON");
      }
      id = MembroTexto(documento, "cliente_id");
    }
    TFuncoesIFood(FClock).GravarLog("Requisição sucedida: " + resposta.Body);
    return id;
  } catch (const std::exception& e) {
    Falhou(std::string("Erro ao executar requisição: ") + e.what());
    return "-1";
  }
}

void TRetaguardaWeb::ExibirMensagem(const std::string& texto) const {
  InserirLinhaProgresso(Memo, texto, FClock);
}

// Writes to the default log and keeps the line in FFalhas for the caller.
void TRetaguardaWeb::Falhou(const std::string& linha) {
  TFuncoesIFood(FClock).GravarLog(linha);
  FFalhas.push_back(linha);
}

// Opens its own data module and store settings; setup errors also return "-1". Parar is set before
// EnviarProduto so the client built in Http gets the caller's token.
std::string ConsultarIdLoja(std::stop_token parar) {
  try {
    TDM dm;
    dm.DataModuleCreate();
    TRetaguardaWeb web(dm, LerLojaRetaguarda());
    web.Parar = std::move(parar);
    return web.EnviarProduto("");
  } catch (const std::exception& e) {
    TFuncoesIFood().GravarLog(std::string("Erro ao executar requisição: ") + e.what());
    return "-1";
  }
}
