/*
 * Sends the shop's sales, their items and daily sums to the sales dashboard as JSON posts, and
 * writes the outcome of each sale and item post back to the database. Executar runs GetVendas and
 * then, unless a stop was asked, GetItens. Each of them reads its ids or rows from a select built
 * on an FSQL template, closes the cursor, posts one document per sale, and then runs a prepared
 * update keyed by FIdVenda. IntegarTotalizarVendas builds one document holding a summary per day
 * of a date range and posts it to the totals address. Every step writes progress lines and log
 * lines under the VENDAS folder.
 */
#include "exports/TVendas.h"

#include <utility>
#include <vector>

#include "IsoDate.h"
#include "JsonTextWriter.h"
#include "common/DeploymentSettings.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "text/Currency.h"
#include "text/SystemFormat.h"

namespace {

// The log folder for this file's own lines and for FAPI's lines.
const std::string kDirLog = "VENDAS\\";
// Passed to FAPI.Consumir for the posts of sales and items; kTempoTotais is passed for the totals
// post.
constexpr std::int32_t kTempo = 30000;
constexpr std::int32_t kTempoTotais = 60000;

std::string Endereco(const std::string& configurado, const DeploymentSettings& settings) {
  std::string base = configurado;
  if (base.empty() && !settings.dominios.Delivery.empty()) {
    base = "https://" + settings.dominios.Delivery;
  }
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

// A money column as the dashboard reads it: "12.0", "12.5"; NULL is 0.
std::string Dinheiro(const Query& q, const char* column) {
  return NumeroJsonComPonto(q.FieldByName(column).AsCurrency());
}

// Empty text for a NULL column, so a missing date is sent as "" rather than a formatted zero date.
std::string Data(const Query& q, const char* column, std::string_view pattern) {
  const Field& f = q.FieldByName(column);
  return f.IsNull() ? std::string() : FormatDateTime(pattern, f.AsDateTime());
}

}  // namespace

// The address of the per-sale and per-item posts, built from URLVendas or from the domain
// fallback.
std::string EnderecoDashboardVendas(const DeploymentSettings& settings) {
  return Endereco(settings.dashboard.URLVendas, settings);
}

// The address of the daily-totals post, built from URLTotais or from the same domain fallback.
std::string EnderecoDashboardTotais(const DeploymentSettings& settings) {
  return Endereco(settings.dashboard.URLTotais, settings);
}

// The two update queries are prepared once and reused for every sale of the run; Atualizar only
// rebinds their parameters.
TVendas::TVendas(TDM& dm, ProgressView* memo, std::stop_token stop, const Clock* clock)
    : memo(memo),
      FDM(dm),
      FStop(std::move(stop)),
      FClock(clock),
      FFuncao(clock),
      FAPI(true, clock),
      FConfig(dm),
      FSerialHD(TFuncoesIFood::NumeroSerieHD("C")),
      FUpdateVenda(std::make_unique<Query>(dm.conexao)),
      FUpdateVendaItens(std::make_unique<Query>(dm.conexao)) {
  // FAPI logs into the same folder as this class.
  FAPI.Dir_Log = kDirLog;
  FUpdateVenda->SetSQL(FSQL.UpdateVenda());
  FUpdateVendaItens->SetSQL(FSQL.UpdateVendaItens());
}

TVendas::~TVendas() = default;

// --- Display and log -----------------------------------------------------------------------------

void TVendas::Mostrar(const std::string& text) const { InserirLinhaProgresso(memo, text, FClock); }

void TVendas::Log(const std::string& text) const { FFuncao.GravarLog(text, kDirLog); }

void TVendas::MostrarELog(const std::string& text) const {
  Mostrar(text);
  Log(text);
}

// --- Sales and items -----------------------------------------------------------------------------

void TVendas::Executar() {
  // Items are sent only after the sales, and are skipped when a stop was asked during the sales.
  // The two empty log lines separate one run from the next.
  MostrarELog("Iniciando buscas de vendas");
  GetVendas();
  if (!FStop.stop_requested()) GetItens();
  MostrarELog("Fim");
  Log("");
  Log("");
}

// An empty date becomes the SQL current_date; any other text becomes an SQL date literal.
std::string TVendas::DataSql(const std::string& data) const {
  return data.empty() ? "current_date" : SqlDate(data);
}

// When dataIni is empty, both bounds are current_date even if dataFim is set. Outside Manual, only
// sales never integrated (STATUS_INTEGRACAO NULL or 0) are selected, while Manual sends every sale
// in the range again. Returns the last document tried.
std::string TVendas::GetVendas() {
  const bool hoje = dataIni.empty();
  const std::string ini = hoje ? "current_date" : DataSql(dataIni);
  const std::string fim = hoje ? "current_date" : DataSql(dataFim);
  const std::string condicao =
      Manual ? "" : " AND (V.STATUS_INTEGRACAO IS NULL OR V.STATUS_INTEGRACAO = 0 )";
  Query q(FDM.conexao);
  // Format fills the template's placeholders in the order: start, end, extra condition.
  q.SetSQL(Format(FSQL.BuscarVenda(), {ini, fim, condicao}));
  Log(q.SQL());
  q.Open();
  return EnviarVendas(q, true);
}

// Sent with atualizar false, so these sales keep their integration status.
std::string TVendas::GetVendasEncerradas() {
  Query q(FDM.conexao);
  q.SetSQL(FSQL.BuscarVendaEncerradas());
  Log(q.SQL());
  q.Open();
  return EnviarVendas(q, false);
}

std::string TVendas::EnviarVendas(Query& q, bool atualizar) {
  // The rows are read first: each sale shows its place among all of them, and no cursor stays
  // open while the dashboard answers.
  std::vector<std::pair<std::int64_t, std::string>> vendas;
  for (; !q.Eof(); q.Next()) {
    vendas.emplace_back(q.FieldByName("IDVENDALOCAL").AsLargeInt(), DocumentoVenda(q));
  }
  q.Close();
  std::string ultimo;
  const std::string total = std::to_string(vendas.size());
  // The stop is checked before each sale; the sales already posted and updated stay as they are.
  for (size_t i = 0; i < vendas.size() && !FStop.stop_requested(); ++i) {
    const auto& [id, documento] = vendas[i];
    MostrarELog(std::to_string(i + 1) + " de " + total);
    MostrarELog("Iniciando integração da venda ID " + std::to_string(id));
    // Atualizar binds FIdVenda, so it must hold this sale's id until the update has run; -1
    // afterwards marks that no sale is in progress.
    FIdVenda = id;
    Log("Request: " + documento);
    ultimo = documento;
    try {
      // A throw, such as a missing address, skips the status update. Outside Manual, the sale is
      // then selected again on the next run.
      const int resultado = EnviarVenda(documento);
      if (atualizar) AtualizarVenda(resultado);
    } catch (const std::exception& e) {
      MostrarELog(std::string("Response: ") + e.what());
    }
    FIdVenda = -1;
    Mostrar("");
    Log("Response: ");
  }
  // The last document attempted, whether or not its post was accepted.
  return ultimo;
}

// Money columns go through Dinheiro, so a NULL amount is sent as 0.
std::string TVendas::DocumentoVenda(const Query& q) const {
  JsonTextWriter w;
  w.BeginObject();
  w.Key("email").String(FConfig.Email);
  w.Key("token").String(FConfig.Token);
  w.Key("idVendaLocal").Integer(q.FieldByName("IDVENDALOCAL").AsLargeInt());
  w.Key("dataHora").String(Data(q, "DATAHORA", "yyyy-mm-dd hh:nn:ss"));
  w.Key("subtotal").Number(Dinheiro(q, "subtotal"));
  w.Key("descontos").Number(Dinheiro(q, "DESCONTO"));
  w.Key("acrescimos").Number(Dinheiro(q, "ACRESCIMO"));
  w.Key("total").Number(Dinheiro(q, "TOTAL"));
  w.Key("valorCredito").Number(Dinheiro(q, "VALORCREDITO"));
  w.Key("valorDebito").Number(Dinheiro(q, "VALORDEBITO"));
  w.Key("valorDinheiro").Number(Dinheiro(q, "VALORDINHEIRO"));
  w.Key("valorFiado").Number(Dinheiro(q, "VALORFIADO"));
  w.Key("valorTransferencia").Number(Dinheiro(q, "VALORTRANSFERENCIA"));
  w.Key("valorOnline").Number(Dinheiro(q, "VALORONLINE"));
  w.Key("valorOutros").Number(Dinheiro(q, "VALOROUTROS"));
  w.Key("valorComissao").Number(Dinheiro(q, "VALORCOMISSAO"));
  w.Key("canal").Integer(q.FieldByName("CANAL").AsInteger());
  // The first OPERADOR column (the operator); the second one is who cancelled the sale.
  const std::string operador = q.FieldByName("OPERADOR").AsString();
  w.Key("operador").String(operador);
  w.Key("tipoVenda").String(q.FieldByName("tipoVenda").AsString());
  w.Key("idcaixa").Integer(q.FieldByName("idcaixa").AsLargeInt());
  for (const char* nome : {"entregador", "vendedor", "garcom", "status"}) {
    w.Key(nome).String(q.FieldByName(nome).AsString());
  }
  w.Key("dataCaixa").String(Data(q, "DATACAIXA", "yyyy-mm-dd"));
  w.Key("nMesa").String(q.FieldByName("NMESA").AsString());
  w.Key("justificativa").String(q.FieldByName("JUSTIFICATIVA").AsString());
  w.Key("operador").String(operador);
  w.EndObject();
  return w.Take();
}

// Binds VEN_001 to FIdVenda and STATUS_INTEGRACAO to the post's result (1 only when the dashboard
// answered 200, else 0). A database error is shown and logged but not thrown, so the loop goes on
// to the next sale.
void TVendas::Atualizar(Query& update, int result, const std::string& nome) {
  try {
    update.ParamByName("VEN_001").SetLargeInt(FIdVenda);
    update.ParamByName("STATUS_INTEGRACAO").SetInteger(result);
    update.ExecSQL();
  } catch (const std::exception& e) {
    Mostrar(nome + ": " + e.what());
    Log(nome + " :" + e.what());
  }
}

void TVendas::AtualizarVenda(int result) {
  MostrarELog("Atualizando a venda na base de dados");
  Atualizar(*FUpdateVenda, result, "AtualizarVenda");
}

void TVendas::AtualizarVendaItens(int result) {
  MostrarELog("Atualizando status_integracao dos itens da venda " + std::to_string(FIdVenda));
  Atualizar(*FUpdateVendaItens, result, "AtualizarVendaItens");
}

// Manual reuses the sales select with no extra condition, so every sale in the range is visited.
// Otherwise the not-yet-integrated items select is used, limited to SIT_001 = 1. The ids are read
// whole and the cursor is closed before any post.
std::string TVendas::GetItens() {
  MostrarELog("Iniciando Busca dos itens das vendas finalizadas");
  const bool hoje = dataIni.empty();
  const std::string ini = hoje ? "current_date" : DataSql(dataIni);
  const std::string fim = hoje ? "current_date" : DataSql(dataFim);
  Query q(FDM.conexao);
  if (Manual) {
    q.SetSQL(Format(FSQL.BuscarVenda(), {ini, fim, std::string()}));
  } else {
    q.SetSQL(Format(FSQL.BuscarVendaItensNaoIntegrados(), {ini, fim, " AND (V.SIT_001 = 1)"}));
  }
  Log(q.SQL());
  q.Open();
  std::vector<std::int64_t> vendas;
  for (; !q.Eof(); q.Next()) vendas.push_back(q.FieldByName("IDVENDALOCAL").AsLargeInt());
  q.Close();
  std::string ultimo;
  const std::string total = std::to_string(vendas.size());
  for (size_t i = 0; i < vendas.size() && !FStop.stop_requested(); ++i) {
    MostrarELog(std::to_string(i + 1) + " de " + total);
    // An empty document means the sale had no items left to send, so the last sent document is
    // kept.
    if (std::string documento = GetVendasItens(vendas[i]); !documento.empty()) {
      ultimo = std::move(documento);
    }
    Mostrar("");
    Log("");
  }
  return ultimo;
}

// Posts all selected items of one sale as a single "list" document. Outside Manual, only items
// with STATUS_INTEGRACAO NULL or 0 are taken.
std::string TVendas::GetVendasItens(std::int64_t idVenda) {
  const std::string condicao =
      Manual ? "" : " AND (STATUS_INTEGRACAO IS NULL OR STATUS_INTEGRACAO = 0)  ";
  Query q(FDM.conexao);
  q.SetSQL(Format(FSQL.BuscarVendaItens(), {idVenda, condicao}));
  Log(q.SQL());
  q.Open();
  // No items: nothing is posted and no status is written.
  if (q.Eof()) return {};
  JsonTextWriter w;
  w.BeginObject();
  w.Key("email").String(FConfig.Email);
  w.Key("token").String(FConfig.Token);
  w.Key("list").BeginArray();
  std::int64_t venda = idVenda;
  for (; !q.Eof(); q.Next()) {
    Mostrar("Iniciando integração do item da venda ID " + q.FieldByName("IDITEMLOCAL").AsString());
    venda = q.FieldByName("IDVENDALOCAL").AsLargeInt();
    w.BeginObject();
    w.Key("idVendaLocal").Integer(venda);
    w.Key("idItemLocal").Integer(q.FieldByName("IDITEMLOCAL").AsLargeInt());
    w.Key("valorItem").Number(Dinheiro(q, "VALORITEM"));
    w.Key("qtde").Number(Dinheiro(q, "QTDE"));
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  std::string documento = w.Take();
  // A throw from the post is caught neither here nor in GetItens, so it leaves Executar.
  const int resultado = EnviarVEndasItens(documento);
  // The id of the last row read, which is the update's key for the status of the sale's items.
  FIdVenda = venda;
  Log("Request: " + documento);
  AtualizarVendaItens(resultado);
  return documento;
}

// --- Posts -------------------------------------------------------------------------------------

int TVendas::Enviar(const std::string& base, const std::string& path, const std::string& document,
                    std::int32_t tempo) {
  // The same missing-address check that the Dashboard service's Desligado callback reports before
  // a run.
  if (base.empty()) {
    throw std::runtime_error(
        "Endereço do dashboard de vendas não configurado (Dashboard ou Dominios/Delivery em "
        "implantacao.ini)");
  }
  // Every post carries the serial of drive C as the serialHD query parameter.
  FAPI.URL = base + path + "?serialHD=" + FSerialHD;
  FAPI.Method = TMethod::POST;
  FAPI.Params.SetText(document);
  (void)FAPI.Consumir(tempo);
  // 1 only for exactly 200; any other status, 201 included, gives 0. Consumir's returned text is
  // not used.
  return FAPI.resposeCode == 200 ? 1 : 0;
}

int TVendas::EnviarVenda(const std::string& pRequest) {
  return Enviar(EnderecoDashboardVendas(Deployment()), "/dashboard/_capturaVendas.php", pRequest,
                kTempo);
}

int TVendas::EnviarVEndasItens(const std::string& request) {
  const int resultado = Enviar(EnderecoDashboardVendas(Deployment()),
                               "/dashboard/_capturaVendasItensMulti.php", request, kTempo);
  // Only the status code is logged, not the answer's body.
  Log("Response: " + std::to_string(FAPI.resposeCode));
  return resultado;
}

// Totals use their own address and the longer time-out.
int TVendas::EnviarTotalVendas(const std::string& pRequest) {
  return Enviar(EnderecoDashboardTotais(Deployment()), "/dashboard/_capturaVendasSumarizadas.php",
                pRequest, kTempoTotais);
}

// --- Daily totals ------------------------------------------------------------------------------

std::string TVendas::BuscarTotalVendasDia(const TDateTime& DataAtual) {
  // The courtesy total of the day, from a separate query with the same day as both bounds. Only
  // the first row's TOTAL is read.
  Query cortesia(FDM.conexao);
  cortesia.SetSQL(FSQL.BuscaCortesia());
  cortesia.ParamByName("dataini").SetDate(DataAtual);
  cortesia.ParamByName("datafim").SetDate(DataAtual);
  cortesia.Open();
  const Currency totalCortesia = cortesia.FieldByName("TOTAL").AsCurrency();
  cortesia.Close();

  Query q(FDM.conexao);
  q.SetSQL(FSQL.BuscarTotalVendas());
  q.ParamByName("dataini").SetDate(DataAtual);
  q.ParamByName("datafim").SetDate(DataAtual);
  q.Open();
  // Sums of the day in the order of the day object's members.
  static constexpr const char* kSomas[][2] = {
      {"totalValorDia", "TOTAL"},         {"totalBalcao", "TotalBalcao"},
      {"totalMesa", "TotalMesas"},        {"totalDelivery", "TotalDelivery"},
      {"totalDinheiro", "VALORDINHEIRO"}, {"totalCredito", "VALORCREDITO"},
      {"totalDebito", "VALORDEBITO"},     {"totalTransferencia", "VALORTRANSFERENCIA"},
      {"totalOnline", "VALORONLINE"},     {"totalOutras", "VALOROUTROS"},
  };
  // somas follows the order of kSomas, so somas[0] is the day's TOTAL.
  Currency somas[std::size(kSomas)];
  std::int64_t vendas = 0;
  TDateTime dataVenda, dataCaixa;
  Currency itens;
  // Each row adds its amounts to the sums and counts as one sale. The two dates and qtdeItens are
  // not summed: they keep the last row's values.
  for (; !q.Eof(); q.Next()) {
    for (size_t i = 0; i < std::size(kSomas); ++i) {
      somas[i] += q.FieldByName(kSomas[i][1]).AsCurrency();
    }
    ++vendas;
    dataVenda = q.FieldByName("DATAHORA").AsDateTime();
    dataCaixa = q.FieldByName("DATACAIXA").AsDateTime();
    itens = q.FieldByName("qtdeItens").AsCurrency();
  }
  const Currency totalDia = somas[0];
  // A zero total, which includes a day without rows, returns empty so that day is left out of the
  // list. This also keeps the division below from seeing zero sales.
  if (totalDia == Currency()) return {};

  JsonTextWriter w;
  w.BeginObject();
  w.Key("dataVenda").String(FormatDateTime("dd/mm/yyyy", dataVenda));
  w.Key("dataAberturaCaixa").String(FormatDateTime("dd/mm/yyyy", dataCaixa));
  w.Key("totalCortesia").Number(NumeroJsonComPonto(totalCortesia));
  for (size_t i = 0; i < std::size(kSomas); ++i) {
    w.Key(kSomas[i][0]).Number(NumeroJsonComPonto(somas[i]));
  }
  w.Key("qtdevendas").Integer(vendas);
  w.Key("qtdeItens").Number(NumeroJsonComPonto(itens));
  // Average ticket = total / number of sales, rounded to 2 places: 100.00 over 3 sales gives
  // 33.33.
  w.Key("ticketmedio").Number(NumeroJsonComPonto((totalDia / Currency::FromInt(vendas)).Round(2)));
  w.EndObject();
  return w.Take();
}

// Each missing bound means today. The chosen dates are kept in Fdatai and Fdataf for the progress
// lines.
void TVendas::IntegarTotalizarVendas() {
  const TDateTime hoje = ClockOr(FClock).Now().DatePart();
  Fdatai = dataIni.empty() ? hoje : DataIso(dataIni);
  Fdataf = dataFim.empty() ? hoje : DataIso(dataFim);
  JsonTextWriter w;
  w.BeginObject();
  w.Key("email").String(FConfig.Email);
  // The totals post authenticates with the deployment's TokenTotais rather than the company's
  // token.
  w.Key("token").String(Deployment().dashboard.TokenTotais);
  w.Key("list").BeginArray();
  // Both ends are included. A start after the end gives an empty list, which is still posted.
  for (TDateTime dia = Fdatai; dia <= Fdataf; dia = dia.AddDays(1)) {
    // A stop returns before anything is posted.
    if (FStop.stop_requested()) return;
    const std::string objeto = BuscarTotalVendasDia(dia);
    if (!objeto.empty()) w.Json(objeto);
  }
  w.EndArray();
  w.EndObject();
  const std::string documento = w.Take();
  const std::string& formato = Deployment().sistema.FormatoData;
  Mostrar("Inicio dos Envios dos Totais das Vendas de " + FormatDateTime(formato, Fdatai));
  Log("Inicio");
  Log("Request: " + documento);
  Log("Fim");
  try {
    // The result is ignored: no database status is kept for totals.
    EnviarTotalVendas(documento);
  } catch (const std::exception& e) {
    MostrarELog(std::string("Response: ") + e.what());
  }
  Mostrar("Fim dos Envios dos Totais das Vendas até  " + FormatDateTime(formato, Fdataf));
}
