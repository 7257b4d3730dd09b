/*
 * Builds the system-tray items and keeps them up to date: a main item carrying the mode menu, and
 * optional items that show fan speed and CPU temperature. Menu actions call the controller. Texts
 * and the settings submenu follow AutomaticControl's display and are refreshed on each
 * displayChanged. An icon is repainted only when the text it shows changes, and each repaint is
 * counted in m_renders. Without a system tray, checkTray polls, shows a notice in the main window
 * until a tray appears, and then registers the items again.
 */
#include "StatusItems.h"

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "AutomaticControl.h"
#include "Bundle.h"
#include "InfoBar.h"
#include "ItemValidation.h"
#include "Outlets.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "Ventaro.h"

namespace ventaro {

namespace {

// A null view gives a null label, which makes drawReading skip that item.
QLabel* viewLabel(QWidget* view, const char* name)
{
    return view ? view->findChild<QLabel*>(QLatin1String(name)) : nullptr;
}

// "2000 rpm" as "2000" over "rpm"; the unit is the last word.
std::pair<QString, QString> valueAndUnit(const QString& text)
{
    // Splits at the last space: "1 200 rpm" gives "1 200" and "rpm". Text without a space becomes
    // the value with an empty unit.
    const auto space = text.lastIndexOf(QLatin1Char(' '));
    if (space < 0)
        return {text, QString()};
    return {text.left(space), text.mid(space + 1)};
}

} // namespace

// m_trayProbe starts as Qt's availability check; checkTray can replace it, for instance in tests.
StatusItems::StatusItems(const Outlets& outlets, Settings& settings, const Bundle& bundle,
                         const AutomaticControl& automatic, int numFans, Ventaro& controller,
                         ItemValidation& validation, QObject* parent)
    : QObject(parent), m_outlets(outlets), m_settings(settings), m_bundle(bundle),
      m_automatic(automatic), m_numFans(numFans), m_controller(controller),
      m_validation(validation), m_trayProbe(&QSystemTrayIcon::isSystemTrayAvailable)
{
    buildMenus();
    // Connected after buildMenus, which ends with showDisplay, so the texts are already set before
    // the first signal arrives.
    connect(&automatic, &AutomaticControl::displayChanged, this, &StatusItems::showDisplay);
}

// The three menus are created without a QObject parent, so they are deleted here.
StatusItems::~StatusItems()
{
    delete m_menuItemMenu;
    delete m_manualMenu;
    delete m_autoMenu;
}

void StatusItems::buildMenus()
{
    m_menuItemMenu = new QMenu;
    m_manualMenu = new QMenu(tr("Settings"));
    m_autoMenu = new QMenu(tr("Settings"));

    // A disabled action that serves as a label; showDisplay fills in its text.
    m_itemMonitor = m_menuItemMenu->addAction(QString());
    m_itemMonitor->setEnabled(false);
    addItem(m_menuItemMenu, tr("Manual Mode"), &Ventaro::selectManual, "selectManual");
    addItem(m_menuItemMenu, tr("Automatic Mode"), &Ventaro::selectAuto, "selectAuto");
    // m_settingsItemMenu is the action that carries the submenu; showDisplay and
    // toggleMenuStatusItem switch its menu between the manual and automatic ones.
    m_settingsItemMenu = m_menuItemMenu->addMenu(m_manualMenu);
    m_menuItemMenu->addSeparator();
    m_itemRpm =
        m_menuItemMenu->addAction(tr("Show Fan Rpm"), this, &StatusItems::toggleRpmStatusItem);
    m_itemTmp =
        m_menuItemMenu->addAction(tr("Show Temperature"), this, &StatusItems::toggleTmpStatusItem);
    m_itemMode =
        m_menuItemMenu->addAction(tr("Show Mode"), this, &StatusItems::toggleModeStatusItem);
    m_menuItemMenu->addSeparator();
    addItem(m_menuItemMenu, tr("Show Ventaro"), &Ventaro::openMonitor, "openMonitor");
    addItem(m_menuItemMenu, tr("Preferences…"), &Ventaro::openPrefWindow, "openPrefWindow");
    addItem(m_menuItemMenu, tr("About Ventaro"), &Ventaro::openAbout);
    m_menuItemMenu->addSeparator();
    addItem(m_menuItemMenu, tr("Quit Ventaro"), &Ventaro::terminate);

    addItem(m_manualMenu, tr("Apply Manual Speeds"), &Ventaro::apply);
    m_manualMenu->addSeparator();

    m_menuItemState = m_autoMenu->addAction(QString());
    m_menuItemState->setEnabled(false);
    // Its text stays empty until showDisplay supplies display.menuItemGo.
    m_menuItemGo = addItem(m_autoMenu, QString(), &Ventaro::activeAutomator);

    // Every menu is watched, so the rule names given to addItem take effect in all three.
    for (QMenu* menu : {m_menuItemMenu, m_manualMenu, m_autoMenu})
        m_validation.watch(menu);
    showDisplay();
}

QAction* StatusItems::addItem(QMenu* menu, const QString& title, void (Ventaro::*operation)(),
                              const char* rule)
{
    // A null rule leaves the action without a rule, as with About and Quit.
    QAction* item = menu->addAction(title, &m_controller, operation);
    if (rule)
        ItemValidation::setAction(item, rule);
    return item;
}

QSystemTrayIcon* StatusItems::createItem()
{
    // The application's icon until the item's own is drawn: a tray item
    // without an icon cannot be shown.
    auto* item = new QSystemTrayIcon(m_bundle.imageNamed(QStringLiteral("icon16.png")), this);
    item->show();
    return item;
}

void StatusItems::toggleMenuStatusItem()
{
    // Only the first call creates the item; later calls return at once.
    if (m_statusmenu)
        return;
    m_statusmenu = createItem();
    if (m_settings.boolForKey(key::dockCheckMode)) {
        setTitle(modeText());
        m_itemMode->setText(tr("Hide Mode"));
    } else {
        setTitle(QString());
    }
    m_statusmenu->setContextMenu(m_menuItemMenu);
    connect(m_statusmenu, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    m_menuItemMenu->popup(QCursor::pos());
            });
    // When VALIDATE() returns 0, the monitor line reads Manual and four fixed speeds are added to
    // the manual menu. Otherwise the automatic menu is shown.
    if (m_automatic.VALIDATE() == 0) {
        m_itemMonitor->setText(tr("Mode: Manual"));
        m_settingsItemMenu->setMenu(m_manualMenu);
        for (const int rpm : {2000, 3000, 4000, 5000}) {
            QAction* item = m_manualMenu->addAction(tr("Set to %1 RPM").arg(rpm));
            item->setData(rpm); // the tag
            // The speed is read back from the action's data when it is triggered: the "Set to 3000
            // RPM" item passes 3000.
            connect(item, &QAction::triggered, &m_controller,
                    [this, item] { m_controller.applyAtValue(item->data().toInt()); });
        }
    } else {
        m_itemMonitor->setText(tr("Mode: Automatic"));
        m_settingsItemMenu->setMenu(m_autoMenu);
    }
    // Checked once the item exists, so that a missing tray starts polling and shows the notice.
    checkTray();
}

void StatusItems::toggleRpmStatusItem()
{
    // Each call creates or destroys the item and stores the matching setting, so the setting
    // always follows the item.
    if (!m_rpmstatusitem) {
        m_rpmstatusitem = createItem();
        connect(m_rpmstatusitem, &QSystemTrayIcon::activated, &m_controller, &Ventaro::openMonitor);
        m_settings.setObject(key::dockCheckRpm, true);
        m_itemRpm->setText(tr("Hide Fan Rpm"));
        showReadings();
    } else {
        delete m_rpmstatusitem;
        m_rpmstatusitem = nullptr;
        // Clearing what was drawn makes a newly created item get its icon even when the reading
        // has not changed.
        m_rpmDrawn = {};
        m_settings.setObject(key::dockCheckRpm, false);
        m_itemRpm->setText(tr("Show Fan Rpm"));
    }
}

void StatusItems::toggleTmpStatusItem()
{
    if (!m_tempstatusitem) {
        m_tempstatusitem = createItem();
        connect(m_tempstatusitem, &QSystemTrayIcon::activated, &m_controller,
                &Ventaro::openMonitor);
        m_settings.setObject(key::dockCheckTmp, true);
        m_itemTmp->setText(tr("Hide Temperature"));
        showReadings();
    } else {
        delete m_tempstatusitem;
        m_tempstatusitem = nullptr;
        // Cleared for the same reason as m_rpmDrawn.
        m_tempDrawn = {};
        m_settings.setObject(key::dockCheckTmp, false);
        m_itemTmp->setText(tr("Show Temperature"));
    }
}

void StatusItems::toggleModeStatusItem()
{
    // Follows what the main item shows, not the setting.
    if (!m_title.isEmpty()) {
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
    // Every title change goes through drawMain, so the main icon shows it at once.
    m_title = title;
    drawMain();
}

void StatusItems::showDisplay()
{
    const ModeDisplay& display = m_automatic.display();
    m_itemMonitor->setText(display.itemMonitor);
    m_menuItemState->setText(display.menuItemState);
    m_menuItemGo->setText(display.menuItemGo);
    // The settings submenu follows showsAutoMenu, the same flag modeText uses.
    m_settingsItemMenu->setMenu(display.showsAutoMenu ? m_autoMenu : m_manualMenu);
    // A mode selection renews the text while it is wanted.
    if (!m_title.isEmpty() && m_settings.integerForKey(key::dockCheckMode) == 1)
        m_title = modeText();
    drawMain();
}

void StatusItems::drawMain()
{
    // With no main item, nothing is drawn, and m_mainDrawn keeps its last value.
    if (!m_statusmenu)
        return;
    const ModeDisplay& display = m_automatic.display();
    // Image name and title are joined with a newline, so a change in either repaints the icon. The
    // tooltip is compared separately, so a text-only change skips the repaint.
    const QString key = display.statusImage + QLatin1Char('\n') + m_title;
    if (key != m_mainDrawn.key) {
        m_statusmenu->setIcon(
            m_painter.modeIcon(m_bundle.imageNamed(display.statusImage), m_title));
        m_mainDrawn.key = key;
        ++m_renders;
    }
    const QString toolTip =
        QStringLiteral("Ventaro\n%1\n%2").arg(display.itemMonitor, display.menuItemState);
    if (toolTip != m_mainDrawn.toolTip) {
        m_statusmenu->setToolTip(toolTip);
        m_mainDrawn.toolTip = toolTip;
    }
}

void StatusItems::showReadings()
{
    // The temperature label is looked up first because its text also goes into the tooltip. Each
    // item is drawn only if both the item and its label exist.
    const QLabel* temperature = viewLabel(m_outlets.tempView, "tempViewText");
    drawReading(m_rpmstatusitem, m_rpmDrawn, viewLabel(m_outlets.rpmView, "rpmViewText"),
                rpmToolTip());
    drawReading(m_tempstatusitem, m_tempDrawn, temperature,
                temperature ? tr("CPU temperature: %1").arg(temperature->text()) : QString());
}

QString StatusItems::rpmToolTip() const
{
    QStringList lines;
    const char* views[] = {"statusBarFan1", "statusBarFan2"};
    // qBound keeps the count between 1 and 2: a machine reporting 0 fans still lists fan 1, and
    // one reporting 3 lists two. Missing labels are skipped.
    for (int fan = 0; fan < qBound(1, m_numFans, 2); ++fan) {
        if (const QLabel* speed = viewLabel(m_outlets.StatusBar, views[fan]))
            lines << tr("Fan %1: %2").arg(fan + 1).arg(speed->text());
    }
    return lines.join(QLatin1Char('\n'));
}

void StatusItems::drawReading(QSystemTrayIcon* item, Drawn& drawn, const QLabel* view,
                              const QString& toolTip)
{
    if (!item || !view)
        return;
    // Compares the whole label text, so the unit alone changing also repaints the icon.
    if (view->text() != drawn.key) {
        const auto [value, unit] = valueAndUnit(view->text());
        item->setIcon(m_painter.valueIcon(value, unit));
        drawn.key = view->text();
        ++m_renders;
    }
    if (toolTip != drawn.toolTip) {
        item->setToolTip(toolTip);
        drawn.toolTip = toolTip;
    }
}

void StatusItems::checkTray(std::function<bool()> probe)
{
    // A new probe replaces the stored one, and the poll timer's later calls keep using it.
    if (probe)
        m_trayProbe = std::move(probe);
    const bool available = m_trayProbe();
    // Only a change of tray availability does anything, so polling while nothing has changed is
    // cheap.
    if (available == m_trayShown)
        return;
    m_trayShown = available;
    if (!available) {
        qCWarning(lcTray) << "no system tray: the status items stay hidden until one appears";
        // The timer is created once and restarted on each loss of the tray; it calls back with no
        // probe, so the stored probe is kept.
        if (!m_trayPoll) {
            m_trayPoll = new QTimer(this);
            m_trayPoll->setInterval(kTrayPollMs);
            connect(m_trayPoll, &QTimer::timeout, this, [this] { checkTray(); });
        }
        m_trayPoll->start();
        showTrayNotice(true);
        return;
    }
    qCInfo(lcTray) << "a system tray appeared: showing the status items";
    m_trayPoll->stop();
    showTrayNotice(false);
    // Registered again, so that the new tray takes them.
    for (QSystemTrayIcon* item : {m_statusmenu, m_rpmstatusitem, m_tempstatusitem}) {
        if (item) {
            item->hide();
            item->show();
        }
    }
}

void StatusItems::showTrayNotice(bool show)
{
    // Hiding deletes the notice, so the next loss of the tray creates a new one.
    if (!show) {
        delete m_trayNotice;
        m_trayNotice = nullptr;
        return;
    }
    m_trayNotice = new QLabel(tr("No system tray: the status menu cannot be shown. Ventaro keeps "
                                 "running when this window is closed; start it again to bring "
                                 "the window back."));
    m_trayNotice->setObjectName(QStringLiteral("trayNotice"));
    m_trayNotice->setWordWrap(true);
    showInfoBar(m_outlets.mainwindow, m_trayNotice);
}

} // namespace ventaro
