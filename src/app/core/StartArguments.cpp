#include "app/core/StartArguments.h"

#include <QDir>
#include <QUrl>

namespace zlv {

TStartArguments ParseStartArguments(const QStringList& args, const QString& working_folder) {
    TStartArguments result;
    QStringList files;
    bool options_ended = false;
    for (const QString& arg : args) {
        if (!options_ended && arg.startsWith(u'-')) {
            if (arg == u"--") {
                options_ended = true;
            } else if (arg == u"-h" || arg == u"--help") {
                result.help = true;
            } else if (arg == u"--version") {
                result.version = true;
            } else {
                // A mistyped option is not taken for a file name.
                result.error = QStringLiteral(u"неизвестный параметр «%1»").arg(arg);
                return result;
            }
            continue;
        }
        if (arg.isEmpty()) {
            result.error = QStringLiteral(u"пустое имя файла");
            return result;
        }
        QString path = arg;
        if (arg.startsWith(u"file:", Qt::CaseInsensitive)) {
            const QUrl url(arg);
            // A file on another host is not one of ours: its path would name a local file.
            const bool here = url.host().isEmpty() || url.host() == u"localhost";
            path = url.path(QUrl::FullyDecoded);
            if (!url.isValid() || !url.isLocalFile() || !here || !path.startsWith(u'/')) {
                result.error = QStringLiteral(u"«%1» не является адресом файла").arg(arg);
                return result;
            }
        }
        // Kept as given, not cleaned: ".." after a symbolic link means what the system says.
        files << (QDir::isAbsolutePath(path) ? path : QDir(working_folder).absoluteFilePath(path));
    }
    if (!files.isEmpty()) {
        result.project = files.takeFirst();
        result.ignored = files;
    }
    return result;
}

QString StartUsageText() {
    return QStringLiteral(
        u"Использование: Zelvane [ПАРАМЕТРЫ] [ФАЙЛ.zvp]\n"
        u"Открывает проект ФАЙЛ.zvp. Если программа уже запущена, файл открывается\n"
        u"в её окне (когда окно свободно), а эта копия завершается.\n"
        u"\n"
        u"  -h, --help   показать эту справку\n"
        u"  --version    показать версию программы\n"
        u"  --           дальше только имена файлов\n");
}

} // namespace zlv
