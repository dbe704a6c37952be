#pragma once

#include "platform/markdown/MarkdownElements.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

// The highlighting style-sheet reader: a parsed sheet of attribute lists per rule, and the
// style-sheet parse and free operations. Plain C++.

// Element type of the attributes of the three editor rules (outside 0 to 23).
inline constexpr std::int32_t pmh_EDITOR_RULE = 100;              // "editor"
inline constexpr std::int32_t pmh_EDITOR_CURRENT_LINE_RULE = 101; // "editor-current-line"
inline constexpr std::int32_t pmh_EDITOR_SELECTION_RULE = 102;    // "editor-selection"

// Attribute types; which member of pmh_attr_value holds the value.
enum pmh_attr_type : std::int32_t {
    pmh_attr_type_foreground_color = 0, // "color", "foreground", "foreground-color"; value.color
    pmh_attr_type_background_color = 1, // "background", "background-color"; value.color
    pmh_attr_type_caret_color = 2,      // "caret", "caret-color"; value.color
    pmh_attr_type_font_size_pt = 3,     // "font-size"; value.size
    pmh_attr_type_font_family = 4,      // "font-family"; value.text
    pmh_attr_type_font_style = 5,       // "font-style"; value.styles
    pmh_attr_type_other = 6,            // any other name; value.text
};

// A colour; each component 0 to 255. Six hex digits give alpha 255, eight are AARRGGBB.
struct pmh_attr_argb_color {
    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;
    std::int32_t alpha = 0;
};

// A font size in points; relative sizes ("+2", "-1") add to the base font's size.
struct pmh_attr_font_size {
    std::int32_t size_pt = 0;
    bool is_relative = false;
};

struct pmh_attr_font_styles {
    bool italic = false;
    bool bold = false;
    bool underlined = false;
};

// The value of an attribute; only the member named by its type is meaningful.
struct pmh_attr_value {
    pmh_attr_argb_color color;
    pmh_attr_font_size size;
    std::string text; // UTF-8, without surrounding white space
    pmh_attr_font_styles styles;
};

// One attribute of a rule, chained to the next attribute of the same rule.
struct pmh_style_attribute {
    std::int32_t lang_element_type = 0; // the rule's element type, or one of pmh_EDITOR_*_RULE
    pmh_attr_type type = pmh_attr_type_other;
    std::string name; // as written in the sheet
    pmh_attr_value value;
    pmh_style_attribute *next = nullptr;
};

// A parsed sheet. Each list holds a rule's attributes in the reverse of their sheet order, so a
// consumer walking from the head and letting each attribute overwrite the previous ends with the
// first occurrence in the sheet. Not copyable: the lists point into its storage.
struct pmh_StyleSheet {
    pmh_StyleSheet() = default;
    pmh_StyleSheet(const pmh_StyleSheet &) = delete;
    pmh_StyleSheet &operator=(const pmh_StyleSheet &) = delete;

    pmh_style_attribute *editor_styles = nullptr;              // "editor", or nullptr
    pmh_style_attribute *editor_current_line_styles = nullptr; // "editor-current-line", or nullptr
    pmh_style_attribute *editor_selection_styles = nullptr;    // "editor-selection", or nullptr
    // Element rules in order of appearance (not by type, not merged); a slot is nullptr when its
    // rule's attributes were all dropped, and the slots after the last rule are nullptr.
    pmh_style_attribute *element_styles[pmh_NUM_LANG_TYPES] = {};

    // Owns every attribute the lists point to.
    std::deque<pmh_style_attribute> storage;
};

// Called once per problem found, in the order found: the message (NUL-terminated UTF-8; a
// quoted character may be a single byte of a longer sequence, so it need not be valid UTF-8),
// its line number from 1, and the context given to the parse.
using pmh_stylesheet_error_callback = void (*)(const char *message, int line_number, void *context);

// Releases a parsed sheet; nullptr is allowed.
void pmh_free_style_sheet(pmh_StyleSheet *sheet);

struct pmh_StyleSheetDeleter {
    void operator()(pmh_StyleSheet *sheet) const { pmh_free_style_sheet(sheet); }
};
using pmh_StyleSheetPtr = std::unique_ptr<pmh_StyleSheet, pmh_StyleSheetDeleter>;

// Parses a NUL-terminated UTF-8 style sheet. Never fails and never returns null; problems are
// reported through `error_callback` (when not null) and the rest of the sheet still applies.
pmh_StyleSheetPtr pmh_parse_style_sheet(const char *text,
                                        pmh_stylesheet_error_callback error_callback,
                                        void *context);
