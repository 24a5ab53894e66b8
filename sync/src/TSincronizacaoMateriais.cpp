/*
 * Synchronises the MATERIAIS table through the SyncTable base. The constructor gives the base the
 * statements that select unsent rows and mark a row sent by MAT_001. NewEntity and KeyOf give it a
 * TMateriais and its key. Write stores one received JSON document: it matches the material to a
 * local row through ChaveLocal, updates that row or inserts a new one, flags it as synchronised,
 * and returns a progress line with the local code and Mat_003.
 */
#include "sync/TSincronizacaoMateriais.h"

#include "sync/TMateriais.h"
#include "text/Errors.h"
#include "text/SystemFormat.h"

TSincronizacaoMateriais::TSincronizacaoMateriais(TDM& dm, ProgressView* memo, const Clock* clock)
    : SyncTable(dm, memo, clock,
                {.Selection = "SELECT * FROM MATERIAIS WHERE (sincronizado = 0)",
                 .Marking = "UPDATE MATERIAIS SET sincronizado = 1 WHERE MAT_001 = "
                            ":MAT_001",
                 .KeyColumn = "MAT_001",
                 .Pattern = "MAT",
                 .FileSuffix = "MAT.json",
                 .ExportingText = "Exportando Materiais ",
                 .SuccessLog = "",
                 .EmptyLogBeforeExport = false,
                 .ErrorHeading = "TSincronizacaoMateriais.Importar: "}) {}

std::unique_ptr<Persistent> TSincronizacaoMateriais::NewEntity() const {
  return std::make_unique<TMateriais>();
}

std::int32_t TSincronizacaoMateriais::KeyOf(const Persistent& entidade) const {
  return static_cast<const TMateriais&>(entidade).Mat_001;
}

std::string TSincronizacaoMateriais::Write(const std::string& documento) {
  const std::unique_ptr<TMateriais> material = TMateriais::FromJsonString(documento);
  if (!material) throw EConvertError("O arquivo não contém um material");
  material->FDM = &FDM;
  material->FSessao = &FSessao;
  // The sender's key names a row of the sender; here the material is the one of the same code.
  const std::optional<std::int32_t> local = material->ChaveLocal();
  // With no local match the key becomes -1, and the branch below inserts instead of updating.
  material->Mat_001 = local.value_or(-1);
  // Stored as already synchronised, so the Selection query (sincronizado = 0) does not pick the
  // received row up and export it back.
  material->sincronizado = 1;
  if (!(local ? material->Atualizar() : material->Inserir())) {
    throw std::runtime_error("O material " + material->Mat_003 +
                             " não foi gravado (o motivo está no log principal)");
  }
  // The local code goes into the %D of the pattern; an update of local material 15 yields
  // "Importando Material:  (Atualização : 15) " followed by Mat_003.
  const std::string padrao = local ? " (Atualização : %D) " : " (Cadastro : %D) ";
  return "Importando Material: " + Format(padrao, {std::int64_t{material->Mat_001}}) +
         material->Mat_003;
}
