/*
 * Keeps the login setting in the autostart file itself, with no other record of it. setEnabled()
 * builds the whole entry from the name and the quoted command and replaces the file, or deletes
 * it. isEnabled() reads the file back on each call, so an entry edited or switched off elsewhere
 * is seen too. Both find the file through entryPath(), so they must be given the same identifier.
 */
#include "platform/shell/LoginItem.h"

#include "platform/foundation/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

namespace LoginItem {

namespace {

// Desktop-entry values are one line; a line break in a name would start a new key.
QString singleLine(QString value)
{
    // Backslashes go first: done last, this step would also double the ones that the next three
    // replacements add.
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    value.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    value.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return value;
}

bool isTrue(const QString &value)
{
    return value.trimmed().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

bool isFalse(const QString &value)
{
    return value.trimmed().compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString entryPath(const QString &identifier)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/") + identifier + QStringLiteral(".desktop");
}

QString quotedExecArgument(const QString &argument)
{
    // Reserved characters need the argument quoted; inside quotes ", `, $ and \ are escaped.
    // A literal % is doubled, as field codes start with one.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString escaped = argument;
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // An empty argument would vanish between the spaces of the Exec line, so it is written as a
    // pair of quotes.
    bool needsQuotes = escaped.isEmpty();
    for (QChar c : escaped)
        needsQuotes = needsQuotes || reserved.contains(c);
    if (!needsQuotes)
        return escaped;
    // Two rounds of escaping follow: one backslash in the argument becomes two in the loop and
    // four after the final replacement, and a dollar sign ends up with two backslashes before it.
    QString quoted;
    for (QChar c : escaped) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // The value itself is a string value, whose backslashes are escaped once more.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool setEnabled(const QString &identifier, bool enabled, const QStringList &command,
                const QString &name)
{
    const QString path = entryPath(identifier);
    if (!enabled) {
        // A missing entry already means off, so this succeeds without touching anything.
        if (!QFileInfo::exists(path))
            return true;
        QFile file(path);
        if (!file.remove()) {
            Log::write(QStringLiteral("cannot remove the login item %1: %2")
                           .arg(path, file.errorString()));
            return false;
        }
        return true;
    }
    QStringList arguments;
    for (const QString &argument : command)
        arguments.append(quotedExecArgument(argument));
    // Both values go into a single arg() call, so that a "%2" inside the name is not taken for a
    // placeholder.
    const QString contents = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=%1\n"
                                            "Exec=%2\n"
                                            "X-GNOME-Autostart-enabled=true\n"
                                            "Hidden=false\n"
                                            "NoDisplay=true\n")
                                 .arg(singleLine(name), arguments.join(QLatin1Char(' ')));
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        Log::write(QStringLiteral("cannot create the folder of the login item %1").arg(path));
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failure at one
    // of the three steps leaves an earlier entry as it was.
    QSaveFile file(path);
    const QByteArray bytes = contents.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        Log::write(
            QStringLiteral("cannot write the login item %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

bool isEnabled(const QString &identifier)
{
    QFile file(entryPath(identifier));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inEntry = false;
    bool isApplication = false;
    bool hasExec = false;
    bool switchedOff = false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Keys count in the main group only; an Exec line under another group must not make
            // the entry look runnable.
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        // The first equals sign splits the line, so "Exec=app --mode=x" keeps "app --mode=x" as
        // its value.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inEntry || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1);
        if (key == QStringLiteral("Type"))
            isApplication = value.trimmed() == QStringLiteral("Application");
        else if (key == QStringLiteral("Exec"))
            hasExec = !value.trimmed().isEmpty();
        else if (key == QStringLiteral("Hidden") && isTrue(value))
            switchedOff = true;
        else if (key == QStringLiteral("X-GNOME-Autostart-enabled") && isFalse(value))
            switchedOff = true;
    }
    // Type and Exec take the last value read, while either off switch, once seen, holds for the
    // rest of the file. A missing switch counts as on.
    return isApplication && hasExec && !switchedOff;
}

} // namespace LoginItem
