/*
 * Turns a one-shot command line into one service pass. The first argument picks a registered
 * service by its command name, and the rest are parsed into options. A runner with a console pane
 * then runs the pass once, and its outcome becomes the exit code.
 */
#include "ServiceCommand.h"

#include <iostream>

#include "ConsolePane.h"
#include "ConsoleUserInterface.h"
#include "ServiceRegistry.h"
#include "services/ServiceRunner.h"

std::optional<ServiceDefinition> ServiceForCommand(const std::string& argument) {
  if (!argument.starts_with("--")) return std::nullopt;
  for (ServiceDefinition& def : RegisteredServices()) {
    // Services with an empty command have no command line; the text after the two dashes must
    // match exactly.
    if (!def.Comando.empty() && argument.substr(2) == def.Comando) return std::move(def);
  }
  return std::nullopt;
}

std::optional<std::map<std::string, std::string>> ParseServiceOptions(
    const std::vector<std::string>& arguments) {
  std::map<std::string, std::string> options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // Any argument without the dashes, or a bare "--", rejects the whole list.
    if (!a.starts_with("--") || a.size() == 2) return std::nullopt;
    const size_t equals = a.find('=');
    if (equals != std::string::npos) {
      options[a.substr(2, equals - 2)] = a.substr(equals + 1);
    } else if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("--")) {
      // A following argument is a value only if it doesn't start with dashes, so a value beginning
      // with "--" needs the "=" form; "--de=a=b" gives de -> a=b.
      options[a.substr(2)] = arguments[++i];
    } else {
      options[a.substr(2)] = "";
    }
  }
  return options;
}

int RunServiceCommand(const std::string& comando, const std::vector<std::string>& arguments) {
  const auto options = ParseServiceOptions(arguments);
  if (!options) {
    std::cerr << "Opção inválida para --" << comando << "; use --nome [valor]\n";
    return 2;
  }
  ConsoleUserInterface ui;
  ConsolePane pane;
  ServiceRunnerOptions runnerOptions;
  runnerOptions.progress = &pane;
  runnerOptions.notify = [&pane](const std::string& text) { pane.AppendLine(text); };
  ServiceRunner runner(RegisteredServices(), std::move(runnerOptions));
  const std::optional<std::string> failure = runner.RunOnce(comando, *options);
  if (failure) {
    std::cerr << *failure << std::endl;
    return 1;
  }
  return 0;
}

std::string ServiceCommandsHelp() {
  std::string help;
  for (const ServiceDefinition& def : RegisteredServices()) {
    if (def.Comando.empty()) continue;
    std::string flag = "  --" + def.Comando;
    // Pads so the description starts at column 17: "  --ifood" (9 characters) gets 8 spaces, while
    // a flag of 16 or more characters gets just one.
    flag.resize(std::max<size_t>(flag.size() + 1, 17), ' ');
    help += flag + "uma passagem do serviço " + def.Name + " agora, sem janela, e termina\n";
  }
  return help;
}
