#include "app/core/SettingsFile.h"

#include "platform/Cp1251.h"

// Only the narrow (UTF-8) reader is used, header-only; text conversion is Qt's.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>

namespace zlv {
namespace {

using IntField = int32_t TSettingsValues::*;
using BoolField = bool TSettingsValues::*;

struct KeyRow {
    const char* section;
    const char* key;
    std::variant<IntField, BoolField> field;
};

// Every fixed key in the order it is written. "Action" belongs to the editor but is written
// between the device keys; within the file it still lands in its own section.
const KeyRow kKeys[] = {
    {"Window", "Left", &TSettingsValues::Left},
    {"Window", "Top", &TSettingsValues::Top},
    {"Window", "Width", &TSettingsValues::Width},
    {"Window", "Height", &TSettingsValues::Height},
    {"Device", "Current device", &TSettingsValues::CurDeviceNum},
    {"Device", "Processing", &TSettingsValues::need_proc},
    {"Device", "Processor", &TSettingsValues::processor_type},
    {"Editor", "Action", &TSettingsValues::Action},
    {"Device", "Timeout", &TSettingsValues::TimeoutFactor},
    {"Device", "NC-31 Merge", &TSettingsValues::merge_wrd_cmd},
    {"Device", "2C42 Fix Prog Num", &TSettingsValues::fix_prog_num},
    {"Device", "2C42 del spaces", &TSettingsValues::del_space},
    {"Device", "2C42 del empty strings", &TSettingsValues::del_empty_string},
    {"Device", "2C42 VZ_20x", &TSettingsValues::vz_200},
};

constexpr const char* kNetSection = "NetDevice";

std::string ipKey(int i) {
    return "IP" + std::to_string(i);
}
std::string nameKey(int i) {
    return "name" + std::to_string(i);
}
QString defaultIp() {
    return QStringLiteral(u"192.168.0.10");
}
QString defaultName(int i) {
    return QStringLiteral(u"device_%1").arg(i);
}

std::optional<int32_t> readInt(const CSimpleIniA& ini, const char* section, const char* key) {
    const char* raw = ini.GetValue(section, key, nullptr);
    if (!raw) return std::nullopt;
    bool ok = false;
    const int32_t v = QByteArray(raw).trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

QString readText(const CSimpleIniA& ini, const char* section, const std::string& key,
                 const QString& fallback) {
    const char* raw = ini.GetValue(section, key.c_str(), nullptr);
    return raw ? QString::fromUtf8(raw) : fallback;
}

void writeInt(CSimpleIniA& ini, const char* section, const char* key, int32_t v) {
    ini.SetValue(section, key, std::to_string(v).c_str());
}

// A line break inside a value would end it and start a key of its own.
std::string oneLine(const QString& text) {
    QString s = text;
    s.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s.toUtf8().toStdString();
}

void loadInto(const QString& path, CSimpleIniA& ini) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    // Written as UTF-8; a file carried over from a Windows copy may be in Windows-1251.
    const std::string text = decodeTextFile(file.readAll()).toUtf8().toStdString();
    ini.LoadData(text);
}

// UTF-8, one value per key, no multi-line values, "key=value" without spaces around "=".
class TIni : public CSimpleIniA {
public:
    TIni() : CSimpleIniA(true, false, false) { SetSpaces(false); }
};

bool writable(const QString& path) {
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

} // namespace

bool ReadSettingsFile(const QString& path, TSettingsValues& values) {
    if (!QFileInfo(path).isFile()) return false;
    TIni ini;
    loadInto(path, ini);
    for (const KeyRow& row : kKeys) {
        const std::optional<int32_t> v = readInt(ini, row.section, row.key);
        if (!v) continue;
        if (const auto* f = std::get_if<IntField>(&row.field))
            values.*(*f) = *v;
        else
            values.*std::get<BoolField>(row.field) = *v != 0;
    }
    // A factor outside 1 .. 5 would make every module operation time out at once or hold the
    // window for hours.
    values.TimeoutFactor = std::clamp(values.TimeoutFactor, kMinTimeoutFactor, kMaxTimeoutFactor);

    const int32_t n = std::clamp(readInt(ini, kNetSection, "Num").value_or(0), 0, kMaxNetDevices);
    values.NetDevices.clear();
    values.NetDevices.reserve(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i)
        values.NetDevices.push_back({readText(ini, kNetSection, ipKey(i), defaultIp()),
                                     readText(ini, kNetSection, nameKey(i), defaultName(i))});
    return true;
}

bool WriteSettingsFile(const QString& path, const TSettingsValues& values) {
    TIni ini;
    loadInto(path, ini); // keys of an earlier, longer device list stay where they are
    for (const KeyRow& row : kKeys) {
        if (const auto* f = std::get_if<IntField>(&row.field))
            writeInt(ini, row.section, row.key, values.*(*f));
        else
            writeInt(ini, row.section, row.key, values.*std::get<BoolField>(row.field) ? 1 : 0);
    }
    const int n = static_cast<int>(values.NetDevices.size());
    writeInt(ini, kNetSection, "Num", n);
    for (int i = 1; i <= n; ++i) {
        const TNetDevice& d = values.NetDevices[static_cast<size_t>(i - 1)];
        ini.SetValue(kNetSection, ipKey(i).c_str(), oneLine(d.ip).c_str());
        ini.SetValue(kNetSection, nameKey(i).c_str(), oneLine(d.name).c_str());
    }

    std::string text;
    if (ini.Save(text) < 0) return false;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return false;
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const auto size = static_cast<qint64>(text.size());
    if (file.write(text.data(), size) != size) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString ProgramSiblingPath(const QString& program_file, const QString& ext) {
    const QFileInfo fi(program_file);
    return fi.absoluteDir().filePath(fi.completeBaseName() + ext);
}

QString UserConfigFolder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Relative values are invalid by the XDG rules and are ignored.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::home().filePath(QStringLiteral(u".config"));
    return QDir(base).filePath(QStringLiteral(u"zelvane"));
}

QString SettingsFilePath(const QString& program_file) {
    const QString beside = ProgramSiblingPath(program_file, QStringLiteral(u".ini"));
    const QFileInfo fi(beside);
    // access(2) answers for this user as the kernel will (root included), unlike mode bits.
    const bool usable = fi.exists()
                            ? fi.isFile() && writable(beside)
                            : QFileInfo(fi.absolutePath()).isDir() && writable(fi.absolutePath());
    if (usable) return beside;
    return QDir(UserConfigFolder()).filePath(fi.fileName());
}

} // namespace zlv
