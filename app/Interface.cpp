/*
 * Builds the user interface from the bundle's .ui files in a fixed order: it makes one UiLoader
 * while Qt's plugin paths are hidden, loads every form, and collects the named widgets into the
 * outlets. It then checks that each required outlet was found. Only when all of that succeeds does
 * it arrange the windows: the dialogs are parented to the main window, the main window's central
 * widget goes onto a shelf, and the icons are set. The loaded forms are kept in m_forms and
 * deleted when this object goes.
 */
#include "Interface.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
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
#include "UiLoader.h"

namespace ventaro {

namespace {

// Returns the form itself when the form's root widget carries the name, and otherwise searches its
// children. A null form gives null without a warning, because loadForm already reported it. A
// missing name only logs here; isComplete decides whether the gap is fatal.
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

// The forms use Qt's widgets and our own, never a plugin of Qt Designer; but
// a QUiLoader loads every Designer plugin on the library paths as it is
// constructed (the Quick widget's alone maps QML and Qt Quick: megabytes and
// milliseconds at every start, and foreign code in a process that handles the
// administrator password). Constructed while this lives, it finds none.
class LibraryPathsHidden
{
public:
    // Saves the current paths so that the destructor can restore them exactly, and then empties
    // them for as long as this object lives.
    LibraryPathsHidden() : m_paths(QCoreApplication::libraryPaths())
    {
        QCoreApplication::setLibraryPaths({});
    }
    ~LibraryPathsHidden() { QCoreApplication::setLibraryPaths(m_paths); }
    LibraryPathsHidden(const LibraryPathsHidden&) = delete;
    LibraryPathsHidden& operator=(const LibraryPathsHidden&) = delete;

private:
    QStringList m_paths;
};

// UpdatePopUp is not in this list, so a preferences file without it loads with only a warning, and
// that outlet stays null.
bool isComplete(const Outlets& o)
{
    const QObject* required[] = {
        o.mainwindow,        o.manualV,         o.automaticV,
        o.currentSpeed,      o.currentSpeed1,   o.currentSpeedp,
        o.currentSpeedp1,    o.levelIndicator,  o.slider1,
        o.slider2,           o.field1,          o.field2,
        o.syncslider,        o.applybutton,     o.applybuttonauto,
        o.autoIdleTemp,      o.autoMaxTemp,     o.targetRpmF,
        o.worningpanel,      o.worningpanelbar, o.prefwindow,
        o.tabview,           o.aboutPanel,      o.programinfo,
        o.copyright,         o.donateWindow,    o.mybelater,
        o.authpanel,         o.authpanel_user,  o.authpanel_pw,
        o.authpanel_invalid, o.StatusBar,       o.rpmView,
        o.tempView,
    };
    return std::all_of(std::begin(required), std::end(required),
                       [](const QObject* widget) { return widget != nullptr; });
}

} // namespace

Interface::Interface(const Bundle& bundle)
{
    m_loaded = load(bundle);
    if (m_loaded)
        arrangeWindows(bundle);
}

Interface::~Interface()
{
    // takeCentralWidget() handed the shelf over to this object, so no form's deletion reaches it.
    // The QPointer is null if the shelf was never taken.
    delete m_viewShelf;
    // The dialogs belong to the main window, which was loaded first.
    for (auto it = m_forms.rbegin(); it != m_forms.rend(); ++it)
        delete it->data();
}

// Stops at the first failure and leaves the reason in m_error, where error() reports it.
QWidget* Interface::loadForm(UiLoader& loader, const QString& resourcesDir, const QString& fileName)
{
    const QString path = resourcesDir + QStringLiteral("/ui/") + fileName;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QObject::tr("Cannot open %1: %2").arg(path, file.errorString());
        qCCritical(lcStartup).noquote() << m_error;
        return nullptr;
    }
    QWidget* form = loader.load(&file);
    if (!form) {
        m_error = QObject::tr("Cannot load %1: %2").arg(path, loader.errorString());
        qCCritical(lcStartup).noquote() << m_error;
        return nullptr;
    }
    // Only forms that loaded are kept. Forms loaded before a later failure stay here so that the
    // destructor still deletes them.
    m_forms.emplace_back(form);
    return form;
}

bool Interface::load(const Bundle& bundle)
{
    QWidget* main = nullptr;
    QWidget* prefs = nullptr;
    QWidget* about = nullptr;
    QWidget* donate = nullptr;
    QWidget* auth = nullptr;
    QWidget* warningSheet = nullptr;
    QWidget* warningBar = nullptr;
    QWidget* statusViews = nullptr;
    // Warning.ui is loaded twice and yields two separate dialogs, one used as the sheet and one as
    // the bar. Their order here decides which pointer receives which.
    const std::pair<QWidget**, const char*> forms[] = {
        {&main, "MainWindow.ui"},    {&prefs, "Preferences.ui"},
        {&about, "About.ui"},        {&donate, "Donate.ui"},
        {&auth, "AuthPanel.ui"},     {&warningSheet, "Warning.ui"},
        {&warningBar, "Warning.ui"}, {&statusViews, "StatusViews.ui"},
    };
    std::unique_ptr<UiLoader> loader;
    {
        // The hiding lasts only while the loader is constructed. The paths are back before any
        // form is loaded.
        const LibraryPathsHidden hidden;
        loader = std::make_unique<UiLoader>();
    }
    for (const auto& [form, fileName] : forms) {
        *form = loadForm(*loader, bundle.resourcesDir(), QString::fromLatin1(fileName));
        if (!*form)
            return false;
    }

    Outlets& o = m_outlets;
    // qobject_cast returns null when the file's root widget is not a QMainWindow. That is caught
    // here, before any outlet is looked up in it.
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
    o.levelIndicator = outlet<QProgressBar>(main, "levelIndicator");

    // Each dialog pointer is null when its file's root widget is not a QDialog; isComplete turns
    // that into a load failure.
    o.prefwindow = qobject_cast<QDialog*>(prefs);
    o.tabview = outlet<QTabWidget>(prefs, "tabview");
    o.UpdatePopUp = outlet<QComboBox>(prefs, "UpdatePopUp");

    o.aboutPanel = qobject_cast<QDialog*>(about);
    o.programinfo = outlet<QLabel>(about, "programinfo");
    o.copyright = outlet<QLabel>(about, "copyright");

    o.donateWindow = qobject_cast<QDialog*>(donate);
    o.mybelater = outlet<QPushButton>(donate, "mybelater");

    o.authpanel = qobject_cast<QDialog*>(auth);
    o.authpanel_user = outlet<QLineEdit>(auth, "authpanel_user");
    o.authpanel_pw = outlet<QLineEdit>(auth, "authpanel_pw");
    o.authpanel_invalid = outlet<QLabel>(auth, "authpanel_invalid");

    o.worningpanel = qobject_cast<QDialog*>(warningSheet);
    o.worningpanelbar = qobject_cast<QDialog*>(warningBar);
    // Both copies carry the root name from Warning.ui. Renaming the second one gives it a name of
    // its own, so the two can be told apart.
    if (o.worningpanelbar)
        o.worningpanelbar->setObjectName(QStringLiteral("worningpanelbar"));

    o.StatusBar = outlet<QWidget>(statusViews, "StatusBar");
    o.rpmView = outlet<QWidget>(statusViews, "rpmView");
    o.tempView = outlet<QWidget>(statusViews, "tempView");

    if (!isComplete(o)) {
        m_error = QObject::tr("A user-interface file of the bundle is incomplete");
        return false;
    }
    return true;
}

void Interface::arrangeWindows(const Bundle& bundle)
{
    // Runs only after isComplete succeeded, so every outlet dereferenced below is non-null. The
    // warning bar is not in the list and stays a window of its own.
    const Outlets& o = m_outlets;
    // The forms' windows belong to the main window so that they stay on top of
    // it and open centred over it.
    for (QDialog* dialog :
         {o.prefwindow, o.aboutPanel, o.donateWindow, o.authpanel, o.worningpanel})
        dialog->setParent(o.mainwindow, dialog->windowFlags() | Qt::Dialog);
    // Window modality blocks input to the main window only, not to the other windows.
    o.worningpanel->setWindowModality(Qt::WindowModal);
    o.authpanel->setWindowModality(Qt::WindowModal);
    o.authpanel_invalid->hide();
    o.authpanel_pw->setEchoMode(QLineEdit::Password);

    // The two content views take turns as the main window's content; the one
    // not shown waits, hidden, on a shelf.
    m_viewShelf = o.mainwindow->takeCentralWidget();
    m_viewShelf->hide();
    o.manualV->hide();
    o.automaticV->hide();

    const QIcon icon = bundle.applicationIcon();
    // The application icon is set only when the bundle holds one; otherwise the default icon
    // stays.
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
    auto* aboutIcon = o.aboutPanel->findChild<QLabel*>(QStringLiteral("aboutIcon"));
    const QIcon large = bundle.imageNamed(QStringLiteral("ventaro-96.png"));
    if (aboutIcon && !large.isNull())
        aboutIcon->setPixmap(large.pixmap(QSize(96, 96), aboutIcon->devicePixelRatioF()));
}

} // namespace ventaro
