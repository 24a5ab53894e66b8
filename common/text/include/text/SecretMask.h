#pragma once
// The one masking rule for secrets in text that is about to be logged. The value of every
// URL query key or form field (`name=value`), JSON member (`"name": value`, also inside an
// escaped JSON text) and header (`name: value`) whose name is a known secret becomes ***, as does
// the word after "Bearer". Names compare without regard to case:
//   token accessToken access_token refreshToken refresh_token password senha clientSecret
//   client_secret authorizationCode authorizationCodeVerifier Authorization
// Everything else stays byte for byte.

#include <string>
#include <string_view>

[[nodiscard]] std::string MaskSecrets(std::string_view text);
