#pragma once
// The texts of the site's protocol: query values, the answers' lists, JSON values pasted into a
// dispatch body.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ecommerce/UECommercePedidosItens.h"

namespace site {

// Blanks and line breaks off both ends: "1\n" is the answer 1.
[[nodiscard]] std::string_view Aparar(std::string_view texto);

// A query value: "+ & # % = ?", blanks, control and non-ASCII bytes become %XX; every other
// character stays as it is, so an ordinary e-mail or number goes out byte for byte.
[[nodiscard]] std::string CodificarValor(std::string_view valor);

// The content of a JSON string holding `valor` (quotes, backslashes and control characters
// escaped), without the surrounding quotes.
[[nodiscard]] std::string EscaparJson(std::string_view valor);

// Every occurrence of `marcador`, in any letter case, replaced by `valor`.
[[nodiscard]] std::string SubstituirMarcador(std::string_view texto, std::string_view marcador,
                                             std::string_view valor);

[[nodiscard]] std::string Maiusculas(std::string texto);

// One element of a JSON array, as a text of its own, and how to name it in a log line.
struct ElementoLista {
  std::string texto;
  std::string descricao;  // "2 da lista (idPedido 4712)"
};
// The elements of a JSON array text; throws EConvertError when the text is not one.
[[nodiscard]] std::vector<ElementoLista> ElementosDaLista(std::string_view texto);

// The items answer: a JSON array whose object entries are the items (the site puts `false`
// entries beside them). Throws EConvertError when it is not such an array or an item cannot be
// read: an order is never written with an item missing.
[[nodiscard]] std::unique_ptr<TECommercePedido> LerItens(std::string_view texto);

}  // namespace site
