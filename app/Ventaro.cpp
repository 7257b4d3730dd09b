// The controller's construction: loading the user-interface files, connecting
// the outlets, and the bindings between controls, settings and records.
#include "Ventaro.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <cmath>

#include "Binder.h"
#include "Bundle.h"
#include "Logging.h"
#include "Record.h"
#include "Settings.h"
#include "UiLoader.h"
#include "VentaroGlobals.h"

namespace ventaro {

namespace {

template <typename T> T* outlet(QWidget* form, const char* name)
{
    if (!form)
        return nullptr;
    if (form->objectName() == QLatin1String(name))
        return qobject_cast<T*>(form);
    auto* found = form->findChild<T*>(QLatin1String(name));
    if (!found)
        qCWarning(lcStartup) << "user-interface file lacks" << name;
    return found;
}

QString rpmText(const QVariant& value)
{
    return Ventaro::tr("%1 rpm").arg(qRound(value.toDouble()));
}

} // namespace

Ventaro::Ventaro(Services services, QObject* parent)
    : QObject(parent), m_services(services), m_hiddenProbe(&Ventaro::isApplicationHidden)
{
    if (!globals().defaults)
        globals().defaults = &Settings::standard();
    TemperatureController = new RecordController(this);
    autoModeControll = new RecordController(this);
    m_binder = new Binder(globals().defaults, this);
    m_loaded = loadInterface();
    if (m_loaded)
        connectActions();
}

Ventaro::~Ventaro()
{
    // Bindings refer to widgets of the forms: end them first.
    delete m_binder;
    m_binder = nullptr;
    delete m_viewShelf;
    // The dialogs belong to the main window, which was loaded first.
    for (auto it = m_forms.rbegin(); it != m_forms.rend(); ++it)
        delete it->data();
}

QWidget* Ventaro::loadForm(const QString& fileName)
{
    const QString path = Bundle::main().resourcesDir() + QStringLiteral("/ui/") + fileName;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_loadError = tr("Cannot open %1: %2").arg(path, file.errorString());
        qCCritical(lcStartup).noquote() << m_loadError;
        return nullptr;
    }
    UiLoader loader;
    QWidget* form = loader.load(&file);
    if (!form) {
        m_loadError = tr("Cannot load %1: %2").arg(path, loader.errorString());
        qCCritical(lcStartup).noquote() << m_loadError;
        return nullptr;
    }
    m_forms.emplace_back(form);
    return form;
}

bool Ventaro::loadInterface()
{
    QWidget* main = nullptr;
    QWidget* prefs = nullptr;
    QWidget* about = nullptr;
    QWidget* donate = nullptr;
    QWidget* auth = nullptr;
    QWidget* warningSheet = nullptr;
    QWidget* warningBar = nullptr;
    QWidget* statusViews = nullptr;
    const std::pair<QWidget**, const char*> forms[] = {
        {&main, "MainWindow.ui"},    {&prefs, "Preferences.ui"},
        {&about, "About.ui"},        {&donate, "Donate.ui"},
        {&auth, "AuthPanel.ui"},     {&warningSheet, "Warning.ui"},
        {&warningBar, "Warning.ui"}, {&statusViews, "StatusViews.ui"},
    };
    for (const auto& [form, fileName] : forms) {
        *form = loadForm(QString::fromLatin1(fileName));
        if (!*form)
            return false;
    }

    mainwindow = qobject_cast<QMainWindow*>(main);
    if (!mainwindow) {
        m_loadError = tr("MainWindow.ui does not hold a main window");
        return false;
    }
    currentSpeed = outlet<QWidget>(main, "currentSpeed");
    currentSpeed1 = outlet<QWidget>(main, "currentSpeed1");
    currentSpeedp = outlet<QWidget>(main, "currentSpeedp");
    currentSpeedp1 = outlet<QWidget>(main, "currentSpeedp1");
    slider1 = outlet<QSlider>(main, "slider1");
    slider2 = outlet<QSlider>(main, "slider2");
    field1 = outlet<QSpinBox>(main, "field1");
    field2 = outlet<QSpinBox>(main, "field2");
    manualV = outlet<QWidget>(main, "manualV");
    automaticV = outlet<QWidget>(main, "automaticV");
    applybutton = outlet<QPushButton>(main, "applybutton");
    applybuttonauto = outlet<QPushButton>(main, "applybuttonauto");
    syncslider = outlet<QCheckBox>(main, "syncslider");
    autoIdleTemp = outlet<QSpinBox>(main, "autoIdleTemp");
    autoMaxTemp = outlet<QSpinBox>(main, "autoMaxTemp");
    targetRpmF = outlet<QLabel>(main, "targetRpmF");
    levelIndicator = outlet<QProgressBar>(main, "levelIndicator");

    prefwindow = qobject_cast<QDialog*>(prefs);
    tabview = outlet<QTabWidget>(prefs, "tabview");
    UpdatePopUp = outlet<QComboBox>(prefs, "UpdatePopUp");

    aboutPanel = qobject_cast<QDialog*>(about);
    programinfo = outlet<QLabel>(about, "programinfo");
    copyright = outlet<QLabel>(about, "copyright");

    donateWindow = qobject_cast<QDialog*>(donate);
    mybelater = outlet<QPushButton>(donate, "mybelater");

    authpanel = qobject_cast<QDialog*>(auth);
    authpanel_user = outlet<QLineEdit>(auth, "authpanel_user");
    authpanel_pw = outlet<QLineEdit>(auth, "authpanel_pw");
    authpanel_invalid = outlet<QLabel>(auth, "authpanel_invalid");

    worningpanel = qobject_cast<QDialog*>(warningSheet);
    worningpanelbar = qobject_cast<QDialog*>(warningBar);
    if (worningpanelbar)
        worningpanelbar->setObjectName(QStringLiteral("worningpanelbar"));

    StatusBar = outlet<QWidget>(statusViews, "StatusBar");
    rpmView = outlet<QWidget>(statusViews, "rpmView");
    tempView = outlet<QWidget>(statusViews, "tempView");

    const bool complete = slider1 && slider2 && field1 && field2 && manualV && automaticV &&
                          applybutton && applybuttonauto && syncslider && targetRpmF &&
                          levelIndicator && prefwindow && tabview && aboutPanel && programinfo &&
                          copyright && donateWindow && mybelater && authpanel && authpanel_user &&
                          authpanel_pw && authpanel_invalid && worningpanel && worningpanelbar &&
                          StatusBar && rpmView && tempView;
    if (!complete) {
        m_loadError = tr("A user-interface file of the bundle is incomplete");
        return false;
    }

    // The forms' windows belong to the main window so that they stay on top of
    // it and open centred over it.
    for (QDialog* dialog : {prefwindow, aboutPanel, donateWindow, authpanel, worningpanel})
        dialog->setParent(mainwindow, dialog->windowFlags() | Qt::Dialog);
    worningpanel->setWindowModality(Qt::WindowModal);
    authpanel->setWindowModality(Qt::WindowModal);
    authpanel_invalid->hide();
    authpanel_pw->setEchoMode(QLineEdit::Password);

    // The two content views take turns as the main window's content; the one
    // not shown waits, hidden, on a shelf.
    m_viewShelf = mainwindow->takeCentralWidget();
    m_viewShelf->hide();
    manualV->hide();
    automaticV->hide();

    const QIcon icon(Bundle::main().resourcesDir() + QStringLiteral("/images/ventaro.svg"));
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
    if (auto* aboutIcon = outlet<QLabel>(about, "aboutIcon"); aboutIcon && !icon.isNull())
        aboutIcon->setPixmap(icon.pixmap(96, 96));
    return true;
}

void Ventaro::connectActions()
{
    auto action = [this](const char* name) {
        return mainwindow->findChild<QAction*>(QLatin1String(name));
    };
    if (QAction* a = action("actionQuit"))
        connect(a, &QAction::triggered, this, &Ventaro::terminate);
    if (QAction* a = action("actionPreferences"))
        connect(a, &QAction::triggered, this, &Ventaro::openPrefWindow);
    if (QAction* a = action("actionMonitor"))
        connect(a, &QAction::triggered, this, &Ventaro::openMonitor);
    if (QAction* a = action("actionAbout"))
        connect(a, &QAction::triggered, this, &Ventaro::openAbout);
    // Mode switching and web links arrive with automatic control and the link
    // services; until then their entries are shown but not offered.
    for (const char* pending : {"actionManual", "actionAutomatic", "actionHomepage"}) {
        if (QAction* a = action(pending))
            a->setEnabled(false);
    }

    connect(tabview, &QTabWidget::currentChanged, this,
            [this](int index) { tabViewDidSelectTabViewItem(tabview, index); });
    if (auto* box = prefwindow->findChild<QDialogButtonBox*>(QStringLiteral("prefButtons")))
        connect(box, &QDialogButtonBox::rejected, this, &Ventaro::closePrefWindow);
    if (auto* box = aboutPanel->findChild<QDialogButtonBox*>(QStringLiteral("aboutButtons")))
        connect(box, &QDialogButtonBox::rejected, aboutPanel, &QDialog::close);
    connect(syncslider, &QCheckBox::toggled, this, &Ventaro::sync_sliders);

    // Controls whose actions come with manual and automatic control, the
    // privileged writer and the update and donation services: present, but
    // inert until then.
    for (QWidget* pending :
         std::initializer_list<QWidget*>{applybutton, applybuttonauto, UpdatePopUp}) {
        if (pending)
            pending->setEnabled(false);
    }
    if (auto* checkNow = prefwindow->findChild<QPushButton*>(QStringLiteral("checkNowButton")))
        checkNow->setEnabled(false);
    if (auto* donateButton = donateWindow->findChild<QPushButton*>(QStringLiteral("donateButton")))
        connect(donateButton, &QPushButton::clicked, donateWindow, &QDialog::close);
    connect(mybelater, &QPushButton::clicked, donateWindow, &QDialog::close);
    if (auto* box = authpanel->findChild<QDialogButtonBox*>(QStringLiteral("authButtons")))
        connect(box, &QDialogButtonBox::rejected, authpanel, &QDialog::reject);
    for (QDialog* warning : {worningpanel, worningpanelbar}) {
        if (auto* keep = warning->findChild<QPushButton*>(QStringLiteral("warningKeep")))
            connect(keep, &QPushButton::clicked, warning, &QDialog::close);
    }
}

void Ventaro::bindPreferences()
{
    // Every check box and field of the preferences and warnings names its
    // setting in the property "settingsKey".
    for (QWidget* form : {static_cast<QWidget*>(prefwindow), static_cast<QWidget*>(worningpanel),
                          static_cast<QWidget*>(worningpanelbar)}) {
        for (QWidget* control : form->findChildren<QWidget*>()) {
            const QString key = control->property("settingsKey").toString();
            if (!key.isEmpty())
                m_binder->bind(control, QStringLiteral("values.") + key);
        }
    }
    // The threshold only matters while warnings are on.
    auto* warn = prefwindow->findChild<QCheckBox*>(QStringLiteral("prefNotific"));
    auto* threshold = prefwindow->findChild<QSpinBox*>(QStringLiteral("prefNotifictemp"));
    if (warn && threshold) {
        threshold->setEnabled(warn->isChecked());
        connect(warn, &QCheckBox::toggled, threshold, &QWidget::setEnabled);
    }
    // The temperature unit is the selection of the temperature records.
    if (auto* unit = prefwindow->findChild<QComboBox*>(QStringLiteral("unitPopUp"))) {
        unit->setCurrentIndex(qMax(0, TemperatureController->selectionIndex()));
        // A unit the user picks here is kept at once, not only with the next
        // write of the fan speeds.
        connect(unit, &QComboBox::activated, TemperatureController, [this](int index) {
            if (TemperatureController->setSelectionIndex(index))
                defaults().setObject(QStringLiteral("Unit"), index);
        });
        connect(TemperatureController, &RecordController::selectionChanged, unit, [this, unit] {
            unit->setCurrentIndex(qMax(0, TemperatureController->selectionIndex()));
        });
    }
}

void Ventaro::bindDisplays()
{
    Record* fans = autoModeRecord();
    auto showRpm = [fans](QLabel* label, const QString& field) {
        if (!label)
            return;
        auto update = [label, fans, field] { label->setText(rpmText(fans->value(field))); };
        update();
        connect(fans, &Record::valueChanged, label, [update, field](const QString& changed) {
            if (changed == field)
                update();
        });
    };
    auto showShare = [fans](QProgressBar* bar, const QString& field) {
        if (!bar)
            return;
        auto update = [bar, fans, field] {
            bar->setValue(qBound(bar->minimum(), fans->value(field).toInt(), bar->maximum()));
        };
        update();
        connect(fans, &Record::valueChanged, bar, [update, field](const QString& changed) {
            if (changed == field)
                update();
        });
    };
    QWidget* main = mainwindow;
    QWidget* views = m_viewShelf;
    auto label = [&](const char* name) {
        auto* found = main->findChild<QLabel*>(QLatin1String(name));
        return found ? found : views->findChild<QLabel*>(QLatin1String(name));
    };
    auto statusLabel = [this](QWidget* view, const char* name) {
        return view ? view->findChild<QLabel*>(QLatin1String(name)) : nullptr;
    };
    showRpm(qobject_cast<QLabel*>(currentSpeed), QStringLiteral("fanrpm1"));
    showRpm(qobject_cast<QLabel*>(currentSpeed1), QStringLiteral("fanrpm2"));
    showRpm(label("autoFan1Speed"), QStringLiteral("fanrpm1"));
    showRpm(label("autoFan2Speed"), QStringLiteral("fanrpm2"));
    showRpm(statusLabel(StatusBar, "statusBarFan1"), QStringLiteral("fanrpm1"));
    showRpm(statusLabel(StatusBar, "statusBarFan2"), QStringLiteral("fanrpm2"));
    showRpm(statusLabel(rpmView, "rpmViewText"), QStringLiteral("fanrpm1"));
    showShare(qobject_cast<QProgressBar*>(currentSpeedp), QStringLiteral("pfanrpm1"));
    showShare(qobject_cast<QProgressBar*>(currentSpeedp1), QStringLiteral("pfanrpm2"));

    // The temperature views follow the selected record (Celsius or Fahrenheit).
    QList<QLabel*> temperatureLabels{label("temperatureLabel"), label("autoTemperature"),
                                     statusLabel(tempView, "tempViewText")};
    temperatureLabels.removeAll(nullptr);
    auto updateTemperature = [this, temperatureLabels] {
        const Record* shown = TemperatureController->selection();
        if (!shown)
            return;
        const double value = shown->value(QStringLiteral("currentTemp")).toDouble();
        // Whole degrees as such; Fahrenheit conversions keep their tenth.
        const int decimals = value == std::trunc(value) ? 0 : 1;
        const QString text =
            QStringLiteral("%1 %2").arg(QLocale().toString(value, 'f', decimals),
                                        shown->value(QStringLiteral("unit")).toString());
        for (QLabel* l : temperatureLabels)
            l->setText(text);
        const int low = shown->value(QStringLiteral("minValue")).toInt();
        const int high = shown->value(QStringLiteral("maxValue")).toInt();
        levelIndicator->setRange(low, qMax(low + 1, high));
        const double current = shown->value(QStringLiteral("currentTemp")).toDouble();
        levelIndicator->setValue(qBound(low, static_cast<int>(current), high));
        const char* level =
            current >= shown->value(QStringLiteral("critical")).toDouble()  ? "critical"
            : current >= shown->value(QStringLiteral("warning")).toDouble() ? "warning"
                                                                            : "normal";
        levelIndicator->setProperty("level", QString::fromLatin1(level));
        levelIndicator->setToolTip(text);
    };
    for (Record* record : TemperatureController->records())
        connect(record, &Record::valueChanged, this, updateTemperature);
    connect(TemperatureController, &RecordController::selectionChanged, this, updateTemperature);
    updateTemperature();

    m_binder->bind(slider1, QStringLiteral("values.Minspeed1"));
    m_binder->bind(field1, QStringLiteral("values.Minspeed1"));
    m_binder->bind(autoIdleTemp, fans, QStringLiteral("idletemp"));
    m_binder->bind(autoMaxTemp, fans, QStringLiteral("maxtemp"));
    if (auto* noise = automaticV->findChild<QCheckBox*>(QStringLiteral("noiseSwitch")))
        m_binder->bind(noise, fans, QStringLiteral("noise"));
}

void Ventaro::sync_sliders()
{
    if (syncslider->isChecked()) {
        m_binder->bind(field2, QStringLiteral("values.Minspeed1"));
        m_binder->bind(slider2, QStringLiteral("values.Minspeed1"));
        return;
    }
    m_binder->bind(slider2, QStringLiteral("values.Minspeed2"));
    m_binder->bind(field2, QStringLiteral("values.Minspeed2"));
    defaults().setObject(QStringLiteral("Minspeed2"),
                         defaults().object(QStringLiteral("Minspeed1")));
}

Record* Ventaro::autoModeRecord() const
{
    return autoModeControll->at(0);
}

Record* Ventaro::temperatureRecord(int index) const
{
    return TemperatureController->at(index);
}

} // namespace ventaro
