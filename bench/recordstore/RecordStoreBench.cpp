// The note store with 100,000 notes of about 1 KB (a third in Russian, a third in German and
// French with accents, a third in plain English; 10% in folders, 5% starred, 20% coloured):
// insert and save, reopen, the sorted fetch of every note, each sidebar filter and searches,
// each next to the same query done with raw sqlite3 on the same file. The search is also
// timed keystroke by keystroke while a common and a rare word are typed, next to the folded
// scan it replaces; then the search index's size, the case folding of a large note with
// emoji, and what the index adds to saving a 1 KB and a 5 MB note.
#include "bench/support/BenchMeasures.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/recordstore/PersistentStoreCoordinator.h"
#include "platform/recordstore/SearchIndex.h"
#include "platform/recordstore/SqliteStore.h"
#include "platform/recordstore/TextSearch.h"
#include "store/Folder.h"
#include "store/Note.h"
#include "store/PersistentStack.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace {

// JM_BENCH_NOTES sets another number of notes (a quick run while profiling).
const int kNotes = qEnvironmentVariableIntValue("JM_BENCH_NOTES") > 0
                       ? qEnvironmentVariableIntValue("JM_BENCH_NOTES")
                       : 100000;
constexpr int kFolders = 10;
// In lower case here but inserted as " ZEPHYRINE ", so a search has to fold case to find it. With
// 100,000 notes it lands in ten of them: 0, 10007 and so on up to 90063.
const char kRareWord[] = "zephyrine";
// The raw SQL of the "more" query has one placeholder for each of these seven colours, so a change
// here needs the same change there.
const QStringList kSidebarColours = {"#ffffff", "#feea3d", "#8af0fc", "#7df283",
                                     "#f5b1b1", "#9bb5fc", "#dadada"};
// The five added colours are the ones the "more" query finds. Some are in upper case, which is why
// rawInsert lowers them before storing.
const QStringList kPalette =
    kSidebarColours + QStringList{"#fadfe0", "#E1F7D5", "#F0FF00", "#C9C9FF", "#F1CBFF"};

// One row of the closing table. A raw time of 0 means that there is no baseline, and the ratio is
// then printed as "-".
struct Figure {
    QString name;
    double ours = 0; // ms
    double raw = 0;  // ms
    long peakMB = 0;
    long residentMB = 0;
    QString note;
};
// Printed in the order of the record() calls.
std::vector<Figure> g_figures;

// The memory figures are read here, at the time of the call, so record a step before starting the
// next one or its memory counts too.
void record(const QString &name, double ours, double raw, const QString &note = {})
{
    g_figures.push_back({name, ours, raw, bench::peakMemoryMB(), bench::residentMemoryMB(), note});
}

QString g_dir;
// Measured by rawInsert before it deletes its file; main prints it as the store's size without the
// index.
qint64 g_rawFileBytes = 0;
// Filled by rawInsert and used again by rawSaveCost, so rawInsert has to run first.
std::vector<std::string> g_baseSchema; // the store's tables without the search index
std::unique_ptr<PersistentStack> g_stack;
// Belongs to the context of the current g_stack. When main replaces the stack it has to look the
// folder up again, with g_folderKey, before queries() uses it.
Folder *g_folder = nullptr;
qint64 g_folderKey = 0;

QString storePath()
{
    // The raw queries open this file directly, so the name has to match the one PersistentStack
    // uses in g_dir.
    return g_dir + "/PageletCloud.sqlite";
}

// "Markdown" stands in all three vocabularies and "project" in this one and the accented one. The
// words typed in main count on that to be common, so keep them when editing the lists.
const QStringList kEnglish = {"note",     "meeting",  "idea",    "list",   "project", "call",
                              "draft",    "remember", "buy",     "read",   "write",   "plan",
                              "week",     "garden",   "kitchen", "travel", "budget",  "review",
                              "Markdown", "link",     "header",  "quote",  "code",    "task",
                              "done",     "later",    "morning"};
const QStringList kAccented = {
    "Straße", "Größe",  "Übung", "schön",   "Äpfel",   "Mädchen",  "café",  "élève",   "été",
    "Noël",   "garçon", "déjà",  "Müller",  "Öl",      "français", "hôtel", "naïve",   "fête",
    "Köln",   "über",   "würde", "project", "Projekt", "später",   "crème", "réunion", "idée",
    "Markdown"};
const QStringList kRussian = {"заметка",  "встреча", "идея",      "список",  "проект", "звонок",
                              "черновик", "помнить", "купить",    "читать",  "писать", "план",
                              "неделя",   "сад",     "кухня",     "поездка", "бюджет", "обзор",
                              "Markdown", "ссылка",  "заголовок", "цитата",  "код",    "задача",
                              "готово",   "позже",   "утро"};

// A text of about `bytes` UTF-16 code units in the language of note number `i`.
QString words(QRandomGenerator &random, int bytes, int i = 2)
{
    // Remainder 0 gives Russian, 1 accented and 2 English, so the default of 2 means plain
    // English. The length is in UTF-16 units: a Russian text of 1000 units takes nearly 2000 bytes
    // as UTF-8.
    const QStringList &vocabulary = i % 3 == 0 ? kRussian : (i % 3 == 1 ? kAccented : kEnglish);
    QString text;
    // The longest word has 9 letters, so the text ends at most 9 units past the target and the
    // spare 16 avoid a reallocation.
    text.reserve(bytes + 16);
    while (text.size() < bytes) {
        text += vocabulary[random.bounded(int(vocabulary.size()))];
        text += random.bounded(12) == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    return text;
}

double insertAndSave()
{
    // Leaves the open stack, the folder and its key in the globals for the steps that follow, and
    // returns the time for making the notes and saving them.
    g_stack = std::make_unique<PersistentStack>(g_dir);
    ManagedObjectContext *context = g_stack->managedObjectContext();
    // rawInsert uses the same seed and draws in the same order, which gives both files the same
    // texts, times, folders and colours.
    QRandomGenerator random(42);
    QList<Folder *> folders;
    for (int i = 0; i < kFolders; ++i) {
        auto *folder = qobject_cast<Folder *>(context->insertNewObjectForEntityForName("Folder"));
        folder->setFolderName(QStringLiteral("Folder %1").arg(i));
        folders.append(folder);
    }
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1500000000000, Qt::UTC);
    QElapsedTimer timer;
    // Making the folders is not timed, but writing them is, since the one save below covers them
    // too. Building the texts is timed here and in rawInsert alike.
    timer.start();
    for (int i = 0; i < kNotes; ++i) {
        auto *note = qobject_cast<Note *>(context->insertNewObjectForEntityForName("Note"));
        QString text = words(random, 1000, i);
        if (i % 10007 == 0)
            text.insert(text.size() / 2, QStringLiteral(" ZEPHYRINE "));
        note->setNoteText(text);
        // The notes lie 600 s apart plus a random part below 600 s: note 0 falls in seconds 0 to
        // 599 and note 1 in 600 to 1199. The times thus rise with the note number and no two are
        // equal, so the sorted order is the same for both sides.
        note->setTimeStamp(start.addSecs(qint64(i) * 600 + random.bounded(600)));
        // The three remainders exclude one another: notes in a folder end in 3, starred ones in 7
        // and coloured ones in 1 or 6.
        if (i % 10 == 3)
            note->setFolder(folders[random.bounded(kFolders)]);
        note->setFavorite(i % 20 == 7 ? 1 : 0);
        if (i % 5 == 1)
            note->setNoteColor(QColor(kPalette[random.bounded(int(kPalette.size()))]));
    }
    // The later steps measure this store, so a failed save ends the program instead of giving
    // figures for an incomplete file.
    if (!context->save()) {
        std::fprintf(stderr, "save failed\n");
        std::exit(1);
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    // Any one folder serves for the "a folder" query. Its key is read after the save has written
    // the row.
    g_folder = folders[3];
    g_folderKey = g_folder->objectID().key();
    return ms;
}

// The raw baseline: the same rows into a new file with the same schema, one prepared insert.
double rawInsert()
{
    // Reads the schema from the store's own file, so insertAndSave must have run before.
    sqlite3 *source = nullptr;
    sqlite3_open(storePath().toUtf8().constData(), &source);
    std::vector<std::string> &schema = g_baseSchema;
    schema.clear();
    sqlite3_stmt *s = nullptr;
    // The backslash makes "_" a plain character in the patterns. Filtering on tbl_name also drops
    // the indexes that belong to the left-out tables. The order puts tables before indexes, since
    // an index cannot be created before its table; NOT NULL skips the automatic indexes, which
    // have no SQL of their own.
    sqlite3_prepare_v2(source,
                       "SELECT sql FROM sqlite_master WHERE sql NOT NULL AND name NOT LIKE "
                       "'sqlite_%' AND tbl_name NOT LIKE '%\\_folded' ESCAPE '\\' AND tbl_name "
                       "NOT LIKE '%\\_search%' ESCAPE '\\' ORDER BY type = 'index'",
                       -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        schema.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(source);

    const QString path = g_dir + "/raw.sqlite";
    QFile::remove(path);
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // In WAL mode FULL syncs the log at each commit, so the timed commit includes getting the data
    // to disk.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    for (const std::string &sql : schema)
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    // The draws below have to keep the order of insertAndSave: text, time, folder, colour. A draw
    // added or moved on one side alone changes all the data after it.
    QRandomGenerator random(42);
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1500000000000, Qt::UTC);
    QElapsedTimer timer;
    timer.start();
    // One transaction for all the rows; without it each insert would commit and sync by itself.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO Note (timeStamp, favorite, hasColor, "
                       "noteColorString, folder) VALUES (?, ?, ?, ?, ?)",
                       -1, &s, nullptr);
    sqlite3_stmt *textInsert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Note_noteText (pk, value) VALUES (?, ?)", -1, &textInsert,
                       nullptr);
    for (int i = 0; i < kNotes; ++i) {
        QString text = words(random, 1000, i);
        if (i % 10007 == 0)
            text.insert(text.size() / 2, QStringLiteral(" ZEPHYRINE "));
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_int64(
            s, 1, start.addSecs(qint64(i) * 600 + random.bounded(600)).toMSecsSinceEpoch());
        // The folder is bound before columns 2 to 4 because it is drawn before the colour. No
        // Folder rows are written to this file; the keys 1 to 10 just give the column the same
        // spread.
        if (i % 10 == 3)
            sqlite3_bind_int64(s, 5, 1 + random.bounded(kFolders));
        else
            sqlite3_bind_null(s, 5);
        sqlite3_bind_int64(s, 2, i % 20 == 7 ? 1 : 0);
        if (i % 5 == 1) {
            // Lower case is the form QColor::name() gives, and "=" in SQL tells "#E1F7D5" from
            // "#e1f7d5".
            const QByteArray colour =
                kPalette[random.bounded(int(kPalette.size()))].toLower().toUtf8();
            sqlite3_bind_int64(s, 3, 1);
            // The bytes are gone at the end of this block, before the statement runs, so sqlite3
            // has to take a copy.
            sqlite3_bind_text(s, 4, colour.constData(), int(colour.size()), SQLITE_TRANSIENT);
        } else {
            // A reset keeps the old bindings, so without these nulls a plain note would inherit
            // the colour of the last coloured one.
            sqlite3_bind_null(s, 3);
            sqlite3_bind_null(s, 4);
        }
        sqlite3_step(s);
        sqlite3_reset(s);
        // Must come between the two inserts: the text row takes the key of its note, and inserting
        // the text changes the last rowid.
        sqlite3_bind_int64(textInsert, 1, sqlite3_last_insert_rowid(db));
        sqlite3_bind_text(textInsert, 2, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        sqlite3_step(textInsert);
        sqlite3_reset(textInsert);
    }
    sqlite3_finalize(textInsert);
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double ms = timer.nsecsElapsed() / 1e6;
    // Moves the log's pages into the main file, outside the timing, so that the size read next
    // covers all the data.
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    g_rawFileBytes = QFileInfo(path).size();
    sqlite3_close(db);
    QFile::remove(path);
    // A leftover log or shared-memory file must not be found beside a new database of the same
    // name.
    QFile::remove(path + "-wal");
    QFile::remove(path + "-shm");
    return ms;
}

// One query in both forms: format and arguments make the store's predicate, where an empty format
// means no predicate, and rawSql with bindRaw does the same through sqlite3.
struct Query {
    const char *name;
    QString format;
    QVariantList arguments;
    const char *rawSql; // the same query on the same file with raw sqlite3
    // Called before each run of the statement, after its reset; it has to bind all the
    // placeholders in rawSql.
    std::function<void(sqlite3_stmt *)> bindRaw;
};

std::vector<Query> queries()
{
    // Needs g_folder from the stack now open, so call this after the store has been reopened and
    // the folder looked up. The cast stores the pointer in the variant under its base type.
    const QVariant folder = QVariant::fromValue(static_cast<ManagedObject *>(g_folder));
    const qint64 folderKey = g_folderKey;
    // main compares the row counts of both forms, so each raw query must select what its predicate
    // does. With 100,000 notes "favorites" gives 5000 rows. In the raw "more" query uncoloured
    // notes drop out, because NOT NULL IN (...) is null and not true.
    return {
        {"all notes by timeStamp",
         {},
         {},
         "SELECT pk FROM Note ORDER BY timeStamp DESC, pk DESC",
         [](sqlite3_stmt *) {}},
        {"inbox",
         "folder = %@ or folder = %@",
         {QVariant(), QVariant()},
         "SELECT pk FROM Note WHERE folder IS NULL ORDER BY timeStamp DESC, pk DESC",
         [](sqlite3_stmt *) {}},
        {"favorites",
         "favorite = %d",
         {1},
         "SELECT pk FROM Note WHERE favorite = ? ORDER BY timeStamp DESC, pk DESC",
         [](sqlite3_stmt *s) { sqlite3_bind_int(s, 1, 1); }},
        {"a folder",
         "folder = %@",
         {folder},
         "SELECT pk FROM Note WHERE folder = ? ORDER BY timeStamp DESC, pk DESC",
         [folderKey](sqlite3_stmt *s) { sqlite3_bind_int64(s, 1, folderKey); }},
        {"a colour",
         "noteColorString = %@",
         {"#feea3d"},
         "SELECT pk FROM Note WHERE noteColorString = ? ORDER BY timeStamp DESC, pk DESC",
         [](sqlite3_stmt *s) { sqlite3_bind_text(s, 1, "#feea3d", -1, SQLITE_STATIC); }},
        {"more",
         " NOT noteColorString IN %@ ",
         {kSidebarColours},
         "SELECT pk FROM Note WHERE NOT noteColorString IN (?,?,?,?,?,?,?) "
         "ORDER BY timeStamp DESC, pk DESC",
         [](sqlite3_stmt *s) {
             // Parameters count from 1, hence i + 1. Each c dies at the end of its turn, so
             // sqlite3 must copy it.
             for (int i = 0; i < kSidebarColours.size(); ++i) {
                 const QByteArray c = kSidebarColours[i].toUtf8();
                 sqlite3_bind_text(s, i + 1, c.constData(), -1, SQLITE_TRANSIENT);
             }
         }},
        {"search CONTAINS[c] rare word",
         "(noteText CONTAINS[c] %@)",
         {QString(kRareWord)},
         // sqlite3's LIKE folds ASCII only; ours folds all of Unicode.
         "SELECT pk FROM Note WHERE pk IN (SELECT pk FROM Note_noteText WHERE value LIKE ?) "
         "ORDER BY timeStamp DESC, pk DESC",
         [](sqlite3_stmt *s) { sqlite3_bind_text(s, 1, "%zephyrine%", -1, SQLITE_STATIC); }},
    };
}

void fetchOurs(benchmark::State &state, const Query &query)
{
    // The request and its predicate are built before the loop, so parsing the format is not part
    // of the time.
    ManagedObjectContext *context = g_stack->managedObjectContext();
    FetchRequest request("Note");
    if (!query.format.isEmpty())
        request.predicate = Predicate::withFormat(query.format, query.arguments);
    request.sortDescriptors = {{"timeStamp", false}};
    size_t count = 0;
    for (auto _ : state) {
        const auto notes = context->executeFetchRequest(request);
        // A failed fetch counts as 0 rows, which the closing table shows as a difference when the
        // raw query finds some.
        count = notes ? size_t(notes->size()) : 0;
        benchmark::DoNotOptimize(count);
    }
    state.counters["rows"] = double(count);
}

void fetchRaw(benchmark::State &state, const Query &query)
{
    // Uses a connection of its own and prepares the statement once, outside the timing. The loop
    // collects bare keys and makes no record objects, so the ratio shows what the store adds.
    sqlite3 *db = nullptr;
    sqlite3_open_v2(storePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, query.rawSql, -1, &s, nullptr);
    std::vector<qint64> keys;
    for (auto _ : state) {
        keys.clear();
        // sqlite3 refuses new bindings on a statement that has run and not been reset.
        sqlite3_reset(s);
        query.bindRaw(s);
        while (sqlite3_step(s) == SQLITE_ROW)
            keys.push_back(sqlite3_column_int64(s, 0));
        benchmark::DoNotOptimize(keys.data());
    }
    state.counters["rows"] = double(keys.size());
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// The fastest of three runs of `work`, in ms.
double bestOfThree(const std::function<void()> &work)
{
    // Larger than a real run can take, so the first run replaces it. Taking the minimum leaves out
    // the first run's cold caches and outside disturbances.
    double best = 1e12;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// One keystroke of the notes list's search: a CONTAINS[c] fetch, newest first.
double searchKeystroke(const QString &needle, qsizetype *rows)
{
    ManagedObjectContext *context = g_stack->managedObjectContext();
    FetchRequest request("Note");
    request.predicate = Predicate::withFormat("noteText CONTAINS[c] %@", {needle});
    request.sortDescriptors = {{"timeStamp", false}};
    // The predicate is ready by now, so the fetch alone is timed. A failed fetch sets rows to -1.
    return bestOfThree([&] {
        const auto notes = context->executeFetchRequest(request);
        *rows = notes ? notes->size() : -1;
    });
}

// The search as it was before the index: every text decoded, case folded and searched.
double foldedScan(const QString &needle, qsizetype *rows)
{
    // jm_contains is not built into sqlite3, so the statement has to go through the store's own
    // connection and not a plain one.
    SqliteStore *store =
        g_stack->managedObjectContext()->persistentStoreCoordinator()->sqliteStore();
    return bestOfThree([&] {
        // Preparing the statement is timed as well, three times over, as it would be for a real
        // search.
        Statement scan = store->prepare(
            "SELECT count(*) FROM Note_noteText WHERE jm_contains(value, ?, 1)", nullptr);
        scan.bindText(1, needle.toUtf8());
        *rows = scan.step() ? scan.integer(0) : -1;
    });
}

// Where a keystroke's time goes: finding the keys of the notes that hold the needle (the
// trigram index, or a scan of the folded copy for 1-2 characters), then the walk over the
// notes in the list's order that keeps those keys (as the store does when a needle matches
// many notes); the rest of a fetch makes the records.
QString keystrokeParts(const QString &needle)
{
    SqliteStore *store =
        g_stack->managedObjectContext()->persistentStoreCoordinator()->sqliteStore();
    // The model must have a Note entity with a noteText attribute; neither pointer is checked.
    const EntityDescription &entity = *store->model().entity("Note");
    const TextSearch::Needle prepared = TextSearch::prepare(needle);
    std::vector<qint64> keys;
    // When the lookup gives no value, the keys stay empty and the walk below finds no rows.
    const double lookup = bestOfThree([&] {
        keys = SearchIndex::keysContaining(*store, entity, *entity.attribute("noteText"), prepared)
                   .value_or(std::vector<qint64>{});
    });
    // One bit for each key: key 13 sets bit 5 of byte 1. With 100,000 notes the 12,564 bytes have
    // room for keys up to 100,511; the spare 64 bytes cover keys a little above the number of
    // notes.
    QByteArray bits(qsizetype(kNotes / 8 + 64), '\0');
    for (const qint64 key : keys)
        bits[key / 8] = char(bits[key / 8] | (1 << (key % 8)));
    const double walk = bestOfThree([&] {
        // The walk tests each key against the bitmap and counts the rows without making records,
        // so its time can be set against that of the whole fetch.
        Statement select = store->prepare(
            "SELECT pk FROM Note WHERE jm_has_key(pk, ?) ORDER BY timeStamp DESC, pk DESC",
            nullptr);
        select.bindBlob(1, bits);
        qint64 rows = 0;
        while (select.step())
            ++rows;
        benchmark::DoNotOptimize(rows);
    });
    return QStringLiteral("; keys found %1 ms, ordered walk %2 ms")
        .arg(lookup, 0, 'f', 2)
        .arg(walk, 0, 'f', 2);
}

void typeWord(const QString &word)
{
    // Takes the word as it grows: "project" gives "p", "pr" and so on, seven table rows in all.
    // Each prefix is searched through the store and by the full scan.
    for (qsizetype length = 1; length <= word.size(); ++length) {
        const QString typed = word.left(length);
        qsizetype rows = 0;
        qsizetype scanned = 0;
        const double ours = searchKeystroke(typed, &rows);
        const double scan = foldedScan(typed, &scanned);
        // Differing counts mean that the index and the scan disagree about what matches. The note
        // in the table then shows both numbers, and the run goes on.
        record(QStringLiteral("type \"%1\"").arg(typed), ours, scan,
               (rows == scanned ? QStringLiteral("%1 rows").arg(rows)
                                : QStringLiteral("rows differ: %1 vs %2").arg(rows).arg(scanned)) +
                   keystrokeParts(typed));
    }
}

qint64 tableBytes(const char *pattern)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(storePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *s = nullptr;
    // dbstat has a row for each page of the file, so the sum covers whole pages, free space
    // included. It exists only in sqlite3 libraries built with it; without it the prepare fails
    // and the result is -1.
    sqlite3_prepare_v2(db, "SELECT sum(pgsize) FROM dbstat WHERE name LIKE ? ESCAPE '\\'", -1, &s,
                       nullptr);
    // In the patterns "\_" is a plain underscore and "%" takes in all tables whose names go on
    // from there, such as those behind a search table.
    sqlite3_bind_text(s, 1, pattern, -1, SQLITE_STATIC);
    const qint64 bytes = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return bytes;
}

// Mean ms of saving `times` new notes of `text` one by one, and of changing one's text.
std::pair<double, double> saveCost(const QString &text, int times)
{
    // The notes stay in the store, so the searches that run afterwards see them too.
    ManagedObjectContext *context = g_stack->managedObjectContext();
    QElapsedTimer timer;
    double inserts = 0;
    double edits = 0;
    for (int i = 0; i < times; ++i) {
        auto *note = qobject_cast<Note *>(context->insertNewObjectForEntityForName("Note"));
        // The number makes each new text different. The edit below moves it from the end to the
        // front, so the changed text differs near its start and not just in its last characters.
        note->setNoteText(text + QString::number(i));
        // Starts after the text is set, so the save alone is timed.
        timer.start();
        if (!context->save()) {
            std::fprintf(stderr, "save failed\n");
            std::exit(1);
        }
        inserts += timer.nsecsElapsed() / 1e6;
        note->setNoteText(QString::number(i) + text);
        timer.start();
        if (!context->save()) {
            std::fprintf(stderr, "save failed\n");
            std::exit(1);
        }
        edits += timer.nsecsElapsed() / 1e6;
    }
    return {inserts / times, edits / times};
}

// The same saves with raw sqlite3 into a file with the same tables but no search index.
std::pair<double, double> rawSaveCost(const QString &text, int times)
{
    // Works on a file of its own, built from g_baseSchema, which rawInsert must have filled.
    const QString path = g_dir + "/raw-save.sqlite";
    QFile::remove(path);
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    for (const std::string &sql : g_baseSchema)
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt *row = nullptr;
    sqlite3_stmt *value = nullptr;
    sqlite3_stmt *update = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Note (timeStamp) VALUES (0)", -1, &row, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO Note_noteText (pk, value) VALUES (?, ?)", -1, &value,
                       nullptr);
    sqlite3_prepare_v2(db, "UPDATE Note_noteText SET value = ? WHERE pk = ?", -1, &update, nullptr);
    QElapsedTimer timer;
    double inserts = 0;
    double edits = 0;
    for (int i = 0; i < times; ++i) {
        // Both texts are turned into UTF-8 before the timer starts, so that conversion is not part
        // of the raw time.
        const QByteArray first = (text + QString::number(i)).toUtf8();
        const QByteArray second = (QString::number(i) + text).toUtf8();
        timer.start();
        // Each insert and each edit gets its own transaction and so its own sync, to match the
        // separate save() calls in saveCost.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_step(row);
        sqlite3_reset(row);
        // Read before the text row goes in; the edit below uses the same key to find that row.
        const qint64 key = sqlite3_last_insert_rowid(db);
        sqlite3_bind_int64(value, 1, key);
        sqlite3_bind_text(value, 2, first.constData(), int(first.size()), SQLITE_TRANSIENT);
        sqlite3_step(value);
        sqlite3_reset(value);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        inserts += timer.nsecsElapsed() / 1e6;
        timer.start();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_text(update, 1, second.constData(), int(second.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(update, 2, key);
        sqlite3_step(update);
        sqlite3_reset(update);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        edits += timer.nsecsElapsed() / 1e6;
    }
    // The statements have to be finalized first, as sqlite3_close refuses to close a connection
    // that still has some.
    sqlite3_finalize(row);
    sqlite3_finalize(value);
    sqlite3_finalize(update);
    sqlite3_close(db);
    QFile::remove(path);
    QFile::remove(path + "-wal");
    QFile::remove(path + "-shm");
    return {inserts / times, edits / times};
}

// Keeps the mean time of every run by name, for the ratio table.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // The time comes in the unit of the benchmark, which is ms because main registers them
            // all with kMillisecond. When a name is reported again, the last value stays.
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
            rows[run.benchmark_name()] =
                run.counters.count("rows") ? double(run.counters.at("rows")) : 0;
        }
        // Keeps the usual console output, which this override would otherwise replace.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times; // ms
    std::map<std::string, double> rows;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Takes the library's own flags, such as --benchmark_filter, out of argv.
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    // Setting JM_BENCH_KEEP to any text keeps the directory, so the store file can be looked at
    // after the run.
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("JM_BENCH_KEEP"));
    g_dir = dir.path();

    // A statement of its own, because rawInsert reads the schema from the file made here, and the
    // order in which call arguments are evaluated is not fixed.
    const double insertMs = insertAndSave();
    record("insert + save 100,000 notes", insertMs, rawInsert());

    g_stack.reset(); // frees the inserted notes; what follows starts from the file
    // Gives the freed heap back to the system, so that the resident figures of the later rows do
    // not still include the inserted notes.
    malloc_trim(0);
    QElapsedTimer timer;
    timer.start();
    g_stack = std::make_unique<PersistentStack>(g_dir);
    const double reopenMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    {
        sqlite3 *db = nullptr;
        sqlite3_open(storePath().toUtf8().constData(), &db);
        // sqlite3_open alone reads nothing from the file; the first statement makes it read the
        // header and the schema.
        sqlite3_exec(db, "SELECT value FROM jm_metadata", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    record("reopen", reopenMs, timer.nsecsElapsed() / 1e6);

    ManagedObjectContext *context = g_stack->managedObjectContext();
    // The old pointer went with the first stack. The new context finds the same folder by a URI
    // made of the store's identifier and the key.
    g_folder = qobject_cast<Folder *>(context->objectWithURI(
        QStringLiteral("jotmark-record://%1/Folder/p%2")
            .arg(context->persistentStoreCoordinator()->persistentStores().first()->identifier())
            .arg(g_folderKey)));
    {
        // The first fetch makes one record object per note; no value is read.
        FetchRequest request("Note");
        request.sortDescriptors = {{"timeStamp", false}};
        timer.restart();
        const auto notes = context->executeFetchRequest(request);
        const double coldMs = timer.nsecsElapsed() / 1e6;
        // There is no raw baseline. The count of unread records shows whether the fetch made them
        // without loading their values.
        record("first fetch of all notes (makes the records)", coldMs, 0,
               QStringLiteral("%1 rows, %2 of them unread")
                   .arg(notes->size())
                   .arg(std::count_if(notes->begin(), notes->end(),
                                      [](ManagedObject *n) { return n->isFault(); })));
    }

    // The registered functions hold references into this vector, so it must stay alive and
    // unchanged until the benchmarks have run.
    const std::vector<Query> all = queries();
    for (const Query &query : all) {
        benchmark::RegisterBenchmark((std::string("ours/") + query.name).c_str(),
                                     [&query](benchmark::State &s) { fetchOurs(s, query); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("raw/") + query.name).c_str(),
                                     [&query](benchmark::State &s) { fetchRaw(s, query); })
            ->Unit(benchmark::kMillisecond);
    }
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    for (const Query &query : all) {
        const std::string ours = std::string("ours/") + query.name;
        const std::string raw = std::string("raw/") + query.name;
        // A benchmark left out by --benchmark_filter has no entry, so the lookup gives 0; a raw
        // time of 0 then prints as "-".
        record(query.name, collector.times[ours], collector.times[raw],
               collector.rows[ours] == collector.rows[raw]
                   ? QStringLiteral("%1 rows").arg(collector.rows[ours])
                   : QStringLiteral("rows differ: %1 vs %2")
                         .arg(collector.rows[ours])
                         .arg(collector.rows[raw]));
    }

    // "Markdown" is in nearly every note, in every language.
    for (const QString &word : {QStringLiteral("project"), QStringLiteral("заметка"),
                                QStringLiteral("zephyrine"), QStringLiteral("Markdown")})
        typeWord(word);
    const auto mb = [](qint64 bytes) { return QString::number(bytes / 1048576.0, 'f', 1); };
    // Measured before the large notes are saved below, so the sizes belong to the original set of
    // notes.
    record("search index size", 0, 0,
           QStringLiteral("texts %1 MB, folded copy %2 MB, trigram index %3 MB; file %4 MB, "
                          "%5 MB without the index")
               .arg(mb(tableBytes("Note\\_noteText")), mb(tableBytes("Note\\_noteText\\_folded%")),
                    mb(tableBytes("Note\\_noteText\\_search%")), mb(QFileInfo(storePath()).size()),
                    mb(g_rawFileBytes)));
    {
        QString withEmoji = words(*QRandomGenerator::global(), 5 * 1024 * 1024, 1);
        // An emoji takes two UTF-16 units, a surrogate pair, which the folding has to handle as
        // one character. The text grows as the loop runs, which makes some 5,250 insertions.
        for (qsizetype i = 0; i < withEmoji.size(); i += 1000)
            withEmoji.insert(i, QStringLiteral("\U0001F600"));
        // Both foldings write here, so the printed length is that of the later one, Qt's.
        qsizetype size = 0;
        const double ours = bestOfThree([&] { size = TextSearch::fold(withEmoji).size(); });
        const double qt = bestOfThree([&] { size = withEmoji.toCaseFolded().size(); });
        record("case fold a 5 MB note with emoji", ours, qt,
               QStringLiteral("baseline: Qt's own folding; %1 units").arg(size));
    }
    // The small text is Russian and the large one accented, so neither is plain ASCII. They come
    // from the global generator and differ from run to run.
    const QString kilobyte = words(*QRandomGenerator::global(), 1000, 0);
    const QString fiveMegabytes = words(*QRandomGenerator::global(), 5 * 1024 * 1024, 1);
    // The large note is saved three times instead of 20 to keep the run short; the results are
    // means, so the two can still be read side by side.
    for (const auto &[name, text, times] :
         {std::tuple{"1 KB", kilobyte, 20}, std::tuple{"5 MB", fiveMegabytes, 3}}) {
        const auto ours = saveCost(text, times);
        const auto raw = rawSaveCost(text, times);
        record(QStringLiteral("save a new %1 note").arg(name), ours.first, raw.first,
               QStringLiteral("baseline: raw sqlite3 without the index"));
        record(QStringLiteral("save a changed %1 note").arg(name), ours.second, raw.second);
    }

    // The saves above left notes of 5 MB, too long for the index, that every search scans.
    for (const char *typed : {"zep", "project", "markdown"}) {
        qsizetype rows = 0;
        const double ours = searchKeystroke(QString::fromUtf8(typed), &rows);
        // No folded scan is run here, so these rows have no ratio. They are to be read against the
        // rows for the same prefixes typed earlier.
        record(QStringLiteral("type \"%1\", with 5 MB notes").arg(typed), ours, 0,
               QStringLiteral("%1 rows").arg(rows));
    }

    std::printf("\n%-46s %10s %10s %7s %8s %8s  %s\n", "operation", "ours ms", "sqlite3 ms",
                "ratio", "peak MB", "RSS MB", "");
    for (const Figure &f : g_figures) {
        // A ratio of 2.00 means that the store takes twice as long as the baseline. The test keeps
        // rows without a baseline from dividing by zero.
        const QString ratio = f.raw > 0 ? QString::number(f.ours / f.raw, 'f', 2) : QString("-");
        std::printf("%-46s %10.2f %10.2f %7s %8ld %8ld  %s\n", qPrintable(f.name), f.ours, f.raw,
                    qPrintable(ratio), f.peakMB, f.residentMB, qPrintable(f.note));
    }
    std::printf("The search folds case over all of Unicode; sqlite3's LIKE, its baseline, "
                "folds ASCII only. The baseline of each typed keystroke is the folded scan of "
                "every text that the search index replaced.\n");
    // g_stack is a global and would otherwise outlive main's locals: the store has to close while
    // the application object and the temporary directory still exist.
    g_stack.reset();
    return 0;
}
