// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoginItems.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ventaro {

namespace {

// The one file name this class reads, writes or deletes inside the autostart folder; fileName()
// joins it to m_dir.
const QString kFileName = QStringLiteral("org.ventaro.Ventaro.desktop");
// Compared with whole trimmed lines, so a header with spaces inside the brackets does not open the
// group.
const QString kGroup = QStringLiteral("[Desktop Entry]");

// The escapes every string value of a desktop entry may carry. Other backslash
// sequences are left for the Exec quoting rules to read.
QString unescapeString(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A lone backslash at the very end has nothing to escape and is copied as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        // Consumes the escaped character too: "a\\sb" becomes "a b" and the loop resumes after the
        // 's'.
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        // An unknown escape keeps both characters, e.g. backslash-quote stays two characters for
        // programOfExec's quoting rules.
        default:
            out += c;
            out += next;
        }
    }
    return out;
}

// Inverse of unescapeString for backslash, newline, tab and return; spaces are written as they
// are, since \s is only read here, never written.
QString escapeString(const QString& value)
{
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The first `limit` bytes of the regular file at `path` (a link there is
// followed); nothing, and the reason in `error`, when it is not a regular file
// or cannot be read. A pipe or a device is never read from.
std::optional<QByteArray> readBounded(const QString& path, qint64 limit, QString& error)
{
    // O_NONBLOCK keeps open() on a FIFO with no writer from waiting; fstat then rejects it before
    // any read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = qt_error_string(errno);
        return std::nullopt;
    }
    struct stat info
    {
    };
    // Stays empty on an fstat failure or a non-regular file, which also skips the read loop.
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &info) != 0)
        error = qt_error_string(errno);
    else if (!S_ISREG(info.st_mode))
        error = QStringLiteral("not a file");
    else
        bytes.emplace();
    // Each pass asks for at most 4096 bytes and never more than is left of the limit: with 63488
    // bytes read and a 65536 limit, 2048 are asked for.
    while (bytes && bytes->size() < limit) {
        char buffer[4096];
        const auto wanted = static_cast<std::size_t>(
            std::min<qint64>(static_cast<qint64>(sizeof(buffer)), limit - bytes->size()));
        const ssize_t got = ::read(fd, buffer, wanted);
        // A read interrupted by a signal is retried without counting as an error.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = qt_error_string(errno);
            bytes.reset();
        }
        // Zero is end of file and ends the loop with what was read; after an error `bytes` is
        // already empty, so the function returns nothing.
        if (got <= 0)
            break;
        bytes->append(buffer, got);
    }
    ::close(fd);
    return bytes;
}

// Creates the file at `path`, which must not exist (not even as a link), and
// writes `bytes` into it; a file left half-written is removed.
bool createFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL with O_NOFOLLOW makes open fail when anything, even a dangling link, already has the
    // name; the mode 0666 is narrowed by the umask.
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put =
            ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += put;
    }
    // Success needs every byte written and a clean close; a write returning zero stops the loop
    // short and so fails here.
    const bool ok = ::close(fd) == 0 && done == bytes.size();
    if (!ok) {
        // errno is saved around unlink so that the caller's qt_error_string(errno) reports the
        // write or close failure, not the unlink.
        const int error = errno;
        ::unlink(name.constData());
        errno = error;
    }
    return ok;
}

// The keys of the [Desktop Entry] group; the first occurrence of a key wins.
QHash<QString, QString> readDesktopEntry(const QByteArray& bytes)
{
    QHash<QString, QString> keys;
    bool inGroup = false;
    // Trimming each line also drops the carriage return of CRLF files.
    for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Any other group header ends the [Desktop Entry] group, and lines before the first
            // header are ignored.
            inGroup = line == kGroup;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // eq of -1 (no '=') or 0 (empty key) skips the line.
        if (!inGroup || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // The trimmed key means "Exec = x" counts as Exec; with "Exec=a" then "Exec=b", Exec is
        // "a".
        if (!keys.contains(key))
            keys.insert(key, line.mid(eq + 1).trimmed());
    }
    return keys;
}

} // namespace

LoginItems::LoginItems(QString autostartDir) : m_dir(std::move(autostartDir)) {}

QString LoginItems::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

QString LoginItems::programOfExec(const QString& exec)
{
    // String escapes are undone before the Exec quoting is read, which is the reverse of the order
    // execValue applies them.
    const QString value = unescapeString(exec);
    QString word;
    // Holds the quote character currently open; null means the scan is outside quotes.
    QChar quote; // u'"', u'\'' or null
    qsizetype i = 0;
    while (i < value.size() && isBlank(value.at(i)))
        ++i;
    for (; i < value.size(); ++i) {
        const QChar c = value.at(i);
        const bool hasNext = i + 1 < value.size();
        const QChar next = hasNext ? value.at(i + 1) : QChar();
        // Only an unquoted blank ends the first word, so "\"/opt/My App/v\" --x" gives /opt/My
        // App/v.
        if (quote.isNull() && isBlank(c))
            break;
        // "%%" stands for one '%' even inside quotes, matching the doubling execValue writes.
        if (c == u'%' && next == u'%') {
            word += u'%';
            ++i;
        } else if (quote == u'\'') {
            if (c == u'\'')
                quote = QChar();
            else
                word += c;
        } else if (c == u'\\' && hasNext &&
                   (quote.isNull() || QStringLiteral("\"`$\\").contains(next))) {
            word += next;
            ++i;
        } else if (c == u'"' || (c == u'\'' && quote.isNull())) {
            quote = quote.isNull() ? c : QChar();
        } else {
            word += c;
        }
    }
    return word;
}

QString LoginItems::execValue(const QString& program)
{
    // Always quotes the whole path, so spaces in it need no escape.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
        // A '%' is doubled so it is not read as a field code: /x%y is written "/x%%y".
        if (c == u'%')
            quoted += u'%';
    }
    quoted += u'"';
    // The Exec quoting escapes get a second, string-level layer: program /a$b becomes "/a\$b" and
    // then "/a\\$b" in the file; programOfExec undoes both.
    return escapeString(quoted);
}

QString LoginItems::fileName() const
{
    return QDir(m_dir).filePath(kFileName);
}

std::optional<LoginItem> LoginItems::entry(bool* ok) const
{
    if (ok)
        *ok = true;
    const QString path = fileName();
    struct stat info
    {
    };
    // No folder, or a file where the folder should be: no entry either.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 &&
        (errno == ENOENT || errno == ENOTDIR))
        return std::nullopt;
    QString error;
    // Reads through a link to a regular file; a directory, pipe or device in the file's place
    // yields no bytes and `ok` false.
    const std::optional<QByteArray> bytes = readBounded(path, kMaximumEntrySize, error);
    if (!bytes) {
        qCWarning(lcLogin) << "Cannot read the login item" << path << ":" << error;
        if (ok)
            *ok = false;
        return std::nullopt;
    }
    const QHash<QString, QString> keys = readDesktopEntry(*bytes);
    LoginItem item;
    // A missing Exec key gives an empty string and so an empty path.
    item.path = programOfExec(keys.value(QStringLiteral("Exec")));
    // Only the exact values "true" and "false" count; any other spelling leaves the entry shown.
    item.hide = keys.value(QStringLiteral("Hidden")) == QLatin1String("true") ||
                keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) == QLatin1String("false");
    item.fileName = path;
    return item;
}

bool LoginItems::add(const QString& executablePath, const QString& icon)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(m_dir)) {
        qCWarning(lcLogin) << "Cannot create the login items folder" << m_dir;
        return false;
    }
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Ventaro\n"
                                        "Comment=Watch and set the fan speeds of an Intel Mac\n"
                                        "Exec=%1\n"
                                        "Icon=%2\n"
                                        "Terminal=false\n"
                                        "Hidden=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(execValue(executablePath), escapeString(icon));
    // Fails when anything already has the file's name, so an existing entry is never overwritten.
    if (!createFile(fileName(), text.toUtf8())) {
        qCWarning(lcLogin) << "Cannot add the login item" << fileName() << ":"
                           << qt_error_string(errno);
        return false;
    }
    qCInfo(lcLogin) << "Added the login item" << fileName() << "for" << executablePath;
    return true;
}

bool LoginItems::remove()
{
    // unlink(2) removes a link itself, never what it leads to.
    if (::unlink(QFile::encodeName(fileName()).constData()) != 0) {
        qCWarning(lcLogin) << "Cannot remove the login item" << fileName() << ":"
                           << qt_error_string(errno);
        return false;
    }
    qCInfo(lcLogin) << "Removed the login item" << fileName();
    return true;
}

bool LoginItems::update(bool atStartUp, const QString& executablePath)
{
    bool readable = true;
    const std::optional<LoginItem> ours = entry(&readable);
    // Something that cannot be read still holds the name, so it counts as present.
    const bool present = ours || !readable;
    // Switching the choice off deletes whatever holds the name, even something that cannot be
    // read.
    if (present && !atStartUp)
        return remove();
    if (!readable)
        return false; // something else holds the name: it is neither followed nor replaced
    // Only a fully absent name gets a new entry; an entry already present is left as it is even
    // when its Exec names another program or it is hidden.
    if (!present && atStartUp)
        return add(executablePath);
    return true;
}

} // namespace ventaro
