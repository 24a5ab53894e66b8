#pragma once
// The "Serviços" tab: per integration service, whether it is switched on (and why not), how its
// last pass ended and when, and when the next one is due; so a user sees at a glance that iFood
// orders stopped arriving an hour ago. Follows the services' status.

#include <QTableWidget>
#include <array>
#include <string>

#include "services/ServiceRunner.h"

class ServicesHost;

// The texts of one row: service, situation, last pass, next pass.
std::array<std::string, 4> DescribeServiceStatus(const ServiceStatus& status);

class ServiceStatusView final : public QTableWidget {
  Q_OBJECT

 public:
  ServiceStatusView(ServicesHost& services, QWidget* parent);
  void Refresh();

 private:
  ServicesHost& FServices;
};
