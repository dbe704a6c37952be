#pragma once

#include <QString>

// Why a record-store operation failed. Operations return false (or no value) and fill one in.
struct StoreError {
    enum Code {
        None = 0,
        NoPersistentStore,   // the coordinator has no store (it could not be opened)
        CannotOpen,          // the file is not a store, or is from an unknown model
        IncompatibleVersion, // written by a newer model, or migration not allowed
        InvalidPredicate,    // the predicate format or its arguments do not parse
        InvalidKey,          // no such entity, attribute or relationship
        Sqlite,              // the database reported an error
        InvalidModel,        // the model file cannot be read
    };

    Code code = None;
    QString message;

    bool isError() const { return code != None; }
    // One line for logs and alerts: the message with its code.
    QString description() const;
};
