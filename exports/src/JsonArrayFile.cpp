/*
 * Streams a JSON array into a uniquely named temporary file. The constructor creates the file and
 * writes "[". Add writes a comma before every element but the first, and Finish writes "]" and CR
 * LF and then closes the file. Write counts bytes and keeps the first kShownBytes for Shown. After
 * a successful Finish the handle is released, so any further Add throws.
 */
#include "JsonArrayFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBufferBytes = 1 << 20;

std::string SystemError() { return std::strerror(errno); }

}  // namespace

JsonArrayFile::JsonArrayFile() {
  static std::atomic<unsigned> counter{0};
  const fs::path folder = fs::temp_directory_path();
  // "x": the name is ours alone; another run's file is never overwritten.
  for (int attempt = 0; attempt < 100 && !FFile; ++attempt) {
    // Each of up to 100 attempts builds a name from the process id and a counter shared by every
    // instance; FPath keeps the last name for the error text.
    FPath = folder / ("brisane-documento-" + std::to_string(::getpid()) + "-" +
                      std::to_string(counter++) + ".json");
    FFile.reset(std::fopen(FPath.c_str(), "wbx"));
  }
  if (!FFile) {
    throw std::runtime_error("Não foi possível criar o arquivo temporário " + FPath.string() +
                             ": " + SystemError());
  }
  std::setvbuf(FFile.get(), nullptr, _IOFBF, kBufferBytes);
  Write("[");
}

JsonArrayFile::~JsonArrayFile() {
  FFile.reset();
  std::error_code ec;
  fs::remove(FPath, ec);
}

void JsonArrayFile::Write(std::string_view text) {
  if (!FFile) throw std::runtime_error("O documento já foi concluído");
  if (std::fwrite(text.data(), 1, text.size(), FFile.get()) != text.size()) {
    throw std::runtime_error("Falha ao gravar " + FPath.string() + ": " + SystemError());
  }
  if (FStart.size() < kShownBytes) {
    FStart.append(text.substr(0, kShownBytes - FStart.size()));
  }
  FSize += static_cast<std::int64_t>(text.size());
}

void JsonArrayFile::Add(std::string_view element) {
  if (FCount > 0) Write(",");
  Write(element);
  ++FCount;
}

void JsonArrayFile::Finish() {
  Write("]");
  if (std::fwrite("\r\n", 1, 2, FFile.get()) != 2 || std::fclose(FFile.release()) != 0) {
    throw std::runtime_error("Falha ao gravar " + FPath.string() + ": " + SystemError());
  }
}

std::string JsonArrayFile::Shown() const {
  // A text of up to 16384 bytes is shown whole; one of 20000 bytes shows its first 16384 followed
  // by "... (20000 bytes)".
  if (FSize <= static_cast<std::int64_t>(kShownBytes)) return FStart;
  return FStart + "... (" + std::to_string(FSize) + " bytes)";
}
