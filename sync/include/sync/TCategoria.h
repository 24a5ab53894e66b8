#pragma once
// A category of the point-of-sale product (table categoria), as stores exchange it: one row, and
// one JSON document. Give it a data module (FDM) before Existe or a write.
//
//   auto categoria = TCategoria::FromJsonString(texto);  // nullptr for "" and "null"
//   categoria->FDM = &dm;
//   if (categoria->Existe()) categoria->Atualizar(); else categoria->Inserir();

#include <cstdint>
#include <string>

#include "sync/TTabela.h"
#include "text/DateTime.h"

class TCategoria : public SyncEntity<TCategoria> {
 public:
  // Published properties, in declaration order: each is a column of the table.
  std::int32_t cat_001 = 0;  // key
  std::int32_t emp_001 = 0;
  std::string cat_002;  // the category's name
  std::int32_t sit_001 = 0;
  std::int32_t usu_001_1 = 0;
  std::int32_t usu_001_2 = 0;
  std::int32_t usu_001_3 = 0;
  TDateTime dat_001_1;
  TDateTime dat_001_2;
  TDateTime dat_001_3;
  std::int32_t cat_003 = 0;
  bool b_exibir_icone = false;
  std::string arquivo_img;
  std::int32_t codigo_departamento_balanca = 0;
  bool integrado = false;
  std::int32_t sincronizado = 0;  // 0: still to be exported; 1: exported or imported

  static const ClassInfo& Class();
  static std::string NomeTabela() { return "categoria"; }
  static std::string PrimaryKey() { return "cat_001"; }

  // Whether a row of this cat_001 is in the local table. Throws EDatabaseError.
  [[nodiscard]] bool Existe();
};
