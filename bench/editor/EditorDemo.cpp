// editor-demo: a Markdown file in the note editor, in a window of its own.
//
//   editor-demo [FILE.md] [--font FAMILY] [--size POINTS] [--grab IMAGE.png]
//
// Without a file it opens the bundled demo note. --grab saves a picture of the window once
// the whole text is highlighted, then quits.
#include "editor/CTextView.h"
#include "editor/MarkdownStyler.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPalette>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("jotmark-notes"));

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Opens a Markdown file in the note editor."));
    options.addHelpOption();
    options.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The Markdown file."));
    const QCommandLineOption family(QStringLiteral("font"), QStringLiteral("Font family."),
                                    QStringLiteral("family"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Font size in points."),
                                  QStringLiteral("points"), QStringLiteral("14"));
    const QCommandLineOption grab(QStringLiteral("grab"),
                                  QStringLiteral("Save a picture of the window and quit."),
                                  QStringLiteral("image"));
    options.addOptions({family, size, grab});
    options.process(app);

    const QString path = options.positionalArguments().value(0, QStringLiteral(JM_DEMO_NOTE));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "editor-demo: cannot read %s\n", qPrintable(path));
        return 1;
    }

    QWidget window;
    window.setWindowTitle(
        QStringLiteral("%1 \u2014 Jotmark editor").arg(QFileInfo(path).fileName()));
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *editor = new CTextView(&window);
    editor->setFrameShape(QFrame::NoFrame);
    layout->addWidget(editor);
    window.resize(980, 760);

    // As the notes window does: the editor font, then a fresh highlighter over the whole text.
    // The editor is clear from then on, so the window shows the style sheet's page colour.
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, editor->backgroundColor());
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (options.isSet(family))
        font.setFamily(options.value(family));
    font.setPointSizeF(options.value(size).toDouble());
    editor->setString(QString::fromUtf8(file.readAll()));
    editor->changeFont1(font);

    const QString image = options.value(grab);
    editor->hl()->setParseAndHighlightCallback([&window, editor, image] {
        if (image.isEmpty())
            return;
        editor->hl()->setParseAndHighlightCallback({});
        // Let the restyled text be drawn before the picture is taken.
        QTimer::singleShot(100, &window, [&window, image] {
            if (!window.grab().save(image))
                std::fprintf(stderr, "editor-demo: cannot save %s\n", qPrintable(image));
            QCoreApplication::quit();
        });
    });
    editor->hl()->parseAndHighlightAll();

    window.show();
    editor->setFocus();
    return app.exec();
}
