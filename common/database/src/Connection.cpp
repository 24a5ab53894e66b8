// Connections: attaching on demand, the explicit transaction, losing and finding the server, and
// closing everything at program exit.
#include <atomic>
#include <cstdlib>

#include "DatabaseInternals.h"
#include "database/FirebirdClientLibrary.h"
#include "text/Errors.h"

namespace database_detail {

using Firebird::IXpbBuilder;

const char* LostTransactionMessage() {
  return "A conexão com o banco de dados caiu durante a transação; o que ela fez foi perdido. "
         "Desfaça a transação (Rollback) antes de continuar.";
}

void ConnectionCore::EnsureAttached() {
  if (Attachment) return;
  if (Retired || firebird_client::ClientShutDown()) {
    throw EDatabaseError("A conexão com o banco de dados foi encerrada");
  }
  if (Params.Database.empty()) {
    throw EDatabaseError("Conexão sem banco de dados configurado");
  }
  Master = firebird_client::Master(Params.ClientLibrary);
  CloseEverythingAtExit(Master);
  Status st(Master);
  try {
    firebird_client::XpbBuilder dpb(Master, st, IXpbBuilder::DPB);
    dpb->insertString(&st, isc_dpb_user_name, Params.User.c_str());
    dpb->insertString(&st, isc_dpb_password, Params.Password.c_str());
    dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
    // The file name is UTF-8 too (an accented product folder), whatever this process's locale.
    dpb->insertTag(&st, isc_dpb_utf8_filename);
    dpb->insertInt(&st, isc_dpb_sql_dialect, kDialect);
    std::string target;
    if (Params.Host.empty()) {
      // Only the engine in this process: never a server that happens to run on this machine.
      dpb->insertString(&st, isc_dpb_config, "Providers = Engine12");
      target = Params.Database;
    } else {
      dpb->insertString(&st, isc_dpb_config, "Providers = Remote");
      dpb->insertInt(&st, isc_dpb_connect_timeout, kConnectTimeoutSeconds);
      target = Params.Host + ":" + Params.Database;
    }
    IAttachment* att = Master->getDispatcher()->attachDatabase(
        &st, target.c_str(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    Attachment.Reset(att);
    ++Generation;
  } catch (const FbException& e) {
    throw EDatabaseError(firebird_client::FormatStatus(Master, e.getStatus()));
  }
}

Ref<ITransaction> ConnectionCore::Start(Status& st) {
  firebird_client::XpbBuilder tpb(Master, st, IXpbBuilder::TPB);
  tpb->insertTag(&st, isc_tpb_write);
  tpb->insertTag(&st, isc_tpb_read_committed);
  tpb->insertTag(&st, isc_tpb_rec_version);
  tpb->insertTag(&st, isc_tpb_wait);
  tpb->insertInt(&st, isc_tpb_lock_timeout, kLockTimeoutSeconds);
  return Ref<ITransaction>(
      Attachment->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st)));
}

// Ends every open cursor: politely when the attachment is healthy, by releasing the handles
// when it is gone. Their queries report `reason` on their next fetch.
void ConnectionCore::AbortCursors(bool healthy, const std::string& reason) noexcept {
  for (CursorState* c : Cursors) {
    if (healthy && Master) {
      try {
        Status st(Master);
        if (c->ResultSet) {
          c->ResultSet->close(&st);
          c->ResultSet.Forget();
        }
        if (c->OwnTransaction) {
          c->OwnTransaction->commit(&st);
          c->OwnTransaction.Forget();
        }
      } catch (const FbException&) {
      }
    }
    c->ResultSet.Reset();
    c->OwnTransaction.Reset();
    c->Transaction = nullptr;
    c->Aborted = true;
    c->AbortReason = reason;
  }
  Cursors.clear();
}

void ConnectionCore::DetachLocked() noexcept {
  AbortCursors(true, "A consulta foi interrompida: a conexão com o banco de dados foi fechada");
  if (!Attachment) return;
  try {
    Status st(Master);
    if (Transaction) {
      Transaction->rollback(&st);
      Transaction.Forget();
    }
    Attachment->detach(&st);
    Attachment.Forget();
  } catch (const FbException&) {
  }
  Transaction.Reset();
  TransactionLost = false;
  Attachment.Reset();
}

// The attachment is dead: forget it so that the next statement attaches again.
void ConnectionCore::DropLocked() noexcept {
  AbortCursors(false, "A consulta foi interrompida: a conexão com o banco de dados caiu");
  if (Transaction) TransactionLost = true;
  Transaction.Reset();
  Attachment.Reset();
}

// The engine's message as EDatabaseError; first finds out whether the server is still there.
void ConnectionCore::Fail(const FbException& e) {
  const std::string message = firebird_client::FormatStatus(Master, e.getStatus());
  bool lost = firebird_client::IsConnectionError(e.getStatus());
  if (!lost && Attachment) {
    try {
      Status st(Master);
      Attachment->ping(&st);
    } catch (const FbException&) {
      lost = true;
    }
  }
  if (lost) DropLocked();
  throw EDatabaseError(message, firebird_client::IsUniqueKeyViolation(e.getStatus())
                                    ? EDatabaseError::Reason::UniqueKeyViolation
                                    : EDatabaseError::Reason::Other);
}

namespace {

// Every live connection, so that program exit can close them while the client library is still
// whole: a connection left to static destruction would otherwise call into a library already
// torn down (it was loaded after our statics were made, so it goes first).
std::mutex gRegistryMutex;
std::set<ConnectionCore*> gRegistry;

std::atomic<Firebird::IMaster*> gClientMaster{nullptr};

void CloseAllAtExit() {
  std::lock_guard registryLock(gRegistryMutex);
  for (ConnectionCore* core : gRegistry) {
    std::lock_guard lock(core->Mutex);
    core->DetachLocked();
  }
  // Stop the client's own threads (and an embedded engine, which flushes its pages) now: left
  // running into the library's teardown they race with it. Bounded, so exit never hangs.
  if (Firebird::IMaster* master = gClientMaster.load()) {
    Firebird::IProvider* dispatcher = master->getDispatcher();
    try {
      Status st(master);
      dispatcher->shutdown(&st, 5000, fb_shutrsn_app_stopped);
    } catch (const Firebird::FbException&) {
      // Nothing more can be done at exit.
    }
    dispatcher->release();
  }
  firebird_client::MarkClientShutDown();
}

}  // namespace

ConnectionCore::ConnectionCore() {
  std::lock_guard lock(gRegistryMutex);
  gRegistry.insert(this);
}

ConnectionCore::~ConnectionCore() {
  {
    std::lock_guard lock(gRegistryMutex);
    gRegistry.erase(this);
  }
  DetachLocked();
}

// Registered after the library was loaded, so that it runs before the library's own exit.
void CloseEverythingAtExit(Firebird::IMaster* master) {
  Firebird::IMaster* none = nullptr;
  gClientMaster.compare_exchange_strong(none, master);
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(CloseAllAtExit); });
}

}  // namespace database_detail

void CloseFirebirdClientAtExit() {
  database_detail::CloseEverythingAtExit(firebird_client::Master(""));
}

Firebird::IMaster* FirebirdClientMaster(const std::string& library) {
  Firebird::IMaster* master = firebird_client::Master(library);
  database_detail::CloseEverythingAtExit(master);
  return master;
}

std::string FirebirdStatusText(Firebird::IMaster* master, Firebird::IStatus* status) {
  return firebird_client::FormatStatus(master, status);
}

using database_detail::ConnectionCore;
using database_detail::FbException;
using database_detail::LostTransactionMessage;
using database_detail::Status;

Connection::Connection() : FCore(std::make_shared<ConnectionCore>()) {}

Connection::Connection(ConnectionParams params) : Connection() {
  FCore->Params = std::move(params);
}

Connection::~Connection() {
  std::lock_guard lock(FCore->Mutex);
  FCore->DetachLocked();
  FCore->Retired = true;
}

void Connection::SetParams(ConnectionParams params) {
  std::lock_guard lock(FCore->Mutex);
  FCore->DetachLocked();
  FCore->Params = std::move(params);
}

ConnectionParams Connection::Params() const {
  std::lock_guard lock(FCore->Mutex);
  return FCore->Params;
}

void Connection::Open() {
  std::lock_guard lock(FCore->Mutex);
  FCore->EnsureAttached();
}

void Connection::Close() {
  std::lock_guard lock(FCore->Mutex);
  FCore->DetachLocked();
}

bool Connection::Connected() const {
  std::lock_guard lock(FCore->Mutex);
  return static_cast<bool>(FCore->Attachment);
}

void Connection::StartTransaction() {
  std::lock_guard lock(FCore->Mutex);
  if (FCore->Transaction || FCore->TransactionLost) {
    throw EDatabaseError("Já existe uma transação aberta nesta conexão");
  }
  FCore->EnsureAttached();
  Status st(FCore->Master);
  try {
    FCore->Transaction = FCore->Start(st);
  } catch (const FbException& e) {
    FCore->Fail(e);
  }
}

void Connection::Commit() {
  std::lock_guard lock(FCore->Mutex);
  if (FCore->TransactionLost) {
    FCore->TransactionLost = false;
    throw EDatabaseError(LostTransactionMessage());
  }
  if (!FCore->Transaction) throw EDatabaseError("Nenhuma transação aberta para confirmar");
  Status st(FCore->Master);
  try {
    FCore->Transaction->commit(&st);
    FCore->Transaction.Forget();
  } catch (const FbException& e) {
    FCore->Fail(e);
  }
}

void Connection::Rollback() {
  std::lock_guard lock(FCore->Mutex);
  FCore->TransactionLost = false;
  if (!FCore->Transaction) return;
  Status st(FCore->Master);
  try {
    FCore->Transaction->rollback(&st);
    FCore->Transaction.Forget();
  } catch (const FbException& e) {
    FCore->Transaction.Reset();
    FCore->Fail(e);
  }
}

bool Connection::InTransaction() const {
  std::lock_guard lock(FCore->Mutex);
  return FCore->Transaction || FCore->TransactionLost;
}
