#pragma once
// The events document of iFood's Merchant API: Polling answers with a JSON array of events; the
// caller wraps it as {"Items": [...]} and reads it with TMerchantEventos::FromJsonString (nullptr
// for "" or "null", EConvertError for text that is not such a list). Keys bind ignoring case;
// keys without a member are ignored.

#include <memory>
#include <string>
#include <vector>

#include "documents/JsonMapping.h"

namespace UMerchantEvento {

// One event: something happened to an order ("PLC" placed, "CAN" cancelled...).
class TMerchantEvento : public JsonDocument<TMerchantEvento> {
 public:
  std::string Id;        // what ACK takes
  std::string Code;      // the short code: PLC, CFM, CAN, CAR...
  std::string FullCode;  // the code spelled out: PLACED, CONFIRMED, CANCELLED...
  std::string OrderId;
  std::string MerchantId;
  std::string CreatedAt;
  static const ClassInfo& Class();
};

class TMerchantEventos : public JsonDocument<TMerchantEventos> {
 public:
  std::vector<std::unique_ptr<TMerchantEvento>> Items;
  static const ClassInfo& Class();
};

}  // namespace UMerchantEvento

using UMerchantEvento::TMerchantEvento;
using UMerchantEvento::TMerchantEventos;
