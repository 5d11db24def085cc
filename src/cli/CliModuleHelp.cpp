/*
 * Builds the help text for the module command of zelvane-cli from two static tables. options()
 * holds each option's description under a lookup key, and pages() holds each verb's argument line,
 * one-line summary, page text and the keys of the options it accepts. moduleHelp() joins every
 * verb's summary with every option and marks which verbs take each one, while moduleVerbHelp()
 * builds one verb's page from that verb's own keys. isModuleVerb() checks a name against the same
 * verb table, so adding a VerbPage entry makes the verb known, listed and documented at once.
 */
#include "cli/CliModuleHelp.h"

#include <QStringList>

#include <vector>

namespace zlv::cli {

namespace {

// %1 appears on both usage lines, and QString::arg replaces every occurrence of the lowest
// placeholder, so both lines get the same verb arguments or the generic КОМАНДА [АРГУМЕНТЫ].
const QString kUsage =
    QStringLiteral("использование: zelvane-cli module --lan IP[:ПОРТ] [--wmp] [ПАРАМЕТРЫ] %1\n"
                   "               zelvane-cli module --usb [--nc31] [ПАРАМЕТРЫ] %1\n");

// Shared by the overview and every verb page; on a verb page it follows the verb's own text.
const QString kDevices = QStringLiteral(
    "С --lan команда выполняется над съёмным модулем (СМП) сетевого устройства ЧПУ по адресу\n"
    "IP (порт UDP 30000, если не задан), с --wmp - над его встроенным модулем (ВМП). С --usb -\n"
    "над съёмным модулем в программаторе USB, доступном через сокет $ZLV_USB_SOCKET (по\n"
    "умолчанию $XDG_RUNTIME_DIR/zelvane-usb.sock, иначе /tmp/zelvane-usb-UID.sock).\n");

// Options by name; each verb's page lists those that apply to it.
struct Option {
    // Lookup key used by VerbPage::options, not always the flag that is shown: --force-out and
    // --force-image both print as --force, and --keep covers --keep-spaces and --keep-empty-lines.
    const char16_t* name;
    // Preformatted help lines ending in a newline, with continuation lines indented to sit under
    // the description, appended as they are.
    const char16_t* text;
};

// A function-local static, so the table is built once on first call and then returned by
// reference; its order is the order of the parameters list in moduleHelp().
const std::vector<Option>& options() {
    static const std::vector<Option> table = {
        {u"--timeout-factor",
         u"  --timeout-factor N       умножить пределы времени операций с модулем на N\n"
         u"                           (1..5, по умолчанию 3, как в настройках окна)\n"},
        {u"--settings", u"  --settings ФАЙЛ          взять множитель времени (и для write-project\n"
                        u"                           настройки преобразования) из файла настроек\n"
                        u"                           Зелвейн; параметры командной строки важнее\n"},
        {u"--force-out", u"  --force                  заменить существующий выходной файл\n"},
        {u"--force-image",
         u"  --force                  записать образ меньше модуля (остаток модуля\n"
         u"                           остаётся стёртым)\n"},
        {u"--keep-partial",
         u"  --keep-partial ФАЙЛ      если чтение не завершено, сохранить прочитанное\n"
         u"                           в ФАЙЛ (ВЫХОД.zvp неполным не пишется никогда)\n"},
        {u"--stop-on-cs-error",
         u"  --stop-on-cs-error       остановиться на первой программе с неверной\n"
         u"                           контрольной суммой (по умолчанию чтение идёт\n"
         u"                           дальше, как при ответе ОК на \"Ошибка чтения\n"
         u"                           файла! Продолжить?\")\n"},
        {u"--nc31", u"  --nc31                   с --usb: тип проекта НЦ-31 / МС-2109 (программы\n"
                    u"                           в постоянных местах)\n"},
        {u"--vz200", u"  --vz200                  тексты 2С42 - программы ВЗ-20х\n"},
        {u"--keep",
         u"  --keep-spaces, --keep-empty-lines\n"
         u"                           сохранить пробелы и пустые строки текстов 2С42\n"
         u"                           (по умолчанию удаляются, как в настройках окна)\n"},
        {u"--full", u"  --full                   полная операция вместо быстрой\n"},
        {u"--verify",
         u"  --verify                 после записи прочитать модуль и сравнить его с\n"
         u"                           проектом, как verify-project (код 3, если не совпал)\n"},
    };
    return table;
}

struct VerbPage {
    // The verb as typed on the command line; isModuleVerb and moduleVerbHelp match it exactly,
    // case included.
    const char16_t* name;
    // Substituted into kUsage on the verb's page and, left-justified to 24 characters, into the
    // overview's verb list.
    const char16_t* args;
    const char16_t* summary; // one line of the overview
    const char16_t* text;    // the verb's page
    // Keys into options(), in the order the verb page prints them; a key missing from options()
    // prints nothing, because optionText returns an empty string.
    std::vector<const char16_t*> options;
};

// Static like options(); its order sets the order of verbs in the overview and of names in each
// option's verb list. The overview compares an option's verb count with this table's size, so
// adding a verb changes which options get a list.
const std::vector<VerbPage>& pages() {
    static const std::vector<VerbPage> table = {
        {u"info",
         u"info",
         u"состояние устройства и модуля, как в строке состояния окна",
         u"Показывает, как строка состояния окна: устройство (программатор и версия его ПО\n"
         u"или модуль Тальвек и его версия), вид и объём модуля, число и размер страниц.\n"
         u"Код завершения 1, когда устройство не отвечает, его модуль держит другая сторона\n"
         u"или модуль не вставлен; сообщение называет адрес или сокет и причину.\n",
         {u"--timeout-factor", u"--settings"}},
        {u"read-project",
         u"read-project ВЫХОД.zvp",
         u"прочитать каталог и все программы модуля в файл проекта",
         u"Читает каталог и все программы модуля в файл проекта ВЫХОД.zvp (\"-\": в\n"
         u"стандартный вывод). Файл пишется целиком или не пишется: при неудаче прежний файл\n"
         u"остаётся как был. Программы с неверной контрольной суммой называются в потоке\n"
         u"ошибок; тогда файл записывается, но код завершения 1.\n",
         {u"--force-out", u"--keep-partial", u"--stop-on-cs-error", u"--nc31", u"--timeout-factor",
          u"--settings"}},
        {u"write-project",
         u"write-project ВХОД.zvp",
         u"преобразовать и записать проект на модуль",
         u"Преобразует тексты программ проекта (как окно: по типу проекта; сетевое устройство\n"
         u"всегда берёт программы 2С42), раскладывает их по модулю и записывает каталог и\n"
         u"программы. Ошибка преобразования называет программу, символ, строку и столбец;\n"
         u"тогда на модуле ничего не меняется.\n",
         {u"--verify", u"--vz200", u"--keep", u"--settings", u"--timeout-factor"}},
        {u"verify-project",
         u"verify-project ВХОД.zvp",
         u"сравнить модуль с проектом, программу за программой",
         u"Читает каталог и все программы модуля, как read-project, и сравнивает их с\n"
         u"проектом в том виде, в каком его записала бы write-project: тексты преобразованы с\n"
         u"теми же параметрами (тип проекта из файла), при выключенной обработке текст в\n"
         u"Windows-1251, двоичные программы как есть. Программы сопоставляются по номеру\n"
         u"программы, а не по месту в каталоге (компактная раскладка перенумеровывает каталог\n"
         u"при записи). По строке на программу в стандартный вывод:\n"
         u"  \"Программа N «ИМЯ»: совпадает\"\n"
         u"  \"... отличается с байта K\"  первый различающийся байт, K от 0; если размеры\n"
         u"                              разные, следуют оба\n"
         u"  \"... отличается: ПОЛЯ\"      поля каталога, которые хранит модуль: имя (первые\n"
         u"                              127 байт), надпись индикатора, признак обработки,\n"
         u"                              дата (если она есть в проекте), место в каталоге\n"
         u"                              (только постоянные места НЦ-31), контрольная сумма\n"
         u"                              в модуле (не сходится с байтами программы)\n"
         u"  \"... нет в модуле\", \"... лишняя в модуле\"\n"
         u"и итоговая строка. Код завершения 0, только когда модуль хранит в точности проект\n"
         u"(каждая программа обеих сторон \"совпадает\"); 3, когда нет; 1, когда сравнить не\n"
         u"удалось (устройство, чтение или проект, который запись отвергла бы).\n",
         {u"--vz200", u"--keep", u"--settings", u"--timeout-factor"}},
        {u"erase",
         u"erase [--full]",
         u"быстрая очистка (область каталога) или полная очистка",
         u"Быстрая очистка стирает область каталога, полная (--full) - весь модуль.\n",
         {u"--full", u"--timeout-factor", u"--settings"}},
        {u"test",
         u"test [--full]",
         u"быстрый или полный тест модуля (стирает проверенную область)",
         u"Быстрый или полный (--full) тест модуля: записывает и читает обратно проверочные\n"
         u"данные. Проверенная область стирается: программы на ней теряются.\n",
         {u"--full", u"--timeout-factor", u"--settings"}},
        {u"read-image",
         u"read-image ВЫХОД.bin",
         u"прочитать весь модуль в файл образа",
         u"Читает весь модуль байт в байт в файл образа ВЫХОД.bin (\"-\": в стандартный\n"
         u"вывод). Файл пишется целиком или не пишется.\n",
         {u"--force-out", u"--timeout-factor", u"--settings"}},
        {u"write-image",
         u"write-image ВХОД.bin",
         u"записать файл образа на модуль",
         u"Записывает файл образа на модуль. Образ больше модуля не записывается; образ\n"
         u"меньше модуля записывается только с --force.\n",
         {u"--force-image", u"--timeout-factor", u"--settings"}},
    };
    return table;
}

// Closing paragraph of both the overview and each verb page.
const QString kStatuses = QStringLiteral(
    "Ход выполнения идёт в поток ошибок, итог - в стандартный вывод (или в поток ошибок, когда\n"
    "стандартный вывод занят результатом), ошибки - в поток ошибок. Коды завершения: 0 -\n"
    "выполнено, 1 - не выполнено, 2 - неверные аргументы, 3 - модуль не совпадает с проектом\n"
    "(verify-project, write-project --verify), 130 - прервано Ctrl+C или SIGTERM (модуль\n"
    "освобождён, неполных файлов нет).\n");

// Linear search by key; an unknown key yields an empty QString, so the caller's append adds
// nothing.
QString optionText(const char16_t* name) {
    for (const Option& o : options())
        if (QString::fromUtf16(o.name) == QString::fromUtf16(name))
            return QString::fromUtf16(o.text);
    return {};
}

} // namespace

// Exact, case-sensitive match against the verb table, so no separate list of verbs has to be kept
// in step with it.
bool isModuleVerb(const QString& name) {
    for (const VerbPage& p : pages())
        if (name == QString::fromUtf16(p.name)) return true;
    return false;
}

QString moduleHelp() {
    QString text = kUsage.arg(QStringLiteral("КОМАНДА [АРГУМЕНТЫ]")) + u'\n' + kDevices +
                   QStringLiteral("\nкоманды модуля (zelvane-cli module КОМАНДА --help описывает "
                                  "команду):\n");
    for (const VerbPage& p : pages())
        text += QStringLiteral("  %1 %2\n")
                    .arg(QString::fromUtf16(p.args), -24)
                    .arg(QString::fromUtf16(p.summary));
    text += QStringLiteral("\nпараметры:\n");
    for (const Option& o : options()) {
        const QString name = QString::fromUtf16(o.name);
        // Skipped because its meaning is folded into the combined --force entry written for
        // --force-out, so --force is listed once.
        if (name == QStringLiteral("--force-image")) continue;
        // Both force keys show the same flag with a different meaning per verb, so one entry names
        // the verbs for each meaning instead of the generic verb list.
        if (name == QStringLiteral("--force-out")) {
            text +=
                QStringLiteral("  --force                  read-project, read-image: заменить "
                               "существующий\n"
                               "                           выходной файл; write-image: записать "
                               "образ\n"
                               "                           меньше модуля\n");
            continue;
        }
        // Which verbs take it, from their pages.
        QStringList takers;
        // Collects, in table order, every verb whose options include this key; a key listed twice
        // on one page would name that verb twice.
        for (const VerbPage& p : pages())
            for (const char16_t* option : p.options)
                if (QString::fromUtf16(option) == name) takers << QString::fromUtf16(p.name);
        text += QString::fromUtf16(o.text);
        // The verb list is shown only when some verb does not take the option. For example,
        // --timeout-factor and --settings appear on all eight pages and get no list, while --full
        // appears only on erase and test and gets (erase, test).
        if (takers.size() < qsizetype(pages().size()))
            text += QStringLiteral("                           (%1)\n").arg(takers.join(u", "));
    }
    return text + u'\n' + kStatuses;
}

QString moduleVerbHelp(const QString& verb) {
    for (const VerbPage& p : pages()) {
        if (verb != QString::fromUtf16(p.name)) continue;
        // The page order is usage with this verb's arguments, the page text, the device paragraph,
        // then only this verb's options.
        QString text = kUsage.arg(QString::fromUtf16(p.args)) + u'\n' + QString::fromUtf16(p.text) +
                       u'\n' + kDevices;
        text += QStringLiteral("\nпараметры:\n");
        for (const char16_t* name : p.options)
            text += optionText(name);
        return text + u'\n' + kStatuses;
    }
    // An unknown verb falls back to the overview rather than an error.
    return moduleHelp();
}

} // namespace zlv::cli
