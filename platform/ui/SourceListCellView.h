#pragma once

#include <QIcon>
#include <QString>

struct SourceListTextField;

// Told about the edits of a row's name field while the user types into it.
class SourceListTextFieldDelegate {
public:
    virtual ~SourceListTextFieldDelegate() = default;
    // After every change of the field's text; `field.stringValue` holds the new text.
    virtual void controlTextDidChange(SourceListTextField &field) = 0;
};

// The name field of a row view. Only an editable field can be edited in place.
struct SourceListTextField {
    int tag = 0;
    QString stringValue;
    bool editable = false;
    bool selectable = false;
    SourceListTextFieldDelegate *delegate = nullptr;
};

struct SourceListImageView {
    QIcon image; // an icon marked as a mask (QIcon::isMask) is drawn in the row's text colour
};

struct SourceListBadgeView {
    bool hidden = false;
};

// How a row view draws: in the list's own palette, as dark (light text on a dark material) or
// as light (dark text on a light material).
enum class SourceListAppearance { Inherited, VibrantDark, LightContent };
enum class SourceListBackgroundStyle { Normal, Light };

// What a source list shows for one row: made by the list from a registered identifier
// ("HeaderCell" for group rows, "MainCell" for the others), filled by the list's delegate and
// painted by the painter registered under its identifier. Rows are painted, not widgets.
class SourceListTableCellView {
public:
    explicit SourceListTableCellView(const QString &identifier) : m_identifier(identifier) {}

    QString identifier() const { return m_identifier; }

    SourceListTextField textField;
    SourceListImageView imageView;
    SourceListBadgeView badgeView;
    SourceListAppearance appearance = SourceListAppearance::Inherited;
    SourceListBackgroundStyle backgroundStyle = SourceListBackgroundStyle::Normal;

    // Whether the row draws dark: light text on a dark material.
    bool drawsDark() const
    {
        return appearance == SourceListAppearance::VibrantDark &&
               backgroundStyle != SourceListBackgroundStyle::Light;
    }

private:
    QString m_identifier;
};
