#pragma once

#include "platform/recordstore/ManagedObject.h"

#include <QDateTime>
#include <QList>
#include <QString>

class Note;

// A user folder of notes (entity "Folder"). Deleting it leaves its notes without a folder.
class Folder : public ManagedObject {
    Q_OBJECT
public:
    Folder() = default;

    QString folderName() const;
    void setFolderName(const QString &name);
    // The notes filed here (follows each note's `folder`).
    QList<Note *> notes() const;

    QVariant cntNotes() const;
    QString folderID() const;
    QString syncID() const;
    QDateTime timeStamp() const;
};
