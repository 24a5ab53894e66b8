/*
 * Runs one HTTP request per Send on a curl easy handle the client keeps, so later requests may
 * reuse the connection. Send sets every option afresh and points curl's header, body and progress
 * callbacks at an Exchange on its own stack. That Exchange fills the response being built with the
 * last status line's reason phrase and the size-limited body, and it polls the stop token. A
 * failed transfer becomes a runtime_error whose text DescribeFailure picks from the curl code and
 * the Exchange's flag.
 */
#include "BackOfficeClient.h"

#include <curl/curl.h>

#include <stdexcept>
#include <string_view>

#include "common/DeploymentSettings.h"
#include "net/CurlOption.h"

namespace {

// What curl's callbacks work on during one request; nothing in them throws into curl.
struct Exchange {
  const std::stop_token* stop;
  BackOfficeResponse& response;
  bool tooLarge = false;

  // curl hands each header line here, including the status line of every response, and returning
  // fewer bytes than given would abort the transfer. For "HTTP/1.1 404 Not Found\r\n" the first
  // space is at 8 and the second at 12, and after trimming CR LF the phrase is "Not Found".
  // "HTTP/1.1 200\r\n" has no second space and leaves Reason empty.
  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& x = *static_cast<Exchange*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      // A new response (after an interim 1xx): only the last one's phrase counts.
      x.response.Reason.clear();
      const auto code = line.find(' ');
      const auto phrase = code == std::string_view::npos ? code : line.find(' ', code + 1);
      if (phrase != std::string_view::npos) {
        line.remove_prefix(phrase + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        x.response.Reason.assign(line);
      }
    }
    return size * count;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& x = *static_cast<Exchange*>(user);
    const size_t n = size * count;
    // The check comes before appending, so Body never grows past kMaxBodyBytes. Returning 0
    // instead of n is what stops curl, and tooLarge tells this write error apart from others.
    if (x.response.Body.size() + n > BackOfficeClient::kMaxBodyBytes) {
      x.tooLarge = true;
      return 0;  // curl aborts with a write error
    }
    x.response.Body.append(data, n);
    return n;
  }

  // curl calls this periodically, even while a server is silent, so a stop request ends the
  // transfer without waiting for data. A nonzero return makes curl fail with
  // CURLE_ABORTED_BY_CALLBACK.
  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& x = *static_cast<Exchange*>(user);
    return x.stop->stop_requested() ? 1 : 0;
  }
};

std::string DescribeFailure(CURLcode code, const char* errorText, const Exchange& x,
                            const std::string& certificates) {
  // Uses curl's own error text when it wrote one, else the generic text for the code.
  const std::string detail = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
  switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
      return "Requisição interrompida";
    case CURLE_WRITE_ERROR:
      if (x.tooLarge) return "Resposta maior que o limite aceito";
      break;
    case CURLE_OPERATION_TIMEDOUT:
      return "Tempo esgotado na requisição HTTP: " + detail;
    case CURLE_SSL_CACERT_BADFILE:
      return "Não foi possível ler os certificados de " + certificates;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
      return "Falha na conexão segura (TLS): " + detail;
    default:
      break;
  }
  return "Falha na requisição HTTP: " + detail;
}

}  // namespace

BackOfficeClient::BackOfficeClient(std::stop_token stop)
    : FStop(std::move(stop)),
      FConnectTimeoutMs(Deployment().http.TempoConexaoMs),
      FExtraCertificates(Deployment().http.CertificadosCA.string()),
      FCurl(NewCurlEasyHandle()) {}

BackOfficeResponse BackOfficeClient::Send(const char* method, const std::string& url,
                                          const std::string* body) {
  if (FStop.stop_requested()) throw std::runtime_error("Requisição interrompida");
  BackOfficeResponse response;
  Exchange exchange{&FStop, response};
  CURL* curl = FCurl.get();
  CurlRequestScope scope(curl);
  SetOption(curl, CURLOPT_URL, url.c_str());
  SetOption(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  SetOption(curl, CURLOPT_NOSIGNAL, 1L);
  // HTTP/1.1 answers carry the reason phrase the log lines quote.
  SetOption(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  if (FConnectTimeoutMs > 0) {
    SetOption(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(FConnectTimeoutMs));
  }
  // With LOW_SPEED_TIME, fewer than 1 byte per second for kSilenceSeconds (120) ends the request
  // as CURLE_OPERATION_TIMEDOUT.
  SetOption(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  SetOption(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(kSilenceSeconds));
  SetOption(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  // The file joins the system's folder of certificates, which curl keeps looking in.
  if (!FExtraCertificates.empty()) SetOption(curl, CURLOPT_CAINFO, FExtraCertificates.c_str());

  if (body) {
    SetOption(curl, CURLOPT_POST, 1L);
    // With the size given, curl sends exactly body->size() bytes. POSTFIELDS does not copy, so
    // *body must live until curl_easy_perform returns.
    SetOption(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    SetOption(curl, CURLOPT_POSTFIELDS, body->data());
    // Only the method word changes, for example to PUT; the body goes as a POST sends it.
    if (std::string_view(method) != "POST") SetOption(curl, CURLOPT_CUSTOMREQUEST, method);
    AppendToCurlSlist(scope.Headers, "Content-Type: application/json");
    // No one-second wait for "100 Continue" before each large batch.
    AppendToCurlSlist(scope.Headers, "Expect:");
    SetOption(curl, CURLOPT_HTTPHEADER, scope.Headers.get());
  } else {
    // This is needed on the reused handle to switch back from an earlier POST.
    SetOption(curl, CURLOPT_HTTPGET, 1L);
    if (std::string_view(method) != "GET") SetOption(curl, CURLOPT_CUSTOMREQUEST, method);
  }

  SetOption(curl, CURLOPT_HEADERFUNCTION, &Exchange::OnHeader);
  SetOption(curl, CURLOPT_HEADERDATA, &exchange);
  SetOption(curl, CURLOPT_WRITEFUNCTION, &Exchange::OnBody);
  SetOption(curl, CURLOPT_WRITEDATA, &exchange);
  SetOption(curl, CURLOPT_NOPROGRESS, 0L);
  SetOption(curl, CURLOPT_XFERINFOFUNCTION, &Exchange::OnProgress);
  SetOption(curl, CURLOPT_XFERINFODATA, &exchange);

  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) {
    throw std::runtime_error(
        DescribeFailure(code, scope.ErrorText(), exchange, FExtraCertificates));
  }
  // The status is read only once an answer arrived; 4xx and 5xx are returned, not thrown.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.Status);
  return response;
}
