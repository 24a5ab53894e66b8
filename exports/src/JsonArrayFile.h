#pragma once
// A JSON array written element by element into a temporary file and posted from there, so a
// document of any size never sits in memory. The file is removed with the object.
//
//   JsonArrayFile doc;
//   doc.Add(R"({"id":"1"})");
//   doc.Finish();                      // "]" and the CR LF a posted body line ends with
//   api.ConsumirArquivo(doc.Path(), 30000);

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class JsonArrayFile {
 public:
  // Creates the file in the system's temporary folder; throws std::runtime_error when it can't.
  JsonArrayFile();
  ~JsonArrayFile();
  JsonArrayFile(const JsonArrayFile&) = delete;
  JsonArrayFile& operator=(const JsonArrayFile&) = delete;

  // Appends one complete JSON value. Throws std::runtime_error on a write error (a full disk).
  void Add(std::string_view element);
  // Closes the array, ends the text with CR LF and closes the file. Throws as Add.
  void Finish();

  [[nodiscard]] const std::filesystem::path& Path() const { return FPath; }
  [[nodiscard]] std::int64_t Count() const { return FCount; }
  // Bytes of the array text (without the CR LF).
  [[nodiscard]] std::int64_t Size() const { return FSize; }
  // The array as a progress line shows it: whole up to kShownBytes, else its start and its size.
  [[nodiscard]] std::string Shown() const;

  static constexpr std::size_t kShownBytes = 16 * 1024;

 private:
  void Write(std::string_view text);

  struct FileClose {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
  };
  std::filesystem::path FPath;
  std::unique_ptr<std::FILE, FileClose> FFile;
  std::string FStart;  // the first kShownBytes of the text
  std::int64_t FCount = 0;
  std::int64_t FSize = 0;
};
