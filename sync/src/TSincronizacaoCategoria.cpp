/*
 * Configures the category exchange: it exports categoria rows with sincronizado = 0, marks the
 * exported rows, and names the files. Write turns one imported document into an insert or an
 * update of the local row.
 */
#include "sync/TSincronizacaoCategoria.h"

#include "sync/TCategoria.h"
#include "text/Errors.h"
#include "text/SystemFormat.h"

// KeyColumn must match the :CAT_001 parameter of Marking, because Mark binds each key by that
// name.
TSincronizacaoCategoria::TSincronizacaoCategoria(TDM& dm, ProgressView* memo, const Clock* clock)
    : SyncTable(dm, memo, clock,
                {.Selection = "SELECT * FROM CATEGORIA WHERE (sincronizado = 0)",
                 .Marking = "UPDATE CATEGORIA SET sincronizado = 1 WHERE CAT_001 = "
                            ":CAT_001",
                 .KeyColumn = "CAT_001",
                 .Pattern = "CAT",
                 .FileSuffix = "_CAT.json",
                 .ExportingText = "Exportando categoria ",
                 .SuccessLog = "Sucesso",
                 .EmptyLogBeforeExport = true,
                 .ErrorHeading = "TSincronizacaoCategoria.Importar: "}) {}

std::unique_ptr<Persistent> TSincronizacaoCategoria::NewEntity() const {
  return std::make_unique<TCategoria>();
}

std::int32_t TSincronizacaoCategoria::KeyOf(const Persistent& entidade) const {
  return static_cast<const TCategoria&>(entidade).cat_001;
}

std::string TSincronizacaoCategoria::Write(const std::string& documento) {
  const std::unique_ptr<TCategoria> categoria = TCategoria::FromJsonString(documento);
  if (!categoria) throw EConvertError("O arquivo não contém uma categoria");
  categoria->FDM = &FDM;
  categoria->FSessao = &FSessao;
  // The sender's code is kept here, because Inserir may give the row a new key when the code is
  // already in use.
  const std::int32_t remetente = categoria->cat_001;
  const bool existe = categoria->Existe();
  // Setting this before the write keeps the imported row out of Selection, which exports only
  // sincronizado = 0, so the row is not sent back out.
  categoria->sincronizado = 1;
  if (!(existe ? categoria->Atualizar() : categoria->Inserir())) {
    throw std::runtime_error("A categoria " + categoria->cat_002 +
                             " não foi gravada (o motivo está no log principal)");
  }
  // Only an insert can renumber. For example, if sender code 7 is already taken here and Inserir
  // stores the category as 12, this line logs 7 and 12.
  if (!existe && remetente > 0 && categoria->cat_001 != remetente) {
    Log("Categoria " + categoria->cat_002 + ": o código " + std::to_string(remetente) +
        " já está em uso nesta loja; gravada com o código " + std::to_string(categoria->cat_001));
  }
  const std::string padrao = existe ? " (Atualização : %D) " : " (Cadastro : %D) ";
  return "Importando categoria: " + Format(padrao, {std::int64_t{categoria->cat_001}}) +
         categoria->cat_002;
}
