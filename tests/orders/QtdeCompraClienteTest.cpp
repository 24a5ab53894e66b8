/*
 * Tests TSQL::QtdeCompraCliente against a fresh database. Each test puts CLIENTES rows in directly
 * with Customer, runs the method and reads QTDE_COMPRA back through Count. The cases cover a NULL
 * count, ids past 32 bits, ids of zero or less (which never touch the data module), and a database
 * error that must reach the caller.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "PointOfSaleTest.h"
#include "orders/TSQL.h"
#include "text/Errors.h"

namespace {

class QtdeCompraClienteTest : public PointOfSaleTest {
 protected:
  // The count goes into the SQL text as written, so "NULL" stores a SQL NULL and not the word.
  static void Customer(std::int64_t id, const std::string& count) {
    Exec("INSERT INTO CLIENTES (CLI_001, EMP_001, CLI_002, QTDE_COMPRA) VALUES (" +
         std::to_string(id) + ", 1, 'CLIENTE " + std::to_string(id) + "', " + count + ")");
  }
  // A customer with no row gives "(sem cliente)", so a deleted or wrongly keyed row cannot pass as
  // a count.
  static std::string Count(std::int64_t id) {
    const auto values = Column(
        "SELECT QTDE_COMPRA FROM CLIENTES WHERE CLI_001 = " + std::to_string(id), "QTDE_COMPRA");
    return values.empty() ? "(sem cliente)" : values.front();
  }
};

TEST_F(QtdeCompraClienteTest, AddsOnePurchaseCountingANullCountAsOne) {
  struct Case {
    const char* name;
    std::int64_t id;
    const char* before;
    const char* after;
  };
  // Ids above 2^31 are real: customer ids are 64-bit.
  const Case cases[] = {
      {"contagem nula vira 2", 7, "NULL", "2"},
      {"5 vira 6", 8, "5", "6"},
      {"zero vira 1", 9, "0", "1"},
      {"id acima de 2^31", 3'000'000'007, "5", "6"},
      {"id acima de 2^32", (1LL << 32) + 5, "10", "11"},
  };
  // Every case row goes in before any update runs. An update that hit the wrong id would then
  // change a row another case checks.
  for (const Case& c : cases) Customer(c.id, c.before);
  // 2^32 + 5 cut to 32 bits is 5: a truncated id would count this customer instead.
  Customer(5, "40");

  TSQL sql;
  for (const Case& c : cases) sql.QtdeCompraCliente(c.id);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Count(c.id), c.after);
  }
  // Customer 5 keeps 40 only if every update matched the full 64-bit id.
  EXPECT_EQ(Count(5), "40");
}

// Ids of 0 and -1 are real rows here, so a skipped update shows as an unchanged count of 5.
TEST_F(QtdeCompraClienteTest, IdsOfZeroOrLessRunNothing) {
  Customer(0, "5");
  Customer(-1, "5");
  TSQL sql;
  sql.QtdeCompraCliente(0);
  sql.QtdeCompraCliente(-1);
  EXPECT_EQ(Count(0), "5");
  EXPECT_EQ(Count(-1), "5");

  // Not even the data module is asked for.
  DestroyDM();
  // With the data module destroyed, ids 0 and -5 still return quietly while id 1 throws
  // std::runtime_error. So the id check comes before any use of DM().
  EXPECT_NO_THROW(sql.QtdeCompraCliente(0));
  EXPECT_NO_THROW(sql.QtdeCompraCliente(-5));
  EXPECT_THROW(sql.QtdeCompraCliente(1), std::runtime_error);
  // The data module is recreated, so the fixture ends with one in place as it began.
  CreateDM();
}

TEST_F(QtdeCompraClienteTest, ADatabaseErrorReachesTheCaller) {
  Customer(1, "5");
  // Dropping the column makes the update fail on the server. The resulting EDatabaseError must
  // pass through QtdeCompraCliente to the caller.
  Exec("ALTER TABLE CLIENTES DROP QTDE_COMPRA");
  TSQL sql;
  EXPECT_THROW(sql.QtdeCompraCliente(1), EDatabaseError);
}

}  // namespace
