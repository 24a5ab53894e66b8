/*
 * HTTP client over one reused curl easy handle. Perform runs one request: it resets the handle
 * through CurlRequestScope and applies Options and the stored headers. Response headers, status
 * and body come back through the Transfer callbacks into a Body sink, and a request body comes
 * from an Upload. The public methods choose the method, body, content type and sink. The Consumir
 * family logs and swallows every error and returns an empty text, while PostForm, GetText and
 * BaixarArquivo let exceptions through. Headers set with SetHeader, AddHeader and RemoveHeader
 * persist across requests, and response state is cleared at the start of each one.
 */
#include "net/TAPI.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <fstream>
#include <stdexcept>

#include "common/DeploymentSettings.h"
#include "common/Version.h"
#include "net/CurlOption.h"
#include "net/UrlEncoding.h"
#include "platform/Paths.h"
#include "text/AsciiText.h"
#include "text/PlainText.h"

namespace fs = std::filesystem;

namespace {

// Consumir always waits this long for a silent server, whatever its caller passes.
constexpr std::int32_t kConsumirReadTimeoutMs = 300000;

const std::string kJsonContentType = "application/json";
const std::string kFormContentType = "application/x-www-form-urlencoded";

// curl's own error buffer is preferred when it holds text; timeouts and the three TLS codes get
// their own prefix.
std::string DescribeFailure(CURLcode code, const char* errorText) {
  const std::string detail = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return "Tempo esgotado na requisição HTTP: " + detail;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return "Falha na conexão segura (TLS): " + detail;
    default:
      return "Falha na requisição HTTP: " + detail;
  }
}

}  // namespace

// Where a response body goes: a text, or a file with its progress.
struct TAPI::Body {
  std::string* text = nullptr;
  std::ofstream* file = nullptr;
  const DownloadProgress* progress = nullptr;
  // Counts only bytes written to the file, so BaixarArquivo can report a final total.
  std::int64_t written = 0;
  // Set once the progress callback has run, so BaixarArquivo knows whether a final report is still
  // owed.
  bool reported = false;
};

// What curl's callbacks work on during one request. They never let an exception into curl: a
// failure is kept here and the transfer aborted.
struct TAPI::Transfer {
  CURL* curl;
  Body& sink;
  // These refer to TAPI's own members, so what the callbacks record is what the caller reads after
  // Perform.
  std::string& statusLine;
  std::vector<std::pair<std::string, std::string>>& headers;
  std::exception_ptr error{};
  bool discardBody = false;
  bool statusChecked = false;

  // curl delivers one header line per call, line ending included. Lines with no colon, such as the
  // blank line ending the headers, are ignored. Repeated names are all kept in order, which
  // ResponseHeaderValues relies on.
  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    try {
      if (line.starts_with("HTTP/")) {
        // A new response (after a redirect or an interim 1xx): only the last one counts.
        t.statusLine = std::string(TrimBlanks(line));
        t.headers.clear();
      } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        t.headers.emplace_back(TrimBlanks(line.substr(0, colon)),
                               TrimBlanks(line.substr(colon + 1)));
      }
    } catch (...) {
      t.error = std::current_exception();
      // Returning less than the count makes curl abort the transfer; Perform then rethrows the
      // kept exception.
      return 0;
    }
    return size * count;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    try {
      // A text sink takes every body, error pages included; status is judged later by the caller.
      if (t.sink.text) {
        t.sink.text->append(data, n);
        return n;
      }
      if (!t.statusChecked) {
        // A file receives only a successful answer, never an error page.
        long code = 0;
        curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
        // Decided once from the first chunk. For example, on a 404 every byte is dropped but still
        // counted as taken, so the transfer ends normally and BaixarArquivo sees the status.
        t.discardBody = code < 200 || code >= 300;
        t.statusChecked = true;
      }
      if (t.discardBody || !t.sink.file) return n;
      t.sink.file->write(data, static_cast<std::streamsize>(n));
      if (!*t.sink.file) throw std::runtime_error("Falha ao gravar o arquivo baixado");
      t.sink.written += static_cast<std::int64_t>(n);
      if (t.sink.progress && *t.sink.progress) {
        curl_off_t total = -1;
        // The total is -1 when the server sent no length.
        curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        (*t.sink.progress)(t.sink.written, total);
        t.sink.reported = true;
      }
    } catch (...) {
      t.error = std::current_exception();
      return 0;  // makes curl abort with a write error
    }
    return n;
  }
};

// A request body: a text in memory, or a file read while it is sent.
struct TAPI::Upload {
  const std::string* text = nullptr;
  std::ifstream* file = nullptr;
  std::int64_t size = 0;
  std::string openError{};  // why the file can't be sent; empty when it can
  bool failed = false;

  // A short read at end of file sets only eof and fail, so its bytes are still returned; a
  // returned 0 ends the body. Only a bad stream aborts, and failed lets Perform name the cause.
  static size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
    auto& u = *static_cast<Upload*>(user);
    u.file->read(buffer, static_cast<std::streamsize>(size * count));
    if (u.file->bad()) {
      u.failed = true;
      return CURL_READFUNC_ABORT;
    }
    return static_cast<size_t>(u.file->gcount());
  }
};

TAPI::TAPI(bool UsarSSL, const Clock* clock)
    : FFuncao(clock), FUsarSSL(UsarSSL), FCurl(NewCurlEasyHandle()) {
  Options.ConnectTimeoutMs = Deployment().http.TempoConexaoMs;
  Options.CAFile = Deployment().http.CertificadosCA;
}

TAPI::~TAPI() = default;

// Replaces the value of the first header whose name matches regardless of case, or appends one.
// AddHeader allows duplicates, and RemoveHeader drops every match.
void TAPI::SetHeader(const std::string& name, const std::string& value) {
  for (auto& header : FHeaders) {
    if (platform::SameNameIgnoringCase(header.first, name)) {
      header.second = value;
      return;
    }
  }
  FHeaders.emplace_back(name, value);
}

void TAPI::AddHeader(const std::string& name, const std::string& value) {
  FHeaders.emplace_back(name, value);
}

void TAPI::RemoveHeader(std::string_view name) {
  std::erase_if(FHeaders, [&](const auto& header) {
    return platform::SameNameIgnoringCase(header.first, name);
  });
}

void TAPI::ClearHeaders() { FHeaders.clear(); }

std::vector<std::string> TAPI::ResponseHeaderValues(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [headerName, value] : FResponseHeaders) {
    if (platform::SameNameIgnoringCase(headerName, name)) values.push_back(value);
  }
  return values;
}

std::string TAPI::WWWAuthenticateText() const {
  std::string text;
  // Several challenges are joined with CRLF, one per header.
  for (const std::string& value : ResponseHeaderValues("WWW-Authenticate")) {
    if (!text.empty()) text += "\r\n";
    text += value;
  }
  return text;
}

void TAPI::Executar(const char* method, const std::string* requestBody,
                    const std::string* contentType, Body& sink) {
  // A null body leaves upload unused, and Perform then sends a GET.
  Upload upload{requestBody};
  if (requestBody) upload.size = static_cast<std::int64_t>(requestBody->size());
  Perform(method, requestBody ? &upload : nullptr, contentType, sink);
}

void TAPI::Perform(const char* method, Upload* upload, const std::string* contentType, Body& sink) {
  // Reset first, so a request that fails before any answer leaves the code at -1 with no stale
  // status or headers.
  FResponseCode = -1;
  FStatusLine.clear();
  FResponseHeaders.clear();

  CURL* curl = FCurl.get();
  // Resets every option left by the previous request; the scope owns the header list and error
  // text until the end of this function.
  CurlRequestScope scope(curl);
  Transfer transfer{curl, sink, FStatusLine, FResponseHeaders};

  SetOption(curl, CURLOPT_URL, URL.c_str());
  const char* protocols = FUsarSSL ? "http,https" : "http";
  SetOption(curl, CURLOPT_PROTOCOLS_STR, protocols);
  // Redirects are held to the same protocols, so a plain client is never redirected to https or to
  // any other scheme.
  SetOption(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  SetOption(curl, CURLOPT_NOSIGNAL, 1L);
  SetOption(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  SetOption(curl, CURLOPT_USERAGENT, "Brisane/" BRISANE_VERSION);
  if (Options.ConnectTimeoutMs > 0) {
    SetOption(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(Options.ConnectTimeoutMs));
  }
  if (Options.ReadTimeoutMs > 0) {
    // Less than one byte a second for the whole time-out counts as silence.
    SetOption(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Rounded up to whole seconds: 300000 ms gives 300 s and 1500 ms gives 2 s. A timeout of 0 or
    // less sets no stall limit.
    SetOption(curl, CURLOPT_LOW_SPEED_TIME,
              static_cast<long>(std::ceil(Options.ReadTimeoutMs / 1000.0)));
  }
  if (FUsarSSL) {
    // TLS 1.2 is the lowest version accepted.
    SetOption(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!Options.CAFile.empty()) SetOption(curl, CURLOPT_CAINFO, Options.CAFile.c_str());
  }
  if (Options.FollowRedirects) {
    SetOption(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // A negative limit is clamped to 0.
    SetOption(curl, CURLOPT_MAXREDIRS, static_cast<long>(std::max(0, Options.MaxRedirects)));
  }

  if (upload) {
    SetOption(curl, CURLOPT_POST, 1L);
    SetOption(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(upload->size));
    if (upload->text) {
      // curl reads this memory during the perform without a copy; the text outlives it because the
      // perform is synchronous.
      SetOption(curl, CURLOPT_POSTFIELDS, upload->text->data());
    } else {
      SetOption(curl, CURLOPT_READFUNCTION, &Upload::OnRead);
      SetOption(curl, CURLOPT_READDATA, upload);
    }
    // The method name is overridden, for example for PUT, while the body is still sent the POST
    // way.
    if (std::string_view(method) != "POST") SetOption(curl, CURLOPT_CUSTOMREQUEST, method);
  } else {
    SetOption(curl, CURLOPT_HTTPGET, 1L);
  }

  bool hasContentType = false;
  for (const auto& [name, value] : FHeaders) {
    const bool isContentType = platform::SameNameIgnoringCase(name, "Content-Type");
    // The content type passed by the method wins over a stored one, so only one is sent.
    if (isContentType && contentType) continue;
    hasContentType = hasContentType || isContentType;
    // "Name;" is curl's way to send a header with an empty value.
    std::string line = name;
    if (value.empty()) {
      line += ';';
    } else {
      line += ": ";
      line += value;
    }
    AppendToCurlSlist(scope.Headers, line);
  }
  if (contentType) {
    AppendToCurlSlist(scope.Headers, "Content-Type: " + *contentType);
  } else if (upload && !hasContentType) {
    // curl would announce a form; the caller set no content type, so none is sent.
    AppendToCurlSlist(scope.Headers, "Content-Type:");
  }
  // No waiting for "100 Continue" before a large body.
  AppendToCurlSlist(scope.Headers, "Expect:");
  SetOption(curl, CURLOPT_HTTPHEADER, scope.Headers.get());

  SetOption(curl, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  SetOption(curl, CURLOPT_HEADERDATA, &transfer);
  SetOption(curl, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  SetOption(curl, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  // The status is read even when the perform failed, so FResponseCode shows whatever the server
  // answered.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  FResponseCode = status > 0 ? static_cast<int>(status) : -1;

  // Checks go from the most specific cause: a callback's own exception, a failed body read, curl's
  // code, then a status of 400 or more unless ErrorStatusIsResponse allows it. A 3xx that was not
  // followed is not an error here.
  if (transfer.error) std::rethrow_exception(transfer.error);
  if (upload && upload->failed) throw std::runtime_error("Falha ao ler o corpo da requisição");
  if (code != CURLE_OK) throw std::runtime_error(DescribeFailure(code, scope.ErrorText()));
  if (FResponseCode >= 400 && !Options.ErrorStatusIsResponse) {
    throw std::runtime_error(FStatusLine.empty() ? "HTTP " + std::to_string(FResponseCode)
                                                 : FStatusLine);
  }
}

// The timeout argument is ignored; the fixed constant is used instead.
std::string TAPI::Consumir(std::int32_t /*tempo*/) { return Consumir(nullptr); }

std::string TAPI::ConsumirArquivo(const fs::path& Corpo, std::int32_t /*tempo*/) {
  std::ifstream file(Corpo, std::ios::binary);
  Upload upload{nullptr, &file};
  std::error_code ec;
  const auto size = fs::file_size(Corpo, ec);
  // A failure is only recorded here; Consumir throws it inside its try, so it is logged and an
  // empty text is returned.
  if (!file || ec) {
    upload.openError = "Não foi possível ler o arquivo " + Corpo.string();
  } else {
    upload.size = static_cast<std::int64_t>(size);
  }
  return Consumir(&upload);
}

std::string TAPI::Consumir(Upload* upload) {
  resposeCode = -1;
  Retorno.clear();
  Options.ReadTimeoutMs = kConsumirReadTimeoutMs;
  std::string result;
  std::string buffer;
  try {
    Body sink{&buffer};
    // A file body always means POST; otherwise the configured Method decides.
    switch (upload ? TMethod::POST : Method) {
      case TMethod::POST: {
        std::string body;
        // Declared inside the case so the parameter body lives through the Perform that uses it.
        Upload params{&body};
        if (!upload) {
          body = Params.Text();
          params.size = static_cast<std::int64_t>(body.size());
          upload = &params;
        }
        if (!upload->openError.empty()) throw std::runtime_error(upload->openError);
        Perform("POST", upload, nullptr, sink);
        // Only a 200 returns the body; any other accepted status returns empty and logs the
        // server's authentication challenge.
        if (FResponseCode == 200) {
          result = buffer;
        } else {
          Log(WWWAuthenticateText());
        }
        break;
      }
      case TMethod::GET:
        Executar("GET", nullptr, nullptr, sink);
        result = buffer;
        break;
      case TMethod::PUT: {
        const std::string empty;
        // PUT goes out with an empty body, and its answer is never returned.
        Executar("PUT", &empty, nullptr, sink);
        break;
      }
    }
    // The public resposeCode is set only on success; every error path leaves it at -1.
    resposeCode = FResponseCode;
    Log("URL: " + URL + " - Response Code: " + std::to_string(resposeCode));
    Log(buffer);
    result = ReduceToPrintableAscii(result);
  } catch (const std::exception& e) {
    result.clear();
    resposeCode = -1;
    Log(e.what() + Retorno + " " + WWWAuthenticateText());
  } catch (...) {
    result.clear();
    resposeCode = -1;
    Log("Erro desconhecido na requisição HTTP " + Retorno + " " + WWWAuthenticateText());
  }
  Log("");
  Log("");
  return result;
}

std::string TAPI::ConsumirBody(const std::string& JsonStream, std::int32_t tempo) {
  Retorno.clear();
  // The caller's timeout is the stall limit here; 0 or less sets none. Unlike Consumir,
  // resposeCode is not touched.
  Options.ReadTimeoutMs = tempo;
  std::string result;
  std::string buffer;
  try {
    Body sink{&buffer};
    switch (Method) {
      case TMethod::POST:
      case TMethod::PUT:
        Executar(Method == TMethod::POST ? "POST" : "PUT", &JsonStream, &kJsonContentType, sink);
        if (FResponseCode == 200) {
          result = buffer;
        } else {
          Log(WWWAuthenticateText());
        }
        break;
      case TMethod::GET:
        Executar("GET", nullptr, nullptr, sink);
        result = buffer;
        break;
    }
    Log("URL: " + URL + " - Response Code: " + std::to_string(FResponseCode));
    Log(buffer);
    result = ReduceToPrintableAscii(result);
  } catch (const std::exception& e) {
    result.clear();
    Log(std::string(e.what()) + " " + WWWAuthenticateText());
  } catch (...) {
    result.clear();
    Log("Erro desconhecido na requisição HTTP " + WWWAuthenticateText());
  }
  Log("");
  Log("");
  return result;
}

void TAPI::PostForm() {
  Retorno.clear();
  std::string form;
  // Each line is split at its first '='; "a b=c&d" becomes "a+b=c%26d", and a line with no '=' is
  // sent as a bare encoded name.
  for (const std::string& line : Params) {
    if (!form.empty()) form += '&';
    const auto equals = line.find('=');
    form += PercentEncode(std::string_view(line).substr(0, equals), true);
    if (equals != std::string::npos) {
      form += '=';
      form += PercentEncode(std::string_view(line).substr(equals + 1), true);
    }
  }
  // The reply goes into Retorno; errors are not caught here and reach the caller.
  Body sink{&Retorno};
  Executar("POST", &form, &kFormContentType, sink);
}

std::string TAPI::GetText() {
  std::string text;
  Body sink{&text};
  Executar("GET", nullptr, nullptr, sink);
  // A redirect that was not followed carries no text of the resource.
  if ((FResponseCode < 200 || FResponseCode >= 300) && !Options.ErrorStatusIsResponse) {
    throw std::runtime_error(FStatusLine.empty() ? "HTTP " + std::to_string(FResponseCode)
                                                 : FStatusLine);
  }
  return text;
}

void TAPI::BaixarArquivo(const fs::path& Destino, const DownloadProgress& progresso) {
  fs::path partial = Destino;
  partial += ".part";
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Não foi possível criar o arquivo " + partial.string());
  // The body goes to the file sink, so OnBody drops it when the status is not 2xx.
  Body sink{nullptr, &out, &progresso};
  try {
    Executar("GET", nullptr, nullptr, sink);
    if (FResponseCode < 200 || FResponseCode >= 300) {
      throw std::runtime_error(
          "Download recusado: " +
          (FStatusLine.empty() ? "HTTP " + std::to_string(FResponseCode) : FStatusLine));
    }
    // Closing flushes the stream, so a write error shows up before the rename.
    out.close();
    if (!out) throw std::runtime_error("Falha ao gravar o arquivo " + partial.string());
    // A body with no chunks, such as an empty file, never ran the callback; it gets one final
    // report, for example progress(0, 0).
    if (!sink.reported && progresso) progresso(sink.written, sink.written);
    // Destino is replaced only by a finished, checked download; any failure removes the ".part"
    // file and rethrows.
    fs::rename(partial, Destino);
  } catch (...) {
    out.close();
    std::error_code ec;
    fs::remove(partial, ec);
    throw;
  }
}
