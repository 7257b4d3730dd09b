// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusItems.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QMenu>
#include <QPalette>

#include "Actions.h"
#include "AutomaticControl.h"
#include "Bundle.h"
#include "Displays.h"
#include "InfoBar.h"
#include "Record.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "StatusItem.h"
#include "TrayHosts.h"

namespace ventaro {

namespace {

// The panel's text colour, as far as the desktop tells it: the tray's own
// where it says, else that of the desktop's theme, in which panels draw.
QColor panelTextColor(const TrayHosts* hosts)
{
    // hosts may be null. Either then, or when the tray gives no valid colour, the application
    // palette's window text colour is used.
    const QColor tray = hosts ? hosts->textColor() : QColor();
    return tray.isValid()
               ? tray
               : QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
}

// What a reading's icon shows: the whole number, or a dash when unknown.
QString iconNumber(double value, bool known)
{
    // The value is rounded to a whole number: 1234.6 shows "1235" and 47.5 shows "48". A reading
    // that was not read shows a dash.
    return known ? QString::number(qRound(value)) : QStringLiteral("\u2014");
}

} // namespace

StatusItems::StatusItems(QMainWindow* mainWindow, Settings& settings, const Bundle& bundle,
                         const AutomaticControl& automatic, const RecordController& temperatures,
                         int numFans, const Actions& actions, Commands commands, TrayHosts* hosts,
                         QObject* parent)
    : QObject(parent), m_mainWindow(mainWindow), m_settings(settings), m_bundle(bundle),
      m_automatic(automatic), m_temperatures(temperatures), m_numFans(numFans), m_actions(actions),
      m_commands(std::move(commands)), m_painter(panelTextColor(hosts)), m_hosts(hosts)
{
    // The menus are built before the connection is made, so showDisplay() always finds its
    // actions.
    buildMenus();
    connect(&automatic, &AutomaticControl::displayChanged, this, &StatusItems::showDisplay);
}

StatusItems::~StatusItems()
{
    // The three menus are made without a parent in buildMenus(), so this object deletes them.
    delete m_menuItemMenu;
    delete m_manualMenu;
    delete m_autoMenu;
}

void StatusItems::buildMenus()
{
    m_menuItemMenu = new QMenu;
    m_manualMenu = new QMenu(tr("Settings"));
    m_autoMenu = new QMenu(tr("Settings"));

    // This disabled action serves as a line of text. showDisplay() and toggleMenuStatusItem() set
    // its text.
    m_itemMonitor = m_menuItemMenu->addAction(QString());
    m_itemMonitor->setEnabled(false);
    addEntry(m_menuItemMenu, m_actions.manual(), tr("Manual Mode"));
    addEntry(m_menuItemMenu, m_actions.automatic(), tr("Automatic Mode"));
    // The entry's submenu is switched between the manual and automatic menus as the mode changes.
    m_settingsItemMenu = m_menuItemMenu->addMenu(m_manualMenu);
    m_menuItemMenu->addSeparator();
    m_itemRpm =
        m_menuItemMenu->addAction(tr("Show Fan Rpm"), this, &StatusItems::toggleRpmStatusItem);
    m_itemTmp =
        m_menuItemMenu->addAction(tr("Show Temperature"), this, &StatusItems::toggleTmpStatusItem);
    m_itemMode =
        m_menuItemMenu->addAction(tr("Show Mode"), this, &StatusItems::toggleModeStatusItem);
    m_menuItemMenu->addSeparator();
    addEntry(m_menuItemMenu, m_actions.monitor(), tr("Show Ventaro"));
    addEntry(m_menuItemMenu, m_actions.sensors(), tr("Sensors…"));
    addEntry(m_menuItemMenu, m_actions.preferences(), tr("Preferences…"));
    addEntry(m_menuItemMenu, m_actions.about(), tr("About Ventaro"));
    m_menuItemMenu->addSeparator();
    addEntry(m_menuItemMenu, m_actions.quit(), tr("Quit Ventaro"));

    m_manualMenu->addAction(tr("Apply Manual Speeds"), this, [this] { m_commands.apply(); });
    m_manualMenu->addSeparator();

    m_menuItemState = m_autoMenu->addAction(QString());
    m_menuItemState->setEnabled(false);
    // Its text, like that of m_menuItemState, comes from the display in showDisplay() below.
    m_menuItemGo = m_autoMenu->addAction(QString(), this, [this] { m_commands.activeAutomator(); });

    showDisplay();
}

QAction* StatusItems::addEntry(QMenu* menu, QAction* command, const QString& title)
{
    // Actions makes an entry in this menu, with its own title, for the given command.
    QAction* entry = m_actions.entry(command, title, menu);
    menu->addAction(entry);
    return entry;
}

StatusItem* StatusItems::createItem(const QString& id, const QString& title)
{
    // Every item is a child of this object, and all of them open the same status menu.
    auto* item = new StatusItem(id, title, m_menuItemMenu, this);
    // Every item opens the status menu: a click on a reading is a click on
    // Ventaro.
    connect(item, &StatusItem::menuRequested, m_menuItemMenu,
            [this](const QPoint& position) { m_menuItemMenu->popup(position); });
    return item;
}

void StatusItems::toggleMenuStatusItem()
{
    // This runs once. Later calls return at once, so the speed entries below are added only one
    // time.
    if (m_statusmenu)
        return;
    // With no hosts given, the desktop's own are made here and owned by m_desktopHosts for this
    // object's lifetime.
    if (!m_hosts) {
        m_desktopHosts = createTrayHosts();
        m_hosts = m_desktopHosts.get();
    }
    // This is the only connection to host changes, so followTrayHosts() runs only once m_hosts is
    // set.
    connect(m_hosts, &TrayHosts::changed, this, &StatusItems::trayHostsChanged);
    m_statusmenu = createItem(QStringLiteral("ventaro"), tr("Ventaro"));
    if (m_settings.boolForKey(key::dockCheckMode)) {
        setTitle(modeText());
        m_itemMode->setText(tr("Hide Mode"));
    } else {
        setTitle(QString());
    }
    if (m_automatic.VALIDATE() == Mode::Manual) {
        m_itemMonitor->setText(tr("Mode: Manual"));
        m_settingsItemMenu->setMenu(m_manualMenu);
        // Each entry keeps its speed in its data, and its trigger passes that number to
        // applyAtValue.
        for (const int rpm : {2000, 3000, 4000, 5000}) {
            QAction* item = m_manualMenu->addAction(tr("Set to %1 RPM").arg(rpm));
            item->setData(rpm); // the tag
            connect(item, &QAction::triggered, this,
                    [this, item] { m_commands.applyAtValue(item->data().toInt()); });
        }
    } else {
        m_itemMonitor->setText(tr("Mode: Automatic"));
        m_settingsItemMenu->setMenu(m_autoMenu);
    }
    // Starting from true makes followTrayHosts() log and put up the notice only when no tray is
    // found. With a tray it returns early.
    m_trayShown = true; // until told otherwise
    followTrayHosts();
}

void StatusItems::toggleRpmStatusItem()
{
    if (!m_rpmstatusitem) {
        // The icon is drawn before the item is placed in a tray, so it enters the tray already
        // showing a number.
        m_rpmstatusitem =
            createItem(QStringLiteral("ventaro-fan-speed"), tr("Fan speed — Ventaro"));
        m_settings.setObject(key::dockCheckRpm, true);
        m_itemRpm->setText(tr("Hide Fan Rpm"));
        drawReadings();
        // Without hosts (the main item not yet made), the item waits. followTrayHosts() places it
        // once hosts exist.
        if (m_hosts)
            m_rpmstatusitem->showIn(m_hosts->protocol());
    } else {
        // Deleting the item takes it out of its tray. The drawn state is cleared so an item turned
        // on again is drawn afresh.
        delete m_rpmstatusitem;
        m_rpmstatusitem = nullptr;
        m_rpmDrawn = {};
        m_settings.setObject(key::dockCheckRpm, false);
        m_itemRpm->setText(tr("Show Fan Rpm"));
    }
}

void StatusItems::toggleTmpStatusItem()
{
    if (!m_tempstatusitem) {
        m_tempstatusitem =
            createItem(QStringLiteral("ventaro-temperature"), tr("CPU temperature — Ventaro"));
        m_settings.setObject(key::dockCheckTmp, true);
        m_itemTmp->setText(tr("Hide Temperature"));
        drawReadings();
        if (m_hosts)
            m_tempstatusitem->showIn(m_hosts->protocol());
    } else {
        // The same as for the speed item: the tray object goes with the item and its drawn state
        // is cleared.
        delete m_tempstatusitem;
        m_tempstatusitem = nullptr;
        m_tempDrawn = {};
        m_settings.setObject(key::dockCheckTmp, false);
        m_itemTmp->setText(tr("Show Temperature"));
    }
}

void StatusItems::toggleModeStatusItem()
{
    // Follows what the main item shows, not the setting.
    if (!m_title.isEmpty()) {
        // The mode is turned off when a title is shown now, and on otherwise, whatever the setting
        // says.
        m_settings.setObject(key::dockCheckMode, false);
        m_itemMode->setText(tr("Show Mode"));
        setTitle(QString());
    } else {
        setTitle(modeText());
        m_settings.setObject(key::dockCheckMode, true);
        m_itemMode->setText(tr("Hide Mode"));
    }
}

QString StatusItems::modeText() const
{
    // The selected mode, as the display shows it: a mode selection announces
    // its display before it records the mode itself.
    return m_automatic.display().showsAutoMenu ? tr("AUTO") : tr("MANUAL");
}

void StatusItems::setTitle(const QString& title)
{
    // Every change of title redraws the main item, whose badge depends on it.
    m_title = title;
    drawMain();
}

void StatusItems::showDisplay()
{
    const ModeDisplay& display = m_automatic.display();
    m_itemMonitor->setText(display.itemMonitor);
    m_menuItemState->setText(display.menuItemState);
    m_menuItemGo->setText(display.menuItemGo);
    // The settings entry opens the automatic menu when the display shows it, and the manual menu
    // otherwise.
    m_settingsItemMenu->setMenu(display.showsAutoMenu ? m_autoMenu : m_manualMenu);
    // A mode selection renews the text while it is wanted.
    if (!m_title.isEmpty() && m_settings.integerForKey(key::dockCheckMode) == 1)
        m_title = modeText();
    // drawMain() returns at once until the main item exists.
    drawMain();
}

void StatusItems::drawMain()
{
    if (!m_statusmenu)
        return;
    const ModeDisplay& display = m_automatic.display();
    // The icon is drawn again only when the image name or the title changes. A newline keeps the
    // two parts apart in the key.
    const QString key = display.statusImage + QLatin1Char('\n') + m_title;
    if (key != m_mainDrawn.key) {
        StatusIconPainter::Badge badge;
        // There is a badge only while a mode title is shown. Otherwise the badge stays
        // default-constructed.
        if (!m_title.isEmpty()) {
            badge =
                display.showsAutoMenu
                    ? StatusIconPainter::Badge{tr("A",
                                                  "the badge of automatic mode on the tray icon"),
                                               true}
                    : StatusIconPainter::Badge{tr("M", "the badge of manual mode on the tray icon"),
                                               false};
        }
        m_statusmenu->setIcon(m_painter.modeIcon(m_bundle.imageNamed(display.statusImage), badge));
        m_mainDrawn.key = key;
        // m_renders counts every icon image drawn, here and in drawReading().
        ++m_renders;
    }
    // The tool tip shows the name, the mode line and the state line, then the control notice, then
    // the safety notice. Each notice is added only when it is not empty.
    QString toolTip = tr("Ventaro\n%1\n%2").arg(display.itemMonitor, display.menuItemState);
    if (!m_controlNotice.isEmpty())
        toolTip += QLatin1Char('\n') + m_controlNotice;
    if (!m_safetyNotice.isEmpty())
        toolTip += QLatin1Char('\n') + m_safetyNotice;
    // The tool tip is handed on only when it differs from the one last set.
    if (toolTip != m_mainDrawn.toolTip) {
        m_statusmenu->setToolTip(toolTip);
        m_mainDrawn.toolTip = toolTip;
    }
}

void StatusItems::setControlNotice(const QString& notice)
{
    m_controlNotice = notice;
    drawMain();
}

void StatusItems::setSafetyNotice(const QString& notice)
{
    m_safetyNotice = notice;
    drawMain();
}

void StatusItems::showReadings(const FanReadings& readings)
{
    m_readings = readings;
    drawReadings();
}

void StatusItems::showTemperatureUnit()
{
    drawReadings();
}

bool StatusItems::followPalette()
{
    const QColor text = panelTextColor(m_hosts);
    // If the colour is unchanged, the painter is kept and nothing needs redrawing.
    if (text == m_painter.textColor())
        return false;
    m_painter = StatusIconPainter(text);
    return true;
}

void StatusItems::drawReadings()
{
    // When the panel colour changed, every drawn key is cleared. The main item is redrawn here,
    // and the reading items below, because their numbers no longer match empty keys.
    if (followPalette()) {
        m_mainDrawn.key.clear();
        m_rpmDrawn.key.clear();
        m_tempDrawn.key.clear();
        drawMain();
    }
    // The speed icon shows the first fan only; the tool tip lists the fans.
    drawReading(m_rpmstatusitem, m_rpmDrawn, iconNumber(m_readings.rpm[0], m_readings.rpmRead[0]),
                rpmToolTip());
    const double temperature = Displays::temperatureIn(m_readings, m_temperatures);
    // The degree sign tells the temperature from a fan speed beside it.
    drawReading(m_tempstatusitem, m_tempDrawn,
                iconNumber(temperature, m_readings.temperatureRead) +
                    (m_readings.temperatureRead ? QStringLiteral("\u00B0") : QString()),
                tr("CPU temperature: %1")
                    .arg(Displays::temperatureText(temperature, m_temperatures,
                                                   m_readings.temperatureRead)));
}

QString StatusItems::rpmToolTip() const
{
    QStringList lines;
    // qBound limits the lines to one or two: a count of 0 gives "Fan 1" alone, and a count of 3
    // gives two lines.
    for (int fan = 0; fan < qBound(1, m_numFans, 2); ++fan) {
        const auto i = static_cast<std::size_t>(fan);
        lines << tr("Fan %1: %2")
                     .arg(fan + 1)
                     .arg(Displays::speedText(m_readings.rpm[i], m_readings.rpmRead[i]));
    }
    return lines.join(QLatin1Char('\n'));
}

void StatusItems::drawReading(StatusItem* item, Drawn& drawn, const QString& number,
                              const QString& toolTip)
{
    // Nothing is drawn for an item that is off, and its drawn state stays empty, so turning it on
    // draws it.
    if (!item)
        return;
    if (number != drawn.key) {
        item->setIcon(m_painter.numberIcon(number));
        drawn.key = number;
        ++m_renders;
    }
    if (toolTip != drawn.toolTip) {
        item->setToolTip(toolTip);
        drawn.toolTip = toolTip;
    }
}

void StatusItems::trayHostsChanged()
{
    followTrayHosts();
    // The new tray may draw in another text colour, which followPalette() inside drawReadings()
    // picks up.
    drawReadings(); // in the new tray's colours
    const TrayHosts::Protocol protocol = m_hosts->protocol();
    // Qt makes the XEmbed windows of its tray icons anew when it sees a new
    // tray, after this, and without their titles: they dock again once it is
    // done.
    if (protocol == TrayHosts::Protocol::XEmbed) {
        // The call is queued so that it runs after Qt has remade its tray windows. Each existing
        // item then docks again and gets its title.
        QMetaObject::invokeMethod(
            this,
            [this] {
                for (StatusItem* item : {m_statusmenu, m_rpmstatusitem, m_tempstatusitem}) {
                    if (item)
                        item->dockAgain();
                }
            },
            Qt::QueuedConnection);
    }
}

void StatusItems::followTrayHosts()
{
    // m_hosts is set here, because this runs only from toggleMenuStatusItem() and
    // trayHostsChanged(), both after the hosts are chosen.
    const TrayHosts::Protocol protocol = m_hosts->protocol();
    for (StatusItem* item : {m_statusmenu, m_rpmstatusitem, m_tempstatusitem}) {
        if (item)
            item->showIn(protocol);
    }
    const bool shown = protocol != TrayHosts::Protocol::None;
    // The log line and the notice follow only a change between a tray and no tray.
    if (shown == m_trayShown)
        return;
    m_trayShown = shown;
    if (shown)
        qCInfo(lcTray) << "a system tray appeared: showing the status items";
    else
        qCWarning(lcTray) << "no system tray: the status items stay hidden until one appears";
    showTrayNotice(!shown);
}

void StatusItems::showTrayNotice(bool show)
{
    if (!show) {
        // The notice is deleted when a tray appears. Deleting it when it is already null does
        // nothing.
        delete m_trayNotice;
        m_trayNotice = nullptr;
        return;
    }
    m_trayNotice = new QLabel(tr("No system tray: the status menu cannot be shown. Ventaro keeps "
                                 "running when this window is closed; start it again to bring "
                                 "the window back."));
    m_trayNotice->setObjectName(QStringLiteral("trayNotice"));
    m_trayNotice->setWordWrap(true);
    // The label is handed, with the main window, to showInfoBar. When a tray appears again, the
    // deletion above takes it away.
    showInfoBar(m_mainWindow, m_trayNotice);
}

} // namespace ventaro
