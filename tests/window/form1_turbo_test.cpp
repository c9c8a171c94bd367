// The machine choice's fast loader entries: which families have one, "Wav Out" and "Play" with
// one chosen (the core's turbo signal, byte for byte), a program the loader refuses, and the
// choice kept for the next start.

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "common/byte_sink.h"
#include "fastloader/turbo_tape.h"
#include "machines/machines.h"
#include "support/fixed_signal_host.h"
#include "support/memory_player.h"
#include "window/machine_choice.h"
#include "window_test_support.h"

using tonemak::MemoryPlayer;
using tonemak::testing::fileListData;
using tonemak::testing::readBytes;
using tonemak::testing::sendDrop;
using tonemak::testing::settingsAt;
using tonemak::testing::tapeHeader;
using tonemak::testing::TestForm;
using tonemak::testing::WorkingFolder;
using tonemak::testing::writeBytes;

namespace {

const QString kMz80kTurbo = QStringLiteral("MZ-80K, MZ-80A: fast loader");
const QString kMz700Turbo = QStringLiteral("MZ-700, MZ-800, MZ-1500: fast loader");

QByteArray gameImage(std::uint8_t type, std::uint16_t loadAdr, int bodyLength) {
    QByteArray image = tapeHeader(type, QByteArray("GAME\r           "),
                                  static_cast<std::uint16_t>(bodyLength), loadAdr, loadAdr);
    for (int i = 0; i < bodyLength; ++i) image.append(static_cast<char>((i * 37 + 11) & 0xFF));
    return image;
}

// The file the core's turbo writer makes of the window's program for `model`, at the rate Wav Out
// writes (the command line's) or at the play's.
QByteArray coreTurboFile(TestForm& form, std::string_view model,
                         int sampleRate = tonemak::kTurboSampleRate) {
    const tonemak::Machine* machine = tonemak::findMachine(model);
    const tonemak::TurboTape tape(form.tapeState(), *machine, sampleRate);
    tonemak::FixedSignalHost host(form.waveParameters());
    tonemak::MemorySink sink;
    tonemak::WavHeaderTemplate headerTemplate = tape.headerTemplate();
    tonemak::writeTapePlan(tape.plan(), tape.lengths(), headerTemplate, host, sink);
    return QByteArray(reinterpret_cast<const char*>(sink.bytes().data()),
                      static_cast<qsizetype>(sink.bytes().size()));
}

}  // namespace

class Form1TurboTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<QTemporaryDir> folder;
    QString settingsPath;

    QString file(const QString& name) const { return folder->filePath(name); }

    std::unique_ptr<TestForm> start() {
        auto form = std::make_unique<TestForm>(settingsAt(settingsPath));
        form->show();
        return form;
    }

    static void choose(TestForm& form, const QString& text) {
        const int index = form.Combo1->findText(text);
        QVERIFY(index >= 0);
        form.Combo1->setCurrentIndex(index);
    }

    void load(TestForm& form, const QByteArray& image) {
        writeBytes(file(QStringLiteral("GAME.mzt")), image);
        QVERIFY(sendDrop(form, *fileListData({file(QStringLiteral("GAME.mzt"))})));
        QVERIFY(form.reports.empty());
    }

  private Q_SLOTS:
    void initTestCase() { tonemak::testing::pinEnvironment(); }
    void init() {
        folder = std::make_unique<QTemporaryDir>();
        settingsPath = folder->filePath(QStringLiteral("tonemak.conf"));
    }
    void cleanup() { folder.reset(); }

    // A family has a fast loader entry exactly when a machine of it runs the loader in the
    // table, and the entry sets the family's stock rate.
    void entriesOnlyWhereTheTableSaysTurbo() {
        QStringList turboTexts;
        for (const tonemak::MachineEntry& entry : tonemak::machineEntries()) {
            if (entry.turboMachine == nullptr)
                continue;
            turboTexts << entry.text;
            QVERIFY(entry.turboMachine->turbo);
            QCOMPARE(entry.baudRate, entry.turboMachine->baudRate);
        }
        QCOMPARE(turboTexts, (QStringList{kMz80kTurbo, kMz700Turbo}));
        for (const tonemak::Machine& machine : tonemak::machines()) {
            const QString family = QString::fromUtf8(
                tonemak::familyName(machine.family).data(),
                static_cast<qsizetype>(tonemak::familyName(machine.family).size()));
            const bool listed = std::any_of(turboTexts.begin(), turboTexts.end(),
                                            [&](const QString& t) { return t.startsWith(family); });
            if (machine.turbo)
                QVERIFY(listed);
            if (!listed)
                QVERIFY(!machine.turbo);
        }
        auto form = start();
        QCOMPARE(form->Combo1->findText(QStringLiteral("MZ-80B, MZ-2000, MZ-2500: fast loader")),
                 -1);
    }

    void wavOutWritesTheCoresTurboSignal_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("mtiMode");
        QTest::newRow("MZ-700") << kMz700Turbo << "mz700" << false;
        QTest::newRow("MZ-80K") << kMz80kTurbo << "mz80k" << false;
        QTest::newRow("MZ-700, MTI mode") << kMz700Turbo << "mz700" << true;
    }

    // The file under BasePath's name is the core's turbo file, the rate shown stays the loader
    // file's 1200, and the write ends as a stock one does.
    void wavOutWritesTheCoresTurboSignal() {
        QFETCH(QString, entry);
        QFETCH(QString, model);
        QFETCH(bool, mtiMode);
        auto form = start();
        load(*form, gameImage(0x01, 0x1200, 300));
        choose(*form, entry);
        QCOMPARE(form->Text5->text(), QStringLiteral("1200"));
        if (mtiMode)
            form->Check2->click();
        form->Command1->click();
        QVERIFY(form->reports.empty());
        QCOMPARE(form->Label3->text(), QStringLiteral("Completion"));
        const QString written = file(mtiMode ? "GAME.mti" : "GAME.wav");
        QVERIFY(!QFile::exists(file(mtiMode ? "GAME.wav" : "GAME.mti")));
        const QByteArray bytes = readBytes(written);
        QCOMPARE(bytes, coreTurboFile(*form, model.toStdString()));
        // The family's stock entry writes the stock signal again.
        choose(*form, QStringLiteral("MZ-700, MZ-800, MZ-1500: 1200 baud"));
        form->Command1->click();
        QVERIFY(readBytes(written) != bytes);
        QVERIFY(form->Command1->isEnabled());
    }

    void refusedProgramWritesNothing_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("loadAdr");
        QTest::newRow("loads at 1000h") << 0x01 << 0x1000;
        QTest::newRow("BASIC program") << 0x02 << 0x1200;
    }

    // A program the loader does not take is reported as other write errors are, with the
    // reason, and no file is written.
    void refusedProgramWritesNothing() {
        QFETCH(int, type);
        QFETCH(int, loadAdr);
        auto form = start();
        load(*form,
             gameImage(static_cast<std::uint8_t>(type), static_cast<std::uint16_t>(loadAdr), 64));
        choose(*form, kMz700Turbo);
        form->Command1->click();
        QCOMPARE(form->reports.size(), std::size_t{1});
        QCOMPARE(form->reports[0].number, 380);
        QVERIFY(!form->reports[0].description.empty());
        QVERIFY(!form->reports[0].command1Enabled);
        QVERIFY(!QFile::exists(file(QStringLiteral("GAME.wav"))));
        QVERIFY(form->Command1->isEnabled());
        QVERIFY(!form->isBusy());
    }

    // The fast loader's entry is kept for the next start, with its rate; a rate typed by hand
    // then selects Custom, which writes the stock signal.
    void choiceKeptAndCustomWritesStock() {
        {
            auto form = start();
            choose(*form, kMz80kTurbo);
        }
        auto again = start();
        QCOMPARE(again->Combo1->currentText(), kMz80kTurbo);
        QCOMPARE(again->Text5->text(), QStringLiteral("1200"));
        load(*again, gameImage(0x01, 0x1200, 40));
        again->Text5->setText(QStringLiteral("1500"));
        QCOMPARE(again->Combo1->currentText(), QStringLiteral("Custom"));
        const WorkingFolder here(folder->path());
        again->Command1->click();
        const QByteArray stock = readBytes(file(QStringLiteral("GAME.wav")));
        QVERIFY(again->reports.empty());
        QCOMPARE(stock.left(4), QByteArray("RIFF"));
        QVERIFY(stock != coreTurboFile(*again, "mz80k"));
    }

    // Play with a fast loader's entry plays the fast loader's samples, at the play's rate.
    void playsTheTurboSignal() {
        auto form = start();
        MemoryPlayer* player = nullptr;
        form->setPlayerFactory([&player] {
            auto made = std::make_unique<MemoryPlayer>();
            player = made.get();
            return made;
        });
        load(*form, gameImage(0x01, 0x1200, 300));
        choose(*form, kMz700Turbo);
        form->Command3->click();
        QVERIFY(player != nullptr);
        player->advance(player->length());
        QCOMPARE(form->Label3->text(), QStringLiteral("Completion"));
        QVERIFY(form->reports.empty());
        const QByteArray played(reinterpret_cast<const char*>(player->played().data()),
                                static_cast<qsizetype>(player->played().size()));
        QCOMPARE(played, coreTurboFile(*form, "mz700", 22'050).mid(44));
    }
};

QTEST_MAIN(Form1TurboTest)
#include "form1_turbo_test.moc"
