#pragma once
// The exchange of materials (SyncTable for the table Materiais). An imported
// material is the local row of the same code Mat_004, updated under the local key; a material
// whose code is not here (or is blank) is inserted under the next free key.

#include "sync/SyncTable.h"

class TSincronizacaoMateriais final : public SyncTable {
 public:
  TSincronizacaoMateriais(TDM& dm, ProgressView* memo, const Clock* clock = nullptr);

 protected:
  [[nodiscard]] std::unique_ptr<Persistent> NewEntity() const override;
  [[nodiscard]] std::int32_t KeyOf(const Persistent& entidade) const override;
  std::string Write(const std::string& documento) override;
};
