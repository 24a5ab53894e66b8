#pragma once
// The period a command covers, asked in a small modal dialog ("De", "Até"); the end may not come
// before the start (OK stays off meanwhile).
//
//   if (const auto p = PedirPeriodo(this, "Enviar Período")) services->RunNow(..., p->Opcoes());

#include <QDate>
#include <QString>
#include <map>
#include <optional>
#include <string>

class QWidget;

struct Periodo {
  QDate De;
  QDate Ate;
  // As the services take it: options "de" and "ate", AAAA-MM-DD.
  [[nodiscard]] std::map<std::string, std::string> Opcoes() const;
};

// Both dates start at `hoje` (the system's date when invalid). Empty when cancelled.
std::optional<Periodo> PedirPeriodo(QWidget* parent, const QString& titulo, QDate hoje = {});
