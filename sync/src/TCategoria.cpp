/*
 * Describes TCategoria for the JSON mapping, and checks whether a category is already stored
 * locally under its code.
 */
#include "sync/TCategoria.h"

#include "database/Database.h"

// All sixteen properties are registered once, and JsonOrder lists the same sixteen again in the
// order of the document's members.
const ClassInfo& TCategoria::Class() {
  // Peers read and write the document in its own member order, which is not the columns'.
  static const ClassInfo info =
      ClassBuilder<TCategoria>("TCategoria")
          .Property("cat_001", &TCategoria::cat_001)
          .Property("emp_001", &TCategoria::emp_001)
          .Property("cat_002", &TCategoria::cat_002)
          .Property("sit_001", &TCategoria::sit_001)
          .Property("usu_001_1", &TCategoria::usu_001_1)
          .Property("usu_001_2", &TCategoria::usu_001_2)
          .Property("usu_001_3", &TCategoria::usu_001_3)
          .Property("dat_001_1", &TCategoria::dat_001_1)
          .Property("dat_001_2", &TCategoria::dat_001_2)
          .Property("dat_001_3", &TCategoria::dat_001_3)
          .Property("cat_003", &TCategoria::cat_003)
          .Property("b_exibir_icone", &TCategoria::b_exibir_icone)
          .Property("arquivo_img", &TCategoria::arquivo_img)
          .Property("codigo_departamento_balanca", &TCategoria::codigo_departamento_balanca)
          .Property("integrado", &TCategoria::integrado)
          .Property("sincronizado", &TCategoria::sincronizado)
          .JsonOrder({"dat_001_3", "usu_001_3", "arquivo_img", "dat_001_1", "usu_001_1", "cat_002",
                      "cat_003", "emp_001", "integrado", "b_exibir_icone", "cat_001", "sit_001",
                      "codigo_departamento_balanca", "dat_001_2", "usu_001_2", "sincronizado"})
          .JsonNull("dM")
          .Build();
  return info;
}

// Needs FDM to be set, because Tabela() throws std::logic_error without it. Returns true when any
// categoria row has this cat_001; the ORDER BY does not change that answer.
bool TCategoria::Existe() {
  const auto query = Tabela().Open(
      "SELECT * FROM categoria WHERE cat_001 = " + std::to_string(cat_001) + " ORDER BY cat_001");
  return !query->Eof();
}
