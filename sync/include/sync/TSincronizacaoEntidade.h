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

class Clock;
class Persistent;
class ProgressView;
class Query;
class TDM;

class TSincronizacaoEntidade {
 public:
  // What tells the two tables apart.
  struct Tabela {
    std::string Selecao;              // the rows not yet synchronized
    std::string Marcacao;             // marks one row, parameter named like Chave
    std::string Chave;                // the key column, "CAT_001"
    std::string Pesquisa;             // "CAT": files named "*CAT.json"
    std::string SufixoArquivo;        // after the key: "_CAT.json"
    std::string TextoExportando;      // "Exportando categoria "
    std::string LogSucesso;           // logged after each exported row; empty for none
    bool LogVazioAoExportar = false;  // an empty log line before the export
    std::string CabecalhoErro;        // "TSincronizacaoCategoria.Importar: "
  };

  // How an import of one file ended.
  enum class Importacao {
    Importado,  // written; move it with Arquivar once the transaction is committed
    Erro,       // moved to "Erro"
    Ausente,    // gone before it was read (another reader took it)
  };

  virtual ~TSincronizacaoEntidade() = default;
  TSincronizacaoEntidade(const TSincronizacaoEntidade&) = delete;
  TSincronizacaoEntidade& operator=(const TSincronizacaoEntidade&) = delete;

  // Writes one document file of each row not yet synchronized into pasta (made when missing),
  // each under a temporary name and then renamed, so a peer never reads half a file. Returns
  // the keys of the rows written; a row that fails is reported and left out.
  std::vector<std::int32_t> Exportar(const std::string& pasta);
  // Marks these rows synchronized (sincronizado = 1), in one transaction. Throws EDatabaseError.
  void Marcar(const std::vector<std::int32_t>& chaves);

  // The files of pasta to import now: the "*CAT.json" or "*MAT.json" of any letter case, oldest
  // export first (by the time in the name, then the key), leaving out a file changed within the
  // last 60 s (its peer may still be writing it).
  [[nodiscard]] std::vector<std::string> Listar(const std::string& pasta) const;
  // Imports the file pFile of pDir. A file that cannot be read, is not a document or cannot be
  // written goes to pDir/Erro with its log lines. Throws only when the database is gone (the
  // file stays for the next run).
  Importacao Importar(const std::string& pDir, const std::string& pFile);
  // Moves an imported file into pDir/Importados (made when missing); a failure is logged.
  void Arquivar(const std::string& pDir, const std::string& pFile);

 protected:
  TSincronizacaoEntidade(TDM& dm, ProgressView* memo, const Clock* clock, Tabela tabela);

  // A new, empty entity of the table (filled from a row to be exported).
  [[nodiscard]] virtual std::unique_ptr<Persistent> NovaEntidade() const = 0;
  [[nodiscard]] virtual std::int32_t ChaveDe(const Persistent& entidade) const = 0;
  // Reads the document and writes its row; returns the progress text. Throws on a document that
  // is not one, and on a row that could not be written.
  virtual std::string Gravar(const std::string& documento) = 0;

  // A progress line and a log line of the same text.
  void Registrar(const std::string& texto) const;
  void Log(const std::string& texto) const;

  TDM& FDM;
  ProgressView* FMemo;
  const Clock* FClock;
  TFuncoesIFood FFuncoes;

 private:
  void MoverPara(const std::string& pDir, const std::string& pFile, const std::string& pasta);

  Tabela FTabela;
};
