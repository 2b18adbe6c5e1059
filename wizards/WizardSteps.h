#pragma once
// What the two guided procedures share besides their screens' texts: the three settings
// they switch off while open and put back at their end, the Optec TCF's compensation held
// off around their moves, the bounded wait of "Again", the main window's start settings as
// they found them, the list of System files and their error report.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace vb {
class VbError;
class VbForm;
class VbMultiLineTextBox;
class VbCommandButton;
}  // namespace vb

// "Error ", the number, ": ", the description, CR LF and the label: kept in strErrorMessage,
// logged and shown for the main window's message time. The wizard goes on.
void ReportWizardError(const vb::VbError& error, const QString& label);

// Focus runs while a wizard is open run without the convergence test and show neither the
// focus plot nor the histogram. Each System file whose "FocusConvergenceEnable" a wizard
// switched off gets its own value back at the end; a file in which nothing was switched is
// not written.
class WizardSwitches {
  public:
    // The load: the active System file's convergence, "ShowFocusHistogram" and
    // "ShowFocusPlot". Raises when a stored value is not a Boolean.
    void SwitchOff();
    // A System file that became active while the wizard is open.
    void SwitchOffConvergenceIn(const QString& file);
    // Save copied source to copy: a copy of a file switched off here is switched off too.
    void CopyMade(const QString& source, const QString& copy);
    // The file was replaced by a fresh one: its earlier value is not its own any more.
    void Forget(const QString& file);
    // The unload.
    void PutBack();

    bool ConvergenceWasOn() const { return !convergenceFiles_.isEmpty(); }
    bool HistogramWasOn() const { return histogramWasOn_; }
    bool PlotWasOn() const { return plotWasOn_; }
    const QStringList& ConvergenceFiles() const { return convergenceFiles_; }

  private:
    QStringList convergenceFiles_;
    bool histogramWasOn_ = false;
    bool plotWasOn_ = false;
};

// Which test decides whether the Optec TCF's compensation is switched: the identifier
// alone, or the identifier and a connected focuser.
enum class TcfTest { IdentifierOnly, IdentifierAndConnected };
void SwitchCompensationOff(TcfTest test = TcfTest::IdentifierAndConnected);
void SwitchCompensationOn(TcfTest test = TcfTest::IdentifierAndConnected);

// Compensation off for a scope: switched on again by On(), or, on a way out by an error, by
// the destructor (whose own failure is logged).
class CompensationHeldOff {
  public:
    explicit CompensationHeldOff(TcfTest test = TcfTest::IdentifierAndConnected);
    ~CompensationHeldOff();
    void On();
    CompensationHeldOff(const CompensationHeldOff&) = delete;
    CompensationHeldOff& operator=(const CompensationHeldOff&) = delete;

  private:
    TcfTest test_;
    bool off_ = false;
};

// "Again": waits, letting messages run, while the focuser reports that it moves. The wait
// ends when it stops, when `ended` answers True (Cancel, the window closed), or at the focuser
// link's bound "FocuserMoveTimeout" with the log line "Focuser did not reach " and the target.
// Answers whether the focuser stopped.
bool WaitWhileFocuserMoves(int32_t target, const std::function<bool()>& ended);

// "Again" on a wizard's failure screen, up to the end of its wait: Next reads "Next" and is
// disabled, the wait text is shown, the line "Moving back to initial focus position" is logged
// and shown, the focuser moves back to start and the bounded wait above runs. `waiting` is
// True meanwhile; a Cancel sets `cancelled`, which ends the wait. Next is enabled again when
// the window is still loaded.
enum class AgainEnd { Done, Cancelled, WindowClosed };
AgainEnd MoveBackToStart(vb::VbForm& window, vb::VbMultiLineTextBox& text,
                         vb::VbCommandButton& next, const QString& waitText, int32_t start,
                         bool& waiting, bool& cancelled);

// The main window's focus-start choice as a wizard found it: put back when the wizard ends
// before its run, so that the main window's next save does not write the wizard's choice.
class MainStartSettings {
  public:
    void Note();
    void PutBack() const;

  private:
    int option_ = -1;
    QString startHfd_;
    QString startPosition_;
    bool changed_ = false;
};

// The System files of a folder: the names ending exactly in ".ini", without it, in name
// order, and the position (from 1) of the file named exactly activeFileName, 0 when absent.
// A folder that does not exist raises "Path not found".
struct SystemFileNames {
    QStringList names;
    int activePosition = 0;
};
SystemFileNames ListSystemFileNames(const QString& folder, const QString& activeFileName);

// Brings a window to the front of the others and gives it the focus.
class QWidget;
void BringToFront(QWidget& window);
