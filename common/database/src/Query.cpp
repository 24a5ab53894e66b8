// Queries: running statements, reading rows ahead in batches, and the cursors a connection holds.
#include "DatabaseInternals.h"
#include "platform/Paths.h"
#include "text/Errors.h"

using database_detail::Cell;
using database_detail::ConnectionCore;
using database_detail::CursorState;
using database_detail::FbException;
using database_detail::kBatchBytes;
using database_detail::kBatchRows;
using database_detail::kBlobChunk;
using database_detail::Load;
using database_detail::LostTransactionMessage;
using database_detail::Ref;
using database_detail::Row;
using database_detail::Status;
using Firebird::IBlob;
using Firebird::IStatus;
using Firebird::ITransaction;

namespace {

// The transaction one statement runs in: the explicit one, or its own, which is rolled back
// unless committed or handed over to a cursor.
class StatementTransaction {
 public:
  // Refuses to run once the connection has marked its explicit transaction lost. Otherwise it
  // borrows the explicit transaction without owning it, or starts one through core.Start and owns
  // it, so FUse always points at the transaction the statement should use.
  StatementTransaction(ConnectionCore& core, Status& st) : FCore(core) {
    if (core.TransactionLost) throw EDatabaseError(LostTransactionMessage());
    if (core.Transaction) {
      FUse = core.Transaction.get();
    } else {
      FOwn = core.Start(st);
      FUse = FOwn.get();
    }
  }
  // Only an own transaction that was neither committed nor released reaches the rollback. A
  // destructor must not throw, so an engine error is swallowed; in that case Forget is skipped and
  // the Ref releases the handle instead.
  ~StatementTransaction() {
    if (!FOwn) return;
    try {
      Status st(FCore.Master);
      FOwn->rollback(&st);
      FOwn.Forget();
    } catch (const FbException&) {
    }
  }
  StatementTransaction(const StatementTransaction&) = delete;
  StatementTransaction& operator=(const StatementTransaction&) = delete;

  [[nodiscard]] ITransaction* Get() const { return FUse; }
  // Inside an explicit transaction this does nothing. If commit throws, FOwn stays set and the
  // destructor rolls it back.
  void Commit(Status& st) {
    if (!FOwn) return;
    FOwn->commit(&st);
    FOwn.Forget();
  }
  // The own transaction (null inside an explicit one), for a cursor that outlives this step.
  Ref<ITransaction> Release() { return std::move(FOwn); }

 private:
  ConnectionCore& FCore;
  Ref<ITransaction> FOwn;
  ITransaction* FUse = nullptr;
};

}  // namespace

// Replaces each blob column's id with the blob's content in row.Blobs at the column's BlobSlot,
// reading kBlobChunk segments until the engine reports no data. A NULL column leaves an empty
// string. It is called with the transaction the row was read in.
void Query::Impl::ReadBlobs(Status& st, ITransaction* tra, Row& row) {
  row.Blobs.resize(static_cast<size_t>(BlobColumns));
  for (const Column& c : Columns) {
    if (c.BlobSlot < 0) continue;
    std::string& content = row.Blobs[static_cast<size_t>(c.BlobSlot)];
    content.clear();
    const unsigned char* base = row.Data.data();
    if (Load<std::int16_t>(base + c.NullOffset) != 0) continue;
    auto id = Load<ISC_QUAD>(base + c.Offset);
    Ref<IBlob> blob(Core->Attachment->openBlob(&st, tra, &id, 0, nullptr));
    char buffer[kBlobChunk];
    while (true) {
      unsigned got = 0;
      const int r = blob->getSegment(&st, sizeof buffer, buffer, &got);
      if (r == IStatus::RESULT_NO_DATA) break;
      content.append(buffer, got);
    }
    // The blob is forgotten only after close succeeds; if a read or the close throws, the Ref
    // releases the handle.
    blob->close(&st);
    blob.Forget();
  }
}

// Reuses a spare row's buffers when one is kept, then sizes Data for the current statement's
// message. Old blob strings are cleared again by ReadBlobs.
Row Query::Impl::TakeRow() {
  Row r;
  if (!Spare.empty()) {
    r = std::move(Spare.back());
    Spare.pop_back();
  }
  r.Data.resize(OutputLength);
  return r;
}

// At most four rows are kept for reuse; any further row is simply freed.
void Query::Impl::Recycle(Row&& r) {
  if (Spare.size() < 4) Spare.push_back(std::move(r));
}

// Unregisters the cursor and sets Exhausted before closing, so even if close or commit throws, no
// further fetch or Close-time abandon is tried. Only the cursor's own transaction is committed; a
// borrowed one is left to its owner.
void Query::Impl::FinishCursor(Status& st) {
  Core->Cursors.erase(&Cursor);
  Exhausted = true;
  if (Cursor.ResultSet) {
    Cursor.ResultSet->close(&st);
    Cursor.ResultSet.Forget();
  }
  if (Cursor.OwnTransaction) {
    Cursor.OwnTransaction->commit(&st);
    Cursor.OwnTransaction.Forget();
  }
  Cursor.Transaction = nullptr;
}

// Ends the cursor without caring whether the engine agrees.
void Query::Impl::AbandonCursor() noexcept {
  Core->Cursors.erase(&Cursor);
  if (Cursor.ResultSet || Cursor.OwnTransaction) {
    try {
      Status st(Core->Master);
      if (Cursor.ResultSet) {
        Cursor.ResultSet->close(&st);
        Cursor.ResultSet.Forget();
      }
      if (Cursor.OwnTransaction) {
        Cursor.OwnTransaction->commit(&st);
        Cursor.OwnTransaction.Forget();
      }
    } catch (const FbException&) {
    }
  }
  // Whatever a failed close or commit left unforgotten is released here, or just dropped once the
  // client has shut down, so both handles end up empty.
  Cursor.ResultSet.Reset();
  Cursor.OwnTransaction.Reset();
  Cursor.Transaction = nullptr;
  Exhausted = true;
}

// Fetches the next batch (everything when `all`); ends the cursor after the last row.
void Query::Impl::Fill(Status& st, bool all) {
  size_t rows = 0, bytes = 0;
  while (!Exhausted && (all || (rows < kBatchRows && bytes < kBatchBytes))) {
    Row r = TakeRow();
    // On no data the unused row goes back to the spares and the cursor and its transaction are
    // closed at once, even while rows still wait in Ahead.
    if (Cursor.ResultSet->fetchNext(&st, r.Data.data()) == IStatus::RESULT_NO_DATA) {
      Recycle(std::move(r));
      FinishCursor(st);
      break;
    }
    if (BlobColumns > 0) ReadBlobs(st, Cursor.Transaction, r);
    bytes += r.Data.size();
    for (const std::string& b : r.Blobs) bytes += b.size();
    Ahead.push_back(std::move(r));
    ++rows;
  }
}

// Moves to the next row; past the last one the last row stays current.
void Query::Impl::Advance() {
  // Advance never fetches: Next fills Ahead first. With nothing ahead only AtEof is set, and
  // Current keeps the last row.
  if (Ahead.empty()) {
    AtEof = true;
    return;
  }
  if (HasCurrent) Recycle(std::move(Current));
  Current = std::move(Ahead.front());
  Ahead.pop_front();
  HasCurrent = true;
  AtEof = false;
}

Cell Query::Impl::CellAt(int index, const std::string& name) const {
  if (!Active) throw EDatabaseError("A consulta está fechada: campo " + name);
  // A query that opened with no rows has no current row, so every cell reads as an empty Cell
  // rather than an error.
  if (!HasCurrent) return Cell{};
  return Decode(Columns[static_cast<size_t>(index)], Current);
}

// Cursor handles are not touched here; callers close or abandon them first. Current stays
// allocated but HasCurrent hides it.
void Query::Impl::ResetReading() {
  Active = false;
  AtEof = true;
  HasCurrent = false;
  Ahead.clear();
}

Query::Query(Connection& connection) : FImpl(std::make_unique<Impl>(connection)) {}

Query::~Query() {
  // Closing first abandons any open cursor while the statement still exists; the statement is then
  // freed under the connection mutex.
  Close();
  std::lock_guard lock(FImpl->Core->Mutex);
  FImpl->ReleaseStatementLocked();
}

void Query::SetSQL(std::string text) {
  Close();
  // The same text, once parsed, keeps the prepared statement and the parameter values already set.
  // Any other text drops both.
  if (text == FImpl->Sql && !FImpl->Parsed.EngineText.empty()) return;
  {
    std::lock_guard lock(FImpl->Core->Mutex);
    FImpl->ReleaseStatementLocked();
  }
  FImpl->Sql = std::move(text);
  FImpl->Parsed = ParseParameters(FImpl->Sql);
  FImpl->Params.clear();
  FImpl->Placeholders.clear();
  FImpl->Columns.clear();
  FImpl->Fields.clear();
  // Names repeated in the text, compared without case, share one Param, and Placeholders maps each
  // "?" in order to its Param. Example: ":A, :b, :a" yields Params A and b and Placeholders 0, 1,
  // 0.
  for (const std::string& name : FImpl->Parsed.Names) {
    size_t index = 0;
    while (index < FImpl->Params.size() &&
           !platform::SameNameIgnoringCase(FImpl->Params[index]->FName, name)) {
      ++index;
    }
    if (index == FImpl->Params.size()) {
      FImpl->Params.push_back(std::unique_ptr<Param>(new Param(name)));
    }
    FImpl->Placeholders.push_back(index);
  }
}

const std::string& Query::SQL() const { return FImpl->Sql; }

Param* Query::FindParam(std::string_view name) {
  for (const auto& p : FImpl->Params) {
    if (platform::SameNameIgnoringCase(p->FName, name)) return p.get();
  }
  return nullptr;
}

Param& Query::ParamByName(std::string_view name) {
  if (Param* p = FindParam(name)) return *p;
  throw EDatabaseError("Parâmetro " + std::string(name) + " não encontrado");
}

int Query::ParamCount() const { return static_cast<int>(FImpl->Params.size()); }

// When IsSelect holds, a cursor is opened that may take over the statement's own transaction. Any
// other statement with output columns runs once, and its single output row becomes current. Engine
// errors reset the reading state and go to core.Fail; other exceptions propagate after the same
// reset.
void Query::Open() {
  Close();
  Impl& q = *FImpl;
  if (q.Sql.empty()) throw EDatabaseError("A consulta não tem comando SQL");
  ConnectionCore& core = *q.Core;
  std::lock_guard lock(core.Mutex);
  core.EnsureAttached();
  Status st(core.Master);
  try {
    StatementTransaction tra(core, st);
    q.Prepare(st, tra.Get(), this);
    q.Bind(st, tra.Get());
    if (q.IsSelect()) {
      q.Cursor = CursorState{};
      q.Cursor.ResultSet.Reset(q.Statement->openCursor(
          &st, tra.Get(), q.InputMeta.get(), q.InputBuffer.data(), q.OutputMeta.get(), 0));
      q.Cursor.Transaction = tra.Get();
      // Release leaves StatementTransaction nothing to roll back; FinishCursor or AbandonCursor
      // commits the transaction later. In an explicit transaction Release yields null, and the
      // cursor only borrows.
      q.Cursor.OwnTransaction = tra.Release();
      q.Exhausted = false;
      core.Cursors.insert(&q.Cursor);
      try {
        // Inside an explicit transaction the rows are read now: a cursor must not outlive it.
        q.Fill(st, !q.Cursor.OwnTransaction);
      } catch (...) {
        // A failure in the first batch must not leave the cursor registered or its handles open,
        // so it is abandoned before the outer handlers run.
        q.AbandonCursor();
        throw;
      }
      q.RowsAffected = 0;
    } else {
      if (q.Columns.empty()) {
        throw EDatabaseError("O comando não retorna registros; use ExecSQL");
      }
      Row r = q.TakeRow();
      q.Statement->execute(&st, tra.Get(), q.InputMeta.get(), q.InputBuffer.data(),
                           q.OutputMeta.get(), r.Data.data());
      if (q.BlobColumns > 0) q.ReadBlobs(st, tra.Get(), r);
      q.RowsAffected = static_cast<std::int64_t>(q.Statement->getAffectedRecords(&st));
      // The commit precedes queuing the row, so a failed commit leaves no current row.
      tra.Commit(st);
      q.Ahead.push_back(std::move(r));
    }
    q.Active = true;
    q.Advance();
  } catch (const FbException& e) {
    q.ResetReading();
    core.Fail(e);
  } catch (...) {
    q.ResetReading();
    throw;
  }
}

// Runs a statement that is not a SELECT once, committing its own transaction or leaving an
// explicit one open. The SELECT check follows Prepare because the statement type is known only
// from there. Only engine errors reset the reading state here.
void Query::ExecSQL() {
  Close();
  Impl& q = *FImpl;
  if (q.Sql.empty()) throw EDatabaseError("A consulta não tem comando SQL");
  ConnectionCore& core = *q.Core;
  std::lock_guard lock(core.Mutex);
  core.EnsureAttached();
  Status st(core.Master);
  try {
    StatementTransaction tra(core, st);
    q.Prepare(st, tra.Get(), this);
    if (q.IsSelect()) throw EDatabaseError("O comando retorna registros; use Open");
    q.Bind(st, tra.Get());
    Row r;
    // A row buffer is taken only when the statement returns columns. Otherwise null metadata and a
    // null buffer go to execute.
    if (!q.Columns.empty()) r = q.TakeRow();
    q.Statement->execute(&st, tra.Get(), q.InputMeta.get(), q.InputBuffer.data(),
                         q.Columns.empty() ? nullptr : q.OutputMeta.get(),
                         q.Columns.empty() ? nullptr : r.Data.data());
    if (q.BlobColumns > 0) q.ReadBlobs(st, tra.Get(), r);
    q.RowsAffected = static_cast<std::int64_t>(q.Statement->getAffectedRecords(&st));
    tra.Commit(st);
    if (!q.Columns.empty()) {
      // RETURNING values stay readable as the current row.
      q.Ahead.push_back(std::move(r));
      q.Active = true;
      q.Advance();
    }
  } catch (const FbException& e) {
    q.ResetReading();
    core.Fail(e);
  }
}

void Query::Close() {
  Impl& q = *FImpl;
  if (!q.Exhausted) {
    std::lock_guard lock(q.Core->Mutex);
    q.AbandonCursor();
  }
  // The abort flag of a finished result is cleared so it cannot end a later read.
  q.Cursor.Aborted = false;
  q.ResetReading();
}

bool Query::Active() const { return FImpl->Active; }
bool Query::Eof() const { return FImpl->AtEof; }

// A new batch is fetched only when Ahead has run out and the cursor is still open. A cursor
// flagged Aborted on the connection ends reading with its AbortReason. Past the last row Advance
// only sets Eof.
void Query::Next() {
  Impl& q = *FImpl;
  if (!q.Active) throw EDatabaseError("A consulta não está aberta");
  if (q.AtEof) return;
  if (q.Ahead.empty() && !q.Exhausted) {
    ConnectionCore& core = *q.Core;
    std::lock_guard lock(core.Mutex);
    if (q.Cursor.Aborted) {
      q.Exhausted = true;
      throw EDatabaseError(q.Cursor.AbortReason);
    }
    Status st(core.Master);
    try {
      q.Fill(st, false);
    } catch (const FbException& e) {
      q.AbandonCursor();
      core.Fail(e);
    }
  }
  q.Advance();
}

std::int64_t Query::RowsAffected() const { return FImpl->RowsAffected; }

int Query::FieldCount() const { return static_cast<int>(FImpl->Fields.size()); }

std::vector<std::string> Query::FieldNames() const {
  std::vector<std::string> names;
  names.reserve(FImpl->Fields.size());
  for (const Field& f : FImpl->Fields) names.push_back(f.FieldName());
  return names;
}

const Field* Query::FindField(std::string_view name) const {
  for (const Field& f : FImpl->Fields) {
    if (platform::SameNameIgnoringCase(f.FieldName(), name)) return &f;
  }
  return nullptr;
}

const Field& Query::FieldByName(std::string_view name) const {
  if (const Field* f = FindField(name)) return *f;
  throw EDatabaseError("Campo " + std::string(name) + " não encontrado");
}

const Field& Query::Fields(int index) const {
  if (index < 0 || index >= FieldCount()) {
    throw EDatabaseError("Campo de índice " + std::to_string(index) + " não existe");
  }
  return FImpl->Fields[static_cast<size_t>(index)];
}
