#pragma once

#include <QByteArray>
#include <QDir>
#include <QMimeData>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "window/form1.h"

namespace tonemak::testing {

// Pins the locale and the font rendering settings a window test relies on; call once from
// initTestCase().
void pinEnvironment();

// Removes the run's settings folders at once: for a program that ends without running the
// destructors of its statics (endIfSoundCardOpened), which would leave them behind.
void removeTestFolders();

// A Form1 that keeps every status text and every reported failure instead of showing a message
// box, counts its redraws of the preview, and can close itself at a given processing of events
// (counted from 1 for each test).
class TestForm : public Form1 {
  public:
    TestForm();
    explicit TestForm(const QStringList& fontFamilies);
    // A form that keeps its choices in `settings`; the others each keep theirs in a file of
    // their own (freshSettings), never in the user's.
    explicit TestForm(std::unique_ptr<QSettings> settings);
    TestForm(const QStringList& fontFamilies, std::unique_ptr<QSettings> settings);

    void showStatus(const std::string& text) override;
    void processEvents() override;
    void DRAW() override;

    struct Report {
        int number;
        std::string description;
        std::string path;
        bool command1Enabled;
        bool command2Enabled;
    };

    std::vector<std::string> statuses;
    std::vector<Report> reports;
    int processEventsCalls = 0;
    int drawCalls = 0;                         // from the end of start-up on
    int closeAtCall = 0;                       // 0: never
    std::function<void(TestForm&)> onProcess;  // runs inside every processing of events
};

// Settings in a file of their own, empty, that no other form reads; and settings in the file at
// `path`, for a test of what a second start finds.
std::unique_ptr<QSettings> freshSettings();
std::unique_ptr<QSettings> settingsAt(const QString& path);

// The working folder changed for the life of the object (the writers write beside BasePath,
// which is empty at start-up: into the working folder).
class WorkingFolder {
  public:
    explicit WorkingFolder(const QString& path);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

  private:
    QString previous_;
};

QByteArray readBytes(const QString& path);
void writeBytes(const QString& path, const QByteArray& bytes);
QByteArray hexBytes(const char* pairs);

// A 128-byte MZ tape header: Type, the 16 Name bytes, Size, LoadAdr and ExecAdr.
QByteArray tapeHeader(std::uint8_t type, const QByteArray& nameBytes, std::uint16_t size,
                      std::uint16_t loadAdr, std::uint16_t execAdr);

// Mime data that carries a file list with the given local files.
std::unique_ptr<QMimeData> fileListData(const QStringList& paths);
std::unique_ptr<QMimeData> textData(const QString& text);

// Sends a drag of `data` over the window's centre and its drop there, as the window system
// would, and tells whether the window accepted the drop.
bool sendDrop(QWidget& target, const QMimeData& data);
bool sendDragEnter(QWidget& target, const QMimeData& data);

// Reads a little-endian 32-bit number at a byte offset.
std::uint32_t le32(const QByteArray& bytes, int offset);

// The texts of the five header fields, Type to ExecAdr.
QStringList headerFieldTexts(const Form1& form);

// The window's control of that object name; a name the window lacks ends the test program.
QWidget* namedControl(const Form1& form, const QString& name);

}  // namespace tonemak::testing
