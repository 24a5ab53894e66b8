#pragma once
// A stand-in for iFood's Merchant API on 127.0.0.1: the token endpoint (authorization-code and
// refresh grants, form fields), events polling (200 with the pending events, 204 when none) and
// acknowledgment, order details, the order actions (confirm, dispatch, readyToPickup,
// requestCancellation, acceptCancellation, denyCancellation: 202) and the store status. Order
// endpoints want "Authorization: Bearer <token>" with a token it issued or was told to accept,
// and answer 401 otherwise.
//
//   harness::IFoodStandIn ifood;
//   ifood.SetClient("cliente", "segredo");
//   ifood.AcceptAccessToken("token-da-loja");
//   ifood.PlaceOrder("a1b2...", documento);       // the order and its PLC event
//   settings.ifood.URL = ifood.BaseUrl();
//   ... ifood.Confirmed() == {"a1b2..."}
//
// IFoodApi::Pos serves iFood's older POS API instead, with the same state and scripting: the
// password grant at "oauth/token" (SetPasswordLogin), polling at "v3.0/events%3Apolling" (404
// when there are no events; events as {id, code: the FullCode, correlationId, createdAt}),
// acknowledgment at "v1.0/events/acknowledgment", the order at "v3.0/orders/<reference>" and its
// statuses (integration, confirmation, dispatch: "v1.0/orders/<reference>/statuses/<status>";
// readyToDeliver, cancellationRequested with "details", consumerCancellationAccepted and Denied
// under "v2.0"). Confirm, ReadyToPickup, RequestCancellation... name the same actions in both.
//
// Every request is recorded. Script() replaces the contract's answer for the next requests of
// one endpoint (one order, optionally): a status, a delay, a dropped connection. The record of
// what iFood took (Acknowledged, Confirmed...) holds only what was answered by the contract.
// Thread-safe; the answers come from the server's threads.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harness/HttpStandIn.h"

namespace harness {

enum class IFoodEndpoint {
  Token,
  Polling,
  Acknowledgment,
  OrderDetails,
  Confirm,
  Dispatch,
  ReadyToPickup,
  RequestCancellation,
  AcceptCancellation,
  DenyCancellation,
  MerchantStatus,
  Integration,  // the POS API's "integrated" status
  Other,
};

enum class IFoodApi { Merchant, Pos };

struct IFoodEvent {
  std::string Id{};
  std::string Code = "PLC";         // PLC placed, CFM confirmed, CAN cancelled, CAR cancel asked
  std::string FullCode = "PLACED";  // the code spelled out
  std::string OrderId{};
  std::string MerchantId{};  // empty: the store's (SetMerchant)
  std::string CreatedAt = "2026-12-10T14:05:09.000Z";
};

struct IFoodCancellationRequest {
  std::string OrderId;
  std::string Code;    // cancellationCode
  std::string Reason;  // reason, as decoded from the JSON body
};

class IFoodStandIn {
 public:
  explicit IFoodStandIn(StandInTls tls = StandInTls::None, IFoodApi api = IFoodApi::Merchant);
  ~IFoodStandIn();
  IFoodStandIn(const IFoodStandIn&) = delete;
  IFoodStandIn& operator=(const IFoodStandIn&) = delete;

  // The Merchant API's base address, ending with "/" (the deployment's IFood/URL).
  [[nodiscard]] std::string BaseUrl() const;
  [[nodiscard]] const std::filesystem::path& CaFile() const { return FWeb.CaFile(); }

  // --- The integration and the store ------------------------------------------------------------
  // The OAuth client the token endpoint accepts (others get 401).
  void SetClient(std::string clientId, std::string clientSecret);
  // The store's iFood login, exchanged by the POS API's password grant.
  void SetPasswordLogin(std::string username, std::string password);
  // The store's authorization, exchanged by the authorization-code grant.
  void SetAuthorizationCode(std::string code, std::string verifier);
  // The store's merchant id and the array its status endpoint answers.
  void SetMerchant(std::string merchantId, std::string statusBody);
  // expiresIn of the tokens it issues (default 21600).
  void SetExpiresIn(int seconds);
  // Tokens the store holds from before the test.
  void AcceptAccessToken(std::string token);
  void AcceptRefreshToken(std::string token);
  // Every access token accepted so far is refused from now on, as after iFood's expiry.
  void ExpireAccessTokens();
  [[nodiscard]] std::string LastAccessToken() const;
  [[nodiscard]] std::string LastRefreshToken() const;
  // Every access and refresh token it issued or was told to accept.
  [[nodiscard]] std::vector<std::string> Tokens() const;

  // --- Orders and events ----------------------------------------------------------------------
  void AddOrder(const std::string& orderId, std::string document);
  // Polling delivers the event until it is acknowledged, then `extraDeliveries` more times (an
  // event delivered twice).
  void AddEvent(IFoodEvent event, int extraDeliveries = 0);
  // The order and its PLC event; returns the event's id.
  std::string PlaceOrder(const std::string& orderId, std::string document);
  // At most this many events per polling answer (0: all).
  void SetPollingLimit(std::size_t limit);

  // --- Scripting ------------------------------------------------------------------------------
  static constexpr int kAlways = -1;
  // The next `times` requests of the endpoint (of that order, when orderId is set) get `reply`
  // instead of the contract's answer; kAlways keeps it until ClearScripts.
  void Script(IFoodEndpoint endpoint, StandInReply reply, int times = 1, std::string orderId = {});
  void ClearScripts();
  // Called with every request before it is answered, on the server's thread (a test checks what
  // the database holds at the moment iFood hears something).
  void Observe(std::function<void(const RecordedRequest&)> observer);

  // --- What it received ------------------------------------------------------------------------
  [[nodiscard]] std::vector<RecordedRequest> Requests() const { return FWeb.Requests(); }
  [[nodiscard]] std::vector<RecordedRequest> Requests(IFoodEndpoint endpoint) const;
  [[nodiscard]] std::vector<std::string> Acknowledged() const;  // event ids
  [[nodiscard]] std::vector<std::string> Confirmed() const;     // order ids
  [[nodiscard]] std::vector<std::string> Integrated() const;    // order ids (POS API)
  [[nodiscard]] std::vector<std::string> Dispatched() const;
  [[nodiscard]] std::vector<std::string> ReadyToPickup() const;
  [[nodiscard]] std::vector<IFoodCancellationRequest> CancellationRequests() const;
  [[nodiscard]] std::vector<std::string> AcceptedCancellations() const;
  [[nodiscard]] std::vector<std::string> DeniedCancellations() const;

  // The endpoint a request was for, and the order id in its path (empty when none).
  [[nodiscard]] static IFoodEndpoint EndpointOf(const RecordedRequest& request);
  [[nodiscard]] static std::string OrderIdOf(const RecordedRequest& request);

 private:
  struct State;
  std::shared_ptr<State> FState;
  HttpStandIn FWeb;  // last: stops before the state its handlers use goes
};

// The fields of an application/x-www-form-urlencoded body, in order, decoded.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> ParseForm(const std::string& body);

}  // namespace harness
