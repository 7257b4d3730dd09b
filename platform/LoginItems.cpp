#include "LoginItems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

namespace ventaro {

namespace {

const QString kOurs = QStringLiteral("Ventaro.app");
const QString kGroup = QStringLiteral("[Desktop Entry]");

// The escapes every string value of a desktop entry may carry. Other backslash
// sequences are left for the Exec quoting rules to read.
QString unescapeString(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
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
        default:
            out += c;
            out += next;
        }
    }
    return out;
}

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

QString expandTilde(const QString& path)
{
    if (path == u'~')
        return QDir::homePath();
    if (path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// The keys of the [Desktop Entry] group; the first occurrence of a key wins.
QHash<QString, QString> readDesktopEntry(const QByteArray& bytes)
{
    QHash<QString, QString> keys;
    bool inGroup = false;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inGroup = line == kGroup;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inGroup || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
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
    const QString value = unescapeString(exec);
    QString word;
    QChar quote; // u'"', u'\'' or null
    qsizetype i = 0;
    while (i < value.size() && isBlank(value.at(i)))
        ++i;
    for (; i < value.size(); ++i) {
        const QChar c = value.at(i);
        const bool hasNext = i + 1 < value.size();
        const QChar next = hasNext ? value.at(i + 1) : QChar();
        if (quote.isNull() && isBlank(c))
            break;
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
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
        if (c == u'%')
            quoted += u'%';
    }
    quoted += u'"';
    return escapeString(quoted);
}

QList<LoginItem> LoginItems::autoLaunchedApplications(bool* ok) const
{
    if (ok)
        *ok = true;
    QList<LoginItem> items;
    const QDir dir(m_dir);
    if (!dir.exists())
        return items;
    if (!QFileInfo(m_dir).isReadable()) {
        qCWarning(lcLogin) << "Cannot read the login items in" << m_dir;
        if (ok)
            *ok = false;
        return items;
    }
    const QStringList names =
        dir.entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcLogin) << "Cannot read the login item" << file.fileName() << ":"
                               << file.errorString();
            continue;
        }
        const QHash<QString, QString> keys = readDesktopEntry(file.readAll());
        LoginItem item;
        item.path = programOfExec(keys.value(QStringLiteral("Exec")));
        item.hide =
            keys.value(QStringLiteral("Hidden")) == QLatin1String("true") ||
            keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) == QLatin1String("false");
        item.fileName = file.fileName();
        items.append(item);
    }
    return items;
}

bool LoginItems::belongsToVentaro(const QString& path)
{
    return expandTilde(path).contains(kOurs, Qt::CaseSensitive);
}

qsizetype LoginItems::indexOfVentaro(const QList<LoginItem>& items)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (belongsToVentaro(items.at(i).path))
            return i;
    }
    return -1;
}

QString LoginItems::freeFileName() const
{
    const QDir dir(m_dir);
    QString name = QStringLiteral("ventaro.desktop");
    for (int n = 2; QFileInfo::exists(dir.filePath(name)); ++n)
        name = QStringLiteral("ventaro-%1.desktop").arg(n);
    return dir.filePath(name);
}

bool LoginItems::add(const QString& executablePath, const QString& icon)
{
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
    QSaveFile file(freeFileName());
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        qCWarning(lcLogin) << "Cannot add the login item" << file.fileName() << ":"
                           << file.errorString();
        return false;
    }
    qCInfo(lcLogin) << "Added the login item" << file.fileName() << "for" << executablePath;
    return true;
}

bool LoginItems::remove(const LoginItem& item)
{
    QFile file(item.fileName);
    if (!file.remove()) {
        qCWarning(lcLogin) << "Cannot remove the login item" << item.fileName << ":"
                           << file.errorString();
        return false;
    }
    qCInfo(lcLogin) << "Removed the login item" << item.fileName;
    return true;
}

bool LoginItems::update(bool atStartUp, const QString& executablePath)
{
    bool readable = true;
    const QList<LoginItem> items = autoLaunchedApplications(&readable);
    if (!readable)
        return false; // adding blindly could make a second entry
    const qsizetype ours = indexOfVentaro(items);
    if (ours >= 0 && !atStartUp)
        return remove(items.at(ours));
    if (ours < 0 && atStartUp)
        return add(executablePath);
    return true;
}

} // namespace ventaro
