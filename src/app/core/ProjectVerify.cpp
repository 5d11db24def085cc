/*
 * Compares a project's catalog with the catalog read back from a module and turns the result into
 * lines for the operator. CatalogEntries takes a snapshot of a catalog with its own copies of the
 * buffers and texts, so the project and the module can be read into the same catalog one after the
 * other. VerifyProject pairs entries by program number. It calls compare on each pair, which
 * records every differing field as a TVerifyField bit. VerdictLine and VerifySummary only read the
 * verdicts it returns.
 */
#include "app/core/ProjectVerify.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

namespace zlv {

namespace {

// The module keeps this much of a name, and the first 16 bytes of the indicator text.
constexpr size_t kKeptNameBytes = 127;
constexpr size_t kKeptIndicBytes = 16;

// A name field as the module keeps it: up to its first zero, at most what a slot holds.
std::string_view keptName(const TDevCatalogEntry& e) {
    // The name is read as raw bytes from code. The search stops at the first zero or after 127
    // bytes, so two names that agree in their first 127 bytes compare equal even if they go on
    // differently.
    const auto* begin = reinterpret_cast<const char*>(e.code.data());
    const auto* end = std::find(begin, begin + kKeptNameBytes, '\0');
    return {begin, static_cast<size_t>(end - begin)};
}

// A zero or non-finite date counts as no date. compare then never sets vfDate, whatever the
// module's date is.
bool hasDate(const TDevCatalogEntry& e) {
    return std::isfinite(e.date) && e.date != 0.0;
}

TProgramVerdict compare(const TDevCatalogEntry& p, const TDevCatalogEntry& m, bool fixed_slot) {
    TProgramVerdict v;
    v.prog_num = p.prog_num;
    v.name = CatalogEntryName(p);
    const QByteArray pb = programBytes(p);
    const QByteArray mb = programBytes(m);
    v.project_size = static_cast<uint32_t>(pb.size());
    v.module_size = static_cast<uint32_t>(mb.size());
    // The four-iterator mismatch stops at the shorter end. Example: the project has 10 bytes and
    // the module has 12, with the first 10 equal. Then pi reaches pb.cend() but mi does not, so
    // vfBytes is set with first_difference 10, and vfSize is set below.
    const auto [pi, mi] = std::mismatch(pb.cbegin(), pb.cend(), mb.cbegin(), mb.cend());
    if (pi != pb.cend() || mi != mb.cend()) {
        v.fields |= vfBytes;
        v.first_difference = pi - pb.cbegin();
    }
    if (pb.size() != mb.size()) v.fields |= vfSize;
    if (keptName(p) != keptName(m)) v.fields |= vfName;
    // Only the first 16 bytes of each indicator take part; bytes beyond them never make entries
    // differ.
    if (!std::equal(p.indic.begin(), p.indic.begin() + kKeptIndicBytes, m.indic.begin()))
        v.fields |= vfIndicator;
    if (p.need_p_proc != m.need_p_proc) v.fields |= vfProcessing;
    if (hasDate(p) && p.date != m.date) v.fields |= vfDate;
    if (fixed_slot && p.cat_num != m.cat_num) v.fields |= vfSlot;
    // The control-sum mark comes from the module's entry alone. It sets a field even when every
    // byte matches, so the verdict becomes Different.
    if (m.file_error_code == feCSError) v.fields |= vfControlSum;
    v.kind = v.fields == 0 ? TVerifyKind::Same : TVerifyKind::Different;
    return v;
}

// The names follow the table's order. vfBytes and vfSize are not in the table because VerdictLine
// words them itself. The result is empty when none of the listed bits is set.
QString fieldNames(unsigned fields) {
    static const std::pair<TVerifyField, const char16_t*> names[] = {
        {vfName, u"имя"},
        {vfIndicator, u"надпись индикатора"},
        {vfProcessing, u"признак обработки"},
        {vfDate, u"дата"},
        {vfSlot, u"место в каталоге"},
        {vfControlSum, u"контрольная сумма в модуле"},
    };
    QStringList list;
    for (const auto& [field, name] : names)
        if (fields & field) list << QString::fromUtf16(name);
    return list.join(QStringLiteral(", "));
}

} // namespace

std::vector<TDevCatalogEntry> CatalogEntries(const TDeviceCatalog& catalog) {
    std::vector<TDevCatalogEntry> entries;
    entries.reserve(static_cast<size_t>(catalog.CatalogCount()));
    for (int i = 0; i < catalog.CatalogCount(); ++i) {
        TDevCatalogEntry e = catalog.Catalog(i);
        // Each non-null buffer or text is replaced by a fresh copy, so a later change through the
        // catalog's own pointers cannot reach the returned entries; null pointers stay null.
        if (e.p_buffer) e.p_buffer = std::make_shared<QByteArray>(*e.p_buffer);
        if (e.text) e.text = std::make_shared<QStringList>(*e.text);
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<TProgramVerdict> VerifyProject(const std::vector<TDevCatalogEntry>& project,
                                           const std::vector<TDevCatalogEntry>& module,
                                           bool fixed_slot) {
    std::vector<TProgramVerdict> verdicts;
    verdicts.reserve(project.size() + module.size());
    // A module entry pairs with at most one project entry. Example: project entries 5, 5, 5
    // against module entries numbered 5 at positions 2 and 7 pair as 2, then 7, and the third
    // becomes Missing.
    std::vector<bool> taken(module.size(), false);
    for (const TDevCatalogEntry& p : project) {
        size_t m = 0;
        while (m < module.size() && (taken[m] || module[m].prog_num != p.prog_num))
            ++m;
        if (m == module.size()) {
            TProgramVerdict v;
            v.kind = TVerifyKind::Missing;
            v.prog_num = p.prog_num;
            v.name = CatalogEntryName(p);
            // A Missing verdict takes the size from the catalog's prog_size, not from the bytes,
            // and module_size stays 0.
            v.project_size = p.prog_size;
            verdicts.push_back(v);
            continue;
        }
        taken[m] = true;
        verdicts.push_back(compare(p, module[m], fixed_slot));
    }
    // Module entries that no project entry took are reported after all project verdicts, in module
    // order.
    for (size_t m = 0; m < module.size(); ++m) {
        if (taken[m]) continue;
        TProgramVerdict v;
        v.kind = TVerifyKind::Extra;
        v.prog_num = module[m].prog_num;
        v.name = CatalogEntryName(module[m]);
        v.module_size = module[m].prog_size;
        verdicts.push_back(v);
    }
    return verdicts;
}

bool ModuleHoldsProject(const std::vector<TProgramVerdict>& verdicts) {
    return std::all_of(verdicts.begin(), verdicts.end(),
                       [](const TProgramVerdict& v) { return v.kind == TVerifyKind::Same; });
}

QString VerdictLine(const TProgramVerdict& v) {
    QString what;
    switch (v.kind) {
    case TVerifyKind::Same:
        what = QStringLiteral("совпадает");
        break;
    case TVerifyKind::Missing:
        what = QStringLiteral("нет в модуле");
        break;
    case TVerifyKind::Extra:
        what = QStringLiteral("лишняя в модуле");
        break;
    case TVerifyKind::Different: {
        QStringList parts;
        if (v.fields & vfBytes) {
            QString bytes = QStringLiteral("отличается с байта %1").arg(v.first_difference);
            if (v.fields & vfSize)
                bytes += QStringLiteral(" (размер в проекте %1 байт, в модуле %2 байт)")
                             .arg(v.project_size)
                             .arg(v.module_size);
            parts << bytes;
        }
        const QString others = fieldNames(v.fields);
        if (!others.isEmpty())
            parts << ((v.fields & vfBytes) ? QStringLiteral("отличаются также: ")
                                           : QStringLiteral("отличается: ")) +
                         others;
        what = parts.join(QStringLiteral("; "));
        break;
    }
    }
    // The two-argument arg replaces %2 and %3 in one pass, so a "%3" inside the name is not
    // replaced by the description.
    return QStringLiteral("Программа %1 «%2»: %3").arg(v.prog_num).arg(v.name, what);
}

QString VerifySummary(const std::vector<TProgramVerdict>& verdicts) {
    // This also covers an empty list, which reads "программ: 0".
    if (ModuleHoldsProject(verdicts))
        return QStringLiteral("Модуль совпадает с проектом (программ: %1).").arg(verdicts.size());
    auto count = [&](TVerifyKind kind) {
        return std::count_if(verdicts.begin(), verdicts.end(),
                             [kind](const TProgramVerdict& v) { return v.kind == kind; });
    };
    return QStringLiteral("Модуль не совпадает с проектом (совпадают: %1, отличаются: %2, нет в "
                          "модуле: %3, лишние в модуле: %4).")
        .arg(count(TVerifyKind::Same))
        .arg(count(TVerifyKind::Different))
        .arg(count(TVerifyKind::Missing))
        .arg(count(TVerifyKind::Extra));
}

} // namespace zlv
