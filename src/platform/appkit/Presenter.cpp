#include "platform/appkit/Presenter.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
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

int runAlertPanelWithFormat(const QString &title, const QString &messageFormat,
                            const QString &defaultButton, const QString &alternateButton,
                            const QString &otherButton, const QVariantList &args)
{
    AlertRequest a;
    a.title = title;
    a.message = args.isEmpty() && !messageFormat.contains(u'%') ? messageFormat
                                                                 : stringWithFormat(messageFormat, args);
    a.defaultButton = defaultButton.isEmpty() ? QStringLiteral("OK") : defaultButton;
    a.alternateButton = alternateButton;
    a.otherButton = otherButton;
    return presenter().runAlertPanel(a);
}

void NSBeep() { presenter().beep(); }

int SavePanel::runModalForDirectory(const QString &directory, const QString &fileName)
{
    m_request.directory = directory;
    m_request.fileName = fileName;
    const std::optional<QString> chosen = presenter().runSavePanel(m_request);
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
        if (auto *heading = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            QFont bold = heading->font();
            bold.setBold(true);
            heading->setFont(bold);
        }
        if (auto *info = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
            info->setTextFormat(Qt::PlainText);
            // Short sentences stay on one line instead of wrapping at Qt's narrow default.
            info->setMinimumWidth(qMin(info->fontMetrics().horizontalAdvance(alert.message) + 8, 420));
        }
    }
    box.setWindowModality(Qt::ApplicationModal);
    QAbstractButton *def = box.addButton(alert.defaultButton, QMessageBox::AcceptRole);
    QAbstractButton *alt = alert.alternateButton.isEmpty()
                               ? nullptr
                               : box.addButton(alert.alternateButton, QMessageBox::RejectRole);
    QAbstractButton *other =
        alert.otherButton.isEmpty() ? nullptr : box.addButton(alert.otherButton, QMessageBox::ActionRole);
    box.setDefaultButton(qobject_cast<QPushButton *>(def));
    // Escape picks the alternate button when there is one, else the default one.
    box.setEscapeButton(alt ? alt : def);
    box.exec();
    // Closed without a button (window closed, dialog rejected): as Escape.
    QAbstractButton *clicked = box.clickedButton() ? box.clickedButton() : box.escapeButton();
    if (clicked && clicked == alt)
        return NSAlertAlternateReturn;
    if (clicked && clicked == other)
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
        dialog.setDefaultSuffix(request.requiredFileType);
        dialog.setNameFilter(QStringLiteral("*.%1").arg(request.requiredFileType));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QColor> QtPresenter::chooseColor(const QColor &initial)
{
    const QColor c = QColorDialog::getColor(initial, QApplication::activeWindow(), QString(),
                                            QColorDialog::ShowAlphaChannel);
    if (!c.isValid())
        return std::nullopt;
    return c;
}

bool QtPresenter::openFile(const QString &path)
{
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
