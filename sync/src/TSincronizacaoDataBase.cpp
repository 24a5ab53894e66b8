/*
 * Runs one sync between databases when the switch is on. It exports pending categories and
 * materials to each destination's output folder and marks the rows that every such destination
 * received. It then imports each input folder, categories before materials, in transactions of at
 * most kArquivosPorTransacao files. A stop token is checked between steps, and each visited
 * destination is stamped with the run time. Sincronizar runs the same on a data module of its own
 * and logs any error.
 */
#include "sync/TSincronizacaoDataBase.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/ProgressView.h"
#include "common/TFuncoesIFood.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "orders/TSQL.h"
#include "sync/TSincronizacaoCategoria.h"
#include "sync/TSincronizacaoMateriais.h"
#include "text/PlainText.h"

namespace {

const std::string kDirLog = "SINCRONIZACAO\\";
// Files imported per transaction: a crash loses at most this much work (the files stay and are
// imported again), and the point-of-sale program, which numbers the same tables, never waits
// long on new rows that it cannot see yet.
constexpr size_t kArquivosPorTransacao = 50;

struct Destino {
  std::int32_t Id = 0;
  std::string Descricao;
  std::string PastaSaida;
  std::string PastaEntrada;
};

// The two exchangers are built with the run, so each keeps one write session on the run's module
// for the whole run.
class SyncRun {
 public:
  SyncRun(TDM& dm, ProgressView* memo, const Clock* clock, std::stop_token stop)
      : FDM(dm),
        FMemo(memo),
        FClock(clock),
        FStop(std::move(stop)),
        FFuncoes(clock),
        FCategorias(dm, memo, clock),
        FMateriais(dm, memo, clock) {}

  void Exportar() {
    Report("Iniciado a Exportação de dados");
    const std::vector<Destino> destinos = Destinos();
    size_t comSaida = 0;
    // A row is marked only when its count reaches comSaida. For example, with three destinations,
    // one of them without an output folder, a row written to both of the others is marked; a row
    // written to only one is not.
    for (const Destino& d : destinos) comSaida += IsBlank(d.PastaSaida, " \t") ? 0 : 1;
    // How many destinations received each row; marked are those that all received.
    std::map<std::int32_t, size_t> categorias;
    std::map<std::int32_t, size_t> materiais;
    for (const Destino& d : destinos) {
      if (FStop.stop_requested()) return;
      Report("Exportação para " + d.Descricao);
      if (!IsBlank(d.PastaSaida, " \t")) {
        try {
          // A failed export is reported and the loop moves on to the next destination. A lost
          // connection instead ends the whole run.
          for (const std::int32_t k : FCategorias.Exportar(d.PastaSaida)) ++categorias[k];
          for (const std::int32_t k : FMateriais.Exportar(d.PastaSaida)) ++materiais[k];
        } catch (const std::exception& e) {
          if (!FDM.conexao.Connected()) throw;
          Report("Erro na exportação para " + d.Descricao + ": " + e.what());
        }
      }
      // The destination is stamped even when it has no output folder or its export failed.
      Carimbar(d);
    }
    // This is reached only if no stop was requested during the loop, so a stopped run marks
    // nothing and its rows are exported again next time.
    FCategorias.Mark(RecebidasPorTodos(categorias, comSaida));
    FMateriais.Mark(RecebidasPorTodos(materiais, comSaida));
    Report("Exportação de dados Concluido");
  }

  void Importar() {
    Report("Iniciado a Importação de dados");
    for (const Destino& d : Destinos()) {
      if (FStop.stop_requested()) return;
      if (!IsBlank(d.PastaEntrada, " \t")) {
        // Categories first: materials name theirs.
        ImportarPasta(FCategorias, d.PastaEntrada);
        ImportarPasta(FMateriais, d.PastaEntrada);
        if (FStop.stop_requested()) return;
      }
      Carimbar(d);
    }
    Report("Importação de dados concluida.");
  }

 private:
  void Report(const std::string& texto) const {
    InserirLinhaProgresso(FMemo, texto, FClock);
    FFuncoes.GravarLog(texto, kDirLog);
  }

  std::vector<Destino> Destinos() {
    Query query(FDM.conexao);
    query.SetSQL("SELECT * FROM empresa_sincronizacao");
    query.Open();
    std::vector<Destino> destinos;
    for (; !query.Eof(); query.Next()) {
      destinos.push_back({query.FieldByName("ID").AsInteger(),
                          query.FieldByName("DESCRICAO").AsString(),
                          query.FieldByName("PASTASAIDA").AsString(),
                          query.FieldByName("PASTAENTRADA").AsString()});
    }
    return destinos;
  }

  // Keys counted by exactly the given number of destinations. With no output folder anywhere, no
  // key was counted, so none is returned.
  static std::vector<std::int32_t> RecebidasPorTodos(const std::map<std::int32_t, size_t>& contagem,
                                                     size_t destinos) {
    std::vector<std::int32_t> chaves;
    for (const auto& [chave, n] : contagem) {
      if (n == destinos) chaves.push_back(chave);
    }
    return chaves;
  }

  // The time of the last run that visited the destination; a failure is only logged.
  void Carimbar(const Destino& d) {
    try {
      Query query(FDM.conexao);
      query.SetSQL(
          "UPDATE empresa_sincronizacao SET DataHoraUltimaSinc = :DataHoraUltimaSinc WHERE id = "
          ":ID");
      query.ParamByName("DataHoraUltimaSinc").SetDateTime(ClockOr(FClock).Now());
      query.ParamByName("ID").SetInteger(d.Id);
      query.ExecSQL();
    } catch (const std::exception& e) {
      // Only a lost connection stops the run; any other failure leaves the stamp stale and is
      // logged.
      if (!FDM.conexao.Connected()) throw;
      FFuncoes.GravarLog(e.what());
    }
  }

  void ImportarPasta(SyncTable& tabela, const std::string& pasta) {
    const std::vector<std::string> arquivos = tabela.List(pasta);
    // Files are taken in List's order, in batches. For example, 120 files make batches of 50, 50
    // and 20.
    for (size_t inicio = 0; inicio < arquivos.size() && !FStop.stop_requested();
         inicio += kArquivosPorTransacao) {
      const size_t fim = std::min(arquivos.size(), inicio + kArquivosPorTransacao);
      std::vector<std::string> importados;
      Transaction transacao(FDM.conexao);
      for (size_t i = inicio; i < fim && !FStop.stop_requested(); ++i) {
        if (tabela.Importar(pasta, arquivos[i]) == SyncTable::ImportResult::Imported) {
          importados.push_back(arquivos[i]);
        }
      }
      // The batch commits even when it was stopped partway or had refused files. Files are
      // archived only after the commit, so a failed commit leaves them in place to be imported
      // again.
      transacao.Commit();
      for (const std::string& arquivo : importados) tabela.Archive(pasta, arquivo);
    }
  }

  TDM& FDM;
  ProgressView* FMemo;
  const Clock* FClock;
  std::stop_token FStop;
  TFuncoesIFood FFuncoes;
  TSincronizacaoCategoria FCategorias;
  TSincronizacaoMateriais FMateriais;
};

}  // namespace

bool SyncSwitchedOn(TDM& dm) {
  Query query(dm.conexao);
  query.SetSQL(BuscarSincronizacaoDados());
  query.Open();
  // A missing settings row counts as off.
  return !query.Eof() && query.FieldByName("SICRONIZACAO_DADOS").AsBoolean();
}

TSincronizacaoDataBase::TSincronizacaoDataBase(ProgressView* memo, const Clock* clock)
    : FMemo(memo), FClock(clock) {}

void TSincronizacaoDataBase::Executar(TDM& dm, const std::stop_token& stop) {
  InserirLinhaProgresso(FMemo, "Iniciado a Sincronização de dados entre bases", FClock);
  // With the switch off, nothing runs, and only the start and end lines are shown.
  if (SyncSwitchedOn(dm)) {
    SyncRun execucao(dm, FMemo, FClock, stop);
    execucao.Exportar();
    // A stop between the phases returns without writing the closing line.
    if (stop.stop_requested()) return;
    execucao.Importar();
    if (stop.stop_requested()) return;
  }
  InserirLinhaProgresso(FMemo, "Sincronização de dados entre bases concluido", FClock);
}

void TSincronizacaoDataBase::Sincronizar() {
  try {
    // The run's own connection, released with the module whatever happens.
    const auto dm = std::make_unique<TDM>();
    dm->DataModuleCreate();
    Executar(*dm);
  } catch (const std::exception& e) {
    // Any failure ends here as one log line in the sync folder, including a lost connection that
    // the run rethrew.
    TFuncoesIFood(FClock).GravarLog(std::string("Erro de integração: ") + e.what(), kDirLog);
  }
}
