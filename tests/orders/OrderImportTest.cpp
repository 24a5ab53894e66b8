/*
 * Helpers for the order import tests that read the database through the fixture's data module and
 * read the log files of the fixture clock's day. Row and Footprint capture database state, and
 * LogLines strips each log line down to its message.
 */
#include "OrderImportTest.h"

#include "database/Database.h"
#include "text/SystemFormat.h"

// Returns only the first row, with column names mapped to text and NULL shown as "<NULL>". An
// empty result gives an empty map.
std::map<std::string, std::string> OrderImportTest::Row(const std::string& sql) {
  Query q(DM().conexao);
  q.SetSQL(sql);
  q.Open();
  std::map<std::string, std::string> row;
  if (q.Eof()) return row;
  for (int i = 0; i < q.FieldCount(); ++i) {
    const Field& f = q.Fields(i);
    row[f.FieldName()] = f.IsNull() ? "<NULL>" : f.AsString();
  }
  return row;
}

// Ends every field with "|" and every table with "--", so two snapshots are equal only if no row
// of these tables changed.
std::string OrderImportTest::Footprint() {
  std::string text;
  const char* selects[] = {
      "SELECT VEN_001, CLI_001, PEDIDO_IFOOD FROM VENDA ORDER BY VEN_001",
      "SELECT VEN_001, ITE_001, MAT_001 FROM VENDAITEM ORDER BY VEN_001, ITE_001",
      "SELECT ID_VENDA, VALOR FROM VENDA_PAG_ANTECIPADO ORDER BY ID",
      "SELECT CLI_001, CLI_002, CLI_012, QTDE_COMPRA FROM CLIENTES ORDER BY CLI_001",
      "SELECT MAT_001, MAT_004 FROM MATERIAIS ORDER BY MAT_001",
  };
  for (const char* sql : selects) {
    Query q(DM().conexao);
    q.SetSQL(sql);
    q.Open();
    for (; !q.Eof(); q.Next()) {
      for (int i = 0; i < q.FieldCount(); ++i) text += q.Fields(i).AsString() + "|";
      text += "\n";
    }
    text += "--\n";
  }
  // The agent's own table exists once an import ran.
  Query q(DM().conexao);
  q.SetSQL(
      "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'INTEGRACAO_PEDIDO_IMPORTADO'");
  q.Open();
  // Registry entries are written as PEDIDO@VEN_001, and only after the table exists.
  if (q.Fields(0).AsInteger() > 0) {
    Query m(DM().conexao);
    m.SetSQL(
        "SELECT CANAL, PEDIDO, VEN_001 FROM INTEGRACAO_PEDIDO_IMPORTADO ORDER BY CANAL, PEDIDO");
    m.Open();
    for (; !m.Eof(); m.Next()) text += m.Fields(1).AsString() + "@" + m.Fields(2).AsString() + "\n";
  }
  return text;
}

std::vector<std::string> OrderImportTest::LogLines(const std::string& dir) const {
  // An empty dir reads the main LOGS folder. The file is named by FClock's date, so the test clock
  // chooses the day.
  const std::string folder = dir.empty() ? "LOGS/" : "LOGS/" + dir + "/";
  std::vector<std::string> messages;
  const std::string file = folder + FormatDateTime("yyyy-mm-dd", FClock.Now()) + ".txt";
  // An empty result when nothing has logged that day.
  if (!std::filesystem::exists(file)) return messages;
  for (const std::string& line : harness::ReadLines(file)) {
    // "yyyy-mm-dd hh:mm:ss - message"
    messages.push_back(line.size() > 22 ? line.substr(22) : std::string());
  }
  return messages;
}
