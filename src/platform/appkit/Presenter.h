#pragma once
// Everything that needs a human or the desktop goes through one replaceable presenter:
// alert panels, the save panel, the colour panel, the workspace's "open file", the beep and
// the end of the program. The program uses the Qt presenter (real dialogs and services);
// tests install a ScriptedPresenter.
#include "platform/appkit/Format.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

namespace appkit {

class Window;

// What the presenter did when a custom modal panel (identification, search) came up: left it
// to the user, acted in it as the user would (typed, clicked, closed), or found that nobody
// will act in it (the panel is then aborted instead of waiting forever).
enum class ModalPanelTurn { LeftToUser, Acted, NobodyActs };

// Answers of an alert panel, as the kit's callers compare them.
enum AlertReturn { NSAlertDefaultReturn = 1, NSAlertAlternateReturn = 0, NSAlertOtherReturn = -1 };

// What an alert panel shows. `buttons` holds the shown buttons in order: default, then
// alternate and other when they are given.
struct AlertRequest {
    QString title;
    QString message;
    QString defaultButton;
    QString alternateButton; // empty: not shown
    QString otherButton;     // empty: not shown
};

struct SavePanelRequest {
    QString requiredFileType; // "txt": the chosen name gets this extension
    QString directory;
    QString fileName;
    QString title;
};

// The answer an alert gives when the user dismisses it (Escape, the close box): the button
// titled "NON" when there is one, else the default of a one-button alert. Nothing for any
// other alert: such an alert waits for a button, so a dismissal never confirms a change.
std::optional<int> safeAlertAnswer(const AlertRequest &alert);

class Presenter {
public:
    virtual ~Presenter() = default;
    // Runs a modal alert panel; answers an AlertReturn.
    virtual int runAlertPanel(const AlertRequest &alert) = 0;
    // Runs the save panel modally; the chosen path, or nothing when cancelled.
    virtual std::optional<QString> runSavePanel(const SavePanelRequest &request) = 0;
    // Runs the colour panel; the chosen colour, or nothing when cancelled.
    virtual std::optional<QColor> chooseColor(const QColor &initial) = 0;
    // Hands a file to the desktop, which opens it with its application. Answers success.
    virtual bool openFile(const QString &path) = 0;
    virtual void beep() = 0;
    // Ends the program.
    virtual void terminate(int code) = 0;
    // Asked when a window runs modally, and again after each act while it still does.
    virtual ModalPanelTurn actInModalPanel(Window *panel)
    {
        (void)panel;
        return ModalPanelTurn::LeftToUser;
    }
};

// The presenter in use (the Qt presenter until another one is set).
Presenter &presenter();
// Installs `p` (null: back to the Qt presenter); the caller keeps ownership. Answers the
// previous one.
Presenter *setPresenter(Presenter *p);

// The real dialogs and services.
class QtPresenter : public Presenter {
public:
    int runAlertPanel(const AlertRequest &alert) override;
    std::optional<QString> runSavePanel(const SavePanelRequest &request) override;
    std::optional<QColor> chooseColor(const QColor &initial) override;
    bool openFile(const QString &path) override;
    void beep() override;
    void terminate(int code) override;
};

// Alert panel with a printf-style message. A null or empty default button shows "OK";
// a null or empty alternate or other button is not shown.
int runAlertPanelWithFormat(const QString &title, const QString &messageFormat, const QString &defaultButton,
                            const QString &alternateButton, const QString &otherButton, const QVariantList &args);

template <class... Args>
int NSRunAlertPanel(const QString &title, const QString &messageFormat, const QString &defaultButton,
                    const QString &alternateButton, const QString &otherButton, const Args &...args)
{
    return runAlertPanelWithFormat(title, messageFormat, defaultButton, alternateButton, otherButton,
                                   QVariantList{formatArgument(args)...});
}

// The system beep.
void NSBeep();

// The save panel: requires a file type, starts in a folder with a name, answers the
// chosen file.
class SavePanel {
public:
    static SavePanel savePanel() { return SavePanel(); }
    void setRequiredFileType(const QString &type) { m_request.requiredFileType = type; }
    QString requiredFileType() const { return m_request.requiredFileType; }
    void setTitle(const QString &title) { m_request.title = title; }
    // Runs modally; answers NSOKButton (1) or NSCancelButton (0).
    int runModalForDirectory(const QString &directory, const QString &fileName);
    // The chosen file (empty when cancelled).
    QString filename() const { return m_filename; }

private:
    SavePanelRequest m_request;
    QString m_filename;
};
enum { NSCancelButton = 0, NSOKButton = 1 };

// The desktop's shell.
class Workspace {
public:
    static Workspace &sharedWorkspace();
    bool openFile(const QString &path);
};

} // namespace appkit
