/*
 * Exports products, sale receipts and cash-register movements to the BPO web service. Each export
 * runs a query, turns every row into a JSON object with JsonTextWriter and streams the objects
 * into a JsonArrayFile. Postar then gets a fresh bearer token and posts the finished file to
 * /pdv/<name> with the company CNPJ. buscarDadosEmpresa must run before the receipt and cash
 * exports, whose documents carry the company fields. The queries bind the manual period when
 * PeriodoBPOManual is set and today otherwise. A stop request between rows abandons an export
 * unsent.
 */
#include "exports/TBpoIntegrar.h"

#include <nlohmann/json.hpp>

#include <map>
#include <stdexcept>
#include <utility>

#include "IsoDate.h"
#include "JsonArrayFile.h"
#include "JsonTextWriter.h"
#include "common/DeploymentSettings.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "net/UrlEncoding.h"
#include "orders/TSQL.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "text/Errors.h"
#include "text/SystemFormat.h"

namespace {

// The log folder used by the API object, by GravarLog and as the service's DirLog.
const std::string kDirLog = "SINCRONIZACAO\\";
// The time-out value passed to every call to the service.
constexpr std::int32_t kTempo = 30000;
// A long export shows how far it got every so many rows.
constexpr std::int64_t kLinhasPorAviso = 10000;

std::string Texto(const Query& q, const char* column) { return q.FieldByName(column).AsString(); }

bool Nulo(const Query& q, const char* column) { return q.FieldByName(column).IsNull(); }

// A money column as a JSON number, 0 when NULL.
std::string Numero(const Query& q, const char* column) {
  // NULL becomes the literal 0, not an empty string, which would not be a JSON number.
  const Field& f = q.FieldByName(column);
  return f.IsNull() ? "0" : NumeroJson(f.AsCurrency());
}

// A date or time column in the given pattern; empty when NULL.
std::string DataHora(const Query& q, const char* column, std::string_view pattern) {
  const Field& f = q.FieldByName(column);
  return f.IsNull() ? std::string() : FormatDateTime(pattern, f.AsDateTime());
}

// Members of the documents whose value never changes.
void Vazios(JsonTextWriter& w, std::initializer_list<const char*> keys) {
  // Each key gets the string "", so keys a and b give "a":"","b":"" inside the open object.
  for (const char* key : keys) w.Key(key).String("");
}
void Zeros(JsonTextWriter& w, std::initializer_list<const char*> keys) {
  for (const char* key : keys) w.Key(key).Integer(0);
}

// The products of the receipts, grouped per product line. The line total is unit price times
// quantity (ITE_005 already is that product; multiplying it again would square the quantity).
constexpr std::string_view kColunasProdutoComprovante =
    "m.mat_001 as idMaterial, m.mat_003 as descricaomaterial, m.ncm, m.cfop_revendedor, "
    "m.cst_revendedor, m.mat_aliqestadual, m.pis_codigo, m.pis, m.cofins, vi.acrescimo, "
    "vi.desconto, vi.justificativa_cancelamento, c.cat_001 as codgrupo, c.cat_002 as gruponome, "
    "SUM(VI.ITE_002) AS QuantidadeVenda, "
    "SUM(VI.ITE_002 * VI.ITE_003) / NULLIF(SUM(VI.ITE_002), 0) AS valorUnitarioVenda, "
    "sum(VI.ITE_002 * VI.ITE_003) as total, usuo.usu_001 as codigoatendente, "
    "USUO.USU_002 as nomeatendente ";
constexpr std::string_view kJuncoesProdutoComprovante =
    "left join materiais m on vi.mat_001 = m.mat_001 "
    "left join categoria c on m.cat_001 = c.cat_001 "
    "LEFT JOIN USUARIOS USUO ON USUO.USU_001 = V.USU_001_1 ";
// This must list every non-aggregated column of kColunasProdutoComprovante, or the engine rejects
// the statement. Because ITE_002 and ITE_003 are listed, lines of one product with a different
// quantity or price stay separate rows.
constexpr std::string_view kGrupoProdutoComprovante =
    "m.mat_001, m.mat_003, m.ncm, m.cfop_revendedor, m.cst_revendedor, m.mat_aliqestadual, "
    "m.pis_codigo, m.pis, m.cofins, vi.acrescimo, vi.desconto, vi.justificativa_cancelamento, "
    "c.cat_001, c.cat_002, VI.ITE_002, VI.ITE_003, usuo.usu_001, USUO.USU_002";

// The sums of the cash movements CI of one opening and sale.
std::string SomaMovimento(std::string_view condicao, std::string_view valor = "CI.VALOR") {
  // SomaMovimento("F.SFI_CODIGO = 1") gives SUM(CASE WHEN F.SFI_CODIGO = 1 THEN CI.VALOR ELSE 0
  // END).
  return "SUM(CASE WHEN " + std::string(condicao) + " THEN " + std::string(valor) + " ELSE 0 END)";
}

}  // namespace

TBpoIntegrar::TBpoIntegrar(TDM& dm, ProgressView* memo, std::stop_token stop, const Clock* clock)
    : API(true, clock), Memo(memo), FDM(dm), FStop(std::move(stop)), FClock(clock), FFuncao(clock) {
  API.Dir_Log = kDirLog;
  // Both are stored ready to append and percent-encoded: password opens the query string with "?"
  // and cliente follows with "&". BuscarToken adds them after /auth.
  password = "?password=" + PercentEncode(Deployment().bpo.Senha);
  cliente = "&cliente=" + PercentEncode(Deployment().bpo.Cliente);
}

TBpoIntegrar::~TBpoIntegrar() = default;

// --- Display and log -----------------------------------------------------------------------------

void TBpoIntegrar::ExibirMensagem(const std::string& text) const {
  InserirLinhaProgresso(Memo, text, FClock);
}

void TBpoIntegrar::Erro(const std::string& text) const {
  ExibirMensagem(text);
  FFuncao.GravarLog(text, kDirLog);
}

// --- Settings and company ----------------------------------------------------------------------

bool TBpoIntegrar::ConfigUsaBPOIntegracao() {
  // The setting is read from configuracao.ini beside the executable on every call, so a change
  // counts from the next run; a missing key means off.
  return IniFile(platform::ExecutableDir() / "configuracao.ini")
      .ReadBool("GERAL", "INTEGRACAO_BPO", false);
}

void TBpoIntegrar::buscarDadosEmpresa() {
  Query q(FDM.conexao);
  // Reads the row of company 1 only; its CNPJ, id and names stay in members for the documents and
  // the post URL.
  q.SetSQL(SQLEmpresa());
  q.Open();
  CNPJ = Texto(q, "emp_004");
  idEmpresa = Texto(q, "emp_001");
  razaoSocial = Texto(q, "emp_002");
  nomeFantasia = Texto(q, "emp_003");
}

// --- The run -----------------------------------------------------------------------------------

void TBpoIntegrar::Executar() {
  // With the switch off the run does nothing: no company read, no query and no post.
  if (!ConfigUsaBPOIntegracao()) return;
  // The period serves the whole run (receipts and cash movements alike) and ends with it.
  struct FimDoPeriodo {
    bool& manual;
    // Resets PeriodoBPOManual on every way out, including early returns and exceptions, so a later
    // BindPeriodo on this object binds today.
    ~FimDoPeriodo() { manual = false; }
  } fimDoPeriodo{PeriodoBPOManual};
  // The company fields must be set first, because the receipts, the cash movements and the CNPJ in
  // every post URL use them.
  buscarDadosEmpresa();
  if (Interrompido()) return;
  ExportarProduto(false);
  if (Interrompido()) return;
  ExportarComprovante();
  if (Interrompido()) return;
  ExportarCaixa();
}

void TBpoIntegrar::BindPeriodo(Query& query, const char* ini, const char* fim) const {
  // With PeriodoBPOManual set, the stored first and last days are bound. Otherwise both parameters
  // get today, so the query covers one day.
  const TDateTime hoje = ClockOr(FClock).Now().DatePart();
  query.ParamByName(ini).SetDate(PeriodoBPOManual ? DataInicialBPO : hoje);
  query.ParamByName(fim).SetDate(PeriodoBPOManual ? DataFinalBPO : hoje);
}

std::string TBpoIntegrar::NumeroDoTexto(const Query& q, const char* column,
                                        const std::string& where) const {
  // The column's text is sent as a number only when IsJsonNumber accepts it. NULL, or text such as
  // "12a", is logged with where and sent as 0, so one bad value never breaks the document.
  const Field& f = q.FieldByName(column);
  std::string text = f.AsString();
  if (!f.IsNull() && IsJsonNumber(text)) return text;
  FFuncao.GravarLog("BPO: " + where + ": " + column +
                        (f.IsNull() ? " vazio" : " não numérico (\"" + text + "\")") +
                        "; enviado 0",
                    kDirLog);
  return "0";
}

void TBpoIntegrar::Acrescentar(JsonArrayFile& document, const std::function<std::string()>& build,
                               const std::string& erro, const char* nome) const {
  // An exception from build is logged with the erro prefix and the row is skipped, which leaves
  // the document valid.
  std::string element;
  try {
    element = build();
  } catch (const std::exception& e) {
    Erro(erro + e.what());
    return;
  }
  // A write error (a full disk) is no error of the row: it ends the export.
  document.Add(element);
  // Count is read after the Add, so the 10000th element shows "10000 produtos lidos" and the
  // 20000th shows the next line.
  if (document.Count() % kLinhasPorAviso == 0) {
    ExibirMensagem(std::to_string(document.Count()) + " " + nome + " lidos");
  }
}

// --- Products ----------------------------------------------------------------------------------

std::string TBpoIntegrar::ProdutoJson(const Query& q) const {
  JsonTextWriter w;
  w.BeginObject();
  // The product id also serves as sku; unitario comes from the query's constant 0 column and is
  // checked like any text.
  w.Key("id").String(Texto(q, "id"));
  w.Key("sku").String(Texto(q, "id"));
  w.Key("name").String(Texto(q, "name"));
  w.Key("ncm").String(Texto(q, "ncm"));
  w.Key("unidade").String(Texto(q, "unidade"));
  w.Key("unitario").Number(NumeroDoTexto(q, "unitario", "produto " + Texto(q, "id")));
  w.Key("imagem").String("");
  w.Key("codGrupo").String(Texto(q, "codgrupo"));
  w.Key("grupoNome").String(Texto(q, "gruponome"));
  w.Key("loja").String(Texto(q, "loja"));
  w.EndObject();
  return w.Take();
}

void TBpoIntegrar::ExportarProduto(bool /*pAtualizarRegistro*/) {
  ExibirMensagem("Iniciando Busca de Produtos");
  Query q(FDM.conexao);
  q.SetSQL(SQLProduto());
  q.Open();
  JsonArrayFile document;
  for (; !q.Eof(); q.Next()) {
    // Returning here destroys the document, which deletes its file, so nothing is posted.
    if (Interrompido()) return;
    Acrescentar(
        document, [&] { return ProdutoJson(q); }, "Exportando Materiais Erro: ", "produtos");
  }
  if (Interrompido()) return;
  // Finish must come before the post, because it writes "]" and CR LF and closes the file the post
  // reads.
  document.Finish();
  // The result is not checked here; Postar already logs a refusal or a missing token.
  EnviarArquivo(document, "produto");
  ExibirMensagem("Fim" + document.Shown());
}

// Marks every product the product query returns as synchronized, running the same UPDATE once per
// row with a new MAT_001.
void TBpoIntegrar::AtualizarRegistroProduto() {
  Query produtos(FDM.conexao);
  produtos.SetSQL(SQLProduto());
  produtos.Open();
  Query atualiza(FDM.conexao);
  atualiza.SetSQL(SQLAtualizaProduto());
  for (; !produtos.Eof(); produtos.Next()) {
    atualiza.ParamByName("MAT_001").SetInteger(produtos.FieldByName("id").AsInteger());
    atualiza.ExecSQL();
  }
}

// --- Receipts ----------------------------------------------------------------------------------

std::string TBpoIntegrar::ProdutoComprovanteJson(const Query& q) const {
  JsonTextWriter w;
  const std::string id = Texto(q, "idMaterial");
  // An item counts as cancelled when it has a cancellation justification.
  const bool cancelado = !Nulo(q, "justificativa_cancelamento");
  w.BeginObject();
  w.Key("id").String(id);
  w.Key("sku").String(id);
  w.Key("descricao").String(Texto(q, "descricaomaterial"));
  Zeros(w, {"unitario", "quantidade", "servico", "baseIcms"});
  w.Key("codNcm").String(Texto(q, "ncm"));
  Vazios(w, {"prodOrigem", "cfop", "cstIcms"});
  Zeros(w, {"aliquotaIcmsIss"});
  Vazios(w, {"cstPis"});
  Zeros(w, {"aliqPis"});
  Vazios(w, {"cstCofins"});
  Zeros(w, {"aliquotaCofins", "reducaoBcIcms"});
  Vazios(w, {"codigoBeneficioFiscal"});
  Zeros(w, {"vlDesoneracaoIcms"});
  Vazios(w, {"motivoDesoneracaoIcms"});
  // One member only: the first rule that holds.
  if (Nulo(q, "acrescimo")) {
    w.Key("acrescimo").Integer(0);
  } else if (Nulo(q, "desconto")) {
    w.Key("desconto").Integer(0);
  } else if (Nulo(q, "total")) {
    w.Key("total").Integer(0);
  } else {
    w.Key("cancelado").Bool(cancelado);
  }
  Vazios(w, {"imagem", "observacao"});
  if (Nulo(q, "codgrupo")) {
    w.Key("codGrupo").Integer(0);
  } else {
    w.Key("grupoNome").String(Texto(q, "gruponome"));
  }
  w.Key("codigo_atendente").String(Texto(q, "codigoatendente"));
  w.Key("nomeatendente").String(Texto(q, "nomeatendente"));
  // One subitem repeats the product, with the quantity and unit price taken from the grouped sums.
  w.Key("subitems").BeginArray().BeginObject();
  w.Key("id").String(id);
  w.Key("sku").String("");
  w.Key("descricao").String(Texto(q, "descricaomaterial"));
  w.Key("quantidade").Number(Numero(q, "quantidadevenda"));
  w.Key("unitario").Number(Numero(q, "valorUnitarioVenda"));
  w.Key("servico").Integer(0);
  if (Nulo(q, "desconto")) {
    w.Key("desconto").Integer(0);
  } else {
    w.Key("total").Number(Numero(q, "total"));
  }
  w.Key("cancelado").Bool(cancelado);
  w.Key("imagem").String("");
  w.EndObject().EndArray();
  w.EndObject();
  return w.Take();
}

std::string TBpoIntegrar::ExportarComprovanteProduto(std::int64_t idVenda) {
  Query q(FDM.conexao);
  q.SetSQL(SQLProdutoComprovante());
  // This statement has no idvenda column, so ListaDeProdutos reads all its rows as this sale's.
  q.ParamByName("idvenda").SetLargeInt(idVenda);
  q.Open();
  bool temItens = false;
  return ListaDeProdutos(q, idVenda, temItens);
}

std::string TBpoIntegrar::ListaDeProdutos(Query& q, std::int64_t idVenda, bool& temItens) const {
  // The period statement carries idvenda and is shared across sales; the single-sale statement
  // does not and is read to its end.
  const bool variasVendas = q.FindField("idvenda") != nullptr;
  JsonTextWriter lista;
  lista.BeginArray();
  temItens = false;
  // The loop stops at the first row of another sale and leaves the cursor on it for the next call.
  // The caller must already have skipped the rows of smaller sale ids, since such a row also stops
  // the loop at once.
  for (; !q.Eof() && (!variasVendas || q.FieldByName("idvenda").AsLargeInt() == idVenda);
       q.Next()) {
    // The flag is set before the build, so a row whose JSON failed still makes the sale a receipt.
    temItens = true;
    try {
      lista.Json(ProdutoComprovanteJson(q));
    } catch (const std::exception& e) {
      Erro("Exportando Produto Comprovante Erro: Venda: " + std::to_string(idVenda) + " " +
           e.what());
    }
  }
  lista.EndArray();
  return lista.Take();
}

std::string TBpoIntegrar::ComprovanteJson(const Query& q, std::int64_t numero,
                                          const std::string& produtos) const {
  JsonTextWriter w;
  // These texts are read once and reused: the id also fills operacaoid, the day fills three dates
  // and the total also fills pagamento.
  const std::string id = Texto(q, "idvenda");
  const std::string data = DataHora(q, "datavenda", "yyyy-mm-dd");
  const std::string total = Numero(q, "total");
  w.BeginObject();
  w.Key("id").String(id);
  Vazios(w, {"codigo", "tipo", "chaveacesso", "protocolonfe"});
  w.Key("datavenda").String(data);
  w.Key("horavenda").String(DataHora(q, "horavenda", "hh:nn:ss"));
  w.Key("datacontabil").String(data);
  w.Key("dataemissao").String(data);
  Vazios(w, {"pontoVendaId", "pontoVendaNome"});
  w.Key("numeromesa").String(Texto(q, "NMESA"));
  w.Key("quantidadepessoa").Integer(0);
  w.Key("loja").String("");
  w.Key("total").Number(total);
  // One member only: the first rule that holds.
  if (Nulo(q, "acrescimo")) {
    w.Key("acrescimo").Integer(0);
  } else if (Nulo(q, "desconto")) {
    w.Key("desconto").Integer(0);
  } else if (Nulo(q, "subtotal")) {
    w.Key("subtotal").Integer(0);
  } else {
    w.Key("servico").Integer(0);
  }
  w.Key("codigo_atendente").String(Texto(q, "idatendente"));
  w.Key("nomeatendente").String(Texto(q, "OPERADOR"));  // the operator, not who cancelled
  w.Key("status").String("");
  w.Key("operacaoid").String(id);
  w.Key("modovenda").String(Texto(q, "canaldesc"));
  w.Key("turno").String(Texto(q, "turno"));
  w.Key("canalvenda").BeginObject();
  w.Key("id").String(Texto(q, "canal"));
  w.Key("descricao").String(Texto(q, "canaldesc"));
  w.EndObject();
  w.Key("empresa").BeginObject();
  w.Key("id").String(idEmpresa);
  w.Key("razao_social").String(razaoSocial);
  w.Key("cnpj").String(CNPJ);
  w.Key("nomefantasia").String(nomeFantasia);
  w.EndObject();
  // The list is already JSON text, and Json inserts it unchanged.
  w.Key("produtos").Json(produtos);
  w.Key("pagamento").BeginObject();
  // The payment id is the receipt's running number in this run, not the sale id.
  w.Key("id").String(std::to_string(numero));
  w.Key("total").Number(total);
  w.Key("troco").Integer(0);
  Vazios(w, {"status", "metodo", "autorizacao", "nsu", "credenciadora", "bandeira", "adquirente"});
  w.EndObject();
  w.EndObject();
  return w.Take();
}

void TBpoIntegrar::ExportarComprovante() {
  ExibirMensagem("Iniciando Busca dos comprovantes vendas");
  Query vendas(FDM.conexao);
  vendas.SetSQL(SQLComprovante());
  BindPeriodo(vendas, "dataini", "datafim");
  vendas.Open();
  // The products of every receipt of the period come from one statement in the same sale order,
  // read alongside the sales, instead of two statements per sale.
  Query produtos(FDM.conexao);
  // Both statements share the date and SIT_001 filters and are ordered by sale id, and the merge
  // below relies on that order.
  produtos.SetSQL(SQLProdutoComprovantePeriodo());
  BindPeriodo(produtos, "dataini", "datafim");
  produtos.Open();

  JsonArrayFile document;
  std::int64_t numero = 0;
  std::int64_t vendaDosProdutos = -1;
  std::string listaDeProdutos;
  bool temItens = false;
  // Take sales 5, 7 and 9 with product rows for 5, 5 and 9. Sale 5 gets two products, sale 7 gets
  // an empty list and is skipped, and sale 9 gets one.
  for (; !vendas.Eof(); vendas.Next()) {
    if (Interrompido()) return;
    const std::int64_t idVenda = vendas.FieldByName("idvenda").AsLargeInt();
    // A sale may come twice (two cancellation rows); its products are read once.
    if (idVenda != vendaDosProdutos) {
      // Drops the product rows of sales that the sale query does not return.
      while (!produtos.Eof() && produtos.FieldByName("idvenda").AsLargeInt() < idVenda) {
        produtos.Next();
      }
      listaDeProdutos = ListaDeProdutos(produtos, idVenda, temItens);
      vendaDosProdutos = idVenda;
    }
    if (!temItens) continue;  // a sale without item rows is no receipt
    // Only receipts that are sent are counted, so their payment ids run 1, 2, 3 without gaps.
    ++numero;
    Acrescentar(
        document, [&] { return ComprovanteJson(vendas, numero, listaDeProdutos); },
        "Exportando Comprovante BPO Erro: ", "comprovantes");
  }
  if (Interrompido()) return;
  document.Finish();
  // The document is shown before posting, so the log keeps what was sent even if the post fails.
  ExibirMensagem("Json enviado: " + document.Shown());
  EnviarArquivo(document, "comprovante");
  ExibirMensagem("Fim");
}

// --- Cash movements ----------------------------------------------------------------------------

std::string TBpoIntegrar::CaixaJson(const Query& q, std::int64_t numero) const {
  // Characters above 127 travel as UTF-8 in this document.
  JsonTextWriter w(false);
  const std::string idCaixa = Texto(q, "id_caixa");
  // Names the row in any log line that NumeroDoTexto writes.
  const std::string onde = "caixa " + idCaixa + ", operação " + Texto(q, "operacaoid");
  // Validated once and used as a number three times; codAtendente inside meiosPagamento sends the
  // raw text as a string.
  const std::string idUsuario = NumeroDoTexto(q, "id_usuario", onde);
  const std::string n = std::to_string(numero);
  w.BeginObject();
  w.Key("id").String(idCaixa);
  w.Key("redeId").String("1");
  w.Key("rede").String("");
  w.Key("lojaId").Number(IsJsonNumber(idEmpresa) ? idEmpresa : "0");
  w.Key("loja").String(razaoSocial);
  w.Key("hora").String("12");
  w.Key("idAtendente").Number(idUsuario);
  w.Key("codAtendente").Number(idUsuario);
  w.Key("nomeAtendente").String(Texto(q, "nome_usuario"));
  w.Key("vlDesconto").Number(Numero(q, "total_desconto"));
  w.Key("vlAcrescimo").Integer(0);
  w.Key("vlServicorecebido").Number(Numero(q, "total_servicos"));
  Zeros(w, {"vlConsumacaorecebido", "vlTrococontravale", "vlTrocodinheiro", "vlTrocorepique",
            "vlTaxaentrega", "numPessoas"});
  w.Key("operacaoId").Number(NumeroDoTexto(q, "operacaoid", onde));
  w.Key("maquinaId").Integer(0);
  w.Key("nomeMaquina").String("teste");
  w.Key("caminhoMaquina").String("teste");
  w.Key("dataContabil").String(DataHora(q, "data_fechamento", "yyyy-mm-dd"));
  w.Key("meiosPagamento").BeginArray().BeginObject();
  // The run's running number fills both the payment id and its code.
  w.Key("id").String(n);
  w.Key("codigo").String(n);
  w.Key("nome").String("não informado");
  w.Key("redeId").String("1");
  Vazios(w, {"bandeira", "tipoCartao"});
  w.Key("idAtendente").Number(idUsuario);
  w.Key("codAtendente").String(Texto(q, "id_usuario"));
  w.Key("nomeAtendente").String(Texto(q, "nome_usuario"));
  Vazios(w, {"autorizacao", "nsu", "credenciadora"});
  w.EndObject().EndArray();
  w.Key("consumidores").BeginArray().BeginObject();
  w.Key("id").String("1");
  Vazios(w, {"documento", "tipo"});
  w.EndObject().EndArray();
  w.Key("statusComprovante").BeginArray().BeginObject();
  w.Key("id").String("1");
  Vazios(w, {"numero", "chave", "status", "ressalva"});
  w.EndObject().EndArray();
  w.EndObject();
  return w.Take();
}

void TBpoIntegrar::ExportarCaixa() {
  ExibirMensagem("Iniciando Busca do Fechamento caixa");
  // A company id that is not an integer stops the cash export with EConvertError, which also
  // leaves Executar; the earlier exports have already been posted.
  const auto empresa = IniFile::ParseInteger(idEmpresa);
  if (!empresa) {
    throw EConvertError("Empresa inválida para o movimento de caixa: \"" + idEmpresa + "\"");
  }
  Query q(FDM.conexao);
  q.SetSQL(SQLFechamentoCaixa());
  q.ParamByName("ID_EMPRESA").SetInteger(*empresa);
  BindPeriodo(q, "DATAINI", "DATAFIM");
  q.Open();
  JsonArrayFile document;
  std::int64_t numero = 0;
  for (; !q.Eof(); q.Next()) {
    if (Interrompido()) return;
    // Rows are grouped per opening and sale, so skipping empty ids drops an opening's movements
    // that are not tied to a sale; numero counts only the rows kept.
    if (Texto(q, "operacaoid").empty()) continue;  // a movement without a sale
    ++numero;
    Acrescentar(
        document, [&] { return CaixaJson(q, numero); },
        "Exportando Fechamento do Caixa BPO Erro: ", "movimentos de caixa");
  }
  if (Interrompido()) return;
  document.Finish();
  EnviarArquivo(document, "movimento_caixa");
  ExibirMensagem("Fim" + document.Shown());
}

// --- The service -------------------------------------------------------------------------------

std::string TBpoIntegrar::Endereco(const std::string& path) const {
  // Trailing slashes are removed so the paths, which start with "/", never double one:
  // "host/api//" with "/auth" gives "host/api/auth".
  std::string base = Deployment().bpo.URL;
  if (base.empty()) {
    throw std::runtime_error(
        "Endereço do serviço BPO não configurado (BPO/URL em implantacao.ini)");
  }
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + path;
}

std::string TBpoIntegrar::GetAccessTokenFromJSON(const std::string& JSONString) {
  // The answer is parsed without exceptions. Text that is not JSON gives an empty token, which
  // Postar reports, and a JSON value other than an object throws. A missing or null access_token
  // gives an empty token, and a non-string token is sent as its JSON text, so 123 becomes "123".
  const nlohmann::json answer = nlohmann::json::parse(JSONString, nullptr, false);
  if (answer.is_discarded()) return {};
  if (!answer.is_object()) {
    throw EConvertError("A resposta da autenticação do BPO não é um objeto JSON");
  }
  const auto member = answer.find("access_token");
  if (member == answer.end() || member->is_null()) return {};
  return member->is_string() ? member->get<std::string>() : member->dump();
}

void TBpoIntegrar::BuscarToken() {
  // No header of an earlier post (its bearer) goes with the authentication.
  API.ClearHeaders();
  // Params are cleared so no earlier body goes with the GET.
  API.Params.Clear();
  API.Options.ErrorStatusIsResponse = false;
  API.Method = TMethod::GET;
  API.URL = Endereco("/auth") + password + cliente;
  // The token is replaced on every call, even by an empty one.
  token = GetAccessTokenFromJSON(API.Consumir(kTempo));
}

void TBpoIntegrar::Cabecalho() {
  API.Params.Clear();
  API.ClearHeaders();
  API.SetHeader("Authorization", "Bearer " + token);
  API.SetHeader("cache-control", "no-cache");
  API.SetHeader("Content-Type", "application/json; charset=UTF-8");
  API.SetHeader("Accept", "application/json");
  // An error status is an answer like any other: its body reaches the log.
  API.Options.ErrorStatusIsResponse = true;
  API.Method = TMethod::POST;
}

// Every post authenticates anew and checks the token first. The result is true only for status
// 201, so a 200 is logged as not accepted, and a negative ResponseCode is logged as no answer from
// the service.
bool TBpoIntegrar::Postar(const std::string& pParametro, const std::function<void()>& send) {
  BuscarToken();
  if (token.empty()) {
    Erro("BPO: " + pParametro + " não enviado: a autenticação não devolveu um token de acesso");
    return false;
  }
  Cabecalho();
  // Uses the same base as the token request; the CNPJ read by buscarDadosEmpresa goes
  // percent-encoded in the query.
  API.URL = Endereco("/pdv/" + pParametro) + "?cnpj=" + PercentEncode(CNPJ);
  send();
  const int status = API.ResponseCode();
  if (status == 201) return true;
  Erro("BPO: " + pParametro + " não aceito: " +
       (status < 0 ? std::string("sem resposta do serviço") : "HTTP " + std::to_string(status)));
  return false;
}

bool TBpoIntegrar::Enviar(const std::string& pRequest, const std::string& pParametro) {
  return Postar(pParametro, [&] {
    // The request text becomes the body held in memory, unlike EnviarArquivo, which posts the
    // file.
    API.Params.SetText(pRequest);
    (void)API.Consumir(kTempo);
  });
}

bool TBpoIntegrar::EnviarArquivo(const JsonArrayFile& document, const std::string& pParametro) {
  return Postar(pParametro, [&] { (void)API.ConsumirArquivo(document.Path(), kTempo); });
}

bool TBpoIntegrar::EnviarProduto(const std::string& pRequest) {
  return Enviar(pRequest, "produto");
}

bool TBpoIntegrar::EnviarComprovante(const std::string& pRequest) {
  return Enviar(pRequest, "comprovante");
}

// --- Statements --------------------------------------------------------------------------------

std::string TBpoIntegrar::SQLEmpresa() const { return "SELECT * FROM EMPRESAS where emp_001 = 1"; }

std::string TBpoIntegrar::SQLProduto() const {
  // The inner joins leave out products without a unit or company row; unitario is the constant 0.
  return "SELECT m.mat_001 as id, m.mat_003 as name, m.ncm, u.uni_003 as unidade, 0 as unitario, "
         "c.cat_001 as codgrupo, c.cat_002 as gruponome, e.emp_002 as loja from materiais m "
         "inner join unidades u on m.uni_001 = u.uni_001 inner join empresas e on m.emp_001 = "
         "e.emp_001 left join categoria c on m.cat_001 = c.cat_001";
}

std::string TBpoIntegrar::SQLAtualizaProduto() const {
  return "UPDATE MATERIAIS SET sincronizadoBPO = 1 WHERE MAT_001 = :MAT_001";
}

std::string TBpoIntegrar::SQLExisteProdutoComprovante() const {
  return "select 1 from vendaitem where ven_001 = :idvenda ";
}

std::string TBpoIntegrar::SQLProdutoComprovante() const {
  // The left join gives a sale without items one row whose item columns are NULL.
  return "select " + std::string(kColunasProdutoComprovante) +
         "from venda v left join vendaitem vi on v.ven_001 = vi.ven_001 " +
         std::string(kJuncoesProdutoComprovante) + "where v.ven_001 = :idvenda group by " +
         std::string(kGrupoProdutoComprovante);
}

// The inner join drops sales without items, which ExportarComprovante then skips as having no
// receipt.
std::string TBpoIntegrar::SQLProdutoComprovantePeriodo() const {
  // The rows of SQLProdutoComprovante for every sale of SQLComprovante that has item rows, in
  // the same sale order.
  return "select v.ven_001 as idvenda, " + std::string(kColunasProdutoComprovante) +
         "from venda v inner join vendaitem vi on v.ven_001 = vi.ven_001 " +
         std::string(kJuncoesProdutoComprovante) +
         "where CAST(V.VEN_004 as date) >= :dataini AND CAST(V.VEN_004 as date) <= :datafim "
         "AND V.SIT_001 > 0 group by v.ven_001, " +
         std::string(kGrupoProdutoComprovante) + " order by v.ven_001";
}

// ORDER BY 1 sorts by the sale id, which is the order the product merge in ExportarComprovante
// needs.
std::string TBpoIntegrar::SQLComprovante() const {
  // The sale's day and time are formatted here (YYYY-MM-DD, hh:nn:ss), not by the engine.
  return "SELECT DISTINCT V.ven_001 as idvenda, V.CANAL AS CANAL, caixa.turno, case when "
         "v.canal = 0 then 'PC' when v.canal = 1 then 'IFOOD' when v.canal = 2 then 'SITE' else "
         "'NAO DEFINIDO' end as CanalDesc, CAIXA.DATA_ABERTURA AS DATACAIXA, V.SIT_001 AS STATUS, "
         "V.VLR_COMISSAO_VENDEDOR AS VALORCOMISSAO, USUO.USU_001 as idatendente, USUO.USU_002 AS "
         "OPERADOR, USUV.USU_002 AS VENDEDOR, USUE.USU_002 AS ENTREGADOR, USUG.USU_002 AS "
         "GARCOM, V.VEN_025 AS NMESA, V.VEN_001 AS IDVENDALOCAL, CAST(V.VEN_004 AS DATE) as "
         "datavenda, CAST(V.VEN_004 AS TIME) as horavenda, V.VEN_009 AS TOTAL, V.DESCONTO_TOTAL "
         "AS DESCONTO, V.VEN_008 AS ACRESCIMO, V.VEN_009 + V.VEN_007 - V.VEN_008 AS subtotal, "
         "C.JUSTIFICATIVA, USUC.USU_002 AS OPERADOR, CASE V.VEN_024 WHEN 'B' THEN 'BALCAO' WHEN "
         "'M' THEN 'MESA' WHEN 'D' THEN 'DELIVERY' WHEN 'P' THEN 'PDV' END tipoVenda, "
         "V.id_caixa_abertura AS idcaixa, " +
         PagamentosVendaEncerrada() + " FROM VENDA V " + JuncoesVenda() +
         " WHERE CAST(V.VEN_004 as date) >= :dataini AND CAST(V.VEN_004 as date) <= :datafim "
         "AND V.SIT_001 > 0 ORDER BY 1";
}

std::string TBpoIntegrar::SQLFechamentoCaixa() const {
  // Suprimentos and sangrias are per opening, so MAX picks their single value among the grouped
  // rows.
  const std::string suprimentos =
      "COALESCE((SELECT SUM(VALOR) FROM SUPRIMENTO WHERE SUPRIMENTO.ID_CAIXA = C.ID_CAIXA AND "
      "CANCELADO = FALSE), 0)";
  const std::string sangrias =
      "COALESCE((SELECT SUM(VALOR) FROM SANGRIA WHERE SANGRIA.ID_CAIXA = C.ID_CAIXA AND "
      "CANCELADO = FALSE), 0)";
  const std::string entrada = " AND CI.TIPO_MOVIMENTO = 'E'";
  // The grouping includes CI.id_venda, so each row holds one opening's movements for one sale, and
  // the sums cover only that sale's items.
  return "select C.ID_CAIXA, C.DATA_ABERTURA, CAST(C.DATA_FECHAMENTO AS DATE) AS "
         "DATA_FECHAMENTO, C.HORA_ABERTURA, C.HORA_FECHAMENTO, U.USU_001 AS ID_USUARIO, "
         "U.USU_002 AS NOME_USUARIO, C.VALOR_INICIAL, C.TURNO, C.TOTAL_SERVICOS, "
         "C.VALOR_INFORMADO_CARTAO, C.valor_INFORMADO_OUTROS, C.VALOR_INFORMADO_DEBITO, "
         "C.TOTAL_INFORMADO_TRANSFERENCIAS, C.TOTAL_INFORMADO_ONLINE, C.VALOR_INFORMADO_DINHEIRO, "
         "0 as VALOR_INFORMADO_PRAZO, TOTAL_PDV, C.TOTAL_DESCONTO, C.VALOR_TOTAL, " +
         SomaMovimento("F.SFI_CODIGO = 1" + entrada) + " AS TOTALDINHEIRO, " +
         SomaMovimento("F.SFI_CODIGO = 3" + entrada) + " AS TOTALCREDITO, " +
         SomaMovimento("F.SFI_CODIGO = 4" + entrada) + " AS TOTALDEBITO, " +
         SomaMovimento("F.SFI_CODIGO = 5" + entrada + " AND CI.CLASSIFICACAO <> 'S'") +
         " AS TOTALPRAZO, " + SomaMovimento("F.SFI_CODIGO = 10" + entrada) + " AS TOTALOUTROS, " +
         SomaMovimento("F.SFI_CODIGO = 17" + entrada) + " AS TOTALTRANSFERENCIA, " +
         SomaMovimento("F.SFI_CODIGO = 12" + entrada) + " AS TOTALONLINE, " +
         SomaMovimento("F.SFI_CODIGO = 19" + entrada) + " AS TOTALCORTESIA, " +
         SomaMovimento("F.SFI_CODIGO IN (1,3,4,5,10,17,12,19)" + entrada +
                       " AND CI.CLASSIFICACAO = 'V'") +
         " AS SUBTOTAL, " +
         SomaMovimento("F.SFI_CODIGO IN (1,3,4,5,10,17,12)" + entrada +
                       " AND CI.CLASSIFICACAO = 'C'") +
         " AS TOTALRECEBIMENTOSFIADO, " +
         SomaMovimento("F.SFI_CODIGO = 1 AND CI.CLASSIFICACAO = 'D'") + " AS TOTALDEVOLUCOES, " +
         "SUM(CASE WHEN F.SFI_CODIGO IN (1,3,4,5,10,17,12)" + entrada +
         " AND CI.CLASSIFICACAO IN ('C','V') THEN CI.VALOR WHEN F.SFI_CODIGO = 1 AND "
         "CI.CLASSIFICACAO = 'D' THEN -CI.VALOR ELSE 0 END), " +
         SomaMovimento("V.VEN_024 = 'B'") + " AS TotalBalcao, " + SomaMovimento("V.VEN_024 = 'M'") +
         " AS TotalMesas, " + SomaMovimento("V.VEN_024 = 'D'") + " AS TotalDelivery, MAX(" +
         suprimentos + ") AS TOTALSUPRIMENTOS, MAX(" + sangrias +
         ") AS TOTALSANGRIAS, MAX(C.VALOR_INICIAL), "
         "MAX(" +
         suprimentos + ") - MAX(" + sangrias +
         ") AS TOTAL, CI.id_venda AS operacaoid "
         "FROM CAIXAITEM CI INNER JOIN CAIXA C ON C.ID_CAIXA = CI.ID_CAIXA LEFT JOIN USUARIOS U "
         "ON C.ID_USUARIO = U.USU_001 LEFT JOIN USUARIOS UF ON C.ID_USUARIO_FECHAMENTO = "
         "UF.USU_001 LEFT JOIN VENDA V ON V.VEN_001 = CI.ID_VENDA LEFT JOIN FORMAPGTO F ON "
         "F.FOR_001 = CI.ID_FORMAPGTO WHERE CAST(C.DATA_ABERTURA AS DATE) BETWEEN :DATAINI AND "
         ":DATAFIM AND C.ID_EMPRESA = :ID_EMPRESA AND (COALESCE(V.SIT_001, 1) NOT IN (2, 6, 8, "
         "19, 21) OR ((V.SIT_001 = 19) AND (FINALIZOU_ENCOMENDA = TRUE))) GROUP BY C.ID_CAIXA, "
         "C.DATA_ABERTURA, CAST(C.DATA_FECHAMENTO AS DATE), C.HORA_ABERTURA, C.HORA_FECHAMENTO, "
         "U.USU_001, U.USU_002, C.VALOR_INICIAL, C.TURNO, C.TOTAL_SERVICOS, "
         "C.VALOR_INFORMADO_CARTAO, C.valor_INFORMADO_OUTROS, C.VALOR_INFORMADO_DEBITO, "
         "C.TOTAL_INFORMADO_TRANSFERENCIAS, C.TOTAL_INFORMADO_ONLINE, C.VALOR_INFORMADO_DINHEIRO, "
         "C.TOTAL_DESCONTO, C.VALOR_TOTAL, CI.id_venda, c.total_pdv "
         // The sale breaks ties, so a run sends an opening's rows in one order.
         "ORDER BY C.DATA_ABERTURA, CI.id_venda";
}

// --- Registration in the services frame ----------------------------------------------------------

namespace {

// The period of a run of the service: the options de/ate (AAAA-MM-DD; "de" alone runs until
// today, "ate" alone is refused), or else the day before and today. A pass once a day, whatever
// its hour, thus sends each day's receipts and movements complete at the next day's pass.
void AplicarPeriodo(TBpoIntegrar& bpo, const std::map<std::string, std::string>& options,
                    const Clock* clock) {
  // Always sets PeriodoBPOManual, so the queries of a service run bind DataInicialBPO and
  // DataFinalBPO.
  const TDateTime hoje = ClockOr(clock).Now().DatePart();
  const auto de = options.find("de");
  const auto ate = options.find("ate");
  bpo.PeriodoBPOManual = true;
  if (de == options.end() && ate == options.end()) {
    bpo.DataInicialBPO = hoje.AddDays(-1);
    bpo.DataFinalBPO = hoje;
    return;
  }
  if (de == options.end()) {
    throw EConvertError("Informe também o início do período (--de AAAA-MM-DD)");
  }
  const TDateTime inicio = DataIso(de->second);
  // With de alone, the period runs from that day to today.
  const TDateTime fim = ate == options.end() ? hoje : DataIso(ate->second);
  // An equal start and end is allowed and covers one day.
  if (fim < inicio) {
    throw EConvertError("Período inválido: o fim (" + FormatDateTime("yyyy-mm-dd", fim) +
                        ") vem antes do início (" + de->second + ")");
  }
  bpo.DataInicialBPO = inicio;
  bpo.DataFinalBPO = fim;
}

// A run of the service: the whole export, or one document (under the same switch).
std::function<void(ServiceContext&)> Rodar(const Clock* clock,
                                           std::function<void(TBpoIntegrar&)> exportar = {}) {
  // Each run creates a new TBpoIntegrar and sets its period before anything else.
  return [clock, exportar = std::move(exportar)](ServiceContext& ctx) {
    TBpoIntegrar bpo(ctx.dm, ctx.progress, ctx.stop, clock);
    AplicarPeriodo(bpo, ctx.options, clock);
    if (!exportar) return bpo.Executar();
    // A single export checks the switch and reads the company itself, as Executar would.
    if (!TBpoIntegrar::ConfigUsaBPOIntegracao()) return;
    bpo.buscarDadosEmpresa();
    exportar(bpo);
  };
}

}  // namespace

ServiceDefinition BpoService(const Clock* clock) {
  ServiceDefinition d;
  d.Name = "BPO";
  d.Comando = "bpo";
  d.DirLog = kDirLog;
  d.ChaveIntervalo = "BPO";
  d.IntervaloPadrao = 24 * 60 * 60;
  d.Grupo = "Funções BPO";
  // Returns why the service is off; an empty string means it may run.
  d.Desligado = [](TDM&, const DeploymentSettings& settings) -> std::string {
    if (settings.bpo.URL.empty()) {
      return "Endereço do serviço BPO não configurado (BPO/URL em implantacao.ini)";
    }
    if (!TBpoIntegrar::ConfigUsaBPOIntegracao()) {
      return "Integração BPO desligada (GERAL/INTEGRACAO_BPO em configuracao.ini)";
    }
    return {};
  };
  d.Executar = Rodar(clock);
  // TUDO and Período run the same code and differ only in the options de and ate of the context.
  d.Comandos = {
      {"Enviar TUDO", Rodar(clock)},
      // The menu's date-range dialog sets the options de and ate.
      {"Enviar Período", Rodar(clock)},
      {"Enviar Produtos", Rodar(clock, [](TBpoIntegrar& b) { b.ExportarProduto(false); })},
      {"Enviar Comprovantes", Rodar(clock, [](TBpoIntegrar& b) { b.ExportarComprovante(); })},
      {"Enviar Movimento CAIXA", Rodar(clock, [](TBpoIntegrar& b) { b.ExportarCaixa(); })},
  };
  return d;
}
