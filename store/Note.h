#pragma once

#include "platform/recordstore/ManagedObject.h"

#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>

#include <optional>

class Folder;

// One Markdown note (entity "Note") and the values the lists show for it.
class Note : public ManagedObject {
    Q_OBJECT
public:
    Note() = default;

    QString noteText() const;
    void setNoteText(const QString &text);
    QDateTime timeStamp() const;
    void setTimeStamp(const QDateTime &time);
    Folder *folder() const;
    void setFolder(Folder *folder);
    // Stored numbers; an invalid QVariant when unset.
    QVariant favorite() const;
    void setFavorite(const QVariant &value);
    QVariant hasColor() const;
    void setHasColor(const QVariant &value);
    QString noteColorString() const;
    void setNoteColorString(const QString &string);

    // Derived values, never none.
    QString noteTitle() const;
    QString noteDetail() const;
    // A short time when the time stamp is under 86,400 seconds old (or in the future), else a
    // short date, in the user's locale; empty without a time stamp.
    QString noteDateString() const;
    QString noteDateString(const QDateTime &now) const;
    // The colour of noteColorString when hasColor is set, else white.
    QColor noteColor() const;
    // A colour sets hasColor to true and stores its colour string; none sets hasColor to
    // false and clears the string. Not saved here.
    void setNoteColor(const std::optional<QColor> &color);
    bool isFavorite() const;

private:
    // The formatter noteDateString last used.
    mutable QLocale m_dateFormatter;
};
