// Recordings dropped on the window: a ".wav" or ".flac" decoded into the tape image as if its
// first program had been dropped as an ".mzt", with progress while it decodes and the program's
// one-line report at the end; a failed decode changes nothing.

#include <sndfile.h>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

#include "common/text.h"
#include "support/test_signals.h"
#include "window_test_support.h"

using tonemak::testing::fileListData;
using tonemak::testing::readBytes;
using tonemak::testing::sendDrop;
using tonemak::testing::TestForm;
using tonemak::testing::writeBytes;

namespace {

// A program whose name comes back unchanged from HED_READ and HED_SET: GAME, a carriage return
// and eleven blanks.
tonemak::TapeState gameProgram(std::size_t body, std::uint32_t seed) {
    tonemak::TapeState state = tonemak::testing::makeProgram(body, seed);
    const char name[] = "GAME\r           ";
    for (int i = 0; i < 16; ++i) state.image.set(1 + i, static_cast<std::uint8_t>(name[i]));
    return state;
}

QByteArray bytesOf(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

QByteArray recording(const std::vector<tonemak::TapeState>& programs, int format) {
    return bytesOf(tonemak::testing::soundFile(
        tonemak::testing::tapeWithCopies(programs, 1200, true), format));
}

}  // namespace

class Form1RecordingTest : public QObject {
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

    // A Name in the machine's own lowercase letters: the status line shows it as the machine
    // does, the Name field holds the header's bytes as HED_READ reads them, and the field's tool
    // tip shows it as the machine does.
    void nameShownAsTheMachineShowsIt() {
        tonemak::TapeState program = tonemak::testing::makeProgram(20, 5);
        const std::uint8_t name[16] = {'M',  0xB7, 0xB7, 0xB0, 0xB8, 0xA1, 0xB0, 0x9C,
                                       0x92, 0x9D, ' ',  0xAB, '4',  0x0D, ' ',  ' '};
        for (int i = 0; i < 16; ++i) program.image.set(1 + i, name[i]);
        writeBytes(file("MOON.wav"), recording({program}, SF_FORMAT_WAV | SF_FORMAT_PCM_16));

        QVERIFY(drop(file("MOON.wav")));
        QCOMPARE(status(), QStringLiteral(" Recording load completion: Moonlander v4 (1200 baud): "
                                          "header clean, body clean"));
        const std::string field = std::string(reinterpret_cast<const char*>(name), 16);
        QCOMPARE(form->Text1[1]->text(), QString::fromStdString(tonemak::cp1252TextToUtf8(field)));
        QCOMPARE(form->Text1[1]->toolTip(), QStringLiteral("Moonlander v4"));
        QVERIFY(form->reports.empty());
    }

    // The program's image, its fields and the report's summary; "MZT Out" saves the image as it
    // came off the tape.
    void droppedRecordingLoadsItsFirstProgram_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("programs");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("more");
        QTest::newRow("wav, one program")
            << "GAME.wav" << 1 << (SF_FORMAT_WAV | SF_FORMAT_PCM_16) << QString();
        QTest::newRow("flac, one program")
            << "GAME.flac" << 1 << (SF_FORMAT_FLAC | SF_FORMAT_PCM_16) << QString();
        QTest::newRow("wav in capitals, two programs")
            << "GAME.WAV" << 2 << (SF_FORMAT_WAV | SF_FORMAT_FLOAT)
            << " (1 more program in the recording)";
        QTest::newRow("flac, three programs")
            << "GAME.flac" << 3 << (SF_FORMAT_FLAC | SF_FORMAT_PCM_24)
            << " (2 more programs in the recording)";
    }

    void droppedRecordingLoadsItsFirstProgram() {
        QFETCH(QString, name);
        QFETCH(int, programs);
        QFETCH(int, format);
        QFETCH(QString, more);
        std::vector<tonemak::TapeState> tape;
        for (int i = 0; i < programs; ++i)
            tape.push_back(gameProgram(static_cast<std::size_t>(20 + 10 * i),
                                       static_cast<std::uint32_t>(i + 1)));
        writeBytes(file(name), recording(tape, format));

        QVERIFY(drop(file(name)));
        const std::vector<std::uint8_t> expected = tonemak::testing::imageBytes(tape[0]);
        const tonemak::TapeState& state = form->tapeState();
        QCOMPARE(state.ImageLength, static_cast<std::int32_t>(expected.size()));
        QVERIFY(std::equal(expected.begin(), expected.end(), state.image.bytes().begin()));
        QCOMPARE(fieldTexts(), (QStringList{"01", "GAME\r           ", "0014", "1200", "1200"}));
        QCOMPARE(form->Label2->text(), file(name));
        QCOMPARE(status(),
                 " Recording load completion: GAME (1200 baud): header clean, body clean" + more);
        // Wider than the status line, so its whole text is the line's tool tip too, and the line
        // shows it from its start.
        QCOMPARE(form->Label3->toolTip(), status());
        QCOMPARE(form->Label3->alignment(), Qt::AlignLeft | Qt::AlignTop);
        // Progress while it decodes, the last at 100 %.
        const auto& shown = form->statuses;
        QVERIFY(std::any_of(shown.begin(), shown.end(), [](const std::string& text) {
            return text == "Decoding recording = 100.0%";
        }));
        QVERIFY(form->reports.empty());
        verifyIdle();

        form->Command2->click();
        QCOMPARE(readBytes(file("GAME.mzt")), bytesOf(expected));
        // A text that fits is centred again.
        form->showStatus("Completion");
        QCOMPARE(form->Label3->alignment(), Qt::AlignHCenter | Qt::AlignTop);
        QCOMPARE(form->Label3->toolTip(), QString());
    }

    // From a FLAC recording, "Wav Out" writes a clean signal beside it; a WAV recording is not
    // replaced by one (the output would be the dropped file itself).
    void wavOutAfterARecording() {
        const tonemak::TapeState program = gameProgram(40, 9);
        const QByteArray flac = recording({program}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        writeBytes(file("GAME.flac"), flac);
        QVERIFY(drop(file("GAME.flac")));
        form->Command1->click();
        QVERIFY(form->reports.empty());
        const QByteArray clean = readBytes(file("GAME.wav"));
        QCOMPARE(tonemak::testing::le32(clean, 24), 22'050u);
        writeBytes(file("COPY.wav"), clean);
        QVERIFY(drop(file("COPY.wav")));
        const std::vector<std::uint8_t> expected = tonemak::testing::imageBytes(program);
        QVERIFY(
            std::equal(expected.begin(), expected.end(), form->tapeState().image.bytes().begin()));

        form->Command1->click();
        QCOMPARE(form->reports.size(), std::size_t{1});
        QCOMPARE(form->reports[0].number, 75);
        QCOMPARE(readBytes(file("COPY.wav")), clean);
        verifyIdle();
    }

    // A recording that gives no program, or is no sound file, is reported with how far reading
    // got and changes nothing.
    void failedDecodeChangesNothing_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("description");
        tonemak::testing::Audio silence;
        silence.samples.assign(22'050, 0.0f);
        QTest::newRow("silence")
            << bytesOf(tonemak::testing::soundFile(silence, SF_FORMAT_WAV | SF_FORMAT_PCM_16))
            << "Invalid file format (no program could be read; got as far as no leader found)";
        QTest::newRow("no sound file") << QByteArray("RIFF....WAVEfmt ")
                                       << "Invalid file format (not a sound file that can be read)";
    }

    void failedDecodeChangesNothing() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, description);
        writeBytes(file("GAME.mzt"), bytesOf(tonemak::testing::imageBytes(gameProgram(8, 3))));
        QVERIFY(drop(file("GAME.mzt")));
        const tonemak::TapeState before = form->tapeState();
        const QStringList fields = fieldTexts();

        writeBytes(file("TAPE.wav"), bytes);
        drop(file("TAPE.wav"));
        QCOMPARE(form->reports.size(), std::size_t{1});
        QCOMPARE(form->reports[0].number, 321);
        QCOMPARE(QString::fromStdString(form->reports[0].description), description);
        QCOMPARE(QString::fromStdString(form->reports[0].path), file("TAPE.wav"));
        QCOMPARE(form->Label3->toolTip(), QString());
        QVERIFY(form->tapeState() == before);
        QCOMPARE(fieldTexts(), fields);
        QCOMPARE(form->Label2->text(), file("GAME.mzt"));
        verifyIdle();
    }
};

QTEST_MAIN(Form1RecordingTest)
#include "form1_recording_test.moc"
