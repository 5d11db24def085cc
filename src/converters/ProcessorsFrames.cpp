#include "converters/ProcessorsFrames.h"

#include "converters/ProgressTracker.h"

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

} // namespace

void AddNULL(QStringList& lines, TProgress* progress) {
    ProgressTracker tracker(progress, lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        tracker.step(i + 1);
        lines[i].append(u'^');
    }
}

void RemoveNULL(QStringList& lines, TProgress* progress) {
    const QString t = joined(lines);
    const QChar* s = t.constData();
    const qsizetype n = t.size();
    ProgressTracker tracker(progress, n);
    QString r;
    r.reserve(n);
    for (qsizetype i = 0; i < n; ++i) { // i is 0-based here: position i + 1 of the text
        tracker.step(i + 1);
        const QChar c = s[i];
        if (c == u'^') continue;
        if (c == u'\r' && i + 1 < n && s[i + 1] == u'\n') {
            const bool after_break = i >= 2 && s[i - 2] == u'\r' && s[i - 1] == u'\n';
            if (!after_break) r.append(u"\r\n");
            ++i;
            continue;
        }
        r.append(c);
    }
    lines = splitLines(r);
}

void RemoveSpace(QStringList& lines, TProgress* progress) {
    const QString t = joined(lines);
    ProgressTracker tracker(progress, t.size());
    QString r;
    r.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        tracker.step(i + 1);
        if (t[i] != u' ') r.append(t[i]);
    }
    lines = splitLines(r);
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
        const QString& line = lines[i];
        if (line.contains(u'^')) return;
        if (comment) {
            if (line.contains(u')')) comment = false;
            continue;
        }
        if (line.contains(u'(')) {
            comment = true;
            continue;
        }
        if (line.contains(u'%') || line.contains(u';')) continue;
        lines[i] = QStringLiteral("N%1 ").arg(k) + line;
        ++k;
    }
}

} // namespace zlv
