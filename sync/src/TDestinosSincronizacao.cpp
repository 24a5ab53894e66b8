/*
 * Keeps the sync settings on the data module's connection: the on/off flag and the table
 * empresa_sincronizacao, with one row for each destination's output and input folder.
 * ValidarDestino checks a folder pair and names the first bad field. Listar, Incluir, Alterar and
 * Remover each run one statement on a query of their own, and Incluir and Alterar share the
 * parameter filling.
 */
#include "sync/TDestinosSincronizacao.h"

#include <stdexcept>

#include "common/TFuncoesIFood.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "orders/TSQL.h"
#include "sync/TSincronizacaoDataBase.h"

namespace {

// Also true for empty text, since find_first_not_of then finds nothing. Other whitespace, such as
// a newline, does not count as blank.
bool EmBranco(const std::string& texto) {
  return texto.find_first_not_of(" \t") == std::string::npos;
}

// The company ids are fixed at 1 on both sides. The destination's Id is not bound here, because
// only Alterar needs it and binds it itself.
void PreencherParametros(Query& query, const DestinoSincronizacao& destino) {
  query.ParamByName("descricao").SetString(destino.Descricao);
  query.ParamByName("idempresapai").SetInteger(1);
  query.ParamByName("idempresafilho").SetInteger(1);
  query.ParamByName("pastasaida").SetString(destino.PastaSaida);
  query.ParamByName("pastaentrada").SetString(destino.PastaEntrada);
}

}  // namespace

std::optional<FalhaDestino> ValidarDestino(const std::string& pastaSaida,
                                           const std::string& pastaEntrada) {
  using Campo = FalhaDestino::Campo;
  // The checks stop at the first failure: output before input, and blanks before folder access. A
  // destination with both folders blank therefore reports only the output folder.
  if (EmBranco(pastaSaida)) return FalhaDestino{"Informe uma pasta de destino.", Campo::PastaSaida};
  if (EmBranco(pastaEntrada)) {
    return FalhaDestino{"Informe uma pasta de origem.", Campo::PastaEntrada};
  }
  if (!TFuncoesIFood::PossuiAcessoAPasta(pastaSaida)) {
    return FalhaDestino{"Você não possui acesso a pasta.", Campo::PastaSaida};
  }
  if (!TFuncoesIFood::PossuiAcessoAPasta(pastaEntrada)) {
    return FalhaDestino{"Você não possui acesso a pasta.", Campo::PastaEntrada};
  }
  return std::nullopt;
}

bool TDestinosSincronizacao::LerChave() { return SincronizacaoLigada(FDM); }

// Writes ligada into SICRONIZACAO_DADOS through the shared statement AtualizarSincronizacaoDados.
void TDestinosSincronizacao::GravarChave(bool ligada) {
  Query query(FDM.conexao);
  query.SetSQL(AtualizarSincronizacaoDados());
  query.ParamByName("SICRONIZACAO_DADOS").SetBoolean(ligada);
  query.ExecSQL();
}

std::vector<DestinoSincronizacao> TDestinosSincronizacao::Listar() {
  Query query(FDM.conexao);
  query.SetSQL("SELECT * FROM empresa_sincronizacao ORDER BY ID");
  query.Open();
  std::vector<DestinoSincronizacao> destinos;
  for (; !query.Eof(); query.Next()) {
    destinos.push_back(
        {query.FieldByName("ID").AsInteger(), query.FieldByName("DESCRICAO").AsString(),
         query.FieldByName("PASTASAIDA").AsString(), query.FieldByName("PASTAENTRADA").AsString()});
  }
  return destinos;
}

void TDestinosSincronizacao::Incluir(const DestinoSincronizacao& destino) {
  Query query(FDM.conexao);
  query.SetSQL(
      "INSERT INTO empresa_sincronizacao(\n"
      "descricao,\n"
      "idempresapai,\n"
      "idempresafilho,\n"
      "pastasaida,\n"
      "pastaentrada)\n"
      "VALUES (\n"
      ":descricao,\n"
      ":idempresapai,\n"
      ":idempresafilho,\n"
      ":pastasaida,\n"
      ":pastaentrada)");
  PreencherParametros(query, destino);
  query.ExecSQL();
}

void TDestinosSincronizacao::Alterar(const DestinoSincronizacao& destino) {
  Query query(FDM.conexao);
  query.SetSQL(
      "UPDATE empresa_sincronizacao SET \n"
      "descricao = :descricao,\n"
      "idempresapai = :idempresapai,\n"
      "idempresafilho = :idempresafilho,\n"
      "pastasaida = :pastasaida,\n"
      "pastaentrada = :pastaentrada\n"
      " WHERE ID = :ID");
  PreencherParametros(query, destino);
  query.ParamByName("ID").SetInteger(destino.Id);
  query.ExecSQL();
  // A RowsAffected of 0 means no row had this Id, so the edit is reported as lost rather than
  // passing silently.
  if (query.RowsAffected() == 0) {
    throw std::runtime_error("O destino não foi alterado: ele não existe mais.");
  }
}

void TDestinosSincronizacao::Remover(std::int32_t id) {
  Query query(FDM.conexao);
  // The integer id is written straight into the text; an id with no row deletes nothing and is not
  // reported.
  query.SetSQL("DELETE FROM EMPRESA_SINCRONIZACAO WHERE ID = " + std::to_string(id));
  query.ExecSQL();
}
