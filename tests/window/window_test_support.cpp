#include "window_test_support.h"

#include "window/caption_font.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QUrl>

namespace tonemak::testing {

namespace {

// The run's folders for settings, removed when the program ends, or by removeTestFolders().
QTemporaryDir& configurationFolder() {
    static QTemporaryDir folder;
    return folder;
}
QTemporaryDir& settingsFolder() {
    static QTemporaryDir folder;
    return folder;
}

}  // namespace

void pinEnvironment() {
    QLocale::setDefault(QLocale::c());
    // A window made without settings of its own keeps them in a folder of this run's, empty at
    // its start: never the user's, nor a former run's.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configurationFolder().path()));
}

void removeTestFolders() {
    configurationFolder().remove();
    settingsFolder().remove();
}

TestForm::TestForm() : TestForm(captionFamilies()) {}

TestForm::TestForm(const QStringList& fontFamilies) : TestForm(fontFamilies, freshSettings()) {}

TestForm::TestForm(std::unique_ptr<QSettings> settings)
    : TestForm(captionFamilies(), std::move(settings)) {}

TestForm::TestForm(const QStringList& fontFamilies, std::unique_ptr<QSettings> settings)
    : Form1(fontFamilies, std::move(settings)) {
    setReporter([this](const Error& error) {
        reports.push_back({error.number(), error.description(), error.path(), Command1->isEnabled(),
                           Command2->isEnabled()});
    });
}

std::unique_ptr<QSettings> freshSettings() {
    static int made = 0;
    return settingsAt(settingsFolder().filePath(QStringLiteral("settings-%1.conf").arg(++made)));
}

std::unique_ptr<QSettings> settingsAt(const QString& path) {
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

void TestForm::DRAW() {
    ++drawCalls;
    Form1::DRAW();
}

void TestForm::showStatus(const std::string& text) {
    if (statuses.empty() || statuses.back() != text)
        statuses.push_back(text);
    Form1::showStatus(text);
}

void TestForm::processEvents() {
    ++processEventsCalls;
    if (onProcess)
        onProcess(*this);
    if (closeAtCall != 0 && processEventsCalls == closeAtCall)
        close();
    Form1::processEvents();
}

WorkingFolder::WorkingFolder(const QString& path) : previous_(QDir::currentPath()) {
    QDir::setCurrent(path);
}

WorkingFolder::~WorkingFolder() {
    QDir::setCurrent(previous_);
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QByteArray hexBytes(const char* pairs) {
    QByteArray digits(pairs);
    digits.replace(' ', QByteArray());
    return QByteArray::fromHex(digits);
}

QByteArray tapeHeader(std::uint8_t type, const QByteArray& nameBytes, std::uint16_t size,
                      std::uint16_t loadAdr, std::uint16_t execAdr) {
    QByteArray header(128, '\0');
    header[0] = static_cast<char>(type);
    for (int i = 0; i < 16 && i < nameBytes.size(); ++i) header[1 + i] = nameBytes[i];
    const std::uint16_t words[] = {size, loadAdr, execAdr};
    for (int i = 0; i < 3; ++i) {
        header[18 + 2 * i] = static_cast<char>(words[i] & 0xFF);
        header[19 + 2 * i] = static_cast<char>(words[i] >> 8);
    }
    return header;
}

std::unique_ptr<QMimeData> fileListData(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

std::unique_ptr<QMimeData> textData(const QString& text) {
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data;
}

bool sendDrop(QWidget& target, const QMimeData& data) {
    sendDragEnter(target, data);
    QDragMoveEvent move(target.rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&target, &move);
    QDropEvent event(QPointF(target.rect().center()), Qt::CopyAction, &data, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
    return event.isAccepted();
}

bool sendDragEnter(QWidget& target, const QMimeData& data) {
    QDragEnterEvent event(target.rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
    return event.isAccepted();
}

std::uint32_t le32(const QByteArray& bytes, int offset) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes.at(offset + i));
    return value;
}

QStringList headerFieldTexts(const Form1& form) {
    QStringList texts;
    for (const QLineEdit* field : form.Text1) texts << field->text();
    return texts;
}

QWidget* namedControl(const Form1& form, const QString& name) {
    QWidget* found = form.findChild<QWidget*>(name);
    if (found == nullptr)
        qFatal("no control named %s", qPrintable(name));
    return found;
}

}  // namespace tonemak::testing
