#pragma once

#include <memory>

class QPagedPaintDevice;
class QTextDocument;
class QWidget;
class TextView;

// Printing a text view: its text as laid out in the view, in the view's fonts and with the
// looks its attribute runs give it (a note's highlighting), on the pages of a printer.
namespace TextViewPrinting {

// Shows the print panel as a sheet on the view's window, starting from the shared print
// settings, and returns at once. When the user prints, the settings keep what the panel
// chose and the text as it is then goes to the chosen printer.
void print(TextView &view);

// A copy of the view's text that prints as the view shows it.
std::unique_ptr<QTextDocument> printableCopy(const TextView &view);

// Prints the view's text on the device; false when it could not be printed.
bool printTo(const TextView &view, QPagedPaintDevice &device);

} // namespace TextViewPrinting
