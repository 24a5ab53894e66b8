/*
 * Imports one marketplace order as a sale. GravarPedido rejects an order without its channel id,
 * prepares the shared OrderWriter once, and looks up the customer's city before any transaction
 * opens. It then runs the writer's steps inside one transaction in a fixed order (already-imported
 * check, products, customer, header, items, payments, finish flags) and commits. A unique-key
 * clash restarts the whole sequence in a fresh transaction. Any other failure clears the ids the
 * attempt assigned and returns Failed with the reason.
 */
#include "orders/TIntegracaoPedido.h"

#include "OrderErrors.h"
#include "OrderWriter.h"
#include "common/TFuncoesIFood.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "orders/TPedidoBuscarCodCidade.h"
#include "text/Errors.h"

namespace {

// A new id taken by another writer between our read and our insert is tried again, each time in
// a fresh transaction, up to this many attempts in all.
constexpr int kTentativas = 5;

}  // namespace

// Holds the writer for the object's whole life, so its statements, prepared on the first order,
// are reused by later orders.
struct TIntegracaoPedido::Impl {
  Impl(TDM& dm, const Clock* clock)
      : dm(dm), clock(clock), Funcao(clock), Writer(dm.conexao, clock) {}

  TDM& dm;
  const Clock* clock;
  TFuncoesIFood Funcao;
  OrderWriter Writer;
};

TIntegracaoPedido::TIntegracaoPedido(TDM& dm, const Clock* clock)
    : FImpl(std::make_unique<Impl>(dm, clock)) {}

TIntegracaoPedido::~TIntegracaoPedido() = default;

void TIntegracaoPedido::Inicializar() {
  // Only the ImportRecordFields part is reset, so FImpl and its prepared writer survive between
  // orders.
  static_cast<ImportRecordFields&>(*this) = ImportRecordFields{};
}

OrderImportResult TIntegracaoPedido::GravarPedido() {
  const std::string pedido = "pedido " + pedido_ifood + " (canal " + std::to_string(canal) + ")";
  const std::string prefixo = "TIntegracaoPedido.GravarPedido: " + pedido;
  OrderWriter& writer = FImpl->Writer;
  try {
    if (pedido_ifood.empty()) {
      throw EOrderRejected("o pedido não traz sua identificação no canal");
    }
    // Preparar must run outside any transaction, so it comes before the first one opens.
    if (!writer.Preparado()) writer.Preparar();

    // The web request comes first, outside the transaction, so no lock is held while it waits.
    if (Cliente.id_cidade <= 0) {
      // CidadeDoCep logs its failures and yields 0 instead of throwing, so an unknown city does
      // not stop the import.
      TPedidoBuscarCodCidade busca(FImpl->dm, FImpl->clock);
      busca.Cidade = Cliente.cidade_desc;
      busca.Cep = Cliente.cep;
      busca.Cep_Restaurante = Cliente.Cep_Restaurante;
      busca.Ifood = Cliente.id_ifood > 0;
      busca.Executar();
      Cliente.id_cidade = busca.Id_Cidade;
    }

    // Attempts 1 to 4 that hit a unique-key clash are logged and retried; a clash on attempt 5, or
    // any other error, reaches the outer catch.
    for (int tentativa = 1;; ++tentativa) {
      try {
        Transaction transacao(FImpl->dm.conexao);
        if (const std::int64_t venda = writer.VendaDoPedido(pedido_ifood, canal); venda != 0) {
          FImpl->Funcao.GravarLog(
              prefixo + " já importado na venda " + std::to_string(venda) + "; nada foi gravado",
              FDir);
          // Returns before anything is written and without Commit.
          return {ImportOutcome::AlreadyImported, venda, {}};
        }
        // Products are resolved first so that every item has id_produto before its row is
        // inserted.
        for (TPedidoItem& item : Itens) writer.ConsistirProdutos(item, FDir);
        id_cliente = writer.BuscarCliente(Cliente);
        writer.GravarCabecalho(*this);
        // Lines are numbered 1, 2, 3 in list order, and numbering starts again from 1 on each
        // retry.
        std::int32_t linha = 0;
        for (TPedidoItem& item : Itens) {
          item.id_venda = id;
          item.sequencia = ++linha;
          writer.GravarPedidoItem(item, FDir);
        }
        for (TPedidoPagamento& pagamento : Pagamentos) {
          pagamento.id_venda = id;
          writer.GerarPagamento(pagamento);
        }
        writer.Finalizar(id, imprimir_automatico);
        transacao.Commit();
        break;
      } catch (const EDatabaseError& e) {
        if (!e.IsUniqueKeyViolation() || tentativa == kTentativas) throw;
        FImpl->Funcao.GravarLog(prefixo + ": outro programa gravou a mesma chave ao mesmo tempo (" +
                                    e.what() + "); nova tentativa " +
                                    std::to_string(tentativa + 1) + " de " +
                                    std::to_string(kTentativas),
                                FDir);
      }
    }
  } catch (const std::exception& e) {
    // What the rolled-back attempt assigned names rows that do not exist.
    id = 0;
    id_cliente = 0;
    sequencia = 0;
    id_caixa_abertura = 0;
    Cliente.id = 0;
    for (TPedidoItem& item : Itens) {
      item.id_venda = 0;
      item.sequencia = 0;
      item.id_produto = 0;
      item.item_nao_vinculado = false;
    }
    for (TPedidoPagamento& pagamento : Pagamentos) pagamento.id_venda = 0;
    const std::string motivo = e.what();
    FImpl->Funcao.GravarLog(prefixo + " não importado, nada foi gravado: " + motivo, FDir);
    return {ImportOutcome::Failed, 0, motivo};
  }
  // Scheduling is cleared only after a commit.
  agendado = false;
  data_agendamento = TDateTime();
  hora_agendamento = TDateTime();
  FImpl->Funcao.GravarLog(prefixo + " gravado na venda " + std::to_string(id), FDir);
  return {ImportOutcome::Imported, id, {}};
}
