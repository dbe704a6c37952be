#pragma once

// Something that may hold an edit not yet handed to its model (a bound text field while
// the user types). A record context asks every registered editor to commit before it saves.
class Editor {
public:
    virtual ~Editor() = default;
    // Hands the pending edit to the model; false when the editor refuses (invalid input).
    virtual bool commitEditing() = 0;
    // Drops the pending edit.
    virtual void discardEditing() = 0;
};
