/*
 * Gives each test a store of its own: SetUp() makes a temporary folder, and open() builds model,
 * coordinator, store and context on one file in it. Tests work in memory through note() and
 * fetch(), write with save(), and call open() again to read back what reached the file. Two
 * helpers bypass these objects with direct SQLite connections, to change or inspect the file
 * itself.
 */
#pragma once

#include "platform/foundation/ResourceBundle.h"
#include "platform/recordstore/FetchRequest.h"
#include "platform/recordstore/ManagedObject.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/recordstore/ManagedObjectModel.h"
#include "platform/recordstore/PersistentStoreCoordinator.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include <sqlite3.h>

// A context over the application's model and a store file in a temporary folder.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath("PageletCloud.sqlite");
        open();
    }

    static QString modelBundle()
    {
        return ResourceBundle::main().pathForResource("Pagelet", "momd", "model");
    }

    // Without these options a file of an older model version is refused with IncompatibleVersion,
    // as the migration tests check.
    static QVariantMap migrating()
    {
        return {{RecordStore::MigratePersistentStoresAutomaticallyOption, true},
                {RecordStore::InferMappingModelAutomaticallyOption, true}};
    }

    // A new context on the same file (the old one is dropped first).
    void open()
    {
        m_context.reset();
        StoreError error;
        auto model = ManagedObjectModel::fromBundle(modelBundle(), &error);
        ASSERT_TRUE(model) << error.description().toStdString();
        // The assignment gives up the fixture's hold on the old coordinator before the same file
        // is added again below. Nothing is saved on the way, so call save() before reopening to
        // keep changes.
        m_coordinator = std::make_shared<PersistentStoreCoordinator>(model);
        m_store = m_coordinator->addPersistentStore(RecordStore::SQLiteStoreType, {}, m_path,
                                                    migrating(), &error);
        ASSERT_TRUE(m_store) << error.description().toStdString();
        m_context = std::make_unique<ManagedObjectContext>();
        m_context->setPersistentStoreCoordinator(m_coordinator);
    }

    ManagedObject *note(const QString &text)
    {
        // The note exists only in the context until save() is called.
        ManagedObject *n = m_context->insertNewObjectForEntityForName("Note");
        n->setValue(text, "noteText");
        return n;
    }

    QList<ManagedObject *> fetch(const QString &entity, const QString &format = {},
                                 const QVariantList &arguments = {},
                                 const QList<SortDescriptor> &sort = {})
    {
        FetchRequest request(entity);
        if (!format.isEmpty())
            request.predicate = Predicate::withFormat(format, arguments);
        request.sortDescriptors = sort;
        StoreError error;
        const auto result = m_context->executeFetchRequest(request, &error);
        // A failed fetch is recorded but does not stop the test: the caller gets an empty list, so
        // check the size before indexing into it.
        EXPECT_TRUE(result) << error.description().toStdString();
        return result.value_or(QList<ManagedObject *>{});
    }

    // The notes' texts, in order.
    static QStringList texts(const QList<ManagedObject *> &objects)
    {
        QStringList result;
        for (ManagedObject *o : objects)
            result.append(o->valueForKey("noteText").toString());
        return result;
    }

    bool save()
    {
        StoreError error;
        const bool ok = m_context->save(&error);
        // Records the failure with its description; callers wrap the call in ASSERT_TRUE when
        // going on would make no sense.
        EXPECT_TRUE(ok) << error.description().toStdString();
        return ok;
    }

    // SQL run on the store file through a connection of its own, as another writer would.
    void sqlBehindTheContext(const QString &sql) const
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(m_path.toUtf8().constData(), &db), SQLITE_OK);
        char *message = nullptr;
        // Several statements separated by semicolons may be passed; they run in order up to the
        // first error. Tests that alter tables or rows this way drop the context and coordinator
        // first and call open() afterwards.
        EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message), SQLITE_OK)
            << message;
        sqlite3_free(message);
        sqlite3_close(db);
    }

    // The first column of the first row of `sql`, as text, read through a connection of its
    // own ("(none)" for no row or NULL).
    QString queryFile(const QString &sql) const
    {
        sqlite3 *db = nullptr;
        QString result = QStringLiteral("(none)");
        if (sqlite3_open_v2(m_path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK) {
            sqlite3_stmt *statement = nullptr;
            // A statement that cannot be prepared also ends as "(none)", so it differs from a
            // count of zero, which reads "0". The type is asked before the text, since converting
            // the value can make the type undefined.
            if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) ==
                    SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW &&
                sqlite3_column_type(statement, 0) != SQLITE_NULL)
                result = QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return result;
    }

    // Members are destroyed in reverse order: the context and the coordinator go before the
    // folder, which QTemporaryDir deletes with the store file in it.
    QTemporaryDir m_dir;
    QString m_path;
    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
    PersistentStore *m_store = nullptr;
    std::unique_ptr<ManagedObjectContext> m_context;
};
