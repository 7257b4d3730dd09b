// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsFile.h"

#include "PropertyListLimits.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ventaro {

namespace {

// A descriptor closed with its owner.
class Descriptor
{
public:
    // Takes ownership of fd, which may be -1 from a failed open; isOpen() then says false and
    // nothing is ever closed.
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    // Closes the descriptor held before taking the other's; self-assignment is skipped so a held
    // descriptor is never closed and then kept. Moving leaves the source at -1, so each descriptor
    // is closed once.
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

private:
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    int m_fd = -1;
};

// The strerror() text decoded in the locale's encoding, for error messages.
QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// S_ISLNK is only seen when the mode came from a stat that did not follow links, as with each
// fstatat() here that passes AT_SYMLINK_NOFOLLOW.
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    return QStringLiteral("not a regular file");
}

QString notRegular(const QString& path, mode_t mode)
{
    return QStringLiteral("%1 is %2, not a regular file").arg(path, kindOf(mode));
}

// Why a careful reader must not trust the file or folder `info` describes (the
// sticky bit lets a folder that all may write hold it); empty when it may.
QString whyUntrusted(const struct stat& info, const QString& what)
{
    // The owner must be root or the effective user, and no one else may write: not others, and not
    // a group other than gid 0. A folder with the sticky bit is exempt from the write test.
    // Example: a file of mode 0664 with group 100 is refused and reported as 0664; a root-owned
    // folder of mode 1777 passes.
    const uid_t me = ::geteuid();
    if (info.st_uid != 0 && info.st_uid != me)
        return QStringLiteral("%1 belongs to user %2, not to %3")
            .arg(what)
            .arg(info.st_uid)
            .arg(me == 0 ? QStringLiteral("root") : QStringLiteral("user %1").arg(me));
    const bool othersWrite =
        (info.st_mode & S_IWOTH) != 0 || ((info.st_mode & S_IWGRP) != 0 && info.st_gid != 0);
    if (othersWrite && !(S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0))
        return QStringLiteral("%1 can be written by other users (mode %2)")
            .arg(what)
            .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return {};
}

// The folder `dir` (absolute), opened one name at a time: a link on the way
// counts only when root or this user made it, and every folder must be
// trusted. Missing folders are made when `create`. Not open, with *why and
// *error (an errno value, 0 for a refusal) set, otherwise.
Descriptor openCarefully(const QString& dir, bool create, QString* why, int* error)
{
    // Starts from / and resolves each step with fstatat() and openat() relative to the folder
    // opened and checked before it, never through a full path; O_PATH opens folders for lookup
    // only.
    Descriptor current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    QString walked;
    const auto fail = [&](int number, const QString& reason) {
        *error = number;
        *why = reason;
        return Descriptor();
    };
    // Empty parts are skipped, so "//a/" walks only a, and an empty path returns the descriptor on
    // / itself.
    for (const QString& part : dir.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QByteArray name = QFile::encodeName(part);
        walked += QLatin1Char('/') + part;
        struct stat link = {};
        if (::fstatat(current.get(), name.constData(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
            const int number = errno;
            // Only a missing part may be created; any other failure, or a missing part when
            // reading, keeps its errno so read() can tell ENOENT and ENOTDIR from a refusal.
            if (number != ENOENT || !create)
                return fail(number, QStringLiteral("%1: %2").arg(walked, errorText(number)));
            // EEXIST is accepted: another process may have made the folder since the check, and
            // the fresh stat below examines whatever is there.
            if (::mkdirat(current.get(), name.constData(), 0755) != 0 && errno != EEXIST)
                return fail(errno, QStringLiteral("%1: %2").arg(walked, errorText(errno)));
            if (::fstatat(current.get(), name.constData(), &link, AT_SYMLINK_NOFOLLOW) != 0)
                return fail(errno, QStringLiteral("%1: %2").arg(walked, errorText(errno)));
        }
        // A link is judged by its own owner and mode; openat() below then follows it, and the
        // folder it reaches is checked on its own.
        if (S_ISLNK(link.st_mode)) {
            const QString reason = whyUntrusted(link, QStringLiteral("the link ") + walked);
            if (!reason.isEmpty())
                return fail(0, reason);
        }
        // O_DIRECTORY makes the open fail with ENOTDIR when the name is not a folder, so a file in
        // the path stops the walk.
        Descriptor next(
            ::openat(current.get(), name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next.isOpen())
            return fail(errno, QStringLiteral("%1: %2").arg(walked, errorText(errno)));
        struct stat info = {};
        // Examined through the opened descriptor, so the folder tested is the very one used for
        // the next step.
        if (::fstat(next.get(), &info) != 0)
            return fail(errno, QStringLiteral("%1: %2").arg(walked, errorText(errno)));
        if (const QString reason = whyUntrusted(info, QStringLiteral("the folder ") + walked);
            !reason.isEmpty())
            return fail(0, reason);
        current = std::move(next);
    }
    return current;
}

// Why a file in `dir` may not be opened: the folder's fault or the file's.
QString whyNotReached(const QString& dir)
{
    // Called after EACCES to say whose fault it is: a folder that cannot be stat()ed, read or
    // searched is named; else the file itself is, with the plain permission-denied text. access()
    // tests with the real user and group ids.
    const QByteArray name = QFile::encodeName(dir);
    struct stat status = {};
    if (::stat(name.constData(), &status) != 0)
        return QStringLiteral("its folder %1 cannot be reached: %2").arg(dir, errorText(errno));
    if (::access(name.constData(), R_OK | X_OK) != 0)
        return QStringLiteral("its folder %1 cannot be read: %2").arg(dir, errorText(errno));
    return errorText(EACCES);
}

// Up to the size limit + 1 bytes of `fd`; false with *error set when reading fails.
bool readBounded(int fd, QByteArray& bytes, int* error)
{
    // One byte past the limit is read on purpose: a file over the limit is then recognisable by
    // its length without reading the rest.
    const qsizetype wanted = static_cast<qsizetype>(kMaxPropertyListSize) + 1;
    bytes.clear();
    char buffer[16384];
    while (bytes.size() < wanted) {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *error = errno;
            return false;
        }
        if (got == 0)
            break;
        // The last chunk is cut so that bytes never exceeds wanted; with 10 bytes still wanted and
        // 16384 read, 10 are kept.
        bytes.append(buffer, std::min<qsizetype>(got, wanted - bytes.size()));
    }
    return true;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        // A zero-length write counts as failure too, so the loop cannot spin; after a partial
        // write it continues from done.
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

} // namespace

// The path is made absolute once, so a later change of working directory does not move the file.
SettingsFile::SettingsFile(const QString& path, bool careful)
    : m_path(QFileInfo(path).absoluteFilePath()), m_careful(careful)
{}

// Careful mode, with the checked walk and its refusals, is chosen when the process runs with
// effective uid 0.
SettingsFile::SettingsFile(const QString& path) : SettingsFile(path, ::geteuid() == 0) {}

SettingsFile::Contents SettingsFile::read() const
{
    Contents contents;
    const auto unreadable = [&contents](const QString& why) {
        contents.status = Status::Unreadable;
        contents.error = why;
        return contents;
    };
    // Never waits: a FIFO would block the open until a writer came.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    Descriptor file;
    if (m_careful) {
        const QFileInfo info(m_path);
        QString why;
        int error = 0;
        const Descriptor folder = openCarefully(info.absolutePath(), false, &why, &error);
        // A missing folder or a file in its place means no settings file, so the contents are
        // returned as they are; refusals carry error 0 and are reported as unreadable.
        if (!folder.isOpen())
            return error == ENOENT || error == ENOTDIR ? contents : unreadable(why);
        const QByteArray name = QFile::encodeName(info.fileName());
        struct stat status = {};
        if (::fstatat(folder.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? contents : unreadable(errorText(errno));
        // A link is refused by this lstat result, and O_NOFOLLOW below makes the open fail if one
        // appears after this check.
        if (S_ISLNK(status.st_mode))
            return unreadable(m_path + QStringLiteral(" is a symbolic link, which root does not "
                                                      "follow"));
        file = Descriptor(::openat(folder.get(), name.constData(), flags | O_NOFOLLOW));
    } else {
        // Without care, open() follows links; the regular-file test below still applies to
        // whatever it reached.
        file = Descriptor(::open(QFile::encodeName(m_path).constData(), flags));
        // A file where a folder should be: nothing is there to read.
        if (!file.isOpen() && (errno == ENOENT || errno == ENOTDIR))
            return contents;
        if (!file.isOpen() && errno == EACCES)
            return unreadable(whyNotReached(QFileInfo(m_path).absolutePath()));
    }
    // errno still holds the failed open's code here.
    if (!file.isOpen())
        return unreadable(errorText(errno));
    struct stat status = {};
    // Tested through the descriptor, not the path, so the checks below concern the file actually
    // opened; a FIFO or device opened without blocking is refused here before any read.
    if (::fstat(file.get(), &status) != 0)
        return unreadable(errorText(errno));
    if (!S_ISREG(status.st_mode))
        return unreadable(notRegular(m_path, status.st_mode));
    if (m_careful) {
        // Only in careful mode are the owner and write bits of the opened file checked.
        if (const QString why = whyUntrusted(status, QStringLiteral("the file ") + m_path);
            !why.isEmpty())
            return unreadable(why);
    }
    int error = 0;
    if (!readBounded(file.get(), contents.bytes, &error))
        return unreadable(errorText(error));
    contents.status = Status::Read;
    return contents;
}

bool SettingsFile::write(const QByteArray& bytes, QString* error) const
{
    const QFileInfo info(m_path);
    const QString dir = info.absolutePath();
    // Without care, QDir::mkpath() makes a missing folder and QSaveFile writes a temporary file
    // that commit() renames over the old one.
    if (!m_careful) {
        struct stat status = {};
        if (::stat(QFile::encodeName(dir).constData(), &status) != 0) {
            if (errno != ENOENT) {
                *error = QStringLiteral("Cannot write the settings file %1: %2")
                             .arg(m_path, whyNotReached(dir));
                return false;
            }
            if (!QDir().mkpath(dir)) {
                *error = QStringLiteral("Cannot create the settings directory %1").arg(dir);
                return false;
            }
        } else if (!S_ISDIR(status.st_mode)) {
            *error = QStringLiteral("Cannot create the settings directory %1: %2 is in its place")
                         .arg(dir, kindOf(status.st_mode));
            return false;
        }
        // stat() follows links, so it is what a link points to that must be a regular file.
        if (::stat(QFile::encodeName(m_path).constData(), &status) == 0 &&
            !S_ISREG(status.st_mode)) {
            *error = QStringLiteral("Not replacing %1").arg(notRegular(m_path, status.st_mode));
            return false;
        }
        QSaveFile file(m_path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
            !file.commit()) {
            *error = QStringLiteral("Cannot write the settings file %1: %2")
                         .arg(m_path, file.errorString());
            return false;
        }
        return true;
    }

    QString why;
    int number = 0;
    // Missing folders are created on the way; number 0 marks a refusal rather than a system error,
    // and the message says which.
    const Descriptor folder = openCarefully(dir, true, &why, &number);
    if (!folder.isOpen()) {
        *error = number != 0
                     ? QStringLiteral("Cannot create the settings directory %1 (%2)").arg(dir, why)
                     : QStringLiteral("Not writing the settings file %1: %2").arg(m_path, why);
        return false;
    }
    const QByteArray name = QFile::encodeName(info.fileName());
    // A new file gets 0644; an existing one keeps its mode masked by 0755, so 0664 becomes 0644
    // and setuid, setgid and sticky bits are dropped.
    mode_t mode = 0644;
    struct stat status = {};
    if (::fstatat(folder.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(status.st_mode)) {
            *error = QStringLiteral("Not replacing %1").arg(notRegular(m_path, status.st_mode));
            return false;
        }
        if (const QString untrusted = whyUntrusted(status, QStringLiteral("the file ") + m_path);
            !untrusted.isEmpty()) {
            *error = QStringLiteral("Not replacing the settings file: %1").arg(untrusted);
            return false;
        }
        mode = status.st_mode & 0755;
    }
    // Beside it, under a name nobody else can have made, then renamed over it.
    QByteArray temporary;
    Descriptor file;
    for (int attempt = 0; attempt < 100 && !file.isOpen(); ++attempt) {
        temporary =
            '.' + name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        file = Descriptor(::openat(folder.get(), temporary.constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!file.isOpen() && errno != EEXIST)
            break;
    }
    // Every failure from here on removes the temporary file, so a failed write leaves the old file
    // as it was.
    const auto failed = [&](int cause) {
        *error =
            QStringLiteral("Cannot write the settings file %1: %2").arg(m_path, errorText(cause));
        if (file.isOpen())
            ::unlinkat(folder.get(), temporary.constData(), 0);
        return false;
    };
    if (!file.isOpen())
        return failed(errno);
    // fchmod() sets the mode exactly, whatever the umask left at creation; fsync() puts the bytes
    // on disk before the rename makes them the file's.
    if (::fchmod(file.get(), mode) != 0 || !writeAll(file.get(), bytes) || ::fsync(file.get()) != 0)
        return failed(errno);
    // renameat() replaces the old file in one step, so a reader sees the old or the new contents,
    // never a mix.
    if (::renameat(folder.get(), temporary.constData(), folder.get(), name.constData()) != 0)
        return failed(errno);
    return true;
}

// newName is a bare name in the same folder, which is opened the careful way or plainly as the
// mode says.
bool SettingsFile::rename(const QString& newName, QString* error) const
{
    const QFileInfo info(m_path);
    const QByteArray name = QFile::encodeName(info.fileName());
    const QByteArray target = QFile::encodeName(newName);
    Descriptor folder;
    if (m_careful) {
        QString why;
        int number = 0;
        folder = openCarefully(info.absolutePath(), false, &why, &number);
        if (!folder.isOpen()) {
            *error = why;
            return false;
        }
    } else {
        folder = Descriptor(::open(QFile::encodeName(info.absolutePath()).constData(),
                                   O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder.isOpen()) {
            *error = errorText(errno);
            return false;
        }
    }
    struct stat status = {};
    if (::fstatat(folder.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        *error = errorText(errno);
        return false;
    }
    // Only a regular file is moved; a link or anything else is refused. With RENAME_NOREPLACE a
    // clash fails with EEXIST, which setDamagedFileAside() tells from other failures by checking
    // whether the target exists.
    if (!S_ISREG(status.st_mode)) {
        *error = notRegular(m_path, status.st_mode);
        return false;
    }
    // Never over a file of the new name.
    if (::renameat2(folder.get(), name.constData(), folder.get(), target.constData(),
                    RENAME_NOREPLACE) != 0) {
        *error = errorText(errno);
        return false;
    }
    return true;
}

} // namespace ventaro
