#pragma once
// Puts an update archive and its contents into the program folder all or nothing. The archive is
// unpacked into the work folder and checked first (it must hold the executable; an entry that is
// absolute, climbs out with "../" or takes a name the updater keeps for itself refuses the whole
// update). Then each file takes its place by one rename, after its original was kept in the work
// folder (a hard link, or a copy where links are not possible): the archive itself as
// "Backup.zip", the running executable as "Backup.old", the other files, and the new executable
// last. When a step fails, every change is undone in reverse order, so the folder is as before.
//
// Every change is written to a journal in the work folder before it is made (kJournal: records of
// NUL-terminated fields, "F" target kept-original-or-empty, or "D" created-folder). The journal
// goes when the update is complete or fully undone; one that is still there (an undo that could
// not finish, or a run cut off half way) is played back by Recover before anything else, so the
// originals kept in the work folder are never thrown away.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class FolderReplacement {
 public:
  // A failure that could not be undone completely: the originals not put back are still in the
  // work folder, which must then be kept. The message names them.
  class IncompleteRollback : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  static constexpr const char* kJournal = "alteracoes";

  FolderReplacement(std::filesystem::path pasta, std::filesystem::path trabalho);

  // `arquivo` is the downloaded archive (inside the work folder). Throws naming what failed.
  void Apply(const std::filesystem::path& arquivo);

  // Whether the work folder holds the journal of changes that were not completed nor undone.
  [[nodiscard]] bool Interrupted() const;
  // Undoes the journal's changes: the kept originals go back in place, files and folders the
  // update added go. Throws IncompleteRollback, keeping the work folder and the journal of what
  // is still pending, when something cannot be put back.
  void Recover();

 private:
  struct Change {
    std::filesystem::path target;
    std::optional<std::filesystem::path> original;  // where the replaced file was kept
    bool folder = false;                            // a folder the update created
  };

  void Unpack(const std::filesystem::path& arquivo, const std::filesystem::path& novo) const;
  void Commit(const std::filesystem::path& arquivo, const std::filesystem::path& novo);
  void Replace(const std::filesystem::path& source, const std::filesystem::path& target);
  void EnsureFolder(const std::filesystem::path& folder);
  std::filesystem::path KeepOriginal(const std::filesystem::path& file);
  // Undoes every change in reverse order; returns what could not be undone (empty when all
  // was). The journal then holds exactly what is still pending, or is gone.
  std::string Rollback() noexcept;
  void Journal(const Change& change);
  void WriteJournal(const std::vector<Change>& changes) const;
  void EndJournal() const;

  std::filesystem::path FPasta;
  std::filesystem::path FTrabalho;
  std::vector<Change> FChanges;  // in the order they were made, created folders included
  int FKept = 0;
};
