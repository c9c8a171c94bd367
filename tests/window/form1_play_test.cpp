// "Play" with the in-memory player in place of the sound card: what is played, the caption,
// the busy state and the status line while it plays, stopping, the output's failures, and
// closing the window mid-play. The sound card itself: form1_play_audio_test.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "audio/play_signal.h"
#include "audio/player.h"
#include "support/memory_player.h"
#include "window_test_support.h"

using tonemak::Error;
using tonemak::ErrorCode;
using tonemak::MemoryPlayer;
using tonemak::PlayState;
using tonemak::testing::fileListData;
using tonemak::testing::readBytes;
using tonemak::testing::sendDrop;
using tonemak::testing::TestForm;
using tonemak::testing::WorkingFolder;

namespace {

// The window's player, watched by the test, which owns nothing of it.
struct PlayerSlot {
    MemoryPlayer* player = nullptr;
};

}  // namespace

class Form1PlayTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TestForm> form;
    std::unique_ptr<QTemporaryDir> folder;
    PlayerSlot slot;

    QString status() const { return form->Label3->text(); }
    QString file(const QString& name) const { return folder->filePath(name); }

    void loadExample() {
        const QString path = file(QStringLiteral("HELLO.mzt"));
        QVERIFY(QFile::copy(qEnvironmentVariable("TONEMAK_EXAMPLES") + "/HELLO.mzt", path));
        QVERIFY(sendDrop(*form, *fileListData({path})));
    }

    // The samples of the WAV file that "Wav Out" writes now.
    QByteArray wavOutSamples() {
        form->Command1->click();
        return readBytes(file(QStringLiteral("HELLO.wav"))).mid(44);
    }

    void verifyPlaying() const {
        QVERIFY(form->isPlaying());
        QVERIFY(form->isBusy());
        QCOMPARE(form->Command3->text(), QStringLiteral("Stop"));
        QVERIFY(form->Command3->isEnabled());
        QVERIFY(!form->Command1->isEnabled());
        QVERIFY(!form->Command2->isEnabled());
    }

    void verifyReady() const {
        QVERIFY(!form->isPlaying());
        QVERIFY(!form->isBusy());
        QCOMPARE(form->Command3->text(), QStringLiteral("Play"));
        QVERIFY(form->Command1->isEnabled());
        QVERIFY(form->Command2->isEnabled());
        QVERIFY(form->Command3->isEnabled());
    }

  private Q_SLOTS:
    void initTestCase() { tonemak::testing::pinEnvironment(); }

    void init() {
        folder = std::make_unique<QTemporaryDir>();
        form = std::make_unique<TestForm>();
        slot = PlayerSlot();
        form->setPlayerFactory([this] {
            auto player = std::make_unique<MemoryPlayer>();
            slot.player = player.get();
            return player;
        });
        form->show();
    }

    void cleanup() {
        form.reset();
        folder.reset();
    }

    void startsReadyBesideTheWriters() {
        verifyReady();
        QCOMPARE(form->Command3->y(), form->Command2->y());
        QCOMPARE(form->Command3->size(), form->Command2->size());
        QVERIFY(form->Command3->geometry().right() < form->Command2->x());
        QCOMPARE(slot.player, nullptr);  // nothing is opened before the first play
    }

    // The samples played are those "Wav Out" writes, with the header fields as edited (HED_SET
    // first), and the status line follows the player to "Completion".
    void playsWhatWavOutWritesToTheEnd() {
        loadExample();
        form->Text1[1]->setText(QStringLiteral("EDITED"));
        form->Command3->click();
        QVERIFY(slot.player != nullptr);
        verifyPlaying();
        QCOMPARE(status(), QStringLiteral("Playing 0:00 / 0:15, body 0.0%"));
        QVERIFY(slot.player->played().empty());

        slot.player->advance(22'050 * 5);
        QCOMPARE(status(), QStringLiteral("Playing 0:05 / 0:15, body 0.0%"));
        slot.player->advance(slot.player->length());
        QCOMPARE(status(), QStringLiteral("Completion"));
        verifyReady();

        const QByteArray played(reinterpret_cast<const char*>(slot.player->played().data()),
                                static_cast<qsizetype>(slot.player->played().size()));
        const WorkingFolder working(folder->path());
        QCOMPARE(played, wavOutSamples());
        QVERIFY(form->reports.empty());
    }

    // The body's share: the texts pass from 0.0% to 100.0% while the body's pulses play.
    void statusShowsTheBodysShare() {
        loadExample();
        form->Command3->click();
        QStringList seen;
        while (slot.player->state() == PlayState::Playing) {
            slot.player->advance(2'000);
            if (!seen.contains(status()))
                seen << status();
        }
        QStringList bodyTexts;
        for (const QString& text : seen)
            if (text.contains(QLatin1String("body")) && !text.endsWith(QLatin1String(" 0.0%")))
                bodyTexts << text.section(QLatin1String("body "), 1);
        // 34 bytes of about 118 samples each: the share passes in steps of about 5.0%.
        QVERIFY2(bodyTexts.size() >= 2, qPrintable(seen.join(QLatin1Char('|'))));
        QCOMPARE(bodyTexts.last(), QStringLiteral("100.0%"));
        QCOMPARE(seen.last(), QStringLiteral("Completion"));
    }

    // While it plays the writers and drops are refused; "Stop" ends it where it stands, and a
    // second play starts from the beginning.
    void stopEndsThePlayAndTheWindowGoesOn() {
        loadExample();
        form->Command3->click();
        slot.player->advance(22'050 * 3);
        // A drop would clear the status line first and load a different image.
        QByteArray other = readBytes(file(QStringLiteral("HELLO.mzt")));
        other.append(QByteArray(100, '\x55'));
        const QString otherPath = file(QStringLiteral("OTHER.mzt"));
        tonemak::testing::writeBytes(otherPath, other);
        QVERIFY(!sendDrop(*form, *fileListData({otherPath})));
        QCOMPARE(status(), QStringLiteral("Playing 0:03 / 0:15, body 0.0%"));
        QCOMPARE(form->tapeState().ImageLength, 128 + 34);
        form->Command1->click();  // disabled: nothing happens
        form->Command2->click();
        QVERIFY(!QFile::exists(file(QStringLiteral("HELLO.wav"))));
        verifyPlaying();

        form->Command3->click();
        QCOMPARE(slot.player->state(), PlayState::Stopped);
        QCOMPARE(slot.player->position(), 22'050 * 3);
        QCOMPARE(status(), QStringLiteral("Stopped"));
        verifyReady();

        form->Command3->click();
        QCOMPARE(slot.player->starts(), 2);
        QCOMPARE(slot.player->position(), 0);
        verifyPlaying();
    }

    // Each failure is reported in the window's one place, with Command1 and Command2 still
    // disabled, and the window is ready again afterwards.
    void failuresAreReportedAndTheWindowGoesOn_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("statusAfter");
        QTest::newRow("no audio output") << 0 << 68 << "Device unavailable (no audio output)"
                                         << "Stopped";
        QTest::newRow("output gone mid-play") << 1 << 57 << "Device I/O error (unplugged)"
                                              << "Stopped";
        QTest::newRow("Type beyond FF") << 2 << 6 << "Overflow (the Type \"100\" is above FF)"
                                        << "";
    }

    void failuresAreReportedAndTheWindowGoesOn() {
        QFETCH(int, kind);
        QFETCH(int, number);
        QFETCH(QString, description);
        QFETCH(QString, statusAfter);
        loadExample();
        if (kind == 0) {
            // The first play makes the player; the second is refused by it.
            form->Command3->click();
            slot.player->advance(slot.player->length());
            slot.player->refuseNextStart(Error(ErrorCode::DeviceUnavailable, "no audio output"));
        }
        if (kind == 2)
            form->Text1[0]->setText(QStringLiteral("100"));
        form->Command3->click();
        if (kind == 1) {
            slot.player->advance(1'000);
            slot.player->fail("unplugged");
        }
        QCOMPARE(form->reports.size(), std::size_t{1});
        QCOMPARE(form->reports[0].number, number);
        QCOMPARE(QString::fromStdString(form->reports[0].description), description);
        QVERIFY(!form->reports[0].command1Enabled);
        QVERIFY(!form->reports[0].command2Enabled);
        if (!statusAfter.isEmpty())
            QCOMPARE(status(), statusAfter);
        verifyReady();
    }

    // Closing the window mid-play stops the play at once and reports nothing.
    void closingMidPlayStopsIt() {
        loadExample();
        form->Command3->click();
        slot.player->advance(22'050);
        form->close();
        QVERIFY(form->hasEnded());
        QCOMPARE(slot.player->state(), PlayState::Stopped);
        QVERIFY(form->reports.empty());
    }
};

QTEST_MAIN(Form1PlayTest)
#include "form1_play_test.moc"
