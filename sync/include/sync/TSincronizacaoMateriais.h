#pragma once
// The exchange of materials (TSincronizacaoEntidade for the table Materiais). An imported
// material is the local row of the same code Mat_004, updated under the local key; a material
// whose code is not here (or is blank) is inserted under the next free key.

#include "sync/TSincronizacaoEntidade.h"

class TSincronizacaoMateriais final : public TSincronizacaoEntidade {
 public:
  TSincronizacaoMateriais(TDM& dm, ProgressView* memo, const Clock* clock = nullptr);

 protected:
  [[nodiscard]] std::unique_ptr<Persistent> NovaEntidade() const override;
  [[nodiscard]] std::int32_t ChaveDe(const Persistent& entidade) const override;
  std::string Gravar(const std::string& documento) override;
};
