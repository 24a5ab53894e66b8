#include "database/Database.h"

Transaction::Transaction(Connection& connection) : FConnection(connection) {
  FConnection.StartTransaction();
}

Transaction::~Transaction() {
  if (FCommitted) return;
  try {
    // Also clears a transaction the server lost, so the next statement runs on its own.
    FConnection.Rollback();
  } catch (...) {
    // The engine refused the rollback; the connection drops the transaction with the attachment.
  }
}

void Transaction::Commit() {
  FConnection.Commit();
  FCommitted = true;
}
