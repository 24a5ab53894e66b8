#include "backup/FirebirdBackupService.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <string>

#include "database/FirebirdClientLibrary.h"
#include "text/DateTime.h"
#include "text/Errors.h"

using namespace Firebird;

namespace {

using Clock = std::chrono::steady_clock;

// How long one question to the service waits for output; between questions the stop request
// and the bound are looked at.
constexpr int kQuerySeconds = 1;
// The server must accept the connection within this (the bound applies besides).
constexpr int kConnectSeconds = 30;

// Owner for interfaces without a closing call.
template <typename T>
struct Released {
  T* Ptr = nullptr;
  explicit Released(T* p) : Ptr(p) {}
  ~Released() {
    if (!Ptr) return;
    // Builders are disposable; providers are reference-counted.
    if constexpr (requires(T * t) { t->dispose(); }) {
      Ptr->dispose();
    } else {
      Ptr->release();
    }
  }
  Released(const Released&) = delete;
  Released& operator=(const Released&) = delete;
  T* operator->() const { return Ptr; }
};

struct DisposedStatus {
  IStatus* Ptr;
  explicit DisposedStatus(IStatus* p) : Ptr(p) {}
  ~DisposedStatus() { Ptr->dispose(); }
  DisposedStatus(const DisposedStatus&) = delete;
  DisposedStatus& operator=(const DisposedStatus&) = delete;
};

std::string ServiceManagerName(const std::string& host) {
  return host.empty() ? "service_mgr" : host + ":service_mgr";
}

unsigned TwoBytes(const unsigned char* p) { return p[0] | (static_cast<unsigned>(p[1]) << 8); }

// Reads the service's output until it ends; the lines themselves are not kept. Each question
// waits at most kQuerySeconds, so a stop request or the end of the bound is seen in time.
void Drain(ThrowStatusWrapper& status, IService* svc, const FirebirdBackupLimits& limits,
           Clock::time_point deadline) {
  const unsigned char send[] = {isc_info_svc_timeout, 4, 0, kQuerySeconds, 0, 0, 0};
  const unsigned char request[] = {isc_info_svc_line};
  unsigned char response[16384];
  while (true) {
    if (limits.Stop.stop_requested()) throw EJobStopped("backup interrompido");
    if (Clock::now() >= deadline) {
      throw std::runtime_error("o servidor não concluiu o backup em " + DurationText(limits.Bound));
    }
    svc->query(&status, sizeof send, send, sizeof request, request, sizeof response, response);
    const unsigned char* p = response;
    const unsigned char* end = response + sizeof response;
    bool gotLine = false;
    bool waiting = false;
    while (p < end && *p != isc_info_end) {
      const unsigned char tag = *p++;
      if (tag == isc_info_svc_line && p + 2 <= end) {
        const unsigned len = TwoBytes(p);
        p += 2 + len;
        gotLine = gotLine || len > 0;
      } else if (tag == isc_info_data_not_ready || tag == isc_info_svc_timeout) {
        waiting = true;
      } else if (tag == isc_info_truncated) {
        gotLine = true;
        break;
      } else {
        break;
      }
    }
    if (!gotLine && !waiting) return;
  }
}

}  // namespace

void RunFirebirdBackup(const FirebirdServiceSettings& settings, const std::string& database,
                       const std::string& backupFile, const FirebirdBackupLimits& limits) {
  const Clock::time_point deadline = Clock::now() + limits.Bound;
  IMaster* master = FirebirdClientMaster(settings.ClientLibrary);
  IUtil* util = master->getUtilInterface();
  const DisposedStatus owned(master->getStatus());
  ThrowStatusWrapper status(owned.Ptr);
  IService* svc = nullptr;
  try {
    Released<IProvider> provider(master->getDispatcher());
    Released<IXpbBuilder> attach(util->getXpbBuilder(&status, IXpbBuilder::SPB_ATTACH, nullptr, 0));
    attach->insertString(&status, isc_spb_user_name, settings.User.c_str());
    attach->insertString(&status, isc_spb_password, settings.Password.c_str());
    // Names in this session are UTF-8, whatever the locale of this process or of the server.
    attach->insertTag(&status, isc_spb_utf8_filename);
    attach->insertInt(&status, isc_spb_connect_timeout, kConnectSeconds);
    // Only the embedded engine, never a server that happens to run on this machine.
    if (settings.Host.empty()) attach->insertString(&status, isc_spb_config, "Providers=Engine12");
    svc = provider->attachServiceManager(&status, ServiceManagerName(settings.Host).c_str(),
                                         attach->getBufferLength(&status),
                                         attach->getBuffer(&status));

    Released<IXpbBuilder> start(util->getXpbBuilder(&status, IXpbBuilder::SPB_START, nullptr, 0));
    start->insertTag(&status, isc_action_svc_backup);
    start->insertString(&status, isc_spb_dbname, database.c_str());
    start->insertString(&status, isc_spb_bkp_file, backupFile.c_str());
    start->insertTag(&status, isc_spb_verbose);
    svc->start(&status, start->getBufferLength(&status), start->getBuffer(&status));
    try {
      Drain(status, svc, limits, deadline);
    } catch (const FbException&) {
      throw;
    } catch (...) {
      // Leaving the service ends our part; the server is not kept waiting for a reader.
      try {
        svc->detach(&status);
        svc = nullptr;
      } catch (const FbException&) {
      }
      throw;
    }
    svc->detach(&status);
    svc = nullptr;
  } catch (const FbException& e) {
    const std::string message = FirebirdStatusText(master, e.getStatus());
    if (svc) svc->release();
    throw EDatabaseError(message);
  } catch (...) {
    if (svc) svc->release();
    throw;
  }
}
