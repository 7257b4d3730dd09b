// SPDX-License-Identifier: GPL-3.0-or-later
#include "Interface.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

#include <memory>

#include "Bundle.h"
#include "Logging.h"
#include "PngImages.h"
#include "UiLoader.h"

namespace ventaro {

namespace {

// The form itself is checked first, since findChild searches only its descendants. A form that has
// the asked-for name but another type gives nullptr without a warning.
template <typename T> T* outlet(QObject* form, const char* name)
{
    if (!form)
        return nullptr;
    if (form->objectName() == QLatin1String(name))
        return qobject_cast<T*>(form);
    // A missing child is logged and returned as nullptr; for the required outlets, isComplete then
    // stops the start.
    auto* found = form->findChild<T*>(QLatin1String(name));
    if (!found)
        qCWarning(lcStartup) << "user-interface file lacks" << name;
    return found;
}

// A control of `form` that the form may leave out: nullptr then.
template <typename T> Deferred<T> optionalChild(const Deferred<QDialog>& form, const char* name)
{
    // Reading the control reads its dialog first. The form is captured by copy, which shares the
    // dialog's state, and name must outlive the call, as a string literal does. A missing control
    // gives nullptr with no warning.
    return Deferred<T>([form, name] { return form->findChild<T*>(QLatin1String(name)); });
}

// The forms use Qt's widgets and our own, never a plugin of Qt Designer; but
// a QUiLoader loads every Designer plugin on the library paths as it is
// constructed (the Quick widget's alone maps QML and Qt Quick: megabytes and
// milliseconds at every start, and foreign code in a process that handles the
// administrator password). Constructed while this lives, it finds none.
class LibraryPathsHidden
{
public:
    LibraryPathsHidden() : m_paths(QCoreApplication::libraryPaths())
    {
        // The paths are emptied only for the loader's construction; the destructor puts the saved
        // paths back.
        QCoreApplication::setLibraryPaths({});
    }
    ~LibraryPathsHidden() { QCoreApplication::setLibraryPaths(m_paths); }
    LibraryPathsHidden(const LibraryPathsHidden&) = delete;
    LibraryPathsHidden& operator=(const LibraryPathsHidden&) = delete;

private:
    QStringList m_paths;
};

// The labels that show readings, wherever the forms put them.
void findReadingLabels(Outlets& o, std::initializer_list<QObject*> forms)
{
    // Forms are searched in the order given, so a name found in the main window wins over the
    // status views; a null form is skipped.
    auto label = [forms](const char* name) -> QLabel* {
        for (QObject* form : forms) {
            if (auto* found = form ? form->findChild<QLabel*>(QLatin1String(name)) : nullptr)
                return found;
        }
        return nullptr;
    };
    const std::pair<const char*, int> speeds[] = {
        {"currentSpeed", 0},  {"currentSpeed1", 1}, {"autoFan1Speed", 0}, {"autoFan2Speed", 1},
        {"statusBarFan1", 0}, {"statusBarFan2", 1}, {"rpmViewText", 0},
    };
    // Each name yields at most one label, and a name absent from every form adds nothing.
    for (const auto& [name, fan] : speeds) {
        if (QLabel* found = label(name))
            o.speedLabels.push_back({found, fan});
    }
    for (const auto& [name, fan] : {std::pair{"currentShare", 0}, std::pair{"currentShare1", 1}}) {
        if (QLabel* found = label(name))
            o.shareLabels.push_back({found, fan});
    }
    for (const char* name : {"temperatureLabel", "autoTemperature", "tempViewText"}) {
        if (QLabel* found = label(name))
            o.temperatureLabels.push_back(found);
    }
    // statusBarFan1 and statusBarFan2 are also speed labels above; these slots keep them by fan,
    // or nullptr.
    o.statusBarFan[0] = label("statusBarFan1");
    o.statusBarFan[1] = label("statusBarFan2");
}

bool isComplete(const Outlets& o)
{
    // The actions, noiseSwitch, autoBandNote, autoFollowed and fan2Box are not in this list, so
    // start-up goes on without them.
    const QObject* required[] = {
        o.mainwindow,    o.manualV,        o.automaticV,     o.currentSpeed, o.currentSpeed1,
        o.currentSpeedp, o.currentSpeedp1, o.levelIndicator, o.slider1,      o.slider2,
        o.field1,        o.field2,         o.syncslider,     o.applybutton,  o.applybuttonauto,
        o.autoIdleTemp,  o.autoMaxTemp,    o.targetRpmF,     o.StatusBar,    o.rpmView,
        o.tempView,
    };
    return std::all_of(std::begin(required), std::end(required),
                       [](const QObject* widget) { return widget != nullptr; });
}

} // namespace

Interface::Interface(const Bundle& bundle, DamageHandler onDamage)
    : m_resourcesDir(bundle.resourcesDir()), m_onDamage(std::move(onDamage))
{
    {
        // The guard ends with the block, so the paths are hidden only while the loader is
        // constructed and are back before any form is loaded.
        const LibraryPathsHidden hidden;
        m_loader = std::make_unique<UiLoader>();
    }
    // deferForms runs only after load succeeded, and the windows are arranged only when both did;
    // otherwise m_error holds the reason.
    m_loaded = load() && deferForms();
    if (m_loaded)
        arrangeWindows(bundle);
}

Interface::~Interface()
{
    // takeCentralWidget gave the shelf to this object, so the main window no longer deletes it.
    delete m_viewShelf;
    // The dialogs belong to the main window, which was loaded first.
    for (auto it = m_forms.rbegin(); it != m_forms.rend(); ++it)
        delete it->data();
}

QString Interface::formPath(const char* fileName) const
{
    // For example, the file "About.ui" under resources directory "R" gives "R/ui/About.ui".
    return m_resourcesDir + QStringLiteral("/ui/") + QLatin1String(fileName);
}

QWidget* Interface::loadForm(const char* fileName)
{
    const QString path = formPath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Each failure overwrites m_error, so it holds the latest failure, and each one is logged.
        m_error = QObject::tr("Cannot open %1: %2").arg(path, file.errorString());
        qCCritical(lcStartup).noquote() << m_error;
        return nullptr;
    }
    QWidget* form = m_loader->load(&file);
    if (!form) {
        m_error = QObject::tr("Cannot load %1: %2").arg(path, m_loader->errorString());
        qCCritical(lcStartup).noquote() << m_error;
        return nullptr;
    }
    // Every loaded form is kept so that the destructor deletes it. Dialogs read later are appended
    // after the two forms loaded at start.
    m_forms.emplace_back(form);
    return form;
}

bool Interface::load()
{
    QWidget* main = loadForm("MainWindow.ui");
    // The status views are loaded only when the main window was, and either one failing ends the
    // load.
    QWidget* statusViews = main ? loadForm("StatusViews.ui") : nullptr;
    if (!statusViews)
        return false;

    Outlets& o = m_outlets;
    o.mainwindow = qobject_cast<QMainWindow*>(main);
    if (!o.mainwindow) {
        m_error = QObject::tr("MainWindow.ui does not hold a main window");
        return false;
    }
    o.currentSpeed = outlet<QLabel>(main, "currentSpeed");
    o.currentSpeed1 = outlet<QLabel>(main, "currentSpeed1");
    o.currentSpeedp = outlet<QProgressBar>(main, "currentSpeedp");
    o.currentSpeedp1 = outlet<QProgressBar>(main, "currentSpeedp1");
    o.slider1 = outlet<QSlider>(main, "slider1");
    o.slider2 = outlet<QSlider>(main, "slider2");
    o.field1 = outlet<QSpinBox>(main, "field1");
    o.field2 = outlet<QSpinBox>(main, "field2");
    o.manualV = outlet<QWidget>(main, "manualV");
    o.automaticV = outlet<QWidget>(main, "automaticV");
    o.applybutton = outlet<QPushButton>(main, "applybutton");
    o.applybuttonauto = outlet<QPushButton>(main, "applybuttonauto");
    o.syncslider = outlet<QCheckBox>(main, "syncslider");
    o.autoIdleTemp = outlet<QSpinBox>(main, "autoIdleTemp");
    o.autoMaxTemp = outlet<QSpinBox>(main, "autoMaxTemp");
    o.targetRpmF = outlet<QLabel>(main, "targetRpmF");
    // These three are looked up without a warning, as they may be missing.
    o.noiseSwitch = main->findChild<QWidget*>(QStringLiteral("noiseSwitch"));
    o.autoBandNote = main->findChild<QLabel*>(QStringLiteral("autoBandNote"));
    o.autoFollowed = main->findChild<QLabel*>(QStringLiteral("autoFollowed"));
    o.levelIndicator = outlet<QProgressBar>(main, "levelIndicator");
    o.actionManual = outlet<QAction>(main, "actionManual");
    o.actionAutomatic = outlet<QAction>(main, "actionAutomatic");
    o.actionMonitor = outlet<QAction>(main, "actionMonitor");
    o.actionPreferences = outlet<QAction>(main, "actionPreferences");
    o.actionHistory = outlet<QAction>(main, "actionHistory");
    o.actionSensors = outlet<QAction>(main, "actionSensors");
    o.actionAbout = outlet<QAction>(main, "actionAbout");
    o.actionQuit = outlet<QAction>(main, "actionQuit");
    o.actionHomepage = outlet<QAction>(main, "actionHomepage");
    o.StatusBar = outlet<QWidget>(statusViews, "StatusBar");
    o.rpmView = outlet<QWidget>(statusViews, "rpmView");
    o.tempView = outlet<QWidget>(statusViews, "tempView");
    // fan2Box is searched only inside the manual view, and only if that view was found.
    o.fan2Box = o.manualV ? o.manualV->findChild<QWidget*>(QStringLiteral("fan2Box")) : nullptr;
    findReadingLabels(o, {main, statusViews});

    if (!isComplete(o)) {
        m_error = QObject::tr("A user-interface file of the bundle is incomplete");
        return false;
    }
    return true;
}

bool Interface::deferForms()
{
    // A missing form stops the start, as a damaged main window does; what a
    // present form holds is known only once it is read.
    for (const char* fileName :
         {"Preferences.ui", "About.ui", "Donate.ui", "AuthPanel.ui", "Warning.ui"}) {
        const QFileInfo form(formPath(fileName));
        // Every form must be readable now, though its content is read only at first use. A missing
        // file stops the start, while a form that is present but damaged is found later, through
        // damaged().
        if (!form.isReadable()) {
            m_error = QObject::tr("Cannot open %1").arg(form.filePath());
            qCCritical(lcStartup).noquote() << m_error;
            return false;
        }
    }
    Outlets& o = m_outlets;
    o.prefwindow = deferDialog("Preferences.ui");
    // deferChild marks a required control, whose absence counts as damage; optionalChild marks a
    // control the form may leave out.
    o.tabview = deferChild<QTabWidget>(o.prefwindow, "tabview");
    o.UpdatePopUp = optionalChild<QComboBox>(o.prefwindow, "UpdatePopUp");
    o.prefButtons = optionalChild<QDialogButtonBox>(o.prefwindow, "prefButtons");
    o.growlButton = optionalChild<QPushButton>(o.prefwindow, "growlButton");
    o.checkNowButton = optionalChild<QPushButton>(o.prefwindow, "checkNowButton");
    o.prefAtStartUp = optionalChild<QCheckBox>(o.prefwindow, "prefAtStartUp");
    o.prefAutoapply = optionalChild<QCheckBox>(o.prefwindow, "prefAutoapply");
    o.prefAutoStartA = optionalChild<QCheckBox>(o.prefwindow, "prefAutoStartA");
    o.prefNotific = optionalChild<QCheckBox>(o.prefwindow, "prefNotific");
    o.prefNotifictemp = optionalChild<QSpinBox>(o.prefwindow, "prefNotifictemp");
    o.unitPopUp = optionalChild<QComboBox>(o.prefwindow, "unitPopUp");
    o.prefControlSensor = optionalChild<QComboBox>(o.prefwindow, "prefControlSensor");
    o.prefBatteryIdleTemp = optionalChild<QSpinBox>(o.prefwindow, "prefBatteryIdleTemp");
    o.prefBatteryMaxTemp = optionalChild<QSpinBox>(o.prefwindow, "prefBatteryMaxTemp");

    // The arrange step runs once, just after the dialog is loaded and placed.
    o.aboutPanel = deferDialog("About.ui", [this](QDialog* about) { showIcon(about); });
    o.programinfo = deferChild<QLabel>(o.aboutPanel, "programinfo");
    o.copyright = deferChild<QLabel>(o.aboutPanel, "copyright");
    o.aboutButtons = optionalChild<QDialogButtonBox>(o.aboutPanel, "aboutButtons");

    o.donateWindow = deferDialog("Donate.ui");
    o.mybelater = deferChild<QPushButton>(o.donateWindow, "mybelater");
    o.donateButton = optionalChild<QPushButton>(o.donateWindow, "donateButton");

    o.authpanel = deferDialog("AuthPanel.ui", [](QDialog* panel) {
        // The panel is modal to its parent window only; the invalid-password label starts hidden,
        // and the password field masks its text.
        panel->setWindowModality(Qt::WindowModal);
        if (auto* invalid = panel->findChild<QLabel*>(QStringLiteral("authpanel_invalid")))
            invalid->hide();
        if (auto* password = panel->findChild<QLineEdit*>(QStringLiteral("authpanel_pw")))
            password->setEchoMode(QLineEdit::Password);
    });
    o.authpanel_user = deferChild<QLineEdit>(o.authpanel, "authpanel_user");
    o.authpanel_pw = deferChild<QLineEdit>(o.authpanel, "authpanel_pw");
    o.authpanel_invalid = deferChild<QLabel>(o.authpanel, "authpanel_invalid");
    o.authpanel_buttons = deferChild<QDialogButtonBox>(o.authpanel, "authButtons");

    // Window-modal, like the authentication panel; the second copy below is renamed so that the
    // two can be told apart by object name.
    o.worningpanel = deferDialog("Warning.ui",
                                 [](QDialog* sheet) { sheet->setWindowModality(Qt::WindowModal); });
    // The same form once more, as a window of its own.
    o.worningpanelbar = deferDialog(
        "Warning.ui", [](QDialog* bar) { bar->setObjectName(QStringLiteral("worningpanelbar")); },
        Placement::OwnWindow);
    // Each copy's buttons are looked up in that copy, so the two sets never share widgets.
    o.worningButtons = {optionalChild<QPushButton>(o.worningpanel, "warningStop"),
                        optionalChild<QPushButton>(o.worningpanel, "warningKeep")};
    o.worningbarButtons = {optionalChild<QPushButton>(o.worningpanelbar, "warningStop"),
                           optionalChild<QPushButton>(o.worningpanelbar, "warningKeep")};
    return true;
}

Deferred<QDialog> Interface::deferDialog(const char* fileName,
                                         std::function<void(QDialog*)> arrange, Placement placement)
{
    // The loader captures this, so the Interface must outlive the first read of the dialog.
    return Deferred<QDialog>([this, fileName, arrange = std::move(arrange), placement] {
        auto* dialog = qobject_cast<QDialog*>(loadForm(fileName));
        if (!dialog) {
            // Only an empty m_error gets this message, so loadForm's own message about opening or
            // loading is not overwritten.
            if (m_error.isEmpty())
                m_error = QObject::tr("%1 does not hold a dialog").arg(formPath(fileName));
            return damaged();
        }
        // Dialogs belong to the main window so that they stay on top of it
        // and open centred over it.
        if (placement == Placement::OverMainWindow)
            dialog->setParent(m_outlets.mainwindow, dialog->windowFlags() | Qt::Dialog);
        // The arrange step sees the dialog already reparented. A damaged form returns before this
        // point, so its blank dialog is never arranged.
        if (arrange)
            arrange(dialog);
        return dialog;
    });
}

template <typename T>
Deferred<T> Interface::deferChild(const Deferred<QDialog>& form, const char* name)
{
    return Deferred<T>([this, form, name] {
        // Reading the child reads its dialog. A damaged dialog is a blank one with no children, so
        // each of its required children reports damage too.
        if (T* found = outlet<T>(form.get(), name))
            return found;
        // After damage is reported, a new empty T is returned as a child of the dialog, and it
        // goes with that dialog.
        m_error = QObject::tr("A user-interface file of the bundle is incomplete");
        damaged();
        // Something to hold until the application has ended.
        return new T(form.get());
    });
}

QDialog* Interface::damaged()
{
    // Read after start-up, a damaged form cannot be shown. Its callers get a
    // blank window meanwhile; the handler hears of the first damage once the
    // event loop is back.
    qCCritical(lcStartup).noquote() << m_error;
    // std::exchange sets the flag and yields its old value, so only the first damage schedules the
    // handler, and later ones are only logged. The handler and the message are copied into the
    // queued call, which runs once control is back in the main window's event loop.
    if (!std::exchange(m_damageReported, true) && m_onDamage) {
        QMetaObject::invokeMethod(
            m_outlets.mainwindow, [handler = m_onDamage, error = m_error] { handler(error); },
            Qt::QueuedConnection);
    }
    // The blank dialog is parented to the main window and kept in m_forms, so the destructor
    // deletes it with the rest.
    auto* blank = new QDialog(m_outlets.mainwindow);
    m_forms.emplace_back(blank);
    return blank;
}

void Interface::fitToFans(int fans)
{
    const Outlets& o = m_outlets;
    // With fewer than two fans, including none, the second fan's widgets are hidden; a name not
    // found in its form is skipped.
    if (fans < 2) {
        const std::pair<QWidget*, const char*> secondFan[] = {
            {o.manualV, "fan2Box"},
            {o.manualV, "syncslider"},
            {o.StatusBar, "statusBarFan2Caption"},
            {o.StatusBar, "statusBarFan2"},
            {o.automaticV, "autoFan2Caption"},
            {o.automaticV, "autoFan2Speed"},
        };
        for (const auto& [form, name] : secondFan) {
            if (auto* widget = form->findChild<QWidget*>(QLatin1String(name)))
                widget->hide();
        }
    }
    // The window keeps its width as the views take turns: it is the wider one's.
    const int width = std::max(o.manualV->sizeHint().width(), o.automaticV->sizeHint().width());
    // For example, manual and automatic hints of 420 and 380 pixels make the window 420 wide, and
    // its height stays. Both views must have loaded.
    o.mainwindow->resize(width, o.mainwindow->height());
}

void Interface::showIcon(QDialog* about) const
{
    auto* aboutIcon = about->findChild<QLabel*>(QStringLiteral("aboutIcon"));
    const QIcon large = pngIcon(m_resourcesDir + QStringLiteral("/images/ventaro-96.png"));
    // A missing or unreadable image leaves the label as the form made it. The pixmap is made at
    // the label's device pixel ratio, so it is drawn at full resolution on dense screens.
    if (aboutIcon && !large.isNull())
        aboutIcon->setPixmap(large.pixmap(QSize(96, 96), aboutIcon->devicePixelRatioF()));
}

void Interface::arrangeWindows(const Bundle& bundle)
{
    const Outlets& o = m_outlets;
    // The two content views take turns as the main window's content; the one
    // not shown waits, hidden, on a shelf.
    m_viewShelf = o.mainwindow->takeCentralWidget();
    // The main window form must hold a central widget, and both views start hidden until one is
    // placed.
    m_viewShelf->hide();
    o.manualV->hide();
    o.automaticV->hide();

    const QIcon icon = bundle.applicationIcon();
    // A null icon leaves the application's icon as it was.
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
}

} // namespace ventaro
