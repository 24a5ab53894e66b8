#pragma once
// The order record files of the iFood clients. The caller may keep one text file per order in
// the day folder, Pedidos/<dd-mm-yyyy>/<short id>.txt under the working directory (what
// TFuncoesIFood::GravarArquivo writes with an empty folder); an imported order's file moves into
// the day folder's "Integrados", a rejected or cancelled one's into "Canceledos". After each
// import the marker file "Ifood.txt" beside the executable is replaced.

#include <filesystem>
#include <string>
#include <string_view>

#include "text/Clock.h"

inline constexpr std::string_view kPastaIntegrados = "Integrados";
inline constexpr std::string_view kPastaCanceledos = "Canceledos";

// Pedidos/<today as dd-mm-yyyy> under the working directory.
[[nodiscard]] std::filesystem::path OrderDayFolder(const Clock* clock = nullptr);

// The order's file in today's folder; an empty path when the name is not a plain file name
// (empty, "." or "..", a path separator or a control character), so no order leaves the folder.
[[nodiscard]] std::filesystem::path OrderFile(const std::string& name,
                                              const Clock* clock = nullptr);

// Moves today's <name>.txt into the subfolder (created when missing), keeping its name. Returns
// false when there is no such file; throws std::runtime_error when the move fails.
bool MoveOrderFile(const std::string& name, std::string_view subfolder,
                   const Clock* clock = nullptr);

// Replaces "Ifood.txt" beside the executable with the single line "Denvaris". The new file takes
// the name only once written whole. Throws std::runtime_error when it cannot be written.
void WriteImportMarker();
