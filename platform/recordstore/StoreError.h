#pragma once

#include <QString>

// Why a record-store operation failed. Operations return false (or no value) and fill one in.
struct StoreError {
    enum Code {
        None = 0,
        NoPersistentStore,   // the coordinator has no store (it could not be opened)
        CannotOpen,          // no file where one was expected, or an unsupported store type
        IncompatibleVersion, // written by a newer model, or migration not allowed
        InvalidPredicate,    // the predicate format or its arguments do not parse
        InvalidKey,          // no such entity, attribute or relationship
        Sqlite,              // the database reported an error not named below
        InvalidModel,        // the model file cannot be read
        NotAStore,           // the file belongs to another program or model
        DiskFull,            // no space left for the file or its journal
        PermissionDenied,    // the file or its folder cannot be written (or read)
        IoError,             // the disk reported a read or write error
        Damaged,             // the file is damaged; it is kept as it is and never written
        InUse,               // another process has the store open
        RecordGone,          // the record's row was deleted outside this context
    };

    Code code = None;
    QString message;
    int sqliteCode = 0; // the extended SQLite result code, when SQLite reported the error

    bool isError() const { return code != None; }
    // One line for logs and alerts: the message with its code.
    QString description() const;

    // The error of an SQLite result code (extended or primary), classified by its cause.
    static StoreError fromSqlite(int resultCode, const QString &message);
};
