#pragma once
// The web back-office's HTTP exchanges, made directly over libcurl: the status code and reason
// phrase as the server sent them and the body as UTF-8 bytes, unchanged. One client keeps its
// connection open between requests. Every wait is bounded (the deployment's connect time-out, a
// limit on silence) and a stop request ends a request in progress.
//
//   BackOfficeClient http(stop);
//   const BackOfficeResponse r = http.Send("POST", url, &body);
//   if (r.Status == 200) ...

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>

#include "net/CurlSupport.h"

struct BackOfficeResponse {
  long Status = 0;
  std::string Reason;  // "Not Found"; empty when the server sent none
  std::string Body;
};

class BackOfficeClient {
 public:
  // Longest silence while an answer is awaited or arrives.
  static constexpr std::int32_t kSilenceSeconds = 120;
  // A larger answer is refused rather than held in memory.
  static constexpr std::size_t kMaxBodyBytes = 64U * 1024U * 1024U;

  // Takes the connect time-out and the extra certificates (HTTP/CertificadosCA, trusted besides
  // the system's) from the deployment settings.
  explicit BackOfficeClient(std::stop_token stop = {});

  // One request. `body` (may be null) goes with the content type "application/json", also on a
  // GET. Any status is an answer; throws std::runtime_error when no answer arrived (no
  // connection, TLS, time-out, an answer too large, a stop request).
  [[nodiscard]] BackOfficeResponse Send(const char* method, const std::string& url,
                                        const std::string* body);

 private:
  std::stop_token FStop;
  std::int32_t FConnectTimeoutMs;
  std::string FExtraCertificates;
  CurlEasyHandle FCurl;  // kept across requests so the connection is reused
};
