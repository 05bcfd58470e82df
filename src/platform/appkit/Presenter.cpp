/*
 * Routes every dialog, desktop request, beep and program end through one process-wide presenter,
 * falling back to a QtPresenter built on first use when none is installed. The free functions,
 * SavePanel and Workspace build a request and hand it to presenter(); the Qt implementation turns
 * it into a QMessageBox, QFileDialog, QColorDialog or desktop call. How an alert may be dismissed
 * is decided by safeAlertAnswer, which test presenters share, so Escape and the close box answer
 * the same way in both.
 */
#include "platform/appkit/Presenter.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

namespace appkit {

namespace {
Presenter *&current()
{
    // The installed presenter, not owned here; null selects the Qt one.
    static Presenter *p = nullptr;
    return p;
}
QtPresenter &qtPresenter()
{
    static QtPresenter p;
    return p;
}
} // namespace

Presenter &presenter()
{
    Presenter *p = current();
    return p ? *p : qtPresenter();
}

Presenter *setPresenter(Presenter *p)
{
    Presenter *old = current();
    current() = p;
    return old;
}

int runAlertPanelWithFormat(const QString &title, const QString &messageFormat, const QString &defaultButton,
                            const QString &alternateButton, const QString &otherButton, const QVariantList &args)
{
    AlertRequest a;
    a.title = title;
    // Text without arguments and without a '%' is used as written; anything else goes through
    // stringWithFormat with args.
    a.message = args.isEmpty() && !messageFormat.contains(u'%') ? messageFormat : stringWithFormat(messageFormat, args);
    a.defaultButton = defaultButton.isEmpty() ? QStringLiteral("OK") : defaultButton;
    a.alternateButton = alternateButton;
    a.otherButton = otherButton;
    return presenter().runAlertPanel(a);
}

std::optional<int> safeAlertAnswer(const AlertRequest &alert)
{
    // The match is exact: "NON" counts, "Non" does not. Buttons OUI/NON answer
    // NSAlertAlternateReturn (0); OK alone answers NSAlertDefaultReturn (1); Save/Cancel/Discard
    // answer nothing.
    const QString no = QStringLiteral("NON");
    if (alert.defaultButton == no)
        return NSAlertDefaultReturn;
    if (alert.alternateButton == no)
        return NSAlertAlternateReturn;
    if (alert.otherButton == no)
        return NSAlertOtherReturn;
    if (alert.alternateButton.isEmpty() && alert.otherButton.isEmpty())
        return NSAlertDefaultReturn;
    return std::nullopt;
}

void NSBeep() { presenter().beep(); }

int SavePanel::runModalForDirectory(const QString &directory, const QString &fileName)
{
    // The directory and name are written into the kept request, so the file type and title set
    // earlier go with them.
    m_request.directory = directory;
    m_request.fileName = fileName;
    const std::optional<QString> chosen = presenter().runSavePanel(m_request);
    // Cleared on cancel, so filename() never reports an earlier choice.
    m_filename = chosen.value_or(QString());
    return chosen ? NSOKButton : NSCancelButton;
}

Workspace &Workspace::sharedWorkspace()
{
    static Workspace w;
    return w;
}

bool Workspace::openFile(const QString &path) { return presenter().openFile(path); }

// ---- The real dialogs ----------------------------------------------------------------

namespace {
// Keeps an alert without a safe answer open on Escape and on the close box.
class DismissalBlocker : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Answering true swallows Escape before QMessageBox can treat it as a dismissal; other
            // keys are not filtered.
            return key->key() == Qt::Key_Escape || key->matches(QKeySequence::Cancel);
        }
        if (event->type() == QEvent::Close) {
            // Ignoring the close event as well as filtering it keeps the window open.
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

int QtPresenter::runAlertPanel(const AlertRequest &alert)
{
    // The title heads the panel in bold, as alert panels show it, and names the window;
    // texts are shown as written (a database message may hold "<null>").
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(alert.title);
    box.setTextFormat(Qt::PlainText);
    if (alert.title.isEmpty()) {
        box.setText(alert.message);
    } else {
        box.setText(alert.title);
        box.setInformativeText(alert.message);
        // These object names belong to QMessageBox's own labels; when a label is not found it
        // keeps Qt's styling.
        if (auto *heading = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            QFont bold = heading->font();
            bold.setBold(true);
            heading->setFont(bold);
        }
        if (auto *info = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
            // The message stays plain text too, and its minimum width is the message's width plus
            // 8 pixels, capped at 420: a 300-pixel message gets 308, a 600-pixel one wraps at 420.
            info->setTextFormat(Qt::PlainText);
            // Short sentences stay on one line instead of wrapping at Qt's narrow default.
            info->setMinimumWidth(qMin(info->fontMetrics().horizontalAdvance(alert.message) + 8, 420));
        }
    }
    box.setWindowModality(Qt::ApplicationModal);
    // The alternate takes RejectRole and the other ActionRole; buttons not shown stay null, which
    // the comparisons below rely on.
    QAbstractButton *def = box.addButton(alert.defaultButton, QMessageBox::AcceptRole);
    QAbstractButton *alt = alert.alternateButton.isEmpty()
                               ? nullptr
                               : box.addButton(alert.alternateButton, QMessageBox::RejectRole);
    QAbstractButton *other = alert.otherButton.isEmpty() ? nullptr
                                                         : box.addButton(alert.otherButton, QMessageBox::ActionRole);
    box.setDefaultButton(qobject_cast<QPushButton *>(def));

    // Escape and the close box give the safe answer; without one they do nothing.
    const std::optional<int> safe = safeAlertAnswer(alert);
    // Maps the safe answer back to its button; null means the box has no escape button.
    QAbstractButton *safeButton = !safe                             ? nullptr
                                  : *safe == NSAlertAlternateReturn ? alt
                                  : *safe == NSAlertOtherReturn     ? other
                                                                    : def;
    box.setEscapeButton(safeButton);
    DismissalBlocker blocker;
    // Installed only without a safe answer; with one, Escape clicks the escape button instead.
    if (!safeButton)
        box.installEventFilter(&blocker);
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    if (!clicked) // ended by the program (not by the user): the safe answer, else the default
        clicked = safeButton ? safeButton : def;
    if (clicked == alt)
        return NSAlertAlternateReturn;
    if (clicked == other)
        return NSAlertOtherReturn;
    return NSAlertDefaultReturn;
}

std::optional<QString> QtPresenter::runSavePanel(const SavePanelRequest &request)
{
    QFileDialog dialog(QApplication::activeWindow(), request.title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDirectory(request.directory);
    dialog.selectFile(request.fileName);
    if (!request.requiredFileType.isEmpty()) {
        // With a required type such as "txt", the filter shows *.txt and a name typed without a
        // suffix gets .txt.
        dialog.setDefaultSuffix(request.requiredFileType);
        dialog.setNameFilter(QStringLiteral("*.%1").arg(request.requiredFileType));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QColor> QtPresenter::chooseColor(const QColor &initial)
{
    // The dialog returns an invalid colour when cancelled; the alpha channel can be edited as
    // well.
    const QColor c = QColorDialog::getColor(initial, QApplication::activeWindow(), QString(),
                                            QColorDialog::ShowAlphaChannel);
    if (!c.isValid())
        return std::nullopt;
    return c;
}

bool QtPresenter::openFile(const QString &path)
{
    // A missing path answers false without asking the desktop.
    return QFileInfo::exists(path) && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void QtPresenter::beep() { QApplication::beep(); }

void QtPresenter::terminate(int code)
{
    // The program ends here: nothing after the call may run on (a refused user must not
    // reach the main window), even when no event loop is running yet.
    QCoreApplication::exit(code);
    std::fflush(nullptr);
    std::exit(code);
}

} // namespace appkit
