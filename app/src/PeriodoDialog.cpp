/*
 * Builds and runs the period dialog: a modal dialog with two calendar date edits, where OK is
 * enabled only while the start is not after the end. The chosen dates become the options the
 * services read.
 */
#include "PeriodoDialog.h"

#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>

std::map<std::string, std::string> Periodo::Opcoes() const {
  // ISO dates: a start of 5 March 2026 gives de -> 2026-03-05, though the edit shows 05/03/2026.
  return {{"de", De.toString(Qt::ISODate).toStdString()},
          {"ate", Ate.toString(Qt::ISODate).toStdString()}};
}

std::optional<Periodo> PedirPeriodo(QWidget* parent, const QString& titulo, QDate hoje) {
  if (!hoje.isValid()) hoje = QDate::currentDate();
  QDialog dialog(parent);
  dialog.setObjectName("frmPeriodo");
  dialog.setWindowTitle(titulo);
  auto* layout = new QFormLayout(&dialog);
  auto dateEdit = [&](const char* name) {
    auto* edit = new QDateEdit(hoje, &dialog);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat("dd/MM/yyyy");
    return edit;
  };
  QDateEdit* de = dateEdit("edtDe");
  QDateEdit* ate = dateEdit("edtAte");
  layout->addRow(QStringLiteral("De:"), de);
  layout->addRow(QStringLiteral("Até:"), ate);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addRow(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  // Both edits start equal, so OK starts enabled; moving De to 10/03 while Até is 05/03 disables
  // it until one is moved back.
  auto check = [=] { ok->setEnabled(de->date() <= ate->date()); };
  QObject::connect(de, &QDateEdit::dateChanged, &dialog, check);
  QObject::connect(ate, &QDateEdit::dateChanged, &dialog, check);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return Periodo{de->date(), ate->date()};
}
