// The import of an iFood order: the order document mapped into the order import record, written
// as one sale in one transaction, then the confirmation at iFood and the order's files.
#include <charconv>
#include <exception>
#include <string_view>

#include "common/DeploymentSettings.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "ifood/OrderFiles.h"
#include "ifood/TMerchantIfood.h"
#include "ifood/UMerchantPedido.h"
#include "net/TAPI.h"

using namespace UMerchantPedido;

namespace {

constexpr const char* kDirLog = "IFOOD\\";
constexpr std::string_view kSemItens = "Sem itens selecionados";
// Scheduled times arrive in UTC; the shop keeps Brasília time.
constexpr std::int64_t kFusoMinutos = -180;
constexpr const char* kFormaNaoIdentificada = "NAO IDENTIFICADA";

bool SemDiferencaDeCaixa(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// iFood's customer id as a whole number; 0 when it is not one (iFood sends UUIDs).
std::int64_t NumeroInteiro(const std::string& texto) {
  std::int64_t valor = 0;
  const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  return erro == std::errc{} && fim == texto.data() + texto.size() ? valor : 0;
}

// The sponsorship values a discount is split by: the first two, as iFood lists the shares.
template <class F>
void ParaCadaPatrocinio(const TBenefits& beneficio, F&& f) {
  size_t n = 0;
  for (const auto& valor : beneficio.SponsorshipValues) {
    if (n++ == 2) break;
    if (valor) f(*valor);
  }
}

// Fraction flavours: "1/2 Calabresa" is half a pizza, priced as the whole one.
struct Fracao {
  Currency quantidade;  // what one option counts for
  std::int64_t partes;  // how many such parts make the whole
};

Fracao FracaoDaOpcao(const std::string& nome) {
  if (nome.starts_with("1/2")) return {Currency::Parse("0.5"), 2};
  // 0.333, not a third: a whole of 30.00 is stored as 29.97, as the point of sale expects.
  if (nome.starts_with("1/3")) return {Currency::Parse("0.333"), 3};
  if (nome.starts_with("1/4")) return {Currency::Parse("0.25"), 4};
  return {Currency::FromInt(1), 0};
}

}  // namespace

bool TMerchantIfood::EntregaPeloIFood() const {
  return Pedido->Delivery && Pedido->Delivery->DeliveredBy == "IFOOD";
}

bool TMerchantIfood::Integrar() {
  Justificativa.clear();
  Retorno.clear();
  FResultado = IFoodImport{};
  if (!Pedido) {
    Justificativa = "nenhum pedido informado";
    return false;
  }
  const TMerchantPedido& pedido = *Pedido;
  EscreverMemo("Pedido encontrado referencia " + pedido.DisplayId);
  FAPI->memo = memo;

  // Checked before anything is written, so an empty order creates no product either.
  if (pedido.Items.empty() || (pedido.Items.front() && pedido.Items.front()->Name == kSemItens)) {
    FResultado.SemItens = true;
    const std::string linha =
        "Pedido " + pedido.DisplayId + " sem itens selecionados; nada foi importado";
    EscreverMemo(linha);
    Log(linha);
    return true;
  }

  const bool aceita = AceitaAutomatico.value_or(ConfigAceitaAutomaticamenteIntegracao());
  if (!FPedidoInsert) {
    FPedidoInsert = std::make_unique<TIntegracaoPedido>(FDM, FClock);
    FPedidoInsert->FDir = kDirLog;
  }
  OrderImportResult resultado;
  try {
    FPedidoInsert->Inicializar();
    GravarCliente();
    GravarItens();
    GravarPagamentos();
    resultado = GravarVenda(aceita);
  } catch (const std::exception& e) {
    // A lookup of the mapping failed: nothing was written.
    resultado = {ImportOutcome::Failed, 0, e.what()};
  }
  FResultado.Importacao = resultado;
  if (!resultado.Succeeded()) {
    Justificativa = "venda NÃO gerada: " + resultado.Reason;
    EscreverMemo(Justificativa);
    Log("Pedido " + pedido.DisplayId + " (" + pedido.Id + ") " + Justificativa);
    return false;
  }
  EscreverMemo("venda gravado ID: " + std::to_string(resultado.SaleId));

  // Only after the commit: iFood never hears "confirmed" for an order the shop does not have.
  if (aceita &&
      (resultado.Outcome == ImportOutcome::Imported || VerificarPedidoIntegrado(pedido.Id))) {
    FResultado.ConfirmacaoPendente = !ConfirmarImportado(pedido.Id);
  }
  try {
    MoveOrderFile(pedido.DisplayId, kPastaIntegrados, FClock);
  } catch (const std::exception& e) {
    Log(e.what());
  }
  try {
    WriteImportMarker();
  } catch (const std::exception& e) {
    Log(e.what());
  }
  EscreverMemo("");
  return true;
}

bool TMerchantIfood::ConfirmarImportado(const std::string& reference) {
  if (ConfimarPedido(reference)) return true;
  const int status = FAPI->resposeCode;
  // A refusal of the order itself (cancelled, already confirmed, unknown) will not change by
  // asking again; no answer, a time-out or a server error may.
  const bool definitiva =
      status >= 400 && status < 500 && status != 401 && status != 408 && status != 429;
  if (definitiva) {
    Log("Pedido " + reference +
        " não pode mais ser confirmado no IFOOD (Response Code: " + std::to_string(status) + ")");
    return true;
  }
  return false;
}

// --- The mapping ---------------------------------------------------------------------------------

void TMerchantIfood::GravarCliente() {
  TPedidoCliente& cliente = FPedidoInsert->Cliente;
  cliente.Inicializar();
  cliente.id_empresa = 1;
  const TMerchantPedido& pedido = *Pedido;
  if (const TCustomer* c = pedido.Customer.get()) {
    cliente.nome_fantasia = c->Name;
    cliente.razao = c->Name;
    if (c->Phone) cliente.telefone = c->Phone->Number + " " + c->Phone->Localizer;
    cliente.cpf = c->DocumentNumber;
    cliente.id_ifood = NumeroInteiro(c->Id);
  }
  if (pedido.Delivery && pedido.Delivery->DeliveryAddress) {
    const TDeliveryAddress& endereco = *pedido.Delivery->DeliveryAddress;
    cliente.complemento = endereco.complement;
    cliente.logradouro = endereco.StreetName;
    cliente.id_bairro = -1;
    cliente.bairro = endereco.Neighborhood;
    cliente.id_cidade = -1;
    cliente.cep = endereco.PostalCode;
    cliente.cidade_desc = endereco.City;
    cliente.uf = endereco.State;
    cliente.numero = endereco.StreetNumber;
    cliente.referencia = endereco.Reference;
  }
}

Currency TMerchantIfood::CalcularDescontos() {
  FTotalDesconto = Currency();
  FTotalDescontoIFood = Currency();
  FDescontoIFOOD = "0";
  std::string nota;
  for (const auto& beneficio : Pedido->benefits) {
    if (!beneficio) continue;
    ParaCadaPatrocinio(*beneficio, [&](const TSponsorshipValues& valor) {
      if (valor.name == "IFOOD") {
        FTotalDescontoIFood += valor.value;
        FDescontoIFOOD = "1";
      } else if (valor.name == "MERCHANT") {
        FTotalDesconto += valor.value;
      }
      if (valor.value > Currency()) {
        nota +=
            valor.name + " " + valor.value.ToFixed(2, Deployment().sistema.SeparadorDecimal) + ", ";
      }
    });
  }
  FOBSBenefits = nota;
  return FTotalDesconto;
}

Currency TMerchantIfood::CalcularDescontoTaxaEntrega() const {
  if (Pedido->Delivery && Pedido->Delivery->DeliveredBy == "MERCHANT") return {};
  Currency total;
  for (const auto& beneficio : Pedido->benefits) {
    if (!beneficio || beneficio->Target != "DELIVERY_FEE") continue;
    ParaCadaPatrocinio(*beneficio, [&](const TSponsorshipValues& valor) {
      if (valor.name == "MERCHANT") total += valor.value;
    });
  }
  return total;
}

OrderImportResult TMerchantIfood::GravarVenda(bool aceitaAutomatico) {
  const TMerchantPedido& pedido = *Pedido;
  TIntegracaoPedido& venda = *FPedidoInsert;
  venda.id_empresa = 1;
  venda.id_usuario = 3;
  const Currency descontoLoja = CalcularDescontos();

  const TTotal semTotal;
  const TTotal& total = pedido.Total ? *pedido.Total : semTotal;
  std::string mesa;
  if (pedido.OrderType == "DELIVERY") {
    if (EntregaPeloIFood()) {
      venda.entrega = Currency();
      venda.total = total.SubTotal;
      venda.b_taxa_entrega = false;
      venda.RETIRADA_BALCAO = true;
    } else {
      venda.entrega = total.DeliveryFee;
      venda.total = total.OrderAmount + total.Benefits;
      venda.b_taxa_entrega = true;
      venda.RETIRADA_BALCAO = false;
    }
    if (pedido.Delivery) venda.DeliveryDateTime = pedido.Delivery->DeliveryDateTime;
  } else {
    venda.entrega = total.DeliveryFee;
    venda.total = total.OrderAmount;
    venda.b_taxa_entrega = false;
    venda.RETIRADA_BALCAO = true;
    if (pedido.indoor && pedido.indoor->Mode == "TABLE") mesa = " ," + pedido.ExtraInfo;
  }

  venda.tipo = "D";
  venda.data_hora = ClockOr(FClock).Now();
  venda.data_hora2 = venda.data_hora;
  venda.ven_023 = "N";
  if (pedido.Customer) venda.cpf_cliente = pedido.Customer->DocumentNumber;
  venda.pedido_ifood = pedido.Id;
  venda.canal = 1;
  venda.desconto_total = descontoLoja - CalcularDescontoTaxaEntrega();
  venda.desconto_ifood = FDescontoIFOOD;
  venda.total_desconto_ifood = FTotalDescontoIFood;
  for (const auto& taxa : pedido.additionalFees) {
    if (taxa) venda.TAXA_ADICIONAL_IFOOD += taxa->value;
  }
  venda.ifood_status = 0;
  venda.id_ifood_novo = pedido.DisplayId;
  venda.confirmou_ifood = confirmado || aceitaAutomatico;
  venda.imprimir_automatico = aceitaAutomatico;
  if (pedido.OrderTiming == "SCHEDULED" && pedido.schedule) {
    const TDateTime agendado = pedido.schedule->deliveryDateTimeStart.AddMinutes(kFusoMinutos);
    venda.agendado = true;
    venda.data_agendamento = agendado.DatePart();
    const TDateTime::Parts p = agendado.Decode();
    venda.hora_agendamento =
        TDateTime::FromParts(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second);
  }
  if (pedido.Merchant) {
    venda.Nome_loja = pedido.Merchant->Name;
    venda.Merchant_id = pedido.Merchant->Id;
  }
  venda.status = 8;

  std::string nota;
  if (pedido.Customer && pedido.Customer->Phone) nota = pedido.Customer->Phone->Number;
  if (pedido.Payments) {
    for (const auto& metodo : pedido.Payments->Methods) {
      if (!metodo) continue;
      if (metodo->Card) nota += ", PGTO Bandeira: " + metodo->Card->Brand + " " + metodo->Type;
      if (metodo->wallet) nota += ", PGTO Bandeira: " + metodo->wallet->name + " " + metodo->Type;
    }
  }
  nota += " " + mesa;
  if (!FOBSBenefits.empty()) nota += " Desconto: " + FOBSBenefits;
  venda.observacao_ifood = nota;

  return venda.GravarPedido();
}

void TMerchantIfood::GravarItens() {
  std::vector<TPedidoItem>& linhas = FPedidoInsert->Itens;
  for (const auto& item : Pedido->Items) {
    if (!item) continue;
    TPedidoItem principal;
    principal.id_empresa = 1;
    principal.iTotalSubitensItens = static_cast<std::int32_t>(item->Options.size());
    principal.valor_unitario = item->UnitPrice;
    principal.ExternalCode = item->externalCode;
    principal.ExternalId = item->id;
    principal.quantidade = item->Quantity;
    principal.ite_008 = principal.ite_011 = principal.ite_012 = "N";
    principal.sit_001 = 4;
    principal.touch_pai = -1;
    principal.descricao = item->Name;
    principal.Tipo_produto = 0;
    // The note: the customer's observation and the options that are only instructions ("Sem
    // cebola": no price, no product code).
    std::string obs = item->observations.empty() ? std::string() : item->observations + ",";
    for (const auto& opcao : item->Options) {
      if (opcao && opcao->Price <= Currency() && opcao->externalCode.empty()) {
        obs += opcao->Name + ",";
      }
    }
    if (!obs.empty()) obs.pop_back();
    principal.obs = obs;
    linhas.push_back(std::move(principal));

    for (const auto& opcao : item->Options) {
      if (!opcao) continue;
      TPedidoItem linha;
      const Fracao fracao = FracaoDaOpcao(opcao->Name);
      const Currency preco = opcao->UnitPrice + opcao->addition;
      if (fracao.partes > 0) {
        linha.quantidade = opcao->Quantity * fracao.quantidade;
        linha.valor_unitario = preco * fracao.partes * item->Quantity;
      } else {
        linha.quantidade = opcao->Quantity * item->Quantity;
        linha.valor_unitario = preco;
      }
      linha.ExternalCode = opcao->externalCode;
      linha.ExternalId = opcao->Id;
      linha.id_empresa = 1;
      linha.ite_008 = linha.ite_011 = linha.ite_012 = "N";
      linha.sit_001 = 4;
      // No parent group: the channels do not work with packages.
      linha.touch_pai = 0;
      linha.item_fracionado = 0;
      linha.descricao = opcao->Name;
      linha.Tipo_produto = 1;
      linhas.push_back(std::move(linha));
    }
  }
}

void TMerchantIfood::GravarPagamentos() {
  if (!Pedido->Payments) return;
  const TMerchantPedido& pedido = *Pedido;
  const Currency taxaEntrega = pedido.Total ? pedido.Total->DeliveryFee : Currency();
  const bool peloIFood = EntregaPeloIFood();
  // The order's additional fees go on its first payment row.
  Currency taxasAdicionais;
  for (const auto& taxa : pedido.additionalFees) {
    if (taxa) taxasAdicionais += taxa->value;
  }
  const TDateTime agora = ClockOr(FClock).Now();
  for (const auto& metodo : pedido.Payments->Methods) {
    if (!metodo) continue;
    TPedidoPagamento pagamento;
    pagamento.id_empresa = 1;
    const bool dinheiro = SemDiferencaDeCaixa(metodo->Method, "CASH");
    std::string codigo;
    if (metodo->Type == "ONLINE") {
      codigo = "IFOOD_ONLINE";
    } else if (dinheiro) {
      codigo = metodo->Method;
    } else {
      codigo = "IFOOD_" + metodo->Method;
    }
    pagamento.id_formapgto = BuscarFormaPagamentoIFood(codigo);

    if (dinheiro) {
      const Currency troco = metodo->cash ? metodo->cash->changeFor : Currency();
      const Currency base = troco > Currency() ? troco : metodo->Value;
      pagamento.valor = peloIFood ? base - taxaEntrega : base;
      if (troco > Currency()) {
        FPedidoInsert->TrocoIfood = troco - metodo->Value;
        FPedidoInsert->TROCO_NOVO = FPedidoInsert->TrocoIfood;
      }
    } else {
      pagamento.valor =
          peloIFood ? metodo->Value - taxaEntrega + CalcularDescontoTaxaEntrega() : metodo->Value;
    }
    pagamento.valor_adicional = taxasAdicionais;
    taxasAdicionais = Currency();
    pagamento.data_hora = agora;
    pagamento.id_situacao = 4;
    pagamento.code = metodo->Type;
    pagamento.FormaVinculada = true;
    FPedidoInsert->Pagamentos.push_back(std::move(pagamento));
  }
}

std::int32_t TMerchantIfood::BuscarFormaPagamentoIFood(const std::string& code) {
  Query qry(FDM.conexao);
  qry.SetSQL("SELECT ID_FORMA FROM PGTOS_IFOOD WHERE CODE = :CODE");
  qry.ParamByName("CODE").SetString(code);
  qry.Open();
  if (!qry.Eof() && qry.Fields(0).AsInteger() > 0) return qry.Fields(0).AsInteger();
  qry.Close();
  qry.SetSQL("SELECT FOR_001 FROM FORMAPGTO WHERE FOR_002 = :FORMA");
  qry.ParamByName("FORMA").SetString(kFormaNaoIdentificada);
  qry.Open();
  return qry.Eof() ? 0 : qry.Fields(0).AsInteger();
}
