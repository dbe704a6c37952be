/*
 * Gives typed access to the record's values, which are looked up by key in ManagedObject on each
 * call and not cached here. A missing text comes back as an empty string and a missing date as an
 * invalid QDateTime.
 */
#include "store/Folder.h"

#include "store/Note.h"

QString Folder::folderName() const
{
    return valueForKey(QStringLiteral("folderName")).toString();
}

void Folder::setFolderName(const QString &name)
{
    setValue(name, QStringLiteral("folderName"));
}

QList<Note *> Folder::notes() const
{
    QList<Note *> result;
    // The cast leaves out any related object that is not a Note.
    for (ManagedObject *object : relatedObjects(QStringLiteral("notes"))) {
        if (auto *note = qobject_cast<Note *>(object))
            result.append(note);
    }
    return result;
}

QVariant Folder::cntNotes() const
{
    return valueForKey(QStringLiteral("cntNotes"));
}

QString Folder::folderID() const
{
    return valueForKey(QStringLiteral("folderID")).toString();
}

QString Folder::syncID() const
{
    return valueForKey(QStringLiteral("syncID")).toString();
}

QDateTime Folder::timeStamp() const
{
    return valueForKey(QStringLiteral("timeStamp")).toDateTime();
}
