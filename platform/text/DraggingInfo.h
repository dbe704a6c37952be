#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>

class QMimeData;

// Pasteboard types of drags and drops.
inline const QString NSPasteboardTypeString = QStringLiteral("public.utf8-plain-text");
inline const QString NSFilenamesPboardType = QStringLiteral("NSFilenamesPboardType");

// What a drag carries: its types, the local file names (NSFilenamesPboardType) and the plain
// string (NSPasteboardTypeString).
struct DraggingPasteboard {
    QStringList types;
    QStringList fileNames;
    QString string;

    // The file names as a QStringList for NSFilenamesPboardType; an invalid QVariant otherwise.
    QVariant propertyListForType(const QString &type) const;
    // The string for NSPasteboardTypeString; a null QString otherwise.
    QString stringForType(const QString &type) const;

    static DraggingPasteboard fromMimeData(const QMimeData &mimeData);
};

// One drop: the pasteboard and where it landed, in viewport coordinates.
struct DraggingInfo {
    DraggingPasteboard pasteboard;
    QPoint location;

    const DraggingPasteboard &draggingPasteboard() const { return pasteboard; }
};
