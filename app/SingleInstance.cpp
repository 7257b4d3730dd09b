/*
 * Keeps one running instance per user. It either owns a fixed name on the session bus or, when no
 * usable bus is given, listens on a local socket in a folder private to the user. A start calls
 * notifyRunningInstance first, and calls listen only when that returns false, so that later starts
 * find it. Over the bus, a later start calls ShowMainWindow. Over the socket it sends one "reopen"
 * line, which readRequest turns into reopenRequested.
 */
#include "SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "DBusInterface.h"
#include "Logging.h"

namespace ventaro {

namespace {

// The whole request, newline included; readRequest compares each line it reads to this byte for
// byte.
constexpr char kReopen[] = "reopen\n";
constexpr const char* kBusName = DBusInterface::kService;

// Prefers XDG_RUNTIME_DIR when it passes the privacy check, and does not create it. Otherwise it
// uses a per-user folder in the temporary directory, created if needed; for uid 1000 that is
// <tmp>/ventaro-1000/ventaro.socket. When neither folder passes, the empty path makes
// notifyRunningInstance and listen return false.
QString defaultSocketPath()
{
    QString error;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        if (SingleInstance::isPrivateFolder(runtime, false, &error))
            return runtime + QStringLiteral("/ventaro.socket");
        qCWarning(lcWindows).noquote() << "the runtime directory is not private:" << error;
    }
    const QString own = QDir::tempPath() + QStringLiteral("/ventaro-%1").arg(::getuid());
    if (SingleInstance::isPrivateFolder(own, true, &error))
        return own + QStringLiteral("/ventaro.socket");
    qCWarning(lcWindows).noquote() << error << "- a second start of Ventaro will not find this one";
    return {};
}

} // namespace

// The bus is used only when it is connected and has an interface; otherwise this falls back to the
// socket path.
SingleInstance::SingleInstance(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(bus), m_usesBus(bus.isConnected() && bus.interface())
{
    if (!m_usesBus)
        m_socketPath = defaultSocketPath();
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent),
      m_socketPath(socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath))
{}

SingleInstance::~SingleInstance()
{
    // The next start must not wait for the bus to notice this process is gone.
    if (m_ownsName)
        m_bus.interface()->unregisterService(QString::fromLatin1(kBusName));
}

// lstat rather than stat, so a symbolic link fails the folder test instead of being followed.
// EEXIST from mkdir is accepted, so an existing folder gets the same checks as a new one. Any
// group or other permission bit fails the check: mode 0755 gives 0755 & 077 = 055, which is
// rejected and reported as "mode 755".
bool SingleInstance::isPrivateFolder(const QString& path, bool create, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    if (create && ::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("cannot create %1: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat info
    {
    };
    if (::lstat(native.constData(), &info) != 0) {
        *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *error = QStringLiteral("%1 is not a folder").arg(path);
        return false;
    }
    if (info.st_uid != ::getuid()) {
        *error = QStringLiteral("%1 belongs to another user").arg(path);
        return false;
    }
    if ((info.st_mode & 077) != 0) {
        *error = QStringLiteral("%1 is open to other users (mode %2)")
                     .arg(path)
                     .arg(info.st_mode & 0777, 3, 8, QLatin1Char('0'));
        return false;
    }
    return true;
}

// Over the bus, this returns true whenever the name is registered, even when the call fails; it
// returns false only when nobody owns the name. Over the socket, it returns true only when both
// the connection and the write finish in time. Each wait gets the full timeout, so the call can
// take up to three times timeoutMs.
bool SingleInstance::notifyRunningInstance(int timeoutMs)
{
    if (m_usesBus) {
        if (!m_bus.interface()->isServiceRegistered(QString::fromLatin1(kBusName)))
            return false;
        const QDBusMessage reply = m_bus.call(
            QDBusMessage::createMethodCall(
                QString::fromLatin1(kBusName), QString::fromLatin1(DBusInterface::kPath),
                QString::fromLatin1(DBusInterface::kInterface), QStringLiteral("ShowMainWindow")),
            QDBus::Block, timeoutMs);
        // A running instance still starting up may not answer yet; it runs all the same.
        if (reply.type() == QDBusMessage::ErrorMessage)
            qCInfo(lcWindows) << "Ventaro is already running; it did not show its window:"
                              << reply.errorMessage();
        else
            qCInfo(lcWindows) << "Ventaro is already running: asked it to show its window";
        return true;
    }
    if (m_socketPath.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kReopen);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running instance closes the connection once it has the request.
    socket.waitForDisconnected(timeoutMs);
    qCInfo(lcWindows) << "Ventaro is already running: asked it to show its window";
    return true;
}

bool SingleInstance::listen()
{
    if (m_usesBus) {
        // The name is not queued for and cannot be taken over, so a second owner fails at once
        // instead of waiting to inherit it.
        const auto claimed = m_bus.interface()->registerService(
            QString::fromLatin1(kBusName), QDBusConnectionInterface::DontQueueService,
            QDBusConnectionInterface::DontAllowReplacement);
        if (claimed.isValid() && claimed.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_ownsName = true;
            return true;
        }
        qCWarning(lcWindows) << "cannot own" << kBusName << "on the session bus:"
                             << (claimed.isValid() ? QStringLiteral("another process owns it")
                                                   : claimed.error().message());
        return false;
    }
    if (m_socketPath.isEmpty())
        return false;
    // Deleting any earlier server lets listen be called again without leaking it.
    delete m_server;
    m_server = new QLocalServer(this);
    // Restricts the socket to the same user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        // Nobody answered on it (notifyRunningInstance), so it is left over.
        QLocalServer::removeServer(m_socketPath);
        if (!m_server->listen(m_socketPath)) {
            qCWarning(lcWindows) << "cannot claim" << m_socketPath << ":" << m_server->errorString()
                                 << "- a second start will not find this one";
            return false;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::readRequest);
    return true;
}

void SingleInstance::readRequest()
{
    // Drains every pending connection, because one newConnection signal can stand for several.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Waits for a whole line; a partial request stays buffered until the next readyRead.
            if (!socket->canReadLine())
                return;
            // Reads at most 64 bytes. Any line other than the exact request is ignored, but the
            // connection is still closed.
            const QByteArray request = socket->readLine(64);
            if (request == kReopen)
                emit reopenRequested();
            // Disconnecting after any complete line ends the sender's wait in
            // notifyRunningInstance, and the disconnected signal then deletes the socket.
            socket->disconnectFromServer();
        });
    }
}

} // namespace ventaro
