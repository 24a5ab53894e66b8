#include "orders/TPedidoBuscarCodCidade.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "common/DeploymentSettings.h"
#include "common/TFuncoesIFood.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "net/TAPI.h"
#include "orders/TSQL.h"

namespace {

// A shop sees a few thousand postal codes; past this the cache starts afresh.
constexpr std::size_t kMaxCache = 20000;

// The service's answers for the life of the process, by service address and postal code: the
// IBGE code, or the empty text for a code the service does not know.
class CepCache {
 public:
  std::optional<std::string> Find(const std::string& key) {
    std::lock_guard lock(FMutex);
    const auto it = FAnswers.find(key);
    if (it == FAnswers.end()) return std::nullopt;
    return it->second;
  }
  void Keep(const std::string& key, const std::string& ibge) {
    std::lock_guard lock(FMutex);
    if (FAnswers.size() >= kMaxCache) FAnswers.clear();
    FAnswers[key] = ibge;
  }

 private:
  std::mutex FMutex;
  std::map<std::string, std::string> FAnswers;
};

CepCache& Cache() {
  static CepCache cache;
  return cache;
}

std::string Digits(const std::string& text) {
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

// The IBGE code the service gives for an 8-digit postal code; empty when the service answers
// that it does not know the code. Throws when there is no usable answer.
std::string PerguntarServico(const std::string& base, const std::string& cep) {
  const DeploymentSettings& settings = Deployment();
  TAPI api(true);
  api.Options.ConnectTimeoutMs = settings.cep.TempoLimiteMs;
  api.Options.ReadTimeoutMs = settings.cep.TempoLimiteMs;
  api.URL = base + "/" + cep + "/json/";
  const std::string body = api.GetText();
  const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
  if (!answer.is_object()) throw std::runtime_error("resposta inválida do serviço de CEP: " + body);
  // An unknown code is {"erro": true} (older services send the text "true").
  if (answer.contains("erro")) return {};
  const auto ibge = answer.find("ibge");
  if (ibge == answer.end() || !ibge->is_string()) {
    throw std::runtime_error("resposta sem código IBGE do serviço de CEP: " + body);
  }
  return ibge->get<std::string>();
}

}  // namespace

TPedidoBuscarCodCidade::TPedidoBuscarCodCidade(TDM& dm, const Clock* clock)
    : FDM(dm), FClock(clock) {}

void TPedidoBuscarCodCidade::Executar() {
  Id_Cidade = 0;
  if (Cep.empty()) return;
  Id_Cidade = CidadeDoCep(Cep);
  // The store's own city stands in for an iFood customer's unknown one.
  if (Id_Cidade <= 0 && Ifood && !Cep_Restaurante.empty()) Id_Cidade = CidadeDoCep(Cep_Restaurante);
}

std::int32_t TPedidoBuscarCodCidade::CidadeDoCep(const std::string& cep) const {
  TFuncoesIFood funcao(FClock);
  try {
    const std::string& base = Deployment().cep.URL;
    if (base.empty()) {
      static std::once_flag avisado;
      std::call_once(avisado, [&] {
        funcao.GravarLog(
            "TPedidoBuscarCodCidade.Executar(): consulta de CEP desligada (CEP/URL vazio)", "");
      });
      return 0;
    }
    const std::string digitos = Digits(cep);
    if (digitos.size() != 8) throw std::runtime_error("CEP inválido: " + cep);
    const std::string chave = base + "|" + digitos;
    std::optional<std::string> ibge = Cache().Find(chave);
    if (!ibge) {
      ibge = PerguntarServico(base, digitos);
      Cache().Keep(chave, *ibge);
    }
    if (ibge->empty()) {
      funcao.GravarLog("TPedidoBuscarCodCidade.Executar(): CEP " + cep + " não encontrado", "");
      return 0;
    }
    // CIDADES keeps the code plain (3550308) or dotted (35.503.08).
    const std::string pontuado = ibge->substr(0, 2) + "." +
                                 ibge->substr(std::min<std::size_t>(2, ibge->size()), 3) + "." +
                                 ibge->substr(std::min<std::size_t>(5, ibge->size()), 2);
    TSQL sql;
    Query q(FDM.conexao);
    q.SetSQL(sql.BuscarCidade());
    q.ParamByName("IBGE").SetString(pontuado);
    q.ParamByName("IBGE2").SetString(*ibge);
    q.Open();
    const std::int32_t cidade = q.Eof() ? 0 : q.FieldByName("CID_001").AsInteger();
    q.Close();
    return cidade > 0 ? cidade : 0;
  } catch (const std::exception& e) {
    funcao.GravarLog(std::string("TPedidoBuscarCodCidade.Executar(): ") + e.what(), "");
    return 0;
  }
}
