#pragma once
// A database backup written by the Firebird server itself, through its services manager (what
// "gbak -b -se" does). The server writes the file, so the path is one the server can reach.
// File and database names travel as UTF-8, so accented and non-Latin folders work.

#include <chrono>
#include <stop_token>
#include <string>

struct FirebirdServiceSettings {
  std::string Host;  // "host" or "host/port"; empty = the embedded engine in this process
  std::string User = "SYSDBA";
  std::string Password;
  std::string ClientLibrary{};  // empty = the platform's Firebird client library
};

struct FirebirdBackupLimits {
  // Asked to stop: the call leaves the service (the server may finish the file on its own) and
  // throws EJobStopped.
  std::stop_token Stop{};
  // The whole call, connection included; past it the call leaves the service and throws.
  std::chrono::milliseconds Bound = std::chrono::hours(3);
};

// Runs one backup of database into backupFile and returns when the server has finished it.
// The server's verbose lines are requested and drained but neither shown nor logged. Throws
// EDatabaseError with the server's message when the backup fails, std::runtime_error when the
// bound passed, EJobStopped when asked to stop.
void RunFirebirdBackup(const FirebirdServiceSettings& settings, const std::string& database,
                       const std::string& backupFile, const FirebirdBackupLimits& limits = {});
