/*
 * Turns SQLite result codes into the store's own error causes and formats an error as one line of
 * text.
 */
#include "platform/recordstore/StoreError.h"

#include <sqlite3.h>

QString StoreError::description() const
{
    return QStringLiteral("%1 (code %2)").arg(message).arg(int(code));
}

StoreError StoreError::fromSqlite(int resultCode, const QString &message)
{
    Code code = Sqlite;
    // An extended code carries its primary code in the low byte: 266 & 0xff is 10, SQLITE_IOERR.
    switch (resultCode & 0xff) {
    case SQLITE_FULL:
        code = DiskFull;
        break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        code = PermissionDenied;
        break;
    case SQLITE_IOERR:
        code = IoError;
        break;
    case SQLITE_CORRUPT:
        code = Damaged;
        break;
    case SQLITE_NOTADB:
        code = NotAStore;
        break;
    default:
        break;
    }
    return {code, message, resultCode};
}
