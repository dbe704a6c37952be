#pragma once

#include "platform/foundation/Defaults.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "store/Folder.h"
#include "store/Note.h"
#include "store/PersistentStack.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

#include <memory>

// A note store in a temporary folder, under a home of its own, with the defaults the notes pane
// reads. Fixtures built on it make their controllers after SetUp() and drop them before
// TearDown().
class NotesStoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Defaults::resetStandard();
        Defaults::standard().registerDefaults(
            {{"markdownEnabled", true}, {"editorFontName", "Avenir"}, {"editorFontSize", 14}});
        m_stack = std::make_unique<PersistentStack>(m_dir.path());
    }

    void TearDown() override
    {
        m_stack.reset();
        Defaults::resetStandard();
    }

    ManagedObjectContext *context() const { return m_stack->managedObjectContext(); }

    Note *newNote(const QString &text, const QDateTime &stamp = {}, Folder *folder = nullptr)
    {
        auto *note = qobject_cast<Note *>(context()->insertNewObjectForEntityForName("Note"));
        note->setNoteText(text);
        note->setTimeStamp(stamp.isValid() ? stamp : QDateTime::currentDateTime());
        note->setFolder(folder);
        return note;
    }
    Folder *newFolder(const QString &name)
    {
        auto *folder = qobject_cast<Folder *>(context()->insertNewObjectForEntityForName("Folder"));
        folder->setFolderName(name);
        return folder;
    }

private:
    QTemporaryDir m_dir;
    TestSupport::TempHome m_home;
    std::unique_ptr<PersistentStack> m_stack;
};
