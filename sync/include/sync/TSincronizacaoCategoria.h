#pragma once
// The exchange of categories (SyncTable for the table categoria). An imported
// category is the local row of the same cat_001 when there is one; a new one keeps the sender's
// cat_001 when it is free here, so the sender's later changes find it, and takes the next free
// key otherwise (logged).

#include "sync/SyncTable.h"

class TSincronizacaoCategoria final : public SyncTable {
 public:
  TSincronizacaoCategoria(TDM& dm, ProgressView* memo, const Clock* clock = nullptr);

 protected:
  [[nodiscard]] std::unique_ptr<Persistent> NewEntity() const override;
  [[nodiscard]] std::int32_t KeyOf(const Persistent& entidade) const override;
  std::string Write(const std::string& documento) override;
};
