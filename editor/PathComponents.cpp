/*
 * Takes slash-separated paths apart and joins them as plain strings. Both pathExtension and
 * baseName start from lastPathComponent and split its result at the last period, so
 * "a/notes.tar.gz/" gives "gz" and "notes.tar".
 */
#include "editor/PathComponents.h"

namespace PathComponents {

QString lastPathComponent(const QString &path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    const QString trimmed = path.left(end);
    if (trimmed == u"/")
        return trimmed;
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole string is
    // returned.
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

QString pathExtension(const QString &path)
{
    const QString component = lastPathComponent(path);
    const qsizetype dot = component.lastIndexOf(u'.');
    return dot < 0 ? QString() : component.mid(dot + 1);
}

QString baseName(const QString &path)
{
    const QString component = lastPathComponent(path);
    const qsizetype dot = component.lastIndexOf(u'.');
    return dot < 0 ? component : component.left(dot);
}

QString appendingPathComponent(const QString &directory, const QString &name)
{
    if (directory.isEmpty())
        return name;
    if (name.isEmpty())
        return directory;
    QString joined = directory;
    // Stops at one character, so that the root "/" survives and gets no second slash.
    while (joined.size() > 1 && joined.endsWith(u'/'))
        joined.chop(1);
    if (!joined.endsWith(u'/'))
        joined += u'/';
    qsizetype start = 0;
    while (start < name.size() && name.at(start) == u'/')
        ++start;
    return joined + name.mid(start);
}

} // namespace PathComponents
