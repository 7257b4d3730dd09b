// SPDX-License-Identifier: GPL-3.0-or-later
// The "Sensors" window, the choice of the sensor automatic control follows in
// it and in the preferences, and the automatic view's word on that sensor,
// against a real smc-emulator's MacBookPro10,1 with its GPU held hot.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QStandardItemModel>
#include <QTreeView>

#include "AppTestSupport.h"
#include "ControlSensor.h"
#include "FanMonitor.h"
#include "Record.h"
#include "SensorNames.h"
#include "SensorsWindow.h"
#include "StatusItems.h"

namespace ventaro::test {
namespace {

#ifdef VENTARO_TEST_SMC_EMULATOR

class AppSensors : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        const QString socket =
            QStringLiteral("ventaro-sensors-test-%1").arg(QCoreApplication::applicationPid());
        m_emulator.setReadChannel(QProcess::StandardError);
        m_emulator.start(QStringLiteral(VENTARO_TEST_SMC_EMULATOR),
                         {QStringLiteral("--model"), QStringLiteral("MacBookPro10,1"),
                          QStringLiteral("--socket"), socket});
        ASSERT_TRUE(m_emulator.waitForStarted());
        QByteArray started;
        while (!started.contains("serving") && m_emulator.waitForReadyRead(10000))
            started += m_emulator.readAllStandardError();
        ASSERT_TRUE(started.contains("serving")) << started.toStdString();
        ASSERT_EQ(QProcess::execute(QStringLiteral(VENTARO_TEST_SMC_EMULATOR),
                                    {QStringLiteral("--socket"), socket, QStringLiteral("--ctl"),
                                     QStringLiteral("pin=TG0D:90")}),
                  0);
        smcService = QStringLiteral("emulator:") + socket;
        // The test list's profile that reads the CPU from "TCXC", as this
        // model's real one does.
        start(QStringLiteral("MacBookPro11,1"));
        ASSERT_TRUE(app->monitor());
        QObject::connect(app->monitor(), &FanMonitor::readingsChanged, app.get(),
                         [this](const FanReadings& readings) { last = readings; });
        app->monitor()->readFanData();
    }
    void TearDown() override
    {
        AppFixture::TearDown();
        m_emulator.terminate();
        m_emulator.waitForFinished(5000);
    }

    SensorsWindow* openWindow()
    {
        QAction* entry = app->ui().actionSensors;
        EXPECT_TRUE(entry);
        if (entry)
            entry->trigger();
        app->monitor()->readFanData();
        return app->sensorsWindow();
    }
    // The keys of the window's rows, top to bottom.
    QList<QByteArray> rowKeys(const SensorsWindow& window) const
    {
        QList<QByteArray> keys;
        const QStandardItemModel* model = window.model();
        for (int row = 0; row < model->rowCount(); ++row)
            keys << model->item(row, SensorsWindow::KeyColumn)->text().toLatin1();
        return keys;
    }
    // The key of the row marked as followed; empty when none is.
    QByteArray markedKey(const SensorsWindow& window) const
    {
        QByteArray marked;
        const QStandardItemModel* model = window.model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QStandardItem* name = model->item(row, SensorsWindow::NameColumn);
            const bool followed = name->data(Qt::UserRole).toBool();
            EXPECT_EQ(followed, name->font().bold()) << name->text().toStdString();
            EXPECT_EQ(followed, name->data(Qt::AccessibleTextRole)
                                    .toString()
                                    .contains(QStringLiteral("followed by automatic control")));
            if (followed) {
                EXPECT_TRUE(marked.isEmpty()) << "one row only";
                marked = model->item(row, SensorsWindow::KeyColumn)->text().toLatin1();
            }
        }
        return marked;
    }
    static void choose(QComboBox* box, const QString& setting)
    {
        const int index = box->findData(setting);
        ASSERT_GE(index, 0) << setting.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    FanReadings last;

private:
    QProcess m_emulator;
};

TEST_F(AppSensors, TheWindowListsThePresentSensorsWithTheFollowedOneMarked)
{
    SensorsWindow* window = openWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    const QList<QByteArray> present = app->monitor()->presentSensors();
    ASSERT_GT(present.size(), 20);
    QList<QByteArray> listed = rowKeys(*window);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, present);

    const QStandardItemModel* model = window->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QByteArray key = model->item(row, SensorsWindow::KeyColumn)->text().toLatin1();
        EXPECT_EQ(model->item(row, SensorsWindow::NameColumn)->text(), sensorName(key));
        // Every present sensor read sanely this pass: a temperature, neither a
        // dash nor the SMC's -128 (a difference sensor may read a little below 0).
        for (int column : {SensorsWindow::ValueColumn, SensorsWindow::LowestColumn,
                           SensorsWindow::HighestColumn}) {
            const QStandardItem* item = model->item(row, column);
            const double celsius = item->data(SensorsWindow::kSortRole).toDouble();
            EXPECT_TRUE(item->text().endsWith(QStringLiteral(" °C")) && celsius > -20 &&
                        celsius < 110)
                << key.toStdString() << ": " << item->text().toStdString();
        }
    }
    const int gpu = static_cast<int>(rowKeys(*window).indexOf("TG0D"));
    ASSERT_GE(gpu, 0);
    EXPECT_EQ(model->item(gpu, SensorsWindow::ValueColumn)->text(), QStringLiteral("90.0 °C"));
    EXPECT_EQ(model->item(gpu, SensorsWindow::HighestColumn)->text(), QStringLiteral("90.0 °C"));
    // By default automatic control follows the CPU's key.
    EXPECT_EQ(markedKey(*window), QByteArray("TCXC"));

    // Sorted by any column, and still so after the next pass.
    for (const Qt::SortOrder order : {Qt::DescendingOrder, Qt::AscendingOrder}) {
        window->view()->sortByColumn(SensorsWindow::ValueColumn, order);
        app->monitor()->readFanData();
        double previous = order == Qt::AscendingOrder ? -1e9 : 1e9;
        for (int row = 0; row < model->rowCount(); ++row) {
            const double value = model->item(row, SensorsWindow::ValueColumn)
                                     ->data(SensorsWindow::kSortRole)
                                     .toDouble();
            EXPECT_TRUE(order == Qt::AscendingOrder ? value >= previous : value <= previous)
                << "row " << row;
            previous = value;
        }
    }
    window->view()->sortByColumn(SensorsWindow::KeyColumn, Qt::AscendingOrder);
    EXPECT_EQ(rowKeys(*window).first(), present.first());
    EXPECT_EQ(rowKeys(*window).last(), present.last());
}

TEST_F(AppSensors, TheFollowedSensorIsChosenInTheWindowOrThePreferences)
{
    SensorsWindow* window = openWindow();
    ASSERT_TRUE(window);
    QComboBox* inWindow = window->choice();
    EXPECT_EQ(inWindow->currentData(), QVariant(QStringLiteral("cpu")));
    EXPECT_EQ(inWindow->currentText(), QStringLiteral("CPU"));
    EXPECT_EQ(inWindow->count(), 2 + app->monitor()->presentSensors().size());

    // "hottest" in the window: the setting, the preferences, the marked row
    // and the automatic view all follow the GPU held at 90 °C.
    choose(inWindow, QStringLiteral("hottest"));
    EXPECT_EQ(settings().stringForKey(QStringLiteral("ControlSensor")), QStringLiteral("hottest"));
    app->monitor()->readFanData();
    EXPECT_EQ(last.followedKey, QByteArray("TG0D"));
    EXPECT_EQ(markedKey(*window), QByteArray("TG0D"));
    QLabel* followed = app->ui().autoFollowed;
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->text(), QStringLiteral("GPU die (TG0D), 90 °C"));
    app->openPrefWindow();
    QComboBox* inPreferences = app->ui().prefControlSensor;
    ASSERT_TRUE(inPreferences);
    EXPECT_EQ(inPreferences->currentData(), QVariant(QStringLiteral("hottest")));

    // One key in the preferences: the window follows.
    choose(inPreferences, QStringLiteral("TB0T"));
    EXPECT_EQ(settings().stringForKey(QStringLiteral("ControlSensor")), QStringLiteral("TB0T"));
    EXPECT_EQ(inWindow->currentData(), QVariant(QStringLiteral("TB0T")));
    EXPECT_EQ(inWindow->currentText(), QStringLiteral("Battery (TB0T)"));
    app->monitor()->readFanData();
    EXPECT_EQ(markedKey(*window), QByteArray("TB0T"));
    EXPECT_TRUE(followed->text().startsWith(QStringLiteral("Battery (TB0T), ")));

    // In Fahrenheit the readings follow the unit.
    settings().setObject(QStringLiteral("ControlSensor"), QStringLiteral("TG0D"));
    ASSERT_TRUE(app->TemperatureController()->setSelectionIndex(1));
    app->monitor()->readFanData();
    EXPECT_EQ(followed->text(), QStringLiteral("GPU die (TG0D), 194 °F"));
    const int gpu = static_cast<int>(rowKeys(*window).indexOf("TG0D"));
    EXPECT_EQ(window->model()->item(gpu, SensorsWindow::ValueColumn)->text(),
              QStringLiteral("194.0 °F"));

    // A value the monitor does not follow shows as the CPU it follows then.
    for (const QString& refused : {QStringLiteral("bogus"), QStringLiteral("TZZZ")}) {
        settings().setObject(QStringLiteral("ControlSensor"), refused);
        EXPECT_EQ(inWindow->currentData(), QVariant(QStringLiteral("cpu")))
            << refused.toStdString();
        EXPECT_EQ(inPreferences->currentData(), QVariant(QStringLiteral("cpu")));
    }
}

TEST_F(AppSensors, PassesReadEverySensorOnlyWhileTheWindowIsOpen)
{
    // The first pass read them all to find those present; then only what is
    // needed: the CPU and GPU sensors, which the heat guard watches.
    app->monitor()->readFanData();
    EXPECT_FALSE(last.allSensors);
    for (auto it = last.sensors.cbegin(); it != last.sensors.cend(); ++it)
        EXPECT_TRUE(ControlSensor::isCpuOrGpu(it.key())) << it.key().constData();
    EXPECT_LT(last.sensors.size(), app->monitor()->presentSensors().size());

    SensorsWindow* window = openWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(last.allSensors);
    EXPECT_EQ(last.sensors.size(), app->monitor()->presentSensors().size());

    window->close();
    app->monitor()->readFanData();
    EXPECT_FALSE(last.allSensors);

    // The status menu's entry runs the same command.
    QAction* entry = nullptr;
    for (QAction* item : app->statusItems()->menuItemMenu()->actions()) {
        if (item->text() == QStringLiteral("Sensors…"))
            entry = item;
    }
    ASSERT_TRUE(entry);
    entry->trigger();
    EXPECT_TRUE(window->isVisible());
    app->monitor()->readFanData();
    EXPECT_TRUE(last.allSensors);
    window->hide();
    app->monitor()->readFanData();
    EXPECT_FALSE(last.allSensors);
}

#endif

} // namespace
} // namespace ventaro::test
