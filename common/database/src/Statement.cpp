// Statements: preparing, describing, and binding the named parameters into the engine's message.
#include <algorithm>

#include "DatabaseInternals.h"
#include "platform/Paths.h"
#include "text/Errors.h"

using database_detail::FbException;
using database_detail::kBlobChunk;
using database_detail::kDialect;
using database_detail::KindOf;
using database_detail::SlotShape;
using database_detail::ToIsc;
using Firebird::IBlob;
using Firebird::IMetadataBuilder;

namespace {

bool IsTextType(unsigned type) { return type == SQL_TEXT || type == SQL_VARYING; }
bool IsIntegerType(unsigned type) {
  return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64;
}

}  // namespace

// Clear sets an explicit NULL, unlike the initial Unassigned state, which Bind refuses.
void Param::Clear() {
  FKind = Kind::Null;
  FText.clear();
}
void Param::SetString(std::string_view value) {
  FKind = Kind::Text;
  FText.assign(value);
}
void Param::SetInteger(std::int32_t value) {
  FKind = Kind::Integer;
  FInt = value;
}
void Param::SetLargeInt(std::int64_t value) {
  FKind = Kind::LargeInt;
  FInt = value;
}
void Param::SetBoolean(bool value) {
  FKind = Kind::Boolean;
  FInt = value ? 1 : 0;
}
void Param::SetCurrency(Currency value) {
  FKind = Kind::Currency;
  FInt = value.Raw();
}
void Param::SetFloat(double value) {
  FKind = Kind::Float;
  FFloat = value;
}
void Param::SetDateTime(TDateTime value) {
  FKind = Kind::DateTime;
  FInt = value.Msecs;
}
void Param::SetDate(TDateTime value) {
  FKind = Kind::Date;
  FInt = value.DatePart().Msecs;
}
// Keeps only the time of day, as the difference from the value's date part.
void Param::SetTime(TDateTime value) {
  FKind = Kind::Time;
  FInt = value.Msecs - value.DatePart().Msecs;
}
void Param::SetBytes(std::string_view value) {
  FKind = Kind::Bytes;
  FText.assign(value);
}
// Unassigned reads as NULL here, yet ShapeFor still throws for it when binding.
bool Param::IsNull() const { return FKind == Kind::Null || FKind == Kind::Unassigned; }
bool Param::Assigned() const { return FKind != Kind::Unassigned; }

// Frees the engine statement only when it was prepared under the connection's current Generation
// and an attachment exists. A statement from an earlier generation is only released, or dropped
// after client shutdown. Callers hold the connection mutex. The input metadata goes too, so the
// next Bind rebuilds the message.
void Query::Impl::ReleaseStatementLocked() noexcept {
  if (Statement && Generation == Core->Generation && Core->Attachment) {
    try {
      Status st(Core->Master);
      Statement->free(&st);
      Statement.Forget();
    } catch (const FbException&) {
    }
  }
  Statement.Reset();
  DescribedInput.Reset();
  InputMeta.Reset();
  OutputMeta.Reset();
  InputShape.clear();
}

// While Generation is unchanged, the statement, columns and fields are reused as they are.
// Otherwise EngineText is prepared and described, and Statement, DescribedInput and OutputMeta are
// stored only at the end. A throw midway leaves Statement empty, and the local Refs release the
// partly built handles.
void Query::Impl::Prepare(Status& st, ITransaction* tra, const Query* owner) {
  if (Statement && Generation == Core->Generation) return;
  ReleaseStatementLocked();
  Ref<IStatement> stmt(Core->Attachment->prepare(&st, tra, 0, Parsed.EngineText.c_str(), kDialect,
                                                 IStatement::PREPARE_PREFETCH_METADATA));
  StatementType = stmt->getType(&st);

  Ref<IMessageMetadata> in(stmt->getInputMetadata(&st));
  const unsigned inCount = in->getCount(&st);
  // Placeholders counts the parsed ":NAME" occurrences, so a bare "?" in the text makes the two
  // counts differ.
  if (inCount != Placeholders.size()) {
    throw EDatabaseError("O comando tem parâmetros sem nome; use :NOME para cada parâmetro");
  }
  Described.assign(inCount, {});
  for (unsigned i = 0; i < inCount; ++i) {
    Described[i] = {in->getType(&st, i), in->getSubType(&st, i), in->getLength(&st, i),
                    in->getCharSet(&st, i), in->getScale(&st, i)};
  }

  Ref<IMessageMetadata> out(stmt->getOutputMetadata(&st));
  const unsigned outCount = out->getCount(&st);
  Columns.assign(outCount, {});
  BlobColumns = 0;
  for (unsigned i = 0; i < outCount; ++i) {
    Column& c = Columns[i];
    c.Name = out->getAlias(&st, i);
    if (c.Name.empty()) c.Name = out->getField(&st, i);
    c.Type = out->getType(&st, i);
    c.SubType = out->getSubType(&st, i);
    c.Length = out->getLength(&st, i);
    c.CharSet = out->getCharSet(&st, i);
    c.Scale = out->getScale(&st, i);
    c.Offset = out->getOffset(&st, i);
    c.NullOffset = out->getNullOffset(&st, i);
    c.Kind = KindOf(c.Type, c.SubType, c.Scale);
    if (c.Type == SQL_BLOB) c.BlobSlot = BlobColumns++;
  }
  OutputLength = out->getMessageLength(&st);
  // A repeated column name is told apart as NAME_1, NAME_2...
  for (size_t i = 1; i < Columns.size(); ++i) {
    auto taken = [&](const std::string& name) {
      for (size_t j = 0; j < i; ++j) {
        if (platform::SameNameIgnoringCase(Columns[j].Name, name)) return true;
      }
      return false;
    };
    // Example: three columns named ID become ID, ID_1 and ID_2. Columns ID, ID, ID_1 become ID,
    // ID_1 and ID_1_1, since each rename checks only earlier columns.
    const std::string base = Columns[i].Name;
    if (!taken(base)) continue;
    int suffix = 1;
    while (taken(base + "_" + std::to_string(suffix))) ++suffix;
    Columns[i].Name = base + "_" + std::to_string(suffix);
  }
  Fields.clear();
  Fields.reserve(Columns.size());
  for (size_t i = 0; i < Columns.size(); ++i) {
    const Column& c = Columns[i];
    int size = 0;
    // Text fields report characters: a UTF-8 column of 40 bytes gives 10, and other character sets
    // use the byte length. Decimal places are the negated scale, so scale -2 gives 2.
    if (c.Kind == FieldType::Text) {
      size = static_cast<int>(c.CharSet == firebird_client::kCharSetUtf8 ? c.Length / 4 : c.Length);
    }
    Fields.push_back(Field(owner, static_cast<int>(i), c.Name, c.Kind, size, -c.Scale));
  }

  Statement = std::move(stmt);
  DescribedInput = std::move(in);
  OutputMeta = std::move(out);
  Generation = Core->Generation;
}

// The shape a value is sent in; the engine converts it to the column's type.
SlotShape Query::Impl::ShapeFor(const Param& p, const SlotShape& described,
                                const SlotShape& previous) {
  SlotShape s;
  using K = Param::Kind;
  switch (p.FKind) {
    case K::Unassigned:
      throw EDatabaseError("O parâmetro " + p.FName + " não recebeu valor");
    case K::Null:
      // Any shape carries a NULL; keeping the last one spares rebuilding the message.
      s = previous.Type != 0 ? previous : described;
      // When the engine described an untyped NULL, a one-byte UTF-8 VARYING is used.
      if (s.Type == SQL_NULL) s = {SQL_VARYING, 0, 1, firebird_client::kCharSetUtf8, 0};
      break;
    case K::Text:
    case K::Bytes: {
      const bool bytes = p.FKind == K::Bytes;
      // For a blob column the text is written as a new blob at bind time, and only its id goes in
      // the message.
      if (described.Type == SQL_BLOB) {
        s = {SQL_BLOB, described.SubType, sizeof(ISC_QUAD), described.CharSet, 0};
        break;
      }
      unsigned charSet = firebird_client::kCharSetUtf8;
      if (bytes)
        charSet = firebird_client::kCharSetOctets;
      else if (IsTextType(described.Type))
        charSet = described.CharSet;
      // Room for this value and the ones before it, so that a loop over rows keeps one shape.
      unsigned length = static_cast<unsigned>(p.FText.size());
      // Example: binding "abc", then "abcdef", then "x" to one slot gives lengths 3, 6 and 6, so
      // only the second Bind rebuilds the metadata. A change of character set starts again from
      // the value's own length.
      if (previous.Type == SQL_VARYING && previous.CharSet == charSet) {
        length = std::max(length, previous.Length);
      }
      // An empty string binds as VARYING of length 1 with a length prefix of 0.
      s = {SQL_VARYING, 0, std::max(length, 1u), charSet, 0};
      break;
    }
    case K::Integer:
      s = {SQL_LONG, 0, 4, 0, 0};
      break;
    case K::LargeInt:
      s = {SQL_INT64, 0, 8, 0, 0};
      break;
    case K::Boolean:
      // A boolean sent to an unscaled integer column goes as 0 or 1 in SQL_LONG; any other target
      // gets SQL_BOOLEAN.
      if (IsIntegerType(described.Type) && described.Scale == 0)
        s = {SQL_LONG, 0, 4, 0, 0};
      else
        s = {SQL_BOOLEAN, 0, 1, 0, 0};
      break;
    case K::Currency:
      // The raw Currency value goes with scale -4, so the engine reads a raw 12345 as 1.2345.
      s = {SQL_INT64, 0, 8, 0, -4};
      break;
    case K::Float:
      s = {SQL_DOUBLE, 0, 8, 0, 0};
      break;
    case K::DateTime:
      s = {SQL_TIMESTAMP, 0, sizeof(ISC_TIMESTAMP), 0, 0};
      break;
    case K::Date:
      s = {SQL_TYPE_DATE, 0, sizeof(ISC_DATE), 0, 0};
      break;
    case K::Time:
      s = {SQL_TYPE_TIME, 0, sizeof(ISC_TIME), 0, 0};
      break;
  }
  return s;
}

// Creates a blob in tra, writes content in kBlobChunk pieces and leaves the new id in id. Empty
// content yields an empty blob.
void Query::Impl::WriteBlob(Status& st, ITransaction* tra, const std::string& content,
                            ISC_QUAD& id) {
  Ref<IBlob> blob(Core->Attachment->createBlob(&st, tra, &id, 0, nullptr));
  for (size_t done = 0; done < content.size();) {
    const auto n = static_cast<unsigned>(std::min<size_t>(kBlobChunk, content.size() - done));
    blob->putSegment(&st, n, content.data() + done);
    done += n;
  }
  blob->close(&st);
  blob.Forget();
}

// Fills the input message from the parameters.
void Query::Impl::Bind(Status& st, ITransaction* tra) {
  const size_t count = Placeholders.size();
  if (count == 0) return;
  std::vector<SlotShape> shape(count);
  for (size_t i = 0; i < count; ++i) {
    shape[i] = ShapeFor(*Params[Placeholders[i]], Described[i],
                        i < InputShape.size() ? InputShape[i] : SlotShape{});
  }
  if (!InputMeta || shape != InputShape) {
    Ref<IMetadataBuilder> builder(DescribedInput->getBuilder(&st));
    for (unsigned i = 0; i < count; ++i) {
      builder->setType(&st, i, shape[i].Type);
      builder->setSubType(&st, i, shape[i].SubType);
      builder->setLength(&st, i, shape[i].Length);
      builder->setCharSet(&st, i, shape[i].CharSet);
      builder->setScale(&st, i, shape[i].Scale);
    }
    InputMeta.Reset(builder->getMetadata(&st));
    InputShape = shape;
    InputOffsets.assign(count, 0);
    InputNullOffsets.assign(count, 0);
    for (unsigned i = 0; i < count; ++i) {
      InputOffsets[i] = InputMeta->getOffset(&st, i);
      InputNullOffsets[i] = InputMeta->getNullOffset(&st, i);
    }
    InputBuffer.assign(InputMeta->getMessageLength(&st), 0);
  }
  unsigned char* buffer = InputBuffer.data();
  for (size_t i = 0; i < count; ++i) {
    const Param& p = *Params[Placeholders[i]];
    unsigned char* at = buffer + InputOffsets[i];
    // Only an explicit NULL sets the indicator to -1, since ShapeFor already threw for Unassigned.
    const std::int16_t isNull = p.FKind == Param::Kind::Null ? -1 : 0;
    std::memcpy(buffer + InputNullOffsets[i], &isNull, sizeof isNull);
    if (isNull) continue;
    using K = Param::Kind;
    switch (shape[i].Type) {
      case SQL_BLOB: {
        ISC_QUAD id{};
        WriteBlob(st, tra, p.FText, id);
        std::memcpy(at, &id, sizeof id);
        break;
      }
      case SQL_VARYING: {
        // VARYING is a 16-bit length followed by the bytes. The shape's length already covers this
        // value.
        const auto length = static_cast<std::uint16_t>(p.FText.size());
        std::memcpy(at, &length, sizeof length);
        std::copy(p.FText.begin(), p.FText.end(), at + 2);
        break;
      }
      case SQL_LONG: {
        const auto v = static_cast<std::int32_t>(p.FInt);
        std::memcpy(at, &v, sizeof v);
        break;
      }
      case SQL_INT64:
        std::memcpy(at, &p.FInt, sizeof p.FInt);
        break;
      case SQL_BOOLEAN:
        *at = p.FInt != 0 ? 1 : 0;
        break;
      case SQL_DOUBLE:
        std::memcpy(at, &p.FFloat, sizeof p.FFloat);
        break;
      case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts{};
        ToIsc(TDateTime{p.FInt}, ts.timestamp_date, ts.timestamp_time);
        std::memcpy(at, &ts, sizeof ts);
        break;
      }
      case SQL_TYPE_DATE: {
        ISC_DATE d = 0;
        ISC_TIME t = 0;
        // ToIsc splits the value into engine date and time; only the date half is sent here, and
        // only the time half below.
        ToIsc(TDateTime{p.FInt}, d, t);
        std::memcpy(at, &d, sizeof d);
        break;
      }
      case SQL_TYPE_TIME: {
        ISC_DATE d = 0;
        ISC_TIME t = 0;
        ToIsc(TDateTime{p.FInt}, d, t);
        std::memcpy(at, &t, sizeof t);
        break;
      }
      default:
        // Only NULL keeps a described shape, and NULL was handled above.
        (void)K::Null;
        break;
    }
  }
}
