// The window driving the core: drops, "Wav Out" and "MZT Out" end to end, the busy convention,
// failures, drops during a write or a load, and closing in the middle of one.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "window_test_support.h"

using tonemak::testing::fileListData;
using tonemak::testing::hexBytes;
using tonemak::testing::le32;
using tonemak::testing::readBytes;
using tonemak::testing::sendDragEnter;
using tonemak::testing::sendDrop;
using tonemak::testing::tapeHeader;
using tonemak::testing::TestForm;
using tonemak::testing::textData;
using tonemak::testing::WorkingFolder;
using tonemak::testing::writeBytes;

namespace {

const QString kMztDone = QStringLiteral(" MZ Tape image File load completion");
const QString kDatDone = QStringLiteral(" MZ dat File load completion");
const QString kHexDone = QStringLiteral(" Intel hex File load completion");

// A name as HED_SET stores it and HED_READ shows it again: the name, a carriage return, then
// blanks where HED_SET put 16-bit blanks (their zero bytes add nothing).
QString storedName(const QString& name) {
    const int n = static_cast<int>(name.size());
    return name + QLatin1Char('\r') + QString((14 - n + 1) / 2, QLatin1Char(' '));
}

// GAME\r and eleven blanks: a name that comes back unchanged from HED_READ and HED_SET.
QByteArray gameImage(int bodyLength) {
    QByteArray image = tapeHeader(0x01, QByteArray("GAME\r           "),
                                  static_cast<std::uint16_t>(bodyLength), 0x1200, 0x1200);
    for (int i = 0; i < bodyLength; ++i) image.append(static_cast<char>((i * 37 + 11) & 0xFF));
    return image;
}

QString percentText(double fraction) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", fraction * 100.0);
    return QString::fromLatin1(text);
}

}  // namespace

class Form1IoTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TestForm> form;
    std::unique_ptr<QTemporaryDir> folder;

    QString file(const QString& name) const { return folder->filePath(name); }

    bool drop(const QString& path) { return sendDrop(*form, *fileListData({path})); }

    QString status() const { return form->Label3->text(); }

    QStringList fieldTexts() const { return tonemak::testing::headerFieldTexts(*form); }

    void verifyIdle() const {
        QVERIFY(form->Command1->isEnabled());
        QVERIFY(form->Command2->isEnabled());
        QVERIFY(!form->isBusy());
    }

  private Q_SLOTS:
    void initTestCase() { tonemak::testing::pinEnvironment(); }

    void init() {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        form = std::make_unique<TestForm>();
    }

    void cleanup() {
        form.reset();
        folder.reset();
    }

    // The core's view of the window keeps what it converted last; what it gives must still be
    // what the controls show, whoever changed them in between.
    void hostReadsWhatTheControlsShow() {
        form->showStatus("Data body preparation = 5.0%");
        QCOMPARE(status(), QStringLiteral("Data body preparation = 5.0%"));
        form->Label3->setText(QStringLiteral("set elsewhere"));
        form->showStatus("Data body preparation = 5.0%");
        QCOMPARE(status(), QStringLiteral("Data body preparation = 5.0%"));
        form->showStatus("Gr\u00fc\u00dfe");
        QCOMPARE(status(), QString::fromUtf8("Gr\u00fc\u00dfe"));
        form->showStatus("");
        QCOMPARE(status(), QString());

        QCOMPARE(form->waveParameters().volume, std::string("100"));
        const struct {
            const char* volume;
            const char* cutLevel;
        } rows[] = {{"50", "100"},     {"50", "80"},   {"", "80"},
                    {"\u00bd", "1e2"}, {"100", "100"}, {"7", "100"}};
        for (const auto& row : rows) {
            form->Text2->setText(QString::fromUtf8(row.volume));
            form->Text3->setText(QString::fromUtf8(row.cutLevel));
            // The panel may have put its own text into a box; the core reads the boxes.
            const std::string volume = form->Text2->text().toStdString();
            const std::string cutLevel = form->Text3->text().toStdString();
            const tonemak::WaveParameters parameters = form->waveParameters();
            QCOMPARE(parameters.volume, volume);
            QCOMPARE(parameters.cutLevel, cutLevel);
            QCOMPARE(form->waveParameters().volume, volume);
        }
    }

    // Right after start-up BasePath is empty, so the outputs are named only by their extension,
    // in the working folder.
    void wavOutAtStartUp_data() {
        QTest::addColumn<bool>("mtiMode");
        QTest::addColumn<QString>("baudRate");
        QTest::addColumn<int>("length");
        QTest::newRow("wav 2000") << false << "2000" << 341951;
        QTest::newRow("mti 2000") << true << "2000" << 341951;
        QTest::newRow("wav 1200") << false << "1200" << 511089;
        QTest::newRow("wav -2000") << false << "-2000" << 88244;
    }

    void wavOutAtStartUp() {
        QFETCH(bool, mtiMode);
        QFETCH(QString, baudRate);
        QFETCH(int, length);
        const WorkingFolder here(folder->path());
        if (mtiMode)
            form->Check2->click();
        form->Text5->setText(baudRate);
        form->reports.clear();
        form->Command1->click();
        QVERIFY(form->reports.empty());
        const QByteArray bytes = readBytes(file(mtiMode ? ".mti" : ".wav"));
        QVERIFY(!QFile::exists(file(mtiMode ? ".wav" : ".mti")));
        QCOMPARE(bytes.size(), length);
        QCOMPARE(bytes.left(4), QByteArray("RIFF"));
        QCOMPARE(le32(bytes, 4), std::uint32_t(length - 8));
        QCOMPARE(le32(bytes, 40), std::uint32_t(length - 44));
        // The template carries the sizes of the last completed write from now on.
        const auto& header = form->wavHeaderTemplate().bytes();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(header.data()), 44), bytes.left(44));
        QCOMPARE(status(), QStringLiteral("Completion"));
        const std::vector<std::string> sections = {
            "WAV header preparation",  "Space preparation",
            "Start pulse preparation", "Header preparation",
            "Space preparation",       "Start pulse preparation",
            "Data body preparation",   "Space preparation",
            "WAV header preparation",  "Completion"};
        QCOMPARE(form->statuses, sections);
        // The empty header fields are stored through HED_SET: a carriage return after no name.
        QCOMPARE(form->tapeState().image.at(1), std::uint8_t(0x0D));
        verifyIdle();
    }

    void mtiOutputHasTheWavBytes() {
        const WorkingFolder here(folder->path());
        form->Command1->click();
        form->Check2->click();
        form->Command1->click();
        QCOMPARE(readBytes(file(".mti")), readBytes(file(".wav")));
        QVERIFY(form->reports.empty());
    }

    void mztOutAtStartUp() {
        const WorkingFolder here(folder->path());
        writeBytes(file(".mzt"), QByteArray(10, 'x'));
        form->Command2->click();
        QVERIFY(form->reports.empty());
        QVERIFY(QFile::exists(file(".mzt")));
        QCOMPARE(readBytes(file(".mzt")).size(), 0);
        QCOMPARE(status(), QString());
        QVERIFY(form->statuses.empty());
        QCOMPARE(form->tapeState().image.at(1), std::uint8_t(0x0D));
        verifyIdle();
    }

    void drops_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expectedStatus");
        QTest::addColumn<QStringList>("expectedFields");
        QTest::addColumn<int>("imageLength");
        QTest::addColumn<bool>("pathShown");
        QTest::newRow("mzt") << "GAME.mzt" << gameImage(4) << kMztDone
                             << QStringList{"01", "GAME\r           ", "0004", "1200", "1200"}
                             << 132 << true;
        QTest::newRow("mzt upper case")
            << "GAME.MZT" << gameImage(0) << kMztDone
            << QStringList{"01", "GAME\r           ", "0000", "1200", "1200"} << 128 << true;
        QTest::newRow("dat") << "PROG.Dat" << QByteArray(10, '\x5A') << kDatDone
                             << QStringList{"01", storedName("PROG"), "000A", "0000", "0000"} << 138
                             << true;
        QTest::newRow("dat header only")
            << "HEAD.dat" << tapeHeader(0x05, QByteArray("HDR\r"), 0x0100, 0x2000, 0x2010)
            << kDatDone << QStringList{"05", "HDR\r", "0100", "2000", "2010"} << 0 << true;
        QTest::newRow("hex") << "A.HEX" << QByteArray(":0400000001020304F2\n:00000001FF\n")
                             << kHexDone
                             << QStringList{"01", storedName("A"), "0004", "0000", "0000"} << 132
                             << true;
        QTest::newRow("other type") << "notes.txt" << QByteArray("hello") << "before"
                                    << QStringList{"", "", "", "", ""} << 0 << false;
    }

    void drops() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, expectedStatus);
        QFETCH(QStringList, expectedFields);
        QFETCH(int, imageLength);
        QFETCH(bool, pathShown);
        const QString path = file(name);
        writeBytes(path, content);
        form->showStatus("before");
        // A file of no kind that loads is refused while it is dragged, so that its drop never
        // reaches the window and changes nothing, the status line included.
        QCOMPARE(sendDragEnter(*form, *fileListData({path})), pathShown);
        QCOMPARE(drop(path), pathShown);
        QVERIFY(form->reports.empty());
        QCOMPARE(status(), expectedStatus);
        QCOMPARE(fieldTexts(), expectedFields);
        QCOMPARE(form->tapeState().ImageLength, imageLength);
        QCOMPARE(form->Label2->text(), pathShown ? path : QString());
        // A file of no kind that loads does not rename the outputs either.
        QCOMPARE(QString::fromStdString(form->tapeState().BasePath),
                 pathShown ? path.chopped(4) : QString());
        verifyIdle();
    }

    void dropExample() {
        const QString path = qEnvironmentVariable("TONEMAK_EXAMPLES") + "/HELLO.mzt";
        if (!QFile::exists(path))
            QSKIP("the example is not there");
        QVERIFY(drop(path));
        QCOMPARE(status(), kMztDone);
        QCOMPARE(fieldTexts(), (QStringList{"01", "HELLO\r     ", "0022", "1200", "1200"}));
        QCOMPARE(form->tapeState().ImageLength, 162);
        QVERIFY(form->reports.empty());
    }

    // Only the first file of a list is loaded.
    void severalFilesDropped() {
        writeBytes(file("FIRST.mzt"), gameImage(1));
        writeBytes(file("SECOND.dat"), QByteArray(5, '\0'));
        QVERIFY(sendDrop(*form, *fileListData({file("FIRST.mzt"), file("SECOND.dat")})));
        QCOMPARE(status(), kMztDone);
        QCOMPARE(form->Label2->text(), file("FIRST.mzt"));
        QCOMPARE(form->tapeState().ImageLength, 129);
    }

    // Data without a file list, or with no local file in it, is refused while it is dragged, so
    // that its drop never reaches the window and changes nothing.
    void dropWithoutFileList() {
        writeBytes(file("GAME.mzt"), gameImage(3));
        QVERIFY(drop(file("GAME.mzt")));
        const tonemak::TapeState before = form->tapeState();
        const QStringList fields = fieldTexts();
        const std::unique_ptr<QMimeData> text = textData(QStringLiteral("C:\\x.mzt"));
        auto remote = std::make_unique<QMimeData>();
        remote->setUrls({QUrl(QStringLiteral("http://example.invalid/X.mzt"))});
        for (const QMimeData* data : {text.get(), remote.get()}) {
            form->showStatus("before");
            QVERIFY(!sendDragEnter(*form, *data));
            QVERIFY(!sendDrop(*form, *data));
            QCOMPARE(status(), QStringLiteral("before"));
            QVERIFY(form->tapeState() == before);
            QCOMPARE(fieldTexts(), fields);
            QCOMPARE(form->Label2->text(), file("GAME.mzt"));
            verifyIdle();
        }
        QVERIFY(form->reports.empty());
    }

    // Only the first local file counts: a drag whose first file is of no kind that loads is
    // refused, whatever follows it; one whose first file loads is taken.
    void dragJudgedByItsFirstFile_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("image") << QStringList{"GAME.mzt"} << true;
        QTest::newRow("image in capitals") << QStringList{"GAME.MZT"} << true;
        QTest::newRow("dump") << QStringList{"PROG.dat"} << true;
        QTest::newRow("HEX text") << QStringList{"A.hex"} << true;
        QTest::newRow("image as .mzf") << QStringList{"GAME.mzf"} << true;
        QTest::newRow("image as .MZF") << QStringList{"GAME.MZF"} << true;
        QTest::newRow("image as .m12") << QStringList{"GAME.m12"} << true;
        QTest::newRow("image, then text") << QStringList{"GAME.mzt", "notes.txt"} << true;
        QTest::newRow("text") << QStringList{"notes.txt"} << false;
        QTest::newRow("recording") << QStringList{"GAME.wav"} << true;
        QTest::newRow("FLAC recording") << QStringList{"GAME.FLAC"} << true;
        QTest::newRow("compressed sound") << QStringList{"GAME.mp3"} << true;
        QTest::newRow("sound in MP4") << QStringList{"GAME.m4a"} << false;
        QTest::newRow("no extension") << QStringList{"GAME"} << false;
        QTest::newRow("text, then image") << QStringList{"notes.txt", "GAME.mzt"} << false;
        QTest::newRow("empty list") << QStringList{} << false;
    }

    void dragJudgedByItsFirstFile() {
        QFETCH(QStringList, names);
        QFETCH(bool, accepted);
        QStringList paths;
        for (const QString& name : names) paths << file(name);
        const std::unique_ptr<QMimeData> data = fileListData(paths);
        QCOMPARE(sendDragEnter(*form, *data), accepted);
        QDragMoveEvent move(form->rect().center(), Qt::CopyAction, data.get(), Qt::LeftButton,
                            Qt::NoModifier);
        static_cast<QObject*>(form.get())->event(&move);
        QCOMPARE(move.isAccepted(), accepted);
    }

    // A drop that loads nothing and reaches the window all the same (the window system delivers
    // no drop whose drag was refused) is refused, clears the status line, leaves the program,
    // its outputs' name included, as it was, and the buttons enabled.
    void dropOfNoKindThatLoads() {
        writeBytes(file("GAME.mzt"), gameImage(3));
        QVERIFY(drop(file("GAME.mzt")));
        const tonemak::TapeState before = form->tapeState();
        const QStringList fields = fieldTexts();
        for (const char* name : {"notes.txt", "GAME.m4a"}) {
            writeBytes(file(name), QByteArray("hello"));
            const std::unique_ptr<QMimeData> data = fileListData({file(name)});
            QDropEvent event(QPointF(form->rect().center()), Qt::CopyAction, data.get(),
                             Qt::LeftButton, Qt::NoModifier);
            event.acceptProposedAction();
            form->showStatus("before");
            static_cast<QObject*>(form.get())->event(&event);
            QVERIFY(!event.isAccepted());
            QCOMPARE(status(), QString());
            QVERIFY(form->tapeState() == before);
            QCOMPARE(QString::fromStdString(form->tapeState().BasePath), file("GAME"));
            QCOMPARE(fieldTexts(), fields);
            QCOMPARE(form->Label2->text(), file("GAME.mzt"));
            verifyIdle();
        }
        QVERIFY(form->reports.empty());
    }

    // A dropped image is written back as it was, the carriage return of its name included, and
    // its signal goes beside it with a progress message per body byte.
    void droppedImageWrittenBack() {
        const QByteArray image = gameImage(40);
        writeBytes(file("GAME.mzt"), image);
        QVERIFY(drop(file("GAME.mzt")));
        QCOMPARE(form->Text1[1]->text(), QStringLiteral("GAME\r           "));
        form->Command2->click();
        QCOMPARE(readBytes(file("GAME.mzt")), image);
        QCOMPARE(status(), kMztDone);

        form->statuses.clear();
        form->Command1->click();
        QVERIFY(form->reports.empty());
        const QByteArray signal = readBytes(file("GAME.wav"));
        QVERIFY(signal.size() > 341951);
        QCOMPARE(le32(signal, 40), std::uint32_t(signal.size() - 44));
        QCOMPARE(status(), QStringLiteral("Completion"));
        QStringList progress;
        for (const std::string& text : form->statuses)
            if (text.rfind("Data body preparation = ", 0) == 0)
                progress << QString::fromStdString(text);
        QCOMPARE(progress.first(), "Data body preparation = " + percentText(128.0 / 167.0));
        QCOMPARE(progress.last(), QStringLiteral("Data body preparation = 100.0%"));
        verifyIdle();
    }

    // An image under the community's names loads as an .mzt; its outputs go beside it as
    // .mzt and .wav, and the dropped file is left as it was.
    void communityImageNames_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("mzf") << "GAME.mzf";
        QTest::newRow("MZF in capitals") << "GAME.MZF";
        QTest::newRow("m12") << "GAME.m12";
    }

    void communityImageNames() {
        QFETCH(QString, name);
        const QByteArray image = gameImage(5);
        writeBytes(file(name), image);
        QVERIFY(sendDragEnter(*form, *fileListData({file(name)})));
        QVERIFY(drop(file(name)));
        QCOMPARE(status(), kMztDone);
        QCOMPARE(fieldTexts(), (QStringList{"01", "GAME\r           ", "0005", "1200", "1200"}));
        QCOMPARE(form->Label2->text(), file(name));
        QCOMPARE(QString::fromStdString(form->tapeState().BasePath), file("GAME"));
        form->Command2->click();
        form->Command1->click();
        QVERIFY(form->reports.empty());
        QCOMPARE(readBytes(file("GAME.mzt")), image);
        QVERIFY(readBytes(file("GAME.wav")).size() > 341951);
        QCOMPARE(readBytes(file(name)), image);
        verifyIdle();
    }

    // Edits of the header fields reach the next output through HED_SET.
    void editedHeaderWritten() {
        writeBytes(file("GAME.mzt"), gameImage(2));
        QVERIFY(drop(file("GAME.mzt")));
        form->Text1[0]->setText(QStringLiteral("a5"));
        form->Text1[1]->setText(QStringLiteral("NEW"));
        form->Text1[3]->setText(QStringLiteral("1300"));
        form->Command2->click();
        const QByteArray bytes = readBytes(file("GAME.mzt"));
        QCOMPARE(bytes.size(), 130);
        QCOMPARE(bytes.mid(0, 24), hexBytes("A5 4E 45 57 0D 00 20 00 20 00 20 00 20 00 20 00 20"
                                            "00 02 00 00 13 00 12"));
        QCOMPARE(form->Text1[1]->text(), QStringLiteral("NEW"));
    }

    // A failure is reported while both buttons are still disabled; then the window goes on with
    // both enabled.
    void failures_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("wavOut");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("pathName");
        // The same words as the command line's: the field and its text.
        QTest::newRow("type 100, wav")
            << "type" << true << 6 << "Overflow (the Type \"100\" is above FF)"
            << "";
        QTest::newRow("type 100, mzt")
            << "type" << false << 6 << "Overflow (the Type \"100\" is above FF)"
            << "";
        QTest::newRow("baud 0") << "baud0" << true << 11
                                << "Division by zero (the baud rate \"0\" reads as 0)"
                                << "";
        QTest::newRow("baud letters")
            << "baudabc" << true << 11 << "Division by zero (the baud rate \"abc\" reads as 0)"
            << "";
        QTest::newRow("size beyond the body") << "size" << true << 380
                                              << "Invalid property value (the header's Size 05DC "
                                                 "is more than the 0 body bytes loaded)"
                                              << "";
        QTest::newRow("folder gone, wav") << "gone" << true << 76 << "Path not found"
                                          << "gone/GAME.wav";
        QTest::newRow("folder gone, mzt") << "gone" << false << 76 << "Path not found"
                                          << "gone/GAME.mzt";
    }

    void failures() {
        QFETCH(QString, setup);
        QFETCH(bool, wavOut);
        QFETCH(int, number);
        QFETCH(QString, description);
        QFETCH(QString, pathName);
        const WorkingFolder here(folder->path());
        if (setup == "type") {
            form->Text1[0]->setText(QStringLiteral("100"));
        } else if (setup == "baud0") {
            form->Text5->setText(QStringLiteral("0"));
        } else if (setup == "baudabc") {
            form->Text5->setText(QStringLiteral("abc"));
        } else if (setup == "size") {
            form->Text1[2]->setText(QStringLiteral("05DC"));
        } else if (setup == "gone") {
            QVERIFY(QDir(folder->path()).mkdir("gone"));
            writeBytes(file("gone/GAME.mzt"), gameImage(2));
            QVERIFY(drop(file("gone/GAME.mzt")));
            QVERIFY(QDir(file("gone")).removeRecursively());
        }
        form->reports.clear();
        form->statuses.clear();
        (wavOut ? form->Command1 : form->Command2)->click();
        QCOMPARE(form->reports.size(), std::size_t(1));
        const TestForm::Report& report = form->reports[0];
        QCOMPARE(report.number, number);
        if (setup == "gone") {
            QVERIFY2(QString::fromStdString(report.description).startsWith(description),
                     report.description.c_str());
        } else {
            QCOMPARE(QString::fromStdString(report.description), description);
        }
        QCOMPARE(QString::fromStdString(report.path),
                 pathName.isEmpty() ? QString() : file(pathName));
        QVERIFY(!report.command1Enabled);
        QVERIFY(!report.command2Enabled);
        verifyIdle();
        // Each of these fails before the output is created.
        QVERIFY(!QFile::exists(file(".wav")));
        QVERIFY(!QFile::exists(file(".mzt")));
        QVERIFY(form->statuses.empty());
    }

    void failedLoads_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("bytes");  // -1: no such file
        QTest::addColumn<int>("number");
        QTest::newRow("hex not found") << "NONE.hex" << -1 << 53;
        QTest::newRow("mzt not found") << "NONE.mzt" << -1 << 53;
        QTest::newRow("mzt too long") << "BIG.mzt" << 65664 << 9;
        QTest::newRow("dat too long") << "BIG.dat" << 64438 << 9;
    }

    void failedLoads() {
        QFETCH(QString, name);
        QFETCH(int, bytes);
        QFETCH(int, number);
        if (bytes >= 0)
            writeBytes(file(name), QByteArray(bytes, '\x01'));
        QVERIFY(drop(file(name)));
        QCOMPARE(form->reports.size(), std::size_t(1));
        QCOMPARE(form->reports[0].number, number);
        QVERIFY(!form->reports[0].command1Enabled);
        QVERIFY(!form->reports[0].command2Enabled);
        QCOMPARE(status(), QString());
        QCOMPARE(form->Label2->text(), QString());
        verifyIdle();
    }

    // The default reporter: a message box with the number, the description and, for a file,
    // the path.
    void failureShownInAMessageBox_data() {
        QTest::addColumn<bool>("fileError");
        QTest::newRow("overflow") << false;
        QTest::newRow("path not found") << true;
    }

    void failureShownInAMessageBox() {
        QFETCH(bool, fileError);
        tonemak::Form1 plain;
        if (fileError) {
            QVERIFY(QDir(folder->path()).mkdir("gone"));
            writeBytes(file("gone/GAME.mzt"), gameImage(2));
            QVERIFY(sendDrop(plain, *fileListData({file("gone/GAME.mzt")})));
            QVERIFY(QDir(file("gone")).removeRecursively());
        } else {
            plain.Text1[0]->setText(QStringLiteral("FFFF"));
        }
        QString shown;
        bool buttonsDisabled = false;
        QTimer::singleShot(0, &plain, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            shown = box->text();
            buttonsDisabled = !plain.Command1->isEnabled() && !plain.Command2->isEnabled();
            box->accept();
        });
        plain.Command2->click();
        QVERIFY(buttonsDisabled);
        if (fileError) {
            QVERIFY2(shown.startsWith(QStringLiteral("Error 76: Path not found")),
                     qPrintable(shown));
            QVERIFY2(shown.endsWith(QLatin1Char('\n') + file("gone/GAME.mzt")), qPrintable(shown));
        } else {
            QCOMPARE(shown, QStringLiteral("Error 6: Overflow (the Type \"FFFF\" is above FF)"));
        }
        QVERIFY(plain.Command1->isEnabled());
        QVERIFY(plain.Command2->isEnabled());
    }

    // A drop that arrives while a write processes pending events is refused: the image, its
    // length, the base path and the running output are left alone.
    void dropDuringWriteRefused() {
        writeBytes(file("GAME.mzt"), gameImage(20));
        writeBytes(file("OTHER.mzt"), gameImage(5));
        QVERIFY(drop(file("GAME.mzt")));
        form->Command1->click();
        const QByteArray undisturbed = readBytes(file("GAME.wav"));

        const tonemak::TapeState before = form->tapeState();
        int attempts = 0;
        bool anyAccepted = false;
        form->onProcess = [&](TestForm& self) {
            if (self.processEventsCalls % 5 != 3)
                return;
            ++attempts;
            const auto data = fileListData({file("OTHER.mzt")});
            anyAccepted = anyAccepted || sendDragEnter(self, *data) || sendDrop(self, *data);
            QVERIFY(!self.Command1->isEnabled());
            QVERIFY(!self.Command2->isEnabled());
        };
        form->Command1->click();
        form->onProcess = nullptr;
        QVERIFY(attempts > 3);
        QVERIFY(!anyAccepted);
        QVERIFY(form->tapeState() == before);
        QCOMPARE(form->Text1[2]->text(), QStringLiteral("0014"));
        QCOMPARE(readBytes(file("GAME.wav")), undisturbed);
        QVERIFY(!QFile::exists(file("OTHER.wav")));
        QVERIFY(form->reports.empty());
        // Once the write is over, drops are taken again.
        QVERIFY(drop(file("OTHER.mzt")));
        QCOMPARE(form->Text1[2]->text(), QStringLiteral("0005"));
    }

    void dropDuringHexLoadRefused() {
        QByteArray hex;
        for (int line = 0; line < 8; ++line) hex += ":0100000000FF\n";
        hex += ":00000001FF\n";
        writeBytes(file("LONG.hex"), hex);
        writeBytes(file("OTHER.mzt"), gameImage(5));
        int attempts = 0;
        bool anyAccepted = false;
        form->onProcess = [&](TestForm& self) {
            ++attempts;
            anyAccepted = anyAccepted || sendDrop(self, *fileListData({file("OTHER.mzt")}));
        };
        QVERIFY(drop(file("LONG.hex")));
        form->onProcess = nullptr;
        QVERIFY(attempts >= 8);
        QVERIFY(!anyAccepted);
        QCOMPARE(status(), kHexDone);
        QCOMPARE(form->Label2->text(), file("LONG.hex"));
        QCOMPARE(QString::fromStdString(form->tapeState().BasePath), file("LONG"));
    }

    // The window stays alive during a write: its status line shows the progress, and a change
    // of shape made meanwhile applies to the samples that follow. Expert mode can be switched.
    void panelUsableDuringWrite() {
        writeBytes(file("GAME.mzt"), gameImage(60));
        QVERIFY(drop(file("GAME.mzt")));
        bool switched = false;
        bool statusShown = true;
        form->onProcess = [&](TestForm& self) {
            statusShown =
                statusShown && self.Label3->text() == QString::fromStdString(self.statuses.back());
            if (!switched && self.statuses.back().rfind("Data body preparation = ", 0) == 0) {
                self.Option1[1]->click();
                self.Check1->click();
                switched = true;
            }
        };
        form->Command1->click();
        form->onProcess = nullptr;
        QVERIFY(switched);
        QVERIFY(statusShown);
        QCOMPARE(form->outerWidthTwips(), 8940);
        const QByteArray signal = readBytes(file("GAME.wav"));
        const QByteArray silence = signal.right(44100);
        QCOMPARE(silence, QByteArray(44100, '\x80'));
        // The body's last pulses, after the switch, are square: only 0 and 255.
        const QByteArray lastPulses = signal.chopped(44100).right(500);
        for (const char sample : lastPulses)
            QVERIFY(static_cast<std::uint8_t>(sample) == 0 ||
                    static_cast<std::uint8_t>(sample) == 255);
        // Before the switch the sine was in force.
        const QByteArray headerPulses = signal.mid(44 + 22050, 500);
        QVERIFY(headerPulses.contains('\xE1'));  // 225, the second sample of a sine pulse
        QVERIFY(form->reports.empty());
    }

    // Closing the window in the middle of a write ends the program at once; the output is left as
    // it was before the write (here the complete file of the first write), with no temporary file
    // beside it.
    void closeDuringWrite() {
        writeBytes(file("GAME.mzt"), gameImage(1000));
        QVERIFY(drop(file("GAME.mzt")));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->Command1->click();
        const QByteArray complete = readBytes(file("GAME.wav"));

        form->processEventsCalls = 0;
        form->closeAtCall = 500;
        form->Command1->click();
        QVERIFY(form->hasEnded());
        QVERIFY(!form->isVisible());
        QCOMPARE(form->processEventsCalls, 500);
        QCOMPARE(readBytes(file("GAME.wav")), complete);
        QCOMPARE(
            QDir(folder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"GAME.mzt", "GAME.wav"}));
        QVERIFY(form->reports.empty());

        // No event is handled any more.
        form->Command2->setEnabled(true);
        form->Command2->click();
        QCOMPARE(readBytes(file("GAME.mzt")), gameImage(1000));
        QVERIFY(!sendDrop(*form, *fileListData({file("GAME.mzt")})));
    }

    void closeDuringHexLoad() {
        QByteArray hex;
        for (int line = 0; line < 6; ++line) hex += ":0100000000FF\n";
        writeBytes(file("LONG.hex"), hex);
        form->closeAtCall = 3;
        QVERIFY(drop(file("LONG.hex")));
        QVERIFY(form->hasEnded());
        QCOMPARE(form->tapeState().ImageLength, 0);
        QVERIFY(form->reports.empty());
    }

    // A button that had the focus when a load or a write disabled it has it again afterwards,
    // unless the user put the focus elsewhere meanwhile.
    void focusComesBack() {
        writeBytes(file("GAME.mzt"), gameImage(3));
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QCOMPARE(form->focusWidget(), form->Command1);
        QVERIFY(drop(file("GAME.mzt")));
        QCOMPARE(form->focusWidget(), form->Command1);
        form->Command2->setFocus();
        QTest::keyClick(form->Command2, Qt::Key_Space);
        QCOMPARE(readBytes(file("GAME.mzt")), gameImage(3));
        QCOMPARE(form->focusWidget(), form->Command2);

        form->Command1->setFocus();
        form->onProcess = [](TestForm& self) { self.Text1[4]->setFocus(); };
        QTest::keyClick(form->Command1, Qt::Key_Space);
        form->onProcess = nullptr;
        QVERIFY(QFile::exists(file("GAME.wav")));
        QCOMPARE(form->focusWidget(), form->Text1[4]);
        QVERIFY(form->reports.empty());
    }

    void closeWhenIdle() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(form->close());
        QVERIFY(form->hasEnded());
        QVERIFY(!form->isVisible());
    }
};

QTEST_MAIN(Form1IoTest)
#include "form1_io_test.moc"
