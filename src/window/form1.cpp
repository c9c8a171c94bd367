#include "window/form1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>
#include <QUrl>
#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>

#include "audio/sound_card_player.h"
#include "common/flag_scope.h"
#include "common/numeric.h"
#include "common/vector_state.h"
#include "image/mzt_writer.h"
#include "loaders/dropped_file_loader.h"
#include "machines/machines.h"
#include "signal/pulse.h"
#include "window/accessibility.h"
#include "window/caption_font.h"
#include "window/desktop.h"
#include "window/form1_layout.h"
#include "window/frame_box.h"
#include "window/name_field.h"
#include "window/path_label.h"
#include "window/picture_box.h"
#include "window/repaint_pacer.h"
#include "window/theme.h"

namespace tonemak {

namespace {

// Which baud rate the machines read: the initial 2000 is the MZ-80B family's, and the other
// machines cannot load a signal at that rate.
QString baudRateGuidanceText() {
    return QString::fromStdString(baudRateGuidance());
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The object name of a member of a group of like controls: "Text1_2" for Text1(2).
std::string indexedName(const char* group, std::size_t index) {
    return std::string(group) + '_' + std::to_string(index);
}

TwipsScale screenScale(const QWidget* widget) {
    const QScreen* screen = widget->screen();
    if (screen == nullptr)
        return TwipsScale(96.0, 96.0);
    return TwipsScale(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY());
}

// The first local file of a dropped file list; none when the data carries no file list or its
// list names no local file.
std::optional<QString> firstLocalFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls())
        return std::nullopt;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return QDir::toNativeSeparators(url.toLocalFile());
    }
    return std::nullopt;
}

constexpr PanelBox kPanelBoxes[] = {PanelBox::Volume, PanelBox::CutLevel, PanelBox::PulseWidth,
                                    PanelBox::BaudRate};

// True when the first local file of the data, the only one a drop loads, is of a kind that
// loads.
bool carriesLoadableFile(const QMimeData* data) {
    const std::optional<QString> path = firstLocalFile(data);
    return path && isLoadableFile(toUtf8(*path));
}

}  // namespace

Form1::Form1(QWidget* parent) : Form1(captionFamilies(), parent) {}

Form1::Form1(const QStringList& fontFamilies, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      scale_(screenScale(this)),
      reporter_([this](const Error& error) { showErrorBox(this, error); }),
      outOfMemory_(ErrorCode::OutOfMemory) {
    pacer_ = new RepaintPacer(this);
    setWindowTitle(QStringLiteral("Tonemak Ver 0.03"));
    setWindowIcon(applicationIcon());
    setAcceptDrops(true);
    chooseFont(fontFamilies);
    createControls();
    fitCaptions();
    setFocusOrder();
    setUpAccessibility();
    // Moved to a screen of another pixel ratio, or in a new theme, the preview is drawn again.
    connect(
        Picture1, &PictureBox::redrawNeeded, this, [this] { runReported([this] { DRAW(); }); },
        Qt::QueuedConnection);
    Form_Load();
}

// The player goes first, while the window is whole: a sound card's output, deleted, lets pending
// events run.
Form1::~Form1() {
    if (player_) {
        player_->setListener(nullptr);
        player_.reset();
    }
}

void Form1::chooseFont(const QStringList& families) {
    QFont face = font();
    face.setFamilies(families);
    face.setStyleHint(QFont::SansSerif);
    face.setPointSizeF(8.25);
    setFont(face);
}

// The captions' rooms are those of the layout, whatever the face: a face wider than the one the
// layout was made for is set smaller instead of being clipped.
void Form1::fitCaptions() {
    std::vector<CaptionRoom> rooms;
    // The path line and the status line are as wide as the longest completion message.
    const QStringList statusTexts = {QStringLiteral(" MZ Tape image File load completion"),
                                     QStringLiteral(" Intel hex File load completion")};
    for (const QLabel* each : findChildren<QLabel*>()) {
        const QRect room = each->contentsRect();
        const bool line = each == Label2 || each == Label3;
        rooms.push_back(
            {line ? statusTexts : QStringList{each->text()}, room.width(), room.height()});
    }
    for (const QAbstractButton* button : findChildren<QAbstractButton*>()) {
        QStringList captions = {button->text()};
        if (button == Command1)
            captions << QStringLiteral("MTI out") << QStringLiteral("Wav out");  // MTI mode's
        if (button == Command3)
            captions << QStringLiteral("Stop");  // while it plays
        int width = button->width();
        const bool checkBox = qobject_cast<const QCheckBox*>(button) != nullptr;
        if (checkBox || qobject_cast<const QRadioButton*>(button) != nullptr) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            width = button->style()
                        ->subElementRect(
                            checkBox ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents,
                            &option, button)
                        .width();
        } else {
            width -= 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin);
        }
        rooms.push_back({captions, width, button->height()});
    }
    // A frame's caption takes less than half its top line and ends above its first control.
    for (const QGroupBox* frame : {Frame1, Frame2}) {
        int firstTop = frame->height();
        for (const QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            firstTop = std::min(firstTop, child->y());
        rooms.push_back({{frame->title()}, frame->width() / 2 - 1, firstTop + 1});
    }
    // Four hexadecimal digits in each header field.
    for (const QLineEdit* field : Text1)
        rooms.push_back(
            {{QStringLiteral("FFFF")}, field->contentsRect().width() - 1, field->height()});
    const QFont fitted = fittingFont(font(), rooms);
    if (fitted != font())
        setFont(fitted);
}

void Form1::createControls() {
    // Each control takes its name and its place from the layout table.
    const auto place = [this](QWidget* control, std::string_view name) {
        const ControlPlace& at = placeOf(name);
        const QWidget* const container = control->parentWidget();
        if (at.container != (container == this ? std::string() : toUtf8(container->objectName())))
            throw std::logic_error("a control placed in another container than the layout's");
        control->setObjectName(
            QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
        control->setGeometry(scale_.rect(at.left, at.top, at.width, at.height));
    };
    // Labels draw their text from the top, as the layout expects: several of them overlap the
    // control below them.
    const auto label = [](QWidget* container, const QString& caption,
                          Qt::Alignment horizontal = Qt::AlignLeft) {
        auto* control = new QLabel(caption, container);
        control->setAlignment(horizontal | Qt::AlignTop);
        return control;
    };
    const auto textBox = [](QWidget* container, const QString& text, bool rightAligned) {
        auto* control = new QLineEdit(text, container);
        if (rightAligned)
            control->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Every drop on the window goes to its own handler, wherever the pointer is.
        control->setAcceptDrops(false);
        return control;
    };
    const auto scrollBar = [](QWidget* container, int maximum, int value) {
        auto* control = new QScrollBar(Qt::Horizontal, container);
        control->setRange(0, maximum);
        control->setSingleStep(1);
        control->setPageStep(1);
        control->setValue(value);
        control->setTracking(false);  // a drag of the thumb reports once, when it is let go
        // Qt's scroll bars invert their keys for the sake of vertical ones, so that the right
        // arrow key would lower a horizontal bar's value; these are settings, raised by Right,
        // Up, Page Up and the wheel turned up.
        control->setInvertedControls(false);
        control->setFocusPolicy(Qt::TabFocus);
        return control;
    };

    Label2 = new PathLabel(this);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(Label2, "Label2");

    Frame1 = new FrameBox(QStringLiteral("Header"), this);
    place(Frame1, "Frame1");
    const char* const headerCaptions[] = {"Type", "Name", "Size", "LoadAdr", "ExecAdr"};
    for (std::size_t i = 0; i < Label1.size(); ++i) {
        Label1[i] = label(Frame1, QLatin1String(headerCaptions[i]), Qt::AlignHCenter);
        Label1[i]->setForegroundRole(QPalette::WindowText);
        place(Label1[i], indexedName("Label1", i));
    }
    for (std::size_t i = 0; i < Text1.size(); ++i) {
        Text1[i] = i == 1 ? new NameField(Frame1) : textBox(Frame1, QString(), false);
        Text1[i]->setAcceptDrops(false);
        place(Text1[i], indexedName("Text1", i));
    }

    Command2 = new QPushButton(QStringLiteral("MZT Out"), this);
    place(Command2, "Command2");
    // "Wav Out" only until MTI mode is first used, which captions it "Wav out" (Check2_Click).
    Command1 = new QPushButton(QStringLiteral("Wav Out"), this);
    place(Command1, "Command1");
    Command3 = new QPushButton(QStringLiteral("Play"), this);
    place(Command3, "Command3");
    Check1 = new QCheckBox(QStringLiteral("Expert mode"), this);
    place(Check1, "Check1");
    Check2 = new QCheckBox(QStringLiteral("MTI mode"), this);
    place(Check2, "Check2");
    Label3 = label(this, QString(), Qt::AlignHCenter);
    Label3->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Label3->setLineWidth(1);
    place(Label3, "Label3");

    Frame2 = new FrameBox(QStringLiteral("Wave parameter "), this);
    place(Frame2, "Frame2");
    const char* const shapeCaptions[] = {"Sin wave", "Square wave ", "Rectangle wave"};
    for (std::size_t i = 0; i < Option1.size(); ++i) {
        Option1[i] = new QRadioButton(QLatin1String(shapeCaptions[i]), Frame2);
        place(Option1[i], indexedName("Option1", i));
    }
    Option1[0]->setChecked(true);
    Option1[2]->setEnabled(false);

    Label4[1] = label(Frame2, QStringLiteral("Cut level "));
    place(Label4[1], "Label4_1");
    Text3 = textBox(Frame2, QStringLiteral("100"), true);
    place(Text3, "Text3");
    HScroll2 = scrollBar(Frame2, 100, 100);
    place(HScroll2, "HScroll2");
    Label4[0] = label(Frame2, QStringLiteral("Volume "));
    place(Label4[0], "Label4_0");
    Text2 = textBox(Frame2, QStringLiteral("100"), true);
    place(Text2, "Text2");
    HScroll1 = scrollBar(Frame2, 300, 100);
    place(HScroll1, "HScroll1");
    Label4[2] = label(Frame2, QStringLiteral("Short pulse width "));
    place(Label4[2], "Label4_2");
    Text4 = textBox(Frame2, QStringLiteral("333.3333"), true);
    place(Text4, "Text4");
    Label5 = label(Frame2, QString(QChar(0x03BC)) + QLatin1Char('S'));
    place(Label5, "Label5");
    Picture1 = new PictureBox(Frame2);
    place(Picture1, "Picture1");
    Picture1->setScale(-0.1, 0.0, 1.2, 257.0);
    Label4[3] = label(Frame2, QStringLiteral("Baud rate "));
    place(Label4[3], "Label4_3");
    Text5 = textBox(Frame2, QStringLiteral("2000"), true);
    place(Text5, "Text5");
    Text5->setToolTip(restingToolTip(PanelBox::BaudRate));
    Label4[3]->setToolTip(restingToolTip(PanelBox::BaudRate));
    Label6 = label(Frame2, QStringLiteral("bps"));
    place(Label6, "Label6");
    Check3 = new QCheckBox(QStringLiteral("HighCompressMode"), Frame2);
    place(Check3, "Check3");

    // Labels are drawn beneath the controls they overlap.
    for (QLabel* each : findChildren<QLabel*>()) each->lower();

    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
    connect(Check1, &QCheckBox::toggled, this, &Form1::Check1_Click);
    connect(Check2, &QCheckBox::toggled, this, &Form1::Check2_Click);

    // The parameter panel. Every connection is direct, so a change made by the program has run
    // its handler, and the handlers that one sets off, before the setting returns. A scroll bar
    // raises valueChanged only when its value changes (a drag once, when it is let go); a text
    // box raises textChanged for every change of its text, typed or set.
    // The wave settings are read again only after a change of a control they come from; these
    // go first, so that the handlers below, and the preview they draw, read the new settings.
    const auto waveChanged = [this] { waveChanged_ = true; };
    connect(Text2, &QLineEdit::textChanged, this, waveChanged);
    connect(Text3, &QLineEdit::textChanged, this, waveChanged);
    for (QRadioButton* shape : Option1) connect(shape, &QRadioButton::toggled, this, waveChanged);
    connect(HScroll1, &QScrollBar::valueChanged, this, &Form1::HScroll1_Change);
    connect(HScroll2, &QScrollBar::valueChanged, this, &Form1::HScroll2_Change);
    connect(Text2, &QLineEdit::textChanged, this, &Form1::Text2_Change);
    connect(Text3, &QLineEdit::textChanged, this, &Form1::Text3_Change);
    connect(Text4, &QLineEdit::textChanged, this, &Form1::Text4_Change);
    connect(Text5, &QLineEdit::textChanged, this, &Form1::Text5_Change);
    for (std::size_t i = 0; i < Option1.size(); ++i)
        connect(Option1[i], &QRadioButton::clicked, this,
                [this, i] { Option1_Click(static_cast<int>(i)); });
    connect(Check3, &QCheckBox::toggled, this, &Form1::Check3_Click);
}

// The keyboard focus order of the layout. Labels, frames and the picture box take no focus.
void Form1::setFocusOrder() {
    QWidget* const order[] = {Text1[0],   Text1[1],   Text1[2],   Text1[3], Text1[4],
                              Command3,   Command2,   Command1,   Check1,   Check2,
                              Option1[0], Option1[1], Option1[2], Text3,    HScroll2,
                              Text2,      HScroll1,   Text4,      Text5,    Check3};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

// Names and descriptions for assistive technology, the labels as the buddies of the fields they
// caption, Enter as well as Space for the buttons, and a visible focus on the scroll bars.
void Form1::setUpAccessibility() {
    installAccessibleInterfaces();
    const char* const headerNames[] = {"Type", "Name", "Size", "LoadAdr", "ExecAdr"};
    // The Name field describes its own text, spelled out.
    const char* const headerDescriptions[] = {
        "The file type: two hexadecimal digits", nullptr,
        "The size of the program body in bytes: four hexadecimal digits",
        "The address the program is loaded at: four hexadecimal digits",
        "The address the program starts at: four hexadecimal digits"};
    for (std::size_t i = 0; i < Text1.size(); ++i) {
        Text1[i]->setAccessibleName(QLatin1String(headerNames[i]));
        if (headerDescriptions[i] != nullptr)
            Text1[i]->setAccessibleDescription(QLatin1String(headerDescriptions[i]));
        Label1[i]->setBuddy(Text1[i]);
    }

    const struct {
        PanelBox box;
        QLabel* label;
        QScrollBar* bar;
        const char* name;
    } panel[] = {{PanelBox::CutLevel, Label4[1], HScroll2, "Cut level"},
                 {PanelBox::Volume, Label4[0], HScroll1, "Volume"},
                 {PanelBox::PulseWidth, Label4[2], nullptr, "Short pulse width"},
                 {PanelBox::BaudRate, Label4[3], nullptr, "Baud rate"}};
    auto* focusStyle = new FocusFrameStyle;
    focusStyle->setParent(this);
    for (const auto& each : panel) {
        QLineEdit* const box = panelBox(each.box);
        box->setAccessibleName(QLatin1String(each.name));
        box->setAccessibleDescription(restingDescription(each.box));
        each.label->setBuddy(box);
        if (each.bar != nullptr) {
            each.bar->setAccessibleName(QLatin1String(each.name));
            each.bar->setAccessibleDescription(restingDescription(each.box));
            each.bar->setStyle(focusStyle);
        }
    }

    Command1->setAccessibleDescription(
        QStringLiteral("Writes the cassette signal beside the loaded file, as .wav or in MTI mode "
                       "as .mti"));
    Command2->setAccessibleDescription(
        QStringLiteral("Writes the tape image beside the loaded file, as .mzt"));
    Command3->setAccessibleDescription(
        QStringLiteral("Plays the cassette signal through the sound card; Stop ends it"));
    for (QPushButton* button : {Command1, Command2, Command3}) button->setAutoDefault(true);
    Check1->setAccessibleDescription(QStringLiteral("Shows the wave parameter panel"));
    Check2->setAccessibleDescription(
        QStringLiteral("Writes the cassette signal under the .mti name"));
    Check3->setAccessibleDescription(QStringLiteral(
        "Sets the baud rate to one at which a short pulse lasts a whole number of samples"));

    Label2->setAccessibleDescription(QStringLiteral("The file loaded"));
    markAsStatusLine(Label3);
    Label3->setAccessibleDescription(QStringLiteral("Status"));
    Picture1->setAccessibleName(QStringLiteral("Waveform preview"));
    Picture1->setAccessibleDescription(
        QStringLiteral("One pulse of the chosen wave shape at the present volume and cut level, "
                       "over its axis"));
}

void Form1::Form_Load() {
    clientHeight_ = scale_.y(kClientHeightTwips);
    WavHeaderTemplate = tonemak::WavHeaderTemplate();
    runReported([this] { expertMode(); });
    Command1->setFocus();
}

HeaderFields Form1::headerFields() const {
    HeaderFields fields;
    fields.Type = toUtf8(Text1[0]->text());
    fields.Name = toUtf8(Text1[1]->text());
    fields.Size = toUtf8(Text1[2]->text());
    fields.LoadAdr = toUtf8(Text1[3]->text());
    fields.ExecAdr = toUtf8(Text1[4]->text());
    return fields;
}

void Form1::showHeaderFields(const HeaderFields& fields) {
    const std::string* const texts[] = {&fields.Type, &fields.Name, &fields.Size, &fields.LoadAdr,
                                        &fields.ExecAdr};
    for (std::size_t i = 0; i < Text1.size(); ++i) {
        const QString text = fromUtf8(*texts[i]);
        if (Text1[i]->text() != text)
            Text1[i]->setText(text);
    }
}

// Host

// A status text that has not changed is not set again: the body's progress message repeats for
// many bytes in a row. Nor is it converted again while the status line still shows what it
// showed when the same text came last.
// A text wider than the line (a recording's report, a damaged HEX file's count) is also its tool
// tip, so that the whole of it can be read, and is shown from its start: centred, it would lose
// both ends, its first words with them.
void Form1::showStatus(const std::string& text) {
    if (text == lastStatus_.text && Label3->text() == lastStatus_.shown)
        return;
    const QString status = fromUtf8(text);
    lastStatus_ = {text, status};
    if (Label3->text() == status)
        return;
    Label3->setText(status);
    const bool fits =
        Label3->fontMetrics().horizontalAdvance(status) <= Label3->contentsRect().width();
    const QString toolTip = fits ? QString() : status;
    if (Label3->toolTip() != toolTip)
        Label3->setToolTip(toolTip);
    Label3->setAlignment((fits ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
}

void Form1::processEvents() {
    if (ended_)
        throw Interrupted();
    {
        const RepaintPacer::Hold paced(*pacer_);
        QCoreApplication::processEvents();
    }
    // A repaint among the events leaves the vector registers as Qt's painting left them, which
    // would slow the writer's arithmetic until the next event (vector_state.h).
    clearUpperVectorState();
    if (ended_)
        throw Interrupted();
}

// The write reads the settings before every body byte, and they seldom change meanwhile.
const WaveParameters& Form1::waveParameters() {
    if (waveChanged_) {
        if (Option1[1]->isChecked())
            wave_.shape = WaveShape::Square;
        else if (Option1[2]->isChecked())
            wave_.shape = WaveShape::Rectangle;
        else
            wave_.shape = WaveShape::Sin;
        wave_.volume = toUtf8(Text2->text());
        wave_.cutLevel = toUtf8(Text3->text());
        waveChanged_ = false;
    }
    return wave_;
}

// Handlers

void Form1::Command1_Click() {
    if (ended_)
        return;
    runBusy([this] {
        const bool mtiMode = Check2->isChecked();
        const std::string path = signalOutputPath(state_, mtiMode);
        const std::string baudText = toUtf8(Text5->text());
        writeWavFile(state_, headerFields(), baudText, path, WavHeaderTemplate, *this);
    });
}

void Form1::Command2_Click() {
    if (ended_)
        return;
    runBusy([this] { writeMztFile(state_, headerFields(), mztOutputPath(state_)); });
}

// Play, or Stop while a play runs.
void Form1::Command3_Click() {
    if (ended_)
        return;
    if (playing_) {
        player_->stop();  // its notification ends the play
        return;
    }
    if (!busy_)
        startPlay();
}

void Form1::startPlay() {
    QWidget* const focusBefore = focusWidget();
    Command1->setEnabled(false);
    Command2->setEnabled(false);
    Command3->setEnabled(false);
    busy_ = true;
    try {
        // The signal of "Wav Out", HED_SET first, with the writer's messages and events.
        playSignal_ = renderPlaySignal(state_, headerFields(), toUtf8(Text5->text()), *this);
        if (!player_) {
            player_ = playerFactory_ ? playerFactory_() : std::make_unique<SoundCardPlayer>();
            player_->setListener([this] { playChanged(); });
        }
        playing_ = true;
        Command3->setText(QStringLiteral("Stop"));
        Command3->setEnabled(true);
        if (focusBefore == Command3)
            Command3->setFocus();
        player_->start(playSignal_.samples);
    } catch (...) {
        if (playing_ && !ended_)
            showStatus("Stopped");  // the output refused a signal made for it
        playing_ = false;
        Command3->setText(QStringLiteral("Play"));
        if (ended_) {
            busy_ = false;
            endProgram();
            return;
        }
        report(failureInFlight());
        busy_ = false;
        Command1->setEnabled(true);
        Command2->setEnabled(true);
        Command3->setEnabled(true);
        if (focusBefore == Command3)
            Command3->setFocus();
    }
}

void Form1::playChanged() {
    if (!playing_)
        return;
    switch (player_->state()) {
        case PlayState::Playing:
            showStatus(playStatus(player_->position(), playSignal_));
            return;
        case PlayState::Completed:
            showStatus("Completion");
            break;
        case PlayState::Stopped:
        case PlayState::Failed:
            showStatus("Stopped");
            break;
        case PlayState::Idle:
            return;
    }
    endPlay();
}

// A failed play is reported while Command1 and Command2 are still disabled, as every failure
// is; then the window is ready again.
void Form1::endPlay() {
    playing_ = false;
    const std::optional<Error> failure =
        player_->state() == PlayState::Failed ? player_->failure() : std::nullopt;
    const bool hadFocus = focusWidget() == Command3;
    Command3->setText(QStringLiteral("Play"));
    Command3->setEnabled(false);
    if (failure && !ended_)
        report(*failure);
    playSignal_ = PlaySignal();
    busy_ = false;
    Command1->setEnabled(true);
    Command2->setEnabled(true);
    Command3->setEnabled(true);
    if (hadFocus)
        Command3->setFocus();
}

void Form1::Check1_Click() {
    if (ended_)
        return;
    runReported([this] { expertMode(); });
}

void Form1::Check2_Click() {
    if (ended_)
        return;
    // A lower-case "out" in both on purpose: once switched, the button never reads "Wav Out".
    runReported([this] {
        Command1->setText(Check2->isChecked() ? QStringLiteral("MTI out")
                                              : QStringLiteral("Wav out"));
    });
}

void Form1::Form_DragDrop(const QMimeData* dropped) {
    if (!runReported([this] { showStatus(std::string()); }))
        return;
    runBusy([this, dropped] {
        const std::optional<QString> path = firstLocalFile(dropped);
        if (!path)
            return;
        std::optional<LoadResult> loaded = loadDroppedFile(toUtf8(*path), state_, *this);
        if (!loaded)
            return;
        state_ = std::move(loaded->state);
        showHeaderFields(loaded->fields);
        Label2->setText(fromUtf8(loaded->pathLine));
    });
}

// A file named on the command line takes the drop's own way in, and is refused where the drag of
// it would be, before any drop.
bool Form1::openFile(const QString& path) {
    if (busy_ || ended_)
        return false;
    QMimeData named;
    named.setUrls({QUrl::fromLocalFile(path)});
    if (!carriesLoadableFile(&named))
        return false;
    Form_DragDrop(&named);
    return true;
}

// The wave parameter panel

// Each handler hands the control's new text or value to the panel's rules and shows what they
// leave. The writes that show it raise the controls' own notifications, which are not handed on
// again: the rules have already run everything that one change sets off.
void Form1::HScroll1_Change() {
    runPanel([this] { return panel_.changeValue(PanelBar::Volume, HScroll1->value()); });
}

void Form1::HScroll2_Change() {
    runPanel([this] { return panel_.changeValue(PanelBar::CutLevel, HScroll2->value()); });
}

void Form1::Text2_Change() {
    runPanel([this] { return panel_.changeText(PanelBox::Volume, toUtf8(Text2->text())); });
}

void Form1::Text3_Change() {
    runPanel([this] { return panel_.changeText(PanelBox::CutLevel, toUtf8(Text3->text())); });
}

void Form1::Text4_Change() {
    runPanel([this] { return panel_.changeText(PanelBox::PulseWidth, toUtf8(Text4->text())); });
}

void Form1::Text5_Change() {
    runPanel([this] { return panel_.changeText(PanelBox::BaudRate, toUtf8(Text5->text())); });
}

// A failure of the switch goes to a message box; the box stays checked.
void Form1::Check3_Click() {
    runPanel([this] { return panel_.switchHighCompressMode(Check3->isChecked()); });
}

// Any shape button: the preview shows the shape now selected.
void Form1::Option1_Click(int /*index*/) {
    if (ended_)
        return;
    runReported([this] { DRAW(); });
}

// The failures of a box's rules come from texts the user is still typing (a box cleared to type
// a new value, a lone minus sign), so panel_ keeps them beside the box rather than raising
// them; whatever else fails, and a failure met while showing the outcome, is reported as every
// handler's is.
template <typename Event>
void Form1::runPanel(Event&& event) {
    if (ended_ || showingPanel_)
        return;
    std::optional<PanelChange> change;
    if (runReported([&] { change = event(); }))
        runReported([&] { showPanel(*change); });
}

// The texts and values first, then the marks of the boxes, then the preview, which reads the
// texts just shown.
void Form1::showPanel(const PanelChange& change) {
    {
        const FlagScope showing(showingPanel_);
        for (const PanelBox box : kPanelBoxes)
            if (change.text(box))
                panelBox(box)->setText(fromUtf8(panel_.text(box)));
        for (const PanelBar bar : {PanelBar::Volume, PanelBar::CutLevel})
            if (change.value(bar))
                (bar == PanelBar::Volume ? HScroll1 : HScroll2)->setValue(panel_.value(bar));
    }
    for (const PanelBox box : kPanelBoxes) {
        if (change.failed == box)
            showFieldFailure(box);
        else if (panel_.failure(box) == nullptr)
            clearFieldFailure(box);
    }
    if (change.redraw)
        DRAW();
}

QLineEdit* Form1::panelBox(PanelBox box) const {
    switch (box) {
        case PanelBox::Volume:
            return Text2;
        case PanelBox::CutLevel:
            return Text3;
        case PanelBox::PulseWidth:
            return Text4;
        case PanelBox::BaudRate:
            return Text5;
    }
    return nullptr;
}

// A failure of a panel text box marks the box and puts the number and description in its tool
// tip, shown at once beside the box while the user types in it. The layout does not move.
void Form1::showFieldFailure(PanelBox which) {
    QLineEdit* const box = panelBox(which);
    marked_[static_cast<std::size_t>(which)] = true;
    QPalette marked = box->palette();
    marked.setColor(QPalette::Base, failureMarkColour(box->parentWidget()->palette()));
    box->setPalette(marked);
    const QString text = errorText(*panel_.failure(which));
    box->setToolTip(text);
    box->setAccessibleDescription(text);
    if (box->hasFocus()) {
        // Beside the box and, where the text allows, inside the panel. Qt puts a tool tip a
        // pointer's height below the point given, which from the box's top edge is about its
        // lower edge.
        const QWidget* const panel = box->parentWidget();
        const int tipWidth = QFontMetrics(QToolTip::font()).horizontalAdvance(text) + 12;
        QPoint at = box->pos();
        at.setX(std::max(0, std::min(at.x(), panel->width() - tipWidth)));
        QToolTip::showText(panel->mapToGlobal(at), text, box);
    }
}

void Form1::clearFieldFailure(PanelBox which) {
    bool& marked = marked_[static_cast<std::size_t>(which)];
    if (!marked)
        return;
    marked = false;
    QLineEdit* const box = panelBox(which);
    box->setPalette(QPalette());
    if (QToolTip::isVisible() && QToolTip::text() == box->toolTip())
        QToolTip::hideText();
    box->setToolTip(restingToolTip(which));
    box->setAccessibleDescription(restingDescription(which));
}

// The tool tip of a box that shows no failure: the baud rate's guidance, or none.
QString Form1::restingToolTip(PanelBox box) {
    return box == PanelBox::BaudRate ? baudRateGuidanceText() : QString();
}

// The description of a box, and of its scroll bar, while it shows no failure.
QString Form1::restingDescription(PanelBox box) {
    switch (box) {
        case PanelBox::Volume:
            return QStringLiteral("Percent, 0 to 300");
        case PanelBox::CutLevel:
            return QStringLiteral("The level the pulse is clipped at, percent, 0 to 100");
        case PanelBox::PulseWidth:
            return QStringLiteral("Microseconds; follows the baud rate and sets it");
        case PanelBox::BaudRate:
            return QStringLiteral("Bits per second. ") + baudRateGuidanceText();
    }
    return QString();
}

const Error* Form1::fieldFailure(const QLineEdit* box) const {
    for (const PanelBox each : kPanelBoxes)
        if (panelBox(each) == box)
            return panel_.failure(each);
    return nullptr;
}

// The narrow window ends 45 twips before the wave parameter frame begins, which a window border
// of a pixel or two on each side keeps out of view; the frame is hidden as well, so that no edge
// of it shows beside a thinner border and the keyboard focus does not wander into it. Its
// controls keep their values and are still read, and the preview is still drawn.
void Form1::expertMode() {
    const bool expert = Check1->isChecked();
    outerWidthTwips_ = expert ? kExpertWidthTwips : kNarrowWidthTwips;
    applyOuterWidth();
    Frame2->setVisible(expert);
    DRAW();
}

// The window's width is set as an outer width, frame included. The frame is known only once the
// window system has framed the window, so the width is applied again when the window is shown or
// moved; until then the frame counts as nothing.
void Form1::applyOuterWidth() {
    const int frame = frameGeometry().width() - geometry().width();
    const int client = std::max(1, scale_.x(outerWidthTwips_) - frame);
    if (width() != client || height() != clientHeight_ || minimumSize() != maximumSize())
        setFixedSize(client, clientHeight_);
}

void Form1::DRAW() {
    const PreviewColours colours = previewColours(Picture1->palette());
    Picture1->cls();
    Picture1->line(1.2, 127, -0.5, 127, colours.axis);
    float p = -0.5f;
    while (p <= 1.1f) {
        const std::int32_t v = W(p, waveValues(waveParameters()));
        const std::int32_t y = storeInt32(255.0 - static_cast<double>(v));
        Picture1->lineTo(static_cast<double>(p), static_cast<double>(static_cast<float>(y)),
                         colours.curve);
        p = p + 0.01f;
    }
}

// Events

// A drag is taken only when its drop would load something, so that the pointer shows a refusal
// over the window for text, for a file list without a local file, and for a file of no kind
// that loads.
void Form1::dragEnterEvent(QDragEnterEvent* event) {
    if (busy_ || ended_ || !carriesLoadableFile(event->mimeData()))
        event->ignore();
    else
        event->acceptProposedAction();
}

void Form1::dragMoveEvent(QDragMoveEvent* event) {
    if (busy_ || ended_ || !carriesLoadableFile(event->mimeData()))
        event->ignore();
    else
        event->acceptProposedAction();
}

// A drop that arrives while a load or a write processes pending events is refused: it could
// otherwise change the image, its length or the base path under a running write. A drop that
// loads nothing, should one arrive, is refused too, and still clears the status line.
void Form1::dropEvent(QDropEvent* event) {
    if (busy_ || ended_) {
        event->ignore();
        return;
    }
    if (carriesLoadableFile(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
    Form_DragDrop(event->mimeData());
}

// Closing cannot be refused. A load or a write that is running sees Interrupted at its next
// processing of events, stops where it stands keeping what it wrote, and the program ends. A play
// stops at once.
void Form1::closeEvent(QCloseEvent* event) {
    ended_ = true;
    event->accept();
    if (playing_)
        player_->stop();
    if (busy_)
        QCoreApplication::quit();
}

// A change of theme: the failure marks take its colours (the preview asks for its own redraw).
void Form1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange || ended_)
        return;
    for (const PanelBox each : kPanelBoxes) {
        if (!marked_[static_cast<std::size_t>(each)])
            continue;
        QLineEdit* const box = panelBox(each);
        QPalette marked = box->palette();
        marked.setColor(QPalette::Base, failureMarkColour(palette()));
        box->setPalette(marked);
    }
}

void Form1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    runReported([this] { applyOuterWidth(); });
}

void Form1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    runReported([this] { applyOuterWidth(); });
}

// Failures

template <typename Operation>
void Form1::runBusy(Operation&& operation) {
    // A button that loses the focus by being disabled gets it back at the end, unless the user
    // has put the focus elsewhere meanwhile.
    QWidget* const focusBefore = focusWidget();
    Command1->setEnabled(false);
    Command2->setEnabled(false);
    Command3->setEnabled(false);  // no play starts under a load or a write
    QWidget* const focusMovedTo = focusWidget();
    const auto restoreFocus = [&] {
        if ((focusBefore == Command1 || focusBefore == Command2 || focusBefore == Command3) &&
            focusWidget() == focusMovedTo)
            focusBefore->setFocus();
    };
    busy_ = true;
    try {
        operation();
    } catch (...) {
        // Once the window has been closed, whatever the operation stops with ends the program
        // unreported: Interrupted, or a failure met on the way out, such as the flush of what
        // it had written onto a full disk. Before a close, even Interrupted is a failure.
        if (ended_) {
            busy_ = false;
            endProgram();
            return;
        }
        report(failureInFlight());
    }
    busy_ = false;
    Command1->setEnabled(true);
    Command2->setEnabled(true);
    Command3->setEnabled(true);
    restoreFocus();
}

template <typename Handler>
bool Form1::runReported(Handler&& handler) {
    try {
        handler();
        return true;
    } catch (...) {
        reportFailureInFlight();
        return false;
    }
}

Error Form1::failureInFlight() const noexcept {
    try {
        return errorFromException(std::current_exception());
    } catch (...) {
        // No memory left to describe the failure.
        return outOfMemory_;
    }
}

void Form1::reportFailureInFlight() noexcept {
    if (!ended_)
        report(failureInFlight());
}

// A report that fails in turn (no memory left for the message box) is dropped, so that the
// window still goes on.
void Form1::report(const Error& error) noexcept {
    try {
        if (reporter_)
            reporter_(error);
    } catch (...) {
    }
}

void Form1::endProgram() {
    ended_ = true;
    close();
    QCoreApplication::quit();
}

QString Form1::errorText(const Error& error) {
    return QStringLiteral("Error %1: %2").arg(error.number()).arg(fromUtf8(error.description()));
}

void Form1::showErrorBox(QWidget* parent, const Error& error) {
    QString text = errorText(error);
    if (!error.path().empty())
        text += QLatin1Char('\n') + fromUtf8(error.path());
    QMessageBox::critical(parent, parent->windowTitle(), text);
}

}  // namespace tonemak
