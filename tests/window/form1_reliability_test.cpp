// The window meeting failures. A failure of any kind in any handler is reported once, with its
// number, description and path, and the window goes on with both buttons enabled. Hostile files
// dropped on the window are refused and change nothing, or load as any file of their kind loads.
// Outputs that the disk refuses are reported with the file's name. Closing the window in the
// middle of an operation ends the program, whatever the operation meets on its way out. After
// each of these, a good drop and "Wav Out" give exactly what a fresh window gives.

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "support/read_watch.h"
#include "window_test_support.h"

using tonemak::testing::fileListData;
using tonemak::testing::readBytes;
using tonemak::testing::ReadWatch;
using tonemak::testing::sendDragEnter;
using tonemak::testing::sendDrop;
using tonemak::testing::tapeHeader;
using tonemak::testing::TestForm;
using tonemak::testing::writeBytes;

namespace {

const QString kMztDone = QStringLiteral(" MZ Tape image File load completion");
const QString kHexDone = QStringLiteral(" Intel hex File load completion");

QByteArray gameImage(int bodyLength) {
    QByteArray image = tapeHeader(0x01, QByteArray("GAME\r           "),
                                  static_cast<std::uint16_t>(bodyLength), 0x1200, 0x1200);
    for (int i = 0; i < bodyLength; ++i) image.append(static_cast<char>((i * 37 + 11) & 0xFF));
    return image;
}

// The program dropped after every failure to show that the window goes on.
QByteArray goodImage() {
    return gameImage(4);
}
const QStringList kGoodFields = {"01", "GAME\r           ", "0004", "1200", "1200"};

// A name as HED_SET stores it and HED_READ shows it again.
QString storedName(const QString& name) {
    const int n = static_cast<int>(name.size());
    return name + QLatin1Char('\r') + QString((14 - n + 1) / 2, QLatin1Char(' '));
}

// ---- faults injected into the handlers ----

// The calls through which every handler that can fail passes: the status line and the processing
// of events (the Host of a load or a write) and the preview.
enum class Point { Status, Events, Draw };

// A window whose `call`-th call at a point, once armed, raises a given exception, once.
class FaultyForm : public TestForm {
  public:
    void arm(Point point, int call, void (*thrower)()) {
        point_ = point;
        call_ = call;
        calls_ = 0;
        thrower_ = thrower;
    }

    bool fired = false;

    void showStatus(const std::string& text) override {
        trip(Point::Status);
        TestForm::showStatus(text);
    }
    void processEvents() override {
        trip(Point::Events);
        TestForm::processEvents();
    }
    void DRAW() override {
        trip(Point::Draw);
        TestForm::DRAW();
    }

  private:
    void trip(Point point) {
        if (thrower_ == nullptr || point != point_ || ++calls_ != call_)
            return;
        void (*const thrower)() = thrower_;
        thrower_ = nullptr;
        fired = true;
        thrower();
    }

    Point point_ = Point::Status;
    int call_ = 0;
    int calls_ = 0;
    void (*thrower_)() = nullptr;
};

struct Fault {
    const char* name;
    void (*raise)();
    int number;
    const char* description;
    const char* path;
};

const Fault kFaults[] = {
    {"program error",
     [] { throw tonemak::Error(tonemak::ErrorCode::DiskFull, "short write", "/out/GAME.wav"); }, 61,
     "Disk full (short write)", "/out/GAME.wav"},
    {"out of memory", [] { throw std::bad_alloc(); }, 7, "Out of memory", ""},
    {"length error", [] { throw std::length_error("basic_string::_M_create"); }, 7,
     "Out of memory (basic_string::_M_create)", ""},
    {"out of range", [] { throw std::out_of_range("vector::_M_range_check"); }, 51,
     "Internal error (vector::_M_range_check)", ""},
    {"other library exception", [] { throw std::runtime_error("unforeseen"); }, 51,
     "Internal error (unforeseen)", ""},
    {"not an exception", [] { throw 42; }, 51, "Internal error", ""},
    // Only a close ends the program: Interrupted met without one is a failure like any other.
    {"Interrupted without a close", [] { throw tonemak::Interrupted(); }, 51,
     "Internal error (interrupted)", ""},
};

void dropFile(TestForm& form, const QString& path) {
    sendDrop(form, *fileListData({path}));
}

struct Handler {
    const char* name;
    Point point;
    int call;
    bool busy;                                     // a load or a write, which disables the buttons
    void (*prepare)(FaultyForm&, const QString&);  // before the fault is armed
    void (*provoke)(FaultyForm&, const QString&);
};

void nothing(FaultyForm&, const QString&) {}

// Each panel handler is provoked by a change that returns the panel to its initial values, so
// that the window's next signal can be compared with a fresh window's.
const Handler kHandlers[] = {
    {"drop, clearing the status line", Point::Status, 1, false, nothing,
     [](FaultyForm& form, const QString& folder) { dropFile(form, folder + "/GOOD.mzt"); }},
    {"drop, reading a HEX file", Point::Events, 2, true, nothing,
     [](FaultyForm& form, const QString& folder) { dropFile(form, folder + "/LINES.hex"); }},
    {"drop, showing the completion", Point::Status, 3, true, nothing,
     [](FaultyForm& form, const QString& folder) { dropFile(form, folder + "/GOOD.mzt"); }},
    {"Wav Out", Point::Events, 3, true,
     [](FaultyForm& form, const QString& folder) { dropFile(form, folder + "/GOOD.mzt"); },
     [](FaultyForm& form, const QString&) { form.Command1->click(); }},
    {"Expert mode", Point::Draw, 1, false, nothing,
     [](FaultyForm& form, const QString&) { form.Check1->click(); }},
    {"shape", Point::Draw, 1, false, nothing,
     [](FaultyForm& form, const QString&) { form.Option1[0]->click(); }},
    {"volume bar", Point::Draw, 1, false,
     [](FaultyForm& form, const QString&) { form.HScroll1->setValue(99); },
     [](FaultyForm& form, const QString&) { form.HScroll1->setValue(100); }},
    {"cut level bar", Point::Draw, 1, false,
     [](FaultyForm& form, const QString&) { form.HScroll2->setValue(99); },
     [](FaultyForm& form, const QString&) { form.HScroll2->setValue(100); }},
    {"volume box", Point::Draw, 1, false,
     [](FaultyForm& form, const QString&) { form.Text2->setText(QStringLiteral("99")); },
     [](FaultyForm& form, const QString&) { form.Text2->setText(QStringLiteral("100")); }},
    {"cut level box", Point::Draw, 1, false,
     [](FaultyForm& form, const QString&) { form.Text3->setText(QStringLiteral("99")); },
     [](FaultyForm& form, const QString&) { form.Text3->setText(QStringLiteral("100")); }},
};

// ---- hostile files ----

// Makes the input at `path`; returns why it cannot be made on this machine, or nothing.
using MakeInput = std::function<QString(const QString& path)>;

MakeInput withBytes(const QByteArray& bytes) {
    return [bytes](const QString& path) {
        writeBytes(path, bytes);
        return QString();
    };
}

QString madeSparse(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(3) << 30))
        return QStringLiteral("no sparse file of 3 GB can be made here");
    return QString();
}

QString madeNothing(const QString&) {
    return QString();
}

QString madeFolder(const QString& path) {
    return QDir().mkdir(path) ? QString() : QStringLiteral("cannot make the folder");
}

// A file without read permission; for root, who reads every ordinary file, a link to a kernel
// switch that may only be written.
QString madeUnreadable(const QString& path) {
    if (::geteuid() != 0) {
        writeBytes(path, QByteArray(200, 'x'));
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        QFile probe(path);
        return probe.open(QIODevice::ReadOnly)
                   ? QStringLiteral("a file without read permission can still be read here")
                   : QString();
    }
    for (const char* writeOnly : {"/proc/sys/vm/drop_caches", "/proc/sys/vm/compact_memory"}) {
        const int fd = ::open(writeOnly, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            continue;
        }
        if (errno == EACCES && QFile::link(QString::fromLatin1(writeOnly), path))
            return QString();
    }
    return QStringLiteral("running as root, where no file refuses reading: the case is skipped");
}

QString tooLong(const char* what) {
    return QStringLiteral("Subscript out of range (file too long: %1)").arg(QLatin1String(what));
}
QString beyondTheImage(const char* address) {
    return QStringLiteral(
               "Subscript out of range (HEX data at address %1 lies beyond the tape "
               "image)")
        .arg(QLatin1String(address));
}

struct RefusedFile {
    const char* name;
    const char* fileName;
    MakeInput make;
    int number;
    QString description;
    QString status;  // the status line afterwards
    bool unread;     // refused before a byte of it is read
};

const RefusedFile kRefusedFiles[] = {
    {"mzt of 65664 bytes", "BIG.mzt", withBytes(QByteArray(65'664, '\x11')), 9,
     tooLong("a tape image holds at most 64565 bytes, and a tape carries at most 65663"), QString(),
     true},
    {"dat of 64438 bytes", "BIG.dat", withBytes(QByteArray(64'438, '\x22')), 9,
     tooLong("a program body holds at most 64437 bytes"), QString(), true},
    {"sparse dat of 3 GB", "HUGE.dat", madeSparse, 9,
     tooLong("a program body holds at most 64437 bytes"), QString(), true},
    {"path that does not exist", "NONE.mzt", madeNothing, 53,
     QStringLiteral("File not found (No such file or directory)"), QString(), false},
    {"folder named x.mzt", "x.mzt", madeFolder, 75,
     QStringLiteral("Path/File access error (not a regular file but a folder)"), QString(), false},
    {"unreadable file", "LOCKED.dat", madeUnreadable, 70,
     QStringLiteral("Permission denied (Permission denied)"), QString(), false},
    // The first record would land inside the image: the load stores it only if all of it loads.
    {"hex record at FBB5", "OVER.hex", withBytes(":021000001122BB\r\n:01FBB50077\r\n"), 9,
     beyondTheImage("FBB5"), QStringLiteral("Convert Adr =FBB5"), false},
    {"hex extended address beyond the image", "LINEAR.hex",
     withBytes(":020000040001F9\r\n:0100000011EE\r\n:00000001FF\r\n"), 9, beyondTheImage("10000"),
     QStringLiteral("Convert Adr =0000"), false},
};

QByteArray megabyteLine() {
    QByteArray line(":FF000000");
    while (line.size() < (1 << 20)) line += "11";
    return line + "\r\n:00000001FF\r\n";
}

// Hostile in form, yet no failure: the loader takes them as it takes any file of their kind.
struct LoadedFile {
    const char* name;
    const char* fileName;
    QByteArray content;
    QStringList fields;
    std::int32_t imageLength;
    std::vector<std::pair<std::int64_t, std::uint8_t>> bytes;  // image bytes the load stores
    QString status;  // the completion message, which counts the records that are not well formed
};

const LoadedFile kLoadedFiles[] = {
    {"hex with a line of 1 MB",
     "LONG.hex",
     megabyteLine(),
     {"01", storedName("LONG"), "00FF", "0000", "0000"},
     128 + 0xFF,
     {{128, 0x11}, {128 + 0xFE, 0x11}},
     QStringLiteral(" Intel hex File load completion (1 record with a wrong checksum, at line 1)")},
    // Non-hex characters end a number early; a NUL byte is one of them.
    {"hex with NUL bytes and non-hex characters",
     "JUNK.hex",
     QByteArray(":0212Z000AXBB00\r\n:02300000A\0BB00\r\n", 34),
     {"01", storedName("JUNK"), "3002", "0000", "0000"},
     128 + 0x3002,
     {{128 + 0x12, 0x0A}, {128 + 0x13, 0xBB}, {128 + 0x3000, 0x0A}, {128 + 0x3001, 0xBB}},
     QStringLiteral(" Intel hex File load completion (2 records with a wrong checksum, first at "
                    "line 1)")},
    {"empty hex",
     "EMPTY.hex",
     QByteArray(),
     {"01", storedName("EMPTY"), "0000", "0000", "0000"},
     128,
     {},
     kHexDone},
};

// ---- refused outputs ----

enum class Setup { FolderGone, FullDisk };

// The program is dropped as out/X.mzt; "MZT Out" writes over that file.
struct RefusedOutput {
    const char* name;
    bool wavOut;
    Setup setup;
    int number;
    const char* description;
    const char* output;
};

const RefusedOutput kRefusedOutputs[] = {
    {"Wav Out into a folder that is gone", true, Setup::FolderGone, 76,
     "Path not found (No such file or directory; nothing was changed)", "X.wav"},
    {"MZT Out into a folder that is gone", false, Setup::FolderGone, 76,
     "Path not found (No such file or directory; nothing was changed)", "X.mzt"},
    {"Wav Out onto a full disk", true, Setup::FullDisk, 61, "Disk full (No space left on device)",
     "X.wav"},
    {"MZT Out onto a full disk", false, Setup::FullDisk, 61, "Disk full (No space left on device)",
     "X.mzt"},
};

QString fullDiskMissing() {
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("/dev/full cannot be written here");
    ::close(fd);
    return QString();
}

}  // namespace

class Form1ReliabilityTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<FaultyForm> form;
    std::unique_ptr<QTemporaryDir> folder;
    QByteArray referenceSignal;  // "Wav Out" of the good program in a fresh window

    QString file(const QString& name) const { return folder->filePath(name); }

    QStringList fieldTexts() const { return tonemak::testing::headerFieldTexts(*form); }

    void verifyGoesOn() const {
        QVERIFY(form->Command1->isEnabled());
        QVERIFY(form->Command2->isEnabled());
        QVERIFY(!form->isBusy());
        QVERIFY(!form->hasEnded());
    }

    // The window holds an earlier program, and, where `edited`, a header field typed over since.
    void loadOldProgram(const QString& path, bool edited) {
        writeBytes(path, gameImage(20));
        dropFile(*form, path);
        QCOMPARE(form->Label3->text(), kMztDone);
        if (edited)
            form->Text1[3]->setText(QStringLiteral("1300"));
    }

    // A good drop and "Wav Out" afterwards give what they give in a fresh window.
    void verifyGoodDropAndWavOut() {
        const std::size_t reportsBefore = form->reports.size();
        writeBytes(file("GOOD.mzt"), goodImage());
        QFile::remove(file("GOOD.wav"));
        QVERIFY(sendDrop(*form, *fileListData({file("GOOD.mzt")})));
        QCOMPARE(form->Label3->text(), kMztDone);
        QCOMPARE(fieldTexts(), kGoodFields);
        QCOMPARE(form->Label2->text(), file("GOOD.mzt"));
        form->Command1->click();
        QCOMPARE(form->Label3->text(), QStringLiteral("Completion"));
        QVERIFY(readBytes(file("GOOD.wav")) == referenceSignal);
        QCOMPARE(form->reports.size(), reportsBefore);
        verifyGoesOn();
    }

  private Q_SLOTS:
    void initTestCase() {
        tonemak::testing::pinEnvironment();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        TestForm fresh;
        writeBytes(dir.filePath("GOOD.mzt"), goodImage());
        QVERIFY(sendDrop(fresh, *fileListData({dir.filePath("GOOD.mzt")})));
        fresh.Command1->click();
        QVERIFY(fresh.reports.empty());
        referenceSignal = readBytes(dir.filePath("GOOD.wav"));
        QVERIFY(referenceSignal.size() > 341951);
    }

    void init() {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        form = std::make_unique<FaultyForm>();
    }

    void cleanup() {
        form.reset();
        folder.reset();
    }

    // Every kind of failure, in every handler that can meet one, is reported once through the
    // window's reporter; a load or a write reports it while it still has the buttons disabled.
    void failureInAnyHandler_data() {
        QTest::addColumn<int>("handler");
        QTest::addColumn<int>("fault");
        for (int h = 0; h < static_cast<int>(std::size(kHandlers)); ++h) {
            for (int f = 0; f < static_cast<int>(std::size(kFaults)); ++f)
                QTest::addRow("%s, %s", kHandlers[h].name, kFaults[f].name) << h << f;
        }
    }

    void failureInAnyHandler() {
        QFETCH(int, handler);
        QFETCH(int, fault);
        const Handler& h = kHandlers[static_cast<std::size_t>(handler)];
        const Fault& f = kFaults[static_cast<std::size_t>(fault)];
        writeBytes(file("GOOD.mzt"), goodImage());
        writeBytes(file("LINES.hex"), QByteArray(":0100000011EE\n:0101000022DC\n:00000001FF\n"));
        h.prepare(*form, folder->path());
        QVERIFY(form->reports.empty());

        form->arm(h.point, h.call, f.raise);
        h.provoke(*form, folder->path());

        QVERIFY(form->fired);
        QCOMPARE(form->reports.size(), std::size_t(1));
        const TestForm::Report& report = form->reports[0];
        QCOMPARE(report.number, f.number);
        // A program error that stops a write says that the output was left as it was.
        QString description = QString::fromLatin1(f.description);
        if (std::string(h.name) == "Wav Out" && fault == 0)
            description.insert(description.size() - 1, QStringLiteral("; nothing was changed"));
        QCOMPARE(QString::fromStdString(report.description), description);
        QCOMPARE(QString::fromStdString(report.path), QString::fromLatin1(f.path));
        QCOMPARE(report.command1Enabled, !h.busy);
        QCOMPARE(report.command2Enabled, !h.busy);
        verifyGoesOn();
        QCOMPARE(form->Text2->text(), QStringLiteral("100"));
        QCOMPARE(form->Text3->text(), QStringLiteral("100"));
        QVERIFY(form->Option1[0]->isChecked());
        verifyGoodDropAndWavOut();
    }

    // Closing the window ends the program also when the write, stopping, meets a failure of its
    // own: here the flush of what it had written, onto a full disk. Nothing is reported.
    void closeDuringWriteOntoAFullDisk() {
        if (const QString why = fullDiskMissing(); !why.isEmpty())
            QSKIP(qPrintable(why));
        writeBytes(file("X.mzt"), gameImage(20));
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), file("X.wav")));
        dropFile(*form, file("X.mzt"));
        form->processEventsCalls = 0;
        form->closeAtCall = 3;
        form->Command1->click();
        QCOMPARE(form->processEventsCalls, 3);
        QVERIFY(form->hasEnded());
        QVERIFY(!form->isBusy());
        QVERIFY(form->reports.empty());
    }

    // A hostile file dropped on a window that holds a program: one report naming the file, and the
    // tape state, the header fields as typed, the path line and the buttons as they were.
    void refusedDrop_data() {
        QTest::addColumn<int>("row");
        for (int i = 0; i < static_cast<int>(std::size(kRefusedFiles)); ++i)
            QTest::newRow(kRefusedFiles[i].name) << i;
    }

    void refusedDrop() {
        QFETCH(int, row);
        const RefusedFile& r = kRefusedFiles[static_cast<std::size_t>(row)];
        loadOldProgram(file("OLD.mzt"), true);
        const QString path = file(QString::fromLatin1(r.fileName));
        if (const QString why = r.make(path); !why.isEmpty())
            QSKIP(qPrintable(why));
        const tonemak::TapeState before = form->tapeState();
        const QStringList fieldsBefore = fieldTexts();
        std::unique_ptr<ReadWatch> watch;
        if (r.unread)
            watch = std::make_unique<ReadWatch>(QFile::encodeName(path).toStdString());

        QVERIFY(sendDrop(*form, *fileListData({path})));

        QCOMPARE(form->reports.size(), std::size_t(1));
        const TestForm::Report& report = form->reports[0];
        QCOMPARE(report.number, r.number);
        QCOMPARE(QString::fromStdString(report.description), r.description);
        QCOMPARE(QString::fromStdString(report.path), path);
        QVERIFY(!report.command1Enabled);
        QVERIFY(!report.command2Enabled);
        QVERIFY(form->tapeState() == before);
        QCOMPARE(fieldTexts(), fieldsBefore);
        QCOMPARE(form->Label2->text(), file("OLD.mzt"));
        QCOMPARE(form->Label3->text(), r.status);
        verifyGoesOn();
        if (watch) {
            QVERIFY(watch->opened());
            QVERIFY2(!watch->read(), "the file was read before it was refused");
        }
        verifyGoodDropAndWavOut();
    }

    // The default reporter names the refused file in its message box.
    void refusedDropShownInAMessageBox() {
        tonemak::Form1 plain;
        const QString path = file("BIG.mzt");
        writeBytes(path, QByteArray(65'664, '\0'));
        QString shown;
        QTimer::singleShot(0, &plain, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            shown = box->text();
            box->accept();
        });
        QVERIFY(sendDrop(plain, *fileListData({path})));
        QCOMPARE(
            shown,
            "Error 9: " +
                tooLong(
                    "a tape image holds at most 64565 bytes, and a tape carries at most 65663") +
                "\n" + path);
        QVERIFY(plain.Command1->isEnabled());
        QVERIFY(plain.Command2->isEnabled());
    }

    void hostileButLoadableDrop_data() {
        QTest::addColumn<int>("row");
        for (int i = 0; i < static_cast<int>(std::size(kLoadedFiles)); ++i)
            QTest::newRow(kLoadedFiles[i].name) << i;
    }

    void hostileButLoadableDrop() {
        QFETCH(int, row);
        const LoadedFile& r = kLoadedFiles[static_cast<std::size_t>(row)];
        loadOldProgram(file("OLD.mzt"), true);
        const QString path = file(QString::fromLatin1(r.fileName));
        writeBytes(path, r.content);

        QVERIFY(sendDrop(*form, *fileListData({path})));

        QVERIFY(form->reports.empty());
        QCOMPARE(form->Label3->text(), r.status);
        QCOMPARE(fieldTexts(), r.fields);
        QCOMPARE(form->Label2->text(), path);
        QCOMPARE(form->tapeState().ImageLength, r.imageLength);
        QCOMPARE(QString::fromStdString(form->tapeState().BasePath), path.chopped(4));
        for (const auto& [index, value] : r.bytes)
            QCOMPARE(form->tapeState().image.at(index), value);
        verifyGoesOn();
        verifyGoodDropAndWavOut();
    }

    // A file of another kind is no failure: its drag and its drop are refused, it loads nothing,
    // and the later outputs keep the name of the program shown.
    void otherTypeDrop() {
        loadOldProgram(file("OLD.mzt"), true);
        const QString path = file("notes.txt");
        writeBytes(path, QByteArray(":0100000011EE\r\n"));
        const tonemak::TapeState expected = form->tapeState();
        const QStringList fieldsBefore = fieldTexts();
        const QString statusBefore = form->Label3->text();

        QVERIFY(!sendDragEnter(*form, *fileListData({path})));
        QVERIFY(!sendDrop(*form, *fileListData({path})));

        QVERIFY(form->reports.empty());
        QCOMPARE(form->Label3->text(), statusBefore);
        QVERIFY(form->tapeState() == expected);
        QCOMPARE(fieldTexts(), fieldsBefore);
        QCOMPARE(form->Label2->text(), file("OLD.mzt"));
        verifyGoesOn();
        verifyGoodDropAndWavOut();
    }

    // An output the disk refuses: one report naming the output, while the buttons are still
    // disabled; the program and the WAV header template stay as they were.
    void refusedOutput_data() {
        QTest::addColumn<int>("row");
        for (int i = 0; i < static_cast<int>(std::size(kRefusedOutputs)); ++i)
            QTest::newRow(kRefusedOutputs[i].name) << i;
    }

    void refusedOutput() {
        QFETCH(int, row);
        const RefusedOutput& r = kRefusedOutputs[static_cast<std::size_t>(row)];
        QVERIFY(QDir(folder->path()).mkdir("out"));
        const QString dropped = file("out/X.mzt");
        const QString output = file("out/" + QString::fromLatin1(r.output));
        loadOldProgram(dropped, false);
        QVERIFY(form->reports.empty());
        if (r.setup == Setup::FolderGone) {
            QVERIFY(QDir(file("out")).removeRecursively());
        } else {
            if (const QString why = fullDiskMissing(); !why.isEmpty())
                QSKIP(qPrintable(why));
            QFile::remove(output);
            QVERIFY(QFile::link(QStringLiteral("/dev/full"), output));
        }
        const tonemak::TapeState before = form->tapeState();
        const QStringList fieldsBefore = fieldTexts();
        const tonemak::WavHeaderTemplate templateBefore = form->wavHeaderTemplate();

        (r.wavOut ? form->Command1 : form->Command2)->click();

        QCOMPARE(form->reports.size(), std::size_t(1));
        const TestForm::Report& report = form->reports[0];
        QCOMPARE(report.number, r.number);
        QCOMPARE(QString::fromStdString(report.description), QString::fromLatin1(r.description));
        QCOMPARE(QString::fromStdString(report.path), output);
        QVERIFY(!report.command1Enabled);
        QVERIFY(!report.command2Enabled);
        QVERIFY(form->tapeState() == before);
        QCOMPARE(fieldTexts(), fieldsBefore);
        QCOMPARE(form->Label2->text(), dropped);
        QVERIFY(form->wavHeaderTemplate().bytes() == templateBefore.bytes());
        verifyGoesOn();
        verifyGoodDropAndWavOut();
    }
};

QTEST_MAIN(Form1ReliabilityTest)
#include "form1_reliability_test.moc"
