#pragma once
// The order and event documents of iFood's older POS API, read as the Merchant API's
// (UMerchantPedido): TPosAPIPedido::FromJsonString gives nullptr for "" or "null" and throws
// EConvertError for text that is not an order; the caller owns the result and the whole tree below
// it. Keys bind ignoring case; keys without a member are ignored. Money and quantities are exact
// four-decimal amounts. The addresses and the store are the Merchant API's classes.
//
// TPosAPICredencial is the answer of the POS API's token endpoint; its values are secrets and
// never go to a log.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "documents/JsonMapping.h"
#include "ifood/UMerchantPedido.h"
#include "text/Currency.h"
#include "text/DateTime.h"

class TPosAPICredencial : public JsonDocument<TPosAPICredencial> {
 public:
  std::string Access_Token;     // "access_token"
  std::int32_t Expires_In = 0;  // "expires_in": seconds the token lives
  std::string Scope;
  std::string Token_Type;

  // Fills this object from the answer; "" and "null" leave it as it is.
  void JsonToClasse(std::string_view AJsonString);

  static const ClassInfo& Class();
};

namespace UPosAPIRetornoPedido {

template <class T>
using TObjectList = std::vector<std::unique_ptr<T>>;

using UMerchantPedido::TAddress;
using UMerchantPedido::TCoordinates;
using UMerchantPedido::TDeliveryAddress;
using UMerchantPedido::TMerchant;

class TSubItems : public JsonDocument<TSubItems> {
 public:
  Currency Addition;
  Currency Discount;
  std::string Id;
  std::string Name;  // "1/2 ...", "1/3 ...", "1/4 ...": a fraction of the item
  Currency Price;
  Currency Quantity;
  Currency TotalPrice;
  TObjectList<TSubItems> SubItems;  // carried, not imported
  std::string observations;
  std::string ExternalCode;
  bool item_nao_vinculado = false;  // working flag of the import, not an iFood key
  static const ClassInfo& Class();
};

class TItems : public JsonDocument<TItems> {
 public:
  Currency Addition;
  Currency Discount;
  std::string ExternalCode;
  std::string ExternalId;
  std::string Id;
  std::string Name;
  Currency Price;
  Currency Quantity;  // exact, may be fractional
  Currency SubItemsPrice;
  Currency TotalPrice;
  TObjectList<TSubItems> SubItems;
  std::string observations;
  bool item_nao_vinculado = false;  // working flag of the import, not an iFood key
  static const ClassInfo& Class();
};

class TCustomer : public JsonDocument<TCustomer> {
 public:
  std::string Id;
  std::string Name;
  std::int32_t OrdersCountOnRestaurant = 0;
  std::string Phone;                         // plain text here
  std::string TaxPayerIdentificationNumber;  // the customer's CPF
  static const ClassInfo& Class();
};

class TPayments : public JsonDocument<TPayments> {
 public:
  Currency ChangeFor;
  std::string Code;
  std::string Name;  // "DINHEIRO" (any case) marks cash
  bool Prepaid = false;
  Currency Value;
  std::string collector;
  std::string transaction;
  std::string issuer;
  static const ClassInfo& Class();
};

class TdeliveryMethod : public JsonDocument<TdeliveryMethod> {
 public:
  std::string mode;  // "DELIVERY"
  std::string id;
  std::int32_t maxTime = 0;
  std::string deliveredBy;  // "IFOOD" or "MERCHANT"
  std::int32_t value = 0;
  std::int32_t minTime = 0;
  static const ClassInfo& Class();
};

class TSponsorshipValues : public JsonDocument<TSponsorshipValues> {
 public:
  Currency IFOOD;     // iFood's share of the discount
  Currency MERCHANT;  // the store's share
  static const ClassInfo& Class();
};

class TBenefits : public JsonDocument<TBenefits> {
 public:
  std::unique_ptr<TSponsorshipValues> SponsorshipValues;
  std::string Target;
  std::string TargetId;
  Currency Value;
  static const ClassInfo& Class();
};

class TValues : public JsonDocument<TValues> {
 public:
  std::string type;
  Currency value;
  static const ClassInfo& Class();
};

class TadditionalFees : public JsonDocument<TadditionalFees> {
 public:
  TObjectList<TValues> values;
  Currency total;
  static const ClassInfo& Class();
};

class TLocalizer : public JsonDocument<TLocalizer> {
 public:
  std::string Id;
  static const ClassInfo& Class();
};

// The order (root of the document).
class TPosAPIPedido : public JsonDocument<TPosAPIPedido> {
 public:
  TDateTime CreatedAt;  // UTC
  std::unique_ptr<TCustomer> Customer;
  std::unique_ptr<TDeliveryAddress> DeliveryAddress;
  TDateTime DeliveryDateTime;  // UTC
  Currency DeliveryFee;
  std::string Id;
  bool IsTest = false;
  TObjectList<TItems> Items;
  std::unique_ptr<TLocalizer> Localizer;
  std::unique_ptr<TMerchant> Merchant;
  TObjectList<TPayments> Payments;
  TDateTime PreparationStartDateTime;  // UTC
  std::int32_t PreparationTimeInSeconds = 0;
  std::string Reference;  // the order's id in the order endpoints
  bool Scheduled = false;
  std::string ShortReference;  // the short order number
  Currency SubTotal;
  Currency TotalPrice;
  std::string Type;
  std::unique_ptr<TdeliveryMethod> deliveryMethod;
  TObjectList<TBenefits> Benefits;
  std::unique_ptr<TadditionalFees> additionalFees;
  static const ClassInfo& Class();
};

// One event of the POS API's polling: something happened to an order. The caller wraps the
// answer's array as {"Items": [...]} and reads it with TPosAPIEventos::FromJsonString.
class TPosAPIEvento : public JsonDocument<TPosAPIEvento> {
 public:
  std::string Id;             // what ACK takes
  std::string Code;           // PLACED, CONFIRMED, CANCELLED, CONSUMER_CANCELLATION_REQUESTED...
  std::string CorrelationId;  // the order's reference
  std::string CreatedAt;
  static const ClassInfo& Class();
};

class TPosAPIEventos : public JsonDocument<TPosAPIEventos> {
 public:
  TObjectList<TPosAPIEvento> Items;
  static const ClassInfo& Class();
};

}  // namespace UPosAPIRetornoPedido

using UPosAPIRetornoPedido::TPosAPIEvento;
using UPosAPIRetornoPedido::TPosAPIEventos;
using UPosAPIRetornoPedido::TPosAPIPedido;
