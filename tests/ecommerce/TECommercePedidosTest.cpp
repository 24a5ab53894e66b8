/*
 * Tests the JSON mapping of the site's order list and item list. TECommercePedidos and
 * TECommercePedido parse text into Items held by owning pointers, and ToJsonString writes them
 * back. The cases fix how key letter case, numbers sent as text, missing keys, fractions and large
 * order numbers are read. They also fix which inputs give no document and which throw
 * EConvertError, and they check that writing and then reading gives identical text.
 */
#include "ecommerce/UECommercePedidos.h"

#include <gtest/gtest.h>

#include <string>

#include "text/Errors.h"

namespace {

TEST(TECommercePedidos, ReadsTheWrappedListWhateverTheKeysLetterCase) {
  // Keys match in any letter case (IDPEDIDO, Total), and unknown members such as extraField are
  // skipped without error.
  const auto lista = TECommercePedidos::FromJsonString(
      R"({"Items":[{"IDPEDIDO":"123","Total":"40.50","desconto":5,"idCliente":7,)"
      R"("tipoRetirada":1,"extraField":{"a":[1,2]}},{"idPedido":5000000000,"integrado":1}]})");

  ASSERT_TRUE(lista);
  ASSERT_EQ(lista->Items.size(), 2u);
  const auto& primeiro = *lista->Items[0];
  EXPECT_EQ(primeiro.idPedido, 123);  // a number sent as a text
  EXPECT_EQ(primeiro.total, Currency::Parse("40.50"));
  EXPECT_EQ(primeiro.desconto, Currency::FromInt(5));
  EXPECT_EQ(primeiro.idCliente, 7);
  EXPECT_EQ(primeiro.tipoRetirada, 1);
  EXPECT_EQ(primeiro.integrado, 0);  // no key: not integrated
  // Without cliente or items keys, those pointers stay null.
  EXPECT_FALSE(primeiro.cliente);
  EXPECT_FALSE(primeiro.items);
  // 5000000000 does not fit in 32 bits, so idPedido must hold a 64-bit value.
  EXPECT_EQ(lista->Items[1]->idPedido, 5000000000);
  EXPECT_EQ(lista->Items[1]->integrado, 1);
}

TEST(TECommercePedidos, NoDocumentForEmptyOrNullAndAConversionErrorForTheRest) {
  // Empty text and a JSON null both give a null result, while an empty Items array gives a list
  // with no orders.
  EXPECT_FALSE(TECommercePedidos::FromJsonString(""));
  EXPECT_FALSE(TECommercePedidos::FromJsonString("null"));
  const auto vazia = TECommercePedidos::FromJsonString(R"({"Items":[]})");
  ASSERT_TRUE(vazia);
  EXPECT_TRUE(vazia->Items.empty());

  // Text that is not JSON throws. Valid JSON that is not an object, such as an array, a number or
  // a string, throws with the message checked below.
  EXPECT_THROW((void)TECommercePedidos::FromJsonString("sem pedidos novos"), EConvertError);
  for (const char* texto : {"[]", "42", "\"texto\""}) {
    SCOPED_TRACE(texto);
    try {
      (void)TECommercePedidos::FromJsonString(texto);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_NE(std::string(e.what()).find("The input value is not a valid Object"),
                std::string::npos)
          << e.what();
    }
  }
  // A value of the wrong shape names its member.
  try {
    (void)TECommercePedidos::FromJsonString(R"({"Items":[{"idPedido":{"x":1}}]})");
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    // The error text for a member of the wrong shape must contain that member's name.
    EXPECT_NE(std::string(e.what()).find("idPedido"), std::string::npos) << e.what();
  }
}

TEST(TECommercePedido, ItemsKeepFractionsAddOnsAndLongOrderNumbers) {
  const auto itens = TECommercePedido::FromJsonString(
      R"({"Items":[{"nomePrato":"Pizza Grande","qtde":"0.5","valor":"0","idPedido":5000000001,)"
      R"("codigoPDV":"0","observacao":"bem assada","complementos":[)"
      R"({"nome":"1/2 CALABRESA","qtde":1,"valor":"20.00","codigoPDV":"3001"},)"
      R"({"nome":"1/2 MUSSARELA","qtde":1,"valor":"18.00"}]}]})");

  ASSERT_TRUE(itens);
  ASSERT_EQ(itens->Items.size(), 1u);
  const auto& item = *itens->Items[0];
  // A quantity of "0.5" keeps its fraction in Currency.
  EXPECT_EQ(item.qtde, Currency::Parse("0.5"));
  EXPECT_EQ(item.idPedido, 5000000001);
  EXPECT_EQ(item.codigoPDV, "0");
  EXPECT_EQ(item.observacao, "bem assada");
  ASSERT_EQ(item.complementos.size(), 2u);
  EXPECT_EQ(item.complementos[0]->nome, "1/2 CALABRESA");
  EXPECT_EQ(item.complementos[0]->valor, Currency::FromInt(20));
  // The second add-on has no codigoPDV, so that field is empty.
  EXPECT_EQ(item.complementos[1]->codigoPDV, "");
}

TEST(TECommercePedidos, WhatIsWrittenReadsBackTheSame) {
  TECommercePedidos lista;
  auto pedido = std::make_unique<UECommercePedidos::TItems>();
  pedido->idPedido = 4711;
  // A fourth decimal place must survive the round trip.
  pedido->total = Currency::Parse("40.0001");
  pedido->cliente = std::make_unique<TECommercePedidosCliente>();
  pedido->cliente->nome = "Ana \"Aninha\" Souza";
  pedido->items = std::make_unique<TECommercePedido>();
  pedido->items->Items.push_back(std::make_unique<UECommercePedidosItens::TItems>());
  pedido->items->Items[0]->nomePrato = "Pão de queijo";
  lista.Items.push_back(std::move(pedido));

  const std::string texto = lista.ToJsonString();
  // Writing uses lower-case keys and puts unset values out as zero or empty text, so the output
  // starts with the items key and the order's defaults.
  EXPECT_EQ(texto.rfind(R"({"items":[{"taxa":0,"obs":"",)", 0), 0u) << texto;

  const auto lido = TECommercePedidos::FromJsonString(texto);
  ASSERT_TRUE(lido);
  // Writing the parsed text again must give the same string, including the escaped quotes in the
  // name and the non-ASCII product name.
  EXPECT_EQ(lido->ToJsonString(), texto);
  EXPECT_EQ(lido->Items[0]->cliente->nome, "Ana \"Aninha\" Souza");
  EXPECT_EQ(lido->Items[0]->items->Items[0]->nomePrato, "Pão de queijo");
}

}  // namespace
