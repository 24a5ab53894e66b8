/*
 * Renders the services' status as a read-only four-column table. DescribeServiceStatus turns one
 * ServiceStatus into its row's texts. The view rebuilds every row from ServicesHost::Status each
 * time the host signals StatusChanged.
 */
#include "ServiceStatusView.h"

#include <QHeaderView>

#include "ServicesHost.h"
#include "text/SystemFormat.h"

namespace {

std::string When(const TDateTime& t) { return FormatDateTime("dd/mm/yyyy hh:nn:ss", t); }

}  // namespace

std::array<std::string, 4> DescribeServiceStatus(const ServiceStatus& s) {
  // A switched-off service shows its reason, as "Desligado: " plus Motivo, and a running one gets
  // " (executando)" appended in either case.
  std::string situacao = s.Ligado ? "Ligado" : "Desligado: " + s.Motivo;
  if (s.Executando) situacao += " (executando)";

  std::string ultima;
  // Every outcome but Nenhum carries the time of the last pass; only Falhou adds the detail.
  switch (s.Resultado) {
    case PassResult::Nenhum:
      ultima = "nenhuma execução ainda";
      break;
    case PassResult::Ok:
      ultima = When(s.UltimaExecucao) + " - ok";
      break;
    case PassResult::Falhou:
      ultima = When(s.UltimaExecucao) + " - falhou: " + s.Detalhe;
      break;
    case PassResult::Ignorado:
      ultima = When(s.UltimaExecucao) + " - ignorada (execução anterior em andamento)";
      break;
    case PassResult::Desligado:
      ultima = When(s.UltimaExecucao) + " - não executada (desligado)";
      break;
  }

  // A next pass shows only with a positive interval and a set next time; an interval of 300 gives
  // the time followed by " (a cada 300 s)".
  const std::string proxima =
      s.IntervaloSegundos <= 0 || s.ProximaExecucao.IsEmpty()
          ? std::string("sem agendamento (use o menu)")
          : When(s.ProximaExecucao) + " (a cada " + std::to_string(s.IntervaloSegundos) + " s)";
  return {s.Name, situacao, ultima, proxima};
}

ServiceStatusView::ServiceStatusView(ServicesHost& services, QWidget* parent)
    : QTableWidget(parent), FServices(services) {
  setObjectName("gridServicos");
  setColumnCount(4);
  setHorizontalHeaderLabels({QStringLiteral("Serviço"), QStringLiteral("Situação"),
                             QStringLiteral("Última execução"),
                             QStringLiteral("Próxima execução")});
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::NoSelection);
  verticalHeader()->setVisible(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  horizontalHeader()->setStretchLastSection(true);
  // Connected before the first Refresh, so the table is filled at once and follows every later
  // change.
  connect(&FServices, &ServicesHost::StatusChanged, this, &ServiceStatusView::Refresh);
  Refresh();
}

void ServiceStatusView::Refresh() {
  const std::vector<ServiceStatus> status = FServices.Status();
  // Each refresh replaces every cell; QTableWidget deletes the item that setItem replaces.
  setRowCount(static_cast<int>(status.size()));
  for (int row = 0; row < static_cast<int>(status.size()); ++row) {
    const auto texts = DescribeServiceStatus(status[static_cast<size_t>(row)]);
    for (int col = 0; col < 4; ++col) {
      auto* cell = new QTableWidgetItem(QString::fromStdString(texts[static_cast<size_t>(col)]));
      // Only the last-pass column of a failed service is painted red.
      if (col == 2 && status[static_cast<size_t>(row)].Resultado == PassResult::Falhou) {
        cell->setForeground(Qt::red);
      }
      setItem(row, col, cell);
    }
  }
}
