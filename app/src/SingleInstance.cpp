/*
 * Keeps one running copy. Acquire takes the lock file; a copy that wins listens on a local socket,
 * and a copy that loses connects to it and sends its arguments. The running copy gathers each
 * connection's bytes until the peer disconnects, then decodes them and emits ActivationRequested.
 */
#include "SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <chrono>
#include <iostream>
#include <memory>

#include "platform/Process.h"

namespace {

constexpr int kHandOverTimeoutMs = 5000;
// A command line is short; a peer that sends more is cut off.
constexpr qint64 kMaxMessage = 64 * 1024;

// Each argument is UTF-8 followed by a NUL, so {"-a", "b"} becomes "-a", NUL, "b", NUL.
QByteArray Encode(const QStringList& arguments) {
  QByteArray data;
  for (const QString& a : arguments) {
    data += a.toUtf8();
    data += '\0';
  }
  return data;
}

QStringList Decode(const QByteArray& data) {
  QStringList arguments;
  // The final NUL leaves an empty last part, which is dropped; an empty argument is dropped the
  // same way.
  for (const QByteArray& part : data.split('\0')) {
    if (!part.isEmpty()) arguments << QString::fromUtf8(part);
  }
  return arguments;
}

}  // namespace

SingleInstance::SingleInstance(std::filesystem::path runtimeDir, QObject* parent)
    : QObject(parent), FDir(std::move(runtimeDir)) {}

SingleInstance::~SingleInstance() = default;

std::filesystem::path SingleInstance::LockFile() const { return FDir / "brisane-backup.lock"; }

QString SingleInstance::ServerName() const {
  return QString::fromStdString((FDir / "brisane-backup.socket").string());
}

bool SingleInstance::Acquire(const QStringList& arguments, int previousPid) {
  FLock = std::make_unique<platform::InstanceLock>(LockFile());
  bool mine = FLock->TryLock();
  // Waits only for a named copy other than this process, repeating one-hour waits until it has
  // ended.
  if (!mine && previousPid > 0 && previousPid != platform::CurrentProcessId()) {
    // Giving way to the ending copy would leave no copy running. The kernel drops the lock as
    // that copy ends, before its end can be observed.
    while (!platform::WaitForProcessExit(previousPid, std::chrono::hours(1))) {
    }
    mine = FLock->TryLock();
  }
  if (!mine) {
    // A losing copy keeps no lock object; it only hands over.
    FLock.reset();
    HandOver(arguments);
    return false;
  }
  Listen();
  return true;
}

void SingleInstance::Listen() {
  FServer = new QLocalServer(this);
  // Only the same user may connect to the socket.
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  // A socket left by a copy that crashed: the lock says nobody listens on it any more.
  QLocalServer::removeServer(ServerName());
  // A failed listen is reported, but Acquire still returns true: this copy runs, yet later starts
  // cannot hand over to it.
  if (!FServer->listen(ServerName())) {
    std::cerr << "Não foi possível abrir " << ServerName().toStdString() << ": "
              << FServer->errorString().toStdString() << "\n";
    return;
  }
  connect(FServer, &QLocalServer::newConnection, this, &SingleInstance::Accept);
}

void SingleInstance::Accept() {
  while (QLocalSocket* peer = FServer->nextPendingConnection()) {
    auto received = std::make_shared<QByteArray>();
    connect(peer, &QLocalSocket::readyRead, peer, [peer, received] {
      *received += peer->readAll();
      if (received->size() > kMaxMessage) peer->abort();
    });
    connect(peer, &QLocalSocket::disconnected, this, [this, peer, received] {
      *received += peer->readAll();
      peer->deleteLater();
      // The arguments are decoded only once the peer has disconnected, from everything both
      // handlers gathered.
      emit ActivationRequested(Decode(*received));
    });
  }
}

void SingleInstance::HandOver(const QStringList& arguments) const {
  QLocalSocket socket;
  socket.connectToServer(ServerName());
  // With no answer within 5 s, this copy only reports that the program is already running.
  if (!socket.waitForConnected(kHandOverTimeoutMs)) {
    std::cerr << "O programa já está em execução.\n";
    return;
  }
  socket.write(Encode(arguments));
  socket.waitForBytesWritten(kHandOverTimeoutMs);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) {
    socket.waitForDisconnected(kHandOverTimeoutMs);
  }
}
