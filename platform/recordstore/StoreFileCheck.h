#pragma once

#include <QString>

// Checks of a store file's bytes made before SQLite opens it, so that a damaged file is found
// before anything reads or writes through it. They read only the header and the WAL's frame
// headers and checksums: cheap enough for every launch.
namespace StoreFileCheck {

enum class Verdict {
    Sound,     // nothing wrong found (the file may still hold damage only a full check finds)
    NotSqlite, // not an SQLite database at all
    Damaged,   // cut short, or committed WAL frames that SQLite would silently drop
};

struct Finding {
    Verdict verdict = Verdict::Sound;
    QString reason;        // for Damaged and NotSqlite: what was found, in plain words
    bool tornTail = false; // the WAL ends in an unfinished write (a save that never completed)
};

// `path` is the database file; its "-wal" beside it is checked too.
Finding check(const QString &path);

} // namespace StoreFileCheck
