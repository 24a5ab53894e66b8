#pragma once
// What the exchange does with one table (the base of TSincronizacaoCategoria and
// TSincronizacaoMateriais): the export of the rows not yet synchronized as one document file
// each, their marking once every destination has them, and the import of one peer file.
//
// Every statement runs on the run's own data module. Progress lines go to the memo (none when it
// is null) and, with the log lines, to the folder "SINCRONIZACAO\".

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/TFuncoesIFood.h"
#include "sync/TTabela.h"

class Clock;
class Persistent;
class ProgressView;
class Query;
class TDM;

class SyncTable {
 public:
  // What tells the two tables apart.
  struct Description {
    std::string Selection;              // the rows not yet synchronized
    std::string Marking;                // marks one row, parameter named like KeyColumn
    std::string KeyColumn;              // the key column, "CAT_001"
    std::string Pattern;                // "CAT": files named "*CAT.json"
    std::string FileSuffix;             // after the key: "_CAT.json"
    std::string ExportingText;          // "Exportando categoria "
    std::string SuccessLog;             // logged after each exported row; empty for none
    bool EmptyLogBeforeExport = false;  // an empty log line before the export
    std::string ErrorHeading;           // "TSincronizacaoCategoria.Importar: "
  };

  // How an import of one file ended.
  enum class ImportResult {
    Imported,  // written; move it with Archive once the transaction is committed
    Refused,   // moved to "Erro"
    Gone,      // gone before it was read (another reader took it)
  };

  virtual ~SyncTable() = default;
  SyncTable(const SyncTable&) = delete;
  SyncTable& operator=(const SyncTable&) = delete;

  // Writes one document file of each row not yet synchronized into pasta (made when missing),
  // each under a temporary name and then renamed, so a peer never reads half a file. Returns
  // the keys of the rows written; a row that fails is reported and left out.
  std::vector<std::int32_t> Exportar(const std::string& pasta);
  // Marks these rows synchronized (sincronizado = 1), in one transaction. Throws EDatabaseError.
  void Mark(const std::vector<std::int32_t>& chaves);

  // The files of pasta to import now: the "*CAT.json" or "*MAT.json" of any letter case, oldest
  // export first (by the time in the name, then the key), leaving out a file changed within the
  // last 60 s (its peer may still be writing it).
  [[nodiscard]] std::vector<std::string> List(const std::string& pasta) const;
  // Imports the file pFile of pDir. A file that cannot be read, is not a document or cannot be
  // written goes to pDir/Erro with its log lines. Throws only when the database is gone (the
  // file stays for the next run).
  ImportResult Importar(const std::string& pDir, const std::string& pFile);
  // Moves an imported file into pDir/Importados (made when missing); a failure is logged.
  void Archive(const std::string& pDir, const std::string& pFile);

 protected:
  SyncTable(TDM& dm, ProgressView* memo, const Clock* clock, Description description);

  // A new, empty entity of the table (filled from a row to be exported).
  [[nodiscard]] virtual std::unique_ptr<Persistent> NewEntity() const = 0;
  [[nodiscard]] virtual std::int32_t KeyOf(const Persistent& entidade) const = 0;
  // Reads the document and writes its row; returns the progress text. Throws on a document that
  // is not one, and on a row that could not be written.
  virtual std::string Write(const std::string& documento) = 0;

  // A progress line and a log line of the same text.
  void Report(const std::string& texto) const;
  void Log(const std::string& texto) const;

  TDM& FDM;
  WriteSession FSessao;  // the run's prepared statements and new keys
  ProgressView* FMemo;
  const Clock* FClock;
  TFuncoesIFood FFuncoes;

 private:
  void MoveTo(const std::string& pDir, const std::string& pFile, const std::string& pasta);

  Description FDescription;
};
