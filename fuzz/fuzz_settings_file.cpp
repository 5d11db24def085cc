// Any bytes as the settings file. Reading never fails; every value stays within its range; and
// what was read writes out and reads back the same.

#include "FuzzAssert.h"
#include "app/core/SettingsFile.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes) == bytes.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Zelvane.ini"));
    if (!writeFile(path, QByteArray(reinterpret_cast<const char*>(data),
                                    static_cast<qsizetype>(size))))
        return 0;

    zlv::TSettingsValues v;
    FUZZ_CHECK(zlv::ReadSettingsFile(path, v));
    FUZZ_CHECK(v.TimeoutFactor >= zlv::kMinTimeoutFactor &&
               v.TimeoutFactor <= zlv::kMaxTimeoutFactor);
    FUZZ_CHECK(v.NetDevices.size() <= size_t(zlv::kMaxNetDevices));

    // Written over the fuzzed file (its other keys kept) and read again: the same values.
    if (!zlv::WriteSettingsFile(path, v)) return 0;
    zlv::TSettingsValues again;
    FUZZ_CHECK(zlv::ReadSettingsFile(path, again));
    FUZZ_CHECK(again.Left == v.Left && again.Top == v.Top && again.Width == v.Width &&
               again.Height == v.Height && again.CurDeviceNum == v.CurDeviceNum);
    FUZZ_CHECK(again.need_proc == v.need_proc && again.processor_type == v.processor_type &&
               again.Action == v.Action && again.TimeoutFactor == v.TimeoutFactor);
    FUZZ_CHECK(again.merge_wrd_cmd == v.merge_wrd_cmd && again.fix_prog_num == v.fix_prog_num &&
               again.del_space == v.del_space && again.del_empty_string == v.del_empty_string &&
               again.vz_200 == v.vz_200);
    FUZZ_CHECK(again.NetDevices.size() == v.NetDevices.size());
    return 0;
}
