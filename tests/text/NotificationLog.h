/*
 * Listens on the default NotificationCenter for as long as it lives and keeps the name of each
 * text notification with the string the view had at that moment. Entries at the same index in the
 * two lists belong together.
 */
#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/text/TextView.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <vector>

// Counts the view's text notifications, in order.
class NotificationLog {
public:
    // The view is held by reference and has to outlive the log.
    explicit NotificationLog(TextView &view) : m_view(view)
    {
        for (const QString &name : {NSTextDidBeginEditingNotification, NSTextDidChangeNotification,
                                    NSTextDidEndEditingNotification}) {
            m_tokens.push_back(NotificationCenter::defaultCenter().addObserver(
                name, &view, nullptr, [this](const Notification &n) {
                    EXPECT_EQ(n.sender(), &m_view);
                    names.append(n.name);
                    texts.append(m_view.string());
                }));
        }
    }
    // The observers capture this, so they must be gone before the lists are.
    ~NotificationLog()
    {
        for (ObserverToken t : m_tokens)
            NotificationCenter::defaultCenter().removeObserver(t);
    }
    qsizetype changes() const { return names.count(NSTextDidChangeNotification); }

    QStringList names;
    QStringList texts; // the view's string when each was posted

private:
    TextView &m_view;
    std::vector<ObserverToken> m_tokens;
};
