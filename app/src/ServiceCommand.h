#pragma once
// `Backup --<service> [--option [value]]...`: one pass of an integration service in the working
// directory, for technicians and service managers (systemd, cron). Progress lines go to stdout;
// a failure is logged in the service's folder as the agent logs it and also goes to stderr.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "services/Service.h"

// The registered service whose one-shot command is `argument` ("--ifood"), or none.
std::optional<ServiceDefinition> ServiceForCommand(const std::string& argument);

// The options after the command: "--de 2026-01-01" or "--de=2026-01-01" give de -> 2026-01-01,
// a flag ("--manual") gives an empty value. Nothing when an argument is not an option.
std::optional<std::map<std::string, std::string>> ParseServiceOptions(
    const std::vector<std::string>& arguments);

// Runs one pass; 0 when it ended normally, 1 when it failed (or the service is switched off),
// 2 for arguments that are not options.
int RunServiceCommand(const std::string& comando, const std::vector<std::string>& arguments);

// The help lines of the registered services' commands.
std::string ServiceCommandsHelp();
