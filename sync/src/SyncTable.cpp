#include "sync/SyncTable.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <tuple>

#include "common/ProgressView.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "documents/JsonMapping.h"
#include "platform/Paths.h"
#include "text/AsciiText.h"
#include "text/Errors.h"
#include "text/SystemFormat.h"
#include "text/Utf8.h"

namespace fs = std::filesystem;

namespace {

const std::string kDirLog = "SINCRONIZACAO\\";
const std::string kPadraoNome = "dd_mm_yyyy_hh_nn_ss";
// A file changed more recently than this may still be being written by its peer.
constexpr std::int64_t kIdadeMinimaMs = 60'000;
// A document is a few kilobytes; anything far larger is no document, and is not read whole.
constexpr std::uintmax_t kTamanhoMaximo = 16u << 20;
// How much of a refused file goes into the log.
constexpr size_t kTextoMaximoNoLog = 64u << 10;

fs::path Pasta(const std::string& pasta) { return platform::InWorkingDir(pasta); }

std::optional<TDateTime> ModificadoEm(const fs::path& arquivo) {
  std::error_code ec;
  const auto quando = fs::last_write_time(arquivo, ec);
  if (ec) return std::nullopt;
  const auto sistema = std::chrono::file_clock::to_sys(quando);
  return TDateTime::FromLocalTimeT(std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(sistema)));
}

bool Utf8Valido(std::string_view texto) {
  for (size_t i = 0; i < texto.size();) {
    const utf8::Char c = utf8::Next(texto, i);
    if (!c.valid) return false;
    i += c.size;
  }
  return true;
}

// The whole file as UTF-8: kept when it is valid UTF-8, read as Windows-1252 otherwise (a peer
// on the product's own platform writes its code page). Throws when it cannot be read.
std::string LerDocumento(const fs::path& arquivo) {
  std::error_code ec;
  const std::uintmax_t tamanho = fs::file_size(arquivo, ec);
  if (ec)
    throw std::runtime_error("Não foi possível ler " + arquivo.string() + ": " + ec.message());
  if (tamanho > kTamanhoMaximo) {
    throw EConvertError("Arquivo de " + std::to_string(tamanho) + " bytes não é um documento");
  }
  std::ifstream in(arquivo, std::ios::binary);
  std::string texto;
  texto.resize(static_cast<size_t>(tamanho));
  if (!in || !in.read(texto.data(), static_cast<std::streamsize>(texto.size()))) {
    throw std::runtime_error("Não foi possível ler " + arquivo.string());
  }
  return Utf8Valido(texto) ? texto : Windows1252ToUtf8(texto);
}

// Writes under a temporary name, then renames: a reader sees the whole file or none, and a
// failure leaves nothing behind.
void GravarInteiro(const fs::path& arquivo, const std::string& texto) {
  const fs::path temporario = arquivo.string() + ".tmp";
  try {
    std::ofstream out(temporario, std::ios::binary | std::ios::trunc);
    out << texto;
    out.close();
    if (!out) throw std::runtime_error("Não foi possível gravar " + temporario.string());
    fs::rename(temporario, arquivo);
  } catch (...) {
    std::error_code ec;
    fs::remove(temporario, ec);
    throw;
  }
}

// Export time and key of an exchange file's name ("10_12_2026_14_05_00_7_CAT.json").
struct NomeDeTroca {
  std::optional<TDateTime> Horario;
  std::int64_t Chave = 0;
};

NomeDeTroca LerNome(const std::string& nome) {
  NomeDeTroca lido;
  if (nome.size() <= kPadraoNome.size() || nome[kPadraoNome.size()] != '_') return lido;
  try {
    lido.Horario = ParseDateTime(kPadraoNome, nome.substr(0, kPadraoNome.size()));
  } catch (const std::invalid_argument&) {
    return lido;
  }
  for (size_t i = kPadraoNome.size() + 1; i < nome.size() && nome[i] >= '0' && nome[i] <= '9';
       ++i) {
    if (lido.Chave < 1'000'000'000'000) lido.Chave = lido.Chave * 10 + (nome[i] - '0');
  }
  return lido;
}

}  // namespace

SyncTable::SyncTable(TDM& dm, ProgressView* memo, const Clock* clock, Description description)
    : FDM(dm),
      FSessao(dm),
      FMemo(memo),
      FClock(clock),
      FFuncoes(clock),
      FDescription(std::move(description)) {}

void SyncTable::Report(const std::string& texto) const {
  InserirLinhaProgresso(FMemo, texto, FClock);
  Log(texto);
}

void SyncTable::Log(const std::string& texto) const { FFuncoes.GravarLog(texto, kDirLog); }

std::vector<std::int32_t> SyncTable::Exportar(const std::string& pasta) {
  const fs::path destino = Pasta(pasta);
  fs::create_directories(destino);
  if (FDescription.EmptyLogBeforeExport) Log("");

  // The count is for the progress lines only; the rows are read as they come.
  Query contagem(FDM.conexao);
  contagem.SetSQL("SELECT COUNT(*) AS N FROM (" + FDescription.Selection + ")");
  contagem.Open();
  const std::int64_t total = contagem.FieldByName("N").AsLargeInt();
  contagem.Close();

  Query query(FDM.conexao);
  query.SetSQL(FDescription.Selection);
  query.Open();
  std::vector<std::int32_t> escritas;
  for (std::int64_t i = 1; !query.Eof(); query.Next(), ++i) {
    const std::string progresso =
        FDescription.ExportingText + std::to_string(i) + " de " + std::to_string(total);
    Report(progresso);
    try {
      const std::unique_ptr<Persistent> entidade = NewEntity();
      TFuncoesIFood::SerializarObjeto(query, *entidade);
      const std::int32_t chave = KeyOf(*entidade);
      const std::string nome = FormatDateTime(kPadraoNome, ClockOr(FClock).Now()) + "_" +
                               std::to_string(chave) + FDescription.FileSuffix;
      GravarInteiro(destino / nome, ToJsonString(*entidade) + "\r\n");
      escritas.push_back(chave);
      if (!FDescription.SuccessLog.empty()) Log(FDescription.SuccessLog);
    } catch (const std::exception& e) {
      Report(FDescription.ExportingText + "Erro: " + e.what());
    }
  }
  InserirLinhaProgresso(FMemo, "", FClock);
  return escritas;
}

void SyncTable::Mark(const std::vector<std::int32_t>& chaves) {
  if (chaves.empty()) return;
  Transaction transacao(FDM.conexao);
  Query query(FDM.conexao);
  query.SetSQL(FDescription.Marking);
  for (const std::int32_t chave : chaves) {
    query.ParamByName(FDescription.KeyColumn).SetInteger(chave);
    query.ExecSQL();
  }
  transacao.Commit();
}

std::vector<std::string> SyncTable::List(const std::string& pasta) const {
  const fs::path origem = Pasta(pasta);
  const TDateTime agora = ClockOr(FClock).Now();
  struct Item {
    TDateTime Horario;
    std::int64_t Chave;
    std::string Nome;
  };
  std::vector<Item> itens;
  for (std::string& nome : FFuncoes.ListarArquivos(origem.string(), false, FDescription.Pattern)) {
    const std::optional<TDateTime> modificado = ModificadoEm(origem / nome);
    if (!modificado) continue;  // gone meanwhile
    const std::int64_t idade = agora.Msecs - modificado->Msecs;
    // A file dated far in the future (a peer whose clock runs ahead) does not wait for ever.
    if (idade < kIdadeMinimaMs && idade > -kIdadeMinimaMs) continue;
    const NomeDeTroca lido = LerNome(nome);
    itens.push_back({lido.Horario.value_or(*modificado), lido.Chave, std::move(nome)});
  }
  // Oldest export first, so that a later change of the same row is applied last.
  std::sort(itens.begin(), itens.end(), [](const Item& a, const Item& b) {
    return std::tie(a.Horario, a.Chave, a.Nome) < std::tie(b.Horario, b.Chave, b.Nome);
  });
  std::vector<std::string> nomes;
  nomes.reserve(itens.size());
  for (Item& item : itens) nomes.push_back(std::move(item.Nome));
  return nomes;
}

SyncTable::ImportResult SyncTable::Importar(const std::string& pDir, const std::string& pFile) {
  const fs::path arquivo = Pasta(pDir) / pFile;
  std::string documento;
  try {
    documento = LerDocumento(arquivo);
  } catch (const std::exception& e) {
    std::error_code ec;
    if (!fs::exists(arquivo, ec)) return ImportResult::Gone;
    Log(FDescription.ErrorHeading);
    Log(e.what());
    Log("");
    MoveTo(pDir, pFile, "Erro");
    return ImportResult::Refused;
  }
  try {
    Report(Write(documento));
    return ImportResult::Imported;
  } catch (const std::exception& e) {
    // Without the database nothing of this file was refused: it stays for the next run.
    if (!FDM.conexao.Connected()) {
      throw EDatabaseError("Conexão com o banco de dados perdida ao importar " + pFile + ": " +
                           e.what());
    }
    Log(FDescription.ErrorHeading);
    Log(e.what());
    Log(documento.size() > kTextoMaximoNoLog ? documento.substr(0, kTextoMaximoNoLog) + "..."
                                             : documento);
    Log("");
    MoveTo(pDir, pFile, "Erro");
    return ImportResult::Refused;
  }
}

void SyncTable::Archive(const std::string& pDir, const std::string& pFile) {
  MoveTo(pDir, pFile, "Importados");
}

void SyncTable::MoveTo(const std::string& pDir, const std::string& pFile,
                       const std::string& pasta) {
  try {
    const fs::path destino = platform::ResolvePath(Pasta(pDir), pasta);
    fs::create_directories(destino);
    fs::rename(Pasta(pDir) / pFile, destino / pFile);
  } catch (const std::exception& e) {
    Log(FDescription.ErrorHeading + "não foi possível mover " + pFile + " para " + pasta + ": " +
        e.what());
  }
}
