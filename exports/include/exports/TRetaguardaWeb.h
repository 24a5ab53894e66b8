#pragma once
// TRetaguardaWeb keeps the store's products in step with the maker's web back-office, and looks
// up the store's ID there. Executar sends every product marked ENVIADO_SYNC = 'N' (in batches of
// 500, each batch's products that the back-office reports as created become 'S'), then takes the
// back-office's product list for the store: known barcodes get the new price and name, the
// others are inserted as new products. EnviarProduto asks for the client ID registered under the
// company's CNPJ.
//
//   TRetaguardaWeb web(dm, LerLojaRetaguarda());
//   web.Memo = progress;   // optional
//   web.Executar();        // never throws; what went wrong is logged and listed in Falhas()
//
// Requests go to Retaguarda/Host of the deployment settings; request lines are logged in the log
// root, product lines in "SINCRONIZACAO\". The object works on its own data module's connection
// and is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "text/Clock.h"
#include "text/Currency.h"

class TDM;
class ProgressView;
class BackOfficeClient;

// The store's identity at the back-office: Settings/idLoja and Settings/Matriz of
// configuracao.ini; -1 means not configured.
struct LojaRetaguarda {
  std::int32_t idLoja = -1;
  std::int32_t Matriz = -1;
};

// Reads both from configuracao.ini beside the executable (missing file or keys give -1).
[[nodiscard]] LojaRetaguarda LerLojaRetaguarda();

// The three addresses of the back-office API.
struct EnderecosRetaguarda {
  std::string Envio;        // POST of the pending products
  std::string Recebimento;  // + idLoja + "/" + Matriz: the store's product list
  std::string Empresas;     // + CNPJ: the company lookup

  // "https://" + host + "/api/produtos/insert-or-update", "http://" + host + "/api/produtos/",
  // "https://" + host + "/api/empresas/".
  [[nodiscard]] static EnderecosRetaguarda DoHost(const std::string& host);
};

class TRetaguardaWeb {
 public:
  static constexpr int kProdutosPorLote = 500;
  static constexpr const char* kDirLog = "SINCRONIZACAO\\";

  // The addresses default to those of Retaguarda/Host.
  TRetaguardaWeb(TDM& dm, LojaRetaguarda loja);
  TRetaguardaWeb(TDM& dm, LojaRetaguarda loja, EnderecosRetaguarda enderecos,
                 const Clock* clock = nullptr);
  ~TRetaguardaWeb();
  TRetaguardaWeb(const TRetaguardaWeb&) = delete;
  TRetaguardaWeb& operator=(const TRetaguardaWeb&) = delete;

  ProgressView* Memo = nullptr;  // progress lines; null = nobody is watching
  // Asked to stop: the run ends between batches or received products, or aborts a request.
  std::stop_token Parar;

  // EnviarProdutoWeb(false), then ReceberProdutos.
  void Executar();
  // Sends every pending product, batch by batch in the order of CODIGO; a batch whose request
  // fails ends the step (the rest wait for the next run). The flag has no effect.
  void EnviarProdutoWeb(bool pAtualiarRegistroLocal);
  // Posts a JSON array of products and marks the barcodes listed as created. Returns the HTTP
  // status, or -1 when no answer arrived. pParametro is not used.
  std::int32_t EnviarNovos(const std::string& pRequest, const std::string& pParametro);
  // Marks the products with barcode Id as sent; a blank barcode marks nothing.
  void AtualizarRegistroProduto(const std::string& Id);
  // Takes the back-office's list into PRODUTO. One product that cannot be taken is logged and
  // skipped; the others are applied.
  void ReceberProdutos();
  // The company lookup: the store's client ID as text; "-1" when the lookup failed, empty when
  // the back-office answered 200 with something that is not JSON.
  [[nodiscard]] std::string EnviarProduto(const std::string& pRequest);

  // What went wrong in this object's calls so far (one line each), for a caller that reports
  // the run as failed.
  [[nodiscard]] const std::vector<std::string>& Falhas() const { return FFalhas; }

 private:
  struct Lote;

  std::int32_t Postar(const std::string& corpo, const Lote* lote);
  void MarcarCriados(const std::string& resposta, const Lote* lote);
  void ReceberProduto(const std::string& codigoBarras, const std::string& nome,
                      const std::string& valorUnitario, Currency aliquotaIcms);
  [[nodiscard]] Currency AliquotaIcmsDaEmpresa();
  void ExibirMensagem(const std::string& texto) const;
  void Falhou(const std::string& linha);
  BackOfficeClient& Http();

  TDM& FDM;
  LojaRetaguarda FLoja;
  EnderecosRetaguarda FEnderecos;
  const Clock* FClock;
  std::vector<std::string> FFalhas;
  std::unique_ptr<BackOfficeClient> FHttp;  // made on the first request, with Parar
};

// The store ID lookup as the store ID dialog makes it: a data module of its own (the caller may
// be any thread), the company's CNPJ, one request. "-1" when anything failed (logged).
[[nodiscard]] std::string ConsultarIdLoja(std::stop_token parar = {});
