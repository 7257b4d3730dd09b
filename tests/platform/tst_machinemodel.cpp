// SPDX-License-Identifier: GPL-3.0-or-later
#include "MachineModel.h"

#include "SMC.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using ventaro::ComputerModelCache;
using ventaro::lookUpComputerModel;
using ventaro::modelFromDmi;

// Checks three things: how the machine model name is read from a DMI product-name file, that an
// open SMC connection's answer wins over that file, and that ComputerModelCache keeps the first
// non-empty answer.
class PlatformMachineModelTest : public QObject
{
    Q_OBJECT

private:
    // All rows write to the same product_name file inside this directory, which is removed when
    // the test object is destroyed.
    QTemporaryDir m_dir;

    // Writes content to product_name and returns its path, or an empty path if the file can't be
    // opened. Truncate matters because rows reuse the file: without it, writing the "blank" row's
    // two bytes over "MacBookPro10,1\n" would leave the older row's tail in place.
    QString dmiFile(const QByteArray& content)
    {
        const QString path = m_dir.filePath("product_name");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write(content);
        return path;
    }

private slots:
    // Surrounding spaces and the trailing newline are trimmed from the name. A file holding only
    // whitespace and a zero-byte file both give an empty name.
    void dmiProductName_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("model");
        QTest::addRow("with newline") << QByteArray("MacBookPro10,1\n") << "MacBookPro10,1";
        QTest::addRow("padded") << QByteArray("  Macmini7,1 \n") << "Macmini7,1";
        QTest::addRow("blank") << QByteArray(" \n") << "";
        QTest::addRow("empty") << QByteArray() << "";
    }
    void dmiProductName()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, model);
        QCOMPARE(modelFromDmi(dmiFile(content)), model);
    }

    void missingDmiGivesNothing() { QCOMPARE(modelFromDmi(m_dir.filePath("nope")), QString()); }

    // IO_OBJECT_NULL stands for "no SMC connection", so the only source left for the name is the
    // DMI file.
    void withoutSmcTheDmiNameIsUsed()
    {
        QCOMPARE(lookUpComputerModel(IO_OBJECT_NULL, dmiFile("iMac13,1\n")),
                 QStringLiteral("iMac13,1"));
    }

    // The DMI file holds a generic virtual-machine name, so getting "MacBookPro10,1" back proves
    // the emulated SMC's answer is used first. The socket name carries this process's pid, so
    // concurrent runs don't share a socket. VENTARO_SMC is set before SMCOpen so the open goes to
    // the emulator.
    void theEmulatedMachineComesBeforeDmi()
    {
#ifndef VENTARO_SMC_EMULATOR
        QSKIP("smc-emulator is not built");
#else
        const QString socket =
            QStringLiteral("ventaro-model-test-%1").arg(QCoreApplication::applicationPid());
        QProcess emulator;
        emulator.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        emulator.start(QStringLiteral(VENTARO_SMC_EMULATOR),
                       {"--model", "MacBookPro10,1", "--socket", socket});
        // The emulator's stdout is forwarded and stderr is read here, so waitForReadyRead below
        // waits for its log output.
        emulator.setReadChannel(QProcess::StandardError);
        QVERIFY(emulator.waitForStarted());
        QByteArray log;
        // Collects log output until "serving" appears or no output arrives for 10 seconds. The log
        // is printed if the emulator never gets ready.
        while (!log.contains("serving") && emulator.waitForReadyRead(10000))
            log += emulator.readAll();
        QVERIFY2(log.contains("serving"), log.constData());
        qputenv("VENTARO_SMC", "emulator:" + socket.toLatin1());
        io_connect_t connection = 0;
        QCOMPARE(SMCOpen(&connection), kIOReturnSuccess);
        QCOMPARE(lookUpComputerModel(connection, dmiFile("Standard PC (Q35 + ICH9, 2009)\n")),
                 QStringLiteral("MacBookPro10,1"));
        SMCClose(connection);
        emulator.terminate();
        QVERIFY(emulator.waitForFinished(5000));
#endif
    }

    // The lookup first returns an empty string, which is not stored, so the second model() call
    // runs the lookup again and stores "MacBookAir6,2". The third call is served from the cache,
    // so the lookup ran exactly twice.
    void cacheKeepsTheFirstAnswerOnly()
    {
        int calls = 0;
        QString answer;
        ComputerModelCache cache([&] {
            ++calls;
            return answer;
        });
        QCOMPARE(cache.model(), QString()); // a failed lookup is not cached
        QVERIFY(!cache.isFilled());
        answer = "MacBookAir6,2";
        QCOMPARE(cache.model(), QStringLiteral("MacBookAir6,2"));
        answer = "iMac13,1";
        QCOMPARE(cache.model(), QStringLiteral("MacBookAir6,2"));
        QCOMPARE(calls, 2);
    }
};

QTEST_GUILESS_MAIN(PlatformMachineModelTest)
#include "tst_machinemodel.moc"
