/*
 * Copies the local file paths and plain text out of Qt mime data, and hands each back only when
 * asked for by its own type while `types` lists it.
 */
#include "platform/text/DraggingInfo.h"

#include <QMimeData>
#include <QUrl>

QVariant DraggingPasteboard::propertyListForType(const QString &type) const
{
    if (type == NSFilenamesPboardType && types.contains(NSFilenamesPboardType))
        return fileNames;
    return {};
}

QString DraggingPasteboard::stringForType(const QString &type) const
{
    if (type == NSPasteboardTypeString && types.contains(NSPasteboardTypeString))
        return string;
    return {};
}

DraggingPasteboard DraggingPasteboard::fromMimeData(const QMimeData &mimeData)
{
    DraggingPasteboard pasteboard;
    for (const QUrl &url : mimeData.urls()) {
        // Other URLs are skipped, so a drag of web links alone lists no file type, though its text
        // still arrives.
        if (url.isLocalFile())
            pasteboard.fileNames.append(url.toLocalFile());
    }
    if (!pasteboard.fileNames.isEmpty())
        pasteboard.types.append(NSFilenamesPboardType);
    if (mimeData.hasText()) {
        pasteboard.string = mimeData.text();
        pasteboard.types.append(NSPasteboardTypeString);
    }
    return pasteboard;
}
