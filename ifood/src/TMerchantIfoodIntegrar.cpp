// The import of an iFood order: the order document mapped into the order import record, written
// as one sale in one transaction, then the confirmation at iFood and the order's files.
#include <exception>

#include "common/DeploymentSettings.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "ifood/OrderFiles.h"
#include "ifood/TMerchantIfood.h"
#include "ifood/UMerchantPedido.h"
#include "net/TAPI.h"
#include "text/PlainText.h"

using namespace UMerchantPedido;

namespace {

// The sponsorship values a discount is split by: the first two, as iFood lists the shares.
template <class F>
void ParaCadaPatrocinio(const TBenefits& beneficio, F&& f) {
  // Null entries use up a position too. With [null, A, B], only A is passed to f.
  size_t n = 0;
  for (const auto& valor : beneficio.SponsorshipValues) {
    if (n++ == 2) break;
    if (valor) f(*valor);
  }
}

}  // namespace

bool TMerchantIfood::EntregaPeloIFood() const {
  // True only for an order with a delivery block whose DeliveredBy is exactly "IFOOD". An order
  // without Delivery returns false.
  return Pedido->Delivery && Pedido->Delivery->DeliveredBy == "IFOOD";
}

bool TMerchantIfood::Integrar() {
  // Without a lent order, the call goes to SemPedido and Pedido is never read.
  if (!Pedido) return SemPedido();
  const TMerchantPedido& pedido = *Pedido;
  // SemItens is set when the list is empty or its first entry carries the kIFoodSemItens name. A
  // null first entry counts as having items.
  const PedidoEmImportacao dados{
      .Id = pedido.Id,
      .NumeroCurto = pedido.DisplayId,
      .Recusa = {},
      .SemItens = pedido.Items.empty() ||
                  (pedido.Items.front() && pedido.Items.front()->Name == kIFoodSemItens)};
  return ImportarPedido(
      dados,
      [this](bool aceita) {
        GravarCliente();
        GravarItens();
        GravarPagamentos();
        return GravarVenda(aceita);
      },
      // With automatic acceptance iFood must hear "confirmed"; there is nothing else to say.
      [this, &pedido](bool aceita) {
        // Without automatic acceptance nothing is sent and the step succeeds. Otherwise the
        // confirm result goes through StatusResolvido with the order id.
        return !aceita || StatusResolvido(ConfimarPedido(pedido.Id), pedido.Id);
      });
}

// --- The mapping ---------------------------------------------------------------------------------

void TMerchantIfood::GravarCliente() {
  // The customer record is reset with Inicializar before any field is set. Fields absent from the
  // order keep whatever Inicializar leaves.
  TPedidoCliente& cliente = PedidoInsert().Cliente;
  cliente.Inicializar();
  cliente.id_empresa = 1;
  const TMerchantPedido& pedido = *Pedido;
  if (const TCustomer* c = pedido.Customer.get()) {
    cliente.nome_fantasia = c->Name;
    cliente.razao = c->Name;
    // The number and the localizer are joined with a space; "1199" and "12" give "1199 12".
    if (c->Phone) cliente.telefone = c->Phone->Number + " " + c->Phone->Localizer;
    cliente.cpf = c->DocumentNumber;
    cliente.id_ifood = IFoodNumeroInteiro(c->Id);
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
  // Resets all three outputs first, because the same client reads one order after another.
  // FDescontoIFOOD becomes the text "1" once any IFOOD share is seen and stays "0" otherwise.
  FTotalDesconto = Currency();
  FTotalDescontoIFood = Currency();
  FDescontoIFOOD = "0";
  std::string nota;
  for (const auto& beneficio : Pedido->benefits) {
    if (!beneficio) continue;
    // IFOOD shares add to FTotalDescontoIFood and MERCHANT shares to FTotalDesconto. Any other
    // sponsor name reaches only the note.
    ParaCadaPatrocinio(*beneficio, [&](const TSponsorshipValues& valor) {
      if (valor.name == "IFOOD") {
        FTotalDescontoIFood += valor.value;
        FDescontoIFOOD = "1";
      } else if (valor.name == "MERCHANT") {
        FTotalDesconto += valor.value;
      }
      // Only positive values enter the note, formatted with the system's decimal separator. For
      // example, IFOOD 5.00 and MERCHANT 3.00 give "IFOOD 5.00, MERCHANT 3.00, ", and the trailing
      // comma stays.
      if (valor.value > Currency()) {
        nota +=
            valor.name + " " + valor.value.ToFixed(2, Deployment().sistema.SeparadorDecimal) + ", ";
      }
    });
  }
  FOBSBenefits = nota;
  // Returns only the shop's share. The iFood share is left in FTotalDescontoIFood for GravarVenda.
  return FTotalDesconto;
}

Currency TMerchantIfood::CalcularDescontoTaxaEntrega() const {
  // When the shop delivers, its fee discount stays inside the total discount and nothing is taken
  // back. Otherwise this sums the MERCHANT shares of benefits that target DELIVERY_FEE.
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
  TIntegracaoPedido& venda = PedidoInsert();
  venda.id_empresa = 1;
  venda.id_usuario = 3;
  // CalcularDescontos must run before desconto_ifood, total_desconto_ifood and the note are filled
  // below, because it sets the fields they copy.
  const Currency descontoLoja = CalcularDescontos();

  const TTotal semTotal;
  // A missing Total reads as a default TTotal instead of dereferencing null.
  const TTotal& total = pedido.Total ? *pedido.Total : semTotal;
  std::string mesa;
  if (pedido.OrderType == "DELIVERY") {
    // When iFood delivers, the fee stays off the sale: total is the subtotal and the sale is
    // marked as counter pickup. When the shop delivers, the fee goes to entrega and total adds
    // Benefits to OrderAmount; for example, 50.00 plus 5.00 gives 55.00.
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
  // One clock read fills both timestamps, so they are equal.
  venda.data_hora = ClockOr(FClock).Now();
  venda.data_hora2 = venda.data_hora;
  venda.ven_023 = "N";
  if (pedido.Customer) venda.cpf_cliente = pedido.Customer->DocumentNumber;
  venda.pedido_ifood = pedido.Id;
  venda.canal = 1;
  // For example, with iFood delivering, a 10.00 merchant share on the items and 4.00 on the fee
  // give descontoLoja 14.00 and desconto_total 10.00.
  venda.desconto_total = descontoLoja - CalcularDescontoTaxaEntrega();
  venda.desconto_ifood = FDescontoIFOOD;
  venda.total_desconto_ifood = FTotalDescontoIFood;
  for (const auto& taxa : pedido.additionalFees) {
    if (taxa) venda.TAXA_ADICIONAL_IFOOD += taxa->value;
  }
  venda.ifood_status = 0;
  venda.id_ifood_novo = pedido.DisplayId;
  // The sale is marked confirmed when the client already confirmed the order or acceptance is
  // automatic. The confirm call itself happens in Integrar's second step, after saving.
  venda.confirmou_ifood = confirmado || aceitaAutomatico;
  venda.imprimir_automatico = aceitaAutomatico;
  // A scheduled order without schedule data is saved without a schedule.
  if (pedido.OrderTiming == "SCHEDULED" && pedido.schedule) {
    Agendar(venda, pedido.schedule->deliveryDateTimeStart);
  }
  if (pedido.Merchant) {
    venda.Nome_loja = pedido.Merchant->Name;
    venda.Merchant_id = pedido.Merchant->Id;
  }
  venda.status = 8;

  std::string nota;
  // The note starts with the bare phone number. It then gets one brand entry for each card or
  // wallet method.
  if (pedido.Customer && pedido.Customer->Phone) nota = pedido.Customer->Phone->Number;
  if (pedido.Payments) {
    for (const auto& metodo : pedido.Payments->Methods) {
      if (!metodo) continue;
      if (metodo->Card) nota += ", PGTO Bandeira: " + metodo->Card->Brand + " " + metodo->Type;
      if (metodo->wallet) nota += ", PGTO Bandeira: " + metodo->wallet->name + " " + metodo->Type;
    }
  }
  // mesa is appended after a space even when it is empty.
  nota += " " + mesa;
  if (!FOBSBenefits.empty()) nota += " Desconto: " + FOBSBenefits;
  venda.observacao_ifood = nota;

  // Saves the whole record built by the three earlier steps. Its result is what Integrar's write
  // step returns.
  return venda.GravarPedido();
}

void TMerchantIfood::GravarItens() {
  std::vector<TPedidoItem>& linhas = PedidoInsert().Itens;
  for (const auto& item : Pedido->Items) {
    if (!item) continue;
    // The predicate picks the options priced at zero or less that also have no external code, for
    // LinhaPrincipal to use.
    TPedidoItem principal = LinhaPrincipal(
        item->Name, item->observations, item->Options,
        [](const TOptions& o) { return o.Price <= Currency() && o.externalCode.empty(); });
    principal.valor_unitario = item->UnitPrice;
    principal.ExternalCode = item->externalCode;
    principal.ExternalId = item->id;
    principal.quantidade = item->Quantity;
    linhas.push_back(std::move(principal));

    for (const auto& opcao : item->Options) {
      if (!opcao) continue;
      TPedidoItem linha = LinhaDeOpcao(opcao->Name);
      const IFoodFracao fracao = FracaoDaOpcao(opcao->Name);
      // The option's addition is added to its unit price in both branches below.
      const Currency preco = opcao->UnitPrice + opcao->addition;
      // A fraction option is priced per part. With price 20.00, 2 parts and an item quantity of 1,
      // valor_unitario is 40.00. Other options multiply their quantity by the item's instead: 2
      // per item on 3 items gives 6 at the option price.
      if (fracao.partes > 0) {
        linha.quantidade = opcao->Quantity * fracao.quantidade;
        linha.valor_unitario = preco * fracao.partes * item->Quantity;
      } else {
        linha.quantidade = opcao->Quantity * item->Quantity;
        linha.valor_unitario = preco;
      }
      linha.ExternalCode = opcao->externalCode;
      linha.ExternalId = opcao->Id;
      linhas.push_back(std::move(linha));
    }
  }
}

void TMerchantIfood::GravarPagamentos() {
  if (!Pedido->Payments) return;
  const TMerchantPedido& pedido = *Pedido;
  // A missing Total means no fee is subtracted.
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
    // Cash is matched case-insensitively. The ONLINE type is checked first, so online cash maps to
    // IFOOD_ONLINE, yet it still takes the cash valor branch below.
    const bool dinheiro = UpperAscii(metodo->Method) == "CASH";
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
      // When change is requested, the row records the amount handed over. For example, Value 42.00
      // and changeFor 50.00 give valor 50.00 and TrocoIfood 8.00, and iFood delivery then
      // subtracts the fee from valor.
      const Currency base = troco > Currency() ? troco : metodo->Value;
      pagamento.valor = peloIFood ? base - taxaEntrega : base;
      if (troco > Currency()) {
        PedidoInsert().TrocoIfood = troco - metodo->Value;
        PedidoInsert().TROCO_NOVO = PedidoInsert().TrocoIfood;
      }
    } else {
      // On iFood delivery, the fee is subtracted and the shop's fee discount added back; 60.00 -
      // 5.00 + 2.00 gives 57.00.
      pagamento.valor =
          peloIFood ? metodo->Value - taxaEntrega + CalcularDescontoTaxaEntrega() : metodo->Value;
    }
    pagamento.valor_adicional = taxasAdicionais;
    // Cleared after the first row, so the fees are counted once however many methods follow.
    taxasAdicionais = Currency();
    pagamento.data_hora = agora;
    pagamento.id_situacao = 4;
    pagamento.code = metodo->Type;
    pagamento.FormaVinculada = true;
    PedidoInsert().Pagamentos.push_back(std::move(pagamento));
  }
}
