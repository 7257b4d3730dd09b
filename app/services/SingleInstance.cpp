// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

#include "DBusInterface.h"
#include "Logging.h"

namespace ventaro {

namespace {

constexpr char kReopen[] = "reopen\n";
constexpr const char* kBusName = DBusInterface::kService;
// No request is longer: a client that sends more without a line end is cut off.
constexpr qsizetype kLongestRequest = 64;
constexpr int kBacklog = 50;

// A socket descriptor watched for reading, closed with its notifier.
class Descriptor : public QSocketNotifier
{
public:
    Descriptor(int fd, QObject* parent) : QSocketNotifier(fd, QSocketNotifier::Read, parent) {}
    ~Descriptor() override
    {
        setEnabled(false);
        ::close(static_cast<int>(socket()));
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// One connection to the socket: a request line, which may arrive in pieces.
class Client final : public Descriptor
{
public:
    using Descriptor::Descriptor;

    // The request once its line is complete, or once the client hung up or sent
    // more than any request (then not a known one); nothing while it is coming.
    std::optional<QByteArray> read()
    {
        char buffer[kLongestRequest];
        const ssize_t got = ::recv(static_cast<int>(socket()), buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return std::nullopt;
        if (got > 0)
            m_received.append(buffer, got);
        const qsizetype end = m_received.indexOf('\n');
        if (got > 0 && end < 0 && m_received.size() < kLongestRequest)
            return std::nullopt;
        return m_received.left(end + 1);
    }

    // The other side sees the end at once; the descriptor goes with the notifier.
    void hangUp()
    {
        setEnabled(false);
        ::shutdown(static_cast<int>(socket()), SHUT_RDWR);
        deleteLater();
    }

private:
    QByteArray m_received;
};

bool toAddress(const QString& path, sockaddr_un* address)
{
    const QByteArray native = QFile::encodeName(path);
    *address = {};
    address->sun_family = AF_UNIX;
    if (native.size() >= qsizetype(sizeof address->sun_path))
        return false;
    std::memcpy(address->sun_path, native.constData(), size_t(native.size()));
    return true;
}

// A socket listening at `path` (mode 0700, as only its owner may connect), or -1
// with the reason in `error`.
int listenAt(const QString& path, QString* error)
{
    sockaddr_un address;
    if (!toAddress(path, &address)) {
        *error = QStringLiteral("the path is too long for a socket");
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (bound && ::chmod(address.sun_path, S_IRWXU) == 0 && ::listen(fd, kBacklog) == 0)
        return fd;
    *error = QString::fromLocal8Bit(std::strerror(errno));
    if (bound)
        ::unlink(address.sun_path);
    ::close(fd);
    return -1;
}

// Sends the reopen request to the instance listening at `path`, each step
// bounded by `timeoutMs`. False when nobody listens there.
bool sendReopen(const QString& path, int timeoutMs)
{
    sockaddr_un address;
    if (!toAddress(path, &address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int ms = std::max(timeoutMs, 1); // 0 would wait for ever
    const timeval limit{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    constexpr auto length = ssize_t(sizeof kReopen - 1);
    const bool sent = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                      ::send(fd, kReopen, size_t(length), MSG_NOSIGNAL) == length;
    // The running instance hangs up once it has the request; it sends nothing.
    if (char ignored; sent)
        (void)::recv(fd, &ignored, 1, 0);
    ::close(fd);
    return sent;
}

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
    stopListening();
    // The next start must not wait for the bus to notice this process is gone.
    if (m_ownsName)
        m_bus.interface()->unregisterService(QString::fromLatin1(kBusName));
}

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
    if (m_socketPath.isEmpty() || !sendReopen(m_socketPath, timeoutMs))
        return false;
    qCInfo(lcWindows) << "Ventaro is already running: asked it to show its window";
    return true;
}

bool SingleInstance::listen()
{
    if (m_usesBus) {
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
    stopListening();
    QString error;
    int fd = listenAt(m_socketPath, &error);
    if (fd < 0) {
        // Nobody answered on it (notifyRunningInstance), so it is left over.
        QFile::remove(m_socketPath);
        fd = listenAt(m_socketPath, &error);
    }
    if (fd < 0) {
        qCWarning(lcWindows).noquote() << "cannot claim" << m_socketPath << ":" << error
                                       << "- a second start will not find this one";
        return false;
    }
    m_server = new Descriptor(fd, this);
    connect(m_server, &QSocketNotifier::activated, this, &SingleInstance::acceptRequests);
    return true;
}

void SingleInstance::stopListening()
{
    if (!m_server)
        return;
    delete std::exchange(m_server, nullptr);
    QFile::remove(m_socketPath);
}

void SingleInstance::acceptRequests()
{
    const int server = static_cast<int>(m_server->socket());
    int fd;
    while ((fd = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
        auto* client = new Client(fd, this);
        connect(client, &QSocketNotifier::activated, this, [this, client] {
            const std::optional<QByteArray> request = client->read();
            if (!request)
                return;
            client->hangUp();
            if (*request == kReopen)
                emit reopenRequested();
        });
    }
}

} // namespace ventaro
