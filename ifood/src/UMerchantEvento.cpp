/*
 * Describes the merchant event and the event list for the reflection-based JSON reader and writer.
 * Each Class() builds its ClassInfo once, in a function-local static, mapping each key name to its
 * member. The list's Items member uses the event's own description.
 */
#include "ifood/UMerchantEvento.h"

namespace UMerchantEvento {

const ClassInfo& TMerchantEvento::Class() {
  static const ClassInfo info = ClassBuilder<TMerchantEvento>("TMerchantEvento")
                                    .Property("Id", &TMerchantEvento::Id)
                                    .Property("Code", &TMerchantEvento::Code)
                                    .Property("FullCode", &TMerchantEvento::FullCode)
                                    .Property("OrderId", &TMerchantEvento::OrderId)
                                    .Property("MerchantId", &TMerchantEvento::MerchantId)
                                    .Property("CreatedAt", &TMerchantEvento::CreatedAt)
                                    .Build();
  return info;
}

const ClassInfo& TMerchantEventos::Class() {
  // The list holds its events under the single key "Items".
  static const ClassInfo info = ClassBuilder<TMerchantEventos>("TMerchantEventos")
                                    .Property("Items", &TMerchantEventos::Items)
                                    .Build();
  return info;
}

}  // namespace UMerchantEvento
