/*
 * FTP client over one curl easy handle that keeps its control connection open between calls.
 * Connect validates the host, configures the handle and logs in. It records the login folder, and
 * FCurrentDir follows it until ChangeDir moves it. Absolute and UrlFor turn every path into an
 * absolute, escaped URL from the server root, since curl is told not to change directories itself.
 * Command, NameList, Store and RemoteSize each set the options one transfer needs, perform it,
 * then put the shared options back. Failures go through Fail, and a stop request becomes
 * EJobStopped. StoreWhole builds a verified upload on Store, RemoteSize and Rename.
 */
#include "net/FtpClient.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "net/CurlSupport.h"
#include "text/Errors.h"

namespace {

// Closes the local file when Store returns or throws.
struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Escapes one path segment; a segment never holds '/', so the separators added by UrlFor stay
// literal.
std::string Escape(CURL* h, const std::string& segment) {
  char* e = curl_easy_escape(h, segment.c_str(), static_cast<int>(segment.size()));
  if (!e) throw std::runtime_error("Falha ao montar o endereço FTP");
  std::string out = e;
  curl_free(e);
  return out;
}

// Returns the whole count so curl treats the data as consumed; without a write function curl would
// print listings to standard output.
size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

size_t Collect(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

// Returns fread's item count; 0 at end of file or on a read error ends the upload, and Store tells
// the two apart with ferror.
size_t ReadFromFile(char* buffer, size_t size, size_t n, void* user) {
  return std::fread(buffer, size, n, static_cast<std::FILE*>(user));
}

// What the transfer callback looks at: the stop request always, the caller's progress during
// a store.
struct ProgressContext {
  // Copied from the settings in Connect; checked on every progress tick of every transfer.
  std::stop_token Stop;
  // Set only for the length of a Store; null otherwise, so logins and commands only check the stop
  // request.
  const FtpClient::Progress* Callback = nullptr;
  std::int64_t Total = 0;
};

// Only the upload count is reported, against the local file size Store measured, since the
// callback is used only for uploads.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
  auto* ctx = static_cast<ProgressContext*>(user);
  if (ctx->Stop.stop_requested()) return 1;  // ends the transfer with CURLE_ABORTED_BY_CALLBACK
  if (ctx->Callback && *ctx->Callback) (*ctx->Callback)(ulnow, ctx->Total);
  return 0;
}

// inet_pton accepts only a bare IPv6 address, with no brackets and no port.
bool IsIpv6Literal(const std::string& host) {
  in6_addr address{};
  return ::inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

// A host name or address, nothing more: a port or a path written into the setting would turn
// the address into another one. An IPv6 address comes back in brackets, as a URL needs it.
std::string UrlHost(const std::string& host) {
  const auto invalid = [&] {
    return std::runtime_error("Servidor FTP inválido: \"" + host +
                              "\" (informe só o nome ou o endereço; a porta tem campo próprio)");
  };
  // Already bracketed, for example "[::1]", is checked inside the brackets and returned unchanged;
  // "[]" is too short and falls through to be refused.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    if (!IsIpv6Literal(host.substr(1, host.size() - 2))) throw invalid();
    return host;
  }
  // For example "::1" becomes "[::1]", so its colons are not read as a port separator.
  if (IsIpv6Literal(host)) return "[" + host + "]";
  // After the IPv6 cases, letters, digits, '.', '-' and '_' are all that is allowed. "ftp.host:21"
  // is refused at the ':' and "-x" at its first character.
  if (host.empty() || host.front() == '-' || host.front() == '.') throw invalid();
  for (const char c : host) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') {
      throw invalid();
    }
  }
  return host;
}

// For example "/" with "a" gives "/a", and "/pub" with "a" gives "/pub/a"; an empty path yields
// the base with a trailing slash.
std::string JoinPath(std::string base, const std::string& path) {
  if (base.empty() || base.back() != '/') base += '/';
  return base + path;
}

}  // namespace

// Kept on the heap so the error buffer and the progress context keep the addresses curl was given
// for the whole connection.
struct FtpClient::Handle {
  CurlEasyHandle Curl;
  char Error[CURL_ERROR_SIZE] = {};
  ProgressContext Transfer;
};

FtpClient::FtpClient(Settings settings) : FSettings(std::move(settings)) {}

FtpClient::~FtpClient() = default;

// A leading '/' is taken as already absolute; anything else is joined to the folder ChangeDir last
// reached.
std::string FtpClient::Absolute(const std::string& path) const {
  if (!path.empty() && path.front() == '/') return path;
  return JoinPath(FCurrentDir, path);
}

std::string FtpClient::InLoginDir(const std::string& path) const {
  return JoinPath(FLoginDir, path);
}

std::string FtpClient::ServerUrl() const {
  return "ftp://" + UrlHost(FSettings.Host) + ":" + std::to_string(FSettings.Port) + "/";
}

std::string FtpClient::UrlFor(const std::string& absolutePath) const {
  std::string url = ServerUrl();
  // "%2F" keeps the path absolute from the server's root rather than the login folder.
  url += "%2F";
  size_t start = 1;
  // Segments start after each '/'; when the last character is '/', start reaches exactly the size,
  // and that final empty segment adds nothing.
  while (start <= absolutePath.size()) {
    size_t end = absolutePath.find('/', start);
    if (end == std::string::npos) end = absolutePath.size();
    const std::string segment = absolutePath.substr(start, end - start);
    if (!segment.empty()) {
      url += Escape(FHandle->Curl.get(), segment);
      if (end < absolutePath.size()) url += '/';
    }
    start = end + 1;
  }
  return url;
}

void FtpClient::Connect() {
  // Computed before any handle exists, so a malformed host throws without touching curl.
  const std::string serverUrl = ServerUrl();  // refuses a host that is not one
  FHandle = std::make_unique<Handle>();
  FHandle->Curl = NewCurlEasyHandle();
  CURL* h = FHandle->Curl.get();
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, FHandle->Error);
  curl_easy_setopt(h, CURLOPT_USERNAME, FSettings.User.c_str());
  curl_easy_setopt(h, CURLOPT_PASSWORD, FSettings.Password.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(FSettings.ConnectTimeout.count()));
  // The stall timeout is rounded down to whole seconds but never below 1, so 500 ms becomes 1 s.
  // It limits both the wait for a server reply and a transfer slower than 1 byte a second.
  const long stallSeconds = static_cast<long>(std::max<std::int64_t>(
      1, std::chrono::duration_cast<std::chrono::seconds>(FSettings.StallTimeout).count()));
  curl_easy_setopt(h, CURLOPT_FTP_RESPONSE_TIMEOUT, stallSeconds);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stallSeconds);
  // Keeps curl from using signals for its timeouts, which matters when the client runs off the
  // main thread.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // curl sends no CWD of its own; every command carries the full path built by UrlFor.
  curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  // Active mode with "-" lets curl pick the local address for the data connection.
  if (!FSettings.Passive) curl_easy_setopt(h, CURLOPT_FTPPORT, "-");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Discard);
  curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L);  // binary
  FHandle->Transfer.Stop = FSettings.Stop;
  // Progress must be on, or OnProgress never runs and a stop request is never seen during a
  // transfer.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &FHandle->Transfer);
  // Log in at the login folder without transferring anything.
  curl_easy_setopt(h, CURLOPT_URL, serverUrl.c_str());
  curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  const CURLcode rc = curl_easy_perform(h);
  // NOBODY is shared state on the handle, so it is turned off again before any later transfer.
  curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
  if (rc != CURLE_OK) {
    // The text is taken before the handle is dropped, since Error lives inside it. Resetting
    // leaves FConnected false, so later calls refuse rather than use a null handle.
    const std::string why = FHandle->Error[0] ? FHandle->Error : curl_easy_strerror(rc);
    FHandle.reset();
    if (rc == CURLE_ABORTED_BY_CALLBACK) throw EJobStopped("Conexão FTP interrompida");
    throw std::runtime_error("Falha ao conectar em " + FSettings.Host + ":" +
                             std::to_string(FSettings.Port) + ": " + why);
  }
  // Relative paths are the login folder's, as the server resolves them.
  const char* entry = nullptr;
  curl_easy_getinfo(h, CURLINFO_FTP_ENTRY_PATH, &entry);
  // Falls back to "/" when the server reported no entry path or one that is not absolute.
  FLoginDir = entry && entry[0] == '/' ? entry : "/";
  FCurrentDir = FLoginDir;
  FConnected = true;
}

void FtpClient::Disconnect() {
  // Dropping the handle sends QUIT on the open control connection.
  FHandle.reset();
  // Command, NameList, Store and RemoteSize check this flag before they use FHandle, which is now
  // null.
  FConnected = false;
}

namespace {
// The stop abort becomes EJobStopped so callers can tell it from a failure. Otherwise the message
// is curl's buffer or code text, plus the server's last reply, such as "Falha ao apagar /x: ...
// (resposta do servidor: 550)".
[[noreturn]] void Fail(const std::string& step, CURL* h, const char* errbuf, CURLcode rc) {
  if (rc == CURLE_ABORTED_BY_CALLBACK) throw EJobStopped(step + ": interrompido");
  long code = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
  std::string why = errbuf && errbuf[0] ? errbuf : curl_easy_strerror(rc);
  if (code > 0) why += " (resposta do servidor: " + std::to_string(code) + ")";
  throw std::runtime_error(step + ": " + why);
}
}  // namespace

void FtpClient::Command(const std::string& step, const std::vector<std::string>& ftpCommands) {
  if (!FConnected) throw std::runtime_error(step + ": não conectado ao FTP");
  CURL* h = FHandle->Curl.get();
  // Cleared before each transfer so Fail never reports text left by an earlier one.
  FHandle->Error[0] = '\0';
  CurlSlist quote;
  for (const std::string& c : ftpCommands) AppendToCurlSlist(quote, c);
  // The URL names only the server root and NOBODY is set, so the quoted commands run in order with
  // no file transferred; a command the server refuses fails the perform.
  curl_easy_setopt(h, CURLOPT_URL, UrlFor("/").c_str());
  curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(h, CURLOPT_QUOTE, quote.get());
  const CURLcode rc = curl_easy_perform(h);
  // Unset before the list is freed at return, and so the next transfer does not send these
  // commands again.
  curl_easy_setopt(h, CURLOPT_QUOTE, nullptr);
  curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
  if (rc != CURLE_OK) Fail(step, h, FHandle->Error, rc);
}

void FtpClient::ChangeDir(const std::string& path) {
  const std::string target = Absolute(path);
  // FCurrentDir moves only after the server accepted the CWD; later relative paths are joined to
  // it locally by Absolute.
  Command("Falha ao acessar " + target, {"CWD " + target});
  FCurrentDir = target;
}

void FtpClient::MakeDir(const std::string& path) {
  const std::string target = Absolute(path);
  Command("Falha ao criar " + target, {"MKD " + target});
}

void FtpClient::Delete(const std::string& path) {
  const std::string target = Absolute(path);
  Command("Falha ao apagar " + target, {"DELE " + target});
}

void FtpClient::Rename(const std::string& from, const std::string& to) {
  const std::string source = Absolute(from);
  const std::string target = Absolute(to);
  // Both commands go in one list, so RNTO follows its RNFR directly on the control connection.
  Command("Falha ao renomear " + source + " para " + target, {"RNFR " + source, "RNTO " + target});
}

std::vector<std::string> FtpClient::NameList(const std::string& path) {
  // The step text shows the path as the caller gave it, not the absolute one.
  const std::string step = "Falha ao listar " + path;
  if (!FConnected) throw std::runtime_error(step + ": não conectado ao FTP");
  CURL* h = FHandle->Curl.get();
  FHandle->Error[0] = '\0';
  std::string body;
  // NLST with the argument as given (made absolute only away from the login folder), so the
  // names come back the way the server writes them. The URL carries no path: with one, curl
  // would append it to the custom command.
  const std::string request = "NLST " + (FCurrentDir == FLoginDir ? path : Absolute(path));
  curl_easy_setopt(h, CURLOPT_URL, ServerUrl().c_str());
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  const CURLcode rc = curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
  // Listing output goes back to Discard, and WRITEDATA stops pointing at the local body before it
  // goes out of scope.
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Discard);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
  if (rc != CURLE_OK) Fail(step, h, FHandle->Error, rc);
  std::vector<std::string> names;
  size_t start = 0;
  // Split at '\n' with any trailing '\r' dropped, and empty lines skipped: "a\r\nb\r\n" gives
  // {"a", "b"}.
  while (start < body.size()) {
    size_t end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    std::string name = body.substr(start, end - start);
    if (!name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  return names;
}

void FtpClient::Store(const std::filesystem::path& localFile, const std::string& remoteName,
                      const Progress& progress) {
  const std::string target = Absolute(remoteName);
  const std::string step = "Falha ao enviar " + localFile.filename().string();
  if (!FConnected) throw std::runtime_error(step + ": não conectado ao FTP");
  // Opened before any transfer, so a missing local file fails without contacting the server.
  std::unique_ptr<std::FILE, FileClose> file(std::fopen(localFile.c_str(), "rb"));
  if (!file) throw std::runtime_error(step + ": não foi possível abrir " + localFile.string());
  std::error_code ec;
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(localFile, ec));
  CURL* h = FHandle->Curl.get();
  FHandle->Error[0] = '\0';
  FHandle->Transfer.Callback = &progress;
  // When the size cannot be read, progress shows a total of 0 and curl is told the length is
  // unknown (-1).
  FHandle->Transfer.Total = ec ? 0 : size;
  curl_easy_setopt(h, CURLOPT_URL, UrlFor(target).c_str());
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  // Explicitly off, so the remote file is replaced rather than appended to.
  curl_easy_setopt(h, CURLOPT_APPEND, 0L);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, ReadFromFile);
  curl_easy_setopt(h, CURLOPT_READDATA, file.get());
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(ec ? -1 : size));
  curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, 1024L * 1024L);
  const CURLcode rc = curl_easy_perform(h);
  // Cleared right after the perform because progress is a reference that is valid only during this
  // call.
  FHandle->Transfer.Callback = nullptr;
  curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(h, CURLOPT_READDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1));
  if (rc != CURLE_OK) Fail(step, h, FHandle->Error, rc);
  // A read error makes fread return 0, which curl takes as end of file, so the upload can report
  // success with a short file; ferror catches that case.
  if (std::ferror(file.get()))
    throw std::runtime_error(step + ": erro de leitura em " + localFile.string());
}

void FtpClient::StoreWhole(const std::filesystem::path& localFile, const std::string& remoteName,
                           const Progress& progress) {
  // The upload goes to a side name first, so a broken transfer never replaces the existing remote
  // file.
  const std::string partial = remoteName + ".tmp";
  Store(localFile, partial, progress);
  std::error_code ec;
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(localFile, ec));
  const std::optional<std::int64_t> received = RemoteSize(partial);
  // A missing remote size (nullopt) never equals the local size, so it also fails. An unreadable
  // local size fails too, since nothing can be compared. Both leave the ".tmp" copy and the old
  // file as they were.
  if (ec || received != size) {
    throw std::runtime_error(
        "Falha ao enviar " + localFile.filename().string() + ": o servidor recebeu " +
        (received ? std::to_string(*received) + " bytes" : std::string("um arquivo sem tamanho")) +
        (ec ? std::string() : " de " + std::to_string(size)) + "; a cópia anterior foi mantida");
  }
  try {
    Rename(partial, remoteName);
  } catch (const EJobStopped&) {
    // A stop is passed on as it is, so the fallback below never deletes the old copy after a stop
    // request.
    throw;
  } catch (const std::exception&) {
    // Some servers refuse to rename over an existing file; the whole copy is already there.
    Delete(remoteName);
    Rename(partial, remoteName);
  }
}

// Returns nullopt when the file is absent or the server gives no size; any other failure throws.
std::optional<std::int64_t> FtpClient::RemoteSize(const std::string& path) {
  const std::string target = Absolute(path);
  if (!FConnected)
    throw std::runtime_error("Falha ao consultar " + target + ": não conectado ao FTP");
  CURL* h = FHandle->Curl.get();
  FHandle->Error[0] = '\0';
  curl_easy_setopt(h, CURLOPT_URL, UrlFor(target).c_str());
  // With NOBODY on a file URL curl only asks the server for the size; nothing is downloaded.
  curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  const CURLcode rc = curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
  if (rc == CURLE_REMOTE_FILE_NOT_FOUND || rc == CURLE_FTP_COULDNT_RETR_FILE) return std::nullopt;
  if (rc != CURLE_OK) Fail("Falha ao consultar " + target, h, FHandle->Error, rc);
  curl_off_t length = -1;
  curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  // -1 here means the server answered but reported no size.
  if (length < 0) return std::nullopt;
  return static_cast<std::int64_t>(length);
}
