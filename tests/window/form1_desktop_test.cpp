// The window on the desktop: a file named on the command line, the path line's elision and tool
// tip, the icon and the desktop entry's name.

#include <QApplication>
#include <QCommandLineParser>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <memory>
#include <stdexcept>

#include "window/desktop.h"
#include "window/path_label.h"
#include "window_test_support.h"

using tonemak::testing::fileListData;
using tonemak::testing::readBytes;
using tonemak::testing::sendDrop;
using tonemak::testing::tapeHeader;
using tonemak::testing::TestForm;
using tonemak::testing::WorkingFolder;
using tonemak::testing::writeBytes;

namespace {

// What a load leaves behind, to compare a named file's load with a drop's.
struct Outcome {
    QStringList fields;
    QString pathLine;
    std::vector<std::string> statuses;
    std::vector<int> reports;
    int imageLength;
    std::string basePath;
    bool operator==(const Outcome&) const = default;
};

Outcome outcomeOf(const TestForm& form) {
    Outcome outcome;
    for (const QLineEdit* field : form.Text1) outcome.fields << field->text();
    outcome.pathLine = form.Label2->text();
    outcome.statuses = form.statuses;
    for (const auto& report : form.reports) outcome.reports.push_back(report.number);
    outcome.imageLength = form.tapeState().ImageLength;
    outcome.basePath = form.tapeState().BasePath;
    return outcome;
}

}  // namespace

class Form1DesktopTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<QTemporaryDir> folder;

    QString file(const QString& name) const { return folder->filePath(name); }

  private Q_SLOTS:
    void initTestCase() {
        tonemak::testing::pinEnvironment();
        tonemak::describeApplication();
    }
    void init() { folder = std::make_unique<QTemporaryDir>(); }
    void cleanup() { folder.reset(); }

    // A file named on the command line goes the drop's way: the same fields, path line, status
    // messages, failures and image as the drop of the same file, for every kind and for a file
    // that is not there.
    void openFileLoadsAsADrop_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("mzt") << "GAME.mzt"
                             << tapeHeader(0x01, QByteArray("GAME\r           "), 3, 0x1200,
                                           0x1200) +
                                    QByteArray("\x3E\x01\xC9", 3);
        QTest::newRow("dat") << "DUMP.DAT" << QByteArray(300, '\x5A');
        QTest::newRow("hex") << "PROG.hex" << QByteArray(":03000000C3001228\r\n:00000001FF\r\n");
        QTest::newRow("other kind") << "notes.txt" << QByteArray("text");
        QTest::newRow("missing") << "GONE.mzt" << QByteArray();
    }
    void openFileLoadsAsADrop() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        if (!content.isEmpty())
            writeBytes(file(name), content);
        const WorkingFolder inFolder(folder->path());

        TestForm named;
        const bool opened = named.openFile(file(name));
        TestForm dropped;
        QCOMPARE(opened, sendDrop(dropped, *fileListData({file(name)})));
        QCOMPARE(opened, name != QLatin1String("notes.txt"));

        const Outcome outcome = outcomeOf(named);
        QCOMPARE(outcome, outcomeOf(dropped));
        QCOMPARE(named.tapeState().image.bytes(), dropped.tapeState().image.bytes());
        QVERIFY(named.Command1->isEnabled() && named.Command2->isEnabled());
        if (name == QLatin1String("GONE.mzt")) {
            QCOMPARE(outcome.reports, std::vector<int>{53});
        } else {
            QVERIFY(outcome.reports.empty());
        }
        if (name == QLatin1String("GAME.mzt")) {
            QCOMPARE(outcome.fields.front(), QStringLiteral("01"));
            QCOMPARE(outcome.pathLine, file(name));
            QCOMPARE(outcome.imageLength, 131);
        }
    }

    // A file named while a write runs is refused as a drop then is: the image, its length and
    // the base path that the write reads stay as they were.
    void openFileDuringAWriteIsRefused() {
        const QByteArray game =
            tapeHeader(0x01, QByteArray("GAME\r           "), 3, 0x1200, 0x1200) +
            QByteArray("\x3E\x01\xC9", 3);
        writeBytes(file("GAME.mzt"), game);
        writeBytes(file("OTHER.mzt"),
                   tapeHeader(0x02, QByteArray("OTHER\r          "), 0, 0x2000, 0x2000));
        TestForm form;
        form.openFile(file("GAME.mzt"));
        bool tried = false;
        form.onProcess = [&](TestForm& running) {
            if (!tried) {
                tried = true;
                QVERIFY(!running.openFile(file("OTHER.mzt")));
            }
        };
        form.Command1->click();
        QVERIFY(tried);
        QCOMPARE(form.tapeState().ImageLength, 131);
        QCOMPARE(form.Text1[0]->text(), QStringLiteral("01"));
        QCOMPARE(form.Label2->text(), file("GAME.mzt"));
        QVERIFY(form.reports.empty());
        const QByteArray written = readBytes(file("GAME.wav"));

        // The same write with nothing named meanwhile.
        TestForm undisturbed;
        undisturbed.openFile(file("GAME.mzt"));
        undisturbed.Command1->click();
        QVERIFY(!written.isEmpty());
        QCOMPARE(written, readBytes(file("GAME.wav")));
    }

    // The command line: at most one file, made absolute against the working folder.
    void fileToOpen_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");  // relative to the working folder; null for none
        QTest::newRow("none") << QStringList() << QString();
        QTest::newRow("relative") << QStringList{"GAME.mzt"} << "GAME.mzt";
        QTest::newRow("in a sub-folder") << QStringList{"tape/GAME.mzt"} << "tape/GAME.mzt";
        QTest::newRow("after --") << QStringList{"--", "-odd.mzt"} << "-odd.mzt";
        QTest::newRow("blank in the name") << QStringList{"MY GAME.mzt"} << "MY GAME.mzt";
    }
    void fileToOpen() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        const WorkingFolder inFolder(folder->path());
        QCommandLineParser parser;
        tonemak::declareOptions(parser);
        QVERIFY(parser.parse(QStringList{"tonemak"} + arguments));
        const std::optional<QString> path = tonemak::fileToOpen(parser);
        if (expected.isNull()) {
            QVERIFY(!path);
        } else {
            QVERIFY(path);
            QCOMPARE(*path, QDir(folder->path()).absoluteFilePath(expected));
        }
    }

    void fileToOpenRefuses_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("two files") << QStringList{"A.mzt", "B.mzt"} << "give one file at most";
        QTest::newRow("empty name") << QStringList{""} << "the file name is empty";
    }
    void fileToOpenRefuses() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QCommandLineParser parser;
        tonemak::declareOptions(parser);
        QVERIFY(parser.parse(QStringList{"tonemak"} + arguments));
        try {
            tonemak::fileToOpen(parser);
            QFAIL("no failure");
        } catch (const std::invalid_argument& error) {
            QCOMPARE(QString::fromUtf8(error.what()), message);
        }
    }

    // Only these are answered without a window system; everything after "--" is a file.
    void helpOrVersion_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("answered");
        QTest::newRow("nothing") << QStringList() << false;
        QTest::newRow("a file") << QStringList{"GAME.mzt"} << false;
        QTest::newRow("--help") << QStringList{"--help"} << true;
        QTest::newRow("-h after a file") << QStringList{"GAME.mzt", "-h"} << true;
        QTest::newRow("--help-all") << QStringList{"--help-all"} << true;
        QTest::newRow("--version") << QStringList{"--version"} << true;
        QTest::newRow("-v") << QStringList{"-v"} << true;
        QTest::newRow("a file named --version") << QStringList{"--", "--version"} << false;
        QTest::newRow("a Qt option") << QStringList{"-platform", "offscreen"} << false;
    }
    void helpOrVersion() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, answered);
        std::vector<QByteArray> bytes{"tonemak"};
        for (const QString& argument : arguments) bytes.push_back(argument.toUtf8());
        std::vector<const char*> argv;
        for (const QByteArray& each : bytes) argv.push_back(each.constData());
        QCOMPARE(tonemak::asksForHelpOrVersion(static_cast<int>(argv.size()), argv.data()),
                 answered);
    }

    // A path too long for the line is drawn with its middle left out, beginning and file name
    // in view; the text, the tool tip and the accessible name stay the whole path.
    void pathLineElidesInTheMiddle() {
        TestForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* line = qobject_cast<tonemak::PathLabel*>(form.Label2);
        QVERIFY(line != nullptr);
        const QString longPath = QStringLiteral(
            "/home/user/tape/a rather long folder name for the collection/of "
            "MZ-700 games/HELLO.mzt");
        line->setText(longPath);
        const QString shown = line->shownText();
        QVERIFY(shown.startsWith(QStringLiteral("/home/user/tape/")));
        QVERIFY(shown.endsWith(QStringLiteral("games/HELLO.mzt")));
        QVERIFY(shown.contains(QChar(0x2026)));
        QVERIFY(line->fontMetrics().horizontalAdvance(shown) <= line->contentsRect().width());
        QCOMPARE(line->text(), longPath);

        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), line->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(line, &help);
        QCOMPARE(QToolTip::text(), longPath);
        QToolTip::hideText();

        const QString shortPath = QStringLiteral("/home/user/tape/HELLO.mzt");
        line->setText(shortPath);
        QCOMPARE(line->shownText(), shortPath);
    }

    // The icon is there in every size the desktop asks for, with no icon theme installed, and
    // the application names the desktop entry that the package installs.
    void iconAndDesktopEntry() {
        TestForm form;
        const QIcon icon = form.windowIcon();
        QVERIFY(!icon.isNull());
        for (const int size : {16, 32, 48, 256})
            QCOMPARE(icon.pixmap(size, size).size(), QSize(size, size));
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("org.tonemak.Tonemak"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("tonemak"));
    }
};

QTEST_MAIN(Form1DesktopTest)
#include "form1_desktop_test.moc"
