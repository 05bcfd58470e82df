/*
 * Maps PostScript-style font names to installed families and builds fonts sized in pixels, and
 * builds colours from clamped floating-point components. Family lookups go through a per-name
 * cache in front of the font database. Every named colour is a fixed set of components passed to
 * colorWithCalibratedRed.
 */
#include "platform/appkit/Graphics.h"

#include <QFontDatabase>
#include <QHash>
#include <QFontInfo>

namespace appkit {

namespace {
// The installed family for a PostScript family name, by kind (sans-serif, serif, fixed).
QString lookUpFamily(const QString &psFamily)
{
    // The kind comes from the lowercased name. A name starting with "times", or containing "serif"
    // without "sans", is serif. One starting with "courier" or containing "mono" is fixed.
    // Anything else, such as Helvetica, is sans-serif.
    const QString f = psFamily.toLower();
    QFont::StyleHint hint = QFont::SansSerif;
    QString preferred = QStringLiteral("DejaVu Sans");
    if (f.startsWith(QLatin1String("times"))
        || (f.contains(QLatin1String("serif")) && !f.contains(QLatin1String("sans")))) {
        hint = QFont::Serif;
        preferred = QStringLiteral("DejaVu Serif");
    } else if (f.startsWith(QLatin1String("courier")) || f.contains(QLatin1String("mono"))) {
        hint = QFont::Monospace;
        preferred = QStringLiteral("DejaVu Sans Mono");
    }
    // The requested family wins when it is installed. Next comes the DejaVu family of its kind,
    // then whatever family Qt matches for the style hint with no family set.
    if (QFontDatabase::hasFamily(psFamily))
        return psFamily;
    if (QFontDatabase::hasFamily(preferred))
        return preferred;
    QFont probe;
    probe.setStyleHint(hint);
    probe.setFamily(QString());
    return QFontInfo(probe).family();
}

// The same, remembered per name: asking the font database costs a font-configuration query,
// and views ask for every cell they draw.
QString familyFor(const QString &psFamily)
{
    // Misses are cached too, so each name is looked up once per process, even if fonts are
    // installed later.
    static QHash<QString, QString> known;
    auto it = known.constFind(psFamily);
    if (it == known.constEnd())
        it = known.insert(psFamily, lookUpFamily(psFamily));
    return *it;
}
} // namespace

QFont fontWithName(const QString &name, double size)
{
    // The face follows the first dash. Helvetica-BoldOblique gives family Helvetica and face
    // "boldoblique", which sets both bold and oblique. Times-Roman gives face "roman", which is
    // neither bold nor slanted.
    const qsizetype dash = name.indexOf(u'-');
    const QString family = dash < 0 ? name : name.left(dash);
    const QString face = dash < 0 ? QString() : name.mid(dash + 1).toLower();
    QFont font(familyFor(family));
    // Sizes are rounded to whole pixels with a minimum of 1, so 0.4 gives 1.
    font.setPixelSize(qMax(1, qRound(size)));
    font.setBold(face.contains(QLatin1String("bold")));
    // Oblique is tested first, so a face naming both oblique and italic gets oblique.
    if (face.contains(QLatin1String("oblique")))
        font.setStyle(QFont::StyleOblique);
    else if (face.contains(QLatin1String("italic")))
        font.setStyle(QFont::StyleItalic);
    return font;
}

QFont systemFontOfSize(double size) { return fontWithName(QStringLiteral("Helvetica"), size); }
QFont boldSystemFontOfSize(double size) { return fontWithName(QStringLiteral("Helvetica-Bold"), size); }

QColor colorWithCalibratedRed(double red, double green, double blue, double alpha)
{
    // Each component is clamped to 0..1 before conversion, so a red of 1.5 becomes full red.
    return QColor::fromRgbF(float(qBound(0.0, red, 1.0)), float(qBound(0.0, green, 1.0)), float(qBound(0.0, blue, 1.0)),
                            float(qBound(0.0, alpha, 1.0)));
}
QColor colorWithDeviceRed(double red, double green, double blue, double alpha)
{
    // Device colours are treated the same as calibrated ones.
    return colorWithCalibratedRed(red, green, blue, alpha);
}
QColor colorWithCalibratedWhite(double white, double alpha)
{
    return colorWithCalibratedRed(white, white, white, alpha);
}

QColor blackColor() { return colorWithCalibratedWhite(0, 1); }
QColor whiteColor() { return colorWithCalibratedWhite(1, 1); }
QColor redColor() { return colorWithCalibratedRed(1, 0, 0, 1); }
QColor greenColor() { return colorWithCalibratedRed(0, 1, 0, 1); }
QColor blueColor() { return colorWithCalibratedRed(0, 0, 1, 1); }
QColor yellowColor() { return colorWithCalibratedRed(1, 1, 0, 1); }
QColor cyanColor() { return colorWithCalibratedRed(0, 1, 1, 1); }
QColor magentaColor() { return colorWithCalibratedRed(1, 0, 1, 1); }
QColor orangeColor() { return colorWithCalibratedRed(1, 0.5, 0, 1); }
QColor brownColor() { return colorWithCalibratedRed(0.6, 0.4, 0.2, 1); }
QColor purpleColor() { return colorWithCalibratedRed(0.5, 0, 0.5, 1); }
QColor grayColor() { return colorWithCalibratedWhite(0.5, 1); }
// Light gray is two thirds white and dark gray one third white.
QColor lightGrayColor() { return colorWithCalibratedWhite(2.0 / 3.0, 1); }
QColor darkGrayColor() { return colorWithCalibratedWhite(1.0 / 3.0, 1); }
// Black with zero alpha, which is fully transparent.
QColor clearColor() { return colorWithCalibratedWhite(0, 0); }
QColor controlColor() { return lightGrayColor(); }
QColor controlBackgroundColor() { return whiteColor(); }
QColor textBackgroundColor() { return whiteColor(); }
QColor selectedTextBackgroundColor() { return colorWithCalibratedRed(0.6, 0.8, 1.0, 1); }

} // namespace appkit
