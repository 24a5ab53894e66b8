// The endpoint operations: what each sends, what it returns, and what a refusal leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "MerchantIfoodTest.h"
#include "ifood/TMerchantIfood.h"
#include "net/TAPI.h"

using harness::IFoodEndpoint;
using harness::StandInReply;

namespace ifood_test {
namespace {

// An operation run for its outcome, written as text so one table holds them all.
using Operation = std::function<std::string(TMerchantIfood&)>;

// Boolean outcomes become text, so a single string column in each table compares every operation.
std::string Flag(bool value) { return value ? "true" : "false"; }

const std::string kPedido = "/order/v1.0/orders/" + std::string(kOrderId);

// One client runs every case in order on the token that the fixture stored (still valid for 50
// minutes). Each call therefore adds exactly one request and no token call, and each action is
// recorded once.
TEST_F(TMerchantIfoodTest, EachEndpointSendsItsMethodPathTokenAndExactBody) {
  // The order, the event and the status fixture give Polling, BuscarPedido and Statusloja
  // something to return.
  ifood.AddOrder(kOrderId, OrderDocument(kOrderId, "4321"));
  ifood.AddEvent({.Id = "ev-1", .OrderId = kOrderId});
  ifood.SetMerchant(kMerchantId,
                    harness::ReadFile(harness::TestDataDir() / "fixtures/ifood/status.json"));
  const std::string id = kOrderId;
  struct Case {
    const char* name;
    Operation call;
    std::string method;
    std::string rawPath;
    std::string body;
    std::string outcome;
    std::string progress;  // the newest progress line afterwards
  } cases[] = {
      {"Polling", [](TMerchantIfood& c) { return c.Polling(); }, "GET",
       "/order/v1.0/events:polling", "", "", "Buscando pedidos IFOOD"},
      {"ACK", [](TMerchantIfood& c) { return Flag(c.ACK("ev-1")); }, "POST",
       "/order/v1.0/events/acknowledgment", "[{\"id\":\"ev-1\"}]\r\n", "true",
       "Buscando pedidos IFOOD"},
      {"BuscarPedido", [&](TMerchantIfood& c) { return c.BuscarPedido(id); }, "GET", kPedido, "",
       OrderDocument(kOrderId, "4321"), "Buscando pedidos IFOOD"},
      {"ConfimarPedido", [&](TMerchantIfood& c) { return Flag(c.ConfimarPedido(id)); }, "POST",
       kPedido + "/confirm", "", "true", "Pedido Confirmado no IFOOD referencia: " + id},
      {"ConfirmarDispacho", [&](TMerchantIfood& c) { return c.ConfirmarDispacho(id); }, "POST",
       kPedido + "/dispatch", "", "", "Pedido dispachado no IFOOD referencia: " + id},
      {"PedidoProntoParaRetirar",
       [&](TMerchantIfood& c) { return std::to_string(c.PedidoProntoParaRetirar(id)); }, "POST",
       kPedido + "/readyToPickup", "", "202", "Pedido dispachado no IFOOD referencia: " + id},
      {"CancelarPedido",
       [&](TMerchantIfood& c) {
         // Code "501" and its reason become the exact body checked on the next lines, ending in
         // CRLF.
         return std::to_string(c.CancelarPedido(id, "501", "PROBLEMAS DE SISTEMA"));
       },
       "POST", kPedido + "/requestCancellation",
       "{\"cancellationCode\":\"501\", \"reason\":\"PROBLEMAS DE SISTEMA\"}\r\n", "202",
       "Solicitação de cancelamento no IFOOD referencia: " + id},
      {"ConfirmarCancelamento",
       [&](TMerchantIfood& c) { return Flag(c.ConfirmarCancelamento(id)); }, "POST",
       kPedido + "/acceptCancellation", "", "true",
       "Pedido cancelado Confirmado no IFOOD referencia: " + id},
      {"ConfirmarCancelamentoNegado",
       [&](TMerchantIfood& c) { return Flag(c.ConfirmarCancelamentoNegado(id)); }, "POST",
       kPedido + "/denyCancellation", "", "true",
       "cancelamento do pedido negado no IFOOD referencia: " + id},
      {"Statusloja", [](TMerchantIfood& c) { return c.Statusloja(); }, "GET",
       "/merchant/v1.0/merchants/" + std::string(kMerchantId) + "/status", "",
       "Loja fechada, Fora do horario de funcionamento, Abre hoje as 18:00",
       "CONCLUSÃO DA BUSCA DO STATUS DA LOJA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counting before and after isolates this case's request from those of earlier cases.
    const size_t before = ifood.Requests().size();

    const std::string outcome = c.call(Client());

    const auto requests = ifood.Requests();
    // Exactly one request: the stored token is used without a token call first.
    ASSERT_EQ(requests.size(), before + 1);
    const harness::RecordedRequest& r = requests.back();
    EXPECT_EQ(r.Method, c.method);
    EXPECT_EQ(r.RawPath, c.rawPath);
    EXPECT_EQ(r.Body, c.body);
    EXPECT_EQ(r.Header("Authorization"), std::string("Bearer ") + kStoreToken);
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    EXPECT_EQ(r.Header("Accept"), "application/json");
    EXPECT_EQ(r.Header("cache-control"), "no-cache");
    // The event list's full text is not fixed here, so only the event id is looked for.
    if (std::string(c.name) == "Polling") {
      EXPECT_NE(outcome.find("\"id\":\"ev-1\""), std::string::npos) << outcome;
    } else {
      EXPECT_EQ(outcome, c.outcome);
    }
    ASSERT_FALSE(Progress().empty());
    // Progress() lists oldest first, so back() is the line this call wrote last.
    EXPECT_EQ(Progress().back(), c.progress);
  }
  EXPECT_EQ(ifood.Acknowledged(), std::vector<std::string>{"ev-1"});
  EXPECT_EQ(ifood.Confirmed(), std::vector<std::string>{kOrderId});
  EXPECT_EQ(ifood.Dispatched(), std::vector<std::string>{kOrderId});
  EXPECT_EQ(ifood.ReadyToPickup(), std::vector<std::string>{kOrderId});
  EXPECT_EQ(ifood.AcceptedCancellations(), std::vector<std::string>{kOrderId});
  EXPECT_EQ(ifood.DeniedCancellations(), std::vector<std::string>{kOrderId});
  // No case needed a new token.
  EXPECT_TRUE(ifood.Requests(IFoodEndpoint::Token).empty());
}

// Every endpoint is scripted to fail in two ways, and each failure must show in the return value,
// the log and the progress lines.
TEST_F(TMerchantIfoodTest, RefusedOrUnansweredActionIsAFailureTheCallerSees) {
  ifood.AddOrder(kOrderId, OrderDocument(kOrderId, "4321"));
  const std::string id = kOrderId;
  struct Case {
    const char* name;
    IFoodEndpoint endpoint;
    Operation call;
    // "<code>" marks operations that return the HTTP status; that value comes from the Answer row
    // instead of from the case.
    std::string failure;  // the outcome of a failure
    std::string line;     // the failure line, before " - " and the status
  } cases[] = {
      {"ACK", IFoodEndpoint::Acknowledgment, [](TMerchantIfood& c) { return Flag(c.ACK("ev-1")); },
       "false", "Falha ao confirmar o recebimento do evento no IFOOD: ev-1"},
      {"ConfimarPedido", IFoodEndpoint::Confirm,
       [&](TMerchantIfood& c) { return Flag(c.ConfimarPedido(id)); }, "false",
       "Falha ao confirmar o pedido no IFOOD referencia: " + id},
      {"ConfirmarDispacho", IFoodEndpoint::Dispatch,
       [&](TMerchantIfood& c) { return c.ConfirmarDispacho(id); }, "",
       "Falha ao despachar o pedido no IFOOD referencia: " + id},
      {"PedidoProntoParaRetirar", IFoodEndpoint::ReadyToPickup,
       [&](TMerchantIfood& c) { return std::to_string(c.PedidoProntoParaRetirar(id)); }, "<code>",
       "Falha ao informar pedido pronto para retirar no IFOOD referencia: " + id},
      {"CancelarPedido", IFoodEndpoint::RequestCancellation,
       [&](TMerchantIfood& c) { return std::to_string(c.CancelarPedido(id, "501", "x")); },
       "<code>", "Falha na solicitação de cancelamento no IFOOD referencia: " + id},
      {"ConfirmarCancelamento", IFoodEndpoint::AcceptCancellation,
       [&](TMerchantIfood& c) { return Flag(c.ConfirmarCancelamento(id)); }, "false",
       "Falha ao confirmar o cancelamento no IFOOD referencia: " + id},
      {"ConfirmarCancelamentoNegado", IFoodEndpoint::DenyCancellation,
       [&](TMerchantIfood& c) { return Flag(c.ConfirmarCancelamentoNegado(id)); }, "false",
       "Falha ao negar o cancelamento no IFOOD referencia: " + id},
      {"BuscarPedido", IFoodEndpoint::OrderDetails,
       [&](TMerchantIfood& c) { return c.BuscarPedido(id); }, "",
       "Falha ao buscar o pedido no IFOOD referencia: " + id},
      {"Polling", IFoodEndpoint::Polling, [](TMerchantIfood& c) { return c.Polling(); }, "",
       "Falha ao buscar os eventos do IFOOD"},
  };
  struct Answer {
    const char* name;
    StandInReply reply;
    std::string code;    // the operation's status outcome
    std::string status;  // the failure line's ending
  } answers[] = {
      {"refused with a body",
       {.Status = 409, .Body = R"({"message":"Order already dispatched"})"},
       "409",
       "Response Code: 409"},
      {"connection dropped",
       {.Body = std::string(100, 'x'), .CloseAfterBytes = 0},
       "-1",
       "sem resposta do IFOOD"},
  };
  // Answers form the outer loop, so every operation meets both the refusal and the dropped
  // connection.
  for (const Answer& a : answers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(a.name) + ": " + c.name);
      // Cleared so that Progress().back() below is this call's line.
      memo.Clear();
      ifood.Script(c.endpoint, a.reply);

      // For example, CancelarPedido returns 409 when refused and -1 when the connection drops;
      // flag operations give "false", text operations "".
      EXPECT_EQ(c.call(Client()), c.failure == "<code>" ? a.code : c.failure);

      // For example, "Falha ao buscar os eventos do IFOOD - Response Code: 409".
      const std::string line = c.line + " - " + a.status;
      EXPECT_TRUE(Logged(line));
      ASSERT_FALSE(Progress().empty());
      EXPECT_EQ(Progress().back(), line);
    }
  }
  // Nothing the stand-in refused counts as done.
  EXPECT_TRUE(ifood.Confirmed().empty());
  EXPECT_TRUE(ifood.Dispatched().empty());
  EXPECT_TRUE(ifood.CancellationRequests().empty());
}

TEST_F(TMerchantIfoodTest, PollingWithoutEventsReturnsNothing) {
  EXPECT_EQ(Client().Polling(), "");
  EXPECT_EQ(Client().API().resposeCode, 204);
  EXPECT_EQ(Progress(), (std::vector<std::string>{"Buscando pedidos IFOOD", "sem pedidos novos"}));
}

// '/', ' ', '?', '#' and '%' become %2F, %20, %3F, %23 and %25, so the id stays a single path
// segment.
TEST_F(TMerchantIfoodTest, IdsArePercentEncodedInPaths) {
  const std::string id = "a/b c?#%";
  ifood.AddOrder(id, OrderDocument("x", "1"));

  EXPECT_EQ(Client().BuscarPedido(id), OrderDocument("x", "1"));
  EXPECT_TRUE(Client().ConfimarPedido(id));

  const auto requests = ifood.Requests();
  // Two requests only: both calls use the stored token.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].RawPath, "/order/v1.0/orders/a%2Fb%20c%3F%23%25");
  EXPECT_EQ(requests[1].RawPath, "/order/v1.0/orders/a%2Fb%20c%3F%23%25/confirm");
  EXPECT_EQ(ifood.Confirmed(), std::vector<std::string>{id});
}

TEST_F(TMerchantIfoodTest, TextsInBodiesAreJsonEscaped) {
  ifood.AddOrder(kOrderId, OrderDocument(kOrderId, "4321"));
  // A quote, a backslash, a non-ASCII letter and a newline: each needs escaping in JSON.
  const std::string motivo = "Cliente disse \"não\" \\ e saiu\n";

  EXPECT_EQ(Client().CancelarPedido(kOrderId, "801", motivo), 202);
  EXPECT_TRUE(Client().ACK("ev-\"1\""));

  const auto cancel = ifood.Requests(IFoodEndpoint::RequestCancellation);
  ASSERT_EQ(cancel.size(), 1u);
  EXPECT_EQ(cancel[0].Body,
            "{\"cancellationCode\":\"801\", \"reason\":\"Cliente disse \\\"n\\u00e3o\\\" \\\\ e "
            "saiu\\u000a\"}\r\n");
  ASSERT_EQ(ifood.CancellationRequests().size(), 1u);
  EXPECT_EQ(ifood.CancellationRequests()[0].Code, "801");
  EXPECT_EQ(ifood.CancellationRequests()[0].Reason, motivo);
  EXPECT_EQ(ifood.Acknowledged(), std::vector<std::string>{"ev-\"1\""});
}

// The first entry's title, subtitle and description are joined with ", " and null members are
// skipped; the expected "Ate" shows that the accent is dropped. A failure returns "" and logs a
// line.
TEST_F(TMerchantIfoodTest, StatuslojaReadsTheFirstEntrysMessage) {
  struct Case {
    const char* name;
    StandInReply reply;
    std::string result;
    std::string logLine;  // a log line starting so ("" none)
  } cases[] = {
      {"title, subtitle and description",
       {.Body =
            R"([{"message":{"title":"Loja aberta","subtitle":"Entregas","description":"Até 40 min"}}])"},
       "Loja aberta, Entregas, Ate 40 min",
       ""},
      {"a null member reads as empty",
       {.Body = R"([{"message":{"title":"Loja aberta","subtitle":null,"description":"40 min"}}])"},
       "Loja aberta, 40 min",
       ""},
      {"no entry", {.Body = "[]"}, "", ""},
      {"a null object fails the whole answer",
       {.Body = R"([{"message":{"title":"Loja fechada"},"reopenable":null}])"},
       "",
       "TMerchantIfood.Statusloja: "},
      {"null inside a word is replaced too",
       {.Body = R"([{"message":{"title":"Pedido annulled"}}])"},
       "",
       "TMerchantIfood.Statusloja: "},
      {"refused",
       {.Status = 404, .Body = R"({"message":"merchant not found"})"},
       "",
       "Falha ao buscar o status da loja no IFOOD - Response Code: 404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Logs are cleared, so the first and last log messages below belong to this call.
    fs::remove_all(scratch / "LOGS");
    memo.Clear();
    ifood.Script(IFoodEndpoint::MerchantStatus, c.reply);

    // The null cases return "" and log a line starting "TMerchantIfood.Statusloja: ".
    EXPECT_EQ(Client().Statusloja(), c.result);

    if (!c.logLine.empty()) {
      EXPECT_TRUE(LoggedStartingWith(c.logLine));
    }
    const auto messages = LogMessages();
    ASSERT_FALSE(messages.empty());
    // Every case, including the refusal, logs the start and end messages, and writes them to the
    // progress lines as well.
    EXPECT_EQ(messages.front(), "INICIANDO BUSCA DO STATUS DA LOJA");
    EXPECT_EQ(messages.back(), "CONCLUSÃO DA BUSCA DO STATUS DA LOJA");
    const auto progress = Progress();
    EXPECT_EQ(progress.front(), "INICIANDO BUSCA DO STATUS DA LOJA");
    EXPECT_EQ(progress.back(), "CONCLUSÃO DA BUSCA DO STATUS DA LOJA");
  }
}

}  // namespace
}  // namespace ifood_test
