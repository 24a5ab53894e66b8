#pragma once
// A material (product) of the point-of-sale product (table Materiais), as stores exchange it: one
// row, and one JSON document. Materials are matched between stores by their code Mat_004, not
// by their key: each store numbers its own rows. Give it a data module (FDM) before a lookup or
// a write.
//
//   auto material = TMateriais::FromJsonString(texto);  // nullptr for "" and "null"
//   material->FDM = &dm;
//   if (auto local = material->ChaveLocal()) { material->Mat_001 = *local; material->Atualizar(); }

#include <cstdint>
#include <optional>
#include <string>

#include "sync/TTabela.h"
#include "text/Currency.h"
#include "text/DateTime.h"

// The published properties, one line each, in declaration order: member type, name (also the
// column's), and the type name of dates. Each is a column of the table.
// NOLINTBEGIN(bugprone-macro-parentheses): the arguments are a type and a name.
#define TMATERIAIS_PROPRIEDADES(P)             \
  P(std::int32_t, Mat_001, "")                 \
  P(std::int32_t, Emp_001, "")                 \
  P(std::string, Mat_002, "")                  \
  P(std::string, Mat_003, "")                  \
  P(std::string, Mat_004, "")                  \
  P(std::int32_t, Uni_001, "")                 \
  P(std::string, Mat_005, "")                  \
  P(std::string, Mat_007, "")                  \
  P(Currency, Mat_008, "")                     \
  P(std::int32_t, Mtp_001, "")                 \
  P(std::int32_t, Mat_009, "")                 \
  P(std::string, Mat_010, "")                  \
  P(std::int32_t, Sit_001, "")                 \
  P(std::string, Mat_011, "")                  \
  P(std::int32_t, Usu_001_1, "")               \
  P(std::int32_t, Usu_001_2, "")               \
  P(std::int32_t, Usu_001_3, "")               \
  P(TDateTime, Dat_001_1, "TDate")             \
  P(TDateTime, Dat_001_2, "TDate")             \
  P(TDateTime, Dat_001_3, "TDate")             \
  P(Currency, Mat_006, "")                     \
  P(Currency, Mat_012, "")                     \
  P(TDateTime, Mat_013, "TDate")               \
  P(Currency, Mat_014, "")                     \
  P(Currency, Mat_015, "")                     \
  P(std::int32_t, Mar_001, "")                 \
  P(std::int32_t, Gar_001, "")                 \
  P(std::int32_t, Val_001, "")                 \
  P(Currency, Mat_017, "")                     \
  P(std::int32_t, Cat_001, "")                 \
  P(Currency, Mat_018, "")                     \
  P(std::string, Mat_019, "")                  \
  P(Currency, Mat_020, "")                     \
  P(std::int32_t, Mat_021, "")                 \
  P(std::int32_t, Orm_codigo, "")              \
  P(std::string, Cfop_consumidor, "")          \
  P(std::string, Cfop_revendedor, "")          \
  P(Currency, Icms, "")                        \
  P(Currency, Iva, "")                         \
  P(Currency, Redbasecalcst, "")               \
  P(Currency, Redbasecalcicms, "")             \
  P(std::int32_t, Cst_consumidor, "")          \
  P(std::int32_t, Cst_revendedor, "")          \
  P(Currency, Ipi, "")                         \
  P(std::int32_t, Pis_codigo, "")              \
  P(Currency, Pis, "")                         \
  P(Currency, Cofins, "")                      \
  P(std::int32_t, Pis_codigo_entrada, "")      \
  P(std::int32_t, Pis_codigo_saida, "")        \
  P(std::int32_t, Cof_codigo_entrada, "")      \
  P(std::int32_t, Cof_codigo_saida, "")        \
  P(std::string, Ncm, "")                      \
  P(std::int32_t, Cso_codigo, "")              \
  P(Currency, Mat_aliqmunicipal, "")           \
  P(Currency, Mat_aliqestadual, "")            \
  P(Currency, Mat_aliqfederal, "")             \
  P(std::int32_t, Tempo_producao, "")          \
  P(std::string, Tipo_producao, "")            \
  P(Currency, Valor_tam_p, "")                 \
  P(Currency, Valor_tam_m, "")                 \
  P(Currency, Valor_tam_g, "")                 \
  P(Currency, Valor_tam_gg, "")                \
  P(bool, B_venda_tamanho, "")                 \
  P(std::string, Tamanho_padrao, "")           \
  P(Currency, Valor_tam_extra, "")             \
  P(Currency, Valor_tabela2, "")               \
  P(bool, B_peso_balanca, "")                  \
  P(bool, B_exporta_peso_balanca, "")          \
  P(std::string, Cest, "")                     \
  P(bool, B_exige_alterar_preco_venda, "")     \
  P(std::int32_t, Dias_validade, "")           \
  P(Currency, Tara_balanca, "")                \
  P(Currency, Valor_atacado, "")               \
  P(bool, B_exige_70pc_valor_unit, "")         \
  P(std::string, Cfop_venda_outra_uf, "")      \
  P(std::string, Cfop_devolucao, "")           \
  P(std::string, Cfop_devolucao_outra_uf, "")  \
  P(std::string, Cfop_garantia, "")            \
  P(std::string, Cfop_garantia_outra_uf, "")   \
  P(std::string, Codigo_anp, "")               \
  P(std::string, Arquivo_img, "")              \
  P(std::int32_t, Id_setor, "")                \
  P(std::string, Descricao_cardapio, "")       \
  P(std::string, Informacoes_nutricionais, "") \
  P(std::int32_t, Qtdeatacado2, "")            \
  P(std::int32_t, Qtdeatacado, "")             \
  P(bool, Fracionado, "")                      \
  P(bool, Trabalha_como_fracionado, "")        \
  P(bool, Calcula_comissao, "")                \
  P(bool, Trabalha_pacote, "")                 \
  P(std::int32_t, Tipo_produto, "")            \
  P(bool, Trabalha_kit, "")                    \
  P(std::int32_t, Id_kit, "")                  \
  P(bool, Controlar_estoque, "")               \
  P(bool, Integrado, "")                       \
  P(std::string, Impressora_producao, "")      \
  P(std::string, Impressao2, "")               \
  P(bool, Promo_ativa, "")                     \
  P(std::string, Promo_diaini, "")             \
  P(std::string, Promo_diaini_hora, "")        \
  P(std::string, Promo_diafim, "")             \
  P(std::string, Promo_diafim_hora, "")        \
  P(Currency, Promo_preco, "")                 \
  P(std::int32_t, sincronizado, "")

class TMateriais : public SyncEntity<TMateriais> {
 public:
#define TMATERIAIS_MEMBRO(tipo, nome, nomeDoTipo) tipo nome{};
  TMATERIAIS_PROPRIEDADES(TMATERIAIS_MEMBRO)
#undef TMATERIAIS_MEMBRO

  TMateriais() { Mat_001 = -1; }  // a new material: numbered when it is written

  static const ClassInfo& Class();
  static std::string NomeTabela() { return "Materiais"; }
  static std::string PrimaryKey() { return "Mat_001"; }
  static std::string NomeGenerator() { return {}; }

  // Mat_001 of the local material with this Mat_004 (the lowest when several share it); none
  // when there is none or the code is blank (a blank code names no material). Throws
  // EDatabaseError.
  [[nodiscard]] std::optional<std::int32_t> ChaveLocal();
  // Whether a local material has this Mat_004.
  [[nodiscard]] bool Existe() { return ChaveLocal().has_value(); }
};
// NOLINTEND(bugprone-macro-parentheses)
