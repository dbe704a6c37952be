// recordstore_save_loop <store file> <model bundle>
// Inserts one note at a time and saves it; after each save that returned true it prints the
// note's number on its own line, so the parent knows which notes must survive a kill.
#include "platform/recordstore/ManagedObject.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/recordstore/ManagedObjectModel.h"
#include "platform/recordstore/PersistentStoreCoordinator.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: recordstore_save_loop <store file> <model bundle>\n");
        return 2;
    }
    StoreError error;
    auto model = ManagedObjectModel::fromBundle(QString::fromLocal8Bit(argv[2]), &error);
    auto coordinator = model ? std::make_shared<PersistentStoreCoordinator>(model) : nullptr;
    if (!coordinator ||
        !coordinator->addPersistentStore(RecordStore::SQLiteStoreType, {},
                                         QString::fromLocal8Bit(argv[1]), {}, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error.description()));
        return 1;
    }
    ManagedObjectContext context;
    context.setPersistentStoreCoordinator(coordinator);
    const qsizetype existing =
        context.countForFetchRequest(FetchRequest(QStringLiteral("Note"))).value_or(0);
    const QString filler(4000, QLatin1Char('x'));
    for (qint64 n = existing + 1;; ++n) {
        ManagedObject *note = context.insertNewObjectForEntityForName(QStringLiteral("Note"));
        note->setValue(QStringLiteral("note %1\n").arg(n) + filler, QStringLiteral("noteText"));
        if (!context.save(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error.description()));
            return 1;
        }
        std::printf("%lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    }
}
