#pragma once
// One option set on a curl easy handle, or an exception that says which part of the request could
// not be made: for the sources that talk to curl directly.

#include <curl/curl.h>

#include <stdexcept>
#include <string>

template <typename T>
void SetOption(CURL* curl, CURLoption option, T value) {
  const CURLcode code = curl_easy_setopt(curl, option, value);
  if (code != CURLE_OK) {
    throw std::runtime_error(std::string("Falha ao configurar a requisição HTTP: ") +
                             curl_easy_strerror(code));
  }
}
