/*
 * Locates and moves the text file kept for each iFood order, and writes a marker file next to the
 * executable. Order files live in a folder per day under Pedidos in the working directory, named
 * from the clock's date at the moment of the call. OrderFile and MoveOrderFile therefore see only
 * the folder of the day the clock reports. WriteImportMarker writes through a temporary file and a
 * rename.
 */
#include "ifood/OrderFiles.h"

#include <fstream>
#include <stdexcept>

#include "platform/Paths.h"
#include "text/SystemFormat.h"

namespace fs = std::filesystem;

namespace {

// iFood's short ids are digits; anything that could leave the day folder is refused.
bool IsPlainFileName(const std::string& name) {
  // "." and ".." would name the day folder or its parent, and either slash would reach another
  // folder. Control characters are refused as well.
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) return false;
  }
  return true;
}

}  // namespace

fs::path OrderDayFolder(const Clock* clock) {
  // The path is only derived, not created. Two calls on either side of midnight name different
  // folders.
  return platform::InWorkingDir("Pedidos/" + FormatDateTime("dd-mm-yyyy", ClockOr(clock).Now()));
}

fs::path OrderFile(const std::string& name, const Clock* clock) {
  // An empty path signals a refused name, and MoveOrderFile tests for it.
  if (!IsPlainFileName(name)) return {};
  return platform::ResolvePath(OrderDayFolder(clock), name + ".txt");
}

bool MoveOrderFile(const std::string& name, std::string_view subfolder, const Clock* clock) {
  const fs::path file = OrderFile(name, clock);
  std::error_code ec;
  // A refused name, a missing file or a path that is not a regular file returns false without
  // throwing. Only failures after the file is found throw.
  if (file.empty() || !fs::is_regular_file(file, ec)) return false;
  // The subfolder is resolved against the day folder that holds the file.
  const fs::path folder = platform::ResolvePath(file.parent_path(), subfolder);
  fs::create_directories(folder, ec);
  if (ec) {
    throw std::runtime_error("Não foi possível criar a pasta " + folder.string() + ": " +
                             ec.message());
  }
  fs::rename(file, folder / file.filename(), ec);
  if (ec) {
    throw std::runtime_error("Não foi possível mover " + file.string() + " para " +
                             folder.string() + ": " + ec.message());
  }
  return true;
}

void WriteImportMarker() {
  // Writing Ifood.txt.tmp first and then renaming it onto Ifood.txt keeps Ifood.txt from being
  // left half-written.
  const fs::path marker = platform::ExecutableDir() / "Ifood.txt";
  fs::path partial = marker;
  partial += ".tmp";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << "Denvaris\r\n";
    // Closing before testing the stream makes a failed final flush count as a write failure.
    out.close();
    if (!out) throw std::runtime_error("Não foi possível gravar " + partial.string());
  }
  std::error_code ec;
  fs::rename(partial, marker, ec);
  if (ec) {
    // The message is copied first because remove reuses ec and would overwrite it.
    const std::string reason = ec.message();
    fs::remove(partial, ec);
    throw std::runtime_error("Não foi possível gravar " + marker.string() + ": " + reason);
  }
}
