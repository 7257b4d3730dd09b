// SPDX-License-Identifier: GPL-3.0-or-later
// An Italian run: the bundle's translation reaches the texts that code makes,
// not only those of the forms: the history graph's, the command line's and the
// temperature warning's.
#include <QDBusConnection>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include "Bundle.h"
#include "CommandLine.h"
#include "FanMonitor.h"
#include "History.h"
#include "HistoryView.h"
#include "RecordingNotifier.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TemperatureWarning.h"
#include "Translations.h"

namespace ventaro::test {
namespace {

// Loads the bundle's Italian translation and checks that texts built in code come out in Italian.
// It covers a history sample's description, the command line's conflict error, its help text and
// its no-bus error, and the temperature warning's notice. A failed load stops the test at once, so
// no later check runs against untranslated strings.
TEST(AppTranslations, AnItalianRunShowsItalianWhereverATextIsMade)
{
    const Bundle bundle{QStringLiteral(VENTARO_TEST_BUNDLE_DIR)};
    const Translations italian(bundle, QLocale(QLocale::Italian, QLocale::Italy));
    ASSERT_TRUE(italian.applicationTranslated());

    HistorySample sample;
    sample.cpuCelsius = 50;
    sample.fanRpm[0] = 2000;
    sample.fanCount = 1;
    // Only the fan line is checked. On failure, the streamed message prints the whole description
    // so the wording can be compared.
    EXPECT_TRUE(HistoryView().describe(sample).contains(QStringLiteral("Ventola 1: 2000 giri/min")))
        << HistoryView().describe(sample).toStdString();

    CommandLine mistaken;
    // Passing --start and --stop together must make parse fail, and the reason for the failure is
    // then read from errorText.
    EXPECT_FALSE(mistaken.parse(
        {QStringLiteral("ventaro"), QStringLiteral("--start"), QStringLiteral("--stop")}));
    EXPECT_EQ(mistaken.errorText(),
              QStringLiteral("--start e --stop non possono essere usati insieme."));
    CommandLine status;
    ASSERT_TRUE(status.parse({QStringLiteral("ventaro"), QStringLiteral("--status")}));
    EXPECT_TRUE(status.helpText().contains(QStringLiteral("Mostra le letture")))
        << status.helpText().toStdString();
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    // The connection is named with something that is not a bus, so no session bus can be reached;
    // run reports this on the error stream and returns 1.
    EXPECT_EQ(status.run(QDBusConnection(QStringLiteral("no bus")), outStream, errStream), 1);
    EXPECT_TRUE(err.startsWith(QStringLiteral("Nessun bus di sessione"))) << err.toStdString();

    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.plist")));
    // Notifications are on with a threshold of 60, and the readings below are 70, so the warning
    // has cause to fire.
    settings.setObject(key::notific, true);
    settings.setObject(key::notifictemp, 60);
    RecordingNotifier notifier;
    TemperatureWarning warning(settings, &notifier);
    FanReadings hot;
    hot.celsius = 70;
    hot.temperatureRead = true;
    // Seven hot passes yield exactly one notice, so readings that stay above the threshold do not
    // repeat it within these passes.
    for (int pass = 0; pass < 7; ++pass)
        warning.passRead(hot);
    ASSERT_EQ(notifier.notices.size(), 1);
    EXPECT_EQ(notifier.notices[0].title, QStringLiteral("Avviso temperatura"));
    EXPECT_EQ(notifier.notices[0].description, QStringLiteral("Temperatura elevata"));
}

} // namespace
} // namespace ventaro::test
