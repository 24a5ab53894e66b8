/*
 * Tests the helpers that handle the text file kept for each order under Pedidos/<dd-mm-yyyy>.
 * MoveOrderFile moves that file into a subfolder of its day folder, and names that could reach
 * outside the day folder are refused. WriteImportMarker replaces the marker beside the executable
 * as a whole. The manual clock fixes which day folder is meant.
 */
#include "ifood/OrderFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/TFuncoesIFood.h"
#include "harness/Harness.h"
#include "platform/Paths.h"

namespace {

namespace fs = std::filesystem;

class OrderFilesTest : public ::testing::Test {
 protected:
  harness::ScratchDir scratch;
  // One second before midnight on 10/12/2026, so every path below resolves to the day folder
  // 10-12-2026 (dd-mm-yyyy).
  harness::ManualClock clock{TDateTime::FromParts(2026, 12, 10, 23, 59, 59)};
  fs::path dia = scratch / "Pedidos" / "10-12-2026";
};

TEST_F(OrderFilesTest, MovesTheFileTheLogWriterKeepsForAnOrder) {
  // The log writer stores the document as 4321.txt in the day folder; the read-back below shows it
  // appends CRLF.
  TFuncoesIFood(&clock).GravarArquivo("4321", "{\"id\":\"x\"}", "");
  ASSERT_TRUE(fs::exists(dia / "4321.txt"));

  // True means a file was actually moved.
  EXPECT_TRUE(MoveOrderFile("4321", kPastaIntegrados, &clock));

  EXPECT_FALSE(fs::exists(dia / "4321.txt"));
  EXPECT_EQ(harness::ReadFile(dia / "Integrados" / "4321.txt"), "{\"id\":\"x\"}\r\n");
  // Gone already, and never there: not an error.
  EXPECT_FALSE(MoveOrderFile("4321", kPastaIntegrados, &clock));
  // "9999" was never written, so the result is false and no Canceledos folder needs to appear.
  EXPECT_FALSE(MoveOrderFile("9999", kPastaCanceledos, &clock));
}

TEST_F(OrderFilesTest, AnOrderNameNeverLeavesTheDayFolder) {
  // The day folder exists, so an accepted ".." or "../segredo" would resolve to a real path one
  // level up.
  fs::create_directories(dia);
  // The decoy one level above the day folder; it must still be there afterwards.
  harness::WriteFile(scratch / "Pedidos" / "segredo.txt", "x");
  // For the name ".", adding ".txt" gives "..txt", so an accepted "." would find this real file.
  harness::WriteFile(dia / "..txt", "x");
  // Empty and dot names, both kinds of path separator, and a control character.
  const std::string names[] = {"", ".", "..", "../segredo", "a/b", "a\\b", "a\nb"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // A refused name gives an empty path rather than a path to check.
    EXPECT_TRUE(OrderFile(name, &clock).empty());
    EXPECT_FALSE(MoveOrderFile(name, kPastaCanceledos, &clock));
  }
  EXPECT_TRUE(fs::exists(scratch / "Pedidos" / "segredo.txt"));
  // No refused move may create the target subfolder.
  EXPECT_FALSE(fs::exists(dia / "Canceledos"));
}

TEST_F(OrderFilesTest, ImportMarkerIsReplacedWhole) {
  // The marker is written beside the executable; this points that directory at the scratch folder
  // until the reset at the end.
  platform::OverrideExecutableDir(scratch.Path());
  // The old text is longer than the new one, so bytes left over from an in-place overwrite would
  // show up in the read-back.
  harness::WriteFile(scratch / "Ifood.txt", "um texto antigo bem mais longo\r\n");

  WriteImportMarker();

  EXPECT_EQ(harness::ReadFile(scratch / "Ifood.txt"), "Denvaris\r\n");
  // No temporary file is left next to the marker.
  EXPECT_FALSE(fs::exists(scratch / "Ifood.txt.tmp"));
  platform::OverrideExecutableDir({});
}

}  // namespace
