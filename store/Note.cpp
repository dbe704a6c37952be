/*
 * Maps a note's stored values to typed accessors and derives what the lists show from them. Title,
 * detail, date text and colour are computed on each call, so they follow the stored values without
 * being refreshed. Setters only change the record; saving is left to the caller.
 */
#include "store/Note.h"

#include "store/ColorString.h"
#include "store/Folder.h"
#include "store/NoteText.h"

QString Note::noteText() const
{
    return valueForKey(QStringLiteral("noteText")).toString();
}

void Note::setNoteText(const QString &text)
{
    setValue(text, QStringLiteral("noteText"));
}

QDateTime Note::timeStamp() const
{
    return valueForKey(QStringLiteral("timeStamp")).toDateTime();
}

void Note::setTimeStamp(const QDateTime &time)
{
    setValue(time, QStringLiteral("timeStamp"));
}

Folder *Note::folder() const
{
    // Null when the note is in no folder.
    return qobject_cast<Folder *>(relatedObject(QStringLiteral("folder")));
}

void Note::setFolder(Folder *folder)
{
    setRelatedObject(folder, QStringLiteral("folder"));
}

QVariant Note::favorite() const
{
    return valueForKey(QStringLiteral("favorite"));
}

void Note::setFavorite(const QVariant &value)
{
    setValue(value, QStringLiteral("favorite"));
}

QVariant Note::hasColor() const
{
    return valueForKey(QStringLiteral("hasColor"));
}

void Note::setHasColor(const QVariant &value)
{
    setValue(value, QStringLiteral("hasColor"));
}

QString Note::noteColorString() const
{
    return valueForKey(QStringLiteral("noteColorString")).toString();
}

void Note::setNoteColorString(const QString &string)
{
    setValue(string, QStringLiteral("noteColorString"));
}

QString Note::noteTitle() const
{
    return NoteText::title(noteText());
}

QString Note::noteDetail() const
{
    return NoteText::detail(noteText());
}

QString Note::noteDateString() const
{
    return noteDateString(QDateTime::currentDateTimeUtc());
}

QString Note::noteDateString(const QDateTime &now) const
{
    const QDateTime stamp = timeStamp();
    if (!stamp.isValid())
        return QStringLiteral("");
    // Taken anew on each call, so a changed default locale applies to the next text.
    m_dateFormatter = QLocale();
    // Compared as elapsed time, not calendar days: a note from 23:00 yesterday still shows its
    // time at 22:00 today, and from exactly 86,400 seconds on it shows the date.
    const double elapsed = double(stamp.msecsTo(now)) / 1000.0;
    const QDateTime local = stamp.toLocalTime();
    // A time stamp in the future (negative elapsed time) shows its time too.
    if (elapsed >= 86400.0)
        return m_dateFormatter.toString(local.date(), QLocale::ShortFormat);
    return m_dateFormatter.toString(local.time(), QLocale::ShortFormat);
}

QColor Note::noteColor() const
{
    // An unset hasColor reads as false and gives white. When it is true but the string holds no
    // digits, toColor() gives black.
    if (hasColor().toBool())
        return ColorString::toColor(noteColorString());
    return QColor(Qt::white);
}

void Note::setNoteColor(const std::optional<QColor> &color)
{
    if (color) {
        // Both values are written together because noteColor() ignores the string unless hasColor
        // is true.
        setHasColor(true);
        setNoteColorString(ColorString::fromColor(*color));
    } else {
        setHasColor(false);
        setNoteColorString(QString());
    }
}

bool Note::isFavorite() const
{
    const QVariant value = favorite();
    // Only a value equal to 1 counts; a stored 2 is no favourite, while a boolean true converts to
    // 1.
    return value.isValid() && value.toLongLong() == 1;
}
