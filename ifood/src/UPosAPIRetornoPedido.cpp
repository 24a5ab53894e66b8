/*
 * Describes the POS API replies for the reflection-based JSON reader and writer: the token
 * credential, the order with its customer, address, items, sub-items, payments, benefits and fees,
 * and the polled events. Each Class() builds its ClassInfo once in a function-local static, so
 * concurrent first calls initialise it only once. Members that point to another class or list it
 * are read through that class's own description. The registered names are the keys looked up,
 * spelled and cased exactly as here, for example "deliveryMethod" and "observations".
 */
#include "ifood/UPosAPIRetornoPedido.h"

// Each class lists its members in declaration order, which is also the order of the keys written.

void TPosAPICredencial::JsonToClasse(std::string_view AJsonString) {
  // Fills the credential's registered members from the reply through the description below.
  // LerToken then rejects a credential whose Access_Token is empty.
  ReadJsonObject(AJsonString, *this);
}

const ClassInfo& TPosAPICredencial::Class() {
  // Only these four keys are read from the token reply. LerToken uses Access_Token and Expires_In.
  static const ClassInfo info = ClassBuilder<TPosAPICredencial>("TPosAPICredencial")
                                    .Property("Access_Token", &TPosAPICredencial::Access_Token)
                                    .Property("Expires_In", &TPosAPICredencial::Expires_In)
                                    .Property("Scope", &TPosAPICredencial::Scope)
                                    .Property("Token_Type", &TPosAPICredencial::Token_Type)
                                    .Build();
  return info;
}

namespace UPosAPIRetornoPedido {

const ClassInfo& TSubItems::Class() {
  // Sub-items nest in themselves, so a sub-item's SubItems is read with this same description, to
  // any depth.
  static const ClassInfo info =
      ClassBuilder<TSubItems>("TSubItems")
          .Property("Addition", &TSubItems::Addition)
          .Property("Discount", &TSubItems::Discount)
          .Property("Id", &TSubItems::Id)
          .Property("Name", &TSubItems::Name)
          .Property("Price", &TSubItems::Price)
          .Property("Quantity", &TSubItems::Quantity)
          .Property("TotalPrice", &TSubItems::TotalPrice)
          // Named here: the class is not built yet while it describes its own nesting.
          .Property("SubItems", &TSubItems::SubItems, "TObjectList<TSubItems>")
          .Property("observations", &TSubItems::observations)
          .Property("ExternalCode", &TSubItems::ExternalCode)
          .Property("item_nao_vinculado", &TSubItems::item_nao_vinculado)
          .Build();
  return info;
}

const ClassInfo& TItems::Class() {
  // Items hold their options under "SubItems", which are read through the TSubItems description.
  // GravarItens reads Name, Price, Quantity, ExternalCode, ExternalId and observations from here.
  static const ClassInfo info = ClassBuilder<TItems>("TItems")
                                    .Property("Addition", &TItems::Addition)
                                    .Property("Discount", &TItems::Discount)
                                    .Property("ExternalCode", &TItems::ExternalCode)
                                    .Property("ExternalId", &TItems::ExternalId)
                                    .Property("Id", &TItems::Id)
                                    .Property("Name", &TItems::Name)
                                    .Property("Price", &TItems::Price)
                                    .Property("Quantity", &TItems::Quantity)
                                    .Property("SubItemsPrice", &TItems::SubItemsPrice)
                                    .Property("TotalPrice", &TItems::TotalPrice)
                                    .Property("SubItems", &TItems::SubItems)
                                    .Property("observations", &TItems::observations)
                                    .Property("item_nao_vinculado", &TItems::item_nao_vinculado)
                                    .Build();
  return info;
}

const ClassInfo& TCustomer::Class() {
  // GravarCliente and GravarVenda take TaxPayerIdentificationNumber as the customer's CPF and
  // Phone as both the phone and the order's note.
  static const ClassInfo info =
      ClassBuilder<TCustomer>("TCustomer")
          .Property("Id", &TCustomer::Id)
          .Property("Name", &TCustomer::Name)
          .Property("OrdersCountOnRestaurant", &TCustomer::OrdersCountOnRestaurant)
          .Property("Phone", &TCustomer::Phone)
          .Property("TaxPayerIdentificationNumber", &TCustomer::TaxPayerIdentificationNumber)
          .Build();
  return info;
}

const ClassInfo& TPayments::Class() {
  // GravarPagamentos reads ChangeFor, Code, Name, Prepaid and Value. The collector, transaction
  // and issuer keys are registered but not read there.
  static const ClassInfo info = ClassBuilder<TPayments>("TPayments")
                                    .Property("ChangeFor", &TPayments::ChangeFor)
                                    .Property("Code", &TPayments::Code)
                                    .Property("Name", &TPayments::Name)
                                    .Property("Prepaid", &TPayments::Prepaid)
                                    .Property("Value", &TPayments::Value)
                                    .Property("collector", &TPayments::collector)
                                    .Property("transaction", &TPayments::transaction)
                                    .Property("issuer", &TPayments::issuer)
                                    .Build();
  return info;
}

const ClassInfo& TdeliveryMethod::Class() {
  // The lower-case keys "mode" and "deliveredBy" are the ones compared with "DELIVERY" and "IFOOD"
  // when the sale is written.
  static const ClassInfo info = ClassBuilder<TdeliveryMethod>("TdeliveryMethod")
                                    .Property("mode", &TdeliveryMethod::mode)
                                    .Property("id", &TdeliveryMethod::id)
                                    .Property("maxTime", &TdeliveryMethod::maxTime)
                                    .Property("deliveredBy", &TdeliveryMethod::deliveredBy)
                                    .Property("value", &TdeliveryMethod::value)
                                    .Property("minTime", &TdeliveryMethod::minTime)
                                    .Build();
  return info;
}

const ClassInfo& TSponsorshipValues::Class() {
  // The two shares are keyed in upper case. CalcularDescontos adds the IFOOD share to the iFood
  // total and the MERCHANT share to the store's discount.
  static const ClassInfo info = ClassBuilder<TSponsorshipValues>("TSponsorshipValues")
                                    .Property("IFOOD", &TSponsorshipValues::IFOOD)
                                    .Property("MERCHANT", &TSponsorshipValues::MERCHANT)
                                    .Build();
  return info;
}

const ClassInfo& TBenefits::Class() {
  // A benefit without SponsorshipValues is skipped by CalcularDescontos.
  static const ClassInfo info = ClassBuilder<TBenefits>("TBenefits")
                                    .Property("SponsorshipValues", &TBenefits::SponsorshipValues)
                                    .Property("Target", &TBenefits::Target)
                                    .Property("TargetId", &TBenefits::TargetId)
                                    .Property("Value", &TBenefits::Value)
                                    .Build();
  return info;
}

const ClassInfo& TValues::Class() {
  // One fee entry, with its type and value.
  static const ClassInfo info = ClassBuilder<TValues>("TValues")
                                    .Property("type", &TValues::type)
                                    .Property("value", &TValues::value)
                                    .Build();
  return info;
}

const ClassInfo& TadditionalFees::Class() {
  // Only "total" is used when the sale is written. It becomes TAXA_ADICIONAL_IFOOD and the first
  // payment's additional value.
  static const ClassInfo info = ClassBuilder<TadditionalFees>("TadditionalFees")
                                    .Property("values", &TadditionalFees::values)
                                    .Property("total", &TadditionalFees::total)
                                    .Build();
  return info;
}

const ClassInfo& TLocalizer::Class() {
  // The localizer carries only its id.
  static const ClassInfo info =
      ClassBuilder<TLocalizer>("TLocalizer").Property("Id", &TLocalizer::Id).Build();
  return info;
}

const ClassInfo& TPosAPIPedido::Class() {
  // The root of an order reply. Reference is the order's key at iFood and ShortReference its
  // display id. Customer, DeliveryAddress, Merchant, deliveryMethod and additionalFees are nested
  // objects that may be absent, and the code that writes the sale checks each one before use.
  static const ClassInfo info =
      ClassBuilder<TPosAPIPedido>("TPosAPIPedido")
          .Property("CreatedAt", &TPosAPIPedido::CreatedAt)
          .Property("Customer", &TPosAPIPedido::Customer)
          .Property("DeliveryAddress", &TPosAPIPedido::DeliveryAddress)
          .Property("DeliveryDateTime", &TPosAPIPedido::DeliveryDateTime)
          .Property("DeliveryFee", &TPosAPIPedido::DeliveryFee)
          .Property("Id", &TPosAPIPedido::Id)
          .Property("IsTest", &TPosAPIPedido::IsTest)
          .Property("Items", &TPosAPIPedido::Items)
          .Property("Localizer", &TPosAPIPedido::Localizer)
          .Property("Merchant", &TPosAPIPedido::Merchant)
          .Property("Payments", &TPosAPIPedido::Payments)
          .Property("PreparationStartDateTime", &TPosAPIPedido::PreparationStartDateTime)
          .Property("PreparationTimeInSeconds", &TPosAPIPedido::PreparationTimeInSeconds)
          .Property("Reference", &TPosAPIPedido::Reference)
          .Property("Scheduled", &TPosAPIPedido::Scheduled)
          .Property("ShortReference", &TPosAPIPedido::ShortReference)
          .Property("SubTotal", &TPosAPIPedido::SubTotal)
          .Property("TotalPrice", &TPosAPIPedido::TotalPrice)
          .Property("Type", &TPosAPIPedido::Type)
          .Property("deliveryMethod", &TPosAPIPedido::deliveryMethod)
          .Property("Benefits", &TPosAPIPedido::Benefits)
          .Property("additionalFees", &TPosAPIPedido::additionalFees)
          .Build();
  return info;
}

const ClassInfo& TPosAPIEvento::Class() {
  // A polled event links to its order through CorrelationId.
  static const ClassInfo info = ClassBuilder<TPosAPIEvento>("TPosAPIEvento")
                                    .Property("Id", &TPosAPIEvento::Id)
                                    .Property("Code", &TPosAPIEvento::Code)
                                    .Property("CorrelationId", &TPosAPIEvento::CorrelationId)
                                    .Property("CreatedAt", &TPosAPIEvento::CreatedAt)
                                    .Build();
  return info;
}

const ClassInfo& TPosAPIEventos::Class() {
  // The polled list holds its events under the key "Items".
  static const ClassInfo info = ClassBuilder<TPosAPIEventos>("TPosAPIEventos")
                                    .Property("Items", &TPosAPIEventos::Items)
                                    .Build();
  return info;
}

}  // namespace UPosAPIRetornoPedido
