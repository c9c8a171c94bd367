#pragma once

// Form1, the program's one window, and the Host through which the core reaches it.
//
// Names kept as the program's documents give them (src/README.md says how): the controls (Text2,
// HScroll1, Command1, Label3), the procedures (DRAW), the handlers named after their control and
// event (Command1_Click, Text5_Change, Form_Load) and the window's state (WavHeaderTemplate;
// SavedBaudRate and SyncGuard in WavePanel).
//
// Data flows one way round: a file dropped on the window goes to the dropped-file loader, which
// fills the tape image (TapeState) and hands back the header fields and the path line; the
// user may edit the five header fields; "Wav Out" and "MZT Out" give the image and the fields,
// as they stand at the click, to the writers, which write beside the dropped file. While a load
// or a write runs, the window serves the core as its Host: the status line Label3, the processing
// of pending window events, and the wave settings of the parameter panel, read afresh each time.
// While the core processes the window's events, the window is repainted at most once a frame
// (RepaintPacer), with what its controls show at the end of the frame: the progress text changes
// far more often than a screen shows it. The window adds no file or signal logic of its own.
//
// Re-entrancy: everything runs on the window's thread, but not one handler at a time. The core
// processes pending window events inside a write (after each section message and before every
// body byte) and inside a HEX load (after every line and record), so any handler may run in the
// middle of a running operation. What guards what:
// - busy_, with Command1 and Command2 disabled, spans a load or a write: no second one can start
//   and drops are refused, so nothing changes the image, its length or BasePath under a running
//   write. The header fields, the mode switches and the panel stay usable: the writer read the
//   header, the baud rate and the output name at its start, and a change of shape, volume or cut
//   level applies to the samples written after it.
// - ended_, the closed flag, is set when the window is closed: every handler returns at once, and
//   the next processing of events throws Interrupted.
// - Interrupted unwinds the running load or write, which keeps what it wrote; runBusy then ends
//   the program without a report. Met before a close, it is a failure like any other.
// - BusyScope is the busy convention itself: a load, a write and a play each hold one for as
//   long as they run, so the buttons are disabled and enabled again in one place.
// - SyncGuard, in WavePanel, spans the rule of the baud rate or of the pulse width, so that the
//   write of the one box does not run the other's rule back; showingPanel_ spans the window's
//   writes of the panel's controls, whose notifications are not handed on, since WavePanel has
//   already run all that the change sets off.
//
// Play: "Play" (Command3) renders the signal that "Wav Out" would write into memory, through the
// same writer and with the window as its host, and hands it to a Player, which plays it on the
// window's event loop while the handler returns. From then until the play ends the window is
// busy as during a write (a BusyScope held in playBusy_, Command1 and Command2 disabled, drops
// refused), Command3 reads "Stop", and the player's notifications show the position in the
// status line. A failure of the output is reported as a handler's failure is, once the play has
// ended. The play's states are those of the Player; the window's side of them is the three
// functions startPlay, playChanged and endPlay (form1_play.cpp).
//
// Where each concern lives: form1.cpp builds the window and its layout and handles the window's
// own events; form1_accessibility.cpp names and describes the controls; form1_io.cpp holds the
// loads and writes and the Host; form1_panel.cpp wires the parameter panel to WavePanel;
// form1_play.cpp the play; form1_busy.cpp the busy convention and the reporting of failures.
//
// The wave parameter panel's rules (each scroll bar and its box, the short pulse width and the
// baud rate under SyncGuard, HighCompressMode with SavedBaudRate, the failures of typed texts)
// live in WavePanel, which knows no widget; the window hands it every change of the panel's
// controls and shows what it leaves. The controls show its texts, and the core reads them: the
// box's text, not its bar's value, is the volume or cut level. A text the panel cannot take while
// the user types is marked beside its box, not reported in a message box.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "audio/play_signal.h"
#include "audio/player.h"
#include "common/error.h"
#include "image/tape_image.h"
#include "panel/wave_panel.h"
#include "signal/tape_signal_writer.h"
#include "signal/wave_parameters.h"
#include "window/twips.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSettings;

namespace tonemak {

class MachineBox;
struct Machine;
class NameField;
class PictureBox;
class RepaintPacer;

class Form1 : public QWidget, public SignalHost {
    Q_OBJECT

  public:
    explicit Form1(QWidget* parent = nullptr);
    // The window with its captions in the first of `fontFamilies` that the machine has, or in
    // the fallback the font system gives, made smaller until every caption fits its control.
    explicit Form1(const QStringList& fontFamilies, QWidget* parent = nullptr);
    // The same, remembering its machine choice in `settings` rather than in the user's settings
    // (userSettings()).
    Form1(const QStringList& fontFamilies, std::unique_ptr<QSettings> settings,
          QWidget* parent = nullptr);
    ~Form1() override;

    // Where the window remembers its choices between runs: tonemak/tonemak.conf in the user's
    // configuration folder.
    static std::unique_ptr<QSettings> userSettings();

    // The controls, by the names the program's documents give them. Groups of like controls are
    // indexed from 0; their object names carry the index after an underscore ("Text1_0").
    QLabel* Label2;                        // the path line: the last file loaded
    QGroupBox* Frame1;                     // "Header", around Label1 and Text1
    std::array<QLabel*, 5> Label1;         // the header fields' captions
    std::array<QLineEdit*, 5> Text1;       // the header fields Type, Name, Size, LoadAdr, ExecAdr
    QPushButton* Command2;                 // "MZT Out": writes the tape image
    QPushButton* Command1;                 // "Wav Out": writes the signal (.wav, or .mti)
    QPushButton* Command3;                 // "Play": plays the signal; "Stop" while it plays
    QLabel* Label7;                        // "Machine", the caption of Combo1
    MachineBox* Combo1;                    // the machine the signal is for: sets the baud rate
    QCheckBox* Check1;                     // "Expert mode": the wide window with the panel
    QCheckBox* Check2;                     // "MTI mode": the signal goes to a .mti file
    QLabel* Label3;                        // the status line
    QGroupBox* Frame2;                     // "Wave parameter ", the wave parameter panel
    std::array<QRadioButton*, 3> Option1;  // the pulse shape: Sin, Square, Rectangle (disabled)
    std::array<QLabel*, 4> Label4;         // captions: volume, cut level, pulse width, baud rate
    QLineEdit* Text3;                      // cut level, percent
    QScrollBar* HScroll2;                  // cut level, whole percent, 0 to 100
    QLineEdit* Text2;                      // volume, percent
    QScrollBar* HScroll1;                  // volume, whole percent, 0 to 300
    QLineEdit* Text4;                      // short pulse width, microseconds
    QLabel* Label5;                        // the unit of Text4, "μS"
    PictureBox* Picture1;                  // the preview of one pulse
    QLineEdit* Text5;                      // baud rate, bits per second
    QLabel* Label6;                        // the unit of Text5, "bps"
    QCheckBox* Check3;                     // "HighCompressMode"

    // Redraws the waveform preview from scratch: the axis, then one pulse of the present shape,
    // volume and cut level over the phases -0.5 to 1.1. An error from W ends the drawing where it
    // stands (what was drawn stays) and is raised to the caller. Virtual so that a test can count
    // the redraws.
    virtual void DRAW();

    // The failure that the last change of a panel text box (Text2 to Text5) met, shown beside
    // the box until its next change that is taken; null when the box holds a text it took.
    const Error* fieldFailure(const QLineEdit* box) const;

    // The text of Text5 as it stood when HighCompressMode was last switched on.
    const std::string& savedBaudRate() const { return panel_.savedBaudRate(); }

    // The five header texts as Text1(0) to Text1(4) show them, and back.
    HeaderFields headerFields() const;
    void showHeaderFields(const HeaderFields& fields);

    const TapeState& tapeState() const { return state_; }
    const tonemak::WavHeaderTemplate& wavHeaderTemplate() const { return WavHeaderTemplate; }
    const TwipsScale& twipsScale() const { return scale_; }

    // Loads the file at `path` (absolute) exactly as a drop of it would be loaded. False, with
    // nothing changed, where the drag of it would be refused: while a load or a write runs, or
    // for a file of no kind that loads.
    bool openFile(const QString& path);

    // The outer width (frame included) that the window is kept at, in twips.
    int outerWidthTwips() const { return outerWidthTwips_; }

    // True from the start to the end of a load or a write (buttons disabled, drops refused).
    bool isBusy() const { return busy_; }

    // True from the start of a play to its end ("Stop" showing).
    bool isPlaying() const { return playing_; }

    // Makes the player that "Play" plays to, once, at the first play: the sound card unless a
    // test puts another in its place.
    using PlayerFactory = std::function<std::unique_ptr<Player>()>;
    void setPlayerFactory(PlayerFactory factory) { playerFactory_ = std::move(factory); }

    // True once the window has been closed: the program is ending and handles no more events.
    bool hasEnded() const { return ended_; }

    // Every failure of a handler is reported here, once, while the buttons that the handler
    // disabled are still disabled; then the window goes on with both buttons enabled. The
    // program's own Error is reported as it is; a failure from elsewhere as the nearest error
    // (running out of memory as out of memory, 7). The default shows a message box with the
    // error's number, description and path; tests put a recorder in its place.
    using Reporter = std::function<void(const Error&)>;
    void setReporter(Reporter reporter) { reporter_ = std::move(reporter); }

    // Host: the core's view of the window during a load or a write.
    void showStatus(const std::string& text) override;
    void processEvents() override;  // throws Interrupted once the window has been closed
    const WaveParameters& waveParameters() override;

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    // The busy convention for as long as the scope lives: busy_ set and Command1, Command2 and
    // Command3 disabled, in that order, at its start; busy_ cleared and the three enabled, in the
    // same order, at its end. A failure met meanwhile is reported inside the scope, while the
    // buttons are still disabled. A button that lost the focus by being disabled gets it back at
    // the end, unless the user has put the focus elsewhere meanwhile.
    class BusyScope {
      public:
        explicit BusyScope(Form1& form);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

        // Disables the three buttons again after one of them was lent out, and takes the focus
        // as it stands now as the one to give back at the end.
        void disableButtons();
        // Lends `button` out of the busy state (Play's "Stop"): enabled, with the focus again if
        // disabling it took the focus away.
        void lend(QPushButton* button);
        // The program is ending: the end of the scope clears busy_ and enables nothing.
        void abandon() { abandoned_ = true; }

      private:
        Form1& form_;
        QWidget* focusBefore_ = nullptr;
        QWidget* focusMovedTo_ = nullptr;
        bool abandoned_ = false;
    };

    void createControls();
    void setFocusOrder();
    void setUpAccessibility();
    void chooseFont(const QStringList& families);
    void fitCaptions();
    void Form_Load();

    void Command1_Click();
    void Command2_Click();
    void writeTurboWavFile(const Machine& machine, const std::string& path);
    // The fast loader's signal is played at the play's rate, the stock signal's
    // (renderTurboPlaySignal); Wav Out writes it at the faster rate the command line writes too.
    void Command3_Click();
    void startPlay();
    void playChanged();
    void endPlay();
    void Check1_Click();
    void Check2_Click();
    void Form_DragDrop(const QMimeData* dropped);

    // The machine choice (form1_machine.cpp): an entry chosen sets the baud rate; a rate set
    // otherwise (typed, HighCompressMode, the pulse width) selects the entry it belongs to, or
    // Custom. The choice is kept in settings_ and restored at start-up.
    void createMachineChoice();
    void restoreMachine();
    void restoreMachineChoice();
    void Combo1_Change(int index);
    void machineFollowsBaudRate();
    void selectMachine(int index);
    int customMachineIndex();  // added to the list the first time it is needed
    void rememberMachine();
    // The machine the fast loader is made for when Combo1's entry is a fast loader's; nullptr
    // for a stock entry and for Custom, which write the stock signal.
    const Machine* chosenTurboMachine() const;

    // The wave parameter panel: its rules are in panel_; these wire its controls to them.
    void HScroll1_Change();
    void HScroll2_Change();
    void Text2_Change();
    void Text3_Change();
    void Text4_Change();
    void Text5_Change();
    void Option1_Click(int index);
    void Check3_Click();
    template <typename Event>
    void runPanel(Event&& event);
    void showPanel(const PanelChange& change);
    QLineEdit* panelBox(PanelBox box) const;
    void showFieldFailure(PanelBox box);
    void clearFieldFailure(PanelBox box);
    void recolourFieldFailures();  // in the colours of a new theme
    static QString restingToolTip(PanelBox box);
    static QString restingDescription(PanelBox box);

    void expertMode();
    void applyOuterWidth();
    void report(const Error& error) noexcept;
    void endProgram();

    // Inside a catch block: the exception being handled, as the program reports it.
    Error failureInFlight() const noexcept;
    // Inside a catch block: reports the exception being handled, unless the window has been
    // closed, after which the program is ending and reports nothing more.
    void reportFailureInFlight() noexcept;
    static void showErrorBox(QWidget* parent, const Error& error);
    static QString errorText(const Error& error);

    // Runs a load or a write in a BusyScope: the buttons disabled, the operation, the buttons
    // enabled, also after a failure, once it is reported. Once the window has been closed, the
    // operation's end, whatever it is, ends the program unreported.
    void runBusy(const std::function<void()>& operation);

    // Runs a handler that does not load or write, reporting its failure; false when it failed.
    bool runReported(const std::function<void()>& handler);

    TwipsScale scale_;
    int outerWidthTwips_ = 4725;
    int clientHeight_ = 0;

    TapeState state_;
    tonemak::WavHeaderTemplate WavHeaderTemplate;  // the 44 bytes every WAV header starts from
    WavePanel panel_;               // the parameter panel's texts, values and failures
    bool showingPanel_ = false;     // set while the panel's controls are shown what panel_ holds
    std::array<bool, 4> marked_{};  // by PanelBox: the boxes marked as failed

    std::unique_ptr<QSettings> settings_;
    bool choosingMachine_ = false;  // set while the window, not the user, selects in Combo1
    QString lastFamily_;            // the key of the family entry last selected
    QString customBaudRate_;        // the text of the last rate set otherwise than by Combo1
    QString followedBaudRate_;      // the text of Text5 that Combo1 last followed

    PlayerFactory playerFactory_;
    std::unique_ptr<Player> player_;
    PlaySignal playSignal_;  // the signal playing, for the status line
    bool playing_ = false;
    std::optional<BusyScope> playBusy_;  // the busy state from the start of a play to its end

    // The wave settings as the controls showed them when last read; read again after any change
    // of Option1, Text2 or Text3, each of which raises a signal (toggled, textChanged).
    WaveParameters wave_;
    bool waveChanged_ = true;
    // The status text last shown through showStatus, and the status line's text after it.
    struct ShownStatus {
        std::string text;
        QString shown;
    };
    ShownStatus lastStatus_;

    RepaintPacer* pacer_ = nullptr;  // paces the window's repaints while the core processes events

    bool busy_ = false;
    bool ended_ = false;
    Reporter reporter_;
    const Error outOfMemory_;  // made beforehand: reporting it must not need memory of its own
};

}  // namespace tonemak
