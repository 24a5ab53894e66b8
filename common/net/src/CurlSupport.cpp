/*
 * Thin wrappers over libcurl setup shared by the network clients. EnsureCurlInitialised runs
 * curl's global init once and throws on every later call if it failed; NewCurlEasyHandle calls it
 * before creating a handle. Easy handles and header lists are held by owning pointers with the two
 * deleters here, and AppendToCurlSlist grows such a list without losing ownership.
 * CurlRequestScope resets a reused handle at the start of each request and points its error buffer
 * at its own storage. Its destructor detaches the header list and error buffer before the scope's
 * members are destroyed.
 */
#include "net/CurlSupport.h"

#include <curl/curl.h>

#include <stdexcept>
#include <type_traits>

// The handle type is stored as void*, which only matches curl's own CURL type when CURL is void.
static_assert(std::is_same_v<CURL, void>, "CurlEasyHandle holds curl's easy handle as void*");
static_assert(CURL_ERROR_SIZE == 256, "CurlRequestScope's error buffer has curl's size");

namespace {

// curl_global_init is not thread-safe and must run once before any handle; the function-local
// static gives both. The cleanup runs at process exit.
class CurlGlobal {
 public:
  CurlGlobal() : FCode(curl_global_init(CURL_GLOBAL_DEFAULT)) {}
  ~CurlGlobal() {
    // Cleanup is paired only with a successful init.
    if (FCode == CURLE_OK) curl_global_cleanup();
  }
  CurlGlobal(const CurlGlobal&) = delete;
  CurlGlobal& operator=(const CurlGlobal&) = delete;
  [[nodiscard]] CURLcode Code() const { return FCode; }

 private:
  CURLcode FCode;
};

}  // namespace

void CurlEasyCleanup::operator()(void* handle) const noexcept { curl_easy_cleanup(handle); }

void CurlSlistFree::operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }

void EnsureCurlInitialised() {
  static const CurlGlobal global;
  // The init result is kept, so a failed init makes every call throw, not just the first.
  if (global.Code() != CURLE_OK) {
    throw std::runtime_error(std::string("Não foi possível iniciar a biblioteca curl: ") +
                             curl_easy_strerror(global.Code()));
  }
}

CurlEasyHandle NewCurlEasyHandle() {
  EnsureCurlInitialised();
  CurlEasyHandle handle(curl_easy_init());
  if (!handle) throw std::runtime_error("Não foi possível criar o cliente curl");
  return handle;
}

void AppendToCurlSlist(CurlSlist& list, const std::string& item) {
  curl_slist* grown = curl_slist_append(list.get(), item.c_str());
  if (!grown) throw std::runtime_error("Sem memória para a lista do curl");
  // On success curl returns the same list head (or a new one when the list was empty).
  (void)list.release();
  list.reset(grown);
}

CurlRequestScope::CurlRequestScope(void* handle) : FHandle(handle) {
  curl_easy_reset(FHandle);
  const CURLcode code = curl_easy_setopt(FHandle, CURLOPT_ERRORBUFFER, FErrorText.data());
  if (code != CURLE_OK) {
    throw std::runtime_error(std::string("Falha ao configurar a requisição HTTP: ") +
                             curl_easy_strerror(code));
  }
}

CurlRequestScope::~CurlRequestScope() {
  // The header list belongs to the scope and is freed after this body runs, so curl must stop
  // pointing at it first.
  curl_easy_setopt(FHandle, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(FHandle, CURLOPT_ERRORBUFFER, nullptr);
}
