/*
 * Simulates two food-ordering HTTP APIs for tests: the Pos API and the other API. Each has its own
 * path scheme, token grant and reply shapes. EndpointOf and OrderIdOf sort every recorded request
 * into an endpoint kind and an order id. State::Serve then answers it under one mutex: scripted
 * replies first, then the token grant, then a bearer-token check, then the handler for that
 * endpoint. The public setters seed the shared State (client, login, merchant, orders, events,
 * scripts). The getters read back what the code under test acknowledged, confirmed or cancelled.
 */
#include "harness/IFoodStandIn.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>

namespace harness {

namespace {

using Json = nlohmann::json;

// Turns each valid "%XX" into its byte, and '+' into a space only when plusAsSpace is set. Any
// other character, including a '%' without two hex digits after it, is copied unchanged.
std::string PercentDecode(const std::string& text, bool plusAsSpace) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && plusAsSpace) {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() &&
               std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// The segments of a raw path, each percent-decoded: "/a/b%2Fc" -> {"a", "b/c"}.
std::vector<std::string> Segments(const std::string& rawPath) {
  // Starting at index 1 skips the leading '/'. A trailing slash yields a final empty segment:
  // "/a/" gives {"a", ""}. Paths are split before decoding, so an encoded slash stays inside its
  // segment.
  std::vector<std::string> segments;
  size_t start = 1;
  while (start <= rawPath.size()) {
    const size_t end = std::min(rawPath.find('/', start), rawPath.size());
    segments.push_back(PercentDecode(rawPath.substr(start, end - start), false));
    start = end + 1;
  }
  return segments;
}

StandInReply JsonReply(int status, const Json& body) {
  return StandInReply{.Status = status, .Body = body.dump(), .ContentType = "application/json"};
}

StandInReply ErrorReply(int status, const std::string& code, const std::string& message) {
  return JsonReply(status, Json{{"error", {{"code", code}, {"message", message}}}});
}

StandInReply Accepted() { return StandInReply{.Status = 202, .Body = ""}; }

std::string RandomTag() {
  std::random_device random;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag;
  for (int i = 0; i < 12; ++i) tag += kHex[random() % 16];
  return tag;
}

}  // namespace

// Splits on '&' and then on the first '='. Keys and values are decoded with '+' as a space. A
// field without '=' gets an empty value, and "a=1&&b" gives {("a","1"), ("",""), ("b","")}.
// Duplicate names are all kept in order, so Token's map keeps the last one.
std::vector<std::pair<std::string, std::string>> ParseForm(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> fields;
  size_t start = 0;
  while (start < body.size()) {
    const size_t end = std::min(body.find('&', start), body.size());
    const std::string pair = body.substr(start, end - start);
    const size_t equals = pair.find('=');
    fields.emplace_back(
        PercentDecode(pair.substr(0, equals), true),
        equals == std::string::npos ? std::string() : PercentDecode(pair.substr(equals + 1), true));
    start = end + 1;
  }
  return fields;
}

namespace {

// The POS API's paths: "oauth/token", "v3.0/events:polling", "v1.0/events/acknowledgment",
// "v3.0/orders/<reference>" and "v<n>/orders/<reference>/statuses/<status>".
IFoodEndpoint PosEndpointOf(const std::vector<std::string>& s, bool post) {
  // Whole-path matches come first. Status changes are then looked up by the pair (version, last
  // segment), so "v2.0/orders/7/statuses/confirmation" is not in the table and becomes Other.
  if (post && s == std::vector<std::string>{"oauth", "token"}) return IFoodEndpoint::Token;
  if (!post && s == std::vector<std::string>{"v3.0", "events:polling"}) {
    return IFoodEndpoint::Polling;
  }
  if (post && s == std::vector<std::string>{"v1.0", "events", "acknowledgment"}) {
    return IFoodEndpoint::Acknowledgment;
  }
  if (!post && s.size() == 3 && s[0] == "v3.0" && s[1] == "orders") {
    return IFoodEndpoint::OrderDetails;
  }
  if (post && s.size() == 5 && s[1] == "orders" && s[3] == "statuses") {
    static const std::map<std::pair<std::string, std::string>, IFoodEndpoint> kStatuses = {
        {{"v1.0", "integration"}, IFoodEndpoint::Integration},
        {{"v1.0", "confirmation"}, IFoodEndpoint::Confirm},
        {{"v1.0", "dispatch"}, IFoodEndpoint::Dispatch},
        {{"v2.0", "readyToDeliver"}, IFoodEndpoint::ReadyToPickup},
        {{"v2.0", "cancellationRequested"}, IFoodEndpoint::RequestCancellation},
        {{"v2.0", "consumerCancellationAccepted"}, IFoodEndpoint::AcceptCancellation},
        {{"v2.0", "consumerCancellationDenied"}, IFoodEndpoint::DenyCancellation},
    };
    if (const auto it = kStatuses.find({s[0], s[4]}); it != kStatuses.end()) return it->second;
  }
  return IFoodEndpoint::Other;
}

// A path whose first segment is "oauth" or one of these versions is judged only by the Pos scheme,
// even if it matches nothing there.
bool IsPosPath(const std::vector<std::string>& s) {
  return !s.empty() && (s[0] == "oauth" || s[0] == "v1.0" || s[0] == "v2.0" || s[0] == "v3.0");
}

}  // namespace

// Sorts a request into the Pos scheme or the other one, which is prefixed by "authentication",
// "order" or "merchant". For example, POST "/order/v1.0/orders/42/confirm" splits into
// {"order","v1.0","orders","42","confirm"}, which is Confirm. Anything unmatched is Other, which
// Serve answers with 404.
IFoodEndpoint IFoodStandIn::EndpointOf(const RecordedRequest& request) {
  const std::vector<std::string> s = Segments(request.RawPath);
  const bool post = request.Method == "POST";
  if (IsPosPath(s)) return PosEndpointOf(s, post);
  if (post && s == std::vector<std::string>{"authentication", "v1.0", "oauth", "token"}) {
    return IFoodEndpoint::Token;
  }
  if (s.size() >= 3 && s[0] == "order" && s[1] == "v1.0") {
    if (!post && s.size() == 3 && s[2] == "events:polling") return IFoodEndpoint::Polling;
    if (post && s.size() == 4 && s[2] == "events" && s[3] == "acknowledgment") {
      return IFoodEndpoint::Acknowledgment;
    }
    if (s[2] == "orders" && s.size() == 4 && !post) return IFoodEndpoint::OrderDetails;
    if (s[2] == "orders" && s.size() == 5 && post) {
      static const std::map<std::string, IFoodEndpoint> kActions = {
          {"confirm", IFoodEndpoint::Confirm},
          {"dispatch", IFoodEndpoint::Dispatch},
          {"readyToPickup", IFoodEndpoint::ReadyToPickup},
          {"requestCancellation", IFoodEndpoint::RequestCancellation},
          {"acceptCancellation", IFoodEndpoint::AcceptCancellation},
          {"denyCancellation", IFoodEndpoint::DenyCancellation},
      };
      if (const auto it = kActions.find(s[4]); it != kActions.end()) return it->second;
    }
  }
  if (!post && s.size() == 5 && s[0] == "merchant" && s[1] == "v1.0" && s[2] == "merchants" &&
      s[4] == "status") {
    return IFoodEndpoint::MerchantStatus;
  }
  return IFoodEndpoint::Other;
}

// Returns an order id only for order-scoped endpoints and "" for the rest. The Pos path
// "/v1.0/orders/42/statuses/confirmation" has the id at index 2, and
// "/order/v1.0/orders/42/confirm" has it at index 3; both give "42".
std::string IFoodStandIn::OrderIdOf(const RecordedRequest& request) {
  const std::vector<std::string> s = Segments(request.RawPath);
  // The POS API names the order right after "orders".
  const size_t posicao = IsPosPath(s) ? 2 : 3;
  switch (EndpointOf(request)) {
    case IFoodEndpoint::OrderDetails:
    case IFoodEndpoint::Confirm:
    case IFoodEndpoint::Dispatch:
    case IFoodEndpoint::ReadyToPickup:
    case IFoodEndpoint::RequestCancellation:
    case IFoodEndpoint::AcceptCancellation:
    case IFoodEndpoint::DenyCancellation:
    case IFoodEndpoint::Integration:
      return s[posicao];
    case IFoodEndpoint::Token:
    case IFoodEndpoint::Polling:
    case IFoodEndpoint::Acknowledgment:
    case IFoodEndpoint::MerchantStatus:
    case IFoodEndpoint::Other:
      return {};
  }
  return {};
}

struct IFoodStandIn::State {
  struct PendingEvent {
    IFoodEvent event;
    bool acknowledged = false;
    // How many more times Polling still returns this event after it has been acknowledged.
    int extraDeliveries = 0;
  };
  struct ScriptedReply {
    IFoodEndpoint endpoint;
    std::string orderId;
    StandInReply reply;
    // Uses left before the script is dropped. kAlways never counts down.
    int remaining;
  };

  explicit State(IFoodApi api) : api(api) {}

  const IFoodApi api;
  mutable std::mutex mutex;
  std::string tag = RandomTag();
  std::string username;
  std::string password;
  // Counts the grants made so far. The nth grant mints "at-<tag>-n" and "rt-<tag>-n".
  int issued = 0;
  std::string clientId;
  std::string clientSecret;
  std::string authorizationCode;
  std::string authorizationVerifier;
  std::string merchantId;
  std::string statusBody = "[]";
  int expiresIn = 21600;
  // Only tokens in these sets pass the bearer check or the refresh grant. ExpireAccessTokens
  // empties validAccess, while refresh tokens stay valid.
  std::set<std::string> validAccess;
  std::set<std::string> validRefresh;
  // Every token issued or accepted, in order, access before refresh for each grant.
  std::vector<std::string> tokens;
  std::string lastAccess;
  std::string lastRefresh;
  // Order id to the JSON text returned verbatim by OrderDetails.
  std::map<std::string, std::string> orders;
  std::vector<PendingEvent> events;
  // Most events one poll returns; 0 means no limit.
  size_t pollingLimit = 0;
  std::vector<ScriptedReply> scripts;
  std::function<void(const RecordedRequest&)> observer;

  std::vector<std::string> acknowledged;
  std::map<IFoodEndpoint, std::vector<std::string>> actions;
  std::vector<IFoodCancellationRequest> cancellations;

  // Uses the first script whose endpoint matches and whose order id is empty (any order) or equal
  // to orderId. A script added with times 1, 0 or a negative count answers once and is then
  // erased. With times 3 it answers three calls.
  std::optional<StandInReply> Scripted(IFoodEndpoint endpoint, const std::string& orderId) {
    for (auto it = scripts.begin(); it != scripts.end(); ++it) {
      if (it->endpoint != endpoint || (!it->orderId.empty() && it->orderId != orderId)) continue;
      StandInReply reply = it->reply;
      if (it->remaining != kAlways && --it->remaining <= 0) scripts.erase(it);
      return reply;
    }
    return std::nullopt;
  }

  // The order matters. A script can stand in for any endpoint, even Other or Token, and skips the
  // auth check. A token request needs no bearer token. Every remaining endpoint needs "Bearer
  // <token>" with the token in validAccess, or it gets a 401 that carries a WWW-Authenticate
  // header.
  StandInReply Serve(const RecordedRequest& request) {
    std::lock_guard lock(mutex);
    const IFoodEndpoint endpoint = EndpointOf(request);
    const std::string orderId = OrderIdOf(request);
    if (auto scripted = Scripted(endpoint, orderId)) return *scripted;
    if (endpoint == IFoodEndpoint::Token) return Token(request);
    if (endpoint == IFoodEndpoint::Other) return ErrorReply(404, "NotFound", "Not found");
    const std::string auth = request.Header("Authorization");
    if (!auth.starts_with("Bearer ") || !validAccess.contains(auth.substr(7))) {
      StandInReply reply = ErrorReply(401, "Unauthorized", "token expired");
      reply.Headers.emplace_back("WWW-Authenticate", R"(Bearer error="invalid_token")");
      return reply;
    }
    switch (endpoint) {
      case IFoodEndpoint::Polling:
        return Polling();
      case IFoodEndpoint::Acknowledgment:
        return Acknowledge(request.Body);
      case IFoodEndpoint::OrderDetails: {
        const auto it = orders.find(orderId);
        if (it == orders.end()) return ErrorReply(404, "NotFound", "Order not found");
        return StandInReply{.Body = it->second, .ContentType = "application/json"};
      }
      case IFoodEndpoint::RequestCancellation:
      case IFoodEndpoint::Confirm:
      case IFoodEndpoint::Dispatch:
      case IFoodEndpoint::ReadyToPickup:
      case IFoodEndpoint::AcceptCancellation:
      case IFoodEndpoint::DenyCancellation:
      case IFoodEndpoint::Integration:
        return Action(endpoint, orderId, request.Body);
      case IFoodEndpoint::MerchantStatus:
        // Segment 3 of "merchant/v1.0/merchants/<id>/status" is the merchant id. A request for any
        // other merchant gets 404.
        if (Segments(request.RawPath)[3] != merchantId) {
          return ErrorReply(404, "NotFound", "Merchant not found");
        }
        return StandInReply{.Body = statusBody, .ContentType = "application/json"};
      case IFoodEndpoint::Token:
      case IFoodEndpoint::Other:
        break;
    }
    return ErrorReply(404, "NotFound", "Not found");
  }

  // Both APIs require a urlencoded form; otherwise the reply is 415. The Pos API moves to the
  // password grant. The other API checks clientId and clientSecret, then grantType. The code grant
  // fails whenever no authorization code has been set. The refresh grant accepts any refresh token
  // issued or accepted so far, and does not revoke it.
  StandInReply Token(const RecordedRequest& request) {
    if (!request.Header("Content-Type").starts_with("application/x-www-form-urlencoded")) {
      return ErrorReply(415, "UnsupportedMediaType", "form expected");
    }
    std::map<std::string, std::string> form;
    for (auto& [name, value] : ParseForm(request.Body)) form[name] = value;
    if (api == IFoodApi::Pos) return PasswordGrant(form);
    if (form["clientId"] != clientId || form["clientSecret"] != clientSecret) {
      return ErrorReply(401, "Unauthorized", "invalid client");
    }
    const std::string& grant = form["grantType"];
    if (grant == "authorization_code") {
      if (authorizationCode.empty() || form["authorizationCode"] != authorizationCode ||
          form["authorizationCodeVerifier"] != authorizationVerifier) {
        return ErrorReply(401, "Unauthorized", "invalid authorization code");
      }
    } else if (grant == "refresh_token") {
      if (!validRefresh.contains(form["refreshToken"])) {
        return ErrorReply(401, "Unauthorized", "invalid refresh token");
      }
    } else {
      return ErrorReply(400, "BadRequest", "unknown grantType");
    }
    Issue();
    return JsonReply(200, Json{{"accessToken", lastAccess},
                               {"type", "bearer"},
                               {"expiresIn", expiresIn},
                               {"refreshToken", lastRefresh}});
  }

  // Mints one access and one refresh token, makes both valid and keeps every older token valid
  // too.
  void Issue() {
    ++issued;
    lastAccess = "at-" + tag + "-" + std::to_string(issued);
    lastRefresh = "rt-" + tag + "-" + std::to_string(issued);
    validAccess.insert(lastAccess);
    validRefresh.insert(lastRefresh);
    tokens.push_back(lastAccess);
    tokens.push_back(lastRefresh);
  }

  // The POS API's grant: the integration's client and the store's login, no refresh token.
  StandInReply PasswordGrant(std::map<std::string, std::string>& form) {
    // Field names here are snake_case, unlike the other API's camelCase. Login fails while no
    // username is set. The reply carries no refresh token.
    if (form["client_id"] != clientId || form["client_secret"] != clientSecret) {
      return ErrorReply(401, "Unauthorized", "invalid client");
    }
    if (form["grant_type"] != "password") return ErrorReply(400, "BadRequest", "grant_type");
    if (username.empty() || form["username"] != username || form["password"] != password) {
      StandInReply reply = ErrorReply(401, "Unauthorized", "bad credentials");
      reply.Headers.emplace_back("WWW-Authenticate", R"(Bearer error="invalid_grant")");
      return reply;
    }
    Issue();
    return JsonReply(200, Json{{"access_token", lastAccess},
                               {"token_type", "bearer"},
                               {"expires_in", expiresIn},
                               {"scope", "reviews merchant order catalog"}});
  }

  // Walks events in insertion order. An acknowledged event is sent again only while
  // extraDeliveries is above 0, and each resend uses one up: with 2 it is sent twice more after
  // its acknowledgment. The Pos reply uses correlationId and has no merchant fields.
  StandInReply Polling() {
    Json answer = Json::array();
    for (PendingEvent& pending : events) {
      // The limit counts events already placed in this reply, so the events after the cut stay for
      // a later poll.
      if (pollingLimit > 0 && answer.size() >= pollingLimit) break;
      if (pending.acknowledged) {
        if (pending.extraDeliveries <= 0) continue;
        --pending.extraDeliveries;
      }
      const IFoodEvent& e = pending.event;
      if (api == IFoodApi::Pos) {
        answer.push_back({{"id", e.Id},
                          {"code", e.FullCode},
                          {"correlationId", e.OrderId},
                          {"createdAt", e.CreatedAt}});
        continue;
      }
      answer.push_back({{"id", e.Id},
                        {"code", e.Code},
                        {"fullCode", e.FullCode},
                        {"orderId", e.OrderId},
                        {"merchantId", e.MerchantId},
                        {"createdAt", e.CreatedAt},
                        {"salesChannel", "IFOOD"}});
    }
    // Nothing to send: the Pos API answers 404 and the other API answers 204 with an empty body.
    if (answer.empty()) {
      if (api == IFoodApi::Pos) return ErrorReply(404, "NotFound", "no events");
      return StandInReply{.Status = 204, .Body = ""};
    }
    return JsonReply(200, answer);
  }

  // The whole array is checked before anything is recorded, so one bad item rejects the batch and
  // records none of it. Each id is appended to acknowledged as sent, duplicates and unknown ids
  // included. Every pending event with that id is marked.
  StandInReply Acknowledge(const std::string& body) {
    const Json list = Json::parse(body, nullptr, false);
    if (!list.is_array()) return ErrorReply(400, "BadRequest", "array of events expected");
    for (const Json& item : list) {
      if (!item.is_object() || !item.contains("id") || !item["id"].is_string()) {
        return ErrorReply(400, "BadRequest", "event id expected");
      }
    }
    for (const Json& item : list) {
      const std::string id = item["id"].get<std::string>();
      acknowledged.push_back(id);
      for (PendingEvent& pending : events) {
        if (pending.event.Id == id) pending.acknowledged = true;
      }
    }
    return Accepted();
  }

  // An unknown order gets 404 and nothing is recorded. A cancellation request must be a JSON
  // object with string cancellationCode and string "details" (Pos) or "reason" (other API). It is
  // kept both in cancellations and in actions.
  StandInReply Action(IFoodEndpoint endpoint, const std::string& orderId, const std::string& body) {
    if (!orders.contains(orderId)) return ErrorReply(404, "NotFound", "Order not found");
    if (endpoint == IFoodEndpoint::RequestCancellation) {
      const char* motivo = api == IFoodApi::Pos ? "details" : "reason";
      const Json request = Json::parse(body, nullptr, false);
      if (!request.is_object() || !request.contains("cancellationCode") ||
          !request["cancellationCode"].is_string() || !request.contains(motivo) ||
          !request[motivo].is_string()) {
        return ErrorReply(400, "BadRequest",
                          std::string("cancellationCode and ") + motivo + " expected");
      }
      cancellations.push_back({orderId, request["cancellationCode"].get<std::string>(),
                               request[motivo].get<std::string>()});
    }
    // Recorded per endpoint in arrival order, so one order confirmed twice appears twice.
    actions[endpoint].push_back(orderId);
    return Accepted();
  }
};

// Every request the web server receives goes to this single handler. The lambda holds the shared
// State, so the state lives as long as the handler does.
IFoodStandIn::IFoodStandIn(StandInTls tls, IFoodApi api)
    : FState(std::make_shared<State>(api)), FWeb(tls) {
  FWeb.OnAnyOther([state = FState](const RecordedRequest& request) {
    std::function<void(const RecordedRequest&)> observer;
    {
      std::lock_guard lock(state->mutex);
      observer = state->observer;
    }
    if (observer) observer(request);
    return state->Serve(request);
  });
}

IFoodStandIn::~IFoodStandIn() = default;

std::string IFoodStandIn::BaseUrl() const { return FWeb.Url("/"); }

void IFoodStandIn::SetClient(std::string clientId, std::string clientSecret) {
  std::lock_guard lock(FState->mutex);
  FState->clientId = std::move(clientId);
  FState->clientSecret = std::move(clientSecret);
}

void IFoodStandIn::SetPasswordLogin(std::string username, std::string password) {
  std::lock_guard lock(FState->mutex);
  FState->username = std::move(username);
  FState->password = std::move(password);
}

void IFoodStandIn::SetAuthorizationCode(std::string code, std::string verifier) {
  std::lock_guard lock(FState->mutex);
  FState->authorizationCode = std::move(code);
  FState->authorizationVerifier = std::move(verifier);
}

void IFoodStandIn::SetMerchant(std::string merchantId, std::string statusBody) {
  std::lock_guard lock(FState->mutex);
  FState->merchantId = std::move(merchantId);
  FState->statusBody = std::move(statusBody);
}

void IFoodStandIn::SetExpiresIn(int seconds) {
  std::lock_guard lock(FState->mutex);
  FState->expiresIn = seconds;
}

// Makes a token the test chose valid without a grant. It is also listed in Tokens.
void IFoodStandIn::AcceptAccessToken(std::string token) {
  std::lock_guard lock(FState->mutex);
  FState->tokens.push_back(token);
  FState->validAccess.insert(std::move(token));
}

void IFoodStandIn::AcceptRefreshToken(std::string token) {
  std::lock_guard lock(FState->mutex);
  FState->tokens.push_back(token);
  FState->validRefresh.insert(std::move(token));
}

// Later requests with any earlier access token get 401 until a new grant. Refresh tokens are
// unaffected.
void IFoodStandIn::ExpireAccessTokens() {
  std::lock_guard lock(FState->mutex);
  FState->validAccess.clear();
}

std::string IFoodStandIn::LastAccessToken() const {
  std::lock_guard lock(FState->mutex);
  return FState->lastAccess;
}

std::string IFoodStandIn::LastRefreshToken() const {
  std::lock_guard lock(FState->mutex);
  return FState->lastRefresh;
}

std::vector<std::string> IFoodStandIn::Tokens() const {
  std::lock_guard lock(FState->mutex);
  return FState->tokens;
}

// A second call with the same id replaces the document.
void IFoodStandIn::AddOrder(const std::string& orderId, std::string document) {
  std::lock_guard lock(FState->mutex);
  FState->orders[orderId] = std::move(document);
}

// An event with no merchant takes the merchant set at this moment, so SetMerchant has to come
// first for it to apply.
void IFoodStandIn::AddEvent(IFoodEvent event, int extraDeliveries) {
  std::lock_guard lock(FState->mutex);
  if (event.MerchantId.empty()) event.MerchantId = FState->merchantId;
  FState->events.push_back({std::move(event), false, extraDeliveries});
}

// Stores the order and queues one event for it. The event id counts from the number of events
// already queued: with 2 queued it is "ev-<tag>-3".
std::string IFoodStandIn::PlaceOrder(const std::string& orderId, std::string document) {
  AddOrder(orderId, std::move(document));
  std::string eventId;
  {
    std::lock_guard lock(FState->mutex);
    eventId = "ev-" + FState->tag + "-" + std::to_string(FState->events.size() + 1);
  }
  AddEvent(IFoodEvent{.Id = eventId, .OrderId = orderId});
  return eventId;
}

void IFoodStandIn::SetPollingLimit(std::size_t limit) {
  std::lock_guard lock(FState->mutex);
  FState->pollingLimit = limit;
}

// An empty orderId makes the script match every order on that endpoint. Scripts are tried in the
// order they were added.
void IFoodStandIn::Script(IFoodEndpoint endpoint, StandInReply reply, int times,
                          std::string orderId) {
  std::lock_guard lock(FState->mutex);
  FState->scripts.push_back({endpoint, std::move(orderId), std::move(reply), times});
}

void IFoodStandIn::Observe(std::function<void(const RecordedRequest&)> observer) {
  std::lock_guard lock(FState->mutex);
  FState->observer = std::move(observer);
}

void IFoodStandIn::ClearScripts() {
  std::lock_guard lock(FState->mutex);
  FState->scripts.clear();
}

// Classifies the web server's recorded requests the same way Serve does, so they match what each
// endpoint actually received.
std::vector<RecordedRequest> IFoodStandIn::Requests(IFoodEndpoint endpoint) const {
  std::vector<RecordedRequest> matching;
  for (RecordedRequest& request : FWeb.Requests()) {
    if (EndpointOf(request) == endpoint) matching.push_back(std::move(request));
  }
  return matching;
}

std::vector<std::string> IFoodStandIn::Acknowledged() const {
  std::lock_guard lock(FState->mutex);
  return FState->acknowledged;
}

std::vector<std::string> IFoodStandIn::Confirmed() const {
  std::lock_guard lock(FState->mutex);
  // operator[] makes an empty list on first access, so an endpoint never called gives an empty
  // vector.
  return FState->actions[IFoodEndpoint::Confirm];
}

std::vector<std::string> IFoodStandIn::Integrated() const {
  std::lock_guard lock(FState->mutex);
  return FState->actions[IFoodEndpoint::Integration];
}

std::vector<std::string> IFoodStandIn::Dispatched() const {
  std::lock_guard lock(FState->mutex);
  return FState->actions[IFoodEndpoint::Dispatch];
}

std::vector<std::string> IFoodStandIn::ReadyToPickup() const {
  std::lock_guard lock(FState->mutex);
  return FState->actions[IFoodEndpoint::ReadyToPickup];
}

std::vector<IFoodCancellationRequest> IFoodStandIn::CancellationRequests() const {
  std::lock_guard lock(FState->mutex);
  return FState->cancellations;
}

std::vector<std::string> IFoodStandIn::AcceptedCancellations() const {
  std::lock_guard lock(FState->mutex);
  return FState->actions[IFoodEndpoint::AcceptCancellation];
}

std::vector<std::string> IFoodStandIn::DeniedCancellations() const {
  std::lock_guard lock(FState->mutex);
  return FState->actions[IFoodEndpoint::DenyCancellation];
}

}  // namespace harness
