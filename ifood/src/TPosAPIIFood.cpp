// The POS API client: its token grant, the endpoint calls and the import of its orders.
#include "ifood/TPosAPIIFood.h"

#include <exception>
#include <stdexcept>

#include "common/DeploymentSettings.h"
#include "database/TDM.h"
#include "ifood/OrderFiles.h"
#include "ifood/TIFoodConfig.h"
#include "ifood/UPosAPIRetornoPedido.h"
#include "net/TAPI.h"
#include "text/PlainText.h"

using namespace UPosAPIRetornoPedido;

namespace {

// The log root: this client has no folder of its own.
constexpr const char* kDirLog = "";

}  // namespace

TPosAPIIFood::TPosAPIIFood(TDM& dm, ProgressView* memo, const Clock* clock)
    : IFoodClient(dm, memo, clock, kDirLog, "TPosAPIIFood") {
  // Its own deployment, when the store has one; the same integration's otherwise.
  const DeploymentSettings::IFoodPOS& pos = Deployment().ifoodPos;
  TIFoodConfig& config = *FConfiguracao;
  if (!pos.URL.empty()) {
    config.API = pos.URL;
    // The endpoint paths are appended without a leading slash, so a configured URL ending in "api"
    // becomes "api/", and "oauth/token" joins as "api/oauth/token".
    if (config.API.back() != '/') config.API += '/';
  }
  // The secret is taken only together with a client id, so a deployment that sets a secret alone
  // keeps the integration's id and secret.
  if (!pos.ClientId.empty()) {
    config.ClientID = pos.ClientId;
    config.ClientSecret = pos.ClientSecret;
  }
}

TPosAPIIFood::~TPosAPIIFood() = default;

// --- Token ---------------------------------------------------------------------------------------

void TPosAPIIFood::PrepararPedidoDeToken(TAPI& token) const {
  const TIFoodConfig& config = *FConfiguracao;
  // The token request is a password grant built from the configuration's client id and secret and
  // the store's login and password.
  token.URL = config.API + "oauth/token";
  // Refusals are answers: their status and WWW-Authenticate are what the technician reads.
  token.Options.ErrorStatusIsResponse = true;
  token.SetHeader("cache-control", "no-cache");
  token.SetHeader("Accept", "application/json");
  token.Params.Add("client_id=" + config.ClientID);
  token.Params.Add("client_secret=" + config.ClientSecret);
  token.Params.Add("grant_type=password");
  token.Params.Add("username=" + config.Login);
  token.Params.Add("password=" + config.Senha);
}

// Parses the grant's reply and throws when it has no access token, so a reply with an empty token
// is never stored. The expiry is passed on as sent.
IFoodClient::TokenRecebido TPosAPIIFood::LerToken(const std::string& retorno) const {
  TPosAPICredencial credencial;
  credencial.JsonToClasse(retorno);
  if (credencial.Access_Token.empty()) {
    throw std::runtime_error("a resposta do IFOOD não traz o access_token");
  }
  // No refresh token: every renewal is a new password grant.
  return {credencial.Access_Token, credencial.Expires_In, {}};
}

// --- Endpoints -----------------------------------------------------------------------------------

std::string TPosAPIIFood::Polling() { return PollingEm("v3.0/events%3Apolling", kSemEventos); }

bool TPosAPIIFood::ACK(const std::string& reference) {
  // Acknowledges the polled events against the v1.0 acknowledgment endpoint.
  return ACKEm("v1.0/events/acknowledgment", reference);
}

std::string TPosAPIIFood::BuscarPedido(const std::string& reference) {
  // The order is fetched by its reference. The reference goes into the path through Segmento, as
  // it does for every status call below.
  return BuscarPedidoEm("v3.0/orders/" + Segmento(reference), reference);
}

std::string TPosAPIIFood::Status(const std::string& versao, const std::string& reference,
                                 const std::string& status, const std::string& body,
                                 const std::string& sucesso, const std::string& falha) {
  // Builds "<versao>/orders/<reference>/statuses/<status>", for example
  // "v1.0/orders/R/statuses/integration", and hands the success and failure log prefixes to
  // AcaoPedido.
  return AcaoPedido(versao + "/orders/" + Segmento(reference) + "/statuses/" + status, reference,
                    body, sucesso, falha);
}

bool TPosAPIIFood::ConfirmarIntegracao(const std::string& reference) {
  Status("v1.0", reference, "integration", {}, "Pedido integrado no IFOOD referencia: ",
         "Falha ao informar o pedido integrado no IFOOD referencia: ");
  // The text Status returns is discarded. The outcome is read from FAPI's last response code, so
  // nothing may reuse FAPI between the call and this check.
  return IsAccepted(FAPI->resposeCode);
}

bool TPosAPIIFood::ConfimarPedido(const std::string& reference) {
  Status("v1.0", reference, "confirmation", {}, "Pedido Confirmado no IFOOD referencia: ",
         "Falha ao confirmar o pedido no IFOOD referencia: ");
  return IsAccepted(FAPI->resposeCode);
}

std::string TPosAPIIFood::ConfirmarDispacho(const std::string& reference) {
  return Status("v1.0", reference, "dispatch", {}, "Pedido dispachado no IFOOD referencia: ",
                "Falha ao despachar o pedido no IFOOD referencia: ");
}

int TPosAPIIFood::PedidoProntoParaRetirar(const std::string& reference) {
  // No success message is given here. The raw response code is returned so that
  // BuscarProntoPraRetirar can test it with IsAccepted.
  Status("v2.0", reference, "readyToDeliver", {}, {},
         "Falha ao informar pedido pronto para retirar no IFOOD referencia: ");
  return FAPI->resposeCode;
}

void TPosAPIIFood::ProntoParaRetirar(const std::string& reference) {
  PedidoProntoParaRetirar(reference);
}

int TPosAPIIFood::CancelarPedido(const std::string& reference, const std::string& codigo,
                                 const std::string& descricao) {
  // The cancellation body carries the code and description under "details". The code comes from
  // the caller, for example "501" for an operator's cancellation.
  const std::string body = CorpoCancelamento(codigo, "details", descricao);
  Status("v2.0", reference, "cancellationRequested", body,
         "Solicitação de cancelamento no IFOOD referencia: ",
         "Falha na solicitação de cancelamento no IFOOD referencia: ");
  return FAPI->resposeCode;
}

bool TPosAPIIFood::ConfirmarCancelamento(const std::string& reference) {
  Status("v2.0", reference, "consumerCancellationAccepted", {},
         "Pedido cancelado Confirmado no IFOOD referencia: ",
         "Falha ao confirmar o cancelamento no IFOOD referencia: ");
  return IsAccepted(FAPI->resposeCode);
}

bool TPosAPIIFood::ConfirmarCancelamentoNegado(const std::string& reference) {
  Status("v2.0", reference, "consumerCancellationDenied", {},
         "cancelamento do pedido negado no IFOOD referencia: ",
         "Falha ao negar o cancelamento no IFOOD referencia: ");
  return IsAccepted(FAPI->resposeCode);
}

// --- Orders --------------------------------------------------------------------------------------

bool TPosAPIIFood::Rejeitar(const std::string& codigo, const std::string& descricao) {
  if (!Pedido) {
    Log("Rejeitar: nenhum pedido informado");
    return false;
  }
  (void)ConfirmarIntegracao(Pedido->Reference);
  return CancelarEArquivar(Pedido->Reference, Pedido->ShortReference, codigo, descricao);
}

bool TPosAPIIFood::EntregaPeloIFood() const {
  // Dereferences Pedido without a check, so callers must have an order loaded.
  return Pedido->deliveryMethod && Pedido->deliveryMethod->deliveredBy == "IFOOD";
}

bool TPosAPIIFood::Integrar() {
  if (!Pedido) return SemPedido();
  const TPosAPIPedido& pedido = *Pedido;
  PedidoEmImportacao dados{
      .Id = pedido.Reference, .NumeroCurto = pedido.ShortReference, .Recusa = {}};
  // A missing reference or a missing first item makes the import a refusal. An order whose first
  // item carries the kIFoodSemItens name is marked as having no items.
  if (pedido.Reference.empty()) {
    dados.Recusa = "o pedido não traz sua referência";
  } else if (pedido.Items.empty() || !pedido.Items.front()) {
    dados.Recusa = "o pedido não traz itens";
  } else {
    dados.SemItens = pedido.Items.front()->Name == kIFoodSemItens;
  }
  return ImportarPedido(
      dados,
      [this](bool aceita) {
        // The items' shares of the store's discount need its total first.
        CalcularDescontos();
        GravarCliente();
        GravarItens();
        GravarPagamentos();
        return GravarVenda(aceita);
      },
      // iFood must hear "integrated" and, with automatic acceptance, "confirmed".
      [this, &pedido](bool aceita) {
        const std::string& id = pedido.Reference;
        // Confirmation is sent only when the store accepts automatically. Because the confirmation
        // call comes before "&& resolvido", it is still sent when integration failed. The result
        // is true only if every status sent was resolved.
        bool resolvido = StatusResolvido(ConfirmarIntegracao(id), id);
        if (aceita) resolvido = StatusResolvido(ConfimarPedido(id), id) && resolvido;
        return resolvido;
      });
}

// --- The mapping ---------------------------------------------------------------------------------

void TPosAPIIFood::GravarCliente() {
  TPedidoCliente& cliente = PedidoInsert().Cliente;
  // Inicializar clears the previous order's customer first. The neighbourhood and city ids are
  // always -1 here, whatever address the order carries.
  cliente.Inicializar();
  cliente.id_empresa = 1;
  const TPosAPIPedido& pedido = *Pedido;
  if (const TCustomer* c = pedido.Customer.get()) {
    cliente.nome_fantasia = c->Name;
    cliente.razao = c->Name;
    cliente.telefone = c->Phone;
    cliente.cpf = c->TaxPayerIdentificationNumber;
    cliente.id_ifood = IFoodNumeroInteiro(c->Id);
  }
  if (const TDeliveryAddress* endereco = pedido.DeliveryAddress.get()) {
    cliente.complemento = endereco->complement;
    cliente.logradouro = endereco->StreetName;
    cliente.bairro = endereco->Neighborhood;
    cliente.cep = endereco->PostalCode;
    cliente.cidade_desc = endereco->City;
    cliente.uf = endereco->State;
    cliente.numero = endereco->StreetNumber;
    cliente.referencia = endereco->Reference;
  }
  cliente.id_bairro = -1;
  cliente.id_cidade = -1;
  // The restaurant's postal code is taken only when the order carries both the merchant and its
  // address.
  if (pedido.Merchant && pedido.Merchant->Address) {
    cliente.Cep_Restaurante = pedido.Merchant->Address->PostalCode;
  }
}

// Sums the sponsorship of every benefit. For example, benefits with IFOOD 5 and 0 and MERCHANT 2
// and 3 give an iFood total of 5, a store discount of 5 and the flag "1". The flag is "1" when any
// iFood share is above zero and "0" otherwise.
Currency TPosAPIIFood::CalcularDescontos() {
  FTotalDesconto = Currency();
  FTotalDescontoIFood = Currency();
  FDescontoIFOOD = "0";
  for (const auto& beneficio : Pedido->Benefits) {
    if (!beneficio || !beneficio->SponsorshipValues) continue;
    const TSponsorshipValues& valores = *beneficio->SponsorshipValues;
    if (valores.IFOOD > Currency()) FDescontoIFOOD = "1";
    FTotalDescontoIFood += valores.IFOOD;
    FTotalDesconto += valores.MERCHANT;
  }
  return FTotalDesconto;
}

OrderImportResult TPosAPIIFood::GravarVenda(bool aceitaAutomatico) {
  const TPosAPIPedido& pedido = *Pedido;
  TIntegracaoPedido& venda = PedidoInsert();
  venda.id_empresa = 1;
  venda.id_usuario = 3;
  // When iFood delivers, the sale carries no delivery fee, its total is the subtotal, and it
  // counts as a counter pickup. Otherwise the fee and the full total are kept, and the mode
  // "DELIVERY" decides between delivery and pickup.
  if (EntregaPeloIFood()) {
    venda.entrega = Currency();
    venda.total = pedido.SubTotal;
    venda.b_taxa_entrega = false;
    venda.RETIRADA_BALCAO = true;
  } else {
    const bool entrega = pedido.deliveryMethod && pedido.deliveryMethod->mode == "DELIVERY";
    venda.entrega = pedido.DeliveryFee;
    venda.total = pedido.TotalPrice;
    venda.b_taxa_entrega = entrega;
    venda.RETIRADA_BALCAO = !entrega;
  }
  venda.tipo = "D";
  // Both timestamps take the same instant from the injected clock, or from the default clock when
  // none is given.
  venda.data_hora = ClockOr(FClock).Now();
  venda.data_hora2 = venda.data_hora;
  venda.ven_023 = "N";
  if (pedido.Customer) {
    venda.cpf_cliente = pedido.Customer->TaxPayerIdentificationNumber;
    venda.observacao_ifood = pedido.Customer->Phone;
  }
  venda.pedido_ifood = pedido.Reference;
  venda.desconto = FTotalDesconto;
  venda.desconto_ifood = FDescontoIFOOD;
  venda.total_desconto_ifood = FTotalDescontoIFood;
  if (pedido.additionalFees) venda.TAXA_ADICIONAL_IFOOD = pedido.additionalFees->total;
  venda.ifood_status = 0;
  venda.canal = 1;
  venda.id_ifood_novo = pedido.ShortReference;
  if (pedido.Scheduled) {
    Agendar(venda, pedido.DeliveryDateTime);
  }
  venda.status = 8;
  // Automatic acceptance marks the sale both as confirmed at iFood and for automatic printing.
  venda.confirmou_ifood = aceitaAutomatico;
  venda.imprimir_automatico = aceitaAutomatico;
  return venda.GravarPedido();
}

void TPosAPIIFood::GravarItens() {
  std::vector<TPedidoItem>& linhas = PedidoInsert().Itens;
  const Currency subtotal = Pedido->SubTotal;
  for (const auto& item : Pedido->Items) {
    if (!item) continue;
    // The predicate passed to LinhaPrincipal selects sub-items whose price is zero or less and
    // that have no external code.
    TPedidoItem principal = LinhaPrincipal(
        item->Name, item->observations, item->SubItems,
        [](const TSubItems& o) { return o.Price <= Currency() && o.ExternalCode.empty(); });
    principal.valor_unitario = item->Price;
    principal.ExternalCode = item->ExternalCode;
    principal.ExternalId = item->ExternalId;
    principal.quantidade = item->Quantity;
    // The item's share of the store's discount; an order without a subtotal has nothing to share.
    if (FTotalDesconto != Currency() && subtotal != Currency()) {
      principal.desconto = FFuncao.CalcularDescontoProporcional(item->Price * item->Quantity,
                                                                FTotalDesconto, subtotal);
    }
    linhas.push_back(std::move(principal));

    for (const auto& sub : item->SubItems) {
      if (!sub) continue;
      TPedidoItem linha = LinhaDeOpcao(sub->Name);
      const IFoodFracao fracao = FracaoDaOpcao(sub->Name);
      // A flavour counts by its own quantity, priced as the whole of its kind.
      if (fracao.partes > 0) {
        // For example, a fraction option with a TotalPrice of 20 and 2 parts is priced at 40 a
        // unit, and its quantity is the option's quantity times the fraction's quantity.
        linha.quantidade = sub->Quantity * fracao.quantidade;
        linha.valor_unitario = sub->TotalPrice * fracao.partes;
      } else {
        // A plain option is multiplied by the item's quantity: an item of quantity 2 with an
        // option of quantity 3 gives 6 at the option's price.
        linha.quantidade = item->Quantity * sub->Quantity;
        linha.valor_unitario = sub->Price;
      }
      linha.ExternalCode = sub->ExternalCode;
      linha.ExternalId = sub->Id;
      linha.obs = sub->observations;
      linhas.push_back(std::move(linha));
    }
  }
}

void TPosAPIIFood::GravarPagamentos() {
  const TPosAPIPedido& pedido = *Pedido;
  const bool peloIFood = EntregaPeloIFood();
  // The order's additional fees go on its first payment row; the document is not changed.
  Currency taxasAdicionais = pedido.additionalFees ? pedido.additionalFees->total : Currency();
  const TDateTime agora = ClockOr(FClock).Now();
  for (const auto& entrada : pedido.Payments) {
    if (!entrada) continue;
    TPedidoPagamento pagamento;
    pagamento.id_empresa = 1;
    // Any prepaid payment is looked up as "IFOOD_ONLINE", whatever its code.
    pagamento.id_formapgto =
        BuscarFormaPagamentoIFood(entrada->Prepaid ? "IFOOD_ONLINE" : entrada->Code);
    // Cash is recorded as what the customer hands over; without a change request, that is the
    // payment's value.
    const bool dinheiro = UpperAscii(entrada->Name) == "DINHEIRO";
    const Currency base =
        dinheiro && entrada->ChangeFor != Currency() ? entrada->ChangeFor : entrada->Value;
    // When iFood delivers, the delivery fee is subtracted from every payment row, not only from
    // the first.
    pagamento.valor = peloIFood ? base - pedido.DeliveryFee : base;
    pagamento.valor_adicional = taxasAdicionais;
    // The additional fees are zeroed after the first row, so only that row carries them.
    taxasAdicionais = Currency();
    pagamento.data_hora = agora;
    pagamento.id_situacao = 4;
    pagamento.code = entrada->Code;
    pagamento.FormaVinculada = true;
    PedidoInsert().Pagamentos.push_back(std::move(pagamento));
    // The log line shows the change requested with two decimals, using the deployment's decimal
    // separator.
    EscreverMemo("Gravando pagamento: " + entrada->Code + " - " +
                 entrada->ChangeFor.ToFixed(2, Deployment().sistema.SeparadorDecimal));
  }
}
