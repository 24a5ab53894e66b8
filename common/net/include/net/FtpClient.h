#pragma once
// An FTP session over libcurl with the operations the backup jobs use: connect and log in,
// change into a folder, make a folder, list names, delete, rename, store a file (binary,
// replacing, streamed from disk), ask a file's size, and disconnect. Passive mode. Every failure
// throws std::runtime_error naming the step, the path and what the server or the network said.
//
// The session keeps a current folder, as a client with CWD would: the folder the server put the
// account in at login, until ChangeDir. Paths given to the operations are relative to it unless
// they start with "/". One control connection is reused throughout.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class FtpClient {
 public:
  struct Settings {
    std::string Host;
    int Port = 21;
    std::string User;
    std::string Password;
    bool Passive = true;
    std::chrono::milliseconds ConnectTimeout{30000};
    // A transfer or a reply that makes no progress for this long fails.
    std::chrono::milliseconds StallTimeout{120000};
    // Once stop is requested, the operation in progress fails (EJobStopped) and so do later ones.
    std::stop_token Stop{};
  };
  // Bytes sent so far and the file's size.
  using Progress = std::function<void(std::int64_t sent, std::int64_t total)>;

  explicit FtpClient(Settings settings);
  ~FtpClient();
  FtpClient(const FtpClient&) = delete;
  FtpClient& operator=(const FtpClient&) = delete;

  // Refuses a Host that is more than a host name or address (a port or a path in it) before
  // connecting.
  void Connect();
  [[nodiscard]] bool Connected() const { return FConnected; }
  void Disconnect();

  void ChangeDir(const std::string& path);
  void MakeDir(const std::string& path);
  // NLST of path, the names exactly as the server gives them.
  [[nodiscard]] std::vector<std::string> NameList(const std::string& path);
  void Delete(const std::string& path);
  // Renames a remote file, replacing a file of the new name.
  void Rename(const std::string& from, const std::string& to);
  void Store(const std::filesystem::path& localFile, const std::string& remoteName,
             const Progress& progress = {});
  // Stores the file so that remoteName only ever holds a whole copy: it is sent under
  // remoteName + ".tmp", the size the server reports is checked against the local file's, and
  // only then is it renamed over remoteName. A failure leaves any earlier remoteName untouched.
  void StoreWhole(const std::filesystem::path& localFile, const std::string& remoteName,
                  const Progress& progress = {});
  // The size the server reports for a file; nullopt when it has no such file.
  [[nodiscard]] std::optional<std::int64_t> RemoteSize(const std::string& path);

  // The current folder (the login folder after Connect).
  [[nodiscard]] const std::string& CurrentDir() const { return FCurrentDir; }
  // The folder the server put the account in at login ("/" when it did not say).
  [[nodiscard]] const std::string& LoginDir() const { return FLoginDir; }
  // A path relative to the login folder, made absolute.
  [[nodiscard]] std::string InLoginDir(const std::string& path) const;

 private:
  struct Handle;
  [[nodiscard]] std::string Absolute(const std::string& path) const;
  [[nodiscard]] std::string ServerUrl() const;
  [[nodiscard]] std::string UrlFor(const std::string& absolutePath) const;
  void Command(const std::string& step, const std::vector<std::string>& ftpCommands);

  Settings FSettings;
  std::unique_ptr<Handle> FHandle;
  std::string FLoginDir = "/";
  std::string FCurrentDir = "/";
  bool FConnected = false;
};
