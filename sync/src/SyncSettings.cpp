/*
 * Reads and writes the sync settings on the data module's connection: the on/off switch and the
 * destinations kept in empresa_sincronizacao, each with an output and an input folder.
 * CheckDestination validates a folder pair and names the first field that fails. Destinations,
 * Add, Change and Remove each run one statement on a query of their own, and Add and Change fill
 * the same five parameters through one helper.
 */
#include "sync/SyncSettings.h"

#include <stdexcept>

#include "common/TFuncoesIFood.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "orders/TSQL.h"
#include "sync/TSincronizacaoDataBase.h"
#include "text/PlainText.h"

namespace {

// The parent and child company ids are always written as 1; only the description and the two
// folders come from the destination.
void PreencherParametros(Query& query, const SyncDestination& destino) {
  query.ParamByName("descricao").SetString(destino.Descricao);
  query.ParamByName("idempresapai").SetInteger(1);
  query.ParamByName("idempresafilho").SetInteger(1);
  query.ParamByName("pastasaida").SetString(destino.PastaSaida);
  query.ParamByName("pastaentrada").SetString(destino.PastaEntrada);
}

}  // namespace

std::optional<DestinationProblem> CheckDestination(const std::string& pastaSaida,
                                                   const std::string& pastaEntrada) {
  using Field = DestinationProblem::Field;
  // The checks stop at the first problem, in this order: blank output, blank input, output access,
  // input access. A folder made only of spaces and tabs counts as blank.
  if (IsBlank(pastaSaida, " \t"))
    return DestinationProblem{"Informe uma pasta de destino.", Field::PastaSaida};
  if (IsBlank(pastaEntrada, " \t")) {
    return DestinationProblem{"Informe uma pasta de origem.", Field::PastaEntrada};
  }
  if (!TFuncoesIFood::PossuiAcessoAPasta(pastaSaida)) {
    return DestinationProblem{"Você não possui acesso a pasta.", Field::PastaSaida};
  }
  if (!TFuncoesIFood::PossuiAcessoAPasta(pastaEntrada)) {
    return DestinationProblem{"Você não possui acesso a pasta.", Field::PastaEntrada};
  }
  return std::nullopt;
}

bool SyncSettings::SwitchedOn() { return SyncSwitchedOn(FDM); }

// Sets the SICRONIZACAO_DADOS flag, which is the field that SyncSwitchedOn reads back.
void SyncSettings::SetSwitch(bool ligada) {
  Query query(FDM.conexao);
  query.SetSQL(AtualizarSincronizacaoDados());
  query.ParamByName("SICRONIZACAO_DADOS").SetBoolean(ligada);
  query.ExecSQL();
}

std::vector<SyncDestination> SyncSettings::Destinations() {
  Query query(FDM.conexao);
  // Ordering by ID gives the list a stable order.
  query.SetSQL("SELECT * FROM empresa_sincronizacao ORDER BY ID");
  query.Open();
  std::vector<SyncDestination> destinos;
  for (; !query.Eof(); query.Next()) {
    destinos.push_back(
        {query.FieldByName("ID").AsInteger(), query.FieldByName("DESCRICAO").AsString(),
         query.FieldByName("PASTASAIDA").AsString(), query.FieldByName("PASTAENTRADA").AsString()});
  }
  return destinos;
}

void SyncSettings::Add(const SyncDestination& destino) {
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

void SyncSettings::Change(const SyncDestination& destino) {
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
  // No changed row means that no destination has this Id any more, so the edit is reported as an
  // error instead of being dropped silently.
  if (query.RowsAffected() == 0) {
    throw std::runtime_error("O destino não foi alterado: ele não existe mais.");
  }
}

void SyncSettings::Remove(std::int32_t id) {
  Query query(FDM.conexao);
  // Unlike Change, an id that matches no row is not reported here.
  query.SetSQL("DELETE FROM EMPRESA_SINCRONIZACAO WHERE ID = " + std::to_string(id));
  query.ExecSQL();
}
