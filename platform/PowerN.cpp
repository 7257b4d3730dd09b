// SPDX-License-Identifier: GPL-3.0-or-later
#include "PowerN.h"

#include <QVariantMap>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <syslog.h>

#include "PowerSources.h"

namespace ventaro {
namespace {

// A number that fits 32 bits, as the platform's integer read takes it; nothing
// for a missing value, a non-number or one out of range.
std::optional<int> readInt(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        break;
    default:
        return std::nullopt;
    }
    bool ok = false;
    // Every accepted type goes through double, so one range check covers signed, unsigned and
    // floating values: a UInt of 3000000000 exceeds INT_MAX and gives nothing, and NaN or infinity
    // fails isfinite().
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(number); // towards zero, as a float read as an integer
}

// Exactly the platform's true or false value, not anything that converts to it.
bool isBool(const QVariant& value, bool expected)
{
    // A string "false" or an integer 0 does not match: such an "Is Present" counts as present, and
    // anything but a true Bool in "Is Charging" means not charging.
    return value.typeId() == QMetaType::Bool && value.toBool() == expected;
}

// The percent of current in maximum, in single precision, half away from zero.
// A maximum of 0 has no percent.
int percentOf(int current, int maximum)
{
    // -1 is the "unknown" that powerSwitched() leaves out of the details.
    if (maximum == 0)
        return -1;
    // 4500 of 6000 gives 75; 1 of 8 gives 12.5, rounded to 13; a current above the maximum gives
    // more than 100.
    return static_cast<int>(
        std::lround(static_cast<float>(current) / static_cast<float>(maximum) * 100.0F));
}

// Fills the one number of a "%i" or "%d" text and turns "%%" into "%". The texts
// come from the translations, so they never reach a printf format.
QString withNumber(const QString& text, int number)
{
    QString out;
    bool filled = false;
    // Only the first "%i" or "%d" is filled; a later one, or a '%' before any other character, is
    // copied as written. "Current charge: %d%%" with 80 gives "Current charge: 80%", and "%%i"
    // gives the text "%i".
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        if (c == QLatin1Char('%') && next == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
        } else if (c == QLatin1Char('%') && !filled &&
                   (next == QLatin1Char('i') || next == QLatin1Char('d'))) {
            out += QString::number(number);
            filled = true;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

// Delegates with the syslog sink, so both constructors share one set-up.
PowerN::PowerN(PowerSources& sources, QObject* parent) : PowerN(sources, systemLog(), parent) {}

PowerN::PowerN(PowerSources& sources, LogSink sink, QObject* parent)
    : QObject(parent), m_sources(sources), m_sink(std::move(sink))
{
    // The constructor reads nothing itself, so m_lastPowerSource stays NotReported until the first
    // sourcesChanged reaches powerSourceChanged().
    connect(&m_sources, &PowerSources::sourcesChanged, this, &PowerN::powerSourceChanged);
}

PowerN::LogSink PowerN::systemLog()
{
    return [](const QString& entry) {
        static std::once_flag opened;
        // openlog runs once per process, on the first entry from any sink systemLog() returned;
        // "%s" keeps the entry from being read as a format.
        std::call_once(opened, [] { ::openlog("ventaro", LOG_PID, LOG_USER); });
        ::syslog(LOG_NOTICE, "%s", entry.toUtf8().constData());
    };
}

void PowerN::powerSourceChanged()
{
    using namespace PowerSourceKey;
    const QList<QVariantMap> descriptions = m_sources.descriptions();
    // Every description is compared with the one m_lastPowerSource, so a battery on battery power
    // listed before a UPS reports BatteryPower, then UPSPower, and the same two again at the next
    // signal.
    for (const QVariantMap& description : descriptions) {
        // A missing "Is Present" counts as present.
        if (isBool(description.value(QString::fromLatin1(IsPresent)), false))
            continue;
        // A present source whose transport is missing or not exactly "Internal" (a "USB" UPS, say)
        // counts as UPS, with no charging, minutes or percent.
        int kind = UPSPower;
        bool charging = false;
        int minutes = -1;
        int percent = -1;
        const QVariant transport = description.value(QString::fromLatin1(TransportType));
        if (transport.typeId() == QMetaType::QString &&
            transport.toString() == QLatin1String(kTransportInternal)) {
            const QVariant state = description.value(QString::fromLatin1(PowerSourceState));
            const QString stateText =
                state.typeId() == QMetaType::QString ? state.toString() : QString();
            // An unrecognised state gives NotReported; it still replaces m_lastPowerSource while
            // powerSwitched() logs nothing, so a later return to the earlier kind is reported
            // again.
            kind = stateText == QLatin1String(kPowerStateAC)        ? ACPower
                   : stateText == QLatin1String(kPowerStateBattery) ? BatteryPower
                                                                    : NotReported;
            charging = isBool(description.value(QString::fromLatin1(IsCharging)), true);
            // Charging reads the time to full charge, otherwise the time to empty; a missing or
            // non-numeric value stays -1.
            minutes = readInt(description.value(
                                  QString::fromLatin1(charging ? TimeToFullCharge : TimeToEmpty)))
                          .value_or(-1);
            const auto current = readInt(description.value(QString::fromLatin1(CurrentCapacity)));
            const auto maximum = readInt(description.value(QString::fromLatin1(MaxCapacity)));
            // Both capacities must read as numbers; a maximum of 0 leaves -1.
            if (current && maximum)
                percent = percentOf(*current, *maximum);
        }
        // Only the kind decides; changes in minutes, charge or charging alone log nothing.
        if (kind != m_lastPowerSource) {
            m_lastPowerSource = kind;
            powerSwitched(kind, charging, minutes, percent);
        }
    }
}

void PowerN::powerSwitched(int kind, bool charging, int minutes, int percent)
{
    QString title;
    QString details;
    switch (kind) {
    case ACPower:
        title = tr("On A/C power");
        // On A/C power the details are filled only while charging; 45 minutes at 80 percent gives
        // "Battery charging...\nTime to charge: 45\nCurrent charge: 80%".
        if (charging) {
            details += tr("Battery charging...");
            if (minutes != -1 || percent != -1)
                details += QLatin1Char('\n');
            if (minutes != -1)
                details += withNumber(tr("Time to charge: %i"), minutes);
            if (minutes != -1 && percent != -1)
                details += QLatin1Char('\n');
            if (percent != -1)
                details += withNumber(tr("Current charge: %d%%"), percent);
        }
        break;
    case BatteryPower:
        title = tr("On battery power");
        // With minutes -1 and percent 50 this gives just "Current charge: 50%"; both unknown
        // leaves the details empty.
        if (minutes != -1)
            details += withNumber(tr("Time remaining: %i minutes"), minutes);
        if (minutes != -1 && percent != -1)
            details += QLatin1Char('\n');
        if (percent != -1)
            details += withNumber(tr("Current charge: %d%%"), percent);
        break;
    case UPSPower:
        title = tr("On UPS power");
        break;
    default:
        // NotReported and any other value return before the sink, so neither entry is written.
        return;
    }
    // Both entries go out on every reported change, the details even when empty (A/C not charging,
    // or UPS).
    m_sink(title);
    m_sink(details);
}

} // namespace ventaro
