#pragma once
// The user interface of a one-shot command: what the window would show in a message box becomes
// a log line and a line on stderr, so whoever started the command sees why it failed;
// confirmations answer "no". Installed for the object's lifetime.

#include <iostream>
#include <string>

#include "common/TFuncoesIFood.h"
#include "common/UserInterface.h"

class ConsoleUserInterface final : public UserInterface {
 public:
  ConsoleUserInterface() { InstallUserInterface(this); }
  ~ConsoleUserInterface() override { InstallUserInterface(nullptr); }
  ConsoleUserInterface(const ConsoleUserInterface&) = delete;
  ConsoleUserInterface& operator=(const ConsoleUserInterface&) = delete;

  bool Confirm(const std::string&) override { return false; }
  void ShowError(const std::string& message) override {
    TFuncoesIFood().GravarLog(message);
    std::cerr << message << std::endl;
  }
  void TranslateStandardDialogs() override {}
  void ProcessEvents() override {}
  void RequestQuit() override {}
};
