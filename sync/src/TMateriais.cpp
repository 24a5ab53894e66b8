/*
 * Builds the TMateriais descriptor from the property-list macro, and finds the local key of a
 * material by its code Mat_004.
 */
#include "sync/TMateriais.h"

#include "database/Database.h"

const ClassInfo& TMateriais::Class() {
  static const ClassInfo info = [] {
    ClassBuilder<TMateriais> builder("TMateriais");
// Expands once for each entry of TMATERIAIS_PROPRIEDADES, registering that property under its own
// name together with its type name.
#define TMATERIAIS_DESCRITOR(tipo, nome, nomeDoTipo) \
  builder.Property(#nome, &TMateriais::nome, nomeDoTipo);
    TMATERIAIS_PROPRIEDADES(TMATERIAIS_DESCRITOR)
#undef TMATERIAIS_DESCRITOR
    return builder.JsonNull("dM").Build();
  }();
  return info;
}

std::optional<std::int32_t> TMateriais::ChaveLocal() {
  if (Mat_004.find_first_not_of(' ') == std::string::npos) return std::nullopt;
  TTabela tabela = Tabela();
  // Mat_004 is bound from this entity; when several rows share the code, the lowest Mat_001 is the
  // one taken.
  Query& query =
      tabela.AbrirComValores("SELECT * FROM MATERIAIS WHERE Mat_004 = :Mat_004 ORDER BY Mat_001");
  if (query.Eof()) return std::nullopt;
  return query.FieldByName("Mat_001").AsInteger();
}
