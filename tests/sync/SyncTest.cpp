/*
 * Helpers for the sync tests. Each test gets two store databases copied from a seeded model file,
 * and a Loja per store to run SQL and insert rows. Other functions read logs, folder contents and
 * progress lines with their timestamp prefixes cut. The model is built once per distinct schema
 * and seed text and then copied. The constructor installs the deployment settings, and the
 * destructor resets them.
 */
#include "SyncTest.h"

#include <unistd.h>

#include <algorithm>
#include <functional>

#include "platform/Paths.h"
#include "text/SystemFormat.h"

namespace synctest {

namespace {

ConnectionParams ParamsOf(const DeploymentSettings& s) {
  return {s.DatabasePath(), s.firebird.Servidor, s.firebird.Usuario, s.firebird.Senha, ""};
}

// The seeded point-of-sale database, made once per schema and copied for each store of each
// test: making one takes seconds, copying a closed file does not.
fs::path Modelo() {
  std::string conteudo;
  // The model's name carries a hash of both fixture texts, so editing either builds a new model
  // instead of reusing a stale one.
  for (const char* nome : {"schema.sql", "seed.sql"}) {
    conteudo += harness::ReadFile(harness::TestDataDir() / "fixtures" / nome);
  }
  const fs::path modelo = harness::BinaryDir() / "sync-modelos" /
                          ("pdv-" + std::to_string(std::hash<std::string>{}(conteudo)) + ".fdb");
  if (!fs::exists(modelo)) {
    fs::create_directories(modelo.parent_path());
    // Made under a name of its own, so test programs running side by side never copy half a file.
    const fs::path temporario = modelo.string() + "." + std::to_string(::getpid());
    // Clears a leftover from an earlier run that had the same process id.
    fs::remove(temporario);
    harness::CreateDatabase(temporario, /*seed=*/true);
    fs::rename(temporario, modelo);
  }
  return modelo;
}

// A store's database: a copy of the model reached through the test server.
ConnectionParams NovaLoja(const DeploymentSettings& s, const fs::path& arquivo) {
  fs::create_directories(arquivo.parent_path());
  // Overwrites, so a copy left at this path by an earlier test is replaced.
  fs::copy_file(Modelo(), arquivo, fs::copy_options::overwrite_existing);
  ConnectionParams p = ParamsOf(s);
  p.Database = arquivo.string();
  return p;
}

}  // namespace

// Each row becomes a map from column name to text. NULL becomes <null>, timestamps keep
// milliseconds, and dates have no time, all in fixed patterns. Other types use AsString, which
// gives True or False for booleans.
std::vector<std::map<std::string, std::string>> Loja::Linhas(const std::string& sql) const {
  Query q(dm->conexao);
  q.SetSQL(sql);
  q.Open();
  std::vector<std::map<std::string, std::string>> linhas;
  for (; !q.Eof(); q.Next()) {
    std::map<std::string, std::string> linha;
    for (int i = 0; i < q.FieldCount(); ++i) {
      const Field& f = q.Fields(i);
      std::string valor;
      if (f.IsNull()) {
        valor = "<null>";
      } else if (f.DataType() == FieldType::TimeStamp) {
        valor = FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", f.AsDateTime());
      } else if (f.DataType() == FieldType::Date) {
        valor = FormatDateTime("yyyy-mm-dd", f.AsDateTime());
      } else {
        valor = f.AsString();
      }
      linha[f.FieldName()] = valor;
    }
    linhas.push_back(std::move(linha));
  }
  return linhas;
}

void Loja::IncluirDestino(const std::string& descricao, const std::string& saida,
                          const std::string& entrada) const {
  // Parent and child company are both 1, and each text is quoted through QuotedStr.
  Exec(
      "INSERT INTO EMPRESA_SINCRONIZACAO (DESCRICAO, IDEMPRESAPAI, IDEMPRESAFILHO, PASTASAIDA, "
      "PASTAENTRADA) VALUES (" +
      QuotedStr(descricao) + ", 1, 1, " + QuotedStr(saida) + ", " + QuotedStr(entrada) + ")");
}

// The first date's day is 1 + key mod 9: key 12 gives 2026-03-04. The other dates are fixed, and
// CAT_003 repeats the key.
void Loja::IncluirCategoria(int chave, const std::string& nome, int sincronizado) const {
  const std::string k = std::to_string(chave);
  Exec(
      "INSERT INTO CATEGORIA (CAT_001, EMP_001, CAT_002, SIT_001, USU_001_1, USU_001_2, "
      "USU_001_3, DAT_001_1, DAT_001_2, DAT_001_3, CAT_003, B_EXIBIR_ICONE, ARQUIVO_IMG, "
      "CODIGO_DEPARTAMENTO_BALANCA, INTEGRADO, SINCRONIZADO) VALUES (" +
      k + ", 1, " + QuotedStr(nome) + ", 1, 3, 4, 5, '2026-03-0" + std::to_string(1 + chave % 9) +
      " 08:15:30.250', '2026-04-01 09:00:00', '2026-05-01 10:30:00', " + k + ", TRUE, 'img/" + k +
      ".png', 7, FALSE, " + std::to_string(sincronizado) + ")");
}

void Loja::IncluirMaterial(int chave, const std::string& codigo, const std::string& nome, int seed,
                           int sincronizado) const {
  // Every other column from the table's own description, so a column the mapper left out would
  // show as a difference.
  Query colunas(dm->conexao);
  // Reads the MATERIAIS columns in position order, with type code, scale and character length from
  // the system tables.
  colunas.SetSQL(
      "SELECT TRIM(RF.RDB$FIELD_NAME) AS NOME, F.RDB$FIELD_TYPE AS TIPO, "
      "COALESCE(F.RDB$FIELD_SCALE, 0) AS ESCALA, COALESCE(F.RDB$CHARACTER_LENGTH, 0) AS TAMANHO "
      "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
      "WHERE RF.RDB$RELATION_NAME = 'MATERIAIS' ORDER BY RF.RDB$FIELD_POSITION");
  colunas.Open();
  // These four are set from the arguments, so the loop skips them. It also skips SINCRONIZADOBPO,
  // which stays out of the insert.
  std::string nomes = "MAT_001, MAT_003, MAT_004, SINCRONIZADO";
  std::string valores = std::to_string(chave) + ", " + QuotedStr(nome) + ", " + QuotedStr(codigo) +
                        ", " + std::to_string(sincronizado);
  // i counts every column, skipped ones too, so each value depends on the column's position.
  int i = 0;
  for (; !colunas.Eof(); colunas.Next(), ++i) {
    const std::string coluna = colunas.FieldByName("NOME").AsString();
    if (coluna == "MAT_001" || coluna == "MAT_003" || coluna == "MAT_004" ||
        coluna == "SINCRONIZADO" || coluna == "SINCRONIZADOBPO") {
      continue;
    }
    const int tipo = colunas.FieldByName("TIPO").AsInteger();
    const int escala = colunas.FieldByName("ESCALA").AsInteger();
    // Traced: seed 2 at position 10 gives n = 24. That yields FALSE, '2026-07-16', 24.2505, 24 or
    // 't24 d''x' depending on the branch.
    const int n = seed * 7 + i;
    std::string valor;
    if (tipo == 23) {
      valor = n % 2 ? "TRUE" : "FALSE";
    } else if (tipo == 12) {
      valor = "'2026-0" + std::to_string(1 + n % 9) + "-" + std::to_string(10 + n % 18) + "'";
    } else if (escala < 0) {
      valor = std::to_string(n) + ".2505";
    } else if (tipo == 7 || tipo == 8 || tipo == 16) {
      valor = std::to_string(n);
    } else {
      const int tamanho = colunas.FieldByName("TAMANHO").AsInteger();
      // Cut to the column's length before quoting, so QuotedStr's doubled apostrophe never counts
      // against it. A length of 0 gives ''.
      valor = QuotedStr(("t" + std::to_string(n) + " d'x").substr(0, tamanho));
    }
    nomes += ", " + coluna;
    valores += ", " + valor;
  }
  Exec("INSERT INTO MATERIAIS (" + nomes + ") VALUES (" + valores + ")");
}

DeploymentSettings SyncTest::Implantacao() {
  DeploymentSettings s;
  s.produto.Pasta = platform::WorkingDir() / "Quelora";
  s.firebird.Usuario = harness::FirebirdServer::kUser;
  s.firebird.Senha = harness::FirebirdServer::kPassword;
  s.firebird.Servidor = harness::FirebirdServer::Instance().Host();
  return s;
}

TDateTime SyncTest::Inicio() {
  // Five minutes ahead of the real clock, rounded down to the minute: 10:02:47.5 becomes
  // 10:07:00.000.
  const TDateTime agora = DefaultClock().Now().AddMinutes(5);
  return TDateTime{agora.Msecs - agora.Msecs % 60'000};
}

std::string SyncTest::Agora(std::string_view padrao) const {
  return FormatDateTime(padrao, clock.Now());
}

// A's database is placed at the deployment's own database path and B's under scratch/LojaB. The
// settings are installed only after both copies exist.
SyncTest::SyncTest()
    : A(NovaLoja(settings, settings.DatabasePath())),
      B(NovaLoja(settings, scratch / "LojaB" / "DADOS.FDB")) {
  SetDeployment(settings);
}

SyncTest::~SyncTest() { SetDeployment(DeploymentSettings{}); }

std::vector<std::string> SyncTest::Log(const std::string& pasta) const {
  // Every day's file: the mapper writes with the real clock, the engine with the test's.
  std::vector<fs::path> arquivos;
  std::error_code ec;
  // A missing folder gives an empty list, because an error just ends the loop.
  for (fs::directory_iterator it(platform::InWorkingDir("LOGS/" + pasta), ec), end;
       !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".txt") arquivos.push_back(it->path());
  }
  // yyyy-mm-dd file names sort in date order, so messages come oldest day first.
  std::sort(arquivos.begin(), arquivos.end());
  std::vector<std::string> mensagens;
  for (const fs::path& arquivo : arquivos) {
    for (const std::string& linha : harness::ReadLines(arquivo)) {
      // "yyyy-mm-dd hh:mm:ss - " before each message; empty lines have none.
      mensagens.push_back(linha.size() >= 22 ? linha.substr(22) : linha);
    }
  }
  return mensagens;
}

std::vector<std::string> SyncTest::Arquivos(const fs::path& pasta) {
  std::vector<std::string> nomes;
  std::error_code ec;
  // Regular files only, names without folder, sorted. A missing folder gives an empty list.
  for (fs::directory_iterator it(pasta, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file()) nomes.push_back(it->path().filename().string());
  }
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

std::vector<std::string> SyncTest::EmOrdem(const harness::ProgressRecorder& memo) {
  std::vector<std::string> linhas;
  const auto todas = memo.Lines();
  // Walks the recorder's lines backwards, so the last line returned is the recorder's first.
  for (auto it = todas.rbegin(); it != todas.rend(); ++it) {
    linhas.push_back(it->size() >= 22 ? it->substr(22) : *it);  // "dd/mm/yyyy hh:mm:ss : "
  }
  return linhas;
}

// True when any message contains the text anywhere, not only when it matches whole.
bool Contem(const std::vector<std::string>& mensagens, const std::string& texto) {
  return std::any_of(mensagens.begin(), mensagens.end(),
                     [&](const std::string& m) { return m.find(texto) != std::string::npos; });
}

}  // namespace synctest
