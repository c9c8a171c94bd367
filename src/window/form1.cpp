#include "window/form1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <cassert>

#include "common/numeric.h"
#include "signal/pulse.h"
#include "window/caption_font.h"
#include "window/desktop.h"
#include "window/dropped_data.h"
#include "window/form1_layout.h"
#include "window/frame_box.h"
#include "window/machine_choice.h"
#include "window/name_field.h"
#include "window/path_label.h"
#include "window/picture_box.h"
#include "window/qt_text.h"
#include "window/repaint_pacer.h"
#include "window/theme.h"

namespace tonemak {

namespace {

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

}  // namespace

Form1::Form1(QWidget* parent) : Form1(captionFamilies(), parent) {}

Form1::Form1(const QStringList& fontFamilies, QWidget* parent)
    : Form1(fontFamilies, userSettings(), parent) {}

Form1::Form1(const QStringList& fontFamilies, std::unique_ptr<QSettings> settings, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      scale_(screenScale(this)),
      settings_(std::move(settings)),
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
    restoreMachine();
    // Moved to a screen of another pixel ratio, or in a new theme, the preview is drawn again.
    connect(
        Picture1, &PictureBox::redrawNeeded, this, [this] { runReported([this] { DRAW(); }); },
        Qt::QueuedConnection);
    Form_Load();
}

// The player goes first, while the window is whole: a sound card's output, deleted, lets pending
// events run.
Form1::~Form1() {
    if (playBusy_) {
        playBusy_->abandon();
        playBusy_.reset();
    }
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
        [[maybe_unused]] const QWidget* const container = control->parentWidget();
        assert(at.container ==
                   (container == this ? std::string() : toUtf8(container->objectName())) &&
               "a control placed in another container than the layout's");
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
    Label7 = label(this, QStringLiteral("Machine"));
    Label7->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);  // level with the box's text
    place(Label7, "Label7");
    Combo1 = new MachineBox(this);
    place(Combo1, "Combo1");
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
    createMachineChoice();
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
    QWidget* const order[] = {Text1[0],   Text1[1],   Text1[2], Text1[3], Text1[4], Command3,
                              Command2,   Command1,   Combo1,   Check1,   Check2,   Option1[0],
                              Option1[1], Option1[2], Text3,    HScroll2, Text2,    HScroll1,
                              Text4,      Text5,      Check3};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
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
    recolourFieldFailures();
}

void Form1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    runReported([this] { applyOuterWidth(); });
}

void Form1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    runReported([this] { applyOuterWidth(); });
}

}  // namespace tonemak
