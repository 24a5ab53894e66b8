#pragma once
// The exchange of categories (TSincronizacaoEntidade for the table categoria). An imported
// category is the local row of the same cat_001 when there is one; a new one keeps the sender's
// cat_001 when it is free here, so the sender's later changes find it, and takes the next free
// key otherwise (logged).

#include "sync/TSincronizacaoEntidade.h"

class TSincronizacaoCategoria final : public TSincronizacaoEntidade {
 public:
  TSincronizacaoCategoria(TDM& dm, ProgressView* memo, const Clock* clock = nullptr);

 protected:
  [[nodiscard]] std::unique_ptr<Persistent> NovaEntidade() const override;
  [[nodiscard]] std::int32_t ChaveDe(const Persistent& entidade) const override;
  std::string Gravar(const std::string& documento) override;
};
