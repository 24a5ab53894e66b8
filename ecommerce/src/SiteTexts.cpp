/*
 * Converts between the site's wire texts and the program's values. Query values are
 * percent-encoded, and credentials are escaped for pasting into JSON. Answers that are JSON arrays
 * are either split element by element or filtered down to their object entries before the mapping
 * reads them. nlohmann::json does the parsing and the compact re-serialisation, and parse errors
 * become EConvertError carrying only a byte position.
 */
#include "SiteTexts.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <nlohmann/json.hpp>

#include "text/Errors.h"

namespace site {

namespace {

using Json = nlohmann::json;

// The array of an answer, or EConvertError naming the place of the fault (never the text, which
// may hold a customer's data).
Json LerLista(std::string_view texto, const char* oQue) {
  Json lista;
  try {
    lista = Json::parse(texto);
  } catch (const Json::parse_error& e) {
    // e.byte is the position the parser reached, so the log can point at the fault without quoting
    // the text.
    throw EConvertError(std::string("a resposta do site não é JSON válido (posição ") +
                        std::to_string(e.byte) + ")");
  }
  if (!lista.is_array()) {
    throw EConvertError(std::string("a resposta do site não é uma lista de ") + oQue);
  }
  return lista;
}

std::string Texto(const Json& valor) {
  // Compact output with non-ASCII kept as UTF-8; invalid UTF-8 bytes are replaced instead of
  // making dump throw.
  return valor.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string_view Aparar(std::string_view texto) {
  const auto branco = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!texto.empty() && branco(texto.front())) texto.remove_prefix(1);
  while (!texto.empty() && branco(texto.back())) texto.remove_suffix(1);
  return texto;
}

std::string CodificarValor(std::string_view valor) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string saida;
  saida.reserve(valor.size());
  for (const char ch : valor) {
    const auto c = static_cast<unsigned char>(ch);
    // The NUL byte is caught by c <= ' ' before strchr is called, so strchr never matches its own
    // terminator. Example: "a b+c" becomes "a%20b%2Bc".
    if (c <= ' ' || c >= 0x7F || std::strchr("+&#%=?", ch) != nullptr) {
      saida += '%';
      saida += kHex[c >> 4];
      saida += kHex[c & 0x0F];
    } else {
      saida += ch;
    }
  }
  return saida;
}

std::string EscaparJson(std::string_view valor) {
  const std::string texto = Texto(Json(std::string(valor)));
  // Dumping a JSON string gives it with its quotes; dropping the first and last character leaves
  // the escaped content, so a"b turns into a\"b.
  return texto.substr(1, texto.size() - 2);
}

std::string SubstituirMarcador(std::string_view texto, std::string_view marcador,
                               std::string_view valor) {
  const auto igual = [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) ==
           std::toupper(static_cast<unsigned char>(b));
  };
  std::string saida;
  size_t i = 0;
  while (i < texto.size()) {
    // Matches are taken left to right without overlap, and an inserted value is never scanned
    // again. An empty marker copies the text unchanged.
    if (!marcador.empty() && texto.size() - i >= marcador.size() &&
        std::equal(marcador.begin(), marcador.end(), texto.begin() + static_cast<std::ptrdiff_t>(i),
                   igual)) {
      saida += valor;
      i += marcador.size();
    } else {
      saida += texto[i++];
    }
  }
  return saida;
}

std::string Maiusculas(std::string texto) {
  for (char& c : texto) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return texto;
}

std::vector<ElementoLista> ElementosDaLista(std::string_view texto) {
  const Json lista = LerLista(texto, "pedidos");
  std::vector<ElementoLista> elementos;
  for (size_t i = 0; i < lista.size(); ++i) {
    const Json& elemento = lista[i];
    // Numbered from 1, as a person counts. The id is added only when the element is an object
    // holding idPedido.
    std::string descricao = std::to_string(i + 1) + " da lista";
    if (elemento.is_object() && elemento.contains("idPedido")) {
      descricao += " (idPedido " + Texto(elemento["idPedido"]) + ")";
    }
    // Every element is kept, object or not, so a stray entry fails in its own reader under this
    // description.
    elementos.push_back({Texto(elemento), std::move(descricao)});
  }
  return elementos;
}

std::unique_ptr<TECommercePedido> LerItens(std::string_view texto) {
  Json itens = Json::array();
  for (const Json& elemento : LerLista(texto, "itens")) {
    // The site's false entries are dropped here. An array with no objects gives an empty Items,
    // which GravarPedido refuses as an order without products.
    if (elemento.is_object()) itens.push_back(elemento);
  }
  return TECommercePedido::FromJsonString(Texto(Json{{"Items", std::move(itens)}}));
}

}  // namespace site
