#pragma once
// What the dataset layer's files share: the connection's core (attachment, explicit transaction,
// open cursors), the shape of rows and values in the engine's messages, and a query's state.
// Private to the database library.
//
// Every engine call happens with the connection's mutex held. A statement runs in the explicit
// transaction when one is open, otherwise in a transaction of its own that is committed as soon
// as the statement's work is done: at once for commands, and for a SELECT when its last row was
// fetched or the query is closed. Rows are fetched ahead in batches, so a small result set is
// read whole at Open and leaves no transaction behind.

#include <ibase.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FirebirdClient.h"
#include "SqlParameters.h"
#include "database/Database.h"

namespace database_detail {

using Firebird::FbException;
using Firebird::IAttachment;
using Firebird::IMessageMetadata;
using Firebird::IResultSet;
using Firebird::IStatement;
using Firebird::ITransaction;
using firebird_client::Ref;
using firebird_client::Status;

inline constexpr unsigned kDialect = 3;
// A lock held by another program (the point of sale writes the same tables) is waited for this
// long, then reported, instead of hanging the agent.
inline constexpr int kLockTimeoutSeconds = 30;
inline constexpr int kConnectTimeoutSeconds = 15;
// A fetch batch: many rows per round trip, within a memory budget.
inline constexpr size_t kBatchRows = 50000;
inline constexpr size_t kBatchBytes = 8u << 20;
inline constexpr unsigned kBlobChunk = 32 * 1024;

const char* LostTransactionMessage();

// --- Connections -------------------------------------------------------------------------------

void CloseEverythingAtExit(Firebird::IMaster* master);

// What a query with an open cursor leaves in the connection's hands, so that detaching or
// losing the server can end it.
struct CursorState {
  Ref<IResultSet> ResultSet;
  Ref<ITransaction> OwnTransaction;     // the statement's own transaction (auto-commit)
  ITransaction* Transaction = nullptr;  // the one it reads in (for BLOBs)
  bool Aborted = false;
  std::string AbortReason;
};

struct ConnectionCore {
  std::mutex Mutex;
  ConnectionParams Params;
  bool Retired = false;  // the Connection object is gone
  Firebird::IMaster* Master = nullptr;
  Ref<IAttachment> Attachment;
  Ref<ITransaction> Transaction;  // explicit
  bool TransactionLost = false;
  std::uint64_t Generation = 0;  // changes with every attachment; prepared statements carry it
  std::set<CursorState*> Cursors;

  ConnectionCore();
  ~ConnectionCore();

  // The rest is called with Mutex held.

  void EnsureAttached();

  Ref<ITransaction> Start(Status& st);

  // Ends every open cursor: politely when the attachment is healthy, by releasing the handles
  // when it is gone. Their queries report `reason` on their next fetch.
  void AbortCursors(bool healthy, const std::string& reason) noexcept;

  void DetachLocked() noexcept;

  // The attachment is dead: forget it so that the next statement attaches again.
  void DropLocked() noexcept;

  // The engine's message as EDatabaseError; first finds out whether the server is still there.
  [[noreturn]] void Fail(const FbException& e);
};

// --- Values in the engine's messages ------------------------------------------------------------

struct Column {
  std::string Name;
  unsigned Type = 0;
  int SubType = 0;
  unsigned Length = 0;
  unsigned CharSet = 0;
  int Scale = 0;
  unsigned Offset = 0;
  unsigned NullOffset = 0;
  FieldType Kind = FieldType::Other;
  int BlobSlot = -1;  // index into Row::Blobs
};

struct Row {
  std::vector<unsigned char> Data;
  std::vector<std::string> Blobs;
};

// The shape of one input slot of the message we send.
struct SlotShape {
  unsigned Type = 0;
  int SubType = 0;
  unsigned Length = 0;
  unsigned CharSet = 0;
  int Scale = 0;
  bool operator==(const SlotShape&) const = default;
};

// One column's value in the current row, decoded from the message.
enum class CellKind { Null, Int, Float, Bool, Text, Date, Time, Stamp, Unsupported };

struct Cell {
  CellKind Kind = CellKind::Null;
  std::int64_t Int = 0;
  int Scale = 0;
  double Float = 0;
  bool Bool = false;
  std::string_view Text;
  TDateTime Stamp;
};

template <typename T>
T Load(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

FieldType KindOf(unsigned type, int subType, int scale);
// One column of a fetched row, decoded.
Cell Decode(const Column& c, const Row& row);
// Our dates (milliseconds from 30/12/1899) as the engine's, and back.
void ToIsc(TDateTime value, ISC_DATE& date, ISC_TIME& time);

}  // namespace database_detail

// --- A query's state ----------------------------------------------------------------------------

struct Query::Impl {
  using ConnectionCore = database_detail::ConnectionCore;
  using CursorState = database_detail::CursorState;
  using Column = database_detail::Column;
  using Row = database_detail::Row;
  using SlotShape = database_detail::SlotShape;
  using Cell = database_detail::Cell;
  using Status = database_detail::Status;
  using ITransaction = database_detail::ITransaction;
  using IStatement = database_detail::IStatement;
  using IMessageMetadata = database_detail::IMessageMetadata;
  template <typename T>
  using Ref = database_detail::Ref<T>;

  std::shared_ptr<ConnectionCore> Core;
  std::string Sql;
  ParsedStatement Parsed;
  std::vector<std::unique_ptr<Param>> Params;
  std::vector<size_t> Placeholders;  // Params index of each "?"

  // Prepared statement, valid while Generation matches the connection's.
  Ref<IStatement> Statement;
  std::uint64_t Generation = 0;
  unsigned StatementType = 0;
  Ref<IMessageMetadata> DescribedInput;
  std::vector<SlotShape> Described;
  Ref<IMessageMetadata> InputMeta;  // the shape of the values we send
  std::vector<SlotShape> InputShape;
  std::vector<unsigned> InputOffsets, InputNullOffsets;
  std::vector<unsigned char> InputBuffer;
  Ref<IMessageMetadata> OutputMeta;
  std::vector<Column> Columns;
  unsigned OutputLength = 0;
  int BlobColumns = 0;
  std::vector<Field> Fields;

  // Reading.
  CursorState Cursor;
  bool Active = false;
  bool AtEof = true;
  bool HasCurrent = false;
  bool Exhausted = true;
  Row Current;
  std::deque<Row> Ahead;
  std::vector<Row> Spare;
  std::int64_t RowsAffected = 0;

  explicit Impl(Connection& connection) : Core(connection.FCore) {}

  [[nodiscard]] bool IsSelect() const {
    return StatementType == isc_info_sql_stmt_select ||
           StatementType == isc_info_sql_stmt_select_for_upd;
  }

  void ReleaseStatementLocked() noexcept;

  void Prepare(Status& st, ITransaction* tra, const Query* owner);

  // The shape a value is sent in; the engine converts it to the column's type.
  SlotShape ShapeFor(const Param& p, const SlotShape& described, const SlotShape& previous);

  void WriteBlob(Status& st, ITransaction* tra, const std::string& content, ISC_QUAD& id);

  void ReadBlobs(Status& st, ITransaction* tra, Row& row);

  // Fills the input message from the parameters.
  void Bind(Status& st, ITransaction* tra);

  Row TakeRow();

  void Recycle(Row&& r);

  void FinishCursor(Status& st);

  // Ends the cursor without caring whether the engine agrees.
  void AbandonCursor() noexcept;

  // Fetches the next batch (everything when `all`); ends the cursor after the last row.
  void Fill(Status& st, bool all);

  // Moves to the next row; past the last one the last row stays current.
  void Advance();

  [[nodiscard]] Cell CellAt(int index, const std::string& name) const;

  void ResetReading();
};
