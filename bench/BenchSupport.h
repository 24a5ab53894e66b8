#pragma once
// What the benchmarks that time whole commands share: a command line run under /usr/bin/time,
// with its wall time, its CPU time and its children's, the CPU time a server spent meanwhile,
// and the peak resident memory.

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/DeploymentSettings.h"
#include "harness/ChildProcess.h"
#include "harness/Harness.h"
#include "platform/Process.h"

namespace bench {

[[noreturn]] inline void Fail(const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
  std::exit(1);
}

struct CommandMeasure {
  std::string name;
  double wall = 0;       // s
  double cpu = 0;        // s, the command and every child it waited for
  double serverCpu = 0;  // s, the server while the command ran
  double peakMb = 0;     // largest resident set of the command or one of its children
};

// CPU seconds of a process, with its ended and reaped children (a PostgreSQL backend is reaped by
// the postmaster).
inline double ProcessCpu(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) Fail("sem /proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> f;
  for (std::string s; fields >> s;) f.push_back(s);
  // After the name: state is field 3, utime 14, stime 15, cutime 16, cstime 17.
  const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  return (std::stod(f[11]) + std::stod(f[12]) + std::stod(f[13]) + std::stod(f[14])) / ticks;
}

// Runs a shell command line in `dir` under /usr/bin/time and measures it; a failing command ends
// the benchmark with its output.
inline CommandMeasure MeasureCommand(const std::string& name, const std::string& commandLine,
                                     const std::filesystem::path& dir, pid_t server,
                                     const std::map<std::string, std::string>& env = {}) {
  const std::filesystem::path timeFile = dir / ".time";
  const double serverBefore = ProcessCpu(server);
  const auto start = std::chrono::steady_clock::now();
  std::string out;
  const int rc = harness::RunCommand(
      {"/usr/bin/time", "-f", "%U %S %M", "-o", timeFile.string(), "/bin/sh", "-c",
       "cd " + platform::QuotedForShell(dir.string()) + " && " + commandLine},
      &out, env);
  CommandMeasure m;
  m.name = name;
  m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (rc != 0) Fail(name + " terminou com " + std::to_string(rc) + ":\n" + out);
  // The backend that served a dump is reaped by its postmaster a moment after the client left.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  m.serverCpu = ProcessCpu(server) - serverBefore;
  double user = 0;
  double system = 0;
  double rssKb = 0;
  std::istringstream t(harness::ReadFile(timeFile));
  if (!(t >> user >> system >> rssKb)) Fail("saída de /usr/bin/time ilegível");
  m.cpu = user + system;
  m.peakMb = rssKb / 1024.0;
  return m;
}

// Forced writes off in the deployment's database, for the runs that measure the work and not
// the disk's flush at each commit.
inline void SemGravacaoForcada(const DeploymentSettings& s) {
  std::string saida;
  if (harness::RunCommand(
          {"/usr/bin/gfix", "-write", "async", "-user", s.firebird.Usuario, "-password",
           s.firebird.Senha, s.firebird.Servidor + ":" + s.DatabasePath()},
          &saida) != 0) {
    Fail("gfix: " + saida);
  }
}

inline double Ratio(double a, double b) { return b > 0 ? a / b : 0; }

// The value at fraction p (0 to 1) of the sorted values, rounded to the nearest rank; 0 when
// there is none.
inline double Percentil(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1)));
  return v[std::min(i, v.size() - 1)];
}

// The system's load average over 1, 5 and 15 minutes: how busy the machine was around a figure.
inline std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

}  // namespace bench
