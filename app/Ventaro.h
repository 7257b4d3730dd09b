// The application's controller: one object that owns the windows loaded from the
// user-interface files, the shared records the views show, and the timers that
// drive the work. Each subsystem's operations live in their own source file
// (VentaroClass.cpp, VentaroStartup.cpp, VentaroMonitor.cpp, VentaroWindows.cpp,
// VentaroShutdown.cpp).
//
// Everything runs on the main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QAction;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolBar;
class QWidget;

namespace ventaro {

class Binder;
class Dialogs;
class Notifier;
class Record;
class RecordController;
class Settings;

// What the class initialisation works with; empty members take the real thing.
struct ClassSetup
{
    // The machine list; empty: "Machines.plist" of the main bundle.
    QString machineListPath;
    // The model identifier; empty: computerModel() of the platform layer.
    std::function<QString()> model;
    // The settings store; nullptr: Settings::standard().
    Settings* settings = nullptr;
};

class Ventaro : public QObject
{
    Q_OBJECT

public:
    // Services the controller uses but does not own.
    struct Services
    {
        Notifier* notifier = nullptr;
        Dialogs* dialogs = nullptr;
    };

    // Prepares the process-wide state before the controller exists: opens the SMC
    // connection, finds this machine's profile and registers the default settings.
    // Run once per process (tests run it again to start afresh).
    static void initialize(const ClassSetup& setup = {});
    // The machine's model identifier, or empty when the platform does not know it.
    static QString computerModel();

    // Loads the user-interface files from the main bundle and connects the outlets.
    explicit Ventaro(Services services, QObject* parent = nullptr);
    ~Ventaro() override;

    // False when a user-interface file could not be loaded (damaged bundle);
    // loadError() then says which.
    bool isLoaded() const { return m_loaded; }
    QString loadError() const { return m_loadError; }

    // Brings the application up once the outlets are connected.
    void awakeFromNib();

    // One pass of the fan monitor: speeds and CPU temperature into the records,
    // and the temperature warning in its rhythm.
    void readFanData();

    // Window actions.
    void openMonitor();
    void openAbout();
    void openPrefWindow();
    void closePrefWindow();
    void tabViewDidSelectTabViewItem(QTabWidget* tabView, int index);
    // The user started the running application again. Always false: nothing
    // further is to be done.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    // Makes `view` the main window's content.
    void setDynamicView(QWidget* view);
    // Couples the second fan's controls to the first fan's setting, or gives
    // them their own again starting from the first fan's speed.
    void sync_sliders();

    // The Quit action.
    void terminate();
    // Runs once on every way out: saves the automatic-control settings.
    void applicationWillTerminate();

    // What the notification service is told about this application.
    static QVariantMap registrationDictionaryForGrowl();

    // No window of the application is on screen (all closed or minimised).
    static bool isApplicationHidden();

    // Seams for tests.
    void setHiddenProbe(std::function<bool()> probe) { m_hiddenProbe = std::move(probe); }
    // Replaces the platform's quit request (the default queues QCoreApplication::quit()).
    void setTerminationRequest(std::function<void()> request)
    {
        m_terminationRequest = std::move(request);
    }

    Record* autoModeRecord() const;
    Record* temperatureRecord(int index) const;

    // Outlets and fields, in declaration order. The outlets are owned by the
    // windows loaded from the user-interface files.
    QWidget* currentSpeed = nullptr;
    QWidget* currentSpeed1 = nullptr;
    QWidget* currentSpeedp = nullptr;
    QWidget* currentSpeedp1 = nullptr;
    QSlider* slider1 = nullptr;
    QSlider* slider2 = nullptr;
    QSpinBox* field1 = nullptr;
    QSpinBox* field2 = nullptr;
    QObject* menuRpm0 = nullptr;
    QObject* menuRpm1 = nullptr;
    QMainWindow* mainwindow = nullptr;
    QDialog* prefwindow = nullptr;
    QDialog* donateWindow = nullptr;
    QDialog* aboutPanel = nullptr;
    QWidget* fondo = nullptr;
    QWidget* StatusBar = nullptr;
    QDialog* authpanel = nullptr;
    QDialog* worningpanel = nullptr;
    QDialog* worningpanelbar = nullptr;
    QLineEdit* authpanel_user = nullptr;
    QLineEdit* authpanel_pw = nullptr;
    QLabel* authpanel_invalid = nullptr;
    QTabWidget* tabview = nullptr;
    QWidget* automaticV = nullptr;
    QWidget* manualV = nullptr;
    QPushButton* applybutton = nullptr;
    QPushButton* applybuttonauto = nullptr;
    QPushButton* mybelater = nullptr;
    QLabel* programinfo = nullptr;
    QLabel* copyright = nullptr;
    QCheckBox* syncslider = nullptr;
    QSpinBox* autoIdleTemp = nullptr;
    QSpinBox* autoMaxTemp = nullptr;
    QLabel* targetRpmF = nullptr;
    RecordController* TemperatureController = nullptr;
    RecordController* autoModeControll = nullptr;
    QObject* PowerInfo = nullptr;
    QProgressBar* levelIndicator = nullptr;
    QObject* IUpdater = nullptr;
    QComboBox* UpdatePopUp = nullptr;
    char* dockWarningCheck = nullptr;
    QSystemTrayIcon* rpmstatusitem = nullptr;
    QSystemTrayIcon* modestatusitem = nullptr;
    QSystemTrayIcon* tempstatusitem = nullptr;
    QSystemTrayIcon* statusmenu = nullptr;
    QMenu* menuItemMenu = nullptr;
    QMenu* manualMenu = nullptr;
    QMenu* autoMenu = nullptr;
    QAction* settingsItemMenu = nullptr;
    QAction* menuItemState = nullptr;
    QAction* menuItemGo = nullptr;
    QAction* itemRpm = nullptr;
    QAction* itemTmp = nullptr;
    QAction* itemMode = nullptr;
    QAction* itemMonitor = nullptr;
    QWidget* rpmView = nullptr;
    QWidget* tempView = nullptr;
    QToolBar* fToolbar = nullptr;
    QTimer* _readTimer = nullptr;
    QTimer* automatorTimer = nullptr;
    QTimer* _standByTimer = nullptr;
    QTimer* timer = nullptr;
    std::uint32_t root_port = 0;
    std::uint32_t notifier = 0;

private:
    bool loadInterface();
    QWidget* loadForm(const QString& fileName);
    void connectActions();
    void bindPreferences();
    void bindDisplays();
    void bindSecondFan();
    void requestTermination();
    void setUpSpeedControls();
    void buildTemperatureRecords();
    void fillInAbsentSettings();
    void buildAutoModeRecord();
    void startMonitor();
    void showBundleInformation();
    void setUpNotifications();
    void resetStaleAutomaticMode();
    Settings& defaults() const;

    float readFanSpeed(int fan);
    float readCpuTemperature();

    Services m_services;
    bool m_loaded = false;
    QString m_loadError;
    // Top-level forms loaded from the bundle; the controller deletes those that
    // no other form has taken over.
    std::vector<QPointer<QWidget>> m_forms;
    // Keeps the content view that is not shown.
    QPointer<QWidget> m_viewShelf;
    Binder* m_binder = nullptr;
    std::function<bool()> m_hiddenProbe;
    std::function<void()> m_terminationRequest;
    bool m_terminated = false;
};

} // namespace ventaro
