#include "converters/ProcessorsFrames.h"

#include "converters/ProgressTracker.h"

#include <algorithm>

namespace zlv {
namespace {

QString joined(const QStringList& lines) {
    qsizetype n = 0;
    for (const QString& line : lines)
        n += line.size() + 2;
    QString t;
    t.reserve(n);
    for (const QString& line : lines) {
        t.append(line);
        t.append(u"\r\n");
    }
    return t;
}

// A text back into lines: CR LF, a lone CR and a lone LF each end a line; a final line break
// makes no extra empty line.
QStringList splitLines(const QString& text) {
    QStringList lines;
    const QChar* s = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] != u'\r' && s[i] != u'\n') continue;
        lines.append(QString(s + start, i - start));
        if (s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) lines.append(QString(s + start, n - start));
    return lines;
}

// The operations on the joined text equal line-by-line work as long as no line holds a line
// break of its own (the editor's lines never do); such texts take the joined path.
bool hasInnerBreaks(const QStringList& lines) {
    for (const QString& line : lines)
        if (line.contains(u'\r') || line.contains(u'\n')) return true;
    return false;
}

void removeNullJoined(QStringList& lines, TProgress* progress) {
    const QString t = joined(lines);
    const QChar* s = t.constData();
    const qsizetype n = t.size();
    ProgressTracker tracker(progress, n);
    QString r(n, Qt::Uninitialized);
    QChar* out = r.data();
    for (qsizetype i = 0; i < n; ++i) { // 0-based: position i + 1 of the text
        tracker.step(i + 1);
        const QChar c = s[i];
        if (c == u'^') continue;
        if (c == u'\r' && i + 1 < n && s[i + 1] == u'\n') {
            // The break of a line that was already empty goes, except the first line's.
            const bool after_break = i >= 2 && s[i - 2] == u'\r' && s[i - 1] == u'\n';
            if (!after_break) {
                *out++ = u'\r';
                *out++ = u'\n';
            }
            ++i;
            continue;
        }
        *out++ = c;
    }
    r.truncate(out - r.constData());
    lines = splitLines(r);
}

void removeSpaceJoined(QStringList& lines, TProgress* progress) {
    const QString t = joined(lines);
    const QChar* s = t.constData();
    const qsizetype n = t.size();
    ProgressTracker tracker(progress, n);
    QString r(n, Qt::Uninitialized);
    QChar* out = r.data();
    for (qsizetype i = 0; i < n; ++i) {
        tracker.step(i + 1);
        if (s[i] != u' ') *out++ = s[i];
    }
    r.truncate(out - r.constData());
    lines = splitLines(r);
}

// What SetNewNum looks for in a line, found in one pass.
struct LineMarks {
    bool blank = false, open = false, close = false, other = false;
};

LineMarks marks(const QString& line) {
    LineMarks m;
    for (const QChar ch : line) {
        switch (ch.unicode()) {
        case u'^':
            m.blank = true;
            return m;
        case u'(':
            m.open = true;
            break;
        case u')':
            m.close = true;
            break;
        case u'%':
        case u';':
            m.other = true;
            break;
        default:
            break;
        }
    }
    return m;
}

// "N" + k + " " + line, built in one allocation.
QString numbered(int k, const QString& line) {
    char16_t digits[12];
    int nd = 0;
    unsigned v = static_cast<unsigned>(k); // k counts up from 0
    do {
        digits[nd++] = static_cast<char16_t>(u'0' + v % 10);
        v /= 10;
    } while (v != 0);
    QString r(1 + nd + 1 + line.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(r.data());
    *out++ = u'N';
    while (nd > 0)
        *out++ = digits[--nd];
    *out++ = u' ';
    std::copy_n(reinterpret_cast<const char16_t*>(line.constData()), line.size(), out);
    return r;
}

} // namespace

void AddNULL(QStringList& lines, TProgress* progress) {
    ProgressTracker tracker(progress, lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        tracker.step(i + 1);
        QString& line = lines[i];
        // A shared line would grow twice (detach, then append); build it once instead.
        QString r(line.size() + 1, Qt::Uninitialized);
        QChar* out = std::copy_n(line.constData(), line.size(), r.data());
        *out = u'^';
        line = std::move(r);
    }
}

void RemoveNULL(QStringList& lines, TProgress* progress) {
    if (hasInnerBreaks(lines)) return removeNullJoined(lines, progress);
    qsizetype n = 0;
    for (const QString& line : lines)
        n += line.size() + 2;
    ProgressTracker tracker(progress, n);
    // Line by line: a line empty in the joined text loses its break (so the whole line goes),
    // except the first; every "^" goes. p is the 0-based position of the line in that text.
    qsizetype p = 0, kept = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype len = lines[i].size();
        tracker.stepRange(p + 1, p + len + 1); // the LF of each CR LF is passed over
        if (len == 0 && i > 0) {
            p += 2;
            continue;
        }
        if (kept != i) lines[kept] = std::move(lines[i]);
        QString& line = lines[kept];
        if (line.contains(u'^')) line.remove(u'^'); // in place unless shared
        ++kept;
        p += len + 2;
    }
    lines.resize(kept);
}

void RemoveSpace(QStringList& lines, TProgress* progress) {
    if (hasInnerBreaks(lines)) return removeSpaceJoined(lines, progress);
    qsizetype n = 0;
    for (const QString& line : lines)
        n += line.size() + 2;
    ProgressTracker tracker(progress, n);
    qsizetype p = 0;
    for (QString& line : lines) {
        const qsizetype len = line.size();
        tracker.stepRange(p + 1, p + len + 2);
        if (line.contains(u' ')) line.remove(u' '); // in place unless shared
        p += len + 2;
    }
}

void RemoveNum(QStringList& lines, TProgress* progress) {
    ProgressTracker tracker(progress, lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        tracker.step(i + 1);
        const QString& line = lines[i];
        if (line.isEmpty()) continue;
        qsizetype lead = 0;
        while (lead + 1 < line.size() && line[lead] == u' ')
            ++lead;
        const QStringView rest = QStringView(line).mid(lead);
        // Numbers belong to the frames before the blank leader or trailer.
        if (rest.contains(u'^')) return;
        if (rest.front() != u'N' && rest.front() != u'n') continue;
        const qsizetype space = rest.indexOf(u' ');
        lines[i] = space < 0 ? QString() : rest.mid(space + 1).toString();
    }
}

void SetNewNum(QStringList& lines, TProgress* progress) {
    ProgressTracker tracker(progress, lines.size());
    int k = 0;
    bool comment = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        tracker.step(i + 1);
        const LineMarks m = marks(lines[i]);
        if (m.blank) return;
        if (comment) {
            if (m.close) comment = false;
            continue;
        }
        if (m.open) {
            comment = true;
            continue;
        }
        if (m.other) continue;
        lines[i] = numbered(k, lines[i]);
        ++k;
    }
}

} // namespace zlv
