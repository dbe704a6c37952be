// Keys: the search field's commands, keys that reach the pane, the row menu and the focus
// moves between the search field, the table and the editor.
#include "library/MasterViewController.h"

#include "editor/CTextView.h"
#include "library/NotesListView.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

namespace {

// The first character of the key, Return and Enter giving a carriage return.
std::optional<char16_t> firstCharacter(const QKeyEvent &event)
{
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)
        return u'\r';
    const QString text = event.text();
    if (text.isEmpty())
        return std::nullopt;
    return text.front().unicode();
}

} // namespace

bool MasterViewController::control(QWidget *control, QWidget *, const QString &command)
{
    QLineEdit *field = searchField();
    if (!field || control != field)
        return false;
    if (command == QLatin1String("moveDown:")) {
        makeFirstResponder(notesTableView());
        return true;
    }
    if (command == QLatin1String("cancelOperation:")) {
        {
            // The filter runs once, below, not also for the emptied text.
            const QSignalBlocker blocker(field);
            field->clear();
        }
        updateFilter(field);
        makeFirstResponder(notesTableView());
        return true;
    }
    if (command == QLatin1String("insertNewline:")) {
        const QString text = field->text();
        if (text.size() >= 2)
            addNote(text);
        makeFirstResponder(noteTextView());
        return true;
    }
    return false;
}

bool MasterViewController::keyDown(QKeyEvent *event)
{
    const std::optional<char16_t> character = firstCharacter(*event);
    if (!character || (*character != u'\r' && *character != 0))
        return false;
    makeFirstResponder(noteTextView());
    return true;
}

bool MasterViewController::keyUp(QKeyEvent *event)
{
    const std::optional<char16_t> character = firstCharacter(*event);
    if (!character)
        return false;
    if (*character == 27)
        makeFirstResponder(notesTableView());
    return true;
}

void MasterViewController::editNote()
{
    makeFirstResponder(noteTextView());
}

void MasterViewController::beginSearchNote(QObject *)
{
    QLineEdit *field = searchField();
    field->selectAll();
    field->setFocus(Qt::ShortcutFocusReason);
    field->deselect();
    field->setCursorPosition(int(field->text().size()));
}

QMenu *MasterViewController::tableView(QAbstractItemView *, const QList<int> &)
{
    auto *menu = new QMenu;
    QAction *add =
        menu->addAction(QStringLiteral("New Note"), this, [this] { addNoteAction(this); });
    add->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    // The key shown as U+232B (erase to the left) is Backspace.
    QAction *remove =
        menu->addAction(QStringLiteral("Delete Note"), this, [this] { deleteNoteAction(this); });
    remove->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backspace));
    menu->addSeparator();
    menu->addAction(QStringLiteral("Share..."), this, [this] { shareNoteAction(this); });
    return menu;
}
