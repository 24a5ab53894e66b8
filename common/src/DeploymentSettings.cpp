/*
 * Loads the deployment's INI settings into a process-wide object. Deployment() reads the default
 * file on its first call and returns the object. SetDeployment swaps in a copy and keeps the
 * earlier objects alive, so references handed out before the swap stay valid. Each Read passes the
 * field's current value as the default, so a missing key leaves the struct's own default.
 */
#include "common/DeploymentSettings.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/IniFile.h"
#include "platform/Paths.h"

namespace {
std::mutex gMutex;
std::shared_ptr<const DeploymentSettings> gCurrent;

// The field's value on entry is the default when the key is missing.
void Read(const IniFile& ini, const char* section, const char* key, std::string& value) {
  value = ini.ReadString(section, key, value);
}
void Read(const IniFile& ini, const char* section, const char* key, std::int32_t& value) {
  value = ini.ReadInteger(section, key, value);
}
void Read(const IniFile& ini, const char* section, const char* key, bool& value) {
  value = ini.ReadBool(section, key, value);
}
void Read(const IniFile& ini, const char* section, const char* key, std::filesystem::path& value) {
  value = ini.ReadString(section, key, value.string());
}
}  // namespace

// An explicit Firebird Banco wins. Otherwise, with Pasta "/opt/x", the result is
// "/opt/x/DADOS/DADOS.FDB".
std::string DeploymentSettings::DatabasePath() const {
  if (!firebird.Banco.empty()) return firebird.Banco;
  return (produto.Pasta / "DADOS" / "DADOS.FDB").string();
}

std::filesystem::path DeploymentSettings::BackupFolder() const { return produto.Pasta / "BACKUP"; }

std::int32_t DeploymentSettings::Servicos::Intervalo(const std::string& key,
                                                     std::int32_t fallback) const {
  // Keys match without regard to case, like every INI key; a value that is not a number (or is
  // negative) keeps the default.
  for (const auto& [name, seconds] : Intervalos) {
    // If two stored keys differ only in case, the first one in map order answers.
    if (platform::SameNameIgnoringCase(name, key)) return seconds < 0 ? fallback : seconds;
  }
  return fallback;
}

DeploymentSettings DeploymentSettings::Load(const std::filesystem::path& file) {
  DeploymentSettings s;
  const IniFile ini(file);
  Read(ini, "Produto", "Pasta", s.produto.Pasta);
  Read(ini, "Firebird", "Servidor", s.firebird.Servidor);
  Read(ini, "Firebird", "Banco", s.firebird.Banco);
  Read(ini, "Firebird", "Usuario", s.firebird.Usuario);
  Read(ini, "Firebird", "Senha", s.firebird.Senha);
  Read(ini, "Firebird", "BibliotecaCliente", s.firebird.BibliotecaCliente);
  Read(ini, "Firebird", "TempoBackupMs", s.firebird.TempoBackupMs);
  Read(ini, "FTPBackup", "Host", s.ftpBackup.Host);
  Read(ini, "FTPBackup", "Porta", s.ftpBackup.Porta);
  Read(ini, "FTPBackup", "Usuario", s.ftpBackup.Usuario);
  Read(ini, "FTPBackup", "Senha", s.ftpBackup.Senha);
  Read(ini, "FTPBackup", "Dominio", s.ftpBackup.Dominio);
  Read(ini, "FTPBackup", "TempoConexaoMs", s.ftpBackup.TempoConexaoMs);
  Read(ini, "FTPGestor", "Host", s.ftpGestor.Host);
  Read(ini, "FTPGestor", "Porta", s.ftpGestor.Porta);
  Read(ini, "FTPGestor", "Usuario", s.ftpGestor.Usuario);
  Read(ini, "FTPGestor", "Senha", s.ftpGestor.Senha);
  Read(ini, "FTPGestor", "TempoConexaoMs", s.ftpGestor.TempoConexaoMs);
  Read(ini, "Gestor", "URL", s.gestor.URL);
  Read(ini, "Atualizacao", "URL", s.atualizacao.URL);
  Read(ini, "PostgreSQL", "PastaBin", s.postgresql.PastaBin);
  Read(ini, "PostgreSQL", "Host", s.postgresql.Host);
  Read(ini, "PostgreSQL", "Porta", s.postgresql.Porta);
  Read(ini, "PostgreSQL", "Usuario", s.postgresql.Usuario);
  Read(ini, "PostgreSQL", "Senha", s.postgresql.Senha);
  Read(ini, "PostgreSQL", "Banco", s.postgresql.Banco);
  Read(ini, "PostgreSQL", "TempoDumpMs", s.postgresql.TempoDumpMs);
  Read(ini, "Dominios", "Delivery", s.dominios.Delivery);
  Read(ini, "Dominios", "Gerente", s.dominios.Gerente);
  Read(ini, "Segredos", "SaltToken", s.segredos.SaltToken);
  Read(ini, "HTTP", "TempoConexaoMs", s.http.TempoConexaoMs);
  Read(ini, "HTTP", "CertificadosCA", s.http.CertificadosCA);
  Read(ini, "IFood", "URL", s.ifood.URL);
  Read(ini, "IFood", "ClientId", s.ifood.ClientId);
  Read(ini, "IFood", "ClientSecret", s.ifood.ClientSecret);
  Read(ini, "IFood", "ClientIdHomologacao", s.ifood.ClientIdHomologacao);
  Read(ini, "IFood", "ClientSecretHomologacao", s.ifood.ClientSecretHomologacao);
  Read(ini, "IFoodPOS", "Ativo", s.ifoodPos.Ativo);
  Read(ini, "IFoodPOS", "URL", s.ifoodPos.URL);
  Read(ini, "IFoodPOS", "ClientId", s.ifoodPos.ClientId);
  Read(ini, "IFoodPOS", "ClientSecret", s.ifoodPos.ClientSecret);
  Read(ini, "Site", "URL", s.site.URL);
  Read(ini, "Site", "URLDespacho", s.site.URLDespacho);
  Read(ini, "Retaguarda", "Host", s.retaguarda.Host);
  Read(ini, "BPO", "URL", s.bpo.URL);
  Read(ini, "BPO", "Senha", s.bpo.Senha);
  Read(ini, "BPO", "Cliente", s.bpo.Cliente);
  Read(ini, "Dashboard", "URLVendas", s.dashboard.URLVendas);
  Read(ini, "Dashboard", "URLTotais", s.dashboard.URLTotais);
  Read(ini, "Dashboard", "TokenTotais", s.dashboard.TokenTotais);
  Read(ini, "CEP", "URL", s.cep.URL);
  Read(ini, "CEP", "TempoLimiteMs", s.cep.TempoLimiteMs);
  // Every key of [Servicos] is stored; a value the INI cannot read as a number is stored as -1,
  // which Intervalo then treats as absent.
  for (const std::string& key : ini.ReadSection("Servicos")) {
    s.servicos.Intervalos[key] = ini.ReadInteger("Servicos", key, -1);
  }
  Read(ini, "Sistema", "PastaAutostart", s.sistema.PastaAutostart);
  Read(ini, "Sistema", "OrigemAtalho", s.sistema.OrigemAtalho);
  Read(ini, "Sistema", "FormatoData", s.sistema.FormatoData);
  Read(ini, "Sistema", "SeparadorDecimal", s.sistema.SeparadorDecimal);
  Read(ini, "Sistema", "TempoEncerramentoMs", s.sistema.TempoEncerramentoMs);
  return s;
}

std::filesystem::path DeploymentSettings::DefaultFile() {
  // A non-empty IMPLANTACAO_INI takes precedence over the file beside the executable.
  if (const char* env = std::getenv("IMPLANTACAO_INI"); env && *env) return env;
  return platform::ExecutableDir() / "implantacao.ini";
}

// The reference outlives the lock because the object is held by gCurrent, or later by retired.
const DeploymentSettings& Deployment() {
  std::lock_guard lock(gMutex);
  if (!gCurrent) {
    gCurrent = std::make_shared<const DeploymentSettings>(
        DeploymentSettings::Load(DeploymentSettings::DefaultFile()));
  }
  return *gCurrent;
}

void SetDeployment(const DeploymentSettings& settings) {
  std::lock_guard lock(gMutex);
  // The previous object is kept alive: callers may still hold a reference to it.
  static std::vector<std::shared_ptr<const DeploymentSettings>> retired;
  // Grows by one on each replacement and is never emptied.
  if (gCurrent) retired.push_back(gCurrent);
  gCurrent = std::make_shared<const DeploymentSettings>(settings);
}
