/*
 * Reports this machine to the manager server by POST. UltimoBackup and AberturaServer send the
 * CNPJ and the percent-encoded serial of drive C in the query string. DetalhesFood sends a JSON
 * body with the e-mail and three flags. Each call passes 30000 to Consumir and ignores the result.
 * Any std::exception is written to the log under kDirErros instead of reaching the caller.
 */
#include "backup/TIntegradorGestor.h"

#include <exception>

#include "common/DeploymentSettings.h"
#include "common/TFuncoesIFood.h"
#include "database/TConfigECommerce.h"
#include "net/TAPI.h"
#include "net/UrlEncoding.h"
#include "text/SystemFormat.h"

namespace {

// The folder given to GravarLog for failures, apart from the pDir that the request itself logs to.
const std::string kDirErros = "GESTOR\\";

// The manager server's address of a page under "/gestor/".
std::string EnderecoGestor(const std::string& paginaEConsulta) {
  std::string base = Deployment().gestor.URL;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/gestor/" + paginaEConsulta;
}

std::string SerialHD() { return PercentEncode(TFuncoesIFood::NumeroSerieHD("C")); }

// UltimoBackup and AberturaServer: the CNPJ and the disk serial, no body.
void Relatar(const std::string& operacao, const std::string& pagina, const std::string& pDir,
             const Clock* clock) {
  const TFuncoesIFood funcoes(clock);
  try {
    const TConfigECommerce config;
    const std::string cnpj = TFuncoesIFood::preparaString(config.CNPJ, true);
    TAPI api(true, clock);
    // The CNPJ is percent-encoded here and the serial inside SerialHD, so both query values are
    // escaped.
    api.URL = EnderecoGestor(pagina + "?cnpj=" + PercentEncode(cnpj) + "&serialHD=" + SerialHD());
    api.Method = TMethod::POST;
    api.Dir_Log = pDir;
    (void)api.Consumir(30000);
  } catch (const std::exception& e) {
    funcoes.GravarLog(operacao + e.what(), kDirErros);
  }
}

// Bare digits, placed unquoted in the DetalhesFood body, so the flags arrive as JSON numbers:
// IfoodAtivo true gives "ifood": 1.
std::string ZeroOuUm(bool ligado) { return ligado ? "1" : "0"; }

}  // namespace

void TIntegradorGestor::UltimoBackup(const std::string& pDir, const Clock* clock) {
  Relatar("UltimoBackup", "_ultimoBackup.php", pDir, clock);
}

void TIntegradorGestor::AberturaServer(const std::string& pDir, const Clock* clock) {
  Relatar("AberturaServer", "_aberturaServer.php", pDir, clock);
}

void TIntegradorGestor::DetalhesFood(const std::string& pDir, const Clock* clock) {
  const TFuncoesIFood funcoes(clock);
  try {
    const TConfigECommerce config;
    // The e-mail goes in as it is stored, unescaped, as the manager server has always read it.
    const std::string corpo = Format(R"({"email": "%S","ifood": %S,"site": %S, "vendas": %S})",
                                     {config.Email, ZeroOuUm(config.IfoodAtivo),
                                      ZeroOuUm(config.Ativo), ZeroOuUm(config.VendasAtivo)});
    TAPI api(true, clock);
    api.URL = EnderecoGestor("_detalhesFood.php?serialHD=" + SerialHD());
    api.Method = TMethod::POST;
    api.Params.SetText(corpo);
    api.Dir_Log = pDir;
    funcoes.GravarLog("AberturaServer: " + api.URL);
    funcoes.GravarLog("AberturaServer: " + corpo);
    (void)api.Consumir(30000);
  } catch (const std::exception& e) {
    funcoes.GravarLog("AberturaServer ERRO: " + std::string(e.what()), kDirErros);
  }
}
