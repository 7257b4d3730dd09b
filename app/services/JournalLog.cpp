// SPDX-License-Identifier: GPL-3.0-or-later
#include "JournalLog.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace ventaro {

namespace {

bool g_toJournal = false;

// syslog's priorities.
int priorityOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return 7;
    case QtInfoMsg:
        return 6;
    case QtWarningMsg:
        return 4;
    case QtCriticalMsg:
        return 3;
    case QtFatalMsg:
        return 2;
    }
    return 6;
}

const char* levelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "info";
}

void writeLine(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const QByteArray line = journalLine(type, context.category, text, g_toJournal);
    // One write per line, so that lines of other threads never interleave
    // within it; a short write is finished, an interrupted one tried again.
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t written = ::write(STDERR_FILENO, line.constData() + done,
                                        static_cast<size_t>(line.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += written;
    }
}

} // namespace

QByteArray journalLine(QtMsgType type, const char* category, const QString& text, bool toJournal)
{
    QByteArray line;
    if (toJournal)
        line += '<' + QByteArray::number(priorityOf(type)) + '>';
    else
        line += QByteArray(levelOf(type)) + ' ';
    // Messages without a category of their own come as "default".
    if (category && std::strcmp(category, "default") != 0)
        line += QByteArray(category) + ": ";
    QString flat = text;
    flat.replace(QLatin1String("\r\n"), QLatin1String(" "));
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line += flat.toUtf8() + '\n';
    return line;
}

bool isJournalStream(int fd)
{
    // "DEVICE:INODE" of the stream the service manager connected; a process
    // that inherited it but whose standard error goes elsewhere must not use it.
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    const qsizetype colon = stream.indexOf(':');
    if (colon <= 0)
        return false;
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong device = stream.left(colon).toULongLong(&deviceOk);
    const qulonglong inode = stream.mid(colon + 1).toULongLong(&inodeOk);
    struct stat status = {};
    if (!deviceOk || !inodeOk || ::fstat(fd, &status) != 0)
        return false;
    return static_cast<qulonglong>(status.st_dev) == device &&
           static_cast<qulonglong>(status.st_ino) == inode;
}

void installJournalLog()
{
    g_toJournal = isJournalStream(STDERR_FILENO);
    qInstallMessageHandler(writeLine);
}

} // namespace ventaro
