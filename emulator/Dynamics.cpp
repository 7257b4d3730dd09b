// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dynamics.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "SMCEncoding.h"

namespace ventaro::emulator {

namespace {

// A laptop fan takes some ten seconds from minimum to full speed.
constexpr double kFanSlewRpmPerSecond = 350;
constexpr double kFanTau = 1.0;
// Full airflow carries heat away 1.7 times as well as the minimum airflow.
constexpr double kFanCooling = 0.7;
// Time constant of the CPU package and its heat sink at minimum airflow.
constexpr double kCpuTau = 40;
// A discrete GPU and its small heat sink warm up in seconds, the CPU package in a minute.
constexpr double kGpuTau = 10;
// The share of the CPU's rise from idle to full load a discrete GPU sees: the
// load drives both, the GPU a little less.
constexpr double kGpuLoadShare = 0.8;
// The room the dumps were taken in, as far as anyone knows.
constexpr double kDumpAmbient = 22;
constexpr double kFanNoiseRpm = 6;
constexpr double kTemperatureNoise = 0.12;
// "FS! " has one bit per fan.
constexpr std::size_t kMaxFans = 16;

char fanDigit(std::size_t index)
{
    return static_cast<char>(index < 10 ? '0' + index : 'A' + (index - 10));
}

std::uint32_t fanKey(std::size_t index, const char* suffix)
{
    const char name[4] = {'F', fanDigit(index), suffix[0], suffix[1]};
    return packCode(std::string_view(name, 4));
}

bool isTwoByte(const KeyRecord* record, std::uint32_t type)
{
    return record && record->type == type && record->value.size() == 2;
}

struct SensorClass
{
    double weight;
    double tau;
};

char place(std::uint32_t key)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(codeText(key)[1])));
}

// A discrete GPU's sensors ("TG0D", "TG0P", "TG0H"): they follow the GPU's
// own heat. The Intel GPU ("TCGC") sits on the CPU die and follows the CPU.
bool isGpu(std::uint32_t key)
{
    return place(key) == 'G';
}

// How closely a sensor follows the CPU, by the SMC's naming: the second letter
// says where it sits (C CPU, M memory, B battery, A ambient, ...), a final P
// marks a proximity sensor.
SensorClass classify(std::uint32_t key)
{
    const auto name = codeText(key);
    if (place(key) == 'C')
        return name[3] == 'P' ? SensorClass{0.78, 20} : SensorClass{1.0, 3};
    switch (place(key)) {
    case 'N':
        return {0.75, 30};
    case 'H':
        return {0.7, 40};
    case 'P':
        return {0.6, 60};
    case 'M':
        return {0.55, 60};
    case 'I':
        return {0.5, 60};
    case 'W':
        return {0.4, 90};
    case 'L':
    case 'O':
    case 'S':
        return {0.3, 150};
    case 'B':
        return {0.2, 300};
    case 'A':
        return {0.06, 120};
    default:
        return {0.45, 90};
    }
}

// How closely a GPU sensor follows the GPU die, by its last letter: the die
// itself (D, d), its heat sink (H), memory (M), proximity and the rest.
SensorClass classifyGpu(std::uint32_t key)
{
    switch (codeText(key)[3]) {
    case 'D':
    case 'd':
        return {1.0, 4};
    case 'H':
    case 'h':
        return {0.7, 40};
    case 'M':
    case 'm':
        return {0.8, 30};
    default:
        return {0.85, 20};
    }
}

// Fixed per-key figures, so that two sensors of one kind differ as they do on
// a real machine, the same in every run whatever the seed.
double keyHash(std::uint32_t key, std::uint32_t salt)
{
    return static_cast<double>(((key ^ salt) * 2654435761u) >> 8) / double(1u << 24);
}

double sensorOffset(std::uint32_t key)
{
    return static_cast<double>((key * 2654435761u) >> 28) / 5.0 - 1.5;
}

double sensorPace(std::uint32_t key)
{
    return 0.75 + 0.5 * keyHash(key, 0x5bd1e995u);
}

// A recorded reading a model can start from: a value the machine gave, within
// what a sensor inside a running Mac reads.
std::optional<double> recordedCelsius(const KeyRecord& record)
{
    if (!record.valueKnown || !(record.attributes & kAttrReadable) || record.value.size() != 2)
        return std::nullopt;
    const double celsius = decodeSp78(record.value.data());
    return celsius >= 5 && celsius <= 110 ? std::optional<double>(celsius) : std::nullopt;
}

// A sensor's share of its source's rise, as the dump suggests: its recorded
// rise over the source's, kept near what its place makes plausible. A source
// that read barely above the room says nothing.
double recordedShare(double recorded, std::optional<double> source, double nominal, double ceiling)
{
    if (!source || *source - kDumpAmbient < 5)
        return nominal;
    return std::clamp((recorded - kDumpAmbient) / (*source - kDumpAmbient), 0.7 * nominal,
                      std::min(1.3 * nominal, ceiling));
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

bool bitSet(std::uint16_t mask, std::size_t bit)
{
    return ((static_cast<unsigned>(mask) >> bit) & 1u) != 0;
}

double clampToRange(double value, double minimum, double maximum)
{
    // The maximum wins when a client writes a minimum above it.
    return std::min(std::max(value, minimum), maximum);
}

} // namespace

double FixedPoint::lowest() const
{
    return isSigned ? -32768.0 / double(1 << fractionBits) : 0.0;
}

double FixedPoint::highest() const
{
    return (isSigned ? 32767.0 : 65535.0) / double(1 << fractionBits);
}

void FixedPoint::encode(double value, std::uint8_t* bytes) const
{
    const long raw = std::lround(std::clamp(value, lowest(), highest()) * (1 << fractionBits));
    const auto code = isSigned ? static_cast<std::uint16_t>(static_cast<std::int16_t>(raw))
                               : static_cast<std::uint16_t>(raw);
    smc::putBigEndian(bytes, code, 2);
}

double FixedPoint::decode(const std::uint8_t* bytes) const
{
    const auto code = static_cast<std::uint16_t>(smc::getBigEndian(bytes, 2));
    const double raw = isSigned ? double(static_cast<std::int16_t>(code)) : double(code);
    return raw / double(1 << fractionBits);
}

std::optional<FixedPoint> fixedPointType(std::uint32_t type)
{
    const auto text = codeText(type);
    const bool isSigned = text.starts_with("sp");
    if (!isSigned && !text.starts_with("fp"))
        return std::nullopt;
    const int integer = hexDigit(text[2]);
    const int fraction = hexDigit(text[3]);
    if (integer < 0 || fraction < 0 || integer + fraction + (isSigned ? 1 : 0) != 16)
        return std::nullopt;
    return FixedPoint{isSigned, fraction};
}

std::optional<FixedPoint> temperatureEncoding(const KeyRecord& record)
{
    if ((record.key >> 24) != 'T' || record.value.size() != 2 ||
        !(record.attributes & kAttrReadable))
        return std::nullopt;
    return fixedPointType(record.type);
}

double decodeFpe2(const std::uint8_t* bytes)
{
    return smc::fpe2ToRpm(static_cast<std::uint16_t>(smc::getBigEndian(bytes, 2)));
}

void encodeFpe2(double rpm, std::uint8_t* bytes)
{
    smc::putBigEndian(bytes, smc::fpe2FromRpm(rpm), 2);
}

double decodeSp78(const std::uint8_t* bytes)
{
    return smc::sp78ToCelsius(static_cast<std::uint16_t>(smc::getBigEndian(bytes, 2)));
}

void encodeSp78(double celsius, std::uint8_t* bytes)
{
    smc::putBigEndian(bytes, smc::sp78FromCelsius(celsius), 2);
}

Dynamics::Dynamics(KeyStore& keys, const MachineDescription& machine, std::uint64_t seed)
    : idleRise_(machine.idleCelsius - kReferenceAmbient),
      loadRise_(machine.loadCelsius - kReferenceAmbient),
      // The SMC's own curve keeps the fans at their minimum well above idle
      // and reaches full speed just past the full-load temperature.
      curveStart_(machine.idleCelsius + 22), curveEnd_(machine.loadCelsius + 3), rng_(seed)
{
    const std::uint32_t fpe2 = packCode("fpe2");
    modeKey_ = keys.find(packCode("FS! "));
    if (modeKey_ && modeKey_->value.size() != 2)
        modeKey_ = nullptr;

    std::size_t declared = 0;
    if (const KeyRecord* count = keys.find(packCode("FNum")); count && !count->value.empty())
        declared = count->value[0];
    for (std::size_t i = 0; i < std::min(declared, kMaxFans); ++i) {
        Fan fan{keys.find(fanKey(i, "Ac")),
                keys.find(fanKey(i, "Mn")),
                keys.find(fanKey(i, "Mx")),
                keys.find(fanKey(i, "Tg")),
                0,
                0,
                0};
        if (!isTwoByte(fan.actualKey, fpe2) || !isTwoByte(fan.minKey, fpe2) ||
            !isTwoByte(fan.maxKey, fpe2) || !isTwoByte(fan.targetKey, fpe2))
            break;
        // Airflow counts from the machine's own minimum, not from a start-up override.
        const auto described =
            std::find_if(machine.keys.begin(), machine.keys.end(),
                         [&](const KeyRecord& r) { return r.key == fan.minKey->key; });
        const auto& original =
            described != machine.keys.end() ? described->value : fan.minKey->value;
        fan.referenceMinimum = original.size() == 2 ? decodeFpe2(original.data())
                                                    : decodeFpe2(fan.minKey->value.data());
        fan.actual = fan.target = decodeFpe2(fan.minKey->value.data());
        fans_.push_back(fan);
    }

    addSensors(keys, machine);
}

void Dynamics::addSensors(KeyStore& keys, const MachineDescription& machine)
{
    const std::uint32_t sp78 = packCode("sp78");
    const std::uint32_t cpuKey = packCode(machine.cpuKey);
    struct Candidate
    {
        KeyRecord* record;
        std::optional<double> recorded;
    };
    std::vector<Candidate> candidates;
    std::optional<double> recordedCpu;
    std::optional<double> recordedGpu; // the first GPU die the dump read
    for (std::size_t i = 0; i < keys.size(); ++i) {
        KeyRecord* record = keys.find(keys.at(i).key);
        if (!isTwoByte(record, sp78) || (record->key >> 24) != 'T')
            continue;
        const auto recorded = recordedCelsius(*record);
        if (record->key == cpuKey)
            recordedCpu = recorded;
        else if (!recorded)
            continue;
        candidates.push_back({record, recorded});
        if (isGpu(record->key)) {
            hasGpu_ = true;
            if (!recordedGpu && classifyGpu(record->key).weight >= 1.0)
                recordedGpu = recorded;
        }
    }
    if (hasGpu_) {
        const double share = recordedGpu ? recordedShare(*recordedGpu, recordedCpu, 0.8, 1.0) : 0.8;
        gpuIdleRise_ = share * idleRise_;
        gpuLoadRise_ = gpuIdleRise_ + kGpuLoadShare * (loadRise_ - idleRise_);
    }
    for (const auto& [record, recorded] : candidates) {
        if (record->key == cpuKey) {
            sensors_.push_back({record, Source::Cpu, 1.0, 0.0, 0.0, cpu_});
            continue;
        }
        const bool gpu = isGpu(record->key);
        const auto cls = gpu ? classifyGpu(record->key) : classify(record->key);
        const double weight = recordedShare(*recorded, gpu ? recordedGpu : recordedCpu, cls.weight,
                                            cls.weight >= 1.0 ? 1.05 : 1.0);
        sensors_.push_back({record, gpu ? Source::Gpu : Source::Cpu, weight,
                            sensorOffset(record->key), cls.tau * sensorPace(record->key), cpu_});
    }
}

void Dynamics::setLoad(double load)
{
    load_ = std::clamp(load, 0.0, 1.0);
}

void Dynamics::setAmbient(double celsius)
{
    ambient_ = std::clamp(celsius, -20.0, 60.0);
}

void Dynamics::setScenario(std::optional<Scenario> scenario)
{
    scenario_ = std::move(scenario);
}

void Dynamics::settle()
{
    cpu_ = ambient_ + (idleRise_ + load_ * (loadRise_ - idleRise_));
    gpu_ = ambient_ + (gpuIdleRise_ + load_ * (gpuLoadRise_ - gpuIdleRise_));
    for (auto& sensor : sensors_)
        sensor.celsius =
            ambient_ + sensor.weight * (sourceCelsius(sensor.source) - ambient_) + sensor.offset;
    // Every step integrates exactly over its length, so long steps reach the
    // same steady state in far fewer of them.
    for (int i = 0; i < 360; ++i)
        substep(5.0);
    elapsed_ = 0;
    publish();
}

void Dynamics::step(double seconds)
{
    if (!(seconds > 0))
        return;
    while (seconds > 0) {
        const double h = std::min(seconds, kMaxStep);
        substep(h);
        seconds -= h;
    }
    publish();
}

std::uint16_t Dynamics::forcedMask() const
{
    if (!modeKey_)
        return 0;
    return static_cast<std::uint16_t>(smc::getBigEndian(modeKey_->value.data(), 2));
}

double Dynamics::curveTarget(double minimum, double maximum) const
{
    const double share = std::clamp((cpu_ - curveStart_) / (curveEnd_ - curveStart_), 0.0, 1.0);
    return minimum + share * (maximum - minimum);
}

double Dynamics::coolingFactor() const
{
    if (fans_.empty())
        return 1.0;
    double airflow = 0;
    for (const auto& fan : fans_) {
        const double maximum = decodeFpe2(fan.maxKey->value.data());
        const double span = maximum - fan.referenceMinimum;
        if (span > 0)
            airflow += std::clamp((fan.actual - fan.referenceMinimum) / span, 0.0, 1.0);
    }
    return 1.0 + kFanCooling * airflow / static_cast<double>(fans_.size());
}

void Dynamics::substep(double h)
{
    if (scenario_) {
        if (auto load = scenario_->loadAt(elapsed_))
            setLoad(*load);
        if (auto ambient = scenario_->ambientAt(elapsed_))
            setAmbient(*ambient);
    }

    const std::uint16_t forced = forcedMask();
    for (std::size_t i = 0; i < fans_.size(); ++i) {
        auto& fan = fans_[i];
        const double minimum = decodeFpe2(fan.minKey->value.data());
        const double maximum = decodeFpe2(fan.maxKey->value.data());
        const bool isForced = bitSet(forced, i);
        const double wanted =
            isForced ? decodeFpe2(fan.targetKey->value.data()) : curveTarget(minimum, maximum);
        fan.target = clampToRange(wanted, minimum, maximum);
        const double gap = fan.target - fan.actual;
        const double move = std::clamp(gap * (1.0 - std::exp(-h / kFanTau)),
                                       -kFanSlewRpmPerSecond * h, kFanSlewRpmPerSecond * h);
        // A fan never runs outside its range: a raised minimum takes it there at once.
        fan.actual = clampToRange(fan.actual + move, minimum, maximum);
    }

    const double cooling = coolingFactor();
    const double heat = idleRise_ + load_ * (loadRise_ - idleRise_);
    const double steady = ambient_ + heat / cooling;
    cpu_ += (steady - cpu_) * (1.0 - std::exp(-h * cooling / kCpuTau));
    if (hasGpu_) {
        const double gpuHeat = gpuIdleRise_ + load_ * (gpuLoadRise_ - gpuIdleRise_);
        gpu_ += (ambient_ + gpuHeat / cooling - gpu_) * (1.0 - std::exp(-h * cooling / kGpuTau));
    }
    for (auto& sensor : sensors_) {
        const double goal =
            ambient_ + sensor.weight * (sourceCelsius(sensor.source) - ambient_) + sensor.offset;
        sensor.celsius = sensor.tau <= 0 ? goal
                                         : sensor.celsius + (goal - sensor.celsius) *
                                                                (1.0 - std::exp(-h / sensor.tau));
    }
    elapsed_ += h;
}

void Dynamics::publish()
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const std::uint16_t forced = forcedMask();
    for (std::size_t i = 0; i < fans_.size(); ++i) {
        const auto& fan = fans_[i];
        const double minimum = decodeFpe2(fan.minKey->value.data());
        const double maximum = decodeFpe2(fan.maxKey->value.data());
        const double jitter = noise_ ? kFanNoiseRpm * unit(rng_) : 0.0;
        encodeFpe2(clampToRange(fan.actual + jitter, minimum, maximum),
                   fan.actualKey->value.data());
        fan.actualKey->valueKnown = true;
        if (!bitSet(forced, i)) {
            encodeFpe2(fan.target, fan.targetKey->value.data());
            fan.targetKey->valueKnown = true;
        }
    }
    for (auto& sensor : sensors_) {
        // Drawn for pinned sensors too: a pin leaves the others' noise as it was.
        const double jitter = noise_ ? kTemperatureNoise * unit(rng_) : 0.0;
        encodeSp78(sensor.celsius + jitter, sensor.key->value.data());
        sensor.key->valueKnown = true;
    }
    writePins();
}

void Dynamics::writePins()
{
    for (const auto& pin : pins_) {
        pin.key->value = pin.value;
        pin.key->valueKnown = true;
    }
}

double Dynamics::sourceCelsius(Source source) const
{
    return source == Source::Gpu ? gpu_ : cpu_;
}

bool Dynamics::pin(KeyRecord& record, double celsius)
{
    const auto encoding = temperatureEncoding(record);
    if (!encoding)
        return false;
    std::vector<std::uint8_t> value(2);
    encoding->encode(celsius, value.data());
    auto it =
        std::find_if(pins_.begin(), pins_.end(), [&](const Pin& p) { return p.key == &record; });
    if (it == pins_.end())
        it =
            pins_.insert(pins_.end(), Pin{&record, *encoding, {}, record.value, record.valueKnown});
    it->value = std::move(value);
    writePins();
    return true;
}

bool Dynamics::unpin(std::uint32_t key)
{
    const auto it =
        std::find_if(pins_.begin(), pins_.end(), [&](const Pin& p) { return p.key->key == key; });
    if (it == pins_.end())
        return false;
    KeyRecord* record = it->key;
    if (const auto modelled = sensorCelsius(key)) {
        encodeSp78(*modelled, record->value.data());
    } else {
        record->value = it->original;
        record->valueKnown = it->originalKnown;
    }
    pins_.erase(it);
    return true;
}

std::vector<PinnedSensor> Dynamics::pins() const
{
    std::vector<PinnedSensor> out;
    for (const auto& pin : pins_)
        out.push_back({pin.key->key, pin.encoding.decode(pin.value.data())});
    return out;
}

std::optional<double> Dynamics::gpuCelsius() const
{
    return hasGpu_ ? std::optional<double>(gpu_) : std::nullopt;
}

std::optional<double> Dynamics::sensorCelsius(std::uint32_t key) const
{
    for (const auto& sensor : sensors_)
        if (sensor.key->key == key)
            return sensor.celsius;
    return std::nullopt;
}

FanState Dynamics::fan(std::size_t index) const
{
    const auto& fan = fans_.at(index);
    return {decodeFpe2(fan.minKey->value.data()), decodeFpe2(fan.maxKey->value.data()), fan.target,
            fan.actual, bitSet(forcedMask(), index)};
}

} // namespace ventaro::emulator
