/*
 * Gives each test a pad in the shared status item, a store in a temporary folder and a count of
 * the posts made. SetUp builds the stack, then the pad on its context, then the presentation and
 * the observer, and TearDown undoes this from the observer back to the stack. open() and close()
 * go through the status item, so the pad meets the same calls as in use.
 */
#pragma once

#include "app/DraftsPadViewController.h"
#include "editor/CTextView.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/shell/StatusItem.h"
#include "store/Note.h"
#include "store/PersistentStack.h"

#include <QIcon>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// A pad presented in the status item over a store of its own, with the launch's defaults.
class PadFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Defaults::standard().registerDefaults(
            {{"markdownEnabled", true}, {"editorFontName", "Avenir"}, {"editorFontSize", 14}});
        // Registered defaults count only where nothing is stored, so values stored by an earlier
        // test in the same process are removed.
        for (const char *key : {"markdownEnabled", "editorFontName", "editorFontSize"})
            Defaults::standard().removeObjectForKey(key);
        m_stack = std::make_unique<PersistentStack>(m_dir.path());
        auto pad = DraftsPadViewController::viewController();
        pad->setManagedObjectContext(context());
        // Taken before the move below, which hands the pad to the status item. The fixture keeps
        // only this non-owning pointer.
        m_pad = pad.get();
        StatusItem::sharedInstance().presentStatusItemWithImage(QIcon(), std::move(pad));
        m_posts = NotificationCenter::defaultCenter().addObserver(
            "kiCloudDataChanged", nullptr, nullptr, [this](const Notification &n) {
                ++m_postCount;
                // Runs on each post, so every test also checks that the notification carries no
                // object.
                EXPECT_FALSE(n.object.isValid());
            });
    }

    void TearDown() override
    {
        // The observer captures this fixture, so it must be gone before the fixture is destroyed.
        NotificationCenter::defaultCenter().removeObserver(m_posts);
        // The pad works on the stack's context, so the status item is reset while the stack still
        // exists.
        StatusItem::resetSharedInstance();
        m_stack.reset();
    }

    ManagedObjectContext *context() const { return m_stack->managedObjectContext(); }
    DraftsPadViewController *pad() const { return m_pad; }
    CTextView *editor() const { return m_pad->noteTextView(); }

    void open() { StatusItem::sharedInstance().showStatusItemWindow(); }
    void close() { StatusItem::sharedInstance().dismissStatusItemWindow(); }
    bool isOpen() const { return StatusItem::sharedInstance().isStatusItemWindowShown(); }

    QList<Note *> notes() const
    {
        QList<Note *> result;
        // A failed fetch gives an empty list and so looks the same as a store without notes.
        for (ManagedObject *o : context()
                                    ->executeFetchRequest(FetchRequest("Note"))
                                    .value_or(QList<ManagedObject *>{}))
            result.append(qobject_cast<Note *>(o));
        return result;
    }

    // The notes as another run reading the store file sees them.
    QStringList savedTexts() const
    {
        // A second stack on the same folder sees saved changes only; what is still pending in
        // context() does not appear.
        PersistentStack reader(m_dir.path());
        QStringList texts;
        for (ManagedObject *o : reader.managedObjectContext()
                                    ->executeFetchRequest(FetchRequest("Note"))
                                    .value_or(QList<ManagedObject *>{}))
            texts.append(qobject_cast<Note *>(o)->noteText());
        // Texts are returned and not records, because the reader and its context end with this
        // call.
        return texts;
    }

    // Declared before m_stack and so destroyed after it: the folder outlasts the stack that uses
    // it.
    QTemporaryDir m_dir;
    std::unique_ptr<PersistentStack> m_stack;
    DraftsPadViewController *m_pad = nullptr;
    ObserverToken m_posts = 0;
    int m_postCount = 0;
};
