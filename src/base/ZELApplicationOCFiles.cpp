// Files, export and printing of the application base.
#include "base/ZELApplicationOC.h"

#include "base/report/ReportEngine.h"
#include "platform/appkit/Presenter.h"

#include <QDateTime>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

// Builds temporary file paths, exports text to a file the user picks, opens spreadsheet templates
// beside their data, and writes reports. printPDF and printEPS both go through writeReport, which
// finds the ".rpt" template with trouverFichier and gets a temporary path from
// creerFichierTemporaire. It then has ReportEngine render the objects into bytes, saves them and
// opens the file with the workspace. creerFichierTemporaire tries the temporary folder, then the
// home folder, and ends the program when neither exists. exporterElements always closes the modal
// session on the way out, whether the user saved, cancelled or the write failed.
QString ZELApplicationOC::creerFichierTemporaire(const QString &name, const QString &type)
{
    // The stamp has one-second resolution, so two calls with the same name and type within one
    // second give the same path, "name_yyyy-MM-dd_HH-mm-ss.type".
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    const QString fileName = QStringLiteral("%1_%2.%3").arg(name, stamp, type);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    if (folder.isEmpty() || !QDir(folder).exists()) {
        appkit::NSRunAlertPanel(
            QStringLiteral("ERREUR"),
            QStringLiteral("Pas de TEMP ou HOME directory, probleme grave, on quitte l'application !"),
            QStringLiteral("OK"), QString(), QString());
        // Nothing can be written: the program ends, without asking anyone (a delegate's
        // confirmation would let the work carry on with no file).
        endWithoutConfirmation(1);
        // The program is already ending; the empty path is what writeReport tests to skip writing.
        return QString();
    }
    return QDir(folder).filePath(fileName);
}

void ZELApplicationOC::exporterElements(const QString &text)
{
    appkit::SavePanel panel = appkit::SavePanel::savePanel();
    panel.setRequiredFileType(QStringLiteral("txt"));
    const int answer = panel.runModalForDirectory(QDir::homePath(), QString());
    // A cancelled panel or an empty file name writes nothing, but control still reaches stopModal
    // below.
    if (answer == appkit::NSOKButton && !panel.filename().isEmpty()) {
        QSaveFile file(panel.filename());
        const QByteArray bytes = text.toLocal8Bit();
        // QSaveFile replaces the chosen file only when every byte was written and commit succeeds,
        // so a failed write leaves any existing file as it was; the text is stored in the local
        // 8-bit encoding.
        const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
        if (!written) {
            appkit::NSBeep();
            appkit::NSRunAlertPanel(QStringLiteral("ERREUR"), QStringLiteral("Problème lors de l'écriture du fichier."),
                                    QStringLiteral("OK"), QString(), QString());
        }
    }
    // Runs on every path, including cancel and write failure.
    stopModal();
}

void ZELApplicationOC::exporterElementsDeFichier(const QString &dataFile, const QString &templateName)
{
    const QString name = trouverFichier(templateName, QStringLiteral("xls"));
    // The template is opened from the resources folder under the name trouverFichier returned,
    // with ".xls" appended; the data file is opened after it.
    appkit::Workspace::sharedWorkspace().openFile(resourcesPath() + QStringLiteral("/%1.xls").arg(name));
    appkit::Workspace::sharedWorkspace().openFile(dataFile);
}

void ZELApplicationOC::writeReport(const QString &templateName, const eo::EOArray &objects, const QVariantMap &info,
                                   bool pdf)
{
    const QString name = trouverFichier(templateName, QStringLiteral("rpt"));
    const QString path = creerFichierTemporaire(templateName, pdf ? QStringLiteral("pdf") : QStringLiteral("eps"));
    // The resources folder is set again before each render, so a changed main bundle path takes
    // effect on the next report.
    devada::report::ReportEngine::setResourcesDirectory(resourcesPath());
    const QByteArray data = pdf ? devada::report::ReportEngine::PDFReportWithTemplateNameOrPath(name, objects, info)
                                : devada::report::ReportEngine::PSReportWithTemplateNameOrPath(name, objects, info);
    // An empty path (no usable folder) or an empty render means nothing is written and nothing is
    // opened.
    if (path.isEmpty() || data.isEmpty())
        return; // nothing could be produced: the operation simply ends
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size())
        file.commit();
    appkit::Workspace::sharedWorkspace().openFile(path);
}

void ZELApplicationOC::printPDF(const QString &templateName, const eo::EOArray &objects, const QVariantMap &info)
{
    writeReport(templateName, objects, info, true);
}

void ZELApplicationOC::printEPS(const QString &templateName, const eo::EOArray &objects, const QVariantMap &info)
{
    writeReport(templateName, objects, info, false);
}
