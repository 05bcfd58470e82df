#pragma once
// Reports from a template in the resources: PDF drawn by Qt, PostScript converted
// from that PDF. Every failure gives empty bytes; nothing is thrown to the caller.
#include "platform/eo/EOKeyValueCoding.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

namespace devada::report {

class ReportEngine {
public:
    // Folder where bare template names are looked up ("<dir>/<name>.rpt").
    // Default: the main bundle's run-time files (foundation::mainBundleResourcesPath).
    static void setResourcesDirectory(const QString &dir);
    static QString resourcesDirectory();

    // The template file for a name or path: a text holding a "/" is a path, taken as is;
    // a bare name is "<resources>/<name>.rpt" (".rpt" not doubled). Empty when no such file.
    static QString templatePath(const QString &templateNameOrPath);

    static QByteArray PDFReportWithTemplateNameOrPath(const QString &templateNameOrPath, const eo::EOArray &objects,
                                                      const QVariantMap &userInfo);
    static QByteArray PSReportWithTemplateNameOrPath(const QString &templateNameOrPath, const eo::EOArray &objects,
                                                     const QVariantMap &userInfo);

    // The two stages, usable on their own: HTML laid out on A4 pages with a footer
    // ("Page n / N"), and PDF turned into PostScript. Empty bytes on failure.
    static QByteArray PDFFromHTML(const QString &html);
    static QByteArray PSFromPDF(const QByteArray &pdf);
};

} // namespace devada::report
