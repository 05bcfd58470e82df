/*
 * Turns a template name or path into report bytes in three steps. templatePath finds the file,
 * reportHTML reads it and renders it through ReportTemplate, and PDFFromHTML lays the HTML out
 * with QTextDocument, drawing it onto A4 pages of a QPdfWriter slice by slice with a footer on
 * each page. PostScript goes one step further: the finished PDF is loaded with Poppler and
 * converted. The only shared state is the resources override set by setResourcesDirectory and read
 * each time a bare name is resolved. The public entry points log failures and return empty bytes.
 */
#include "base/report/ReportEngine.h"

#include "base/report/ReportTemplate.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include <poppler-qt6.h>

#include <exception>

namespace devada::report {

namespace {

// A function-local static: one override string for the whole process, created on first use. An
// empty value means no override is set.
QString &resourcesOverride()
{
    static QString dir;
    return dir;
}

QString readTemplate(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty text. ReportTemplate parses empty text as valid with no
    // tags, so it renders to nothing and the failure surfaces as the "rendered nothing" log line.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The HTML of a report, or an empty string (with a log line) when it cannot be made.
QString reportHTML(const QString &templateNameOrPath, const eo::EOArray &objects, const QVariantMap &userInfo)
{
    const QString path = ReportEngine::templatePath(templateNameOrPath);
    if (path.isEmpty()) {
        foundation::NSLog(QStringLiteral(">>>>> Report template <%1> not found").arg(templateNameOrPath));
        return {};
    }
    const ReportTemplate tmpl(readTemplate(path));
    if (!tmpl.isValid()) {
        foundation::NSLog(QStringLiteral(">>>>> Report template <%1> is malformed: %2").arg(path, tmpl.errorString()));
        return {};
    }
    const QString html = tmpl.render(objects, userInfo);
    if (html.isEmpty())
        foundation::NSLog(QStringLiteral(">>>>> Report template <%1> rendered nothing").arg(path));
    return html;
}

// Dots per inch of the PDF's drawing surface: 96, so that a CSS pixel of the templates is
// the usual 1/96 inch (Qt reads margins and borders in pixels only).
constexpr int kResolution = 96;
// The same 15 mm margin on all four sides of the A4 page; the footer is drawn inside this margined
// area, not in the margin.
constexpr double kMarginMm = 15.0;
constexpr double kFooterPointSize = 8.0;

} // namespace

void ReportEngine::setResourcesDirectory(const QString &dir) { resourcesOverride() = dir; }

QString ReportEngine::resourcesDirectory()
{
    // An override, once set, wins until it is set back to an empty string.
    if (!resourcesOverride().isEmpty())
        return resourcesOverride();
    return foundation::mainBundleResourcesPath();
}

// Examples: "liste" gives "<resources>/liste.rpt", "liste.rpt" keeps its one extension, and
// "/tmp/x" is used as is with no extension added. QFileInfo::isFile makes a directory or a missing
// file give an empty result.
QString ReportEngine::templatePath(const QString &templateNameOrPath)
{
    if (templateNameOrPath.isEmpty())
        return {};
    QString path = templateNameOrPath;
    if (!templateNameOrPath.contains(QLatin1Char('/'))) {
        path = resourcesDirectory() + QLatin1Char('/') + templateNameOrPath;
        if (!path.endsWith(QLatin1String(".rpt")))
            path += QLatin1String(".rpt");
    }
    return QFileInfo(path).isFile() ? path : QString();
}

QByteArray ReportEngine::PDFReportWithTemplateNameOrPath(const QString &templateNameOrPath, const eo::EOArray &objects,
                                                         const QVariantMap &userInfo)
{
    // Both std::exception and any other thrown object are caught, so nothing from rendering or
    // layout reaches the caller; they end in one log line and empty bytes.
    try {
        const QString html = reportHTML(templateNameOrPath, objects, userInfo);
        return html.isEmpty() ? QByteArray() : PDFFromHTML(html);
    } catch (const std::exception &e) {
        foundation::NSLog(
            QStringLiteral(">>>>> Report <%1> failed: %2").arg(templateNameOrPath, QString::fromUtf8(e.what())));
    } catch (...) {
        foundation::NSLog(QStringLiteral(">>>>> Report <%1> failed").arg(templateNameOrPath));
    }
    return {};
}

QByteArray ReportEngine::PSReportWithTemplateNameOrPath(const QString &templateNameOrPath, const eo::EOArray &objects,
                                                        const QVariantMap &userInfo)
{
    // The PDF is always built first; an empty PDF, whatever its cause (already logged), ends the
    // PostScript report with no second log line.
    const QByteArray pdf = PDFReportWithTemplateNameOrPath(templateNameOrPath, objects, userInfo);
    if (pdf.isEmpty())
        return {};
    try {
        return PSFromPDF(pdf);
    } catch (...) {
        foundation::NSLog(QStringLiteral(">>>>> PostScript of report <%1> failed").arg(templateNameOrPath));
    }
    return {};
}

QByteArray ReportEngine::PDFFromHTML(const QString &html)
{
    QByteArray bytes;
    // The buffer writes straight into the bytes, so the PDF lands in memory and no file is
    // created.
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    {
        // The inner block makes the writer and painter finish and be destroyed before the buffer
        // is closed and the bytes are returned.
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("DEVADA"));
        writer.setResolution(kResolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                         QPageLayout::Millimeter));

        // The layout measures fonts at the writer's resolution, so point sizes come out true.
        QTextDocument doc;
        // Set before the HTML and fonts so that text is measured at the writer's 96 dpi; set
        // after, the layout would measure at the screen's resolution.
        doc.documentLayout()->setPaintDevice(&writer);
        QFont base(QStringLiteral("DejaVu Sans"));
        base.setPointSizeF(10);
        doc.setDefaultFont(base);
        doc.setHtml(html);
        writer.setTitle(doc.metaInformation(QTextDocument::DocumentTitle));

        QFont footerFont = base;
        footerFont.setPointSizeF(kFooterPointSize);
        // The page area inside the margins, in 96-dpi pixels. A4 is 210 × 297 mm, and minus 2 × 15
        // mm that leaves 180 × 267 mm, about 680 × 1009 pixels.
        const QRectF body = writer.pageLayout().paintRectPixels(kResolution);
        const double footerHeight = QFontMetricsF(footerFont, &writer).height();
        // Two footer heights are taken off each page: one for the footer band itself and one as a
        // gap above it, where the rule is drawn. The text area therefore ends one footer height
        // above the footer.
        const double pageHeight = body.height() - 2 * footerHeight;
        doc.setPageSize(QSizeF(body.width(), pageHeight));
        // Read only after setPageSize: the count depends on the page height just set.
        const int pages = doc.pageCount();

        QPainter painter;
        if (!painter.begin(&writer))
            return {};
        const QString title = doc.metaInformation(QTextDocument::DocumentTitle);
        // The document is laid out as one tall column cut into pageHeight slices. Page i shifts
        // the painter up by i × pageHeight and clips to that slice; for example, page 2 (i = 1)
        // shows y from pageHeight to 2 × pageHeight. Lines from the neighbouring slices do not
        // bleed in.
        for (int i = 0; i < pages; ++i) {
            if (i > 0)
                writer.newPage();
            const QRectF slice(0, i * pageHeight, body.width(), pageHeight);
            // save/restore undo the shift and clip, so the footer below is drawn in page
            // coordinates.
            painter.save();
            painter.translate(0, -slice.top());
            painter.setClipRect(slice);
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = slice;
            // Text with no colour of its own in the HTML is drawn black, whatever the application
            // palette is.
            context.palette.setColor(QPalette::Text, Qt::black);
            doc.documentLayout()->draw(&painter, context);
            painter.restore();

            // Footer: a thin rule, the report's title on the left, the page number on the right.
            const QRectF footer(0, body.height() - footerHeight, body.width(), footerHeight);
            // At 96 dpi the pen is 96 / 150 = 0.64 pixel wide, i.e. a hairline of 1/150 inch.
            painter.setPen(QPen(Qt::gray, kResolution / 150.0));
            painter.drawLine(footer.topLeft() - QPointF(0, footerHeight / 3),
                             footer.topRight() - QPointF(0, footerHeight / 3));
            painter.setPen(Qt::black);
            painter.setFont(footerFont);
            painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, title);
            // For example "Page 2 / 5": i is zero-based, and the total is the pageCount read
            // before drawing.
            painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter,
                             QStringLiteral("Page %1 / %2").arg(i + 1).arg(pages));
        }
        // end() is checked: a painter that fails to finish gives empty bytes rather than a partial
        // PDF.
        if (!painter.end())
            return {};
    }
    buffer.close();
    return bytes;
}

QByteArray ReportEngine::PSFromPDF(const QByteArray &pdf)
{
    // loadFromData returns an owning pointer; a null or password-locked document, or one with no
    // pages, gives empty bytes.
    const std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(pdf);
    if (!doc || doc->isLocked() || doc->numPages() < 1)
        return {};
    const std::unique_ptr<Poppler::Page> first = doc->page(0);
    if (!first)
        return {};
    // The first page's size is used as the paper size for the whole PostScript output; PDFFromHTML
    // makes every page A4, so they all match.
    const QSizeF paper = first->pageSizeF(); // in points

    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    const std::unique_ptr<Poppler::PSConverter> converter = doc->psConverter();
    QList<int> pages;
    // Poppler numbers pages from 1, so the list runs from 1 to numPages inclusive.
    for (int i = 1; i <= doc->numPages(); ++i)
        pages << i;
    converter->setOutputDevice(&buffer);
    converter->setPageList(pages);
    // The converter takes whole points, so the PDF's fractional page size is rounded.
    converter->setPaperWidth(qRound(paper.width()));
    converter->setPaperHeight(qRound(paper.height()));
    converter->setTitle(doc->info(QStringLiteral("Title")));
    // Plain multi-page PostScript: EPS holds one page only, and reports run over several.
    converter->setPSOptions(Poppler::PSConverter::Printing);
    if (!converter->convert())
        return {};
    buffer.close();
    return bytes;
}

} // namespace devada::report
