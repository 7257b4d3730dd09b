// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QImage>
#include <QtEndian>

#include "DBusMenuExporter.h"
#include "DesktopTrayHosts.h"
#include "Logging.h"

namespace ventaro {

namespace {

// Registers the image and tool-tip structures with Qt's D-Bus type system. Each constructor calls
// this, but the static's initializer runs only on the first call in the process. The registration
// must be in place before a host reads the adaptor's IconPixmap or ToolTip properties.
void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<StatusNotifierImage>();
        qDBusRegisterMetaType<StatusNotifierImages>();
        qDBusRegisterMetaType<StatusNotifierToolTip>();
        return true;
    }();
    Q_UNUSED(registered);
}

// Renders the icon at side by side at pixel ratio 1, then scales it with its aspect ratio kept, so
// the width and height are read back from the image. Each pixel is a native-endian 0xAARRGGBB
// word, and it is stored big-endian so the bytes come out in A, R, G, B order.
StatusNotifierImage imageOf(const QIcon& icon, int side)
{
    QImage image = icon.pixmap(QSize(side, side), 1.0)
                       .toImage()
                       .convertToFormat(QImage::Format_ARGB32)
                       .scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    StatusNotifierImage result{image.width(), image.height(), {}};
    // The size is computed in qsizetype so the product cannot overflow int; a 48 by 48 image gives
    // 9216 bytes.
    result.argb.resize(qsizetype(image.width()) * image.height() * 4);
    auto* out = reinterpret_cast<quint32*>(result.argb.data());
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            *out++ = qToBigEndian(line[x]);
    }
    return result;
}

} // namespace

// The D-Bus face of the item.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ noName)
    Q_PROPERTY(ventaro::StatusNotifierImages IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ noName)
    Q_PROPERTY(ventaro::StatusNotifierImages OverlayIconPixmap READ noImages)
    Q_PROPERTY(QString AttentionIconName READ noName)
    Q_PROPERTY(ventaro::StatusNotifierImages AttentionIconPixmap READ noImages)
    Q_PROPERTY(QString AttentionMovieName READ noName)
    Q_PROPERTY(ventaro::StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    // The adaptor is a child of the item, so the item's ExportAdaptors registration finds it. The
    // item's newIcon and newToolTip signals are relayed as the D-Bus signals NewIcon and
    // NewToolTip, telling hosts to read those properties again.
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item)
        : QDBusAbstractAdaptor(item), m_item(item)
    {
        connect(item, &StatusNotifierItem::newIcon, this, &StatusNotifierItemAdaptor::NewIcon);
        connect(item, &StatusNotifierItem::newToolTip, this,
                &StatusNotifierItemAdaptor::NewToolTip);
    }

    // Category, Status, WindowId and ItemIsMenu are fixed. ItemIsMenu true asks the host to open
    // the exported menu on a click.
    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return m_item->id(); }
    QString title() const { return m_item->title(); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    // The name and overlay or attention properties are always empty, so a host has only IconPixmap
    // to draw.
    QString noName() const { return {}; }
    StatusNotifierImages noImages() const { return {}; }
    StatusNotifierImages iconPixmap() const { return m_item->images(); }
    StatusNotifierToolTip toolTip() const { return m_item->toolTip(); }
    bool itemIsMenu() const { return true; }
    QDBusObjectPath menu() const
    {
        return QDBusObjectPath(QLatin1String(StatusNotifierItem::kMenuPath));
    }

public slots:
    // ContextMenu and Activate both emit activated() with the host's coordinates.
    // SecondaryActivate and Scroll are accepted and do nothing.
    void ContextMenu(int x, int y) { emit m_item->activated(QPoint(x, y)); }
    void Activate(int x, int y) { emit m_item->activated(QPoint(x, y)); }
    void SecondaryActivate(int, int) {}
    void Scroll(int, const QString&) {}

signals:
    // Only NewIcon and NewToolTip are wired to the item, in the constructor; nothing here emits
    // the others.
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    StatusNotifierItem* m_item;
};

// The counter is shared by every item in the process, so each item gets a distinct bus name; the
// second item in process 1234 is org.kde.StatusNotifierItem-1234-2. The same name also names the
// item's private connection, which needs m_service to be initialized before m_bus.
StatusNotifierItem::StatusNotifierItem(const QString& id, const QString& title, QMenu* menu,
                                       QObject* parent)
    : QObject(parent), m_id(id), m_title(title),
      m_service(QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                    .arg(QCoreApplication::applicationPid())
                    .arg([] {
                        static int count = 0;
                        return ++count;
                    }())),
      m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_service)),
      m_menu(new DBusMenuExporter(menu, this))
{
    registerTypes();
    // The adaptor must exist before registerObject so that ExportAdaptors has something to export.
    new StatusNotifierItemAdaptor(this);
    // Without a bus the item stays unexported and never registers with the watcher, and no retry
    // is made.
    if (!m_bus.isConnected()) {
        qCWarning(lcTray).noquote() << "the status item" << m_id
                                    << "cannot reach the session bus:" << m_bus.lastError().name();
        return;
    }
    // Both object paths are registered before the name is claimed, so a host that reacts to the
    // new name finds them. Any failure stops the item before it registers with the watcher.
    if (!m_bus.registerObject(QLatin1String(kPath), this, QDBusConnection::ExportAdaptors) ||
        !m_bus.registerObject(QLatin1String(kMenuPath), m_menu, QDBusConnection::ExportAdaptors) ||
        !m_bus.registerService(m_service)) {
        qCWarning(lcTray).noquote()
            << "the status item" << m_id << "cannot be exported:" << m_bus.lastError().name()
            << m_bus.lastError().message();
        return;
    }
    registerWithWatcher();
}

// The connection is released by name even when it never connected, undoing the constructor's
// connectToBus.
StatusNotifierItem::~StatusNotifierItem()
{
    if (m_bus.isConnected()) {
        m_bus.unregisterService(m_service);
        m_bus.unregisterObject(QLatin1String(kPath));
        m_bus.unregisterObject(QLatin1String(kMenuPath));
    }
    QDBusConnection::disconnectFromBus(m_service);
}

// The call is asynchronous, so the constructor does not wait for the watcher. It passes the bus
// name, and the host then finds /StatusNotifierItem under that name.
void StatusNotifierItem::registerWithWatcher()
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(DesktopTrayHosts::kWatcherService),
                                       QLatin1String(DesktopTrayHosts::kWatcherPath),
                                       QLatin1String(DesktopTrayHosts::kWatcherInterface),
                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << m_service;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // The watcher belongs to the item and is deleted after it answers. A refusal is only logged.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<> reply = *w;
        if (reply.isError())
            qCWarning(lcTray).noquote() << "the StatusNotifier watcher refused the status item"
                                        << m_id << reply.error().name() << reply.error().message();
    });
}

// Dropping the cached images makes the next images() call render them again.
void StatusNotifierItem::setIcon(const QIcon& icon)
{
    m_icon = icon;
    m_images.clear();
    m_imagesMade = false;
    emit newIcon();
}

// Builds one image for each of the six kImageSides entries on the first call after setIcon. A null
// icon yields an empty list, which still counts as made.
StatusNotifierImages StatusNotifierItem::images()
{
    if (!m_imagesMade && !m_icon.isNull()) {
        for (const int side : kImageSides)
            m_images.append(imageOf(m_icon, side));
    }
    m_imagesMade = true;
    return m_images;
}

void StatusNotifierItem::setToolTip(const QString& toolTip)
{
    m_toolTip = toolTip;
    emit newToolTip();
}

StatusNotifierToolTip StatusNotifierItem::toolTip() const
{
    // The tool tip has no icon name or images: the item's title is the heading and m_toolTip the
    // description.
    return {QString(), {}, m_title, m_toolTip};
}

// Fields are written in the (iiay) order, and operator>> reads them back in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierImage& image)
{
    argument.beginStructure();
    argument << image.width << image.height << image.argb;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierImage& image)
{
    argument.beginStructure();
    argument >> image.width >> image.height >> image.argb;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip)
{
    argument.beginStructure();
    // The images are written through StatusNotifierImage's operator, which gives the nested
    // a(iiay).
    argument << toolTip.iconName << toolTip.images << toolTip.title << toolTip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.images >> toolTip.title >> toolTip.description;
    argument.endStructure();
    return argument;
}

} // namespace ventaro

#include "StatusNotifierItem.moc"
