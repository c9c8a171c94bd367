// "Play" through a real audio server (tools/audio_server.sh, a private one for each run of this
// program; CTest runs each case on its own): what the server played, recorded from the null
// sink's monitor, must be the samples "Wav Out" writes, sample for sample and without a gap.

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <span>

#include "audio/sound_card_player.h"
#include "decoder/recording.h"
#include "decoder/tape_decoder.h"
#include "support/audio_server.h"
#include "window_test_support.h"

using tonemak::testing::AudioServer;
using tonemak::testing::fileListData;
using tonemak::testing::matchRecording;
using tonemak::testing::MonitorRecording;
using tonemak::testing::readBytes;
using tonemak::testing::sendDrop;
using tonemak::testing::SilentAudioServer;
using tonemak::testing::TestForm;

class Form1PlayAudioTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<AudioServer> server;
    std::unique_ptr<TestForm> form;
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<SilentAudioServer> silent;

    QString status() const { return form->Label3->text(); }
    QString file(const QString& name) const { return folder->filePath(name); }

    // A server that takes the connection and never answers: the audio server frozen, or a
    // socket of the test's own.
    static void addSilenceRows() {
        QTest::addColumn<bool>("frozen");
        QTest::newRow("frozen server") << true;
        QTest::newRow("silent socket") << false;
    }
    void silenceServer(bool frozen) {
        if (frozen) {
            server->freeze();
        } else {
            silent = std::make_unique<SilentAudioServer>();
            silent->useInThisProcess();
        }
    }

  private Q_SLOTS:
    void initTestCase() {
        tonemak::testing::pinEnvironment();
        if (!AudioServer::available())
            QSKIP("no audio server on this machine");
        server = std::make_unique<AudioServer>();
        server->useInThisProcess();
    }

    void init() {
        folder = std::make_unique<QTemporaryDir>();
        form = std::make_unique<TestForm>();
        form->show();
        const QString path = file(QStringLiteral("HELLO.mzt"));
        QVERIFY(QFile::copy(qEnvironmentVariable("TONEMAK_EXAMPLES") + "/HELLO.mzt", path));
        QVERIFY(sendDrop(*form, *fileListData({path})));
    }

    void cleanup() {
        form.reset();
        folder.reset();
        server->thaw();
        if (silent) {
            silent.reset();
            server->useInThisProcess();
        }
    }

    void playsWhatWavOutWrites() {
        form->Text1[1]->setText(QStringLiteral("PLAYED"));
        MonitorRecording recording(*server);
        form->Command3->click();
        QVERIFY(form->isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(status().startsWith(QLatin1String("Playing 0:02 / 0:15")), 30'000);
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Completion"), 30'000);
        const std::vector<std::uint8_t> recorded = recording.stop();
        QVERIFY(!form->isPlaying());
        QVERIFY(form->reports.empty());

        form->Command1->click();
        const QByteArray wav = readBytes(file(QStringLiteral("HELLO.wav")));
        const std::vector<std::uint8_t> written(wav.begin() + 44, wav.end());
        const auto match = matchRecording(recorded, written);
        QVERIFY(match.aligned);
        QVERIFY2(match.complete, qPrintable(QString::number(match.matched)));
        QVERIFY(match.silentAfter);

        // Read back as the machine would: the program, with the header as the fields showed it.
        tonemak::TapeDecoder decoder(22'050);
        decoder.feed(std::span<const std::uint8_t>(recorded));
        decoder.finish();
        const std::vector<tonemak::DecodedProgram> programs = decoder.takePrograms();
        QCOMPARE(programs.size(), std::size_t{1});
        QVERIFY(programs[0].ok());
        const tonemak::TapeState& state = form->tapeState();
        std::vector<std::uint8_t> image;
        for (std::int64_t i = 0; i < state.ImageLength; ++i) image.push_back(state.image.at(i));
        QCOMPARE(programs[0].image, image);
        QCOMPARE(tonemak::decodedName(programs[0]), std::string("PLAYED"));
    }

    void stopMidPlay() {
        MonitorRecording recording(*server);
        form->Command3->click();
        // A second into what the server plays, however long the output took to start.
        QTRY_VERIFY_WITH_TIMEOUT(recording.heardSignal(), 30'000);
        QTest::qWait(1000);
        form->Command3->click();
        QCOMPARE(status(), QStringLiteral("Stopped"));
        QVERIFY(!form->isPlaying());
        const std::vector<std::uint8_t> recorded = recording.stop();
        form->Command1->click();
        const QByteArray wav = readBytes(file(QStringLiteral("HELLO.wav")));
        const auto match = matchRecording(recorded, {wav.begin() + 44, wav.end()});
        QVERIFY(match.aligned);
        QVERIFY(!match.complete);
        QVERIFY(match.silentAfter);
        QVERIFY(form->reports.empty());
    }

    // The play waits for the server's answer on the window's event loop, with "Stop" showing,
    // and fails within seconds; the window goes on meanwhile.
    void serverThatDoesNotAnswer_data() { addSilenceRows(); }
    void serverThatDoesNotAnswer() {
        QFETCH(bool, frozen);
        silenceServer(frozen);
        QElapsedTimer waited;
        waited.start();
        form->Command3->click();
        QVERIFY(form->isPlaying());
        QCOMPARE(form->Command3->text(), QStringLiteral("Stop"));
        QVERIFY(form->Command3->isEnabled());
        // The longest time between two turns of the event loop: milliseconds, where a held
        // loop would take the whole wait.
        QTimer tick;
        tick.setInterval(20);
        QElapsedTimer turn;
        turn.start();
        qint64 longest = 0;
        QObject::connect(&tick, &QTimer::timeout, &tick,
                         [&] { longest = std::max(longest, turn.restart()); });
        tick.start();
        QTRY_VERIFY_WITH_TIMEOUT(!form->isPlaying(), 30'000);
        const qint64 took = waited.elapsed();
        QVERIFY2(took < 5'000, qPrintable(QString::number(took)));
        QVERIFY2(longest < 1'000, qPrintable(QString::number(longest)));

        QCOMPARE(form->reports.size(), std::size_t{1});
        QCOMPARE(form->reports[0].number, 68);
        QCOMPARE(QString::fromStdString(form->reports[0].description),
                 QStringLiteral("Device unavailable (the audio server does not answer)"));
        QCOMPARE(status(), QStringLiteral("Stopped"));
        QVERIFY(form->Command1->isEnabled());
        QVERIFY(form->Command2->isEnabled());
        QVERIFY(form->Command3->isEnabled());
        QCOMPARE(form->Command3->text(), QStringLiteral("Play"));
    }

    // "Stop" ends the wait at once, and nothing of it comes after.
    void stopWhileTheServerDoesNotAnswer_data() { addSilenceRows(); }
    void stopWhileTheServerDoesNotAnswer() {
        QFETCH(bool, frozen);
        silenceServer(frozen);
        form->Command3->click();
        QTest::qWait(300);
        QVERIFY(form->isPlaying());
        form->Command3->click();
        QCOMPARE(status(), QStringLiteral("Stopped"));
        QVERIFY(!form->isPlaying());
        QCOMPARE(form->Command3->text(), QStringLiteral("Play"));
        QVERIFY(form->Command1->isEnabled());
        // Past the time the answer was waited for.
        QTest::qWait(3000);
        QVERIFY(form->reports.empty());
        QCOMPARE(status(), QStringLiteral("Stopped"));
        QVERIFY(!form->isPlaying());
    }

    void serverKilledMidPlay() {
        form->Command3->click();
        QTest::qWait(1500);
        server->kill();
        QTRY_VERIFY_WITH_TIMEOUT(!form->isPlaying(), 10'000);
        QCOMPARE(form->reports.size(), std::size_t{1});
        QCOMPARE(form->reports[0].number, 57);
        QCOMPARE(QString::fromStdString(form->reports[0].description),
                 QStringLiteral("Device I/O error (the audio output went away)"));
        QCOMPARE(status(), QStringLiteral("Stopped"));
        QVERIFY(form->Command1->isEnabled());
        QVERIFY(form->Command3->isEnabled());
        QCOMPARE(form->Command3->text(), QStringLiteral("Play"));
    }
};

// The sound card's connection is not taken down at exit (see endIfSoundCardOpened).
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    int status = 0;
    {
        Form1PlayAudioTest test;
        status = QTest::qExec(&test, argc, argv);
    }
    tonemak::testing::removeTestFolders();
    tonemak::endIfSoundCardOpened(status);
    return status;
}

#include "form1_play_audio_test.moc"
